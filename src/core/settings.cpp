/*
 * Keeps the settings rows of the database in memory, and writes and reads them through the shared
 * connection slot. WriteSettingsRows and ReadSettingsRows each put a new connection in that slot
 * through SettingsConnection. Each walks a recordset forward by MoveNext to reach the row numbers
 * asked for, and shows at most one message box when something fails. The row texts, the
 * save-on-power-off flag and its reply wait are globals that the writer, the loader rule
 * ApplySaveOnPowerOffRow, the drive-model rule and the toggle set.
 */
#include "core/settings.h"

#include "core/dbtexts.h"
#include "core/sharedconnection.h"
#include "core/textnumber.h"
#include "platform/ui/messagebox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <climits>
#include <cstdint>
#include <map>

QString g_SettingsRowText[SETTINGS_ROW_COUNT];
QString g_SettingsRow0Text2;
std::atomic<int> g_SaveOnPowerOff{0};
std::atomic<float> g_ReplyWaitSeconds{0.0f};
QString DataFolder;

namespace {
// Empty unless SetDataFolderOverride set it; when set, ProgramDataFolder returns it as it is,
// without the two cuts of DataFolderFor.
QString g_dataFolderOverride;

// Everything before the last "/"; a path without any "/" gives an empty text.
QString CutAtLastSlash(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}
} // namespace

// ---- Where the database lives ---------------------------------------------------------------

QString DataFolderFor(const QString& executablePath) { return CutAtLastSlash(CutAtLastSlash(executablePath)); }

QString ProgramDataFolder()
{
    if (!g_dataFolderOverride.isEmpty())
        return g_dataFolderOverride;
    return DataFolderFor(QCoreApplication::applicationFilePath());
}

QString SettingsDatabasePath() { return ProgramDataFolder() + QLatin1Char('/') + DatabaseFileName(); }

void SetDataFolderOverride(const QString& folder) { g_dataFolderOverride = folder; }

// ---- Row rules --------------------------------------------------------------------------------

int SettingsTextToInt(const QString& text)
{
    // LeadingInteger can return up to 64 bits; the checks below clamp, so "99999999999" gives
    // INT_MAX rather than a wrapped value.
    const long long value = LeadingInteger(text);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

float ReplyWaitForSaveOnPowerOff(bool on, int driveModelGroup)
{
    if (!on)
        return 0.02f;
    // Group 5 takes the shorter wait when on; every other group number, known or not, takes 0.2 s.
    return driveModelGroup == 5 ? 0.03f : 0.2f;
}

void ApplyReplyWaitForDriveModel(int driveModelGroup)
{
    g_ReplyWaitSeconds = ReplyWaitForSaveOnPowerOff(g_SaveOnPowerOff != 0, driveModelGroup);
}

bool FlipSaveOnPowerOff(int driveModelGroup)
{
    // The atomic is read and then written in two steps, so the flip is not one atomic operation.
    // Unlike ReplyWaitForSaveOnPowerOff, the off state here sets 0.03 s.
    const int on = g_SaveOnPowerOff ? 0 : 1;
    g_SaveOnPowerOff = on;
    g_ReplyWaitSeconds = on ? (driveModelGroup == 5 ? 0.03f : 0.2f) : 0.03f;
    return on != 0;
}

// ---- Writing -----------------------------------------------------------------------------------

namespace {

// A new connection in the shared connection slot, closed and emptied again on every way out.
struct SettingsConnection {
    // The new connection is stored in the slot first, and the reference is bound to the object the
    // slot now owns; a connection the slot held before is destroyed by the assignment.
    SettingsConnection() : connection(*(SharedConnection() = std::make_unique<db::Connection>())) {}
    ~SettingsConnection()
    {
        // Close runs only while the slot still holds a connection; the slot is emptied in either
        // case.
        if (SharedConnection())
            SharedConnection()->Close();
        SharedConnection().reset();
    }
    SettingsConnection(const SettingsConnection&) = delete;
    SettingsConnection& operator=(const SettingsConnection&) = delete;

    db::Connection& connection;
};

} // namespace

bool WriteSettingsRows(const std::vector<SettingsRowEdit>& rows)
{
    // Lowest row first; a row named twice takes its last text.
    std::map<int, const SettingsRowEdit*> byRow;
    for (const SettingsRowEdit& edit : rows) {
        // Every edit is checked before the database is touched, so one bad row number, or a second
        // text on a row other than 0, writes nothing at all.
        if (edit.row < 0 || edit.row >= SETTINGS_ROW_COUNT || (edit.text2 && edit.row != 0)) {
            ui::ShowMessageBox(QStringLiteral("设置行 %1 的写入无效，设置未保存！").arg(edit.row));
            return false;
        }
        // A later edit of the same row replaces the map entry. The map keeps rows ascending, which
        // the forward-only walk below needs.
        byRow[edit.row] = &edit;
    }
    // No rows: no connection is opened and no box is shown.
    if (byRow.empty())
        return true;

    // Declared before the transaction and the recordset, so those are destroyed first and the
    // connection is closed and emptied last.
    SettingsConnection held;
    db::Connection& connection = held.connection;
    db::Error error;
    const QString path = QFileInfo(SettingsDatabasePath()).absoluteFilePath();
    if (!connection.Open(path, &error)) {
        // Another program's lock is said as such; any other file that cannot be opened as before.
        ui::ShowMessageBox(error.Busy() ? BusyDatabaseText(path, QStringLiteral("设置"))
                                        : QStringLiteral("连接系统数据库失败!"));
        return false;
    }

    db::ScopedTransaction transaction(connection);
    db::Recordset recordset;
    // Begin must succeed before the recordset opens; ok keeps the first failure and every later
    // step is skipped.
    bool ok = transaction.Begin(&error) && recordset.Open(connection, SettingsTable(), &error);
    // The recordset row the cursor stands on. For rows {2, 5}: two MoveNext reach row 2, which is
    // written and left (position 3), then two more MoveNext reach row 5.
    int position = 0;
    for (auto it = byRow.begin(); ok && it != byRow.end(); ++it) {
        const int row = it->first;
        const SettingsRowEdit& edit = *it->second;
        while (ok && position < row) {
            ok = recordset.MoveNext(&error);
            ++position;
        }
        if (!ok)
            break;
        ok = recordset.PutField(SettingsValueColumn(), edit.text, &error);
        if (ok && edit.text2)
            ok = recordset.PutField(SettingsValue2Column(), *edit.text2, &error);
        // Leaving the row writes it.
        if (ok)
            ok = recordset.MoveNext(&error);
        ++position;
    }
    // Closed on every path that reaches this point, before Commit is tried.
    recordset.Close();
    if (ok)
        ok = transaction.Commit(&error);
    if (!ok) {
        ui::ShowMessageBox(WriteFailureText(error, path, QStringLiteral("设置")));
        return false;
    }
    // The texts follow the table only once the rows are committed: a write that rolled back
    // leaves them as they were.
    for (const auto& [row, edit] : byRow) {
        // Rows 49 to 51 are written to the table but not copied into g_SettingsRowText.
        if (row > SETTINGS_ROW_PARAM_LIMIT_CHECK)
            continue;
        g_SettingsRowText[row] = edit->text;
        if (edit->text2)
            g_SettingsRow0Text2 = *edit->text2;
    }
    return true;
}

bool ReadSettingsRows(int first, int last, const std::function<void(int row, const QString& text)>& apply)
{
    // A range that reaches outside 0..51, or whose first row is after its last, is refused with a
    // box before any connection is made.
    if (first < 0 || last >= SETTINGS_ROW_COUNT || first > last) {
        ui::ShowMessageBox(QStringLiteral("设置行 %1 至 %2 的读取无效。").arg(first).arg(last));
        return false;
    }
    SettingsConnection held;
    db::Connection& connection = held.connection;
    db::Error error;
    const QString path = QFileInfo(SettingsDatabasePath()).absoluteFilePath();
    if (!connection.Open(path, &error)) {
        ui::ShowMessageBox(ConnectFailureText(error, path));
        return false;
    }
    db::Recordset recordset;
    bool ok = recordset.Open(connection, SettingsTable(), &error);
    // The first row is made current only when the recordset is not before its first row; the walk
    // below counts from row 0.
    if (ok && !recordset.IsBOF())
        ok = recordset.MoveFirst(&error);
    // Steps past rows 0..first-1; any failing MoveNext stops the walk and the reads.
    for (int position = 0; ok && position < first; ++position)
        ok = recordset.MoveNext(&error);
    // Reused for every row; toString of a null variant gives an empty text.
    QVariant value;
    for (int row = first; ok && row <= last; ++row) {
        // The first row of the range is already current; each later row needs one MoveNext.
        if (row > first)
            ok = recordset.MoveNext(&error);
        if (ok)
            ok = recordset.GetField(SettingsValueColumn(), &value, &error);
        if (ok)
            apply(row, value.toString());
    }
    recordset.Close();
    if (!ok) {
        ui::ShowMessageBox(DatabaseErrorText(error));
        return false;
    }
    return true;
}

void ApplySaveOnPowerOffRow(const QString& text, int driveModelGroup)
{
    // Exactly "TRUE" is on; any other text is off, so a damaged row never leaves the
    // parameter writes without their wait.
    const bool on = text == QLatin1String("TRUE");
    // Both stores are atomic, but the flag and the wait are set one after the other, not as one
    // step.
    g_SaveOnPowerOff = on ? 1 : 0;
    g_ReplyWaitSeconds = ReplyWaitForSaveOnPowerOff(on, driveModelGroup);
}

void ResetSettingsGlobals()
{
    // Clears all 52 row texts, including rows 49 to 51, which the writer never copies.
    for (QString& text : g_SettingsRowText)
        text.clear();
    g_SettingsRow0Text2.clear();
    g_SaveOnPowerOff = 0;
    g_ReplyWaitSeconds = 0.0f;
    DataFolder.clear();  // the override stays with whoever set it
}
