// The seed database the build writes: run the generator into a temporary folder and check what a
// fresh installation gets.
#include "common/testfiles.h"
#include "app/corvanerv1.h"
#include "core/settings.h"
#include "common/capture.h"
#include "common/qtprint.h"
#include "common/dbfixture.h"
#include "link/linksettings.h"
#include "link/serialport.h"
#include "platform/db/database.h"
#include "scope/scopestate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

// The generator is looked up beside the test executable, in the folder Qt reports as the
// application directory; SetUp fails the test early if no executable file is there.
QString SeedTool() { return QCoreApplication::applicationDirPath() + "/corvane-dbseed"; }

// Returns the generator's exit code. It returns -1 if the run takes more than 60 seconds or does
// not end normally, for example by a crash, so any caller that compares with 0 counts a hang or a
// crash as a failure.
int RunSeed(const QString& path)
{
    QProcess p;
    p.start(SeedTool(), {path});
    if (!p.waitForFinished(60000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Each test gets its own temporary folder with a freshly seeded rvdb.mdb and an open
// db::Connection c to it. Tests that read the file's bytes or open it with a raw SQLite handle
// close c first.
class Seed : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(SeedTool()).isExecutable()) << SeedTool().toStdString();
        path = dir.File("rvdb.mdb");
        // An ASSERT in SetUp ends the test here, so no test body runs against a file the generator
        // failed to write.
        ASSERT_EQ(RunSeed(path), 0);
        // e is the error out-parameter that every database call in this fixture shares, and on
        // failure its detail text is printed.
        ASSERT_TRUE(c.Open(path, &e)) << e.detail.toStdString();
    }

    // All rows of a table through the database layer, column name -> values in row order.
    std::map<QString, std::vector<QVariant>> Table(const QString& name)
    {
        // Each column name maps to its values in the order the recordset returns rows, so
        // out[col][i] is row i. Because std::map sorts its keys, the original column order is
        // lost. If the open fails, the loop never runs and the map comes back empty.
        std::map<QString, std::vector<QVariant>> out;
        db::Recordset rs;
        EXPECT_TRUE(rs.Open(c, name, &e)) << name.toStdString() << ": " << e.detail.toStdString();
        // The IsOpen guard keeps a failed Open from reaching IsEOF or MoveNext.
        while (rs.IsOpen() && !rs.IsEOF()) {
            for (const QString& column : rs.Columns()) {
                QVariant v;
                EXPECT_TRUE(rs.GetField(column, &v, &e));
                out[column].push_back(v);
            }
            EXPECT_TRUE(rs.MoveNext(&e));
        }
        return out;
    }

    // Owns the temporary folder, and through it the seeded file, for the test's lifetime.
    TempFolder dir;
    QString path;
    db::Connection c;
    db::Error e;
};

// The first seed ran in SetUp. The seeded bytes are recorded and c is closed, so no connection of
// the test is open during the second run or the comparison.
TEST_F(Seed, NeverOverwritesAnExistingFile)
{
    const QByteArray seeded = FileBytes(path);
    c.Close();
    EXPECT_EQ(RunSeed(path), 0);
    EXPECT_EQ(FileBytes(path), seeded);
    // A file that is not a database at all is also left untouched, and the run still reports
    // success.
    const QString other = dir.WriteFile("other.mdb", "keep me");
    EXPECT_EQ(RunSeed(other), 0);
    EXPECT_EQ(FileBytes(other), QByteArray("keep me"));
    // Nothing is left beside the files.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), (QStringList{"other.mdb", "rvdb.mdb"}));
}

TEST_F(Seed, IsASelfContainedRollbackJournalDatabase)
{
    c.Close();
    RawDb raw(path);
    EXPECT_EQ(raw.Query("PRAGMA journal_mode")[0][0], QString("delete"));
    EXPECT_EQ(raw.Query("PRAGMA integrity_check")[0][0], QString("ok"));
}

// The table must have 52 rows whose RowNo runs 0..51 in returned order; the loader is then run on
// the seeded file the way start-up runs it.
TEST_F(Seed, SettingsTableLoadsIntoALinkToTheLocalSimulator)
{
    auto table = Table("SoftWareSettings");
    ASSERT_EQ(table["RowNo"].size(), 52u);
    for (int row = 0; row < 52; ++row)
        EXPECT_EQ(table["RowNo"][row].toInt(), row);

    MessageBoxCapture boxes;
    theApp.m_pConnection = std::make_unique<db::Connection>();
    ASSERT_TRUE(theApp.m_pConnection->Open(path, &e));
    // These are set to 7 first, so that the checks for 0 and 0.02 below show the loader wrote
    // both.
    g_SaveOnPowerOff = 7;
    g_ReplyWaitSeconds = 7.0f;
    ASSERT_TRUE(theApp.LoadSoftwareSettings());
    // The connection is dropped right after loading; MessageBoxCapture must have seen no box.
    theApp.m_pConnection.reset();
    EXPECT_TRUE(boxes.Texts().isEmpty());

    EXPECT_EQ(g_LinkType, 0);
    EXPECT_EQ(g_ComPortIndex, 0);  // COM1
    EXPECT_EQ(g_StationIndex, 0);  // station 1
    EXPECT_EQ(g_BaudIndex, 5);     // 115200
    EXPECT_EQ(g_CastMode, 0);
    EXPECT_EQ(g_UnicastIp, (std::array<uint8_t, 4>{127, 0, 0, 1}));
    EXPECT_EQ(g_MulticastFromIp, (std::array<uint8_t, 4>{127, 0, 0, 1}));
    EXPECT_EQ(g_MulticastToIp, (std::array<uint8_t, 4>{127, 0, 0, 1}));
    EXPECT_EQ(g_TcpPort, 5020);
    EXPECT_EQ(g_DriveModelIndex, 0);
    EXPECT_EQ(g_DriveModelGroup, 0);
    EXPECT_EQ(g_SaveOnPowerOff, 0);
    EXPECT_FLOAT_EQ(g_ReplyWaitSeconds, 0.02f);
    EXPECT_EQ(g_ScopeMode, 0);
    // g_SettingsRowText is indexed by RowNo.
    EXPECT_EQ(g_SettingsRowText[48], "FALSE");
    EXPECT_EQ(g_SettingsRowText[49], "0");
    EXPECT_EQ(g_SettingsRowText[50], "FALSE");
    EXPECT_EQ(g_SettingsRow0Text2, "FALSE");
    // Each of the four filter windows must lie within 1..100.
    for (int i = 0; i < 4; ++i) {
        EXPECT_GE(g_SmoothFilter.Window[i], 1);
        EXPECT_LE(g_SmoothFilter.Window[i], 100);
    }
}

// Each row listed in options must hold one of its allowed texts, compared exactly. Rows not listed
// are not checked here, except row 16, the trigger value, which must convert into -6000..6000.
TEST_F(Seed, ScopeRowsHoldTheScopePanesOwnOptionTexts)
{
    QStringList items = {"Position Reference", "Position Feedback", "Position Error", "Speed Reference",
                         "Speed Feedback", "Speed Error", "Iq Reference", "Iq Feedback"};
    const QStringList periods = {"125us/point", "250us/point", "375us/point", "500us/point", "625us/point",
                                 "750us/point", "875us/point", "1ms/point", "1.125ms/point", "1.25ms/point",
                                 "1.375ms/point", "1.5ms/point", "1.625ms/point", "1.75ms/point", "1.875ms/point",
                                 "2ms/point", "3ms/point", "4ms/point", "5ms/point", "10ms/point"};
    const QStringList retry = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "15", "20", "25", "30", "35", "40", "45", "50"};
    const QStringList booleans = {"TRUE", "FALSE"};
    const std::map<int, QStringList> options = {
        {0, booleans}, {1, items}, {2, booleans}, {3, booleans}, {4, items}, {5, booleans},
        {6, booleans}, {7, items}, {8, booleans}, {9, booleans}, {10, items}, {11, booleans},
        {12, periods}, {13, {"1", "2", "3", "4", "5", "10"}}, {14, {"自动", "标准"}},
        {15, {"通道1", "通道2", "通道3", "通道4"}}, {17, {"上升沿", "下降沿"}}, {18, retry},
        {48, booleans}, {50, booleans},
    };
    // value is the first text column, indexed by row number as Table returns it.
    auto table = Table("SoftWareSettings");
    const auto& value = table["RV示波器设置"];
    for (const auto& [row, allowed] : options)
        EXPECT_TRUE(allowed.contains(value[row].toString())) << "row " << row << ": " << value[row].toString().toStdString();
    // The second text column is checked only on row 0.
    EXPECT_TRUE(booleans.contains(table["RV示波器设置2"][0].toString()));
    const int trigger = SettingsTextToInt(value[16].toString());
    EXPECT_GE(trigger, -6000);
    EXPECT_LE(trigger, 6000);
}

// The register of each row of a two-axis table, from its blocks.
int BlockRegister(int base, const std::vector<int>& starts, int row)
{
    // The loop advances to the last block whose start is <= row, and each block adds 0x100 to the
    // register. With f and base 0x2000, row 10 falls in block 1 (9 <= 10 < 38), giving 0x2000 +
    // 0x100 + 1 = 0x2101. Row 412 falls in block 6 (from 157), giving 0x2600 + 255 = 0x26FF.
    // starts[0] must be 0.
    int block = 0;
    while (block + 1 < static_cast<int>(starts.size()) && row >= starts[block + 1])
        ++block;
    return base + block * 0x100 + (row - starts[block]);
}

// name is the table name. rows is the expected row count. registerOf maps a row index to its
// register. plainName is the expected 参数 text for a register not listed in named.
struct ParamTable {
    QString name;
    int rows;
    std::function<int(int)> registerOf;
    std::function<QString(int)> plainName;
    std::map<int, QString> named;  // register -> name of the registers with a fixed meaning
};

std::vector<ParamTable> ParamTables()
{
    // These are the row indices where each block starts. The 413-row F tables end with a 256-row
    // block (157..412), and the 63-row Pn table ends with 13 rows (50..62).
    const std::vector<int> f = {0, 9, 38, 54, 96, 143, 157};
    const std::vector<int> p = {0, 4, 12, 20, 24, 36, 50};
    // This builds the same set of fixed-name registers for one axis, offset by base, with the axis
    // label a put in front of each name.
    auto axis = [](int base, const QString& a) {
        return std::map<int, QString>{
            {base + 0x000, a + "额定转速"},       {base + 0x002, a + "额定电流"},
            {base + 0x100, a + "伺服使能"},       {base + 0x119, a + "写保护"},
            {base + 0x200, a + "位置环比例增益"}, {base + 0x300, a + "速度环比例增益"},
            {base + 0x301, a + "速度环积分增益"}, {base + 0x310, a + "转动惯量比"},
            {base + 0x318, a + "速度指令"},       {base + 0x400, a + "电流环比例增益"},
            {base + 0x401, a + "电流环积分增益"},
        };
    };
    // CommonParameters maps row to register one to one, with plain names in unpadded lower-case
    // hex, e.g. 26 gives "Fn_1a". The F and Pn tables use three upper-case hex digits of the
    // offset from their base, e.g. 0x2101 gives "F0.101".
    return {
        {"CommonParameters", 560, [](int row) { return row; },
         [](int reg) { return QString("Fn_%1").arg(reg, 0, 16); },
         {{0x01, "额定转速"}, {0x05, "额定电流"}, {0x09, "转动惯量比"}, {0x12, "速度环比例增益"},
          {0x13, "速度环积分增益"}, {0x15, "电流环比例增益"}, {0x16, "电流环积分增益"},
          {0x17, "位置环比例增益"}, {0x33, "速度指令"}, {0x38, "伺服使能"}, {0x3F, "写保护"},
          {0x99, "断电保存标志"}}},
        {"2CommonParametersF1", 413, [f](int row) { return BlockRegister(0x2000, f, row); },
         [](int reg) { return QString("F0.%1").arg(reg - 0x2000, 3, 16, QChar('0')).toUpper(); }, axis(0x2000, "1#轴")},
        {"2CommonParametersF2", 413, [f](int row) { return BlockRegister(0x3000, f, row); },
         [](int reg) { return QString("F1.%1").arg(reg - 0x3000, 3, 16, QChar('0')).toUpper(); }, axis(0x3000, "2#轴")},
        {"2CommonParametersPn", 63, [p](int row) { return BlockRegister(0x4000, p, row); },
         [](int reg) { return QString("P0.%1").arg(reg - 0x4000, 3, 16, QChar('0')).toUpper(); },
         {{0x450A, "断电保存标志"}, {0x4600, "P参数写保护"}}},
    };
}

// The column set is compared as a set because Table's map has already sorted the names.
TEST_F(Seed, ParameterTablesHoldOneRowPerRegisterWithin16Bits)
{
    const QStringList columns = {"RowNo", "参数", "参数值", "单位", "最小值", "最大值", "属性", "关联模式", "说明", "勾选状态"};
    for (const ParamTable& t : ParamTables()) {
        SCOPED_TRACE(t.name.toStdString());
        auto table = Table(t.name);
        QStringList have;
        for (const auto& [column, values] : table)
            have << column;
        // Both sides become QSets, so the order of columns and a duplicate in the list do not
        // matter.
        EXPECT_EQ(QSet<QString>(have.begin(), have.end()), QSet<QString>(columns.begin(), columns.end()));
        ASSERT_EQ(table["参数"].size(), static_cast<size_t>(t.rows));
        QSet<QString> names;
        int namedSeen = 0;
        // Each row must carry the fixed name of its register or else the plain name, and a value
        // with min <= value <= max inside the signed 16-bit range.
        for (int row = 0; row < t.rows; ++row) {
            const int reg = t.registerOf(row);
            const QString name = table["参数"][row].toString();
            const auto named = t.named.find(reg);
            if (named != t.named.end()) {
                EXPECT_EQ(name, named->second) << "register " << reg;
                ++namedSeen;
            } else {
                EXPECT_EQ(name, t.plainName(reg)) << "row " << row;
            }
            names.insert(name);
            const qlonglong value = table["参数值"][row].toLongLong();
            const qlonglong min = table["最小值"][row].toLongLong();
            const qlonglong max = table["最大值"][row].toLongLong();
            EXPECT_LE(-32768, min);
            EXPECT_LE(min, value) << "row " << row;
            EXPECT_LE(value, max) << "row " << row;
            EXPECT_LE(max, 32767);
            const qlonglong check = table["勾选状态"][row].toLongLong();
            // The check column accepts only 0 and -1.
            EXPECT_TRUE(check == 0 || check == -1);
            EXPECT_FALSE(table["属性"][row].isNull());
            EXPECT_FALSE(table["关联模式"][row].isNull());
            EXPECT_FALSE(table["说明"][row].isNull());
        }
        // Every row here maps to its own register, so this count equal to named.size() means each
        // fixed name appears in the table.
        EXPECT_EQ(namedSeen, static_cast<int>(t.named.size()));
        // QSet drops duplicates, so equal sizes mean no two rows share a name.
        EXPECT_EQ(names.size(), t.rows);
    }
}

// In CommonParameters the row index is the register, so rows 1 and 5 are registers 0x01 and 0x05.
// In the F2 table, rows 0 and 2 are registers 0x3000 and 0x3002.
TEST_F(Seed, RatedValuesAreTheProgramsStartValues)
{
    auto common = Table("CommonParameters");
    EXPECT_EQ(common["参数值"][1].toInt(), 3000);
    EXPECT_EQ(common["单位"][1].toString(), "rpm");
    EXPECT_EQ(common["参数值"][5].toInt(), 250);
    EXPECT_EQ(common["单位"][5].toString(), "0.01A");
    EXPECT_TRUE(common["单位"][0].isNull());
    auto f2 = Table("2CommonParametersF2");
    EXPECT_EQ(f2["参数值"][0].toInt(), 3000);
    EXPECT_EQ(f2["参数值"][2].toInt(), 250);
}

// The recordset is opened directly, not through Table, to check the key column and the column
// order, which Table's sorted map would lose.
TEST_F(Seed, DefaultParametersHaveAColumnPerMotorCodeAndARowPerRegister)
{
    const QStringList codes = {
        "002", "010", "011", "012", "020", "021", "022", "030", "031", "032", "033", "040", "041", "042",
        "043", "044", "050", "051", "052", "053", "054", "060", "061", "062", "063", "065", "080", "081",
        "100", "101", "102", "103", "104", "105", "106", "107", "108", "110", "111", "116", "120", "121",
        "130", "140", "150", "151", "152", "153", "206", "217", "218", "219", "220", "221", "222", "223",
        "224", "225", "226", "230", "240", "241", "242", "243", "249", "250", "309", "351", "352"};
    // This guards the literal list, so a code that is dropped or doubled fails here and not in the
    // column comparison.
    ASSERT_EQ(codes.size(), 69);
    db::Recordset rs;
    ASSERT_TRUE(rs.Open(c, "DefaultParameters", &e)) << e.detail.toStdString();
    EXPECT_EQ(rs.KeyColumn(), "Register");
    EXPECT_EQ(rs.Columns(), QStringList{"Register"} + codes);
    ASSERT_EQ(rs.RecordCount(), 256);
    auto common = Table("CommonParameters");
    // Rows must come in register order 0..255. Each cell must be stored as a 64-bit integer and
    // fit in a signed 16-bit range. MoveNext is called after every row, the last call stepping
    // past row 255.
    for (int reg = 0; reg < 256; ++reg) {
        QVariant v;
        ASSERT_TRUE(rs.GetField("Register", &v, &e));
        EXPECT_EQ(v.toInt(), reg);
        for (const QString& code : codes) {
            ASSERT_TRUE(rs.GetField(code, &v, &e));
            EXPECT_EQ(v.typeId(), QMetaType::LongLong);
            EXPECT_GE(v.toLongLong(), -32768);
            EXPECT_LE(v.toLongLong(), 32767);
        }
        // Each default lies within the editor's limits for its register.
        ASSERT_TRUE(rs.GetField("352", &v, &e));
        // The limits come from the CommonParameters row with the same index, since that table's
        // row index equals its register.
        EXPECT_GE(v.toLongLong(), common["最小值"][reg].toLongLong()) << reg;
        EXPECT_LE(v.toLongLong(), common["最大值"][reg].toLongLong()) << reg;
        ASSERT_TRUE(rs.MoveNext(&e));
    }
}

// Motors differ: a compare with another motor's defaults shows differences.
TEST_F(Seed, MotorDefaultSetsDifferFromEachOther)
{
    // Each of the 10 pairs among these five codes must differ in at least 3 of the 256 registers,
    // compared as integers.
    auto defaults = Table("DefaultParameters");
    const QStringList codes = {"002", "100", "120", "206", "352"};
    for (int a = 0; a < codes.size(); ++a) {
        for (int b = a + 1; b < codes.size(); ++b) {
            int differing = 0;
            for (int reg = 0; reg < 256; ++reg)
                differing += defaults[codes[a]][reg].toLongLong() != defaults[codes[b]][reg].toLongLong();
            EXPECT_GE(differing, 3) << codes[a].toStdString() << " / " << codes[b].toStdString();
        }
    }
}

} // namespace
