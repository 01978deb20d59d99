// The settings table: the path rule, the loader's row rules and failures, and the one write
// procedure. Every test works on its own temporary database file.
#include "app/corvanerv1.h"
#include "core/settings.h"
#include "common/boxtexts.h"
#include "common/capture.h"
#include "common/dbhold.h"
#include "common/permissionsapply.h"
#include "common/settingsdb.h"
#include "common/testfiles.h"
#include "common/qtprint.h"
#include "common/dbfixture.h"
#include "link/linksettings.h"
#include "link/serialport.h"
#include "scope/scopestate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <array>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <gtest/gtest.h>

namespace {

// The box of a write that a trigger of the table refused (RAISE(ABORT, ...)): the constraint, not
// the trigger's own words.
const QString kTriggerRefused = QStringLiteral("数据不符合表的约束（错误码 1811）。设置未保存！");

// Every variable the loader sets, to a value no row gives.
void SetSentinels()
{
    for (QString& text : g_SettingsRowText)
        text = "old";
    g_SettingsRow0Text2 = "old";
    g_TriggerValue = 777;
    for (int i = 0; i < 4; ++i) {
        g_SmoothFilter.Enable[i] = 777;
        g_SmoothFilter.Window[i] = 777;
    }
    g_WorkingFolder = "old";
    g_LinkType = 777;
    g_ComPortIndex = 777;
    g_StationIndex = 777;
    g_BaudIndex = 777;
    g_ProtocolIndex = 777;
    g_CastMode = 777;
    g_UnicastIp = {9, 9, 9, 9};
    g_TcpPort = 777;
    g_MulticastFromIp = {9, 9, 9, 9};
    g_MulticastToIp = {9, 9, 9, 9};
    g_LogCheckErrors = 777;
    g_DriveModelIndex = 777;
    g_DriveModelGroup = 777;
    g_SaveOnPowerOff = 777;
    g_ReplyWaitSeconds = 7.0f;
    g_ScopeMode = 777;
}

// Every test points the data folder at its own temporary folder, so the write and read procedures
// use dir/rvdb.mdb. TearDown clears the override and drops any application connection, so the next
// test starts with neither.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.File("rvdb.mdb");
        // Only the path is chosen here; the file itself comes into being when a test builds its
        // table.
        SetDataFolderOverride(dir.Path());
        SetSentinels();
    }
    void TearDown() override
    {
        SetDataFolderOverride(QString());
        theApp.m_pConnection.reset();
    }

    // Builds the table from texts and runs the loader on it as the start-up does.
    bool Load(const std::vector<Cell>& texts, bool withColumn2 = true, const Cell& text0Column2 = QString("FALSE"))
    {
        {
            // The raw handle lives in an inner scope, so it is closed before the loader opens the
            // file.
            RawDb raw(path);
            CreateSettingsTable(raw, texts, withColumn2, text0Column2);
        }
        return LoadExisting();
    }
    bool LoadExisting()
    {
        // The connection is set on theApp the way start-up sets it, because the loader reads
        // through theApp.m_pConnection.
        theApp.m_pConnection = std::make_unique<db::Connection>();
        db::Error e;
        EXPECT_TRUE(theApp.m_pConnection->Open(path, &e)) << e.detail.toStdString();
        // Rows of a query without ORDER BY would come in reverse.
        EXPECT_TRUE(theApp.m_pConnection->Execute("PRAGMA reverse_unordered_selects = ON", {}, &e));
        // Every box the loader raises lands in boxes, which the calling test then inspects.
        const bool ok = theApp.LoadSoftwareSettings();
        EXPECT_TRUE(theApp.m_pConnection->IsOpen());  // the caller closes it
        // After loading, no recordset may be left on theApp.
        EXPECT_FALSE(theApp.m_pRecordset);
        theApp.m_pConnection.reset();
        return ok;
    }

    // Each test gets its own folder; boxes captures message boxes for the whole test.
    TempFolder dir;
    QString path;
    MessageBoxCapture boxes;
};

// ---- Path rule --------------------------------------------------------------------------------

TEST(SettingsPath, ParentOfTheProgramsFolder)
{
    // The result is the grandparent of the program file. When only the root or nothing would
    // remain, the result is empty, as for "/bin/prog". The 500-character folder shows that long
    // paths come back whole.
    EXPECT_EQ(DataFolderFor("/opt/t/app/prog"), "/opt/t");
    EXPECT_EQ(DataFolderFor("/opt/corvane/bin/corvanerv"), "/opt/corvane");
    EXPECT_EQ(DataFolderFor("/bin/prog"), "");
    EXPECT_EQ(DataFolderFor("/prog"), "");
    EXPECT_EQ(DataFolderFor("prog"), "");
    const QString longFolder = "/" + QString(300, 'd') + "/" + QString(200, 'e');
    EXPECT_EQ(DataFolderFor(longFolder + "/bin/prog"), longFolder);
}

TEST(SettingsPath, DatabaseFileOfTheRunningProgramAndTheOverride)
{
    // The expected file is rvdb.mdb in the parent of the application folder. Setting the override
    // replaces that folder as given, and clearing it with an empty string restores the default.
    const QString expected = QFileInfo(QCoreApplication::applicationDirPath()).dir().absolutePath() + "/rvdb.mdb";
    EXPECT_EQ(QFileInfo(SettingsDatabasePath()).absoluteFilePath(), expected);
    SetDataFolderOverride("/tmp/elsewhere");
    EXPECT_EQ(SettingsDatabasePath(), "/tmp/elsewhere/rvdb.mdb");
    SetDataFolderOverride(QString());
    EXPECT_EQ(QFileInfo(SettingsDatabasePath()).absoluteFilePath(), expected);
}

// ---- Numbers ------------------------------------------------------------------------------------

TEST(SettingsNumber, ConvertsLikeTheStoredDecimalTexts)
{
    // These cases pin the conversion. The six ASCII white-space characters are skipped; U+3000 is
    // not. A single optional sign is allowed. Digits are read up to the first other character. No
    // digits gives 0. Leading zeros stay decimal, so "00042" is 42. Out-of-range values clamp to
    // INT_MIN or INT_MAX.
    const std::vector<std::pair<QString, int>> cases = {
        {"0", 0},           {"502", 502},       {"-6000", -6000},  {"+7", 7},          {"  12", 12},
        {"\t\n\v\f\r 3", 3}, {" 1x", 1},        {"12 34", 12},     {"", 0},            {"TRUE", 0},
        {"FALSE", 0},        {"-", 0},           {"+-1", 0},         {"x12", 0},          {"\u30001", 0},
        {"00042", 42},       {"2147483647", INT_MAX}, {"2147483648", INT_MAX}, {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN}, {"99999999999999999999999999", INT_MAX}, {"-99999999999999999999999", INT_MIN},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(SettingsTextToInt(text), value) << text.toStdString();
}

// ---- Loader: one row rule per case ----------------------------------------------------------------

struct RowCase {
    // what is printed as the parameter in test output. rows are (row, text) pairs laid over the
    // plain texts, where a nullopt Cell stores NULL. check asserts the variables those rows set.
    const char* what;
    std::vector<std::pair<int, Cell>> rows;
    std::function<void()> check;
};
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.what; }

class SettingsLoadRow : public SettingsTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(SettingsLoadRow, LoadsTheRowsVariable)
{
    // Each overridden row must load without a box, and its text must be kept verbatim in
    // g_SettingsRowText, with NULL kept as an empty text.
    std::vector<Cell> texts = PlainSettingsTexts();
    for (const auto& [row, text] : GetParam().rows)
        texts[row] = text;
    ASSERT_TRUE(Load(texts));
    EXPECT_TRUE(boxes.Texts().isEmpty());
    GetParam().check();
    for (const auto& [row, text] : GetParam().rows)
        EXPECT_EQ(g_SettingsRowText[row], text.value_or(QString())) << "row " << row;
}

// Worked values: octets keep value & 0xFF, so 300 gives 44, -1 gives 255 and 256 gives 0. The
// scope mode keeps the low 16 bits, so 70000 - 65536 = 4464.
INSTANTIATE_TEST_SUITE_P(
    Db, SettingsLoadRow,
    ::testing::Values(
        RowCase{"option text stays text", {{1, "Speed Feedback"}, {12, "1ms/point"}, {14, "自动"}},
                [] { EXPECT_EQ(g_SettingsRowText[SETTINGS_ROW_TRIGGER_MODE], "自动"); }},
        RowCase{"trigger value", {{16, "-6000"}}, [] { EXPECT_EQ(g_TriggerValue, -6000); }},
        RowCase{"filter rows", {{19, "1"}, {20, "100"}, {21, "0"}, {22, "7"}, {23, "1"}, {24, "2"}, {25, "1"}, {26, "55"}},
                [] {
                    // Rows 19..26 come in pairs: row 19 + 2i is the enable flag and row 20 + 2i
                    // the window of filter i.
                    EXPECT_EQ(g_SmoothFilter.Enable[0], 1);
                    EXPECT_EQ(g_SmoothFilter.Window[0], 100);
                    EXPECT_EQ(g_SmoothFilter.Enable[1], 0);
                    EXPECT_EQ(g_SmoothFilter.Window[1], 7);
                    EXPECT_EQ(g_SmoothFilter.Enable[2], 1);
                    EXPECT_EQ(g_SmoothFilter.Window[2], 2);
                    EXPECT_EQ(g_SmoothFilter.Enable[3], 1);
                    EXPECT_EQ(g_SmoothFilter.Window[3], 55);
                }},
        RowCase{"working folder is the text", {{27, " /home/eng/数据 dir "}},
                [] { EXPECT_EQ(g_WorkingFolder, " /home/eng/数据 dir "); }},
        RowCase{"link rows", {{28, " 1x"}, {29, "TRUE"}, {30, "+19"}, {31, "\t5"}, {32, "2"}, {33, "1"}},
                [] {
                    // Each row goes through the text-to-integer rule: " 1x" gives 1, "TRUE" gives
                    // 0, "+19" gives 19 and "\t5" gives 5.
                    EXPECT_EQ(g_LinkType, 1);
                    EXPECT_EQ(g_ComPortIndex, 0);
                    EXPECT_EQ(g_StationIndex, 19);
                    EXPECT_EQ(g_BaudIndex, 5);
                    EXPECT_EQ(g_ProtocolIndex, 2);
                    EXPECT_EQ(g_CastMode, 1);
                }},
        RowCase{"octets keep the low 8 bits", {{34, "192"}, {35, "300"}, {36, "-1"}, {37, "256"}},
                [] { EXPECT_EQ(g_UnicastIp, (std::array<uint8_t, 4>{192, 44, 255, 0})); }},
        RowCase{"multicast octets", {{39, "239"}, {40, "511"}, {41, "x"}, {42, "1"}, {43, "239"}, {44, "0"}, {45, "257"}, {46, "2"}},
                [] {
                    // Rows 39..42 are the from address and 43..46 the to address. 511 gives 255,
                    // "x" gives 0 and 257 gives 1.
                    EXPECT_EQ(g_MulticastFromIp, (std::array<uint8_t, 4>{239, 255, 0, 1}));
                    EXPECT_EQ(g_MulticastToIp, (std::array<uint8_t, 4>{239, 0, 1, 2}));
                }},
        RowCase{"TCP port", {{38, "502"}}, [] { EXPECT_EQ(g_TcpPort, 502); }},
        RowCase{"log check errors", {{47, "1"}}, [] { EXPECT_EQ(g_LogCheckErrors, 1); }},
        RowCase{"scope mode keeps the low 16 bits", {{51, "70000"}}, [] { EXPECT_EQ(g_ScopeMode, 4464); }},
        RowCase{"scope mode continuous", {{51, "1"}}, [] { EXPECT_EQ(g_ScopeMode, 1); }},
        RowCase{"NULL reads as an empty text", {{33, std::nullopt}, {27, std::nullopt}},
                [] {
                    // The NULL in row 33 reads as "" and converts to 0. The NULL in row 27 leaves
                    // the working folder empty.
                    EXPECT_EQ(g_CastMode, 0);
                    EXPECT_EQ(g_WorkingFolder, "");
                }},
        RowCase{"hostile text is kept as it is", {{48, "'; DROP TABLE SoftWareSettings; --"}},
                [] { EXPECT_EQ(g_SettingsRowText[48], "'; DROP TABLE SoftWareSettings; --"); }}));

// ---- Rows 49 and 50 ------------------------------------------------------------------------------

struct ModelCase {
    // model and save are the texts for rows 49 and 50. The other four fields are the expected
    // model index, group, save flag and reply wait.
    QString model;
    QString save;
    int index;
    int group;
    int saveFlag;
    float wait;
};
void PrintTo(const ModelCase& c, std::ostream* os)
{
    *os << "model '" << c.model.toStdString() << "' save '" << c.save.toStdString() << "'";
}

class SettingsLoadModel : public SettingsTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(SettingsLoadModel, ModelGroupThenSaveOnPowerOff)
{
    const ModelCase& c = GetParam();
    // A frame is queued before loading, and every case expects it to be no longer pending once the
    // loader has run.
    const uint8_t frame[8] = {1, 6, 0, 0x15, 0, 200, 0, 0};
    g_QueuedFrame.Put(frame, 8, 0);
    std::vector<Cell> texts = PlainSettingsTexts();
    texts[SETTINGS_ROW_DRIVE_MODEL] = c.model;
    texts[SETTINGS_ROW_SAVE_ON_POWER_OFF] = c.save;
    ASSERT_TRUE(Load(texts));
    EXPECT_EQ(g_DriveModelIndex, c.index);
    EXPECT_EQ(g_DriveModelGroup, c.group);
    EXPECT_EQ(g_SaveOnPowerOff, c.saveFlag);
    EXPECT_FLOAT_EQ(g_ReplyWaitSeconds, c.wait);
    EXPECT_FALSE(g_QueuedFrame.IsPending());
    // Neither row's text entry is read back later, but the loader stores them like all others.
    EXPECT_EQ(g_SettingsRowText[SETTINGS_ROW_SAVE_ON_POWER_OFF], c.save);
}

// From these cases: model 6 gives group 5, 4 gives 1 and 5 gives 2, while every other number gives
// 0. A save text of exactly "TRUE" sets the flag with a wait of 0.2, or 0.03 for model 6. Off
// always waits 0.02. "RV-K" converts to model 0.
INSTANTIATE_TEST_SUITE_P(Db, SettingsLoadModel,
                         ::testing::Values(ModelCase{"6", "TRUE", 6, 5, 1, 0.03f},
                                           ModelCase{"0", "TRUE", 0, 0, 1, 0.2f},
                                           ModelCase{"4", "TRUE", 4, 1, 1, 0.2f},
                                           ModelCase{"5", "TRUE", 5, 2, 1, 0.2f},
                                           ModelCase{"3", "TRUE", 3, 0, 1, 0.2f},
                                           ModelCase{"6", "FALSE", 6, 5, 0, 0.02f},
                                           ModelCase{"0", "FALSE", 0, 0, 0, 0.02f},
                                           // Anything but exactly "TRUE" is off, with the wait of off.
                                           ModelCase{"6", "true", 6, 5, 0, 0.02f},
                                           ModelCase{"0", "", 0, 0, 0, 0.02f},
                                           ModelCase{"0", " TRUE", 0, 0, 0, 0.02f},
                                           // Unknown models keep their number and take group 0.
                                           ModelCase{"7", "TRUE", 7, 0, 1, 0.2f},
                                           ModelCase{"-1", "TRUE", -1, 0, 1, 0.2f},
                                           ModelCase{"RV-K", "FALSE", 0, 0, 0, 0.02f}));

// ---- Loader: the table as a whole -----------------------------------------------------------------

TEST_F(SettingsTest, RowsAreTakenByTheirNumberWhateverTheStorageOrder)
{
    // Rows are inserted from 51 down to 0, and each row's text is its own number. So the trigger
    // row gives 16, the port row 38 and the address rows 34..37, which can only happen if the
    // loader looks rows up by RowNo.
    RawDb raw(path);
    raw.Exec("CREATE TABLE SoftWareSettings (RowNo INTEGER PRIMARY KEY, \"RV示波器设置\" TEXT, \"RV示波器设置2\" TEXT)");
    for (int row = SETTINGS_ROW_COUNT - 1; row >= 0; --row)
        raw.Exec("INSERT INTO SoftWareSettings VALUES (?1, ?2, ?3)",
                 {QString::number(row), QString::number(row), row == 0 ? Cell("TRUE") : Cell()});
    ASSERT_TRUE(LoadExisting());
    for (int row = 0; row < SETTINGS_ROW_COUNT; ++row)
        EXPECT_EQ(g_SettingsRowText[row], QString::number(row));
    EXPECT_EQ(g_SettingsRow0Text2, "TRUE");
    EXPECT_EQ(g_TriggerValue, 16);
    EXPECT_EQ(g_TcpPort, 38);
    EXPECT_EQ(g_UnicastIp, (std::array<uint8_t, 4>{34, 35, 36, 37}));
}

TEST_F(SettingsTest, FiftyThreeRowsLoadTheFirstFiftyTwo)
{
    // A 53rd row (RowNo 52) is ignored without a box, while row 51 still loads.
    std::vector<Cell> texts = PlainSettingsTexts();
    texts[51] = "1";
    texts.push_back("2");
    ASSERT_TRUE(Load(texts));
    EXPECT_EQ(g_ScopeMode, 1);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(SettingsTest, FiftyOneRowsFailWithOneBoxAndLaterRowsKeepTheirValues)
{
    // Removing the last text leaves rows 0..50. Row 38 is set, so the test can show that rows
    // before the missing one were already applied.
    std::vector<Cell> texts = PlainSettingsTexts();
    texts.pop_back();
    texts[SETTINGS_ROW_TCP_PORT] = "502";
    EXPECT_FALSE(Load(texts));
    EXPECT_EQ(boxes.Texts(), QStringList{"表 SoftWareSettings 只有 51 行，没有第 52 行。"});
    EXPECT_EQ(boxes.Boxes()[0].caption, "启衡驱动-沃澜");
    EXPECT_EQ(g_TcpPort, 502);           // read before the failure
    EXPECT_EQ(g_SaveOnPowerOff, 0);      // row 50 was the last one there
    EXPECT_EQ(g_ScopeMode, 777);         // row 51 never came
    EXPECT_EQ(g_SettingsRowText[51], "old");
}

TEST_F(SettingsTest, MissingSecondColumnFailsBeforeAnyRow)
{
    // withColumn2 false builds the table without the second text column. The loader must stop
    // before reading any row, so every sentinel stays.
    EXPECT_FALSE(Load(PlainSettingsTexts(), false));
    EXPECT_EQ(boxes.Texts(), QStringList{"表 SoftWareSettings 中没有列“RV示波器设置2”。"});
    EXPECT_EQ(g_SettingsRow0Text2, "old");
    EXPECT_EQ(g_SettingsRowText[0], "old");
    EXPECT_EQ(g_TriggerValue, 777);
}

// A database without the table and a table with no rows give two different boxes. The second raw
// handle reopens the same file, which still holds the table named other.
TEST_F(SettingsTest, MissingTableAndEmptyTableFail)
{
    {
        RawDb raw(path);
        raw.Exec("CREATE TABLE other (RowNo INTEGER PRIMARY KEY)");
    }
    EXPECT_FALSE(LoadExisting());
    EXPECT_EQ(boxes.Texts(), QStringList{"数据库中没有表 SoftWareSettings。"});
    boxes.Clear();
    {
        RawDb raw(path);
        CreateSettingsTable(raw, {});
    }
    EXPECT_FALSE(LoadExisting());
    EXPECT_EQ(boxes.Texts(), QStringList{"表 SoftWareSettings 只有 0 行，没有第 1 行。"});
    EXPECT_EQ(g_SettingsRowText[0], "old");
}

TEST_F(SettingsTest, LoaderWithoutAnOpenConnectionFailsWithABox)
{
    // The loader is called with no connection at all, and must report that with a box rather than
    // read.
    theApp.m_pConnection.reset();
    EXPECT_FALSE(theApp.LoadSoftwareSettings());
    EXPECT_EQ(boxes.Texts(), QStringList{"数据库未打开。"});
}

// Row 0 is the only row whose second column is read, into g_SettingsRow0Text2.
TEST_F(SettingsTest, RowZeroReadsBothColumns)
{
    std::vector<Cell> texts = PlainSettingsTexts();
    texts[0] = "TRUE";
    ASSERT_TRUE(Load(texts, true, Cell("TRUE")));
    EXPECT_EQ(g_SettingsRowText[0], "TRUE");
    EXPECT_EQ(g_SettingsRow0Text2, "TRUE");
}

// ---- Writing ------------------------------------------------------------------------------------

class SettingsWrite : public SettingsTest {
protected:
    // Row r holds "t<r>" and row 0's second column holds "c0", so any cell a write changes stands
    // out. before keeps the first column as built.
    void SetUp() override
    {
        SettingsTest::SetUp();
        std::vector<Cell> texts;
        for (int row = 0; row < SETTINGS_ROW_COUNT; ++row)
            texts.push_back(QString("t%1").arg(row));
        RawDb raw(path);
        CreateSettingsTable(raw, texts, true, Cell("c0"));
        before = SettingsColumn(raw);
    }

    // The file is reopened on each call, so the result is what has been committed to disk.
    std::vector<Cell> Column(const char* column = "RV示波器设置")
    {
        RawDb raw(path);
        return SettingsColumn(raw, column);
    }

    std::vector<Cell> before;
};

TEST_F(SettingsWrite, WritesExactlyItsRowsAndTheirMirrors)
{
    // The rows are given out of order. Only those four cells may change, their in-memory texts
    // must follow, the neighbouring rows 33 and 38 keep the sentinel, and no connection is left on
    // theApp.
    ASSERT_TRUE(WriteSettingsRows({{37, "1"}, {34, "192"}, {35, "168"}, {36, "0"}}));
    EXPECT_TRUE(boxes.Texts().isEmpty());
    std::vector<Cell> expected = before;
    expected[34] = "192";
    expected[35] = "168";
    expected[36] = "0";
    expected[37] = "1";
    EXPECT_EQ(Column(), expected);
    EXPECT_EQ(g_SettingsRowText[34], "192");
    EXPECT_EQ(g_SettingsRowText[37], "1");
    EXPECT_EQ(g_SettingsRowText[33], "old");
    EXPECT_EQ(g_SettingsRowText[38], "old");
    EXPECT_FALSE(theApp.m_pConnection);
}

TEST_F(SettingsWrite, RowsFortyNineToFiftyOneLeaveTheirTextEntries)
{
    // The table takes rows 48..51, but only row 48's in-memory text follows; those of rows 49, 50
    // and 51 stay "old".
    ASSERT_TRUE(WriteSettingsRows({{SETTINGS_ROW_SAVE_ON_POWER_OFF, "TRUE"}}));
    std::vector<Cell> expected = before;
    expected[50] = "TRUE";
    EXPECT_EQ(Column(), expected);
    EXPECT_EQ(g_SettingsRowText[50], "old");

    ASSERT_TRUE(WriteSettingsRows({{49, "6"}, {51, "1"}, {48, "TRUE"}}));
    expected[48] = "TRUE";
    expected[49] = "6";
    expected[51] = "1";
    EXPECT_EQ(Column(), expected);
    EXPECT_EQ(g_SettingsRowText[48], "TRUE");
    EXPECT_EQ(g_SettingsRowText[49], "old");
    EXPECT_EQ(g_SettingsRowText[51], "old");
}

TEST_F(SettingsWrite, RowZeroWritesBothColumnsOfTheSameRow)
{
    const std::vector<Cell> column2Before = Column("RV示波器设置2");
    // The third field of an edit is the second-column text, used for row 0 only.
    ASSERT_TRUE(WriteSettingsRows({{0, "FALSE", QString("TRUE")}, {1, "Iq Feedback"}}));
    std::vector<Cell> expected = before;
    expected[0] = "FALSE";
    expected[1] = "Iq Feedback";
    EXPECT_EQ(Column(), expected);
    std::vector<Cell> expected2 = column2Before;
    expected2[0] = "TRUE";
    EXPECT_EQ(Column("RV示波器设置2"), expected2);
    EXPECT_EQ(g_SettingsRowText[0], "FALSE");
    EXPECT_EQ(g_SettingsRow0Text2, "TRUE");
}

// The trigger refuses only row 36. Rows 34 and 35 were updated earlier in the same write, yet the
// table must equal before, so all four updates roll back together and no journal file is left.
TEST_F(SettingsWrite, AFailureOnTheThirdRowLeavesTheTableAsItWas)
{
    {
        RawDb raw(path);
        raw.Exec("CREATE TRIGGER refuse BEFORE UPDATE ON SoftWareSettings WHEN NEW.RowNo = 36 "
                 "BEGIN SELECT RAISE(ABORT, 'row 36 refused'); END");
    }
    EXPECT_FALSE(WriteSettingsRows({{34, "10"}, {35, "20"}, {36, "30"}, {37, "40"}}));
    EXPECT_EQ(boxes.Texts(), QStringList{kTriggerRefused});
    EXPECT_EQ(Column(), before);
    EXPECT_FALSE(theApp.m_pConnection);
    EXPECT_FALSE(QFileInfo::exists(path + "-journal"));

    {
        RawDb raw(path);
        raw.Exec("DROP TRIGGER refuse");
    }
    boxes.Clear();
    // With the trigger gone, the same edits go through unchanged.
    ASSERT_TRUE(WriteSettingsRows({{34, "10"}, {35, "20"}, {36, "30"}, {37, "40"}}));
    EXPECT_TRUE(boxes.Texts().isEmpty());
    std::vector<Cell> expected = before;
    expected[34] = "10";
    expected[35] = "20";
    expected[36] = "30";
    expected[37] = "40";
    EXPECT_EQ(Column(), expected);
}

// A write that rolls back, wherever it fails, leaves the in-memory texts agreeing with the table.
struct RollbackCase {
    const char* name;
    // Damages the file before the write; what it returns is held during the write.
    std::function<std::unique_ptr<RawDb>(const QString& path)> damage;
    std::vector<SettingsRowEdit> rows;
    QString box;  // empty: the lock, which names the file
};
void PrintTo(const RollbackCase& c, std::ostream* os) { *os << c.name; }

class SettingsWriteRollback : public SettingsWrite, public ::testing::WithParamInterface<RollbackCase> {};

// The texts start equal to the table, the damage is applied, and the write must fail. The holder
// is released before the file is read back; every in-memory text must then match the table.
TEST_P(SettingsWriteRollback, LeavesTheRowTextsAsTheTableHoldsThem)
{
    const RollbackCase& c = GetParam();
    // Texts as the loader left them: equal to the table.
    for (int row = 0; row < SETTINGS_ROW_COUNT; ++row)
        g_SettingsRowText[row] = *before[row];
    g_SettingsRow0Text2 = "c0";

    std::unique_ptr<RawDb> holder = c.damage(path);
    EXPECT_FALSE(WriteSettingsRows(c.rows));
    holder.reset();
    if (c.box.isEmpty()) {
        EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("数据库 %1 正被其他程序使用（已锁定），设置未保存！")
                                                 .arg(QFileInfo(path).absoluteFilePath())});
    } else {
        EXPECT_EQ(boxes.Texts(), QStringList{c.box});
    }
    EXPECT_FALSE(theApp.m_pConnection);

    const std::vector<Cell> column = Column();
    for (int row = 0; row < SETTINGS_ROW_COUNT; ++row) {
        // Rows deleted by a case are compared with before, since their texts were never touched.
        const QString stored = row < int(column.size()) ? column[row].value_or(QString()) : *before[row];
        EXPECT_EQ(g_SettingsRowText[row], stored) << "row " << row;
    }
    EXPECT_EQ(Column("RV示波器设置2")[0], Cell(g_SettingsRow0Text2));
    EXPECT_EQ(g_SettingsRow0Text2, "c0");
}

INSTANTIATE_TEST_SUITE_P(
    Db, SettingsWriteRollback,
    ::testing::Values(
        RollbackCase{"RefusedThirdRow",
                     [](const QString& path) {
                         RawDb raw(path);
                         raw.Exec("CREATE TRIGGER refuse BEFORE UPDATE ON SoftWareSettings WHEN NEW.RowNo = 36 "
                                  "BEGIN SELECT RAISE(ABORT, 'row 36 refused'); END");
                         return std::unique_ptr<RawDb>();
                     },
                     {{34, "10"}, {35, "20"}, {36, "30"}, {37, "40"}},
                     kTriggerRefused},
        RollbackCase{"RefusedRowZeroWithItsSecondText",
                     [](const QString& path) {
                         RawDb raw(path);
                         raw.Exec("CREATE TRIGGER refuse BEFORE UPDATE ON SoftWareSettings WHEN NEW.RowNo = 0 "
                                  "AND NEW.\"RV示波器设置2\" = 'TRUE' BEGIN SELECT RAISE(ABORT, 'row 0 refused'); END");
                         return std::unique_ptr<RawDb>();
                     },
                     {{0, "FALSE", QString("TRUE")}, {1, "Iq Feedback"}},
                     kTriggerRefused},
        RollbackCase{"RowPastTheEndAfterWrittenRows",
                     [](const QString& path) {
                         // Rows 38 and 39 exist but row 45 does not, so the write fails after
                         // updating two rows.
                         RawDb raw(path);
                         raw.Exec("DELETE FROM SoftWareSettings WHERE RowNo >= 40");
                         return std::unique_ptr<RawDb>();
                     },
                     {{38, "5020"}, {39, "239"}, {45, "1"}},
                     "表 SoftWareSettings 只有 40 行，没有第 41 行。设置未保存！"},
        RollbackCase{"CommitRefusedWhileAReaderHoldsTheFile",
                     [](const QString& path) {
                         // BEGIN followed by a SELECT leaves this handle holding a shared lock
                         // until it is destroyed. The write may update rows but cannot commit, and
                         // must report the lock.
                         auto reader = std::make_unique<RawDb>(path);
                         reader->Exec("BEGIN");
                         reader->Query("SELECT count(*) FROM SoftWareSettings");
                         return reader;
                     },
                     {{SETTINGS_ROW_COM_PORT, "3"}, {SETTINGS_ROW_BAUD, "2"}},
                     QString()}));

TEST_F(SettingsWrite, RowPastTheEndOfAShortTableFailsAndWritesNothing)
{
    {
        RawDb raw(path);
        raw.Exec("DELETE FROM SoftWareSettings WHERE RowNo = 51");
    }
    std::vector<Cell> expected = before;
    expected.pop_back();
    EXPECT_FALSE(WriteSettingsRows({{50, "TRUE"}, {51, "1"}}));
    EXPECT_EQ(boxes.Texts(), QStringList{"表 SoftWareSettings 只有 51 行，没有第 52 行。设置未保存！"});
    EXPECT_EQ(Column(), expected);
}

TEST_F(SettingsWrite, MissingFileGivesTheConnectBoxAndIsNotCreated)
{
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(WriteSettingsRows({{SETTINGS_ROW_COM_PORT, "3"}}));
    EXPECT_EQ(boxes.Texts(), QStringList{"连接系统数据库失败!"});
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(g_SettingsRowText[SETTINGS_ROW_COM_PORT], "old");
    EXPECT_FALSE(theApp.m_pConnection);
}

TEST_F(SettingsWrite, FileThatIsNotADatabaseGivesTheConnectBox)
{
    ASSERT_TRUE(QFile::remove(path));
    dir.WriteFile("rvdb.mdb", QByteArray("not a database at all, but long enough to look like one") + QByteArray(1024, '\1'));
    EXPECT_FALSE(WriteSettingsRows({{SETTINGS_ROW_COM_PORT, "3"}}));
    EXPECT_EQ(boxes.Texts(), QStringList{"连接系统数据库失败!"});
}

// Another program's hold on the file as a writer finds it: the box says that the database is busy
// and nothing was saved, the texts stay, and the other program's own write goes on.
struct SettingsHolder {
    const char* what;
    std::vector<std::string> statements;
};
void PrintTo(const SettingsHolder& c, std::ostream* os) { *os << c.what; }

class SettingsWriteOntoALockedFile : public SettingsWrite, public ::testing::WithParamInterface<SettingsHolder> {};

TEST_P(SettingsWriteOntoALockedFile, SaysTheDatabaseIsBusyAndWritesNothing)
{
    // "t29" is what the table holds for this row, so a text left unchanged matches both the
    // sentinel and the file.
    g_SettingsRowText[SETTINGS_ROW_COM_PORT] = "t29";
    RawDb holder(path);
    for (const std::string& sql : GetParam().statements)
        holder.Exec(sql);
    EXPECT_FALSE(WriteSettingsRows({{SETTINGS_ROW_COM_PORT, "3"}}));
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("数据库 %1 正被其他程序使用（已锁定），设置未保存！")
                                             .arg(QFileInfo(path).absoluteFilePath())});
    EXPECT_EQ(g_SettingsRowText[SETTINGS_ROW_COM_PORT], "t29");
    // The holder's own transaction must still be usable after the refused write, and it commits;
    // the table then differs from before only in row 0.
    holder.Exec("UPDATE SoftWareSettings SET \"RV示波器设置\" = 'held' WHERE RowNo = 0");
    holder.Exec("COMMIT");
    std::vector<Cell> expected = before;
    expected[0] = "held";
    EXPECT_EQ(SettingsColumn(holder), expected);
}

// The holder takes an exclusive lock, a reserved lock through BEGIN IMMEDIATE, or a shared lock
// through an open read transaction; each case is named by what.
INSTANTIATE_TEST_SUITE_P(Db, SettingsWriteOntoALockedFile,
                         ::testing::Values(SettingsHolder{"Exclusive", {"BEGIN EXCLUSIVE"}},
                                           SettingsHolder{"Writing", {"BEGIN IMMEDIATE"}},
                                           SettingsHolder{"Reading", {"BEGIN", "SELECT count(*) FROM SoftWareSettings"}}),
                         [](const auto& info) { return std::string(info.param.what); });

// A database file, or its folder, that may not be written: the box says so in the program's
// language, and nothing was saved.
class SettingsWriteOntoAReadOnlyFile : public SettingsWrite, public ::testing::WithParamInterface<bool> {};

TEST_P(SettingsWriteOntoAReadOnlyFile, SaysTheFileCannotBeWrittenAndWritesNothing)
{
    // In folder mode the folder keeps read and execute access, so the file stays reachable while
    // nothing new can be created in it.
    const bool wholeFolder = GetParam();
    const QString locked = wholeFolder ? dir.Path() : path;
    const QFileDevice::Permissions old = QFile::permissions(locked);
    ASSERT_TRUE(QFile::setPermissions(locked, wholeFolder ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                          : QFileDevice::ReadOwner));
    g_SettingsRowText[SETTINGS_ROW_COM_PORT] = "t29";
    const QByteArray bytes = FileBytes(path);
    bool written = true;
    {
        const PermissionsApply permissions;
        ASSERT_TRUE(permissions.Active());
        written = WriteSettingsRows({{SETTINGS_ROW_COM_PORT, "3"}});
    }
    // Permissions are restored before the checks, so a failing check does not leave the folder or
    // file read-only.
    QFile::setPermissions(locked, old);
    EXPECT_FALSE(written);
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("数据库 %1 无法写入（文件或其所在文件夹为只读），设置未保存！")
                                             .arg(QFileInfo(path).absoluteFilePath())});
    EXPECT_EQ(g_SettingsRowText[SETTINGS_ROW_COM_PORT], "t29");
    EXPECT_EQ(FileBytes(path), bytes);
}

INSTANTIATE_TEST_SUITE_P(Db, SettingsWriteOntoAReadOnlyFile, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Folder" : "File"); });

// A damaged settings table, or another program's lock, as a writer and a reader of rows find it: each
// box says in the program's words what is wrong (the table, column or row by name, or the lock with
// the file), a write that nothing was saved, and the file stays as it was.
struct SettingsFault {
    // name names the gtest case, and readBox holds the box text that the following read must
    // raise.
    const char* name;
    const char* damage;       // statements on the file before the write and the read
    bool held;                // another program holds the file with BEGIN EXCLUSIVE meanwhile
    const char* writeBox;     // %1: the file
    const char* readBox;
};
void PrintTo(const SettingsFault& c, std::ostream* os) { *os << c.name; }

class SettingsFaultTexts : public SettingsWrite, public ::testing::WithParamInterface<SettingsFault> {};

// After the damage, one write and then one read must fail, each raising exactly one box, in that
// order. %1 in the expected texts becomes the absolute file path. Both the file's bytes and the
// absence of a journal show that neither call changed the file.
TEST_P(SettingsFaultTexts, NameWhatIsWrongInTheProgramsWords)
{
    const SettingsFault& c = GetParam();
    // An empty damage text means the file is left undamaged and only the hold applies.
    if (*c.damage) {
        RawDb raw(path);
        raw.Exec(c.damage);
    }
    const QByteArray bytes = FileBytes(path);
    const QString file = QFileInfo(path).absoluteFilePath();
    std::optional<OtherProgramHold> holder;
    if (c.held) {
        holder.emplace(path);
        ASSERT_TRUE(holder->Held());
    }

    EXPECT_FALSE(WriteSettingsRows({{SETTINGS_ROW_TCP_PORT, "5020"}}));
    EXPECT_FALSE(ReadSettingsRows(SETTINGS_ROW_LINK_TYPE, SETTINGS_ROW_TO_IP_4, [](int, const QString&) {}));
    holder.reset();

    const QStringList texts = boxes.Texts();
    EXPECT_EQ(texts, (QStringList{QString::fromUtf8(c.writeBox).replace("%1", file),
                                  QString::fromUtf8(c.readBox).replace("%1", file)}));
    for (const QString& text : texts)
        EXPECT_TRUE(HoldsNoEnglish(text, {file, "SoftWareSettings", "RV示波器设置"})) << text.toStdString();
    EXPECT_EQ(g_SettingsRowText[SETTINGS_ROW_TCP_PORT], "old");
    EXPECT_EQ(FileBytes(path), bytes);
    EXPECT_FALSE(QFileInfo::exists(path + "-journal"));
}

// When held, the read's box joins the connect failure and the lock text with a newline.
INSTANTIATE_TEST_SUITE_P(
    Db, SettingsFaultTexts,
    ::testing::Values(
        SettingsFault{"NoTable", "DROP TABLE SoftWareSettings", false,
                      "数据库中没有表 SoftWareSettings。设置未保存！", "数据库中没有表 SoftWareSettings。"},
        SettingsFault{"RenamedValueColumn",
                      "ALTER TABLE SoftWareSettings RENAME COLUMN \"RV示波器设置\" TO \"RV示波器设置1\"", false,
                      "表 SoftWareSettings 中没有列“RV示波器设置”。设置未保存！",
                      "表 SoftWareSettings 中没有列“RV示波器设置”。"},
        SettingsFault{"ThirtyRows", "DELETE FROM SoftWareSettings WHERE RowNo >= 30", false,
                      "表 SoftWareSettings 只有 30 行，没有第 31 行。设置未保存！",
                      "表 SoftWareSettings 只有 30 行，没有第 31 行。"},
        SettingsFault{"HeldByAnotherProgram", "", true, "数据库 %1 正被其他程序使用（已锁定），设置未保存！",
                      "连接系统数据库失败!\n数据库 %1 正被其他程序使用（已锁定）。"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file in write-ahead-log mode, as another SQLite program leaves it: a write that is refused and a
// read leave it as it was; a write that succeeds is read back.
TEST_F(SettingsWrite, AWriteAheadLogFileIsLeftAsItWasByARefusedWriteAndTakesAGoodOne)
{
    {
        // The file is switched to write-ahead-log mode and cut to 40 rows through a raw handle
        // that closes at the end of the scope.
        RawDb raw(path);
        raw.Exec("PRAGMA journal_mode=WAL");
        raw.Exec("DELETE FROM SoftWareSettings WHERE RowNo >= 40");
    }
    const QByteArray bytes = FileBytes(path);
    // Row 45 is past the end: nothing is written, the file stays as it was.
    EXPECT_FALSE(WriteSettingsRows({{38, "5020"}, {45, "1"}}));
    EXPECT_EQ(boxes.Texts().size(), 1);
    EXPECT_EQ(FileBytes(path), bytes);
    EXPECT_FALSE(QFileInfo::exists(path + "-wal"));
    // A read that runs past the end is refused too, and writes nothing either.
    boxes.Clear();
    // The range starts at the link-type row and runs past the 40 rows left, so the read fails and
    // raises a single box.
    EXPECT_FALSE(ReadSettingsRows(SETTINGS_ROW_LINK_TYPE, SETTINGS_ROW_TO_IP_4, [](int, const QString&) {}));
    EXPECT_EQ(boxes.Texts().size(), 1);
    EXPECT_EQ(FileBytes(path), bytes);
    {
        RawDb raw(path);
        EXPECT_EQ(raw.Query("PRAGMA journal_mode")[0][0], QString("wal"));
    }

    boxes.Clear();
    // Rows 38 and 39 exist, so this write succeeds. Both read paths return its texts, and
    // afterwards the file reports journal mode "delete".
    ASSERT_TRUE(WriteSettingsRows({{38, "5020"}, {39, "239"}}));
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("|").toStdString();
    QStringList read;
    ASSERT_TRUE(ReadSettingsRows(38, 39, [&read](int, const QString& text) { read << text; }));
    EXPECT_EQ(read, (QStringList{"5020", "239"}));
    EXPECT_EQ(ReadSettingsRow(path, 38), "5020");
    RawDb raw(path);
    EXPECT_EQ(raw.Query("PRAGMA journal_mode")[0][0], QString("delete"));
}

TEST_F(SettingsWrite, HostileTextsRoundTrip)
{
    // The texts hold quotes, SQL, a backslash, a "?1" parameter marker, 2048 copies of one CJK
    // character and an empty text. Each must come back unchanged, with the empty text as "" and
    // not as NULL.
    const QString drop = "'; DROP TABLE SoftWareSettings; --";
    const QString quotes = "a\"b'c\\?1";
    const QString big = QString(2048, QChar(0x6C34));
    ASSERT_TRUE(WriteSettingsRows({{1, drop}, {4, quotes}, {27, big}, {10, ""}}));
    std::vector<Cell> expected = before;
    expected[1] = drop;
    expected[4] = quotes;
    expected[27] = big;
    expected[10] = "";
    EXPECT_EQ(Column(), expected);
    EXPECT_EQ(g_SettingsRowText[27], big);
}

TEST_F(SettingsWrite, WritesTheFileInTheProgramsDataFolderEvenWithUriCharacters)
{
    // The folder name holds a space, ?, # and %. The write must land in the copy inside that
    // folder and leave dir/rvdb.mdb as it was.
    const QString odd = dir.File("x ?#%41");
    ASSERT_TRUE(QDir().mkpath(odd));
    ASSERT_TRUE(QFile::copy(path, odd + "/rvdb.mdb"));
    SetDataFolderOverride(odd);
    ASSERT_TRUE(WriteSettingsRows({{SETTINGS_ROW_TCP_PORT, "5020"}}));
    RawDb raw(odd + "/rvdb.mdb");
    EXPECT_EQ(SettingsColumn(raw)[38], QString("5020"));
    EXPECT_EQ(Column(), before);  // the other file is untouched
}

TEST_F(SettingsWrite, InvalidRowsAreRefusedAndNothingIsWritten)
{
    // Row 52, row -1 and a second text on a row other than 0 are each refused with one box. In the
    // first call, valid row 34 is not written either. An empty edit list succeeds.
    EXPECT_FALSE(WriteSettingsRows({{34, "1"}, {52, "x"}}));
    EXPECT_FALSE(WriteSettingsRows({{-1, "x"}}));
    EXPECT_FALSE(WriteSettingsRows({{5, "x", QString("y")}}));  // only row 0 has a second text
    EXPECT_EQ(boxes.Texts().size(), 3);
    EXPECT_EQ(Column(), before);
    EXPECT_TRUE(WriteSettingsRows({}));
}

TEST_F(SettingsWrite, WrittenRowsLoadBack)
{
    // Every row except 49 and 50 is reset to "0", so the reload gives group 5, flag 1 and wait
    // 0.03 only if both written rows load back.
    ASSERT_TRUE(WriteSettingsRows({{SETTINGS_ROW_DRIVE_MODEL, "6"}, {SETTINGS_ROW_SAVE_ON_POWER_OFF, "TRUE"}}));
    {
        RawDb raw(path);
        raw.Exec("UPDATE SoftWareSettings SET \"RV示波器设置\" = '0' WHERE RowNo NOT IN (49, 50)");
    }
    ASSERT_TRUE(LoadExisting());
    EXPECT_EQ(g_DriveModelGroup, 5);
    EXPECT_EQ(g_SaveOnPowerOff, 1);
    EXPECT_FLOAT_EQ(g_ReplyWaitSeconds, 0.03f);
}

} // namespace
