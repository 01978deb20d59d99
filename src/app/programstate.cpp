/*
 * Defines the shared busy flags and the current view kind, all starting at zero.
 */
#include "app/programstate.h"

std::atomic<int> g_ExchangeRunning{0};
std::atomic<int> g_ScopeRunning{0};
std::atomic<int> g_MonitorRunning{0};
std::atomic<int> g_IoMonitorRunning{0};
std::atomic<int16_t> g_CurrentViewIndex{0};
