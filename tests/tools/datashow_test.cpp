// The older monitor view against the drive simulator: its rows and item lists, the reads on the
// wire, values of good and failed reads, the error limit, start and stop, the refusals, the worker's
// end in every way, and the quiet-write-errors mark put back.
#include "app/outputwnd.h"
#include "link/linksession.h"
#include "common/linkfixture.h"
#include "core/programstate.h"
#include "link/linksettings.h"
#include "link/linkstate.h"
#include "link/portworkers.h"
#include "link/queuedframes.h"
#include "tools/datashow.h"
#include "toolstest.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using sim::Bytes;
using toolstest::Frame;
using toolstest::PollForRequests;
using toolstest::PollUntil;
using toolstest::RecordValues;
using toolstest::WaitUntil;

// Milliseconds on the steady clock. Only differences between two calls are used, so the clock's
// epoch never matters.
double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class DataShowTest : public SimLinkTest {
protected:
    // Each test starts connected, with no start pause and on drive model group 0. MakeView may
    // change the group before the view is made.
    void SetUp() override
    {
        SimLinkTest::SetUp();
        g_SerialConnected = 1;
        // A zero start pause keeps Start quick. The pause test sets its own 200 ms.
        g_DataShowStartPauseMs = 0;
        g_DriveModelGroup = 0;
    }
    void TearDown() override
    {
        // The view is destroyed first, which joins any worker it still runs, while the fixture's
        // link and simulator still exist.
        view.reset();
        SimLinkTest::TearDown();
    }

    // The group must be in force before the view is made, because the item lists follow it.
    // RecordValues then collects, row by row into shown, every text the view displays.
    void MakeView(int group)
    {
        g_DriveModelGroup = group;
        view = std::make_unique<CDataShow>();
        view->OnInitialUpdate();
        RecordValues(*view, shown);
    }
    // Rows are counted from 0 here, while the object names start at item1.
    QComboBox* Item(int row) const { return view->findChild<QComboBox*>(QStringLiteral("item%1").arg(row + 1)); }
    void Start() { toolstest::StartPolling(*view); }
    void StopAndJoin() { toolstest::StopAndJoin(*view); }

    std::unique_ptr<CDataShow> view;
    // One history per row, in the order the texts were displayed.
    std::vector<QString> shown[4];
};

// Every line user is claimed first. Making the view clears only the monitor flag and keeps the
// transfer and scope flags and both I/O masks.
TEST_F(DataShowTest, ConstructionTakesTheMonitorFlagAndLeavesTheRest)
{
    LinkSession::Instance().Claim(LineUser::Transfer);
    LinkSession::Instance().Claim(LineUser::Scope);
    LinkSession::Instance().Claim(LineUser::Monitor);
    g_IoInputs = 0xFF;
    g_IoOutputs = 0x0F;
    // The view replaces this limit with its own 50, as the check below shows.
    LinkSession::Instance().LimitBadReplies(20);
    // The view sets the current view index to 4; the reading test later relies on that index.
    g_CurrentViewIndex = 0;
    MakeView(0);
    EXPECT_EQ(g_MonitorRunning, 0);
    EXPECT_EQ(g_ExchangeRunning, 1);
    EXPECT_EQ(g_ScopeRunning, 1);
    EXPECT_EQ(g_IoInputs, 0xFF);
    EXPECT_EQ(g_IoOutputs, 0x0F);
    EXPECT_EQ(g_ErrorLimit, 50);
    EXPECT_EQ(g_CurrentViewIndex, 4);
    // Only transfer and scope need releasing here, because the view has already cleared the
    // monitor flag.
    LinkSession::Instance().Release(LineUser::Transfer);
    LinkSession::Instance().Release(LineUser::Scope);

    QStringList labels;
    for (QLabel* label : view->findChildren<QLabel*>())
        if (label->objectName().isEmpty())
            labels << label->text();
    EXPECT_EQ(labels, (QStringList{"项目1:", "项目2:", "项目3:", "项目4:"}));
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(view->ValueText(row), "0") << row;
    EXPECT_EQ(view->findChild<QPushButton*>("start")->text(), "开始刷新");
    EXPECT_EQ(view->findChild<QPushButton*>("stop")->text(), "停止刷新");

    // Going, it leaves the monitor's flag cleared.
    LinkSession::Instance().Claim(LineUser::Monitor);
    view.reset();
    EXPECT_EQ(g_MonitorRunning, 0);
}

// count is the number of items in every row's list; samples pairs an item index with the text it
// must have.
struct ListCase {
    int group;
    int count;
    std::vector<std::pair<int, const char*>> samples;  // index, name
};

class DataShowLists : public DataShowTest, public ::testing::WithParamInterface<ListCase> {};

// Row i starts on item i. The names checked as absent are ones no list in these groups holds.
TEST_P(DataShowLists, FollowTheDriveModelGroupAndRowISelectsItemI)
{
    const ListCase& c = GetParam();
    MakeView(c.group);
    for (int row = 0; row < 4; ++row) {
        QComboBox* combo = Item(row);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->count(), c.count) << row;
        EXPECT_EQ(combo->currentIndex(), row);
        for (const auto& [index, name] : c.samples)
            EXPECT_EQ(combo->itemText(index), QString::fromLatin1(name)) << index;
        for (const char* absent : {"Dn_09", "Dn_12", "D0.012", "D1.012"})
            EXPECT_EQ(combo->findText(QString::fromLatin1(absent)), -1) << absent;
    }
}

// Groups 0, 1 and 2 give eight items, Dn_00 to Dn_07. Group 5 gives 28 items, fourteen per block:
// D0.000 to D0.00D, then D1.000 to D1.00D, with a hex last digit, so index 10 is D0.00A and index
// 14 is D1.000.
INSTANTIATE_TEST_SUITE_P(Tools, DataShowLists,
                         ::testing::Values(ListCase{0, 8, {{0, "Dn_00"}, {7, "Dn_07"}}},
                                           ListCase{1, 8, {{0, "Dn_00"}, {3, "Dn_03"}}},
                                           ListCase{2, 8, {{5, "Dn_05"}, {7, "Dn_07"}}},
                                           ListCase{5, 28, {{0, "D0.000"}, {10, "D0.00A"}, {13, "D0.00D"},
                                                            {14, "D1.000"}, {27, "D1.00D"}}}));

// selection is the item index set in each row; registers is the register that row must then read.
struct WireCase {
    const char* name;
    int group;
    int selection[4];
    int registers[4];
};
// Names the case in gtest output instead of a byte dump.
void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

class DataShowWire : public DataShowTest, public ::testing::WithParamInterface<WireCase> {};

TEST_P(DataShowWire, EachRowReadsItsRegisterInTurn)
{
    const WireCase& c = GetParam();
    MakeView(c.group);
    for (int row = 0; row < 4; ++row)
        Item(row)->setCurrentIndex(c.selection[row]);
    // Eight requests are two full rounds, which shows both the order 0 to 3 and that the round
    // repeats.
    ASSERT_TRUE(PollForRequests(*view, drive, 8, 5000));

    const std::vector<Bytes> requests = drive.Requests();
    for (size_t i = 0; i < 8; ++i) {
        // Request i belongs to row i % 4. For example, in twoAxisBothBlocks request 5 is row 1's
        // read of 0x510D.
        const int reg = c.registers[i % 4];
        // Each request is a single-register read from station 1 with function 0x03 and a count of
        // 1.
        EXPECT_EQ(requests[i], Frame({1, 0x03, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), 0, 1})) << i;
    }
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(view->RowRegister(row), c.registers[row]) << row;
    // Values only: no input or output read, no foreign frame.
    EXPECT_EQ(toolstest::OfFunction(requests, 0x03).size(), requests.size());
}

// The register is a base plus the item index. Groups 0 and 2 use 0x1000 + index. Group 5 uses
// 0x5000 + index in the first block and 0x5100 + (index - 14) in the second, so item 27 reads
// 0x510D and item 14 reads 0x5100.
INSTANTIATE_TEST_SUITE_P(
    Tools, DataShowWire,
    ::testing::Values(WireCase{"singleAxisDefaults", 0, {0, 1, 2, 3}, {0x1000, 0x1001, 0x1002, 0x1003}},
                      WireCase{"nb310", 2, {7, 0, 5, 4}, {0x1007, 0x1000, 0x1005, 0x1004}},
                      WireCase{"twoAxisDefaults", 5, {0, 1, 2, 3}, {0x5000, 0x5001, 0x5002, 0x5003}},
                      WireCase{"twoAxisBothBlocks", 5, {13, 27, 10, 14}, {0x500D, 0x510D, 0x500A, 0x5100}}),
    [](const auto& info) { return std::string(info.param.name); });

// Item 14, the first of the second block, puts row 3 on register 0x5100.
TEST_F(DataShowTest, TwoAxisRowFourAtD1000SendsTheExactFrame)
{
    MakeView(5);
    Item(3)->setCurrentIndex(14);
    EXPECT_EQ(Item(3)->currentText(), "D1.000");
    ASSERT_TRUE(PollForRequests(*view, drive, 4, 5000));
    // Literal bytes, including the two trailing bytes Frame adds, for row 3's read of 0x5100 and
    // row 0's read of 0x5000.
    EXPECT_EQ(drive.Requests()[3], (Bytes{0x01, 0x03, 0x51, 0x00, 0x00, 0x01, 0x94, 0xF6}));
    EXPECT_EQ(drive.Requests()[0], (Bytes{0x01, 0x03, 0x50, 0x00, 0x00, 0x01, 0x95, 0x0A}));
}

// Station 7 is set on both sides, so the read must go to the configured station. The values cover
// zero, a positive number, all ones and the sign bit, displayed as 16-bit signed: 0xFFFF shows -1
// and 0x8000 shows -32768.
TEST_F(DataShowTest, GoodRepliesShowAsSignedDecimalAndStayWhenStopped)
{
    g_StationNumber = 7;
    drive.SetStation(7);
    drive.SetRegister(0x1000, 0);
    drive.SetRegister(0x1001, 1234);
    drive.SetRegister(0x1002, 0xFFFF);
    drive.SetRegister(0x1003, 0x8000);
    MakeView(0);
    ASSERT_TRUE(PollUntil(*view, [&] { return !shown[3].empty(); }));
    EXPECT_EQ(drive.Requests()[0], Frame({7, 0x03, 0x10, 0x00, 0, 1}));
    const QString expected[4] = {"0", "1234", "-1", "-32768"};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(shown[row].front(), expected[row]) << row;
        EXPECT_EQ(view->ValueText(row), expected[row]) << row;
    }
    // The displayed values are still there after more events run, and no box appeared.
    toolstest::RunEventsFor(30);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(view->ValueText(row), expected[row]) << row;
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(DataShowTest, AFailedReadShowsDashesNeitherTheLastValueNorZero)
{
    drive.SetRegister(0x1001, 100);
    // The drive's thread may still answer a late request after this body: the handler owns its count.
    auto row2Reads = std::make_shared<std::atomic<int>>(0);
    // Only the second read of 0x1001 goes unanswered. Every other read gets a two-byte reply
    // holding the register's value.
    drive.SetHandler(0x03, [this, row2Reads](const Bytes& r) -> std::optional<Bytes> {
        const int reg = (r[2] << 8) | r[3];
        if (reg == 0x1001 && ++*row2Reads == 2)
            return std::nullopt;
        const uint16_t v = drive.Register(reg);
        return Bytes{r[0], 0x03, 0x02, static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    });
    MakeView(0);
    // The default reply wait, so that only the lost reply is one on a loaded host; the read after
    // it waits up to ten reply waits.
    ASSERT_TRUE(PollUntil(*view, [&] { return shown[1].size() >= 3; }, 20000));
    // Row 1 shows its value, then dashes for the lost read, then the value again on the next
    // round.
    EXPECT_EQ(shown[1][0], "100");
    EXPECT_EQ(shown[1][1], "----");
    EXPECT_EQ(shown[1][2], "100");
    // The next row's read cannot tell its reply from the lost one: dashes; after it, in step again.
    ASSERT_GE(shown[2].size(), 2u);
    EXPECT_EQ(shown[2][1], "----");
    // With its one dashed entry removed, every row-2 text is the register's 0, so the row
    // recovered.
    shown[2].erase(shown[2].begin() + 1);
    for (const QString& text : shown[2])
        EXPECT_EQ(text, "0");
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(DataShowTest, ASilentDriveShowsDashesUntilTheErrorLimitEndsTheWorker)
{
    // The 10 ms reply wait keeps each of the failed reads short.
    drive.SetStation(9);  // no answer to station 1
    g_ReplyWaitBudgetMs = 10;
    MakeView(0);
    Start();
    // The quiet-write-errors mark is set while the worker runs, and it is put back to 0 when the
    // worker ends.
    EXPECT_EQ(g_QuietWriteErrors, 1);
    ASSERT_TRUE(WaitUntil([&] { return !view->IsWorkerRunning(); }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.Texts(), QStringList{"0x03指令数据校验出错！"});
    EXPECT_EQ(g_MonitorRunning, 0);
    EXPECT_EQ(g_QuietWriteErrors, 0);
    // Exactly 50 requests went out, the same as the error limit of 50 that the view sets.
    EXPECT_EQ(RequestsOnceIdle(50), 50u);
    // The values stay on screen: every row shows its failed read.
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(view->ValueText(row), "----") << row;
        for (const QString& text : shown[row])
            EXPECT_EQ(text, "----") << row;
    }
    // No port lease is left once the worker has ended.
    EXPECT_EQ(PortLeaseCount(), 0);
}

// The output window starts on tab 2, so the checks can see that Start switches it to tab 0 and
// writes its line to tab 1.
TEST_F(DataShowTest, StartStopStart)
{
    COutputWnd outputWnd;
    outputWnd.SetActiveTab(2);
    drive.SetRegister(0x1000, 42);
    MakeView(0);
    Start();
    EXPECT_EQ(g_MonitorRunning, 1);
    EXPECT_EQ(outputWnd.m_wndTabs->currentIndex(), 0);
    EXPECT_EQ(output.LinesOfTab(1), QStringList{"------ 参数监测开始运行... ------"});
    ASSERT_TRUE(WaitUntil([&] { return !shown[3].empty(); }));

    // Stop clears the flag and logs its line at once. The worker ends a little later; after that
    // nothing more is sent and the last value stays on screen.
    view->OnStartStop(CDataShow::ID_STOP);
    EXPECT_EQ(g_MonitorRunning, 0);
    EXPECT_EQ(output.LinesOfTab(1),
              (QStringList{"------ 参数监测开始运行... ------", "------ 参数监测关闭... ------"}));
    ASSERT_TRUE(WaitUntil([&] { return !view->IsWorkerRunning(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(toolstest::NothingMoreSent(drive, 60));
    EXPECT_EQ(view->ValueText(0), "42");

    // Started again: a fresh worker, never two.
    shown[0].clear();
    Start();
    ASSERT_TRUE(WaitUntil([&] { return !shown[0].empty(); }));
    EXPECT_EQ(shown[0].front(), "42");
    // One lease during the second run shows that the first worker gave its lease back.
    EXPECT_EQ(PortLeaseCount(), 1);
    StopAndJoin();
    EXPECT_EQ(PortLeaseCount(), 0);
}

// The drive delays each reply by 40 ms and the start pause is 200 ms. A start right after a stop
// must wait for the old worker and then pause, so the call itself takes at least 200 ms.
TEST_F(DataShowTest, AStartAtOnceAfterAStopWaitsForTheOldWorkerAndStartsThePauseLater)
{
    g_DataShowStartPauseMs = 200;
    g_ReplyWaitBudgetMs = 100;
    // A slow drive: the old worker is inside a read when it is told to stop.
    sim::Fault slow;
    slow.kind = sim::FaultKind::Delay;
    slow.pauseMs = 40;
    slow.repeat = -1;
    drive.AddFault(slow);
    MakeView(0);
    Start();
    ASSERT_TRUE(drive.WaitForRequests(2, 5000));

    view->OnStartStop(CDataShow::ID_STOP);
    const double pressed = NowMs();
    view->OnStartStop(CDataShow::ID_START);
    ASSERT_TRUE(view->IsWorkerRunning());
    EXPECT_GE(NowMs() - pressed, 200.0);
    EXPECT_EQ(PortLeaseCount(), 1);
    EXPECT_EQ(g_MonitorRunning, 1);
    const size_t before = drive.Requests().size();
    ASSERT_TRUE(drive.WaitForRequests(before + 1, 5000));
    // Nothing goes out in the pause: the old worker had ended, the new one starts after it.
    const std::vector<double> times = drive.RequestTimes();
    bool newRun = false;
    for (double t : times) {
        EXPECT_FALSE(t > pressed + 20 && t < pressed + 200) << t - pressed;
        newRun = newRun || t >= pressed + 200;
    }
    EXPECT_TRUE(newRun);
    StopAndJoin();
    EXPECT_EQ(PortLeaseCount(), 0);
}

// linkType, connected and monitorRunning set up the line before Start; box and line are the
// expected box text and tab-1 line.
struct GuardCase {
    const char* name;
    int linkType;
    int connected;
    int monitorRunning;
    const char* box;   // nullptr: none
    const char* line;  // on tab 1; nullptr: none
};
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

class DataShowGuards : public DataShowTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(DataShowGuards, RefuseWithoutStartingAWorker)
{
    const GuardCase& c = GetParam();
    COutputWnd outputWnd;
    outputWnd.SetActiveTab(2);
    MakeView(0);
    toolstest::SetLineForGuard(c.linkType, c.connected, LineUser::Monitor, c.monitorRunning);
    view->OnStartStop(CDataShow::ID_START);
    EXPECT_FALSE(view->IsWorkerRunning());
    EXPECT_EQ(boxes.Texts(), toolstest::TextOrNone(c.box));
    EXPECT_EQ(output.LinesOfTab(1), toolstest::TextOrNone(c.line));
    // The output window moves to tab 0 only when a line is written.
    EXPECT_EQ(outputWnd.m_wndTabs->currentIndex(), c.line ? 0 : 2);
    EXPECT_EQ(g_MonitorRunning, c.monitorRunning);
    EXPECT_EQ(g_QuietWriteErrors, 0);
    toolstest::ExpectNothingSentAndRelease(drive, LineUser::Monitor);
}

// A running monitor is refused with a box whatever the link, even before the link checks. Link
// type 1 (the ethernet case) refuses silently. A serial link that is not connected only logs a
// line on tab 1.
INSTANTIATE_TEST_SUITE_P(
    Tools, DataShowGuards,
    ::testing::Values(GuardCase{"monitorRunning", 0, 1, 1, "参数监测正在进行数据收发！", nullptr},
                      GuardCase{"monitorRunningBeforeTheLink", 1, 0, 1, "参数监测正在进行数据收发！", nullptr},
                      GuardCase{"ethernet", 1, 1, 0, nullptr, nullptr},
                      GuardCase{"notConnected", 0, 0, 0, nullptr, "========== 串口连接有误，请检查线路和设置！=========="}),
    [](const auto& info) { return std::string(info.param.name); });

// The monitor claim is made after the view exists and without Start. Stop logs its line but leaves
// that claim and its flag as they are.
TEST_F(DataShowTest, StopLeavesAnotherMonitorsFlagAlone)
{
    MakeView(0);
    LinkSession::Instance().Claim(LineUser::Monitor);  // another monitor's worker
    view->OnStartStop(CDataShow::ID_STOP);
    EXPECT_EQ(g_MonitorRunning, 1);
    EXPECT_EQ(output.LinesOfTab(1), QStringList{"------ 参数监测关闭... ------"});
    LinkSession::Instance().Release(LineUser::Monitor);
}

TEST_F(DataShowTest, DestroyingTheViewDuringAReadJoinsItsWorker)
{
    drive.SetStation(9);
    // A station that never answers and a 300 ms reply wait keep the worker inside a read when the
    // view is destroyed.
    g_ReplyWaitBudgetMs = 300;
    MakeView(0);
    Start();
    ASSERT_TRUE(drive.WaitForRequests(1, 5000));
    // The worker waits for the reply that does not come.
    view.reset();
    toolstest::ExpectMonitorEnded();
    EXPECT_TRUE(toolstest::NothingMoreSent(drive, 60));
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

// Closing the port under a running worker ends it. The monitor flag, the quiet mark and the lease
// are all cleared, and row 2 keeps 77.
TEST_F(DataShowTest, ClosingThePortEndsTheWorkerAndTheValuesStay)
{
    drive.SetRegister(0x1002, 77);
    MakeView(0);
    Start();
    ASSERT_TRUE(WaitUntil([&] { return !shown[2].empty(); }));
    g_SerialPort.CloseComPort();
    ASSERT_TRUE(WaitUntil([&] { return !view->IsWorkerRunning(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(g_MonitorRunning, 0);
    EXPECT_EQ(g_QuietWriteErrors, 0);
    EXPECT_EQ(view->ValueText(2), "77");
    EXPECT_EQ(PortLeaseCount(), 0);
}

// The parameter is the quiet mark's value before Start.
class DataShowQuietMark : public DataShowTest, public ::testing::WithParamInterface<int> {};

// Whether the mark was 0 or 1 before, the worker sets it to 1 and puts the earlier value back on
// stop. Destroying the view afterwards does not change it again.
TEST_P(DataShowQuietMark, IsPutBackWhenTheWorkerEnds)
{
    const int before = GetParam();
    LinkSession::Instance().SetQuietWrites(before);
    MakeView(0);
    Start();
    EXPECT_EQ(g_QuietWriteErrors, 1);
    ASSERT_TRUE(drive.WaitForRequests(4, 5000));
    StopAndJoin();
    EXPECT_EQ(g_QuietWriteErrors, before);
    view.reset();
    EXPECT_EQ(g_QuietWriteErrors, before);
    // Cleared so the next test starts unmarked.
    LinkSession::Instance().SetQuietWrites(0);
}

INSTANTIATE_TEST_SUITE_P(Tools, DataShowQuietMark, ::testing::Values(0, 1));

TEST_F(DataShowTest, AFrameHandedOverWhileRunningGoesOutWhenTheWorkerEnds)
{
    MakeView(0);
    Start();
    ASSERT_TRUE(drive.WaitForRequests(4, 5000));
    const Bytes servoOff = Frame({1, 0x06, 0x00, 0x38, 0x00, 0x00});
    // The register is set to 1 first, so its return to 0 shows the queued write took effect.
    drive.SetRegister(0x38, 1);
    // 8 is the length of the frame handed to the slot.
    g_QueuedFrame.Put(servoOff.data(), 8, 0);
    StopAndJoin();
    EXPECT_FALSE(g_QueuedFrame.IsPending());
    // Sent before the worker ended; the simulator takes it off the line a moment later.
    ASSERT_TRUE(WaitUntil([&] { return !toolstest::Writes(drive.Requests()).empty(); }));
    EXPECT_EQ(toolstest::Writes(drive.Requests()), std::vector<Bytes>{servoOff});
    ASSERT_TRUE(WaitUntil([&] { return drive.Register(0x38) == 0; }));
}

// Moving g_CurrentViewIndex off 4, the index the view set, stops the requests without ending the
// worker. Back at 4, the reads resume.
TEST_F(DataShowTest, ItReadsOnlyWhileItsViewKindIsCurrent)
{
    MakeView(0);
    Start();
    ASSERT_TRUE(drive.WaitForRequests(4, 5000));
    g_CurrentViewIndex = 1;
    toolstest::RunEventsFor(80);
    // The request count once requests stop arriving.
    const size_t idle = RequestsOnceIdle();
    toolstest::RunEventsFor(80);
    EXPECT_EQ(drive.Requests().size(), idle);
    EXPECT_TRUE(view->IsWorkerRunning());
    g_CurrentViewIndex = 4;
    ASSERT_TRUE(drive.WaitForRequests(idle + 4, 5000));
    StopAndJoin();
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

} // namespace
