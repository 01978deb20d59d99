/*
 * Keeps the settings table's row texts and the globals derived from them. It finds the settings
 * database two folders above the executable unless a folder override is set. It turns row text
 * into clamped integers and applies one row to its program variable. WriteSettingsRows stores
 * edited rows in a single transaction. It walks the recordset forward from the first row and
 * visits the edited rows in ascending order.
 */
#include "app/settings.h"

#include "app/textnumber.h"

#include "app/corvanerv1.h"
#include "link/linksettings.h"
#include "link/serialport.h"
#include "platform/ui/messagebox.h"
#include "scope/scopestate.h"

#include <QCoreApplication>
#include <climits>
#include <cstdint>
#include <map>

QString g_SettingsRowText[SETTINGS_ROW_COUNT];
QString g_SettingsRow0Text2;
std::atomic<int> g_SaveOnPowerOff{0};
std::atomic<float> g_ReplyWaitSeconds{0.0f};
QString DataFolder;

namespace {
QString g_dataFolderOverride;

// Returns everything before the last '/', or an empty string when the path has none. For example,
// "/opt/rv/bin/app" gives "/opt/rv/bin".
QString CutAtLastSlash(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

// Keeps only the low eight bits, so 300 gives 44 and -1 gives 255.
uint8_t Low8(int value) { return static_cast<uint8_t>(static_cast<unsigned>(value) & 0xFFu); }
} // namespace

// ---- Where the database lives ---------------------------------------------------------------

QString DataFolderFor(const QString& executablePath) { return CutAtLastSlash(CutAtLastSlash(executablePath)); }

// A non-empty override wins. Otherwise the executable path is cut twice, so "/opt/rv/bin/app"
// gives "/opt/rv".
QString ProgramDataFolder()
{
    if (!g_dataFolderOverride.isEmpty())
        return g_dataFolderOverride;
    return DataFolderFor(QCoreApplication::applicationFilePath());
}

QString SettingsDatabasePath() { return ProgramDataFolder() + QLatin1Char('/') + DatabaseFileName(); }

// Setting an empty folder brings back the folder derived from the executable.
void SetDataFolderOverride(const QString& folder) { g_dataFolderOverride = folder; }

// ---- Row rules --------------------------------------------------------------------------------

int SettingsTextToInt(const QString& text)
{
    const long long value = LeadingInteger(text);
    // A leading integer beyond the int range is clamped to the nearer limit instead of wrapping.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// Off gives 0.02 seconds. On gives 0.03 for model group 5 and 0.2 for every other group.
float ReplyWaitForSaveOnPowerOff(bool on, int driveModelGroup)
{
    if (!on)
        return 0.02f;
    return driveModelGroup == 5 ? 0.03f : 0.2f;
}

void ApplySettingsRow(int row, const QString& text)
{
    // A row out of range is ignored completely and its text is not stored either.
    if (row < 0 || row >= SETTINGS_ROW_COUNT)
        return;
    g_SettingsRowText[row] = text;
    // The number is computed for every row, text rows included. Rows that do not use it simply
    // ignore it.
    const int number = SettingsTextToInt(text);
    switch (row) {
    case SETTINGS_ROW_TRIGGER_VALUE: g_TriggerValue = number; break;
    case SETTINGS_ROW_FILTER_CH1_ENABLE:
    case SETTINGS_ROW_FILTER_CH2_ENABLE:
    case SETTINGS_ROW_FILTER_CH3_ENABLE:
    case SETTINGS_ROW_FILTER_CH4_ENABLE:
        // The channel index is the row's distance from the CH1 enable row halved. A distance of 4,
        // for example, selects index 2.
        g_SmoothFilter.Enable[(row - SETTINGS_ROW_FILTER_CH1_ENABLE) / 2] = number;
        break;
    case SETTINGS_ROW_FILTER_CH1_WINDOW:
    case SETTINGS_ROW_FILTER_CH2_WINDOW:
    case SETTINGS_ROW_FILTER_CH3_WINDOW:
    case SETTINGS_ROW_FILTER_CH4_WINDOW:
        g_SmoothFilter.Window[(row - SETTINGS_ROW_FILTER_CH1_WINDOW) / 2] = number;
        break;
    case SETTINGS_ROW_WORKING_FOLDER: g_WorkingFolder = text; break;
    case SETTINGS_ROW_LINK_TYPE: g_LinkType = number; break;
    case SETTINGS_ROW_COM_PORT: g_ComPortIndex = number; break;
    case SETTINGS_ROW_STATION: g_StationIndex = number; break;
    case SETTINGS_ROW_BAUD: g_BaudIndex = number; break;
    case SETTINGS_ROW_PROTOCOL: g_ProtocolIndex = number; break;
    case SETTINGS_ROW_CAST_MODE: g_CastMode = number; break;
    case SETTINGS_ROW_IP_1:
    case SETTINGS_ROW_IP_2:
    case SETTINGS_ROW_IP_3:
    // Each octet keeps its low eight bits, so a text of "256" stores 0.
    case SETTINGS_ROW_IP_4: g_UnicastIp[row - SETTINGS_ROW_IP_1] = Low8(number); break;
    case SETTINGS_ROW_TCP_PORT: g_TcpPort = number; break;
    case SETTINGS_ROW_FROM_IP_1:
    case SETTINGS_ROW_FROM_IP_2:
    case SETTINGS_ROW_FROM_IP_3:
    case SETTINGS_ROW_FROM_IP_4: g_MulticastFromIp[row - SETTINGS_ROW_FROM_IP_1] = Low8(number); break;
    case SETTINGS_ROW_TO_IP_1:
    case SETTINGS_ROW_TO_IP_2:
    case SETTINGS_ROW_TO_IP_3:
    case SETTINGS_ROW_TO_IP_4: g_MulticastToIp[row - SETTINGS_ROW_TO_IP_1] = Low8(number); break;
    case SETTINGS_ROW_LOG_CHECK_ERRORS: g_LogCheckErrors = number; break;
    case SETTINGS_ROW_DRIVE_MODEL:
        // The model group is derived here. The save-on-power-off row reads it later, so applying
        // that row before this one would use the old group.
        g_DriveModelIndex = number;
        g_DriveModelGroup = DriveModelGroupFor(number);
        g_QueuedFrame.Clear();
        break;
    case SETTINGS_ROW_SAVE_ON_POWER_OFF: {
        // Exactly "TRUE" is on; any other text is off, so a damaged row never leaves the
        // parameter writes without their wait.
        const bool on = text == QLatin1String("TRUE");
        g_SaveOnPowerOff = on ? 1 : 0;
        // The wait depends on g_DriveModelGroup as it stands when this row is applied.
        g_ReplyWaitSeconds = ReplyWaitForSaveOnPowerOff(on, g_DriveModelGroup);
        break;
    }
    case SETTINGS_ROW_SCOPE_MODE:
        // Keeps the low 16 bits and reads them as signed, so 65535 becomes -1.
        g_ScopeMode = static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned>(number) & 0xFFFFu));
        break;
    default: break;  // the text alone; its owner reads it
    }
}

// ---- Writing -----------------------------------------------------------------------------------

bool WriteSettingsRows(const std::vector<SettingsRowEdit>& rows)
{
    // Lowest row first; a row named twice takes its last text.
    std::map<int, const SettingsRowEdit*> byRow;
    for (const SettingsRowEdit& edit : rows) {
        // The whole batch is checked before anything is opened. One bad row or a second text on
        // any row but 0 rejects all of it.
        if (edit.row < 0 || edit.row >= SETTINGS_ROW_COUNT || (edit.text2 && edit.row != 0)) {
            ui::ShowMessageBox(QStringLiteral("settings row %1 cannot be written").arg(edit.row));
            return false;
        }
        // std::map keeps the rows ascending, and a later edit of the same row replaces the earlier
        // pointer.
        byRow[edit.row] = &edit;
    }
    // An empty batch succeeds without touching the database.
    if (byRow.empty())
        return true;

    // The shared connection slot is emptied again on every way out.
    struct ConnectionGuard {
        // The guard is declared before the transaction and recordset, so it runs after their
        // destructors, while the connection is still open.
        ~ConnectionGuard()
        {
            if (theApp.m_pConnection)
                theApp.m_pConnection->Close();
            theApp.m_pConnection.reset();
        }
    } connectionGuard;

    theApp.m_pConnection = std::make_unique<db::Connection>();
    db::Connection& connection = *theApp.m_pConnection;
    db::Error error;
    if (!connection.Open(SettingsDatabasePath(), &error)) {
        ui::ShowMessageBox(QStringLiteral("连接系统数据库失败!"));
        return false;
    }

    db::ScopedTransaction transaction(connection);
    db::Recordset recordset;
    // If either step fails, ok stays false, the loop body is skipped and the error text is shown
    // below.
    bool ok = transaction.Begin(&error) && recordset.Open(connection, SettingsTable(), &error);
    // position is the index of the recordset's current row, taken as 0 right after opening.
    int position = 0;
    for (auto it = byRow.begin(); ok && it != byRow.end(); ++it) {
        const int row = it->first;
        const SettingsRowEdit& edit = *it->second;
        // Steps forward to the edited row. With edits to rows 2 and 5: two steps, write row 2,
        // step to 3, then two more steps to 5.
        while (ok && position < row) {
            ok = recordset.MoveNext(&error);
            ++position;
        }
        if (!ok)
            break;
        // Only rows up to SETTINGS_ROW_PARAM_LIMIT_CHECK update their in-memory text. No row
        // passes through ApplySettingsRow, so the derived variables keep their values.
        if (row <= SETTINGS_ROW_PARAM_LIMIT_CHECK) {
            g_SettingsRowText[row] = edit.text;
            if (edit.text2)
                g_SettingsRow0Text2 = *edit.text2;
        }
        ok = recordset.PutField(SettingsValueColumn(), edit.text, &error);
        if (ok && edit.text2)
            ok = recordset.PutField(SettingsValue2Column(), *edit.text2, &error);
        // Leaving the row writes it.
        if (ok)
            ok = recordset.MoveNext(&error);
        // Counts the step taken after the write, so position again matches the current row.
        ++position;
    }
    // The recordset is closed before the commit, also on failure.
    recordset.Close();
    if (ok)
        ok = transaction.Commit(&error);
    // The text of the first step that failed is shown, and nothing is committed.
    if (!ok) {
        ui::ShowMessageBox(error.text);
        return false;
    }
    return true;
}
