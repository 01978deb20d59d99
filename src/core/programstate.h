#pragma once
// Program-wide state shared by the GUI thread and the workers.
#include <atomic>
#include <cstdint>

class CCorvaneRV1Doc;

// Busy flags: 1 while the exchange holds the serial line. They mirror the link session's run state
// (link/runstate.h), which claims, stops and tests the line: MirrorBusyFlag, called there, is their
// one writer besides the reset here, and no decision reads them.
extern std::atomic<int> g_ExchangeRunning;   // parameter exchange
extern std::atomic<int> g_ScopeRunning;      // oscilloscope acquisition
extern std::atomic<int> g_MonitorRunning;    // monitor views
extern std::atomic<int> g_IoMonitorRunning;  // I/O monitor

enum class BusyFlag { Exchange, Scope, Monitor, IoMonitor };
// Writes the flag; returns what it held before. Clearing a set flag wakes the progress window.
int MirrorBusyFlag(BusyFlag flag, int value);

// Kind of the current work view: 0 home, 1 parameter editor, 2 scope, 3 position control,
// 4 monitor view, 5 debug curve.
extern std::atomic<int16_t> g_CurrentViewIndex;

// The one document, taken from the main frame by its first view switch. GUI thread.
extern CCorvaneRV1Doc* g_pDocument;
// 1 until the first view switch has run. GUI thread.
extern int g_FirstViewSwitch;

// 1 while a scope view exists.
extern std::atomic<int> g_ScopeViewActive;
// Check state of "显示放大" (the scope's rectangle zoom).
extern std::atomic<int> g_ZoomChecked;
// 1 when a control view is to switch back to the scope and start it (nothing sets it).
extern std::atomic<int> g_ReturnToScope;

// Puts the globals declared here back to their start values: the busy flags, the view kind, the
// document pointer and the view flags.
void ResetProgramStateGlobals();
