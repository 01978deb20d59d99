// The monitor view against the drive simulator: the poll sequence on the wire, values and lamps,
// failed reads, the error limit, start and stop, and the worker's end in every way.
#include "app/mainfrm.h"
#include "link/linksession.h"
#include "app/mainfrm_commands.h"
#include "app/outputwnd.h"
#include "core/programstate.h"
#include "common/linkfixture.h"
#include "common/qtprint.h"
#include "common/processguard.h"
#include "link/linksettings.h"
#include "tools/datashowviewdlg.h"
#include "toolstest.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

using sim::Bytes;
using toolstest::Frame;
using toolstest::PollUntil;
using toolstest::RecordValues;
using toolstest::WaitUntil;

class MonitorViewTest : public SimLinkTest {
protected:
    void SetUp() override
    {
        SimLinkTest::SetUp();
        g_SerialConnected = 1;
        toolstest::MonitorViewWithoutPauses();
    }
    void TearDown() override
    {
        view.reset();
        toolstest::MonitorViewPausesBack();
        g_DriveModelGroup = 0;
        g_CurrentViewIndex = 0;
        SimLinkTest::TearDown();
    }

    void MakeView(int group)
    {
        g_DriveModelGroup = group;
        view = std::make_unique<CDataShowViewDlg>();
        view->OnInitialUpdate();
        // Values and lamps as the view shows them, in order of arrival.
        RecordValues(*view, shown);
        QObject::connect(view.get(), &CDataShowViewDlg::lampsRead, view.get(),
                         [this](int, int inputs, int outputs) { lamps.emplace_back(inputs, outputs); });
    }
    void Start() { toolstest::StartPolling(*view); }
    void StopAndJoin() { toolstest::StopAndJoin(*view); }
    QPushButton* Button() const { return view->findChild<QPushButton*>("refresh"); }

    std::unique_ptr<CDataShowViewDlg> view;
    std::vector<QString> shown[4];
    std::vector<std::pair<int, int>> lamps;
};

TEST_F(MonitorViewTest, ConstructionPreparesTheLinkStateForTheMonitor)
{
    LinkSession::Instance().Claim(LineUser::Transfer);
    LinkSession::Instance().Claim(LineUser::Scope);
    LinkSession::Instance().Claim(LineUser::Monitor);
    LinkSession::Instance().LimitBadReplies(20);
    g_IoInputs = 0xFF;
    g_IoOutputs = 0x0F;
    MakeView(0);
    EXPECT_EQ(g_ExchangeRunning, 0);
    EXPECT_EQ(g_ScopeRunning, 0);
    EXPECT_EQ(g_MonitorRunning, 0);
    EXPECT_EQ(g_CurrentViewIndex, 4);
    EXPECT_EQ(g_ErrorLimit, 50);
    EXPECT_EQ(g_IoInputs, 0);
    EXPECT_EQ(g_IoOutputs, 0);
    EXPECT_EQ(Button()->text(), "Start Refresh");
    for (int i = 0; i < 4; ++i) {
        auto* combo = view->findChild<QComboBox*>(QStringLiteral("item%1").arg(i + 1));
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->count(), 13);
    }
    EXPECT_EQ(view->findChild<QComboBox*>("item4")->currentText(), "Dn_0B");
}

TEST_F(MonitorViewTest, SingleAxisCycleOnTheWireWithValuesAndLamps)
{
    drive.SetRegister(0x1000, 0);
    drive.SetRegister(0x1002, 100);
    drive.SetRegister(0x1004, 0xFFFF);
    drive.SetRegister(0x100B, 1234);
    drive.SetInputs(0x81);
    drive.SetOutputs(0x0A);
    MakeView(0);
    Start();
    EXPECT_EQ(g_MonitorRunning, 1);
    EXPECT_EQ(g_QuietWriteErrors, 1);
    EXPECT_EQ(Button()->text(), "Stop Refresh");
    ASSERT_TRUE(WaitUntil([&] { return !lamps.empty(); }));
    StopAndJoin();

    const std::vector<Bytes> requests = drive.Requests();
    ASSERT_GE(requests.size(), 6u);
    const std::vector<Bytes> cycle(requests.begin(), requests.begin() + 6);
    EXPECT_EQ(cycle, (std::vector<Bytes>{Frame({1, 3, 0x10, 0x00, 0, 1}), Frame({1, 3, 0x10, 0x02, 0, 1}),
                                         Frame({1, 3, 0x10, 0x04, 0, 1}), Frame({1, 3, 0x10, 0x0B, 0, 1}),
                                         Frame({1, 2, 0, 0, 0, 8}), Frame({1, 1, 0, 0, 0, 4})}));
    EXPECT_EQ(cycle[0], (Bytes{0x01, 0x03, 0x10, 0x00, 0x00, 0x01, 0x80, 0xCA}));
    EXPECT_EQ(cycle[4], (Bytes{0x01, 0x02, 0x00, 0x00, 0x00, 0x08, 0x79, 0xCC}));
    EXPECT_EQ(cycle[5], (Bytes{0x01, 0x01, 0x00, 0x00, 0x00, 0x04, 0x3D, 0xC9}));

    const QString expected[4] = {"0", "100", "-1", "1234"};
    for (int row = 0; row < 4; ++row) {
        ASSERT_FALSE(shown[row].empty()) << row;
        EXPECT_EQ(shown[row].front(), expected[row]) << row;
    }
    EXPECT_EQ(lamps.front(), std::make_pair(0x81, 0x0A));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(view->InputLit(i), i == 0 || i == 7) << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(view->OutputLit(i), i == 1 || i == 3) << i;
}

TEST_F(MonitorViewTest, TwoAxisCycleReadsFourRegistersAndNoIo)
{
    drive.SetRegister(0x5000, 7);
    drive.SetRegister(0x5012, 12);
    drive.SetRegister(0x5100, 0x8000);
    drive.SetRegister(0x5112, 5);
    drive.SetInputs(0xFF);
    drive.SetOutputs(0x0F);
    MakeView(5);
    view->findChild<QComboBox*>("item2")->setCurrentIndex(14);  // D0.012
    view->findChild<QComboBox*>("item3")->setCurrentIndex(15);  // D1.000
    view->findChild<QComboBox*>("item4")->setCurrentIndex(29);  // D1.012
    EXPECT_EQ(view->findChild<QComboBox*>("item4")->currentText(), "D1.012");
    ASSERT_TRUE(PollUntil(*view, [&] { return drive.Requests().size() >= 8 && shown[3].size() >= 2; }));

    const std::vector<Bytes> requests = drive.Requests();
    const std::vector<Bytes> cycle = {Frame({1, 3, 0x50, 0x00, 0, 1}), Frame({1, 3, 0x50, 0x12, 0, 1}),
                                      Frame({1, 3, 0x51, 0x00, 0, 1}), Frame({1, 3, 0x51, 0x12, 0, 1})};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(requests[i], cycle[i % 4]) << i;
    EXPECT_TRUE(toolstest::OfFunction(requests, 0x01).empty());
    EXPECT_TRUE(toolstest::OfFunction(requests, 0x02).empty());
    EXPECT_EQ(shown[0].front(), "7");
    EXPECT_EQ(shown[1].front(), "12");
    EXPECT_EQ(shown[2].front(), "-32768");
    EXPECT_EQ(shown[3].front(), "5");
    EXPECT_TRUE(lamps.empty());
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(view->InputLit(i));
}

TEST_F(MonitorViewTest, TheStationOfTheStartIsAddressed)
{
    g_StationNumber = 5;
    drive.SetStation(5);
    drive.SetRegister(0x1002, 1234);
    MakeView(0);
    view->findChild<QComboBox*>("item1")->setCurrentIndex(2);  // Dn_02
    ASSERT_TRUE(PollUntil(*view, [&] { return !lamps.empty(); }));
    const std::vector<Bytes> requests = drive.Requests();
    EXPECT_EQ(requests[0], (Bytes{0x05, 0x03, 0x10, 0x02, 0x00, 0x01, 0x20, 0x8E}));
    EXPECT_EQ(requests[4], (Bytes{0x05, 0x02, 0x00, 0x00, 0x00, 0x08, 0x78, 0x48}));
    EXPECT_EQ(shown[0].front(), "1234");
}

TEST_F(MonitorViewTest, AFailedReadShowsDashesAndTheLampsKeepTheirLastGoodState)
{
    drive.SetRegister(0x1002, 100);
    drive.SetInputs(0x81);
    drive.SetOutputs(0x01);
    // The drive answers row 2 once, then stays silent for it once; the inputs likewise.
    // The drive's thread may still answer a late request after this body: the handlers own the counts.
    auto row2Reads = std::make_shared<std::atomic<int>>(0);
    auto inputReads = std::make_shared<std::atomic<int>>(0);
    drive.SetHandler(0x03, [this, row2Reads](const Bytes& r) -> std::optional<Bytes> {
        const int reg = (r[2] << 8) | r[3];
        if (reg == 0x1002 && ++*row2Reads == 2)
            return std::nullopt;
        const uint16_t v = drive.Register(reg);
        return Bytes{r[0], 0x03, 0x02, static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    });
    drive.SetHandler(0x02, [inputReads](const Bytes& r) -> std::optional<Bytes> {
        if (++*inputReads == 2)
            return std::nullopt;
        return Bytes{r[0], 0x02, 0x01, 0x81};
    });
    MakeView(0);
    // The read after each lost reply waits up to ten reply waits for it: nearly five seconds in
    // all before a loaded host slows anything down.
    ASSERT_TRUE(PollUntil(*view, [&] { return shown[1].size() >= 3 && lamps.size() >= 3; }, 20000));

    EXPECT_EQ(shown[1][0], "100");
    EXPECT_EQ(shown[1][1], "----");
    EXPECT_EQ(shown[1][2], "100");
    // The read after the lost reply cannot tell its reply from that one: no value either.
    ASSERT_GE(shown[2].size(), 2u);
    EXPECT_EQ(shown[2][1], "----");
    shown[2].erase(shown[2].begin() + 1);
    for (int row : {0, 2, 3})
        for (const QString& text : shown[row])
            EXPECT_EQ(text, "0") << row;
    for (const auto& [inputs, outputs] : lamps)
        EXPECT_EQ(inputs, 0x81);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

class MonitorLateReplies : public MonitorViewTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(MonitorLateReplies, NeverShowAValueUnderTheWrongItem)
{
    const auto [pauseMs, repeat] = GetParam();
    g_ReplyWaitBudgetMs = 20;
    const int regs[4] = {0x1000, 0x1002, 0x1004, 0x100B};
    for (int row = 0; row < 4; ++row)
        drive.SetRegister(regs[row], static_cast<uint16_t>(1111 * (row + 1)));
    sim::Fault late;
    late.kind = sim::FaultKind::Delay;
    late.pauseMs = pauseMs;
    late.repeat = repeat;
    drive.AddFault(late);
    MakeView(0);
    ASSERT_TRUE(PollUntil(*view, [&] { return shown[3].size() >= 3; }, 20000));
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(view->RowRegister(row), regs[row]);
        for (const QString& text : shown[row])
            EXPECT_TRUE(text == QString::number(1111 * (row + 1)) || text == CDataShowViewDlg::FailedValueText())
                << "row " << row << " showed " << text.toStdString();
        // Back in step, the row shows its own value again.
        EXPECT_NE(std::find(shown[row].begin(), shown[row].end(), QString::number(1111 * (row + 1))),
                  shown[row].end())
            << row;
    }
    EXPECT_EQ(boxes.Texts(), QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Tools, MonitorLateReplies,
                         ::testing::Values(std::pair{60, 1}, std::pair{60, 2}, std::pair{150, 1},
                                           // Three in a row: the first comes while a later row waits for
                                           // its own, which is still behind the other two.
                                           std::pair{150, 3}));

// A second well-formed reply right behind the drive's own (here the next register's): more replies
// than requests, so that poll of the item shows its failure mark, never the other register's value.
// Through the frame: the ribbon's "D参数监控" and the view's own button.
TEST_F(MonitorViewTest, ASurplusReplyShowsTheFailureMarkNeverAnotherValue)
{
    const int regs[4] = {0x1000, 0x1002, 0x1004, 0x100B};
    for (int row = 0; row < 4; ++row)
        drive.SetRegister(regs[row], static_cast<uint16_t>(1111 * (row + 1)));
    drive.SetRegister(0x1003, 7777);  // what the surplus reply to row 2's read carries
    const ProfileGuard profileGuard;  // the frame stores its look in the profile
    CMainFrame frame;
    ASSERT_TRUE(frame.OnCommand(ID_CMD_D_MONITOR));
    QCoreApplication::processEvents();
    auto* monitor = frame.GetWorkView<CDataShowViewDlg>();
    ASSERT_NE(monitor, nullptr);
    std::vector<QString> values[4];
    RecordValues(*monitor, values);
    drive.AddFault(sim::FaultOf(sim::FaultKind::Pass));
    drive.AddFault(sim::FaultOf(sim::FaultKind::Surplus));
    monitor->findChild<QPushButton*>("refresh")->click();
    ASSERT_TRUE(monitor->IsWorkerRunning());
    ASSERT_TRUE(WaitUntil([&] { return values[3].size() >= 3; }, 20000));
    monitor->findChild<QPushButton*>("refresh")->click();
    monitor->StopWorkers();
    QCoreApplication::processEvents();

    ASSERT_FALSE(values[1].empty());
    EXPECT_EQ(values[1].front(), CDataShowViewDlg::FailedValueText());
    for (int row = 0; row < 4; ++row) {
        for (const QString& text : values[row])
            EXPECT_TRUE(text == QString::number(1111 * (row + 1)) || text == CDataShowViewDlg::FailedValueText())
                << "row " << row << " showed " << text.toStdString();
        EXPECT_EQ(values[row].back(), QString::number(1111 * (row + 1))) << row;
    }
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

// The echo of a frame handed over comes late, in the first read's wait, and that read's reply after
// it: the echo is no reply to the read, so the read waits on for its own, and the next row never
// takes the first row's reply for its own.
TEST_F(MonitorViewTest, AnEchoInAReadsWaitIsNotItsReply)
{
    const int regs[4] = {0x1000, 0x1002, 0x1004, 0x100B};
    const int16_t truth[4] = {7674, 18251, -3, 412};
    for (int row = 0; row < 4; ++row)
        drive.SetRegister(regs[row], static_cast<uint16_t>(truth[row]));
    const Bytes servoOff = Frame({1, 0x06, 0x00, 0x38, 0x00, 0x00});
    g_QueuedFrame.Put(servoOff.data(), 8, 0);
    sim::Fault echoLate = sim::FaultOf(sim::FaultKind::Delay);
    echoLate.pauseMs = 40;  // past the pause before the first read
    sim::Fault replyLate = sim::FaultOf(sim::FaultKind::Delay);
    replyLate.pauseMs = 100;  // past the first read's pause, within its wait
    drive.AddFault(echoLate);
    drive.AddFault(replyLate);
    MakeView(0);
    ASSERT_TRUE(PollUntil(*view, [&] { return shown[3].size() >= 2; }, 20000));

    EXPECT_EQ(toolstest::Writes(drive.Requests()), std::vector<Bytes>{servoOff});
    for (int row = 0; row < 4; ++row) {
        ASSERT_FALSE(shown[row].empty());
        EXPECT_EQ(shown[row].front(), QString::number(truth[row])) << row;
        for (const QString& text : shown[row])
            EXPECT_TRUE(text == QString::number(truth[row]) || text == CDataShowViewDlg::FailedValueText())
                << "row " << row << " showed " << text.toStdString();
    }
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(MonitorViewTest, TheErrorLimitStopsATwoAxisMonitor)
{
    drive.SetStation(9);  // no answer to station 1
    g_ReplyWaitBudgetMs = 10;
    MakeView(5);
    EXPECT_EQ(g_ErrorLimit, 50);
    Start();
    ASSERT_TRUE(WaitUntil([&] { return !view->IsWorkerRunning(); }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.Texts(), QStringList{"0x03指令数据校验出错！"});
    EXPECT_EQ(g_MonitorRunning, 0);
    // Exactly the reads up to the limit: the stop is seen before the next request.
    ASSERT_TRUE(WaitUntil([&] { return drive.Requests().size() >= 50; }));
    toolstest::RunEventsFor(30);
    EXPECT_EQ(drive.Requests().size(), 50u);
    // Stopped by the failure: the values are marked as failed, and the view is idle again, so
    // the next press starts a new run.
    ASSERT_TRUE(WaitUntil([&] { return Button()->text() == "Start Refresh"; }));
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(view->ValueText(row), "----") << row;
    EXPECT_EQ(shown[0].front(), "----");
    EXPECT_FALSE(view->IsRefreshing());
    drive.SetStation(1);
    output.Clear();
    view->OnRefresh();
    EXPECT_EQ(Button()->text(), "Stop Refresh");
    EXPECT_EQ(output.LinesOfTab(1), QStringList{"------ 参数监测开始运行... ------"});
    ASSERT_TRUE(WaitUntil([&] { return view->IsWorkerRunning() && drive.Requests().size() > 50; }));
    StopAndJoin();
}

TEST_F(MonitorViewTest, ASilentSingleAxisDriveMeetsTheInputLimitAndKeepsPolling)
{
    drive.SetStation(9);
    g_ReplyWaitBudgetMs = 10;
    MakeView(0);
    Start();
    // Cycle 2: the eleventh bad reply in a row is an input read, whose limit is ten.
    ASSERT_TRUE(WaitUntil([&] { return !boxes.Texts().isEmpty(); }, 10000));
    EXPECT_EQ(boxes.Texts(), QStringList{"输入监测0x02指令校验出错！"});
    EXPECT_EQ(g_MonitorRunning, 1);
    // The count starts again: the monitor goes on polling.
    const size_t reads = toolstest::OfFunction(drive.Requests(), 0x03).size();
    ASSERT_TRUE(WaitUntil([&] { return toolstest::OfFunction(drive.Requests(), 0x03).size() >= reads + 4; }));
    EXPECT_TRUE(view->IsWorkerRunning());
    StopAndJoin();
    EXPECT_FALSE(boxes.Texts().contains("0x03指令数据校验出错！"));
}

TEST_F(MonitorViewTest, StartAndStop)
{
    COutputWnd outputWnd;
    outputWnd.SetActiveTab(2);
    MakeView(0);
    Start();
    ASSERT_TRUE(WaitUntil([&] { return outputWnd.m_wndTabs->currentIndex() == 0; }));
    EXPECT_EQ(output.LinesOfTab(1), QStringList{"------ 参数监测开始运行... ------"});
    ASSERT_TRUE(WaitUntil([&] { return !shown[3].empty(); }));

    view->OnRefresh();
    EXPECT_EQ(g_MonitorRunning, 0);
    EXPECT_FALSE(view->IsRefreshing());
    EXPECT_EQ(Button()->text(), "Start Refresh");
    EXPECT_EQ(output.LinesOfTab(1),
              (QStringList{"------ 参数监测开始运行... ------", "------ D参数监测关闭... ------"}));
    ASSERT_TRUE(WaitUntil([&] { return !view->IsWorkerRunning(); }));
    ASSERT_TRUE(WaitUntil([&] { return view->ValueText(3).isEmpty(); }));
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(view->ValueText(row), "");
    EXPECT_TRUE(toolstest::NothingMoreSent(drive, 60));

    // And again: a fresh worker, never two.
    shown[0].clear();
    Start();
    ASSERT_TRUE(WaitUntil([&] { return !shown[0].empty(); }));
    EXPECT_EQ(PortLeaseCount(), 1);
    StopAndJoin();
    EXPECT_EQ(PortLeaseCount(), 0);
}

struct MonitorGuardCase {
    const char* name;
    int linkType;
    int connected;
    int monitorRunning;
    const char* box;         // nullptr: none
    const char* buttonText;  // after the press
};
void PrintTo(const MonitorGuardCase& c, std::ostream* os) { *os << c.name; }

class MonitorStartGuards : public MonitorViewTest, public ::testing::WithParamInterface<MonitorGuardCase> {};

TEST_P(MonitorStartGuards, RefuseWithoutStartingAWorker)
{
    const MonitorGuardCase& c = GetParam();
    MakeView(0);
    toolstest::SetLineForGuard(c.linkType, c.connected, LineUser::Monitor, c.monitorRunning);
    view->OnRefresh();
    EXPECT_FALSE(view->IsWorkerRunning());
    EXPECT_EQ(boxes.Texts(), toolstest::TextOrNone(c.box));
    EXPECT_EQ(Button()->text(), c.buttonText);
    EXPECT_EQ(g_MonitorRunning, c.monitorRunning);
    EXPECT_TRUE(output.Lines().empty());
    toolstest::ExpectNothingSentAndRelease(drive, LineUser::Monitor);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, MonitorStartGuards,
    ::testing::Values(MonitorGuardCase{"ethernet", 1, 1, 0, nullptr, "Start Refresh"},
                      MonitorGuardCase{"notConnected", 0, 0, 0, "通讯未连接，请先连接设备！！", "Start Refresh"},
                      MonitorGuardCase{"monitorRunning", 0, 1, 1, "参数监测正在进行数据收发！", "Stop Refresh"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorViewTest, ClosingThePortEndsTheWorkerAndClearsTheFlag)
{
    MakeView(0);
    Start();
    ASSERT_TRUE(WaitUntil([&] { return !shown[0].empty(); }));
    g_SerialPort.CloseComPort();
    ASSERT_TRUE(WaitUntil([&] { return !view->IsWorkerRunning(); }));
    EXPECT_EQ(g_MonitorRunning, 0);
    EXPECT_FALSE(RefuseIfBusy());
    view->StopWorkers();
    EXPECT_EQ(PortLeaseCount(), 0);
}

TEST_F(MonitorViewTest, ADriveThatHangsUpEndsTheWorkerWithTheReadFailure)
{
    MakeView(0);
    Start();
    ASSERT_TRUE(WaitUntil([&] { return !shown[0].empty(); }));
    sim::Fault hangUp;
    hangUp.kind = sim::FaultKind::HangUp;
    drive.AddFault(hangUp);
    ASSERT_TRUE(WaitUntil([&] { return !view->IsWorkerRunning(); }));
    EXPECT_EQ(g_MonitorRunning, 0);
    EXPECT_TRUE(boxes.Texts().contains("0x03指令读串口失败！") || boxes.Texts().contains("0x02指令读串口失败！") ||
                boxes.Texts().contains("0x01指令读串口失败！"))
        << boxes.Texts().join(',').toStdString();
}

TEST_F(MonitorViewTest, DestroyingTheViewWhileRefreshingJoinsItsWorker)
{
    MakeView(0);
    Start();
    ASSERT_TRUE(WaitUntil([&] { return !shown[0].empty(); }));
    view.reset();
    toolstest::ExpectMonitorEnded();
    EXPECT_TRUE(toolstest::NothingMoreSent(drive, 60));
}

TEST_F(MonitorViewTest, HandedOverFramesGoOutBetweenPollsAndReadsStillMatch)
{
    drive.SetRegister(0x1000, 321);
    MakeView(0);
    Start();
    ASSERT_TRUE(WaitUntil([&] { return !lamps.empty(); }));
    const Bytes servoOff = Frame({1, 0x06, 0x00, 0x38, 0x00, 0x00});
    const Bytes kp = Frame({1, 0x06, 0x00, 0x15, 0x01, 0x5E});
    g_QueuedFrame.Put(servoOff.data(), 8, 0);
    g_QueuedFrame.Put(kp.data(), 8, 0);
    const size_t before = shown[0].size();
    ASSERT_TRUE(WaitUntil([&] { return !g_QueuedFrame.IsPending() && shown[0].size() >= before + 2; }));
    StopAndJoin();

    const std::vector<Bytes> requests = drive.Requests();
    EXPECT_EQ(toolstest::Writes(requests), (std::vector<Bytes>{servoOff, kp}));
    // Sent together between two polls, before the worker's next request.
    const auto at = std::find(requests.begin(), requests.end(), servoOff);
    ASSERT_NE(at, requests.end());
    ASSERT_LT(at + 2, requests.end());
    EXPECT_EQ(*(at + 1), kp);
    EXPECT_NE((*(at + 2))[1], 0x06);
    EXPECT_EQ(drive.Register(0x38), 0);
    EXPECT_EQ(drive.Register(0x15), 350);
    // The unread echoes were passed over: row 1 kept its value.
    for (const QString& text : shown[0])
        EXPECT_EQ(text, "321");
}

} // namespace
