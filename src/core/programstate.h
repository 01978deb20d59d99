#pragma once
// Program-wide state shared by the GUI thread and the workers.
#include <atomic>
#include <cstdint>

class CCorvaneRV1Doc;
class QWidget;

// Busy flags: a worker runs while its flag is 1; writing 0 asks it to stop. They mirror which
// exchange holds the serial line, as the link session (link/linksession.h) keeps it: features claim
// and stop the line there, and MirrorBusyFlag is their one writer besides the resets here.
extern std::atomic<int> g_ExchangeRunning;   // parameter exchange
extern std::atomic<int> g_ScopeRunning;      // oscilloscope acquisition
extern std::atomic<int> g_MonitorRunning;    // monitor views
extern std::atomic<int> g_IoMonitorRunning;  // I/O monitor

enum class BusyFlag { Exchange, Scope, Monitor, IoMonitor };
// The flag, for reading (the progress window, a worker's loop test).
const std::atomic<int>& BusyFlagOf(BusyFlag flag);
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

// Clears the three busy flags of the busy rule (exchange, scope, monitor), so that their workers
// end at their next loop test. The I/O monitor's flag stays.
void ClearBusyFlags();

// True while the parameter exchange, the scope or a monitor runs (the I/O monitor does not count).
bool AnyExchangeRunning();

// The busy rule of every command that would start an exchange, switch the work view, connect or
// disconnect: while AnyExchangeRunning(), shows "请先暂停数据交换线程！" and returns true (the
// caller then does nothing else); otherwise returns false. The box belongs to owner (nullptr: the
// active window).
bool RefuseIfBusy(QWidget* owner = nullptr);

// Puts the globals declared here back to their start values: the busy flags, the view kind, the
// document pointer and the view flags.
void ResetProgramStateGlobals();
