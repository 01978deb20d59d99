/*
 * Applies settings rows by handing each one to its module's rule and reads the whole table into
 * them. ReadSettingsTable takes both columns of row 0, then only the value column of each later
 * row, in table order.
 */
#include "app/settingsrows.h"

#include "core/settings.h"
#include "link/linksettings.h"
#include "platform/db/database.h"
#include "scope/scopestate.h"

void ApplySettingsRow(int row, const QString& text)
{
    if (row < 0 || row >= SETTINGS_ROW_COUNT)
        return;
    g_SettingsRowText[row] = text;
    // This row goes to its own rule together with the current model group, so no integer is parsed
    // for it.
    if (row == SETTINGS_ROW_SAVE_ON_POWER_OFF) {
        ApplySaveOnPowerOffRow(text, g_DriveModelGroup);
        return;
    }
    // Rows no module claims keep the text alone; their owner reads it.
    const int number = SettingsTextToInt(text);
    // The scope rule sees a row only when the link rule did not claim it.
    if (!ApplyLinkSettingsRow(row, text, number))
        ApplyScopeSettingsRow(row, number);
}

bool ReadSettingsTable(db::Connection& connection, db::Recordset& recordset, QString* source, db::Error* error)
{
    if (!recordset.Open(connection, SettingsTable(), error))
        return false;
    if (source)
        *source = recordset.Source();
    // MoveFirst runs only when the recordset is not positioned before its first row.
    if (!recordset.IsBOF() && !recordset.MoveFirst(error))
        return false;

    QVariant value;
    // The second column is read for row 0 alone.
    if (!recordset.GetField(SettingsValue2Column(), &value, error))
        return false;
    g_SettingsRow0Text2 = value.toString();
    if (!recordset.GetField(SettingsValueColumn(), &value, error))
        return false;
    ApplySettingsRow(0, value.toString());

    for (int row = 1; row < SETTINGS_ROW_COUNT; ++row) {
        if (!recordset.MoveNext(error) || !recordset.GetField(SettingsValueColumn(), &value, error))
            return false;
        ApplySettingsRow(row, value.toString());
    }
    return true;
}
