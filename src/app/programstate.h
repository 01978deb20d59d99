#pragma once
// Program-wide state shared by the GUI thread and the workers.
#include <atomic>
#include <cstdint>

// Busy flags: a worker runs while its flag is 1; writing 0 asks it to stop.
extern std::atomic<int> g_ExchangeRunning;   // parameter exchange
extern std::atomic<int> g_ScopeRunning;      // oscilloscope acquisition
extern std::atomic<int> g_MonitorRunning;    // monitor views
extern std::atomic<int> g_IoMonitorRunning;  // I/O monitor

// Kind of the current work view: 0 home, 1 parameter editor, 2 scope, 3 position control,
// 4 monitor view, 5 debug curve.
extern std::atomic<int16_t> g_CurrentViewIndex;
