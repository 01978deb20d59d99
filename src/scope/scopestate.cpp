#include "scope/scopestate.h"

SmoothFilterSettings g_SmoothFilter{};
std::atomic<int> g_TriggerValue{0};
