/*
 * Holds the scope's smoothing filter and trigger level globals and maps settings-table rows onto
 * them. The loader calls ApplyScopeSettingsRow once per row and treats false as a row that is not
 * the scope's. ResetScopeStateGlobals puts every one of them back to 0.
 */
#include "scope/scopestate.h"

#include "core/settings.h"

SmoothFilterSettings g_SmoothFilter{};
std::atomic<int> g_TriggerValue{0};

bool ApplyScopeSettingsRow(int row, int number)
{
    switch (row) {
    case SETTINGS_ROW_TRIGGER_VALUE: g_TriggerValue = number; return true;
    case SETTINGS_ROW_FILTER_CH1_ENABLE:
    case SETTINGS_ROW_FILTER_CH2_ENABLE:
    case SETTINGS_ROW_FILTER_CH3_ENABLE:
    case SETTINGS_ROW_FILTER_CH4_ENABLE:
        // The channel index is half the distance from channel 1's row. For example, a row four
        // past the CH1 enable row gives index 2, which is channel 3.
        g_SmoothFilter.Enable[(row - SETTINGS_ROW_FILTER_CH1_ENABLE) / 2] = number;
        return true;
    case SETTINGS_ROW_FILTER_CH1_WINDOW:
    case SETTINGS_ROW_FILTER_CH2_WINDOW:
    case SETTINGS_ROW_FILTER_CH3_WINDOW:
    case SETTINGS_ROW_FILTER_CH4_WINDOW:
        g_SmoothFilter.Window[(row - SETTINGS_ROW_FILTER_CH1_WINDOW) / 2] = number;
        return true;
    default: return false;
    }
}

void ResetScopeStateGlobals()
{
    for (int ch = 0; ch < 4; ++ch) {
        g_SmoothFilter.Enable[ch] = 0;
        g_SmoothFilter.Window[ch] = 0;
    }
    g_TriggerValue = 0;
}
