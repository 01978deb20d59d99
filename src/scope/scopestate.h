#pragma once
// Scope settings that the settings table loads and the scope panes and dialogs change.
#include <atomic>

// Moving-average filter per channel 1..4 (index 0..3): on/off and window length 1..100.
struct SmoothFilterSettings {
    std::atomic<int> Enable[4];
    std::atomic<int> Window[4];
};
extern SmoothFilterSettings g_SmoothFilter;

// Trigger level -6000..6000 as the engineer set it (scaled by the trigger channel's value kind).
extern std::atomic<int> g_TriggerValue;

// The loader's rule for the scope's rows of the settings table (trigger value, smoothing filter):
// sets the row's variable from its number. False for a row that is not the scope's.
bool ApplyScopeSettingsRow(int row, int number);

// Puts the globals declared here back to their start values: the smoothing filter and the trigger
// value.
void ResetScopeStateGlobals();
