/*
 * Defines the shared flags and pointers the header declares. MirrorBusyFlag writes a busy flag
 * chosen by enum and wakes the progress watcher when a set flag is cleared.
 */
#include "core/programstate.h"

#include "core/progressstate.h"

std::atomic<int> g_ExchangeRunning{0};
std::atomic<int> g_ScopeRunning{0};
std::atomic<int> g_MonitorRunning{0};
std::atomic<int> g_IoMonitorRunning{0};
std::atomic<int16_t> g_CurrentViewIndex{0};
std::atomic<int> g_ScopeViewActive{0};
std::atomic<int> g_ZoomChecked{0};
std::atomic<int> g_ReturnToScope{0};

CCorvaneRV1Doc* g_pDocument = nullptr;
int g_FirstViewSwitch = 1;

namespace {
// IoMonitor, and any value outside the enum, selects g_IoMonitorRunning.
std::atomic<int>& Flag(BusyFlag flag)
{
    switch (flag) {
    case BusyFlag::Exchange: return g_ExchangeRunning;
    case BusyFlag::Scope: return g_ScopeRunning;
    case BusyFlag::Monitor: return g_MonitorRunning;
    case BusyFlag::IoMonitor: break;
    }
    return g_IoMonitorRunning;
}
} // namespace

int MirrorBusyFlag(BusyFlag flag, int value)
{
    // Swapping in one atomic step means that, of two writers clearing the flag together, only one
    // sees it set and wakes the watcher.
    const int was = Flag(flag).exchange(value);
    // A progress window following the flag closes at once, not at its next look.
    if (was != 0 && value == 0)
        WakeProgressWatcher();
    return was;
}

// Plain stores: no watcher is woken by the reset.
void ResetProgramStateGlobals()
{
    g_ExchangeRunning = 0;
    g_ScopeRunning = 0;
    g_MonitorRunning = 0;
    g_IoMonitorRunning = 0;
    g_CurrentViewIndex = 0;
    g_pDocument = nullptr;
    g_FirstViewSwitch = 1;
    g_ScopeViewActive = 0;
    g_ZoomChecked = 0;
    g_ReturnToScope = 0;
}
