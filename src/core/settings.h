#pragma once
// The settings table: every setting that outlives a run, one text per row of SoftWareSettings in
// rvdb.mdb. Rows are addressed by their number. The loader is CCorvaneRV1App::LoadSoftwareSettings;
// every writer goes through WriteSettingsRows.
#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

constexpr int SETTINGS_ROW_CH1_ENABLE = 0;
constexpr int SETTINGS_ROW_CH1_ITEM = 1;
constexpr int SETTINGS_ROW_CH1_SHOW = 2;
constexpr int SETTINGS_ROW_CH2_ENABLE = 3;
constexpr int SETTINGS_ROW_CH2_ITEM = 4;
constexpr int SETTINGS_ROW_CH2_SHOW = 5;
constexpr int SETTINGS_ROW_CH3_ENABLE = 6;
constexpr int SETTINGS_ROW_CH3_ITEM = 7;
constexpr int SETTINGS_ROW_CH3_SHOW = 8;
constexpr int SETTINGS_ROW_CH4_ENABLE = 9;
constexpr int SETTINGS_ROW_CH4_ITEM = 10;
constexpr int SETTINGS_ROW_CH4_SHOW = 11;
constexpr int SETTINGS_ROW_SAMPLE_PERIOD = 12;
constexpr int SETTINGS_ROW_INDEX_STEP = 13;
constexpr int SETTINGS_ROW_TRIGGER_MODE = 14;
constexpr int SETTINGS_ROW_TRIGGER_SOURCE = 15;
constexpr int SETTINGS_ROW_TRIGGER_VALUE = 16;
constexpr int SETTINGS_ROW_TRIGGER_EDGE = 17;
constexpr int SETTINGS_ROW_RETRY_LIMIT = 18;
constexpr int SETTINGS_ROW_FILTER_CH1_ENABLE = 19;
constexpr int SETTINGS_ROW_FILTER_CH1_WINDOW = 20;
constexpr int SETTINGS_ROW_FILTER_CH2_ENABLE = 21;
constexpr int SETTINGS_ROW_FILTER_CH2_WINDOW = 22;
constexpr int SETTINGS_ROW_FILTER_CH3_ENABLE = 23;
constexpr int SETTINGS_ROW_FILTER_CH3_WINDOW = 24;
constexpr int SETTINGS_ROW_FILTER_CH4_ENABLE = 25;
constexpr int SETTINGS_ROW_FILTER_CH4_WINDOW = 26;
constexpr int SETTINGS_ROW_WORKING_FOLDER = 27;
constexpr int SETTINGS_ROW_LINK_TYPE = 28;
constexpr int SETTINGS_ROW_COM_PORT = 29;
constexpr int SETTINGS_ROW_STATION = 30;
constexpr int SETTINGS_ROW_BAUD = 31;
constexpr int SETTINGS_ROW_PROTOCOL = 32;
constexpr int SETTINGS_ROW_CAST_MODE = 33;
constexpr int SETTINGS_ROW_IP_1 = 34;
constexpr int SETTINGS_ROW_IP_2 = 35;
constexpr int SETTINGS_ROW_IP_3 = 36;
constexpr int SETTINGS_ROW_IP_4 = 37;
constexpr int SETTINGS_ROW_TCP_PORT = 38;
constexpr int SETTINGS_ROW_FROM_IP_1 = 39;
constexpr int SETTINGS_ROW_FROM_IP_2 = 40;
constexpr int SETTINGS_ROW_FROM_IP_3 = 41;
constexpr int SETTINGS_ROW_FROM_IP_4 = 42;
constexpr int SETTINGS_ROW_TO_IP_1 = 43;
constexpr int SETTINGS_ROW_TO_IP_2 = 44;
constexpr int SETTINGS_ROW_TO_IP_3 = 45;
constexpr int SETTINGS_ROW_TO_IP_4 = 46;
constexpr int SETTINGS_ROW_LOG_CHECK_ERRORS = 47;
constexpr int SETTINGS_ROW_PARAM_LIMIT_CHECK = 48;
constexpr int SETTINGS_ROW_DRIVE_MODEL = 49;
constexpr int SETTINGS_ROW_SAVE_ON_POWER_OFF = 50;
constexpr int SETTINGS_ROW_SCOPE_MODE = 51;
constexpr int SETTINGS_ROW_COUNT = 52;

// Table and column names.
inline QString SettingsTable() { return QStringLiteral("SoftWareSettings"); }
inline QString SettingsValueColumn() { return QStringLiteral("RV示波器设置"); }
inline QString SettingsValue2Column() { return QStringLiteral("RV示波器设置2"); }
// The database file's name, in the data folder.
inline QString DatabaseFileName() { return QStringLiteral("rvdb.mdb"); }

// Row texts as loaded; the writers of rows 0..48 keep them equal to what they write.
// GUI thread only.
extern QString g_SettingsRowText[SETTINGS_ROW_COUNT];
// Row 0, column "RV示波器设置2": the scope's progress display in single mode ("TRUE"/"FALSE").
extern QString g_SettingsRow0Text2;

// "断电保存": 1 on. The per-write wait of the parameter transfer goes with it.
extern std::atomic<int> g_SaveOnPowerOff;
extern std::atomic<float> g_ReplyWaitSeconds;

// ---- Where the database lives ---------------------------------------------------------------

// The folder of the database file as the start-up computed it.
extern QString DataFolder;

// The parent folder of the folder that holds executablePath: the path cut at its last "/" twice
// ("/opt/t/app/prog" gives "/opt/t"; "/prog" gives "", so the file is "/rvdb.mdb").
QString DataFolderFor(const QString& executablePath);
// DataFolderFor the running program (or the folder set by SetDataFolderOverride).
QString ProgramDataFolder();
// ProgramDataFolder() + "/rvdb.mdb": the file the loader's caller and every writer open.
QString SettingsDatabasePath();
// Makes ProgramDataFolder() give folder instead (tests); an empty text restores the rule.
void SetDataFolderOverride(const QString& folder);

// ---- Row rules --------------------------------------------------------------------------------

// A stored number: leading white space, an optional sign, then digits up to the first other
// character; no digit gives 0 (so "", "TRUE" and words give 0). Values beyond int saturate.
int SettingsTextToInt(const QString& text);

// Reply wait that goes with "断电保存": 0.2 s on (0.03 s for the two-axis drive), 0.02 s off.
float ReplyWaitForSaveOnPowerOff(bool on, int driveModelGroup);
// The drive model changed: the reply wait by the rule above for the "断电保存" state in force.
void ApplyReplyWaitForDriveModel(int driveModelGroup);
// The ribbon's "断电保存" toggle: the other state, with its own reply wait (0.2 s on, 0.03 s on the
// two-axis drive; 0.03 s off). Returns the new state.
bool FlipSaveOnPowerOff(int driveModelGroup);

// ---- Writing -----------------------------------------------------------------------------------

// One row of a writer: its number, the text for column "RV示波器设置" and, for row 0 only, the
// text for column "RV示波器设置2".
struct SettingsRowEdit {
    SettingsRowEdit(int nRow, QString strText, std::optional<QString> strText2 = std::nullopt)
        : row(nRow), text(std::move(strText)), text2(std::move(strText2))
    {
    }
    int row;
    QString text;
    std::optional<QString> text2;
};

// The write procedure of every writer, on the GUI thread: opens its own connection to
// SettingsDatabasePath(), writes all rows in one transaction and closes the connection again.
// Once the transaction is committed, rows 0..48 are copied into g_SettingsRowText (and row 0's
// second text into g_SettingsRow0Text2); rows 49..51 are not. A write that fails changes no text.
// A database another program holds locked, and a file (or folder) that may not be written, say so
// and that the settings were not saved; any other database that cannot be opened gives
// "连接系统数据库失败!", any other failure names what went wrong (a missing table, column or row) and
// that the settings were not saved; in every case the file is left as it was. One box at most.
// Returns true when every row was written.
bool WriteSettingsRows(const std::vector<SettingsRowEdit>& rows);

// ---- Reading back ----------------------------------------------------------------------------

// Reads rows first..last (column "RV示波器设置", NULL as an empty text) through a connection of its
// own to SettingsDatabasePath(), as the writers open theirs, and hands each to apply in order, as
// soon as it is read. A database that cannot be opened gives "连接系统数据库失败!" (naming the lock
// when another program holds it); any other failure is told by DatabaseErrorText and stops there,
// the rows already handed on stay applied. One box at most. Returns true when every row was read.
// GUI thread.
bool ReadSettingsRows(int first, int last, const std::function<void(int row, const QString& text)>& apply);

// The loader's rule for row 50 ("断电保存"): exactly "TRUE" is on, with the wait of the drive-model
// group; any other text is off.
void ApplySaveOnPowerOffRow(const QString& text, int driveModelGroup);

// Puts the globals declared here back to their start values: the row texts, "断电保存" and its wait,
// the data folder (a folder override stays).
void ResetSettingsGlobals();
