#include "app/settingsrows.h"

#include "core/settings.h"
#include "link/linksettings.h"
#include "scope/scopestate.h"

void ApplySettingsRow(int row, const QString& text)
{
    if (row < 0 || row >= SETTINGS_ROW_COUNT)
        return;
    g_SettingsRowText[row] = text;
    if (row == SETTINGS_ROW_SAVE_ON_POWER_OFF) {
        ApplySaveOnPowerOffRow(text, g_DriveModelGroup);
        return;
    }
    // Rows no module claims keep the text alone; their owner reads it.
    const int number = SettingsTextToInt(text);
    if (!ApplyLinkSettingsRow(row, text, number))
        ApplyScopeSettingsRow(row, number);
}
