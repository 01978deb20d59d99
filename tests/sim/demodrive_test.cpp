// The drive that corvane-drive-sim (and so `make run`) offers: parameters within the seed
// database's limits, the rated values, moving monitor values, inputs and outputs, and a scope
// whose first recording shows curves.
#include "common/seeddb.h"
#include "link/linksession.h"
#include "common/pump.h"
#include "common/scopesettingscase.h"
#include "link/frame.h"
#include "core/programstate.h"
#include "common/linkfixture.h"
#include "demodrive.h"
#include "params/paramtables.h"
#include "scope/rvscopeview.h"
#include "scope/scopeacquisition.h"
#include "scope/scopestate.h"
#include "tools/monitoritems.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sqlite3.h>
#include <thread>

namespace {

QString Tool(const char* name) { return QCoreApplication::applicationDirPath() + "/" + name; }

// One read as the program's senders make it.
int16_t Read03(uint16_t reg)
{
    uint8_t frame[8];
    const ModbusFrame request = frames::ReadRegisters(static_cast<uint8_t>(g_StationNumber.load()), reg);
    std::copy(request.begin(), request.end(), frame);
    g_LastFunctionCode = 0x03;
    g_ExpectedReply[0] = frame[0];
    g_ExpectedReply[1] = 0x03;
    g_ExpectedReply[2] = 0x01;
    g_ReadRegister = reg;
    g_LastReadValue = 0;
    g_SerialPort.SendFrame(frame, 8);
    g_SerialPort.ReceiveReply();
    EXPECT_EQ(g_ReplyPending.load(), 0) << "register " << reg;
    return g_LastReadValue;
}

void ReadBits(uint8_t fc)
{
    uint8_t frame[8];
    const uint8_t station = static_cast<uint8_t>(g_StationNumber.load());
    const ModbusFrame request =
        fc == 0x02 ? frames::ReadDiscreteInputs(station, 0, 8) : frames::ReadCoils(station, 0, 4);
    std::copy(request.begin(), request.end(), frame);
    g_LastFunctionCode = fc;
    g_MonitorExpectedHeader[0] = frame[0];
    g_MonitorExpectedHeader[1] = fc;
    g_SerialPort.SendFrame(frame, 8);
    g_SerialPort.ReceiveReply();
}

// ---- Parameters against the seed database ---------------------------------------------------------

struct TableCase {
    int group;
    int select;
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << "group " << c.group << " table " << c.select; }

class DemoParameters : public ::testing::TestWithParam<TableCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("rvdb.mdb");
        ASSERT_TRUE(SeedDatabase(path));
        ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    }
    void TearDown() override { sqlite3_close(db); }

    QTemporaryDir dir;
    sqlite3* db = nullptr;
};

// The drive starts disabled, still and unlocked: these hold 0, every other parameter does not.
const std::set<uint32_t> kControlRegisters = {0x33,   0x38,   0x3F,   0x99,   0x2100, 0x2119,
                                              0x2318, 0x3100, 0x3119, 0x3318, 0x450A, 0x4600};

TEST_P(DemoParameters, EveryRowHoldsANonZeroValueWithinItsLimits)
{
    sim::DriveSim drive;
    sim::DemoDrive demo(drive);
    const ParamTableSpec spec = ParamTableFor(GetParam().group, GetParam().select);
    const std::string sql = "SELECT \"参数\", \"最小值\", \"最大值\" FROM \"" + spec.table.toStdString() + "\" ORDER BY \"RowNo\"";
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    int row = 0;
    int zeros = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const uint16_t reg = RegisterOfRow(spec.kind, row);
        const int value = static_cast<int16_t>(drive.Register(reg));
        const int min = sqlite3_column_int(stmt, 1);
        const int max = sqlite3_column_int(stmt, 2);
        const char* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        EXPECT_GE(value, min) << name << " register 0x" << std::hex << reg;
        EXPECT_LE(value, max) << name << " register 0x" << std::hex << reg;
        if (kControlRegisters.count(reg)) {
            EXPECT_EQ(value, 0) << name << " register 0x" << std::hex << reg;
            ++zeros;
        } else {
            EXPECT_NE(value, 0) << name << " register 0x" << std::hex << reg;
        }
        ++row;
    }
    sqlite3_finalize(stmt);
    EXPECT_GE(row, spec.rowCount);
    // Each table holds control registers (the write guard at least).
    EXPECT_GE(zeros, 1);
}

INSTANTIATE_TEST_SUITE_P(Sim, DemoParameters,
                         ::testing::Values(TableCase{1, 0}, TableCase{5, 0}, TableCase{5, 1}, TableCase{5, 2}),
                         [](const ::testing::TestParamInfo<TableCase>& info) {
                             return "Group" + std::to_string(info.param.group) + "Table" + std::to_string(info.param.select);
                         });

// ---- Through the program's link --------------------------------------------------------------------

class DemoLink : public SimLinkTest {
protected:
    void SetUp() override
    {
        SimLinkTest::SetUp();
        LinkSession::Instance().LimitBadReplies(20);
        demo = std::make_unique<sim::DemoDrive>(drive);
    }
    void TearDown() override
    {
        demo.reset();
        SimLinkTest::TearDown();
    }
    std::unique_ptr<sim::DemoDrive> demo;
};

TEST_F(DemoLink, RatedValuesOfEveryDriveAreSet)
{
    struct Case {
        uint16_t speedReg, currentReg;
        int speed;
        double current;
    };
    const Case cases[] = {{1, 5, 3000, 4.8}, {0x2000, 0x2002, 3000, 4.8}, {0x3000, 0x3002, 2000, 6.5}};
    for (const Case& c : cases) {
        g_RatedSpeed = 0;
        g_RatedCurrent = 0.0;
        Read03(c.speedReg);
        Read03(c.currentReg);
        EXPECT_EQ(g_RatedSpeed.load(), c.speed) << "register 0x" << std::hex << c.speedReg;
        EXPECT_DOUBLE_EQ(g_RatedCurrent.load(), c.current) << "register 0x" << std::hex << c.currentReg;
    }
}

// Every item the monitor view offers, for the one-axis and the two-axis drives, moves.
TEST_F(DemoLink, EveryMonitorItemMoves)
{
    for (int group : {0, 5}) {
        const QStringList names = tools::MonitorItemNames(group);
        ASSERT_FALSE(names.isEmpty());
        for (int i = 0; i < names.size(); ++i) {
            const int reg = tools::MonitorItemRegister(group, i);
            ASSERT_TRUE(sim::DemoDrive::IsLiveRegister(reg)) << names[i].toStdString();
            std::set<int16_t> seen;
            for (double t = 0.0; t < 10.0; t += 0.25)
                seen.insert(sim::DemoDrive::LiveValue(reg, t));
            EXPECT_GE(seen.size(), 5u) << names[i].toStdString();
        }
    }
    // And on the wire: the first item read again a little later shows another value.
    const int reg = tools::MonitorItemRegister(0, tools::kMonitorDefaultItems[0]);
    const int16_t first = Read03(static_cast<uint16_t>(reg));
    EXPECT_TRUE(PumpUntil([&] { return Read03(static_cast<uint16_t>(reg)) != first; }, 10000));
}

TEST_F(DemoLink, SomeInputsAndOutputsAreOn)
{
    ReadBits(0x02);
    ReadBits(0x01);
    EXPECT_NE(g_IoInputs.load() & 0xFF, 0);
    EXPECT_NE(g_IoOutputs.load() & 0x0F, 0);
    // One input blinks.
    const int inputs = g_IoInputs.load();
    EXPECT_TRUE(PumpUntil([&] { ReadBits(0x02); return g_IoInputs.load() != inputs; }, 10000));
}

// ---- The simulator program as `make run` starts it --------------------------------------------------

ScopeSettings FirstRecording()
{
    return SingleModeSettings({"Speed Feedback", "Speed Reference", "Iq Reference", "Iq Feedback"}, 1, "1", "0");
}

class SimProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLinkState();
        ASSERT_TRUE(QFileInfo(Tool("corvane-drive-sim")).isExecutable());
        sim.start(Tool("corvane-drive-sim"), {"--station", "1", "--tcp-port", "0"});
        ASSERT_TRUE(sim.waitForStarted(10000));
        QString pty;
        ASSERT_TRUE(PumpUntil([&] {
            sim.waitForReadyRead(50);
            out += QString::fromLocal8Bit(sim.readAllStandardOutput());
            for (const QString& line : out.split('\n'))
                if (line.startsWith("pty ") && out.contains("station "))
                    pty = line.mid(4).trimmed();
            return !pty.isEmpty();
        }, 20000)) << out.toStdString();
        portMapping.Set(pty.toStdString());
        ASSERT_TRUE(g_SerialPort.OpenComPort(kPort, 115200, 'N', 8, 1));
        g_SerialConnected = 1;
        g_ComPortNumber = static_cast<int>(kPort);
        g_BaudRate = 115200;
        LinkSession::Instance().LimitBadReplies(20);
        CScopeAcquisition::s_startDelaySeconds = 0.0;
        // The simulator is a process of its own: on a loaded host it may be held up longer than
        // five reply waits of the default budget, and the recording would end as with a silent
        // drive. Its replies are waited for as long as a loaded host may need.
        g_ReplyWaitBudgetMs = 2000;
        for (int ch = 0; ch < 4; ++ch)
            g_SmoothFilter.Enable[ch] = 0;
    }
    void TearDown() override
    {
        ResetLinkState();
        CScopeAcquisition::s_startDelaySeconds = 1.0;
        SetScopeSettingsSource({});
        sim.terminate();
        if (!sim.waitForFinished(5000))
            sim.kill();
        EXPECT_EQ(sim.exitCode(), 0);
    }

    QProcess sim;
    QString out;
    ScopedEnv portMapping{kVar};
    MessageBoxCapture boxes;
    OutputCapture output;
    static constexpr unsigned kPort = 44;
    static constexpr const char* kVar = "CORVANE_COM44";
};

// The newcomer's first recording: the rated values as the program reads them, then one single
// run with an automatic and one with a standard trigger, each with a curve that moves.
TEST_F(SimProgram, FirstRecordingShowsCurves)
{
    Read03(1);
    Read03(5);
    ASSERT_GT(g_RatedSpeed.load(), 0);
    ASSERT_GT(g_RatedCurrent.load(), 0.0);

    for (const char* mode : {"自动", "标准"}) {
        SCOPED_TRACE(mode);
        ScopeSettings settings = FirstRecording();
        settings.triggerMode = QString::fromUtf8(mode);
        auto view = std::make_unique<CRVScopeView>();
        SetScopeSettingsSource([&settings] { return settings; });
        ASSERT_TRUE(view->OnScopeStart());
        ASSERT_TRUE(PumpUntil([&] { return !view->IsAcquiring(); }));
        view->ApplyPendingBatches();
        const ScopeLists& full = view->Record().Full();
        // A run that ended early says why in a box.
        ASSERT_EQ(full.Value[0].size(), 2048u) << boxes.Texts().join('\n').toStdString();
        const auto [lo, hi] = std::minmax_element(full.Value[0].begin(), full.Value[0].end());
        EXPECT_GT(*hi - *lo, 10.0);
        EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
        view.reset();
        SetScopeSettingsSource({});
    }
}

} // namespace
