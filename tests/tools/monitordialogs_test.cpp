// The D-parameter monitor and the I/O monitor against the drive simulator: the request sequence
// and pacing of every poller (with the monitor view's), values and lamps from good replies, "----"
// and failing lamps on a silent drive, the start guards, Pause and Done, closing during a poll,
// Start/Pause/Start, and the quiet-write-errors mark put back.
#include "core/programstate.h"
#include "link/linksession.h"
#include "common/linkfixture.h"
#include "link/linksettings.h"
#include "tools/datashowviewdlg.h"
#include "tools/lamp.h"
#include "tools/rvdparamonitor.h"
#include "tools/rviomonitor.h"
#include "tools/monitoritems.h"
#include "tools/toolframes.h"
#include "toolstest.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QValidator>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

using sim::Bytes;
using toolstest::Frame;
using toolstest::PollUntil;
using toolstest::StopAndJoin;
using toolstest::WaitUntil;

class MonitorDialogTest : public SimLinkTest {
protected:
    void SetUp() override
    {
        SimLinkTest::SetUp();
        // Marks the serial line as up, so the start guards of both dialogs pass for the default
        // serial link unless a test sets the line otherwise.
        g_SerialConnected = 1;
        // A high bad-reply limit, so a stray late reply does not stop a monitor; the tests that
        // need an early stop lower it themselves, to 5 or to 0.
        LinkSession::Instance().LimitBadReplies(50);
    }
    void TearDown() override
    {
        // The dialogs go before the base teardown: destroying a dialog stops and joins its worker
        // (see the "destroyed" case of ClosingWhilePolling), so no poll reaches the simulator
        // after it is torn down.
        dpara.reset();
        io.reset();
        // Undoes MonitorViewWithoutPauses, which the pacing test and the monitor view test call.
        toolstest::MonitorViewPausesBack();
        SimLinkTest::TearDown();
    }

    void MakeDPara()
    {
        // Each call replaces any earlier dialog. Every valueRead text is recorded in order, failed
        // reads ("----") included, so tests can index single reads.
        dpara = std::make_unique<CRVDParaMonitor>();
        // The dialog is the connection's context object, so the lambda is disconnected when the
        // dialog is destroyed and never writes into a finished test.
        QObject::connect(dpara.get(), &CRVDParaMonitor::valueRead, dpara.get(),
                         [this](int, const QString& text) { values.push_back(text); });
    }
    void MakeIo()
    {
        io = std::make_unique<CRVIOMonitor>();
        // Each lampsRead emission becomes one Lamps entry: both bit sets and a separate failure
        // flag for each side.
        QObject::connect(io.get(), &CRVIOMonitor::lampsRead, io.get(),
                         [this](int, int inputs, int outputs, bool inFailed, bool outFailed) {
                             lamps.push_back({inputs, outputs, inFailed, outFailed});
                         });
    }
    template <class T>
    T* Child(QWidget* parent, const char* name)
    {
        // findChild searches all descendants by objectName. A missing child is reported with its
        // name as a non-fatal failure, and nullptr is returned.
        T* child = parent->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    void UseAddress(const QString& text)
    {
        // Checking useAddress switches the dialog from the item list to the custom address.
        // setText does not run the QLineEdit validator, so a malformed address can be set this
        // way, and the bad-address test relies on that.
        Child<QRadioButton>(dpara.get(), "useAddress")->setChecked(true);
        Child<QLineEdit>(dpara.get(), "address")->setText(text);
    }
    // Requests the drive has received.
    size_t Sent() const { return drive.Requests().size(); }

    // One lampsRead emission: the input and output bit sets and whether each side's read failed.
    struct Lamps {
        int inputs, outputs;
        bool inputsFailed, outputsFailed;
    };
    std::unique_ptr<CRVDParaMonitor> dpara;
    std::unique_ptr<CRVIOMonitor> io;
    std::vector<QString> values;
    std::vector<Lamps> lamps;
};

// ---- The item list and the address ------------------------------------------------------------------

TEST(DParaMonitorItems, SixteenDParametersEachReadingItsOwnRegister)
{
    // The list skips 05, 06 and 08, so sixteen names cover suffixes up to 0x12.
    const QStringList names = tools::DParaMonitorItemNames();
    EXPECT_EQ(names, (QStringList{"Dn_00", "Dn_01", "Dn_02", "Dn_03", "Dn_04", "Dn_07", "Dn_09", "Dn_0A", "Dn_0B",
                                  "Dn_0C", "Dn_0D", "Dn_0E", "Dn_0F", "Dn_10", "Dn_11", "Dn_12"}));
    // Each register is 0x1000 plus the name's hex suffix, e.g. "Dn_0B" at index 8 gives 0x100B.
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(tools::DParaMonitorItemRegister(i), 0x1000 + names[i].mid(3).toInt(nullptr, 16)) << i;
    // Index 5 is Dn_07, the first item after the gap, so the register is not 0x1000 plus the
    // index.
    EXPECT_EQ(tools::DParaMonitorItemRegister(5), 0x1007);
    EXPECT_EQ(tools::DParaMonitorItemRegister(8), 0x100B);
    // Indexes outside 0..15 give -1 on both sides of the list.
    EXPECT_EQ(tools::DParaMonitorItemRegister(-1), -1);
    EXPECT_EQ(tools::DParaMonitorItemRegister(16), -1);
}

TEST(DParaMonitorItems, TheCustomAddressIsOneToFourHexadecimalDigits)
{
    // Upper and lower case are both accepted, and fewer than four digits are read as a smaller
    // value, e.g. "1f" is 0x001F.
    EXPECT_EQ(tools::ParseMonitorAddress("35A1"), std::optional<uint16_t>(0x35A1));
    EXPECT_EQ(tools::ParseMonitorAddress("35a1"), std::optional<uint16_t>(0x35A1));
    EXPECT_EQ(tools::ParseMonitorAddress("1f"), std::optional<uint16_t>(0x001F));
    EXPECT_EQ(tools::ParseMonitorAddress("7"), std::optional<uint16_t>(0x0007));
    EXPECT_EQ(tools::ParseMonitorAddress("12A"), std::optional<uint16_t>(0x012A));
    // Empty text, five digits, a non-hex digit, a dot, a leading space, a sign and a "0x" prefix
    // are each refused.
    for (const char* bad : {"", "12345", "3G5A", "12.", " 12", "-1", "0x12"})
        EXPECT_EQ(tools::ParseMonitorAddress(QString::fromLatin1(bad)), std::nullopt) << bad;
}

TEST_F(MonitorDialogTest, TheAddressEditTakesHexadecimalDigitsOnlyTypedOrPasted)
{
    MakeDPara();
    auto* edit = Child<QLineEdit>(dpara.get(), "address");
    // The edit must carry a validator, since the typing and pasting checks below depend on it.
    ASSERT_NE(edit->validator(), nullptr);
    // Each string either holds a non-hex character or has more than four digits. insert() rejects
    // the whole string rather than a part of it, so the text stays empty.
    for (const char* typed : {"zz12", "3G5A", "12.", "12345", "-1"}) {
        edit->clear();
        edit->insert(QString::fromLatin1(typed));
        EXPECT_EQ(edit->text(), "") << typed;
    }
    edit->clear();
    edit->insert("35a1");
    EXPECT_EQ(edit->text(), "35a1");
    edit->clear();
    // paste() goes through the same validator: a bad clipboard text leaves the edit empty, and a
    // good one ("1F") is taken as is.
    QApplication::clipboard()->setText("zz12");
    edit->paste();
    EXPECT_EQ(edit->text(), "");
    QApplication::clipboard()->setText("1F");
    edit->paste();
    EXPECT_EQ(edit->text(), "1F");
}

// ---- Request sequence and pacing ----------------------------------------------------------------------

enum class Poller { DParaItem, DParaAddress, Io, MonitorView };

struct PacingCase {
    const char* name;
    Poller poller;
    std::vector<Bytes> cycle;  // the requests of one cycle, in wire order
    double minGapMs;           // the least time from one request to the next
};
// Gives each parameterised case its name in test output instead of raw bytes.
void PrintTo(const PacingCase& c, std::ostream* os) { *os << c.name; }

class PollerPacing : public MonitorDialogTest, public ::testing::WithParamInterface<PacingCase> {};

TEST_P(PollerPacing, SendsItsCycleInOrderAndNeverFasterThanItsPauses)
{
    const PacingCase& c = GetParam();
    std::unique_ptr<CDataShowViewDlg> view;
    std::function<void()> stop;
    switch (c.poller) {
    case Poller::DParaItem:
    case Poller::DParaAddress:
        MakeDPara();
        // Index 8 is Dn_0B, which matches the register bytes 0x10 0x0B in this case's expected
        // frame.
        if (c.poller == Poller::DParaItem)
            Child<QComboBox>(dpara.get(), "item")->setCurrentIndex(8);  // Dn_0B
        else
            UseAddress("35A1");
        dpara->OnStart();
        ASSERT_TRUE(dpara->IsWorkerRunning());
        // Each poller is stopped through its own control: Pause for the dialogs, and for the
        // monitor view a second OnRefresh.
        stop = [this] { dpara->OnPause(); };
        break;
    case Poller::Io:
        MakeIo();
        io->OnStart();
        ASSERT_TRUE(io->IsWorkerRunning());
        stop = [this] { io->OnPause(); };
        break;
    case Poller::MonitorView:
        // Undone in TearDown by MonitorViewPausesBack.
        toolstest::MonitorViewWithoutPauses();
        view = std::make_unique<CDataShowViewDlg>();
        view->OnInitialUpdate();
        view->OnRefresh();
        ASSERT_TRUE(view->IsWorkerRunning());
        stop = [&view] { view->OnRefresh(); };
        break;
    }
    // Enough requests for the typical gap to show.
    const size_t cycles = std::max<size_t>(6, 24 / c.cycle.size());
    ASSERT_TRUE(drive.WaitForRequests(cycles * c.cycle.size() + 1, 10000));
    stop();
    // A port lease count of zero means the worker has finished, so the request log read next is
    // final and cannot grow while it is compared.
    ASSERT_TRUE(WaitUntil([&] { return PortLeaseCount() == 0; }));

    const std::vector<Bytes> requests = drive.Requests();
    const std::vector<double> times = drive.RequestTimes();
    ASSERT_EQ(requests.size(), times.size());
    // Every request, including any sent after the wait, must match the cycle from its first
    // element on: each poller begins at its cycle's first request and never skips or reorders one.
    for (size_t i = 0; i < requests.size(); ++i)
        EXPECT_EQ(requests[i], c.cycle[i % c.cycle.size()]) << "request " << i;
    // The simulator notes a request when its thread has taken it in, which on a busy machine is
    // late now and then (one gap shrinks, its neighbour grows): the typical gap counts.
    std::vector<double> gaps;
    for (size_t i = 1; i < times.size(); ++i)
        gaps.push_back(times[i] - times[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    // The median gap may be at most 1 ms under the pause. With 25 gaps it is gaps[12], and the
    // one-fifth mark below is gaps[5], which may be up to 4 ms short.
    EXPECT_GE(gaps[gaps.size() / 2], c.minGapMs - 1.0) << "median gap";
    EXPECT_GE(gaps[gaps.size() / 5], c.minGapMs - 4.0) << "a fifth of the gaps are shorter";
    // Joins the view's workers before the unique_ptr destroys it.
    if (view)
        view->StopWorkers();
}

// Least gaps are 20 ms for the D-parameter reads, 15 ms for the I/O monitor and 25 ms for the
// monitor view. The I/O cycle sends its function 0x02 request before its 0x01 request, and the
// view cycle reads registers 0x1000, 0x1002, 0x1004 and 0x100B before the two I/O reads.
INSTANTIATE_TEST_SUITE_P(
    Tools, PollerPacing,
    ::testing::Values(
        PacingCase{"dParameterItem", Poller::DParaItem, {Frame({1, 3, 0x10, 0x0B, 0, 1})}, 20.0},
        PacingCase{"dParameterAddress",
                   Poller::DParaAddress,
                   {Bytes{0x01, 0x03, 0x35, 0xA1, 0x00, 0x01, 0xDA, 0x24}},
                   20.0},
        PacingCase{"ioMonitor",
                   Poller::Io,
                   {Bytes{0x01, 0x02, 0x00, 0x00, 0x00, 0x08, 0x79, 0xCC}, Bytes{0x01, 0x01, 0x00, 0x00, 0x00, 0x04, 0x3D, 0xC9}},
                   15.0},
        PacingCase{"monitorView",
                   Poller::MonitorView,
                   {Frame({1, 3, 0x10, 0x00, 0, 1}), Frame({1, 3, 0x10, 0x02, 0, 1}), Frame({1, 3, 0x10, 0x04, 0, 1}),
                    Frame({1, 3, 0x10, 0x0B, 0, 1}), Frame({1, 2, 0, 0, 0, 8}), Frame({1, 1, 0, 0, 0, 4})},
                   25.0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- D-parameter monitor ------------------------------------------------------------------------------

TEST_F(MonitorDialogTest, DParameterMonitorOpensOnTheFirstItemWithTheHelpTexts)
{
    // A new dialog selects the item radio and the first item, Dn_00, and has no worker until
    // Start.
    MakeDPara();
    EXPECT_EQ(dpara->windowTitle(), "D参数检测器");
    EXPECT_TRUE(Child<QRadioButton>(dpara.get(), "useItem")->isChecked());
    EXPECT_EQ(Child<QRadioButton>(dpara.get(), "useItem")->text(), "选择D参数: ");
    EXPECT_EQ(Child<QRadioButton>(dpara.get(), "useAddress")->text(), "自定义地址: 0x");
    auto* item = Child<QComboBox>(dpara.get(), "item");
    EXPECT_EQ(item->count(), 16);
    EXPECT_EQ(item->currentText(), "Dn_00");
    EXPECT_EQ(Child<QPushButton>(dpara.get(), "start")->text(), "开始监测");
    EXPECT_EQ(Child<QPushButton>(dpara.get(), "pause")->text(), "暂停监测");
    EXPECT_EQ(Child<QPushButton>(dpara.get(), "done")->text(), "完成");
    QStringList texts;
    for (QLabel* label : dpara->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("监测D参数状态"));
    EXPECT_TRUE(texts.contains("自定义地址格式: 双字节16进制，例如输入: 35A1"));
    EXPECT_FALSE(dpara->IsWorkerRunning());
}

TEST_F(MonitorDialogTest, DParameterMonitorShowsTheValueOfTheCustomAddress)
{
    // 0x8000 must appear as "-32768", so the register is shown as a signed 16-bit value.
    drive.SetRegister(0x35A1, 0x8000);
    MakeDPara();
    UseAddress("35A1");
    dpara->OnStart();
    ASSERT_TRUE(dpara->IsWorkerRunning());
    EXPECT_EQ(g_MonitorRunning, 1);
    EXPECT_EQ(dpara->ReadRegisterAddress(), 0x35A1);
    // Starting writes exactly one line, on output tab 1.
    EXPECT_EQ(output.LinesOfTab(1), QStringList{"------ D参数监测开始运行... ------"});
    ASSERT_TRUE(WaitUntil([&] { return dpara->ValueText() == "-32768"; }));
    // A live value: it follows the drive.
    drive.SetRegister(0x35A1, 1234);
    ASSERT_TRUE(WaitUntil([&] { return dpara->ValueText() == "1234"; }));
    // The first request carries the address bytes 0x35 0xA1 from the typed "35A1".
    EXPECT_EQ(drive.Requests().front(), (Bytes{0x01, 0x03, 0x35, 0xA1, 0x00, 0x01, 0xDA, 0x24}));
    // g_MonitorValue holds the last value read, not only the text shown.
    EXPECT_EQ(g_MonitorValue, 1234);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(MonitorDialogTest, DParameterMonitorBuildsItsRequestOnceAtTheStart)
{
    // Station 5 on both sides, so a request built with the default station 1 would go unanswered
    // and show up in the check below.
    g_StationNumber = 5;
    drive.SetStation(5);
    drive.SetRegister(0x1007, 77);
    MakeDPara();
    Child<QComboBox>(dpara.get(), "item")->setCurrentIndex(5);  // Dn_07
    dpara->OnStart();
    ASSERT_TRUE(WaitUntil([&] { return dpara->ValueText() == "77"; }));
    // Changes while monitoring count at the next start only.
    Child<QComboBox>(dpara.get(), "item")->setCurrentIndex(0);
    UseAddress("35A1");
    g_StationNumber = 1;
    const size_t seen = Sent();
    // Three more requests after the changes make sure later polls really were sent after them. All
    // requests, early and late, must still be station 5 reading Dn_07.
    ASSERT_TRUE(drive.WaitForRequests(seen + 3, 5000));
    ASSERT_TRUE(StopAndJoin(*dpara));
    for (const Bytes& request : drive.Requests())
        EXPECT_EQ(request, Frame({5, 3, 0x10, 0x07, 0, 1}));
}

TEST_F(MonitorDialogTest, ABadAddressIsRefusedWithTheFormatBox)
{
    MakeDPara();
    for (const char* text : {"", "12345", "3G5A"}) {
        // The box list is cleared per text, so each refusal shows exactly one format box.
        boxes.Clear();
        UseAddress(QString::fromLatin1(text));  // set as a program would: past the validator
        dpara->OnStart();
        EXPECT_EQ(boxes.Texts(), QStringList{"输入格式有误！请检查输入格式！"}) << text;
        EXPECT_FALSE(dpara->IsWorkerRunning());
        EXPECT_EQ(g_MonitorRunning, 0);
    }
    // A refused start writes no output line and, even after 40 ms of events, sends no request.
    EXPECT_TRUE(output.Lines().empty());
    toolstest::RunEventsFor(40);
    EXPECT_TRUE(drive.Requests().empty());
}

TEST_F(MonitorDialogTest, DParameterMonitorShowsDashesForAFailedReadNeverAnEarlierValue)
{
    drive.SetRegister(0x1000, 321);
    // The drive's thread may still answer after the test body: the handler owns its count.
    auto reads = std::make_shared<std::atomic<int>>(0);
    drive.SetHandler(0x03, [this, reads](const Bytes& r) -> std::optional<Bytes> {
        // The second read goes unanswered, so the dialog gives up on it after the reply wait
        // budget.
        if (++*reads == 2)
            return std::nullopt;  // silent once
        // The register address comes from request bytes 2 and 3. The reply carries a byte count of
        // 2 and then the value, high byte first.
        const uint16_t v = drive.Register((r[2] << 8) | r[3]);
        return Bytes{r[0], 0x03, 0x02, static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    });
    // A 150 ms budget makes the unanswered read fail quickly.
    g_ReplyWaitBudgetMs = 150;
    MakeDPara();
    ASSERT_TRUE(PollUntil(*dpara, [&] { return values.size() >= 4; }, 15000));
    // Expected sequence: 321, "----" for the silent read, "----" again, and then 321 once the
    // replies line up; a failed read never repeats the earlier value.
    EXPECT_EQ(values[0], "321");
    EXPECT_EQ(values[1], "----");
    // The reply that came next may be the one given up on: no value either.
    EXPECT_EQ(values[2], "----");
    EXPECT_EQ(values[3], "321");
}

TEST_F(MonitorDialogTest, ASilentDriveShowsDashesUntilTheErrorLimitStopsTheMonitor)
{
    // A drive on station 9 ignores requests for station 1, so every read fails after the 10 ms
    // budget.
    drive.SetStation(9);  // no answer to station 1
    g_ReplyWaitBudgetMs = 10;
    LinkSession::Instance().LimitBadReplies(5);
    MakeDPara();
    dpara->OnStart();
    ASSERT_TRUE(WaitUntil([&] { return !dpara->IsWorkerRunning(); }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.Texts(), QStringList{"0x03指令数据校验出错！"});
    EXPECT_EQ(g_MonitorRunning, 0);
    // With the limit at 5, exactly five requests are sent before the worker stops itself, and a
    // single checksum-error box is shown.
    EXPECT_EQ(RequestsOnceIdle(5), 5u);
    EXPECT_EQ(dpara->ValueText(), "----");
    for (const QString& text : values)
        EXPECT_EQ(text, "----");
    // The quiet-write-errors mark is back at 0 after the worker ends on its own.
    EXPECT_EQ(g_QuietWriteErrors, 0);
    // Ended on its own: Done closes.
    dpara->show();
    // With the worker already ended, Done closes without the "pause first" box.
    dpara->OnDone();
    EXPECT_FALSE(dpara->isVisible());
}

TEST_F(MonitorDialogTest, WithTheStartUpErrorLimitTheFirstBadReplyStopsTheMonitor)
{
    // A limit of 0 stops the monitor at the first bad reply: one request, then the box.
    LinkSession::Instance().LimitBadReplies(0);  // nothing set it yet: the dialog takes the limit in force
    drive.SetStation(9);
    g_ReplyWaitBudgetMs = 10;
    MakeDPara();
    dpara->OnStart();
    ASSERT_TRUE(WaitUntil([&] { return !dpara->IsWorkerRunning(); }));
    EXPECT_EQ(RequestsOnceIdle(1), 1u);
    EXPECT_EQ(boxes.Texts(), QStringList{"0x03指令数据校验出错！"});
}

struct DParaGuard {
    const char* name;
    int linkType;
    int serialConnected;
    int ethernetConnected;
    int monitorRunning;
    // Expected box and output line, where nullptr means none is expected.
    const char* box;   // nullptr: none
    const char* line;  // on output tab 1; nullptr: none
};
void PrintTo(const DParaGuard& c, std::ostream* os) { *os << c.name; }

class DParaStartGuards : public MonitorDialogTest, public ::testing::WithParamInterface<DParaGuard> {};

TEST_P(DParaStartGuards, RefuseInTheirOrderWithoutAWorker)
{
    const DParaGuard& c = GetParam();
    MakeDPara();
    // Sets the link type (0 serial, 1 Ethernet, 2 another type), both connection flags, the line
    // user and the busy flag in one call.
    toolstest::SetLineForGuard(c.linkType, c.serialConnected, LineUser::Monitor, c.monitorRunning, c.ethernetConnected);
    COutputWnd outputWnd;
    // Tab 2 is made active, so a guard that writes a line can be seen switching the window to tab
    // 0.
    outputWnd.SetActiveTab(2);
    dpara->OnStart();
    EXPECT_FALSE(dpara->IsWorkerRunning());
    EXPECT_EQ(boxes.Texts(), toolstest::TextOrNone(c.box));
    EXPECT_EQ(output.LinesOfTab(1), toolstest::TextOrNone(c.line));
    QCoreApplication::processEvents();
    // Expects tab 0 when a guard wrote a line and tab 2 otherwise.
    EXPECT_EQ(outputWnd.m_wndTabs->currentIndex(), c.line ? 0 : 2);
    // A refused start leaves the busy flag as it was; in particular, "running" stays 1.
    EXPECT_EQ(g_MonitorRunning, c.monitorRunning);
    toolstest::ExpectNothingSentAndRelease(drive, LineUser::Monitor);
}

// Besides the two cases that write a line, "ethernetUp" and "otherLink" are refused with no box
// and no line, and "serialDown" writes the serial line even though Ethernet is marked up.
INSTANTIATE_TEST_SUITE_P(
    Tools, DParaStartGuards,
    ::testing::Values(
        // The busy flag is looked at first, even with no link.
        DParaGuard{"running", 0, 0, 0, 1, "D参数监测正在进行数据收发！", nullptr},
        DParaGuard{"ethernetDown", 1, 1, 0, 0, nullptr, "========== 以太网连接有误，请检查线路和设置！=========="},
        DParaGuard{"ethernetUp", 1, 1, 1, 0, nullptr, nullptr},
        DParaGuard{"otherLink", 2, 1, 0, 0, nullptr, nullptr},
        DParaGuard{"serialDown", 0, 0, 1, 0, nullptr, "========== 串口连接有误，请检查线路和设置！=========="}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorDialogTest, DoneIsRefusedWhileMonitoringAndClosesAfterPause)
{
    MakeDPara();
    dpara->show();
    dpara->OnStart();
    ASSERT_TRUE(WaitUntil([&] { return !values.empty(); }));
    // Done while polling shows the "pause first" box and leaves the dialog open with its worker
    // running.
    dpara->OnDone();
    EXPECT_EQ(boxes.Texts(), QStringList{"请先暂停监测！"});
    EXPECT_TRUE(dpara->isVisible());
    EXPECT_TRUE(dpara->IsWorkerRunning());

    output.Clear();
    dpara->OnPause();
    EXPECT_EQ(g_MonitorRunning, 0);
    EXPECT_EQ(output.LinesOfTab(1), QStringList{"------ D参数监测停止... ------"});
    // After Pause, Done hides the dialog with the Rejected result and no port lease left, and no
    // second box is added.
    dpara->OnDone();
    EXPECT_FALSE(dpara->isVisible());
    EXPECT_EQ(dpara->result(), QDialog::Rejected);
    EXPECT_FALSE(dpara->IsWorkerRunning());
    EXPECT_EQ(PortLeaseCount(), 0);
    EXPECT_EQ(boxes.Texts(), QStringList{"请先暂停监测！"});
}

class ClosingWhilePolling : public MonitorDialogTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ClosingWhilePolling, StopsAndJoinsTheWorker)
{
    const std::string how = GetParam();
    MakeDPara();
    dpara->show();
    dpara->OnStart();
    ASSERT_TRUE(WaitUntil([&] { return !values.empty(); }));
    // The Escape key press goes to the dialog the way a user's would. "titleBar" uses close(), and
    // the remaining case destroys the dialog.
    if (how == "escape") {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(dpara.get(), &escape);
    } else if (how == "titleBar") {
        dpara->close();
    } else {
        dpara.reset();  // the dialog goes while its worker polls
    }
    toolstest::ExpectMonitorEnded();
    // In the destroyed case the pointer is null, so only the checks that need no dialog apply.
    if (dpara) {
        EXPECT_FALSE(dpara->isVisible());
        EXPECT_FALSE(dpara->IsWorkerRunning());
    }
    // No request may arrive within 60 ms of the close: the worker has been joined, not just told
    // to stop.
    EXPECT_TRUE(toolstest::NothingMoreSent(drive, 60));
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Tools, ClosingWhilePolling, ::testing::Values("escape", "titleBar", "destroyed"));

TEST_F(MonitorDialogTest, DParameterStartAfterPauseWaitsForThePreviousWorker)
{
    drive.SetRegister(0x1000, 5);
    MakeDPara();
    toolstest::LeaseWatch leases;
    // Each Pause is followed at once by the next Start, so a new worker can begin only after the
    // previous one has let go.
    for (int round = 0; round < 3; ++round) {
        values.clear();
        dpara->OnStart();
        ASSERT_TRUE(dpara->IsWorkerRunning()) << round;
        ASSERT_TRUE(WaitUntil([&] { return !values.empty(); })) << round;
        dpara->OnPause();  // and at once the next start
    }
    ASSERT_TRUE(StopAndJoin(*dpara));
    // LeaseWatch must report 1 across all three rounds, this test's measure that the workers never
    // overlapped.
    EXPECT_EQ(leases.Stop(), 1);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(MonitorDialogTest, TheQuietWriteErrorsMarkIsPutBackWhenTheWorkerEnds)
{
    // Both starting marks are tried: during polling the mark is 1, and after the worker ends it
    // returns to its earlier value, whether it was 0 or 1.
    for (int before : {0, 1}) {
        LinkSession::Instance().SetQuietWrites(before);
        MakeDPara();
        dpara->OnStart();
        ASSERT_TRUE(WaitUntil([&] { return !values.empty(); }));
        EXPECT_EQ(g_QuietWriteErrors, 1);
        ASSERT_TRUE(StopAndJoin(*dpara));
        EXPECT_EQ(g_QuietWriteErrors, before);
        // Ended by the port's close as well.
        dpara->OnStart();
        ASSERT_TRUE(WaitUntil([&] { return g_QuietWriteErrors == 1; }));
        // Closing the port ends the worker from underneath, and the mark and the busy flag must
        // still be restored.
        g_SerialPort.CloseComPort();
        ASSERT_TRUE(WaitUntil([&] { return !dpara->IsWorkerRunning(); }));
        EXPECT_EQ(g_QuietWriteErrors, before);
        EXPECT_EQ(g_MonitorRunning, 0);
        // The dialog is dropped and the port reopened, so the next round starts from a fresh
        // dialog on an open line.
        dpara.reset();
        ASSERT_TRUE(g_SerialPort.OpenComPort(kPort, 115200, 'N', 8, 1));
        values.clear();
    }
}

// ---- I/O monitor -------------------------------------------------------------------------------------

TEST_F(MonitorDialogTest, IoMonitorStartsDarkWithItsLampsAndTexts)
{
    // The dialog's constructor clears both globals, so stale bits from an earlier run never show.
    g_IoInputs = 0xFF;
    g_IoOutputs = 0x0F;
    MakeIo();
    EXPECT_EQ(g_IoInputs, 0);
    EXPECT_EQ(g_IoOutputs, 0);
    EXPECT_EQ(io->windowTitle(), "I/O监测器");
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(io->InputLit(i));
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(io->OutputLit(i));
    QStringList texts;
    for (QLabel* label : io->findChildren<QLabel*>())
        texts << label->text();
    for (const char* text : {"Input1", "Input8", "Output1", "Output4", "监测输入输出端口的信号状态",
                             "Led亮：表示该端口有信号", "Led暗：表示该端口无信号"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    EXPECT_EQ(Child<QPushButton>(io.get(), "start")->text(), "开始监测");
    EXPECT_EQ(Child<QPushButton>(io.get(), "pause")->text(), "暂停监测");
    EXPECT_EQ(Child<QPushButton>(io.get(), "done")->text(), "完成");
}

struct BitsCase {
    int inputs, outputs;
    std::vector<int> litInputs, litOutputs;  // 0-based
};
class IoMonitorBits : public MonitorDialogTest, public ::testing::WithParamInterface<BitsCase> {};

TEST_P(IoMonitorBits, LightTheLampsOfTheBitsSet)
{
    const BitsCase& c = GetParam();
    // Bit i lights input lamp i. Example: 0x81 lights inputs 0 and 7, and 0x5A (0101 1010) lights
    // inputs 1, 3, 4 and 6.
    drive.SetInputs(static_cast<uint16_t>(c.inputs));
    drive.SetOutputs(static_cast<uint16_t>(c.outputs));
    MakeIo();
    // Something else first, so that a dark lamp is a changed one too.
    for (int i = 0; i < 8; ++i)
        ASSERT_FALSE(io->InputLit(i));
    io->OnStart();
    EXPECT_EQ(g_IoMonitorRunning, 1);
    // Two emissions are awaited before the worker is stopped and joined.
    ASSERT_TRUE(WaitUntil([&] { return lamps.size() >= 2; }));
    ASSERT_TRUE(StopAndJoin(*io));
    // Delivers any queued lamp updates before the lamps are checked.
    QCoreApplication::processEvents();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(io->InputLit(i), std::count(c.litInputs.begin(), c.litInputs.end(), i) == 1) << "input " << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(io->OutputLit(i), std::count(c.litOutputs.begin(), c.litOutputs.end(), i) == 1) << "output " << i;
    EXPECT_FALSE(io->InputsFailing());
    EXPECT_FALSE(io->OutputsFailing());
    EXPECT_EQ(g_IoInputs, c.inputs);
    // Only four output lamps exist, so 0xFF lights outputs 0 to 3, and the global keeps just those
    // bits (0xFF & 0x0F).
    EXPECT_EQ(g_IoOutputs, c.outputs & 0x0F);
}

INSTANTIATE_TEST_SUITE_P(Tools, IoMonitorBits,
                         ::testing::Values(BitsCase{0x81, 0x00, {0, 7}, {}}, BitsCase{0x00, 0x00, {}, {}},
                                           BitsCase{0x00, 0xFF, {}, {0, 1, 2, 3}},
                                           BitsCase{0x5A, 0x0A, {1, 3, 4, 6}, {1, 3}}));

TEST_F(MonitorDialogTest, ASilentDriveLeavesTheLampsLitShowsThemFailingAndMeetsTheFixedLimit)
{
    // Until the drive falls silent its replies are waited for as long as a loaded host may need:
    // one read too late would be a bad reply before the silence.
    g_ReplyWaitBudgetMs = 2000;
    drive.SetInputs(0x81);
    drive.SetOutputs(0x01);
    LinkSession::Instance().LimitBadReplies(50);  // the limit of 0x01/0x02 is ten whatever this says
    MakeIo();
    io->OnStart();
    ASSERT_TRUE(WaitUntil([&] { return io->InputLit(0) && io->OutputLit(0); }));
    // The drive falls silent from its next reply on: the replies it keeps back are counted where
    // they are kept back (a request it has received may still be answered or not). The reads wait
    // briefly once the first is kept back, when the replies before it have all been read.
    auto silent = [&] {
        const std::vector<sim::Fault> applied = drive.AppliedFaults();
        return std::count_if(applied.begin(), applied.end(),
                             [](const sim::Fault& f) { return f.kind == sim::FaultKind::Silent; });
    };
    // Added while the lamps are lit, so the failure marks must appear on top of a known good
    // state.
    drive.AddFault(sim::FaultOf(sim::FaultKind::Silent, -1));
    ASSERT_TRUE(WaitUntil([&] { return silent() > 0; }));
    // Only after the first reply is held back is the budget cut to 10 ms, so the remaining reads
    // fail fast.
    g_ReplyWaitBudgetMs = 10;
    ASSERT_TRUE(WaitUntil([&] { return !io->IsWorkerRunning(); }, 10000));
    QCoreApplication::processEvents();
    // Ten bad replies in a row, whichever read the tenth was (the drive may take the last requests
    // in after the worker has given up on them).
    EXPECT_TRUE(WaitUntil([&] { return silent() >= 10; }, 10000)) << silent();
    ASSERT_EQ(boxes.Texts().size(), 1);
    const QString limitBox = boxes.Texts().front();
    // The ten-reply limit is shared by both reads, so either one may be the tenth and show its
    // box; exactly one box appears.
    EXPECT_TRUE(limitBox == "输出监测0x01指令校验出错！" || limitBox == "输入监测0x02指令校验出错！")
        << limitBox.toStdString();
    EXPECT_EQ(g_IoMonitorRunning, 0);
    // The last good state, marked as failing.
    EXPECT_TRUE(io->InputLit(0));
    EXPECT_TRUE(io->InputLit(7));
    EXPECT_FALSE(io->InputLit(1));
    EXPECT_TRUE(io->OutputLit(0));
    EXPECT_TRUE(io->InputsFailing());
    EXPECT_TRUE(io->OutputsFailing());
    // Lamp object names count from 1 ("input1" is InputLit(0)). A failing lamp keeps its lit
    // property and shows the failing tooltip.
    auto* lamp = io->findChild<CLamp*>("input1");
    ASSERT_NE(lamp, nullptr);
    EXPECT_TRUE(lamp->property("failing").toBool());
    EXPECT_TRUE(lamp->property("lit").toBool());
    EXPECT_EQ(lamp->toolTip(), CLamp::FailingText());
    // The drive answers again: the marks go.
    g_ReplyWaitBudgetMs = REPLY_WAIT_BUDGET_DEFAULT_MS;
    drive.ClearFaults();
    boxes.Clear();
    io->OnStart();
    // The first replies settle the ones given up on (ten reply waits each) and are not shown.
    ASSERT_TRUE(WaitUntil([&] { return !io->InputsFailing() && !io->OutputsFailing(); }, 15000));
    io->OnPause();
}

TEST_F(MonitorDialogTest, OneFailedInputReadMarksOnlyTheInputs)
{
    drive.SetInputs(0x03);
    drive.SetOutputs(0x02);
    // The drive's thread may still answer a late request after this body: the handlers own the count.
    auto inputReads = std::make_shared<std::atomic<int>>(0);
    drive.SetHandler(0x02, [inputReads](const Bytes& r) -> std::optional<Bytes> {
        if (++*inputReads == 2)
            return Bytes{r[0], 0x02, 0x01, 0xFF, 0x00, 0x00};  // a bad CRC: never shown
        return Bytes{r[0], 0x02, 0x01, 0x03};
    });
    drive.SetReplyWithoutCrc(0x02, [inputReads](const Bytes&) { return *inputReads == 2; });
    MakeIo();
    // Expected: only emission 1 marks the inputs failing, and its outputs are not marked.
    ASSERT_TRUE(PollUntil(*io, [&] { return lamps.size() >= 3; }));
    EXPECT_FALSE(lamps[0].inputsFailed);
    EXPECT_TRUE(lamps[1].inputsFailed);
    EXPECT_FALSE(lamps[1].outputsFailed);
    EXPECT_FALSE(lamps[2].inputsFailed);
    for (const Lamps& l : lamps) {
        // Even the failed emission carries the last good bits, 0x03 and 0x02, not the bad reply's
        // bytes.
        EXPECT_EQ(l.inputs, 0x03);
        EXPECT_EQ(l.outputs, 0x02);
    }
    // A single bad reply stays under the limit, so no box is shown.
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(MonitorDialogTest, ADriveThatHangsUpEndsTheIoWorkerAtOnce)
{
    MakeIo();
    io->OnStart();
    ASSERT_TRUE(WaitUntil([&] { return !lamps.empty(); }));
    sim::Fault hangUp;
    hangUp.kind = sim::FaultKind::HangUp;
    // A hang-up is not counted against the bad-reply limit: the worker ends at once, releases its
    // lease, and shows a port-read failure box for whichever read was in flight.
    drive.AddFault(hangUp);
    ASSERT_TRUE(WaitUntil([&] { return !io->IsWorkerRunning(); }));
    EXPECT_EQ(g_IoMonitorRunning, 0);
    EXPECT_EQ(PortLeaseCount(), 0);
    EXPECT_TRUE(boxes.Texts().contains("0x02指令读串口失败！") || boxes.Texts().contains("0x01指令读串口失败！"))
        << boxes.Texts().join(',').toStdString();
}

struct IoGuard {
    const char* name;
    int linkType;
    int serialConnected;
    int ethernetConnected;
    int ioRunning;
    const char* box;
    const char* line;
};
void PrintTo(const IoGuard& c, std::ostream* os) { *os << c.name; }

class IoStartGuards : public MonitorDialogTest, public ::testing::WithParamInterface<IoGuard> {};

TEST_P(IoStartGuards, RefuseWithoutAWorker)
{
    const IoGuard& c = GetParam();
    MakeIo();
    toolstest::SetLineForGuard(c.linkType, c.serialConnected, LineUser::IoMonitor, c.ioRunning, c.ethernetConnected);
    io->OnStart();
    EXPECT_FALSE(io->IsWorkerRunning());
    EXPECT_EQ(boxes.Texts(), toolstest::TextOrNone(c.box));
    EXPECT_EQ(output.LinesOfTab(1), toolstest::TextOrNone(c.line));
    EXPECT_EQ(g_IoMonitorRunning, c.ioRunning);
    toolstest::ExpectNothingSentAndRelease(drive, LineUser::IoMonitor);
}

// Unlike the D-parameter guards, there is no other-link case; "serialDown" has both connection
// flags at 0.
INSTANTIATE_TEST_SUITE_P(
    Tools, IoStartGuards,
    ::testing::Values(IoGuard{"running", 0, 1, 0, 1, "I/O端口监测功能正在进行数据收发！", nullptr},
                      IoGuard{"ethernetDown", 1, 1, 0, 0, nullptr, "========== 以太网连接有误，请检查线路和设置！=========="},
                      IoGuard{"ethernetUp", 1, 1, 1, 0, nullptr, nullptr},
                      IoGuard{"serialDown", 0, 0, 0, 0, nullptr, "========== 串口连接有误，请检查线路和设置！=========="}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorDialogTest, IoMonitorStartTwiceIsRefusedAndPauseSaysSo)
{
    MakeIo();
    io->OnStart();
    EXPECT_EQ(output.LinesOfTab(1), QStringList{"------ I/O端口监测开始运行... ------"});
    // A second Start while running only shows the busy box; the lease count stays at 1 through 20
    // ms of events, so no second worker was made.
    io->OnStart();
    EXPECT_EQ(boxes.Texts(), QStringList{"I/O端口监测功能正在进行数据收发！"});
    ASSERT_TRUE(WaitUntil([] { return PortLeaseCount() == 1; }));
    toolstest::RunEventsFor(20);
    EXPECT_EQ(PortLeaseCount(), 1);
    io->show();
    io->OnDone();
    // Done adds the "pause first" box after the busy box and leaves the dialog open.
    EXPECT_EQ(boxes.Texts(), (QStringList{"I/O端口监测功能正在进行数据收发！", "请先暂停监测！"}));
    EXPECT_TRUE(io->isVisible());
    io->OnPause();
    // Pause writes the stop line after the start line; after that, Done closes and releases the
    // lease.
    EXPECT_EQ(output.LinesOfTab(1),
              (QStringList{"------ I/O端口监测开始运行... ------", "------ I/O端口监测停止... ------"}));
    io->OnDone();
    EXPECT_FALSE(io->isVisible());
    EXPECT_EQ(PortLeaseCount(), 0);
}

TEST_F(MonitorDialogTest, IoMonitorClosedDuringAPollJoinsItsWorker)
{
    // First Escape, then destruction: either way the lease is released, the busy flag cleared, and
    // nothing is sent for 50 ms.
    for (bool destroy : {false, true}) {
        MakeIo();
        io->show();
        io->OnStart();
        ASSERT_TRUE(WaitUntil([&] { return !lamps.empty(); }));
        if (destroy) {
            io.reset();
        } else {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(io.get(), &escape);
            EXPECT_FALSE(io->isVisible());
        }
        EXPECT_EQ(PortLeaseCount(), 0) << destroy;
        EXPECT_EQ(g_IoMonitorRunning, 0) << destroy;
        EXPECT_TRUE(toolstest::NothingMoreSent(drive, 50)) << destroy;
        // The dialog from the Escape round is destroyed too, so the next round starts fresh.
        io.reset();
        lamps.clear();
    }
}

TEST_F(MonitorDialogTest, IoMonitorStartAfterPauseNeverRunsTwoWorkers)
{
    MakeIo();
    toolstest::LeaseWatch leases;
    for (int round = 0; round < 3; ++round) {
        lamps.clear();
        io->OnStart();
        ASSERT_TRUE(io->IsWorkerRunning());
        ASSERT_TRUE(WaitUntil([&] { return !lamps.empty(); }));
        io->OnPause();  // and at once the next start
    }
    ASSERT_TRUE(WaitUntil([&] { return !io->IsWorkerRunning(); }));
    EXPECT_EQ(leases.Stop(), 1);
    // One worker at a time: an output read always follows its input read.
    const std::vector<Bytes> requests = drive.Requests();
    // Two output (0x01) reads in a row would mean two workers interleaving. The first request of
    // all must be an input (0x02) read.
    for (size_t i = 1; i < requests.size(); ++i)
        EXPECT_FALSE(requests[i][1] == 0x01 && requests[i - 1][1] == 0x01) << i;
    EXPECT_EQ(requests.front()[1], 0x02);
}

// ---- The monitor view's lamps -------------------------------------------------------------------------

TEST_F(MonitorDialogTest, TheMonitorViewsLampsShowAFailingLinkToo)
{
    toolstest::MonitorViewWithoutPauses();
    drive.SetInputs(0x01);
    drive.SetOutputs(0x01);
    CDataShowViewDlg view;
    view.OnInitialUpdate();
    view.OnRefresh();
    // Waits until the first input and output lamps are lit and the inputs are not failing, so the
    // failure seen next comes from the station change.
    ASSERT_TRUE(WaitUntil([&] { return view.InputLit(0) && view.OutputLit(0) && !view.InputsFailing(); }));
    g_ReplyWaitBudgetMs = 10;
    // Station 9 leaves station-1 requests unanswered. The lamps keep their last lit state and only
    // gain the failing mark.
    drive.SetStation(9);
    ASSERT_TRUE(WaitUntil([&] { return view.InputsFailing() && view.OutputsFailing(); }, 10000));
    EXPECT_TRUE(view.InputLit(0));
    EXPECT_TRUE(view.OutputLit(0));
    g_ReplyWaitBudgetMs = REPLY_WAIT_BUDGET_DEFAULT_MS;
    // The drive answers again on station 1 with the normal budget, and both marks clear within 15
    // s.
    drive.SetStation(1);
    ASSERT_TRUE(WaitUntil([&] { return !view.InputsFailing() && !view.OutputsFailing(); }, 15000));
    // The second OnRefresh stops polling, and StopWorkers joins the view's workers before the view
    // goes out of scope.
    view.OnRefresh();
    view.StopWorkers();
}

} // namespace
