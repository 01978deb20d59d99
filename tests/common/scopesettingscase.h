#pragma once
// Scope settings for the tests that run recordings: single mode, 1 ms a point, automatic trigger
// on channel 1, rising edge.
#include "scope/scopesettings.h"

#include <array>

// The four channel items as given, the channels of enabledMask (bit n = channel n+1) on.
ScopeSettings SingleModeSettings(const std::array<const char*, 4>& items, unsigned enabledMask, const char* indexStep,
                                 const char* triggerDelay);
