// The position control view and the internal position control view against the drive simulator:
// their field tables, the 0x06 write with its log lines and refusals (link, empty edit, range),
// the read-all on its worker (order, values, "******", the read register, progress, bounded on a
// silent drive, joined when the view goes), and the position control marks.
#include "app/mainfrm.h"
#include "link/linksession.h"
#include "core/programstate.h"
#include "common/linkfixture.h"
#include "common/processguard.h"
#include "scope/scopestate.h"
#include "tools/innerposctrlview.h"
#include "tools/posctrlview.h"
#include "tools/toolframes.h"
#include "toolstest.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using sim::Bytes;
using toolstest::Frame;
using toolstest::WaitUntil;

// Text of the box shown when a typed value falls outside what a 0x06 write can carry; the range
// cases below show the accepted span is -32768 through 65535.
const QString kOutOfRange = QStringLiteral("输入数据不在范围内，请重新输入！");
// Text of the box shown when a write or a read-all is asked for while g_SerialConnected is 0.
const QString kNotConnected = QStringLiteral("未建立通讯连接！");

// Enter in an edit, as the engineer presses it.
void PressEnter(QLineEdit* edit)
{
    // sendEvent delivers the key press synchronously, so any write the edit triggers has finished
    // before PressEnter returns, and the tests can check the drive straight afterwards.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &press);
}

// Replaces the whole text rather than appending, then presses Enter, so each call is one complete
// entry.
void Type(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    PressEnter(edit);
}

// ---- Tables -------------------------------------------------------------------------------------------

TEST(PosCtrlTables, TheTwentyFourEditsAndTheirRegistersInReadOrder)
{
    // The table holds 24 fields, one per edit id 5 to 28. Edit 29 is the free edit that is fed
    // from the register list and is not part of this table.
    const auto& fields = tools::PosCtrlFields();
    const int ids[] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28};
    // Register of each edit in the order a read-all visits them, which is not ascending: 0xAD,
    // 0xAE and 0xAF sit between 0x0F and 0x10.
    const uint16_t regs[] = {0x0E, 0x2E, 0x14, 0x0F, 0xAD, 0xAE, 0xAF, 0x10, 0x19, 0x17, 0x11, 0x20,
                             0x12, 0x13, 0x1B, 0x1C, 0x09, 0x2D, 0x21, 0x25, 0x2A, 0x2B, 0x2C, 0x1A};
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i].id, ids[i]) << i;
        EXPECT_EQ(fields[i].reg, regs[i]) << i;
        // The label names the register.
        EXPECT_EQ(QString::fromLatin1(fields[i].label), "Fn_" + QStringLiteral("%1").arg(regs[i], 2, 16, QChar('0')).toUpper());
    }
    // Only the first and last descriptions are pinned; together with the size check they fix both
    // ends of the table.
    EXPECT_STREQ(fields[0].description, "转速取反-速度/位置");
    EXPECT_STREQ(fields[23].description, "最大电流给定");
    // The list names are lower-case and unpadded (0 gives "Fn_0", 0xAD gives "Fn_ad"), unlike the
    // field labels, which are upper-case and two digits wide. Its 256 entries make the list index
    // equal to the register number.
    const QStringList names = tools::PosCtrlRegisterNames();
    ASSERT_EQ(names.size(), 256);
    EXPECT_EQ(names[0], "Fn_0");
    EXPECT_EQ(names[0xAD], "Fn_ad");
    EXPECT_EQ(names[0xFF], "Fn_ff");
}

// Fields 1 to 8 map onto the eight path registers from 0x100, and fields 9 to 24 onto 0x200 to
// 0x20F. Out-of-range field numbers give -1. A path label is 0x100 + (path-1)*8 + row, so path 32,
// row 7 gives 0x100 + 248 + 7 = 0x1FF. Paths 0 and 33 give an empty label.
TEST(PosCtrlTables, InnerPositionRegistersAndPathLabels)
{
    for (int j = 1; j <= 8; ++j)
        EXPECT_EQ(tools::InnerPosFieldRegister(j), 0x100 + j - 1);
    for (int j = 9; j <= 24; ++j)
        EXPECT_EQ(tools::InnerPosFieldRegister(j), 0x200 + j - 9);
    EXPECT_EQ(tools::InnerPosFieldRegister(0), -1);
    EXPECT_EQ(tools::InnerPosFieldRegister(25), -1);
    EXPECT_EQ(tools::InnerPosPathLabel(1, 0), "Fn_100");
    EXPECT_EQ(tools::InnerPosPathLabel(1, 7), "Fn_107");
    EXPECT_EQ(tools::InnerPosPathLabel(2, 0), "Fn_108");
    EXPECT_EQ(tools::InnerPosPathLabel(2, 7), "Fn_10F");
    EXPECT_EQ(tools::InnerPosPathLabel(32, 0), "Fn_1F8");
    EXPECT_EQ(tools::InnerPosPathLabel(32, 7), "Fn_1FF");
    EXPECT_EQ(tools::InnerPosPathLabel(0, 0), "");
    EXPECT_EQ(tools::InnerPosPathLabel(33, 0), "");
}

// ---- The position control view --------------------------------------------------------------------

class PosCtrlViewTest : public SimLinkTest {
protected:
    // Every test starts with the link marked as connected, so the refusals for a missing link are
    // only exercised where a test clears the mark itself.
    void SetUp() override
    {
        SimLinkTest::SetUp();
        g_SerialConnected = 1;
    }
    // The views are destroyed before the base fixture tears down the simulated link, so their
    // destructors, which clear g_PosCtrlActive and stop the reader, still have the link to work
    // against.
    void TearDown() override
    {
        view.reset();
        inner.reset();
        SimLinkTest::TearDown();
    }
    // OnInitialUpdate is what builds the edits and sets the marks; a view that is only constructed
    // is not tested here.
    void MakeView()
    {
        view = std::make_unique<CPosCtrlView>();
        view->OnInitialUpdate();
    }
    void MakeInner()
    {
        inner = std::make_unique<InnerPosCtrlView>();
        inner->OnInitialUpdate();
    }
    std::unique_ptr<CPosCtrlView> view;
    std::unique_ptr<InnerPosCtrlView> inner;
};

// The view forces the error limit to 2 whatever the session was given, and it resets a stale field
// index (7 here) to 0. It creates edits 5 to 29, which is 25 edits. The inner view, by contrast,
// leaves the limit at 50.
TEST_F(PosCtrlViewTest, TheViewMarksItselfAndSetsTheErrorLimit)
{
    LinkSession::Instance().LimitBadReplies(50);
    g_PosCtrlFieldIndex = 7;
    MakeView();
    EXPECT_EQ(g_PosCtrlActive, 1);
    EXPECT_EQ(g_ErrorLimit, 2);
    EXPECT_EQ(g_PosCtrlFieldIndex, 0);
    for (int id = 5; id <= 29; ++id)
        ASSERT_NE(view->Edit(id), nullptr) << id;
    EXPECT_EQ(view->RegisterList()->count(), 256);
    EXPECT_EQ(view->RegisterList()->currentIndex(), 0);
    EXPECT_FALSE(view->ReadProgress()->isVisible());
    view.reset();
    EXPECT_EQ(g_PosCtrlActive, 0);
}

// 1000 is 0x03E8, so the request is station 1, function 0x06, register 0x00AD, value 03 E8,
// followed by the CRC. The field index recorded is 6 for edit 9, and the free edit below gives 26
// for edit 29.
TEST_F(PosCtrlViewTest, EnterWritesTheRegisterAndLogsTheEcho)
{
    MakeView();
    COutputWnd outputWnd;
    outputWnd.SetActiveTab(0);
    Type(view->Edit(9), "1000");  // Fn_AD
    EXPECT_EQ(g_PosCtrlFieldIndex, 6);
    EXPECT_EQ(drive.Requests(), std::vector<Bytes>{(Bytes{0x01, 0x06, 0x00, 0xAD, 0x03, 0xE8, 0x18, 0x95})});
    EXPECT_EQ(drive.Register(0xAD), 1000);
    EXPECT_EQ(output.LinesOfTab(2), (QStringList{"写入：Fn_ad  >>  1000", "正确写入^_^"}));
    QCoreApplication::processEvents();
    // After the posted events run, the output window is expected on tab 1, while the log lines
    // themselves went to tab 2.
    EXPECT_EQ(outputWnd.m_wndTabs->currentIndex(), 1);
    EXPECT_EQ(g_ReplyPending, 0);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(PosCtrlViewTest, AMissingOrWrongEchoIsReportedAndNotCounted)
{
    // The handler drops the request's last two bytes, the CRC, and flips the low bit of the value,
    // so the drive answers with an echo that no longer matches what was written.
    drive.SetHandler(0x06, [](const Bytes& r) -> std::optional<Bytes> {
        Bytes echo(r.begin(), r.end() - 2);
        echo[5] ^= 0x01;  // not the value written
        return echo;
    });
    MakeView();
    Type(view->Edit(14), "2500");  // Fn_17
    EXPECT_EQ(output.LinesOfTab(2), (QStringList{"写入：Fn_17  >>  2500", "参数写入异常！"}));
    EXPECT_EQ(g_ErrorCount, 0);
    // Station 9 makes the drive ignore requests for station 1. The second write therefore gets no
    // echo at all, and the short 20 ms budget keeps the wait brief. Both a wrong echo and a
    // missing one give the same log line and leave g_ErrorCount at 0.
    drive.SetStation(9);
    g_ReplyWaitBudgetMs = 20;
    output.Clear();
    Type(view->Edit(14), "2500");
    EXPECT_EQ(output.LinesOfTab(2), (QStringList{"写入：Fn_17  >>  2500", "参数写入异常！"}));
    EXPECT_EQ(g_ErrorCount, 0);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(PosCtrlViewTest, TheFreeEditWritesTheRegisterOfTheList)
{
    MakeView();
    // Index 0xFF of the list is register 0xFF. Typing -1 sends it as FF FF, the 16-bit two's
    // complement form of -1.
    view->RegisterList()->setCurrentIndex(0xFF);
    Type(view->Edit(29), "-1");
    EXPECT_EQ(g_PosCtrlFieldIndex, 26);
    EXPECT_EQ(drive.Requests(), std::vector<Bytes>{(Bytes{0x01, 0x06, 0x00, 0xFF, 0xFF, 0xFF, 0xB8, 0x4A})});
    EXPECT_EQ(output.LinesOfTab(2), (QStringList{"写入：Fn_ff  >>  -1", "正确写入^_^"}));
}

struct RangeCase {
    const char* text;
    bool written;
    uint16_t word;  // what goes out when written
};
class PosCtrlRange : public PosCtrlViewTest, public ::testing::WithParamInterface<RangeCase> {};

// g_TriggerValue is set far outside any case's outcome, so a check made against it instead of the
// typed text would change the result. "12ab" is written as 12, which shows that the leading digits
// are taken. "abc" and "-" carry no digits and are refused like the values out of range.
TEST_P(PosCtrlRange, TheTypedValueIsCheckedNotTheTriggerValue)
{
    const RangeCase& c = GetParam();
    g_TriggerValue = 9000;  // the scope's: it plays no part
    MakeView();
    Type(view->Edit(5), QString::fromLatin1(c.text));  // Fn_0E
    if (c.written) {
        EXPECT_TRUE(boxes.Texts().isEmpty());
        EXPECT_EQ(drive.Requests(), std::vector<Bytes>{Frame({1, 6, 0x00, 0x0E, uint8_t(c.word >> 8), uint8_t(c.word)})});
        EXPECT_EQ(drive.Register(0x0E), c.word);
    } else {
        EXPECT_EQ(boxes.Texts(), QStringList{kOutOfRange});
        EXPECT_TRUE(output.Lines().empty());
        // Events are run for a while after the refusal, so a write queued in spite of it would
        // still reach the drive before the check.
        toolstest::RunEventsFor(30);
        EXPECT_TRUE(drive.Requests().empty());
    }
}

// The bounds are 65535 and -32768, and -32768 goes out as 0x8000. One past either bound is
// refused, as is 70000.
INSTANTIATE_TEST_SUITE_P(Tools, PosCtrlRange,
                         ::testing::Values(RangeCase{"65535", true, 0xFFFF}, RangeCase{"-32768", true, 0x8000},
                                           RangeCase{"0", true, 0}, RangeCase{"12ab", true, 12},
                                           RangeCase{"65536", false, 0}, RangeCase{"-32769", false, 0},
                                           RangeCase{"70000", false, 0}, RangeCase{"abc", false, 0},
                                           RangeCase{"-", false, 0}));

TEST_F(PosCtrlViewTest, AnEmptyEditOrNoLinkWritesNothing)
{
    MakeView();
    // An empty edit is dropped silently: no box and no log line.
    Type(view->Edit(9), "");
    EXPECT_TRUE(boxes.Texts().isEmpty());
    EXPECT_TRUE(output.Lines().empty());

    // With no link, both a write and a read-all raise the not-connected box, one each.
    g_SerialConnected = 0;
    Type(view->Edit(9), "5");
    EXPECT_EQ(boxes.Texts(), QStringList{kNotConnected});
    view->OnReadAll();
    EXPECT_EQ(boxes.Texts(), (QStringList{kNotConnected, kNotConnected}));

    boxes.Clear();
    // Link type 1 with a connection marked gives neither a box nor a request, and no reader starts
    // for either action.
    g_LinkType = 1;
    g_SerialConnected = 1;
    Type(view->Edit(9), "5");
    view->OnReadAll();
    EXPECT_TRUE(boxes.Texts().isEmpty());
    EXPECT_TRUE(output.Lines().empty());
    EXPECT_FALSE(view->IsReading());
    toolstest::RunEventsFor(30);
    EXPECT_TRUE(drive.Requests().empty());
}

TEST_F(PosCtrlViewTest, ReadAllFillsEveryEditInOrderOnAWorker)
{
    const auto& fields = tools::PosCtrlFields();
    for (size_t i = 0; i < fields.size(); ++i)
        drive.SetRegister(fields[i].reg, static_cast<uint16_t>(100 + i));
    // 0xFFFF in 0x0E is expected to show as "-1", so values are displayed as signed 16-bit
    // numbers.
    drive.SetRegister(0x0E, 0xFFFF);
    drive.SetRegister(0x30, 4321);
    MakeView();
    view->RegisterList()->setCurrentIndex(0x30);
    // A stale read register of an earlier read must not make these reads rated values.
    g_ReadRegister = 5;
    // These rated values must survive the read unchanged. Only g_ReadRegister and g_LastReadValue
    // move, and they end on the last register read, 0x30, with its value 4321.
    g_RatedCurrent = 4.8;
    g_RatedSpeed = 3000;
    view->OnReadAll();
    EXPECT_TRUE(view->IsReading());
    EXPECT_FALSE(view->ReadProgress()->isHidden());
    // The progress maximum is 25: the 24 table fields plus the listed register.
    EXPECT_EQ(view->ReadProgress()->maximum(), 25);
    // OnReadAll returns at once and the reads run on a worker. The test waits both for the reader
    // to end and for the progress bar to hide.
    ASSERT_TRUE(WaitUntil([&] { return !view->IsReading() && view->ReadProgress()->isHidden(); }));

    std::vector<Bytes> expected;
    for (const auto& field : fields)
        expected.push_back(Frame({1, 3, 0x00, static_cast<uint8_t>(field.reg), 0, 1}));
    expected.push_back(Frame({1, 3, 0x00, 0x30, 0, 1}));
    EXPECT_EQ(drive.Requests(), expected);
    // The first frame is written out in full, with its CRC E5 C9, to pin the wire form of a
    // single-word read of 0x0E.
    EXPECT_EQ(drive.Requests().front(), (Bytes{0x01, 0x03, 0x00, 0x0E, 0x00, 0x01, 0xE5, 0xC9}));
    EXPECT_EQ(view->Edit(5)->text(), "-1");
    for (size_t i = 1; i < fields.size(); ++i)
        EXPECT_EQ(view->Edit(fields[i].id)->text(), QString::number(100 + i)) << fields[i].label;
    EXPECT_EQ(view->Edit(29)->text(), "4321");
    EXPECT_EQ(g_ReadRegister, 0x30);
    EXPECT_DOUBLE_EQ(g_RatedCurrent.load(), 4.8);
    EXPECT_EQ(g_RatedSpeed, 3000);
    EXPECT_EQ(g_LastReadValue, 4321);
    EXPECT_EQ(g_ExchangeRunning, 0);
    EXPECT_EQ(PortLeaseCount(), 0);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

// When the listed register is one of the table's own, 0x0E here, it is still read a 25th time. Its
// value goes to that register's edit, and the free edit keeps its text.
TEST_F(PosCtrlViewTest, AListedRegisterOfTheTableLandsInItsOwnEdit)
{
    drive.SetRegister(0x0E, 7);
    MakeView();
    view->RegisterList()->setCurrentIndex(0x0E);
    view->Edit(29)->setText("keep");
    view->OnReadAll();
    ASSERT_TRUE(WaitUntil([&] { return !view->IsReading() && view->ReadProgress()->isHidden(); }));
    EXPECT_EQ(drive.Requests().size(), 25u);
    EXPECT_EQ(drive.Requests().back(), Frame({1, 3, 0x00, 0x0E, 0, 1}));
    EXPECT_EQ(view->Edit(5)->text(), "7");
    EXPECT_EQ(view->Edit(29)->text(), "keep");
}

TEST_F(PosCtrlViewTest, ASilentDriveShowsStarsInBoundedTimeWithoutFreezingTheWindow)
{
    // The drive answers a different station, so every read runs out its 30 ms budget.
    drive.SetStation(9);
    g_ReplyWaitBudgetMs = 30;
    MakeView();
    QElapsedTimer clock;
    clock.start();
    view->OnReadAll();
    EXPECT_LT(clock.elapsed(), 100);  // the GUI thread goes on at once
    ASSERT_TRUE(WaitUntil([&] { return !view->IsReading(); }, 10000));
    const qint64 readMs = clock.elapsed();
    QCoreApplication::processEvents();
    // 25 reads, each bounded by the reply wait; the error limit of 2 does not cut them short.
    EXPECT_EQ(RequestsOnceIdle(25), 25u);
    for (int id = 5; id <= 29; ++id)
        EXPECT_EQ(view->Edit(id)->text(), CPosCtrlBase::FailedReadText()) << id;
    // The bound is 25 reads times 100 ms of budget, margin and pause, plus 2000 ms of slack, which
    // comes to 4500 ms.
    EXPECT_LT(readMs, 25 * (30 + 10 + 60) + 2000);
    // No stop box while a position control view exists.
    EXPECT_TRUE(boxes.Texts().isEmpty());
    EXPECT_EQ(g_ExchangeRunning, 0);
}

TEST_F(PosCtrlViewTest, WhileReadAllRunsAWriteIsRefusedAndTheBusyRuleHolds)
{
    drive.SetStation(9);
    g_ReplyWaitBudgetMs = 100;
    MakeView();
    view->OnReadAll();
    // While the reader runs, g_ExchangeRunning is 1 and RefuseIfBusy reports busy. The boxes it
    // raises are cleared so that the checks after it see only what the write and the second
    // read-all produce.
    ASSERT_TRUE(view->IsReading());
    EXPECT_EQ(g_ExchangeRunning, 1);
    EXPECT_TRUE(RefuseIfBusy());
    boxes.Clear();
    Type(view->Edit(9), "5");
    view->OnReadAll();  // a second read-all neither
    // StopWorkers joins the reader. After that the port lease count is back to 0, and no 0x06
    // request was ever sent.
    view->StopWorkers();
    EXPECT_FALSE(view->IsReading());
    EXPECT_EQ(PortLeaseCount(), 0);
    EXPECT_TRUE(toolstest::OfFunction(drive.Requests(), 0x06).empty());
    EXPECT_EQ(g_ExchangeRunning, 0);
}

TEST_F(PosCtrlViewTest, TheViewGoingDuringReadAllJoinsItsWorker)
{
    g_ReplyWaitBudgetMs = 100;
    drive.SetStation(9);
    MakeView();
    view->OnReadAll();
    // The view is destroyed only once the first request is on the wire, so the worker is caught
    // mid-read. Nothing may be sent during the 150 ms after the destructor returns.
    ASSERT_TRUE(drive.WaitForRequests(1, 2000));
    view.reset();
    EXPECT_EQ(PortLeaseCount(), 0);
    EXPECT_EQ(g_PosCtrlActive, 0);
    EXPECT_TRUE(toolstest::NothingMoreSent(drive, 150));
}

// ---- Replies out of step ------------------------------------------------------------------------

// The edits of a read-all in their order, each with the register it shows.
std::vector<std::pair<uint16_t, QLineEdit*>> ReadOrder(CMainFrame& frame)
{
    // For the position view the order is the 24 table fields followed by the free edit, which
    // carries the list's current register. For the inner view it is edits 2 to 25, and edit id
    // mapped to field id-1 gives its register.
    std::vector<std::pair<uint16_t, QLineEdit*>> order;
    if (auto* view = frame.GetWorkView<CPosCtrlView>()) {
        for (const auto& field : tools::PosCtrlFields())
            order.emplace_back(field.reg, view->Edit(field.id));
        order.emplace_back(static_cast<uint16_t>(view->RegisterList()->currentIndex()), view->Edit(29));
    } else if (auto* inner = frame.GetWorkView<InnerPosCtrlView>()) {
        for (int id = 2; id <= 25; ++id)
            order.emplace_back(static_cast<uint16_t>(tools::InnerPosFieldRegister(id - 1)), inner->Edit(id));
    }
    return order;
}

struct OutOfStepCase {
    const char* name;
    unsigned viewId;
    // With late = 2 the pass fault lets reads 0 and 1 through, so the delay falls on read 2 and
    // the silence on read 3.
    size_t late;  // the read whose reply comes after the read gave up; the next one's never comes
};
void PrintTo(const OutOfStepCase& c, std::ostream* os) { *os << c.name; }

class PosCtrlOutOfStep : public PosCtrlViewTest, public ::testing::WithParamInterface<OutOfStepCase> {};

// As with an independent peer: Fn_14's reply comes late and Fn_0F's never (inner view: 0x102 and
// 0x103). Every edit shows the value of its own register or the failure mark, never the late one.
TEST_P(PosCtrlOutOfStep, ALateReplyIsNeverShownUnderTheNextRegister)
{
    const OutOfStepCase& c = GetParam();
    const ProfileGuard profileGuard;  // the frame stores its look in the profile
    CMainFrame frame;
    ASSERT_TRUE(frame.SwitchView(c.viewId));
    auto* view = frame.GetWorkView<CPosCtrlBase>();
    ASSERT_NE(view, nullptr);
    const auto order = ReadOrder(frame);
    ASSERT_GT(order.size(), c.late + 1);
    for (size_t i = 0; i < order.size(); ++i)
        drive.SetRegister(order[i].first, static_cast<uint16_t>(1000 + 7 * i));
    g_ReplyWaitBudgetMs = 100;
    // The late reply lands in the wait of the next read: after this read's wait and the pauses.
    sim::Fault pass = sim::FaultOf(sim::FaultKind::Pass, static_cast<int>(c.late));
    sim::Fault late = sim::FaultOf(sim::FaultKind::Delay);
    // 160 ms is longer than the 100 ms reply budget, so read 2 gives up first and its reply
    // arrives during the wait of read 3, whose own reply never comes.
    late.pauseMs = 160;
    if (c.late > 0)
        drive.AddFault(pass);
    drive.AddFault(late);
    drive.AddFault(sim::FaultOf(sim::FaultKind::Silent));

    view->OnReadAll();
    ASSERT_TRUE(WaitUntil([&] { return !view->IsReading() && view->ReadProgress()->isHidden(); }, 20000));
    EXPECT_EQ(drive.Requests().size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const QString text = order[i].second->text();
        // Each edit may show only its own register's value or the failure mark. The late reply of
        // read 2 must never appear under read 3.
        EXPECT_TRUE(text == QString::number(1000 + 7 * i) || text == CPosCtrlBase::FailedReadText())
            << "register " << std::hex << order[i].first << " shows " << text.toStdString();
    }
    EXPECT_EQ(order[c.late].second->text(), CPosCtrlBase::FailedReadText());
    EXPECT_EQ(order[c.late + 1].second->text(), CPosCtrlBase::FailedReadText());
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Tools, PosCtrlOutOfStep,
                         ::testing::Values(OutOfStepCase{"positionFn14ThenFn0F", 368, 2},
                                           OutOfStepCase{"innerPosition102Then103", 369, 2}),
                         [](const ::testing::TestParamInfo<OutOfStepCase>& info) { return std::string(info.param.name); });

// ---- The internal position control view ------------------------------------------------------------

TEST_F(PosCtrlViewTest, InnerViewWritesSixteenBitRegisters)
{
    LinkSession::Instance().LimitBadReplies(50);
    MakeInner();
    EXPECT_EQ(g_PosCtrlActive, 1);
    EXPECT_EQ(g_ErrorLimit, 50);
    // Edit 20 is field 19, and 0x200 + 19 - 9 = 0x20A. -5 goes out as FF FB, and the field index
    // recorded is 19, which is the edit id minus 1.
    Type(inner->Edit(20), "-5");  // 0x20A
    EXPECT_EQ(g_InnerPosFieldIndex, 19);
    EXPECT_EQ(drive.Requests(), std::vector<Bytes>{(Bytes{0x01, 0x06, 0x02, 0x0A, 0xFF, 0xFB, 0xA8, 0x03})});
    EXPECT_EQ(output.LinesOfTab(2), (QStringList{"写入：Fn_20a  >>  -5", "正确写入^_^"}));
    drive.ClearRequests();
    Type(inner->Edit(2), "300");  // 0x100
    EXPECT_EQ(drive.Requests(), std::vector<Bytes>{Frame({1, 6, 0x01, 0x00, 0x01, 0x2C})});
    // The inner view refuses 65536 with the same range box as the position view.
    Type(inner->Edit(2), "65536");
    EXPECT_EQ(boxes.Texts(), QStringList{kOutOfRange});
    inner.reset();
    EXPECT_EQ(g_PosCtrlActive, 0);
}

TEST_F(PosCtrlViewTest, InnerViewReadsPathThenCommonRegisters)
{
    for (int k = 0; k < 8; ++k)
        drive.SetRegister(0x100 + k, static_cast<uint16_t>(10 + k));
    for (int k = 0; k < 16; ++k)
        drive.SetRegister(0x200 + k, static_cast<uint16_t>(-k));
    MakeInner();
    inner->OnReadAll();
    ASSERT_TRUE(WaitUntil([&] { return !inner->IsReading() && inner->ReadProgress()->isHidden(); }));
    const std::vector<Bytes> requests = drive.Requests();
    ASSERT_EQ(requests.size(), 24u);
    // The eight path registers are read first and the sixteen registers from 0x200 after them, 24
    // reads in all, and there is no extra read from a list.
    EXPECT_EQ(requests[0], (Bytes{0x01, 0x03, 0x01, 0x00, 0x00, 0x01, 0x85, 0xF6}));
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(requests[k], Frame({1, 3, 0x01, static_cast<uint8_t>(k), 0, 1})) << k;
        EXPECT_EQ(inner->Edit(2 + k)->text(), QString::number(10 + k));
    }
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(requests[8 + k], Frame({1, 3, 0x02, static_cast<uint8_t>(k), 0, 1})) << k;
        EXPECT_EQ(inner->Edit(10 + k)->text(), QString::number(-k));
    }
}

TEST_F(PosCtrlViewTest, InnerViewOnASilentDriveShowsStarsEverywhere)
{
    drive.SetStation(9);
    g_ReplyWaitBudgetMs = 20;
    MakeInner();
    inner->OnReadAll();
    ASSERT_TRUE(WaitUntil([&] { return !inner->IsReading(); }, 10000));
    QCoreApplication::processEvents();
    // Every one of the 24 edits shows the failure mark, and no box is raised, just as with the
    // position view.
    for (int id = 2; id <= 25; ++id)
        EXPECT_EQ(inner->Edit(id)->text(), CPosCtrlBase::FailedReadText()) << id;
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(PosCtrlViewTest, InnerViewRelabelsThePathRowsButKeepsTheirRegisters)
{
    MakeInner();
    auto labels = [&] {
        QStringList texts;
        for (int row = 0; row < 8; ++row)
            texts << inner->PathLabel(row);
        return texts;
    };
    const QStringList first = {"Fn_100", "Fn_101", "Fn_102", "Fn_103", "Fn_104", "Fn_105", "Fn_106", "Fn_107"};
    EXPECT_EQ(labels(), first);
    // Path 0 leaves the labels as they were, and path 33 leaves those of path 2. Only paths 1 to
    // 32 relabel the rows.
    g_InnerPosPath = 0;
    inner->OnSelectPath();
    EXPECT_EQ(labels(), first);
    g_InnerPosPath = 2;
    inner->OnSelectPath();
    EXPECT_EQ(labels(), (QStringList{"Fn_108", "Fn_109", "Fn_10A", "Fn_10B", "Fn_10C", "Fn_10D", "Fn_10E", "Fn_10F"}));
    g_InnerPosPath = 33;
    inner->OnSelectPath();
    EXPECT_EQ(labels().front(), "Fn_108");
    g_InnerPosPath = 32;
    inner->OnSelectPath();
    EXPECT_EQ(labels().front(), "Fn_1F8");
    EXPECT_EQ(labels().back(), "Fn_1FF");
    // After the rows are relabelled to path 32, edit 2 still writes 0x100. The labels follow the
    // path but the register of an edit does not.
    Type(inner->Edit(2), "1");
    EXPECT_EQ(drive.Requests(), std::vector<Bytes>{Frame({1, 6, 0x01, 0x00, 0x00, 0x01})});
}

} // namespace
