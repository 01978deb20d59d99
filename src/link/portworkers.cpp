#include "link/portworkers.h"

#include "core/programstate.h"
#include "platform/ui/uibridge.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <thread>

#include <cerrno>
#include <ctime>

// ---- Port users ---------------------------------------------------------------------------------------

namespace {
std::atomic<int> g_portLeases{0};
}

CPortLease::CPortLease() { g_portLeases.fetch_add(1); }
CPortLease::~CPortLease() { g_portLeases.fetch_sub(1); }
int PortLeaseCount() { return g_portLeases.load(); }

bool StopPortWorkers(int timeoutMs)
{
    ClearBusyFlags();
    g_IoMonitorRunning = 0;
    const bool gui = ui::IsGuiThread() && QCoreApplication::instance();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (g_portLeases.load() > 0) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        // A worker may be waiting for the GUI thread (a message box): keep the events going.
        if (gui)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// ---- Waits -------------------------------------------------------------------------------------------

void BusyWait(double seconds)
{
    if (!(seconds > 0))
        return;
    struct timespec until {};
    clock_gettime(CLOCK_MONOTONIC, &until);
    const long long ns = static_cast<long long>(seconds * 1e9 + 0.5);
    until.tv_sec += static_cast<time_t>(ns / 1000000000LL);
    until.tv_nsec += static_cast<long>(ns % 1000000000LL);
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

