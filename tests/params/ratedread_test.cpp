// The rated-value read of the setup wizard's last page, against the drive simulator: matching
// replies for one and two axes, a silent drive and a bad CRC, and what the page shows.
#include "app/mainfrm.h"
#include "link/linksession.h"
#include "app/outputwnd.h"
#include "common/linkfixture.h"
#include "common/processguard.h"
#include "common/pump.h"
#include "core/programstate.h"
#include "link/linksettings.h"
#include "link/serialport.h"
#include "params/ratedpararead.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Each test starts from a simulated drive holding rated values for both register layouts, a
// connected serial link and a one-axis model group; TearDown restores only the group and the reply
// wait budget saved here.
class RatedRead : public SimLinkTest {
protected:
    void SetUp() override
    {
        SimLinkTest::SetUp();
        savedGroup = g_DriveModelGroup;
        savedBudget = g_ReplyWaitBudgetMs;
        // A short wait, so the silent-drive cases end quickly; the old budget is saved above and
        // restored in TearDown.
        g_ReplyWaitBudgetMs = 100;
        g_SerialConnected = 1;
        // Group 0 is the one-axis layout: the first test expects reads of registers 1 and 5 only.
        g_DriveModelGroup = 0;
        drive.SetRegister(1, 3000);
        // The current is kept in hundredths of an ampere: 480 is read back as 4.8 A.
        drive.SetRegister(5, 480);
        // Two-axis layout: speeds at 0x2000 and 0x3000, currents at 0x2002 and 0x3002, one pair
        // per axis.
        drive.SetRegister(0x2000, 3000);
        drive.SetRegister(0x3000, 2000);
        drive.SetRegister(0x2002, 480);
        drive.SetRegister(0x3002, 650);
        // Sentinels that no read produces, so a test can see whether a failed read overwrote the
        // globals.
        g_RatedSpeed = 1;
        g_RatedCurrent = 0.5;
    }
    void TearDown() override
    {
        g_DriveModelGroup = savedGroup;
        g_ReplyWaitBudgetMs = savedBudget;
        SimLinkTest::TearDown();
    }
    // Each 8-byte request with function code 0x03 is decoded from its big-endian start register in
    // bytes 2 and 3; for example, bytes 0x20 0x02 give 0x2002.
    std::vector<uint16_t> RegistersAsked() const
    {
        std::vector<uint16_t> regs;
        for (const sim::Bytes& r : drive.Requests())
            if (r.size() == 8 && r[1] == 0x03)
                regs.push_back(static_cast<uint16_t>(r[2] << 8 | r[3]));
        return regs;
    }
    int savedGroup = 0;
    int savedBudget = 0;
};

TEST_F(RatedRead, OneAxisReadsRegisters1And5AndReportsThem)
{
    const RatedReadResult result = ReadRatedParams();
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(result.speedText, "3000");
    // The current is printed with six decimals: 480 / 100 gives "4.800000".
    EXPECT_EQ(result.currentText, "4.800000");
    EXPECT_EQ(g_RatedSpeed, 3000);
    EXPECT_DOUBLE_EQ(g_RatedCurrent, 4.8);
    EXPECT_EQ(RegistersAsked(), (std::vector<uint16_t>{1, 5}));
    EXPECT_EQ(output.LinesOfTab(2), (QStringList{"额定转速：3000 rpm", "额定电流：4.800000 A",
                                                 "========== 电机额定参数读取“完毕”! =========="}));
    EXPECT_EQ(g_ExchangeRunning, 0);
    EXPECT_EQ(g_QuietWriteErrors, 1);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(RatedRead, TwoAxesReadBothAxesInTurnAndJoinTheirValues)
{
    g_DriveModelGroup = 5;
    // As a signed 16-bit value 0xFFFF is -1, which is why the joined speed text ends in "-1".
    drive.SetRegister(0x3000, 0xFFFF);
    const RatedReadResult result = ReadRatedParams();
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(result.speedText, "3000,  -1");
    EXPECT_EQ(result.currentText, "4.800000,  6.500000");
    // The axes are read in turn, both speeds first and then both currents.
    EXPECT_EQ(RegistersAsked(), (std::vector<uint16_t>{0x2000, 0x3000, 0x2002, 0x3002}));
    // After a two-axis read the globals hold the second axis's values: -1 rpm and 650 / 100 = 6.5
    // A.
    EXPECT_EQ(g_RatedSpeed, -1);
    EXPECT_DOUBLE_EQ(g_RatedCurrent, 6.5);
    EXPECT_EQ(output.LinesOfTab(2), (QStringList{"额定转速：3000,  -1", "额定电流：4.800000,  6.500000",
                                                 "========== 电机额定参数读取“完毕”! =========="}));
    EXPECT_EQ(g_ExchangeRunning, 0);
}

// A reply that does not match fails the read, also when the parser would tolerate it.
struct FaultCase {
    const char* name;
    sim::FaultKind kind;
    // Passed to LimitBadReplies; with 0 the parser gives up at once and reports the checksum
    // message.
    int16_t errorLimit;
    int faultyRequest;  // 0 speed, 1 current
};
// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class RatedReadFault : public RatedRead, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RatedReadFault, StopsWithTheFailureLineOfTheValueNotRead)
{
    const FaultCase& c = GetParam();
    LinkSession::Instance().LimitBadReplies(c.errorLimit);
    sim::Fault fault;
    fault.kind = c.kind;
    if (c.faultyRequest == 0) {
        drive.AddFault(fault);
    } else {
        // Speed answered, then the fault on the current.
        const RatedReadResult first = [&] {
            // A Delay fault with no pause leaves the speed request answered normally, so the real
            // fault lands on the second request, the current.
            sim::Fault none;
            none.kind = sim::FaultKind::Delay;
            none.pauseMs = 0;
            drive.AddFault(none);
            drive.AddFault(fault);
            return ReadRatedParams();
        }();
        EXPECT_FALSE(first.completed);
        EXPECT_EQ(first.speedText, "3000");
        EXPECT_TRUE(first.currentText.isEmpty());
        EXPECT_EQ(RegistersAsked(), (std::vector<uint16_t>{1, 5}));
        EXPECT_EQ(output.LinesOfTab(2).last(), "========== 电机额定电流读取“失败”! ==========");
        // The current keeps its sentinel from SetUp, because the failed read stores nothing.
        EXPECT_DOUBLE_EQ(g_RatedCurrent, 0.5);
        EXPECT_EQ(g_ExchangeRunning, 0);
        return;
    }
    const RatedReadResult result = ReadRatedParams();
    EXPECT_FALSE(result.completed);
    EXPECT_TRUE(result.speedText.isEmpty());
    // The read stops after the first failed request, so register 5 is never asked for.
    EXPECT_EQ(RegistersAsked(), (std::vector<uint16_t>{1}));
    // A parser that gave up has said why, in the box and in the output window, before the page.
    QStringList lines;
    // Only a parser that gave up adds its own line, and it comes before the page's failure line;
    // with a limit of 5 the failure line stands alone.
    if (c.errorLimit == 0)
        lines << "0x03指令数据校验出错！";
    lines << "========== 电机额定转速读取“失败”! ==========";
    EXPECT_EQ(output.LinesOfTab(2), lines);
    EXPECT_EQ(boxes.Texts(), c.errorLimit == 0 ? QStringList{"0x03指令数据校验出错！"} : QStringList{});
    EXPECT_EQ(g_RatedSpeed, 1);
    EXPECT_EQ(g_ExchangeRunning, 0);
}

// The last argument names each instance after its case, for example
// RatedReadFault.BadCrcOnTheCurrent.
INSTANTIATE_TEST_SUITE_P(
    Params, RatedReadFault,
    ::testing::Values(FaultCase{"SilentDriveParserGivesUp", sim::FaultKind::Silent, 0, 0},
                      FaultCase{"SilentDriveWithinTheErrorLimit", sim::FaultKind::Silent, 5, 0},
                      FaultCase{"BadCrc", sim::FaultKind::BadCrc, 0, 0},
                      FaultCase{"BadCrcWithinTheErrorLimit", sim::FaultKind::BadCrc, 5, 0},
                      FaultCase{"BadCrcOnTheCurrent", sim::FaultKind::BadCrc, 5, 1}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// The lines go to the parameter editor's tab, and that tab comes to the front of the frame's
// output window, after a full read and after a failed one.
TEST_F(RatedRead, BringsTheParameterEditorsOutputTabToTheFront)
{
    const ProfileGuard profileGuard;  // the frame stores its look in the profile
    CMainFrame frame;
    ASSERT_TRUE(frame.IsCreated());
    QTabWidget* tabs = frame.GetOutputWnd()->m_wndTabs;
    // The tab is set back to 0 before each read, so the switch to tab 1 is seen again after both
    // the full read and the failed one.
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failed" : "read");
        tabs->setCurrentIndex(0);
        PumpEvents(3);
        // With the limit at 0 the silent fault fails the speed read, which gives the failure line
        // checked below.
        LinkSession::Instance().LimitBadReplies(0);
        if (fails)
            drive.AddFault(sim::FaultOf(sim::FaultKind::Silent));
        EXPECT_EQ(ReadRatedParams().completed, !fails);
        PumpEvents(3);
        EXPECT_EQ(tabs->currentIndex(), 1);
        EXPECT_EQ(frame.GetOutputWnd()->m_wndOutputParam->Lines().last(),
                  fails ? QStringLiteral("========== 电机额定转速读取“失败”! ==========")
                        : QStringLiteral("========== 电机额定参数读取“完毕”! =========="));
    }
}

// The read has three gates: no serial link, link type 1 and model group 3.
TEST_F(RatedRead, NothingIsSentWithoutASerialLink)
{
    g_SerialConnected = 0;
    RatedReadResult result = ReadRatedParams();
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(output.LinesOfTab(2), QStringList{"========== 串口连接有误，请检查线路和设置！=========="});
    g_SerialConnected = 1;
    g_LinkType = 1;
    result = ReadRatedParams();
    EXPECT_FALSE(result.completed);
    // With link type 1 the read still fails but adds no line to the tab; group 3 behaves the same,
    // and no gate sends a request.
    EXPECT_EQ(output.LinesOfTab(2).size(), 1);
    g_LinkType = 0;
    g_DriveModelGroup = 3;
    result = ReadRatedParams();
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(output.LinesOfTab(2).size(), 1);
    EXPECT_TRUE(RegistersAsked().empty());
}

TEST_F(RatedRead, ThePageShowsTheValuesCurrentWhenFirstReachedAndItsButtonIsDisabled)
{
    g_RatedSpeed = 3000;
    g_RatedCurrent = 2.5;
    CRatedParaRead page;
    // The edits take the globals as they stand when the page is first reached: 3000 rpm and 2.5 A.
    page.initializePage();
    EXPECT_EQ(page.SpeedEdit()->text(), "3000");
    EXPECT_EQ(page.CurrentEdit()->text(), "2.500000");
    EXPECT_TRUE(page.SpeedEdit()->isReadOnly());
    EXPECT_FALSE(page.ReadButton()->isEnabled());
    EXPECT_EQ(page.ReadButton()->text(), "读取参数");
    // A second initializePage after the speed changed leaves the edit at "3000".
    g_RatedSpeed = 10;
    page.initializePage();
    EXPECT_EQ(page.SpeedEdit()->text(), "3000");
}

} // namespace
