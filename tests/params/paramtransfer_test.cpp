// Writing and reading parameters with the drive simulator: the frames on the line, the log in
// output tab 2 and resends and the stop after the twentieth bad reply, run on a parameter list model
// without any window; then, through the real frame's editor, the refusals before anything is sent,
// the open edit, the progress window and stopping.
#include "app/mainfrm.h"
#include "app/mainfrm_commands.h"
#include "app/outputwnd.h"
#include "core/corvanerv1doc.h"
#include "core/programstate.h"
#include "core/settings.h"
#include "common/processguard.h"
#include "common/linkfixture.h"
#include "common/lineclaim.h"
#include "link/linksession.h"
#include "link/linksettings.h"
#include "paramdbfixture.h"
#include "params/listviewedit.h"
#include "core/paraeditorprogress.h"
#include "params/paramlistmodel.h"
#include "params/paramload.h"
#include "params/paramstate.h"
#include "params/paramtransfer.h"
#include "params/paramtransferrunner.h"
#include "params/rvparaeditorview.h"
#include "params/writeguard.h"
#include "platform/db/database.h"
#include "platform/profile.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>
#include <QPointer>
#include <QSettings>
#include <QProgressBar>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <thread>

namespace {

using sim::Bytes;

using sim::FaultOf;

constexpr uint16_t U = WRITE_GUARD_DEFAULT_CODES.unlock;
constexpr uint16_t L = WRITE_GUARD_DEFAULT_CODES.lock;
constexpr uint16_t PU = WRITE_GUARD_DEFAULT_CODES.pUnlock;
constexpr uint16_t PL = WRITE_GUARD_DEFAULT_CODES.pLock;

// A write request built independently of the program's frame builder.
Bytes Write06(uint8_t station, uint16_t reg, uint16_t value)
{
    return sim::WithCrc({station, 0x06, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg & 0xFF),
                         static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)});
}

Bytes Read03(uint8_t station, uint16_t reg)
{
    return sim::WithCrc({station, 0x03, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg & 0xFF), 0x00, 0x01});
}

std::vector<Bytes> Writes(const std::vector<std::pair<uint16_t, uint16_t>>& regValues, uint8_t station = 1)
{
    std::vector<Bytes> out;
    for (const auto& [reg, value] : regValues)
        out.push_back(Write06(station, reg, value));
    return out;
}

std::string Hex(const std::vector<Bytes>& frames)
{
    std::string s;
    char buf[4];
    for (const Bytes& f : frames) {
        for (uint8_t b : f) {
            std::snprintf(buf, sizeof buf, "%02X ", b);
            s += buf;
        }
        s += "| ";
    }
    return s;
}

const QRegularExpression kDateLine(QStringLiteral("^--------\\d{4}-[ 1]\\d-[ 1-3]\\d--[ 12]\\d: [ 1-5]\\d: [ 1-5]\\d--------$"));
const QString kPortLine = QStringLiteral(
    "-------- 端口号：3，  站号：1，  波特率：115200，  奇偶校验：无，  数据位：8，  停止位：1 --------");

// The link and the state both kinds of transfer test start from.
class TransferBase : public SimLinkTest {
protected:
    void SetUp() override
    {
        SimLinkTest::SetUp();
        {
            QSettings profile = platform::OpenProfile();
            profile.remove(QStringLiteral("WriteGuard"));
        }
        g_SerialConnected = 1;
        g_ComPortNumber = 3;
        g_BaudRate = 115200;
        g_StationNumber = 1;
        g_ReplyWaitSeconds = 0.005f;
        g_ParamStartPauseSeconds = 0.0;
    }

    QStringList Tab2() const { return output.LinesOfTab(2); }

    // The three lines a finished transfer ends with.
    void ExpectFinishLines(const QStringList& lines, const QString& finish)
    {
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[lines.size() - 3], kPortLine);
        EXPECT_TRUE(kDateLine.match(lines[lines.size() - 2]).hasMatch()) << lines[lines.size() - 2].toStdString();
        EXPECT_EQ(lines.last(), finish);
    }

    const ProfileGuard profileGuard;  // the frame stores its look in the profile
    EditorStateGuard state;
    ParamDbFolder folder;
};

// A transfer on a parameter list model loaded from the test database: no view, no frame.
class TransferTest : public TransferBase {
protected:
    // Loads the table of group/select into the model.
    void Load(int group = 0, int select = 0)
    {
        g_DriveModelGroup = group;
        g_ParamTableSelect = select;
        const ParamTableSpec table = ParamTableFor(group, select);
        db::Connection connection;
        ASSERT_TRUE(connection.Open(folder.DatabasePath()));
        std::vector<ParamListRow> rows;
        QString error;
        ASSERT_TRUE(LoadParamRows(connection, table, &rows, &error)) << error.toStdString();
        connection.Close();
        model.Reset(table, std::move(rows));
        LinkSession::Instance().LimitBadReplies(20);  // as the editor's load sets it
    }

    void Check(int row, const QString& value)
    {
        model.SetText(row, PARAM_COLUMN_VALUE, value);
        model.SetChecked(row, true);
    }

    // Starts a write (a read) of the checked rows as the editor does.
    void Write()
    {
        std::vector<ParamEntry> entries;
        ASSERT_TRUE(model.WriteEntries(&entries, g_SaveOnPowerOff != 0, CurrentWriteGuardCodes()));
        g_ProgressMax = static_cast<int16_t>(entries.size() - 1);
        CParamTransferRunner::PrepareLinkState(ParamTransferKind::Write);
        ASSERT_TRUE(runner.Start(ParamTransferKind::Write, std::move(entries), 1, g_ParamStartPauseSeconds));
    }
    void Read()
    {
        std::vector<ParamEntry> entries;
        ASSERT_TRUE(model.CheckedEntries(&entries, false));
        g_ProgressMax = static_cast<int16_t>(static_cast<int>(entries.size()) - 1);
        CParamTransferRunner::PrepareLinkState(ParamTransferKind::Read);
        ASSERT_TRUE(runner.Start(ParamTransferKind::Read, std::move(entries), static_cast<uint8_t>(g_StationNumber.load()),
                                 g_ParamStartPauseSeconds));
    }

    // Waits until the transfer has ended and what it delivered has been taken.
    void WaitForTransfer()
    {
        ASSERT_TRUE(ProcessUntil([this] { return !runner.Running() && g_ExchangeRunning == 0; }));
        ProcessFor(30);
    }

    QString Value(int row) const { return model.Text(row, PARAM_COLUMN_VALUE); }

    CParamListModel model;
    CParamTransferRunner runner{&model};
};

// The editor as the real frame's work view.
class EditorTransferTest : public TransferBase {
protected:
    void TearDown() override
    {
        frame.reset();
        TransferBase::TearDown();
    }

    // The editor as the frame's work view, for the table of group/select.
    CRVParaEditorView* OpenEditor(int group = 0, int select = 0)
    {
        g_DriveModelGroup = group;
        g_ParamTableSelect = select;
        if (!frame)
            frame = std::make_unique<CMainFrame>();
        EXPECT_TRUE(frame->SwitchView(IDV_RV_PARA_EDITOR));
        view = frame->GetWorkView<CRVParaEditorView>();
        EXPECT_TRUE(view && view->IsLoaded());
        // The load names its database; the lines of what a test does come after it.
        EXPECT_EQ(output.LinesOfTab(2).value(output.LinesOfTab(2).size() - 1),
                  QStringLiteral("参数列表载入自数据库 %1").arg(g_ParamDbPath));
        output.Clear();
        return view;
    }

    void Check(int row, const QString& value)
    {
        view->Model()->SetText(row, PARAM_COLUMN_VALUE, value);
        view->Model()->SetChecked(row, true);
    }
    void SetLimits(int row, const QString& min, const QString& max)
    {
        view->Model()->SetText(row, PARAM_COLUMN_MIN, min);
        view->Model()->SetText(row, PARAM_COLUMN_MAX, max);
    }

    // Waits until the transfer has ended and what it delivered has been taken.
    void WaitForTransfer()
    {
        ASSERT_TRUE(ProcessUntil([this] { return !view->TransferRunning() && g_ExchangeRunning == 0; }));
        ProcessFor(30);
    }

    std::unique_ptr<CMainFrame> frame;
    CRVParaEditorView* view = nullptr;
};

// ---- The frames of a write ------------------------------------------------------------------------

struct GuardFramingCase {
    const char* label;
    int group, select;
    bool save;
    std::vector<std::pair<int, const char*>> rows;  // checked rows and their value texts
    std::vector<std::pair<uint16_t, uint16_t>> frames;
};
void PrintTo(const GuardFramingCase& c, std::ostream* os) { *os << c.label; }

class WriteFraming : public TransferTest, public ::testing::WithParamInterface<GuardFramingCase> {};

TEST_P(WriteFraming, SendsTheGuardAndSaveFlagWritesAroundTheCheckedRows)
{
    const GuardFramingCase& c = GetParam();
    g_SaveOnPowerOff = c.save ? 1 : 0;
    Load(c.group, c.select);
    for (const auto& [row, value] : c.rows)
        Check(row, QString::fromUtf8(value));
    Write();
    EXPECT_EQ(g_ProgressMax, static_cast<int>(c.rows.size()) + 3);
    WaitForTransfer();
    EXPECT_EQ(Hex(drive.Requests()), Hex(Writes(c.frames)));
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("|").toStdString();
    EXPECT_EQ(g_ProgressCount, -1);
    ExpectFinishLines(Tab2(), "========== 参数写入完毕! ==========");
    for (const auto& [row, value] : c.rows)
        EXPECT_EQ(drive.Register(model.RegisterOfRow(row)), static_cast<uint16_t>(CellTextToInt16(value)));
}

INSTANTIATE_TEST_SUITE_P(
    Params, WriteFraming,
    ::testing::Values(
        GuardFramingCase{"group0_off", 0, 0, false, {{3, "100"}, {5, "7"}}, {{0x3F, U}, {0x3F, U}, {3, 100}, {5, 7}, {0x3F, L}, {0x3F, L}}},
        GuardFramingCase{"group0_on", 0, 0, true, {{3, "100"}, {5, "7"}}, {{0x99, 0}, {0x3F, U}, {3, 100}, {5, 7}, {0x3F, L}, {0x99, 1}}},
        GuardFramingCase{"group1_off", 1, 2, false, {{559, "-1"}}, {{0x3F, U}, {0x3F, U}, {559, 0xFFFF}, {0x3F, L}, {0x3F, L}}},
        GuardFramingCase{"group1_on", 1, 0, true, {{300, "40000"}}, {{0x99, 0}, {0x3F, U}, {300, 0x9C40}, {0x3F, L}, {0x99, 1}}},
        GuardFramingCase{"group2_off", 2, 1, false, {{383, "12"}}, {{0x3F, U}, {0x3F, U}, {383, 12}, {0x3F, L}, {0x3F, L}}},
        GuardFramingCase{"group2_on", 2, 0, true, {}, {{0x99, 0}, {0x3F, U}, {0x3F, L}, {0x99, 1}}},
        GuardFramingCase{"f1_off", 5, 0, false, {{9, "500"}, {412, "3"}}, {{0x2119, U}, {0x2119, U}, {0x2100, 500}, {0x26FF, 3}, {0x2119, L}, {0x2119, L}}},
        GuardFramingCase{"f2_off", 5, 1, false, {{157, "8"}}, {{0x3119, U}, {0x3119, U}, {0x3600, 8}, {0x3119, L}, {0x3119, L}}},
        GuardFramingCase{"p_off", 5, 2, false, {{4, "2"}, {62, "9"}}, {{0x4600, PU}, {0x4600, PU}, {0x4100, 2}, {0x460C, 9}, {0x4600, PL}, {0x4600, PL}}},
        GuardFramingCase{"f1_on", 5, 0, true, {{8, "1"}}, {{0x450A, 1}, {0x2119, U}, {0x2008, 1}, {0x2119, L}, {0x450A, 0}}},
        GuardFramingCase{"f2_on", 5, 1, true, {{9, "500"}}, {{0x450A, 1}, {0x3119, U}, {0x3100, 500}, {0x3119, L}, {0x450A, 0}}},
        GuardFramingCase{"p_on", 5, 2, true, {{0, "4"}}, {{0x450A, 1}, {0x4600, PU}, {0x4000, 4}, {0x4600, PL}, {0x450A, 0}}}));

TEST_F(TransferTest, AGroupZeroWriteGoesOutByteForByteAndIsLogged)
{
    Load(0);
    Check(3, "100");
    Check(5, "7");
    Write();
    WaitForTransfer();
    const std::vector<Bytes> expected = {
        {0x01, 0x06, 0x00, 0x3F, 0x5A, 0xA5, 0x43, 0x1D}, {0x01, 0x06, 0x00, 0x3F, 0x5A, 0xA5, 0x43, 0x1D},
        {0x01, 0x06, 0x00, 0x03, 0x00, 0x64, 0x78, 0x21}, {0x01, 0x06, 0x00, 0x05, 0x00, 0x07, 0xD8, 0x09},
        {0x01, 0x06, 0x00, 0x3F, 0xA5, 0x5A, 0x42, 0xAD}, {0x01, 0x06, 0x00, 0x3F, 0xA5, 0x5A, 0x42, 0xAD},
    };
    EXPECT_EQ(Hex(drive.Requests()), Hex(expected));
    const QStringList lines = Tab2();
    ASSERT_EQ(lines.size(), 9) << lines.join("\n").toStdString();
    EXPECT_EQ(lines.mid(0, 6), (QStringList{"写入：Fn_3f  >>  23205", "写入：Fn_3f  >>  23205", "写入：Fn_3  >>  100",
                                            "写入：Fn_5  >>  7", "写入：Fn_3f  >>  -23206", "写入：Fn_3f  >>  -23206"}));
    ExpectFinishLines(lines, "========== 参数写入完毕! ==========");
}

TEST_F(TransferTest, TwoAxisWritesNameParametersByTheirRowsInTheShownTable)
{
    g_SaveOnPowerOff = 1;
    Load(5, 1);
    Check(9, "500");
    Write();
    WaitForTransfer();
    const std::vector<Bytes> expected = {
        {0x01, 0x06, 0x45, 0x0A, 0x00, 0x01, 0x7D, 0x04}, {0x01, 0x06, 0x31, 0x19, 0x5A, 0xA5, 0xAC, 0x2A},
        {0x01, 0x06, 0x31, 0x00, 0x01, 0xF4, 0x87, 0x21}, {0x01, 0x06, 0x31, 0x19, 0xA5, 0x5A, 0xAD, 0x9A},
        {0x01, 0x06, 0x45, 0x0A, 0x00, 0x00, 0xBC, 0xC4},
    };
    EXPECT_EQ(Hex(drive.Requests()), Hex(expected));
    // 0x450A is no register of the F table: it keeps its Fn_ name.
    EXPECT_EQ(Tab2().mid(0, 5), (QStringList{"写入：Fn_450a  >>  1", "写入：F1.119  >>  23205", "写入：F1.100  >>  500",
                                             "写入：F1.119  >>  -23206", "写入：Fn_450a  >>  0"}));
}

TEST_F(TransferTest, TheGuardCodesComeFromTheProfile)
{
    {
        QSettings profile = platform::OpenProfile();
        profile.setValue(QStringLiteral("WriteGuard/Unlock"), QStringLiteral("0x0102"));
        profile.setValue(QStringLiteral("WriteGuard/Lock"), QStringLiteral("0x0304"));
    }
    Load(0);
    Write();
    WaitForTransfer();
    EXPECT_EQ(Hex(drive.Requests()), Hex(Writes({{0x3F, 0x0102}, {0x3F, 0x0102}, {0x3F, 0x0304}, {0x3F, 0x0304}})));
    QSettings profile = platform::OpenProfile();
    profile.remove(QStringLiteral("WriteGuard"));
}

TEST_F(EditorTransferTest, TheLogTabIsBroughtForwardAndEmptiedFirst)
{
    OpenEditor(0);
    // The frame's own output pane is the one the program writes to.
    COutputWnd& pane = *COutputWnd::Instance();
    pane.SetActiveTab(0);
    OutputMessage(QStringLiteral("an old line"), 2);
    ProcessFor(20);
    ASSERT_EQ(pane.m_wndOutputParam->Lines().value(pane.m_wndOutputParam->LineCount() - 1), "an old line");
    view->OnWriteParams();
    WaitForTransfer();
    // The worker's lines come in batches: the last one with the last batch.
    ProcessUntil([&pane] {
        return pane.m_wndOutputParam->Lines().value(pane.m_wndOutputParam->LineCount() - 1) ==
               TransferFinishLine(ParamTransferKind::Write);
    });
    EXPECT_EQ(pane.m_wndTabs->currentIndex(), 1);
    const QStringList lines = pane.m_wndOutputParam->Lines();
    ASSERT_EQ(lines.size(), 7) << lines.join("\n").toStdString();
    EXPECT_EQ(lines[0], "写入：Fn_3f  >>  23205");
}

// ---- Reads ------------------------------------------------------------------------------------------

TEST_F(TransferTest, AReadFillsTheCheckedRowsAndLogsEachValue)
{
    drive.SetRegister(3, 3000);
    drive.SetRegister(5, 0xFFFF);
    drive.SetRegister(4, 1234);  // not checked
    Load(0);
    Check(3, "0");
    Check(5, "0");
    Read();
    EXPECT_EQ(g_ProgressMax, 1);
    WaitForTransfer();
    EXPECT_EQ(Hex(drive.Requests()), Hex({{0x01, 0x03, 0x00, 0x03, 0x00, 0x01, 0x74, 0x0A},
                                          {0x01, 0x03, 0x00, 0x05, 0x00, 0x01, 0x94, 0x0B}}));
    EXPECT_EQ(Value(3), "3000");
    EXPECT_EQ(Value(5), "-1");
    EXPECT_EQ(Value(4), "40");
    const QStringList lines = Tab2();
    ASSERT_EQ(lines.size(), 5) << lines.join("\n").toStdString();
    EXPECT_EQ(lines[0], "读取：Fn_3  <<  3000");
    EXPECT_EQ(lines[1], "读取：Fn_5  <<  -1");
    ExpectFinishLines(lines, "========== 参数读取完毕! ==========");
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(TransferTest, ATwoAxisReadPlacesTheValueInTheRowOfItsRegister)
{
    drive.SetStation(5);
    g_StationNumber = 5;
    drive.SetRegister(0x2100, 250);
    drive.SetRegister(0x26FF, 0x8000);
    Load(5, 0);
    Check(9, "0");
    Check(412, "0");
    Read();
    WaitForTransfer();
    EXPECT_EQ(Hex(drive.Requests()), Hex({{0x05, 0x03, 0x21, 0x00, 0x00, 0x01, 0x8F, 0xB2}, Read03(5, 0x26FF)}));
    EXPECT_EQ(Value(9), "250");
    EXPECT_EQ(Value(412), "-32768");
    EXPECT_EQ(Tab2().mid(0, 2), (QStringList{"读取：F0.100  <<  250", "读取：F0.6FF  <<  -32768"}));
}

TEST_F(TransferTest, AReadWithNothingCheckedSendsNothingAndEndsAtOnce)
{
    Load(0);
    Read();
    WaitForTransfer();
    EXPECT_TRUE(drive.Requests().empty());
    const QStringList lines = Tab2();
    ASSERT_EQ(lines.size(), 3);
    ExpectFinishLines(lines, "========== 参数读取完毕! ==========");
    EXPECT_EQ(g_ExchangeRunning, 0);
    EXPECT_FALSE(AnyExchangeRunning());
}

TEST_F(EditorTransferTest, ValuesAreTakenOnlyWhileTheViewsOwnReadRuns)
{
    drive.SetRegister(3, 3000);
    OpenEditor(0);
    Check(3, "0");
    emit CLinkEvents::Instance()->paramValueRead(777, 0);  // no read of its own
    ProcessFor(20);
    EXPECT_EQ(view->CellText(3, PARAM_COLUMN_VALUE), "0");
    view->OnReadParams();
    WaitForTransfer();
    EXPECT_EQ(view->CellText(3, PARAM_COLUMN_VALUE), "3000");
    emit CLinkEvents::Instance()->paramValueRead(555, 0);  // the read is over
    ProcessFor(20);
    EXPECT_EQ(view->CellText(3, PARAM_COLUMN_VALUE), "3000");
}

// A read held in its start pause: it runs, and the values it takes are those the link delivers.
class HeldReadTest : public EditorTransferTest {
protected:
    void TearDown() override
    {
        LinkSession::Instance().Release(LineUser::Transfer);
        ProcessUntil([] { return PortLeaseCount() == 0; });
        EditorTransferTest::TearDown();
    }
    // Rows 3 and 4 (entries 0 and 1) read by a read that waits before its first frame.
    void HoldRead(CRVParaEditorView* editor)
    {
        for (int row : {3, 4}) {
            editor->Model()->SetText(row, PARAM_COLUMN_VALUE, QStringLiteral("0"));
            editor->Model()->SetChecked(row, true);
        }
        g_ParamStartPauseSeconds = 30.0;
        editor->OnReadParams();
        ASSERT_TRUE(editor->TransferRunning());
    }
    // Emits from a worker thread as the reply parser does, and returns once the worker is done.
    static void FromWorker(const std::function<void()>& emitting)
    {
        std::thread worker(emitting);
        worker.join();
    }
    // A value as the read's worker hands it over: to the job it belongs to.
    static void EmitValue(CRVParaEditorView* editor, int value, int entry)
    {
        editor->Transfer()->LastJob()->onValue(entry, value);
    }
    static void Deliver() { QCoreApplication::sendPostedEvents(); }
    static QString Cell(CRVParaEditorView* editor, int row) { return editor->CellText(row, PARAM_COLUMN_VALUE); }
};

TEST_F(HeldReadTest, ValuesReadReachTheEditorInOrderOnTheGuiThread)
{
    OpenEditor(0);
    HoldRead(view);
    std::vector<std::pair<int, std::thread::id>> changed;
    QObject::connect(view->Model(), &QAbstractItemModel::dataChanged, view,
                     [&changed](const QModelIndex& from) { changed.emplace_back(from.row(), std::this_thread::get_id()); });
    FromWorker([this] {
        EmitValue(view, -200, 0);
        EmitValue(view, 3000, 1);
    });
    EXPECT_TRUE(changed.empty());  // queued: the worker never ran the view's code
    Deliver();
    EXPECT_EQ(Cell(view, 3), "-200");
    EXPECT_EQ(Cell(view, 4), "3000");
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0].first, 3);
    EXPECT_EQ(changed[1].first, 4);
    for (const auto& [row, id] : changed)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(HeldReadTest, AValueReadWhileAnotherKindOfViewIsShownIsNotKeptForTheEditor)
{
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->SwitchView(IDV_RV_HOME));
    // The link's broadcast of a value read: the editor's read takes only its own job's values.
    FromWorker([] { emit CLinkEvents::Instance()->paramValueRead(5, 0); });
    Deliver();
    OpenEditor(0);
    HoldRead(view);
    Deliver();
    EXPECT_EQ(Cell(view, 3), "0");
}

TEST_F(HeldReadTest, WhatTheOldEditorDidNotTakeNeverReachesTheEditorThatReplacedIt)
{
    OpenEditor(0);
    QPointer<CRVParaEditorView> old = view;
    HoldRead(view);
    FromWorker([this] { EmitValue(view, 7, 0); });
    OpenEditor(0);  // before the delivery ran
    EXPECT_TRUE(old.isNull());
    HoldRead(view);
    Deliver();
    EXPECT_EQ(Cell(view, 3), "0");
    FromWorker([this] { EmitValue(view, 8, 1); });
    Deliver();
    EXPECT_EQ(Cell(view, 3), "0");
    EXPECT_EQ(Cell(view, 4), "8");
}

TEST_F(HeldReadTest, EmittedOnTheGuiThreadItIsStillDeliveredAfterTheRunningHandler)
{
    OpenEditor(0);
    HoldRead(view);
    EmitValue(view, 1, 1);
    EXPECT_EQ(Cell(view, 4), "0");
    Deliver();
    EXPECT_EQ(Cell(view, 4), "1");
}

// An editor that is no document's view (not the work view) drops what its read is given; once
// it is the document's view it takes it.
TEST_F(HeldReadTest, AnEditorThatIsNotTheWorkViewDropsTheValues)
{
    g_DriveModelGroup = 0;
    g_ParamTableSelect = 0;
    CRVParaEditorView editor;
    editor.OnInitialUpdate();
    ASSERT_TRUE(editor.IsLoaded());
    HoldRead(&editor);
    EmitValue(&editor, 1, 0);
    Deliver();
    EXPECT_EQ(Cell(&editor, 3), "0");
    CCorvaneRV1Doc document;
    document.AddView(&editor);
    EmitValue(&editor, 2, 1);
    Deliver();
    EXPECT_EQ(Cell(&editor, 4), "2");
    EXPECT_EQ(Cell(&editor, 3), "0");
}

// ---- Bad replies ----------------------------------------------------------------------------------

TEST_F(TransferTest, ABadEchoIsResentAndAGoodOneInBetweenStartsTheCountAgain)
{
    Load(0);
    Check(3, "100");
    drive.AddFault(FaultOf(sim::FaultKind::BadCrc, 1));
    Write();
    WaitForTransfer();
    EXPECT_EQ(Hex(drive.Requests()), Hex(Writes({{0x3F, U}, {0x3F, U}, {0x3F, U}, {3, 100}, {0x3F, L}, {0x3F, L}})));
    EXPECT_EQ(g_ErrorCount, 0);
    EXPECT_EQ(Tab2().last(), "========== 参数写入完毕! ==========");

    // 19 bad, a good one, 19 bad, then good ones: never 20 in a row.
    drive.ClearRequests();
    // The drive's thread may still answer after the test body: the handler owns its count.
    auto replies = std::make_shared<std::atomic<int>>(0);
    drive.SetHandler(0x06, [replies](const Bytes& request) -> std::optional<Bytes> {
        const int n = ++*replies;
        Bytes echo(request.begin(), request.end() - 2);
        if (n != 20 && n < 40)
            echo[5] ^= 0x01;  // an echo of another value
        return echo;
    });
    Write();
    WaitForTransfer();
    drive.SetHandler(0x06, {});
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("|").toStdString();
    EXPECT_EQ(Tab2().last(), "========== 参数写入完毕! ==========");
    std::vector<Bytes> expected(20, Write06(1, 0x3F, U));
    for (int i = 0; i < 20; ++i)
        expected.push_back(Write06(1, 0x3F, U));
    for (const Bytes& b : Writes({{3, 100}, {0x3F, L}, {0x3F, L}}))
        expected.push_back(b);
    EXPECT_EQ(Hex(drive.Requests()), Hex(expected));
}

class StopAfterTwentyBad : public TransferTest, public ::testing::WithParamInterface<sim::FaultKind> {};

TEST_P(StopAfterTwentyBad, TheTwentiethBadReplyInARowStopsTheWrite)
{
    g_ReplyWaitBudgetMs = 5;
    LinkSession::Instance().SetQuietWrites(1);  // left set by a monitor: a write still counts its bad echoes
    Load(0);
    Check(3, "100");
    drive.AddFault(FaultOf(GetParam(), -1));
    Write();
    WaitForTransfer();
    EXPECT_EQ(Hex(drive.Requests()), Hex(std::vector<Bytes>(20, Write06(1, 0x3F, U))));
    EXPECT_EQ(boxes.Texts(), QStringList{"0x06指令数据校验出错！"});
    EXPECT_EQ(g_ProgressCount, -1);
    EXPECT_EQ(g_ExchangeRunning, 0);
    // No finish lines: what the box says, then where the write stopped.
    QStringList expectedLines(20, "写入：Fn_3f  >>  23205");
    expectedLines << "0x06指令数据校验出错！"
                  << "========== 参数写入在 Fn_3f 处中断，其余 5 个参数未写入! ==========";
    EXPECT_EQ(Tab2(), expectedLines);
    EXPECT_EQ(drive.Register(3), 0);
}

INSTANTIATE_TEST_SUITE_P(Params, StopAfterTwentyBad, ::testing::Values(sim::FaultKind::BadCrc, sim::FaultKind::Silent),
                         [](const ::testing::TestParamInfo<sim::FaultKind>& info) {
                             return info.param == sim::FaultKind::BadCrc ? "BadEcho" : "SilentDrive";
                         });

TEST_F(TransferTest, ASilentDriveStopsAReadAfterTwentyRequests)
{
    g_ReplyWaitBudgetMs = 5;
    Load(0);
    Check(7, "0");
    drive.AddFault(FaultOf(sim::FaultKind::Silent, -1));
    Read();
    WaitForTransfer();
    EXPECT_EQ(Hex(drive.Requests()), Hex(std::vector<Bytes>(20, Read03(1, 7))));
    EXPECT_EQ(boxes.Texts(), QStringList{"0x03指令数据校验出错！"});
    EXPECT_EQ(g_ProgressCount, -1);
    // No finish lines; the output window keeps what the box said and where the read stopped.
    EXPECT_EQ(Tab2(), (QStringList{"0x03指令数据校验出错！",
                                   "========== 参数读取在 Fn_7 处中断，其余 1 个参数未读取! =========="}));
    EXPECT_EQ(Value(7), "0");
}

// Replies that come after the wait: a late reply is never taken for the next register, and the
// read still ends with every row right.
struct LateCase {
    const char* label;
    int pauseMs;  // the reply wait is 20 ms
    int repeat;   // replies delayed in a row
};
void PrintTo(const LateCase& c, std::ostream* os) { *os << c.label; }

class LateReplies : public TransferTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateReplies, NeverLandInAnotherRow)
{
    g_ReplyWaitBudgetMs = 20;
    const int rows[] = {3, 4, 5, 6, 7, 8};
    for (int row : rows)
        drive.SetRegister(row, static_cast<uint16_t>(1111 * (row - 2)));
    Load(0);
    for (int row : rows)
        Check(row, "0");
    sim::Fault late = FaultOf(sim::FaultKind::Delay, GetParam().repeat);
    late.pauseMs = GetParam().pauseMs;
    drive.AddFault(late);
    Read();
    WaitForTransfer();
    for (int row : rows)
        EXPECT_EQ(Value(row), QString::number(1111 * (row - 2))) << row;
    // Each value logged is the one of its own register.
    QStringList logged;
    for (const QString& line : Tab2())
        if (line.startsWith(QStringLiteral("读取：")))
            logged << line;
    QStringList expected;
    for (int row : rows)
        expected << QStringLiteral("读取：Fn_%1  <<  %2").arg(row, 0, 16).arg(1111 * (row - 2));
    EXPECT_EQ(logged, expected);
    ExpectFinishLines(Tab2(), "========== 参数读取完毕! ==========");
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Params, LateReplies,
                         ::testing::Values(LateCase{"justLate", 30, 1}, LateCase{"lateIntoTheResend", 60, 1},
                                           LateCase{"threeInARow", 60, 3}, LateCase{"veryLate", 150, 2}));

// A reply that never comes may still be on its way: the read that follows cannot vouch for its rows
// and does not end as a clean read; replies that came, garbled or late within the wait, leave it clean.
struct VouchCase {
    const char* label;
    sim::FaultKind kind;
    int pauseMs;
    bool vouched;
};
void PrintTo(const VouchCase& c, std::ostream* os) { *os << c.label; }

class Vouching : public TransferTest, public ::testing::WithParamInterface<VouchCase> {};

TEST_P(Vouching, AReadEndsCleanOnlyWhenEveryReplyWasAccountedFor)
{
    g_ReplyWaitBudgetMs = 20;
    const int rows[] = {3, 4, 5};
    for (int row : rows)
        drive.SetRegister(row, static_cast<uint16_t>(1111 * (row - 2)));
    Load(0);
    for (int row : rows)
        Check(row, "0");
    sim::Fault fault = FaultOf(GetParam().kind, 1);
    fault.pauseMs = GetParam().pauseMs;
    drive.AddFault(fault);
    Read();
    WaitForTransfer();
    ASSERT_FALSE(Tab2().isEmpty());
    bool rowsRight = true;
    for (int row : rows)
        rowsRight = rowsRight && Value(row) == QString::number(1111 * (row - 2));
    if (GetParam().vouched) {
        EXPECT_TRUE(rowsRight);
        ExpectFinishLines(Tab2(), "========== 参数读取完毕! ==========");
    } else {
        ExpectFinishLines(Tab2(), TransferUnvouchedLine());
    }
    // Never a clean end over a wrong row.
    if (!rowsRight) {
        EXPECT_NE(Tab2().last(), TransferFinishLine(ParamTransferKind::Read));
    }
}

INSTANTIATE_TEST_SUITE_P(Params, Vouching,
                         ::testing::Values(VouchCase{"garbled", sim::FaultKind::BadCrc, 0, true},
                                           VouchCase{"lateWithinTheWait", sim::FaultKind::Delay, 30, true},
                                           VouchCase{"lost", sim::FaultKind::Silent, 0, false}),
                         [](const ::testing::TestParamInfo<VouchCase>& info) { return std::string(info.param.label); });

// A second well-formed reply right behind the drive's own (here the next register's): the read
// cannot tell which one is its row's. The row never takes it, a resend reads it, and the read does
// not end as a clean one; each time it happens. With every reply doubled the read meets its limit.
TEST_F(EditorTransferTest, ASurplusReplyIsNeverTakenAndTheReadCannotVouch)
{
    drive.SetRegister(3, 1111);
    drive.SetRegister(4, 2222);  // what the surplus reply carries
    OpenEditor(0);
    Check(3, "0");
    auto readThroughTheRibbon = [&] {
        const size_t before = drive.Requests().size();
        ASSERT_TRUE(frame->OnCommand(ID_CMD_PARAM_READ));
        ASSERT_TRUE(ProcessUntil([&] { return drive.Requests().size() > before; }));
        WaitForTransfer();
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        view->Model()->SetText(3, PARAM_COLUMN_VALUE, "0");
        drive.ClearRequests();
        drive.AddFault(FaultOf(sim::FaultKind::Surplus));
        readThroughTheRibbon();
        EXPECT_EQ(Hex(drive.Requests()), Hex({Read03(1, 3), Read03(1, 3)}));
        EXPECT_EQ(view->CellText(3, PARAM_COLUMN_VALUE), "1111");
        EXPECT_FALSE(Tab2().contains(QStringLiteral("读取：Fn_3  <<  2222")));
        ExpectFinishLines(Tab2(), TransferSurplusLine());
        EXPECT_TRUE(boxes.Texts().isEmpty());
    }

    view->Model()->SetText(3, PARAM_COLUMN_VALUE, "0");
    drive.ClearRequests();
    drive.AddFault(FaultOf(sim::FaultKind::Surplus, -1));
    readThroughTheRibbon();
    EXPECT_EQ(Hex(drive.Requests()), Hex(std::vector<Bytes>(20, Read03(1, 3))));
    EXPECT_EQ(view->CellText(3, PARAM_COLUMN_VALUE), "0");
    EXPECT_EQ(boxes.Texts(), QStringList{"0x03指令数据校验出错！"});
    EXPECT_FALSE(Tab2().contains(TransferFinishLine(ParamTransferKind::Read)));
}

// ---- Refusals --------------------------------------------------------------------------------------

struct WriteRefusalCase {
    const char* label;
    const char* value;
    const char* min;
    const char* max;
    int rangeCheck;
    const char* box;  // nullptr: the write goes out
    const char* line = nullptr;  // what output tab 2 says of the refusal
};
void PrintTo(const WriteRefusalCase& c, std::ostream* os) { *os << c.label; }

class WriteRefusal : public EditorTransferTest, public ::testing::WithParamInterface<WriteRefusalCase> {};

TEST_P(WriteRefusal, AValueThatMayNotBeWrittenStopsTheWriteBeforeAnyFrame)
{
    const WriteRefusalCase& c = GetParam();
    g_RangeCheckEnabled = c.rangeCheck;
    OpenEditor(0);
    Check(3, "10");
    Check(5, QString::fromUtf8(c.value));
    SetLimits(5, QString::fromUtf8(c.min), QString::fromUtf8(c.max));
    view->OnWriteParams();
    if (c.box) {
        EXPECT_EQ(boxes.Texts(), QStringList{QString::fromUtf8(c.box)});
        EXPECT_EQ(g_ExchangeRunning, 0);
        EXPECT_FALSE(view->TransferRunning());
        EXPECT_EQ(view->ProgressDialog(), nullptr);
        ProcessFor(50);
        EXPECT_TRUE(drive.Requests().empty());
        // One line names the refused parameter and says that nothing was written.
        EXPECT_EQ(Tab2(), QStringList{QString::fromUtf8(c.line)});
    } else {
        WaitForTransfer();
        EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("|").toStdString();
        ASSERT_EQ(drive.Requests().size(), 6u);
        EXPECT_EQ(drive.Requests()[3], Write06(1, 5, static_cast<uint16_t>(CellTextToInt16(c.value))));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Params, WriteRefusal,
    ::testing::Values(WriteRefusalCase{"letters", "12ab", "0", "100", 0, "数据越界!\rFn_5",
                                       "数据越界：Fn_5 的值“12ab”不是可写入的整数，没有写入任何参数！"},
                      WriteRefusalCase{"empty", "", "0", "100", 0, "数据越界!\rFn_5",
                                       "数据越界：Fn_5 的值“”不是可写入的整数，没有写入任何参数！"},
                      WriteRefusalCase{"beyond16bits", "70000", "-32768", "32767", 0, "数据越界!\rFn_5",
                                       "数据越界：Fn_5 的值“70000”不是可写入的整数，没有写入任何参数！"},
                      WriteRefusalCase{"fraction", "1.5", "0", "100", 0, "数据越界!\rFn_5",
                                       "数据越界：Fn_5 的值“1.5”不是可写入的整数，没有写入任何参数！"},
                      WriteRefusalCase{"wrapsUnchecked", "40000", "0", "100", 0, nullptr},
                      // Checked as typed, not as the 16 bits sent: 40000 is no -25536.
                      WriteRefusalCase{"aboveMaxAsTyped", "40000", "-32768", "32767", 1, "数据越界!\rFn_5",
                                       "数据越界：Fn_5 的值 40000 不在 -32768 到 32767 之间，没有写入任何参数！"},
                      WriteRefusalCase{"justAboveMax", "32768", "-32768", "32767", 1, "数据越界!\rFn_5",
                                       "数据越界：Fn_5 的值 32768 不在 -32768 到 32767 之间，没有写入任何参数！"},
                      WriteRefusalCase{"topOfSixteenBits", "65535", "-32768", "32767", 1, "数据越界!\rFn_5",
                                       "数据越界：Fn_5 的值 65535 不在 -32768 到 32767 之间，没有写入任何参数！"},
                      WriteRefusalCase{"justBelowMin", "-32769", "-32768", "32767", 1, "数据越界!\rFn_5",
                                       "数据越界：Fn_5 的值“-32769”不是可写入的整数，没有写入任何参数！"},
                      WriteRefusalCase{"atSixteenBitMax", "32767", "-32768", "32767", 1, nullptr},
                      WriteRefusalCase{"atSixteenBitMin", "-32768", "-32768", "32767", 1, nullptr},
                      WriteRefusalCase{"aboveMaxUncheckedIsItsLowBits", "65535", "-32768", "32767", 0, nullptr},
                      WriteRefusalCase{"wrapsBelowMin", "40000", "0", "65535", 1, "数据越界!\rFn_5",
                                       "数据越界：Fn_5 的值 40000 不在 0 到 65535（16 位值 -1） 之间，没有写入任何参数！"},
                      WriteRefusalCase{"aboveMax", "101", "0", "100", 1, "数据越界!\rFn_5",
                                       "数据越界：Fn_5 的值 101 不在 0 到 100 之间，没有写入任何参数！"},
                      WriteRefusalCase{"belowMin", "-1", "0", "100", 1, "数据越界!\rFn_5",
                                       "数据越界：Fn_5 的值 -1 不在 0 到 100 之间，没有写入任何参数！"},
                      WriteRefusalCase{"atMax", "100", "0", "100", 1, nullptr},
                      WriteRefusalCase{"atMin", "0", "0", "100", 1, nullptr},
                      WriteRefusalCase{"aboveMaxUnchecked", "101", "0", "100", 0, nullptr}));

// The refusal through the ribbon with the real box: its caption shows whole, its two lines are two
// lines, and the output window names the parameter and says that nothing was written.
TEST_F(EditorTransferTest, ARefusedWriteShowsAReadableBoxAndLeavesALine)
{
    g_RangeCheckEnabled = 1;
    OpenEditor(0);
    Check(5, "101");
    SetLimits(5, "0", "100");
    const ui::MessageBoxHandler previous = ui::SetMessageBoxHandler({});
    QString caption, text;
    int width = 0;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        caption = box->windowTitle();
        text = box->text();
        width = box->width();
        box->button(QMessageBox::Ok)->click();
    });
    answer.start();
    ASSERT_TRUE(frame->OnCommand(ID_CMD_PARAM_WRITE));
    EXPECT_TRUE(ProcessUntil([&] { return !caption.isEmpty(); }));
    ui::SetMessageBoxHandler(previous);

    EXPECT_EQ(caption, QStringLiteral("启衡驱动-沃澜"));
    EXPECT_EQ(text, QStringLiteral("数据越界!\nFn_5"));
    // A title bar shows its text bold, beside the window's icon and its three buttons.
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    EXPECT_GE(width, QFontMetrics(titleFont).horizontalAdvance(caption) + 4 * 30);
    EXPECT_EQ(Tab2(), QStringList{QStringLiteral("数据越界：Fn_5 的值 101 不在 0 到 100 之间，没有写入任何参数！")});
    EXPECT_EQ(frame->GetOutputWnd()->m_wndTabs->currentIndex(), 1);
    ProcessFor(50);
    EXPECT_TRUE(drive.Requests().empty());
}

// Whichever way a value came into the list, "写入参数" with "数值检查" on compares it as the list
// holds it: stored in the database or typed into the open edit, 40000 is above 32767 and nothing
// goes out. A value read from the drive is its own 16 bits and is written back unchanged.
TEST_F(EditorTransferTest, TheRangeCheckTakesTheValueAsTheListHoldsItWhereverItCameFrom)
{
    {
        ParamDb db(folder.DatabasePath());
        db.Exec("UPDATE CommonParameters SET \"参数值\" = 40000, \"勾选状态\" = -1 WHERE RowNo = 5");
    }
    drive.SetRegister(7, 0x9C40);
    OpenEditor(0);
    ASSERT_EQ(view->CellText(5, PARAM_COLUMN_VALUE), "40000");
    ASSERT_TRUE(view->IsRowChecked(5));
    ASSERT_TRUE(frame->OnCommand(ID_CMD_RANGE_CHECK));
    ASSERT_EQ(g_RangeCheckEnabled, 1);
    const auto writeIsRefused = [&](const char* register_, const char* line) {
        boxes.Clear();
        output.Clear();
        ASSERT_TRUE(frame->OnCommand(ID_CMD_PARAM_WRITE));
        ASSERT_TRUE(ProcessUntil([&] { return !boxes.Texts().isEmpty(); }));
        EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("数据越界!\rFn_") + QString::fromUtf8(register_)});
        EXPECT_EQ(Tab2(), QStringList{QString::fromUtf8(line)});
        ProcessFor(50);
        EXPECT_FALSE(view->TransferRunning());
        EXPECT_TRUE(drive.Requests().empty());
    };
    {
        SCOPED_TRACE("from the database");
        writeIsRefused("5", "数据越界：Fn_5 的值 40000 不在 -32768 到 32767 之间，没有写入任何参数！");
    }
    {
        SCOPED_TRACE("typed into the edit");
        view->Model()->SetText(5, PARAM_COLUMN_VALUE, "32767");
        view->Model()->SetChecked(6, true);
        view->OnClickList(6, PARAM_COLUMN_VALUE);
        ASSERT_TRUE(view->IsEditActive());
        view->InPlaceEdit()->setText("32768");
        writeIsRefused("6", "数据越界：Fn_6 的值 32768 不在 -32768 到 32767 之间，没有写入任何参数！");
        EXPECT_EQ(view->CellText(6, PARAM_COLUMN_VALUE), "32768");
    }
    {
        SCOPED_TRACE("read from the drive");
        view->Model()->SetChecked(5, false);
        view->Model()->SetChecked(6, false);
        view->Model()->SetChecked(7, true);
        ASSERT_TRUE(frame->OnCommand(ID_CMD_PARAM_READ));
        ASSERT_TRUE(ProcessUntil([&] { return !drive.Requests().empty(); }));
        WaitForTransfer();
        ASSERT_EQ(view->CellText(7, PARAM_COLUMN_VALUE), "-25536");
        drive.ClearRequests();
        drive.SetRegister(7, 0);
        boxes.Clear();
        ASSERT_TRUE(frame->OnCommand(ID_CMD_PARAM_WRITE));
        ASSERT_TRUE(ProcessUntil([&] { return !drive.Requests().empty(); }));
        WaitForTransfer();
        EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("|").toStdString();
        EXPECT_EQ(Hex(drive.Requests()), Hex(Writes({{0x3F, U}, {0x3F, U}, {7, 0x9C40}, {0x3F, L}, {0x3F, L}})));
        EXPECT_EQ(drive.Register(7), 0x9C40);
    }
}

TEST_F(EditorTransferTest, AnOpenEditIsCommittedBeforeAWriteOrARead)
{
    drive.SetRegister(5, 42);
    OpenEditor(0);
    Check(3, "1");
    view->OnClickList(3, PARAM_COLUMN_VALUE);
    ASSERT_TRUE(view->IsEditActive());
    view->InPlaceEdit()->setText("250");
    view->OnWriteParams();  // the ribbon takes no focus: the edit is still open
    EXPECT_FALSE(view->IsEditActive());
    WaitForTransfer();
    ASSERT_EQ(drive.Requests().size(), 5u);
    EXPECT_EQ(drive.Requests()[2], Write06(1, 3, 250));

    Check(5, "0");
    view->Model()->SetChecked(3, false);
    view->OnClickList(5, PARAM_COLUMN_VALUE);
    view->InPlaceEdit()->setText("typed");
    view->OnReadParams();
    WaitForTransfer();
    ASSERT_FALSE(view->InPlaceEdit()->isVisible());
    EXPECT_EQ(view->CellText(5, PARAM_COLUMN_VALUE), "42");
}

TEST_F(EditorTransferTest, NothingStartsOverEthernetWithoutALinkOrWhileAnotherExchangeRuns)
{
    OpenEditor(0);
    Check(3, "10");
    g_LinkType = 1;
    view->OnWriteParams();
    view->OnReadParams();
    EXPECT_TRUE(boxes.Texts().isEmpty());
    g_LinkType = 0;

    g_SerialConnected = 0;
    view->OnWriteParams();
    view->OnReadParams();
    EXPECT_EQ(boxes.Texts(), QStringList(2, "通讯未连接，请先连接设备！！"));
    g_SerialConnected = 1;
    boxes.Clear();

    LinkSession::Instance().Claim(LineUser::Scope);
    view->OnWriteParams();
    LinkSession::Instance().Release(LineUser::Scope);
    LinkSession::Instance().Claim(LineUser::Monitor);
    view->OnReadParams();
    LinkSession::Instance().Release(LineUser::Monitor);
    EXPECT_EQ(boxes.Texts(), QStringList(2, "请先暂停数据交换线程！"));
    EXPECT_FALSE(view->TransferRunning());
    ProcessFor(50);
    EXPECT_TRUE(drive.Requests().empty());
}

TEST_F(EditorTransferTest, ASecondStartWhileATransferRunsIsRefused)
{
    g_ParamStartPauseSeconds = 30.0;
    OpenEditor(0);
    view->OnWriteParams();
    ASSERT_TRUE(view->TransferRunning());
    view->OnWriteParams();
    view->OnReadParams();
    EXPECT_EQ(boxes.Texts(), QStringList(2, "请先暂停数据交换线程！"));
    LinkSession::Instance().Release(LineUser::Transfer);
    WaitForTransfer();
}

// ---- The progress window, stopping and the queued frame -----------------------------------------

// Calls act when the watched window gets its close event.
class CloseWatch : public QObject {
public:
    CloseWatch(QWidget* window, std::function<void()> act) : m_act(std::move(act)) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            m_act();
        return false;
    }

private:
    std::function<void()> m_act;
};

TEST_F(EditorTransferTest, TheProgressWindowFollowsTheWriteAndClosesAtTheEnd)
{
    g_ParamStartPauseSeconds = 0.2;  // the window is seen open before the first frame
    OpenEditor(0);
    for (int r = 10; r < 20; ++r)
        Check(r, "1");
    view->OnWriteParams();
    QPointer<CParaEditorProgress> dialog = view->ProgressDialog();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "参数编辑器写入");
    EXPECT_EQ(dialog->m_staticText->text(), "正在载入参数.......");
    EXPECT_EQ(dialog->m_progress->maximum(), 13);
    EXPECT_EQ(g_ExchangeRunning, 1);
    // What the bar shows as the window closes.
    int shownAtClose = -100;
    CloseWatch watch(dialog, [&] { shownAtClose = dialog->m_progress->value(); });
    WaitForTransfer();
    EXPECT_TRUE(ProcessUntil([&dialog] { return dialog.isNull(); }));
    EXPECT_EQ(drive.Requests().size(), 14u);
    EXPECT_EQ(shownAtClose, 13);  // full
}

// "暂停操作" in the frame ends a write whose progress state has not ended: its window closes
// within 25 ms of the stop, wherever between two of the window's own looks the stop comes.
TEST_F(EditorTransferTest, PauseClosesTheProgressWindowWithinTwentyFiveMilliseconds)
{
    using Clock = std::chrono::steady_clock;
    g_ParamStartPauseSeconds = 30.0;  // the worker waits before its first frame
    OpenEditor(0);
    Check(3, "100");
    for (const int openMs : {40, 140, 190}) {
        SCOPED_TRACE(openMs);
        ASSERT_TRUE(frame->OnCommand(ID_CMD_PARAM_WRITE));
        ASSERT_TRUE(ProcessUntil([&] { return view->ProgressDialog() != nullptr; }));
        QPointer<CParaEditorProgress> dialog = view->ProgressDialog();
        ProcessFor(openMs);
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(dialog->isVisible());
        std::optional<Clock::time_point> closedAt;
        CloseWatch watch(dialog, [&closedAt] {
            if (!closedAt)
                closedAt = Clock::now();
        });
        const Clock::time_point stoppedAt = Clock::now();
        ASSERT_TRUE(frame->OnCommand(ID_CMD_PARAM_PAUSE));
        ASSERT_TRUE(ProcessUntil([&closedAt] { return closedAt.has_value(); }));
        EXPECT_LE(*closedAt - stoppedAt, std::chrono::milliseconds(25));
        EXPECT_NE(g_ProgressCount, -1);
        WaitForTransfer();
        ASSERT_TRUE(ProcessUntil([&dialog] { return dialog.isNull(); }));
    }
    EXPECT_TRUE(drive.Requests().empty());
}

TEST_F(TransferTest, PauseDuringTheStartPauseSendsNothing)
{
    g_ParamStartPauseSeconds = 30.0;
    Load(0);
    Check(3, "100");
    Write();  // returns at once: the pause runs in the worker
    EXPECT_TRUE(runner.Running());
    EXPECT_TRUE(drive.Requests().empty());
    LinkSession::Instance().Release(LineUser::Transfer);  // "暂停操作"
    WaitForTransfer();
    EXPECT_TRUE(drive.Requests().empty());
    // Only where it stopped: before the first entry, none of the checked rows written.
    EXPECT_EQ(Tab2(), QStringList{Tab2().value(0)});
    EXPECT_TRUE(Tab2().value(0).startsWith("========== 参数写入在 Fn_")) << Tab2().value(0).toStdString();
}

TEST_F(TransferTest, StoppingTheRunnerJoinsItsWorkerAndDropsValuesStillOnTheWay)
{
    g_ParamStartPauseSeconds = 30.0;
    Load(0);
    Check(3, "0");
    Read();
    ASSERT_TRUE(runner.Running());
    runner.Stop(3000);
    EXPECT_FALSE(runner.Running());
    EXPECT_EQ(g_ExchangeRunning, 0);
    EXPECT_EQ(PortLeaseCount(), 0);
    runner.LastJob()->onValue(0, 99);  // late, after the stop
    ProcessFor(20);
    EXPECT_EQ(Value(3), "0");
    EXPECT_TRUE(drive.Requests().empty());
}

// However the transfer ends, the progress window the editor opened closes.
struct WindowCase {
    const char* label;
    bool write;
    double startPause;
    bool silentDrive;      // the drive never answers: the parser gives up after 20 requests
    bool pause;            // "暂停操作" while the worker waits before its first frame
};
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.label; }

class ProgressWindowEnd : public EditorTransferTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(ProgressWindowEnd, TheWindowCloses)
{
    const WindowCase& c = GetParam();
    g_ReplyWaitBudgetMs = 5;
    g_ParamStartPauseSeconds = c.startPause;
    OpenEditor(0);
    if (c.write)
        Check(3, "100");
    if (c.silentDrive)
        drive.AddFault(FaultOf(sim::FaultKind::Silent, -1));
    if (c.write)
        view->OnWriteParams();
    else
        view->OnReadParams();
    QPointer<CParaEditorProgress> dialog = view->ProgressDialog();
    ASSERT_FALSE(dialog.isNull());
    if (c.pause)
        LinkSession::Instance().Release(LineUser::Transfer);
    WaitForTransfer();
    EXPECT_TRUE(ProcessUntil([&dialog] { return dialog.isNull(); }));
    EXPECT_FALSE(AnyExchangeRunning());
}

INSTANTIATE_TEST_SUITE_P(Params, ProgressWindowEnd,
                         ::testing::Values(WindowCase{"readOfNothing", false, 0.0, false, false},
                                           WindowCase{"pausedBeforeTheFirstFrame", true, 30.0, false, true},
                                           WindowCase{"twentiethBadReply", true, 0.0, true, false}));

TEST_F(EditorTransferTest, ReplacingTheViewStopsAndJoinsItsTransfer)
{
    g_ParamStartPauseSeconds = 30.0;
    OpenEditor(0);
    Check(3, "100");
    view->OnWriteParams();
    QPointer<CRVParaEditorView> old = view;
    ASSERT_TRUE(view->TransferRunning());
    OpenEditor(0);  // a reload: a new view
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(PortLeaseCount(), 0);
    EXPECT_EQ(g_ExchangeRunning, 0);
    ProcessFor(50);
    EXPECT_TRUE(drive.Requests().empty());
    EXPECT_TRUE(Tab2().isEmpty());
}

// The frames sent, each run of equal frames as one, and how often each frame was sent: on a loaded
// machine a late echo may cost a write one resend of the same frame.
std::pair<std::vector<Bytes>, std::map<Bytes, int>> Runs(const std::vector<Bytes>& frames)
{
    std::vector<Bytes> runs;
    std::map<Bytes, int> counts;
    for (const Bytes& f : frames) {
        if (runs.empty() || runs.back() != f)
            runs.push_back(f);
        ++counts[f];
    }
    return {runs, counts};
}

// The frames sent match the expected ones in order, with no frame missing and none but a resend
// of the same frame extra.
void ExpectFramesAllowingResends(const std::vector<Bytes>& sent, const std::vector<Bytes>& expected)
{
    const auto [sentRuns, sentCounts] = Runs(sent);
    const auto [expectedRuns, expectedCounts] = Runs(expected);
    EXPECT_EQ(Hex(sentRuns), Hex(expectedRuns)) << Hex(sent);
    for (const auto& [frame, count] : expectedCounts)
        EXPECT_GE(sentCounts.count(frame) ? sentCounts.at(frame) : 0, count) << Hex({frame});
}

TEST_F(TransferTest, AQueuedFrameGoesOutBeforeTheNextWriteAndItsEchoIsPassedOver)
{
    const Bytes tuning = {0x01, 0x06, 0x00, 0x12, 0x02, 0x58, 0x29, 0x55};
    Load(0);
    g_QueuedFrame.Put(tuning.data(), 8, 0);
    Write();
    WaitForTransfer();
    std::vector<Bytes> expected = {tuning};
    for (const Bytes& b : Writes({{0x3F, U}, {0x3F, U}, {0x3F, L}, {0x3F, L}}))
        expected.push_back(b);
    const std::vector<Bytes> sent = drive.Requests();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), tuning);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), tuning), 1);
    ExpectFramesAllowingResends(sent, expected);
    EXPECT_FALSE(g_QueuedFrame.IsPending());
    EXPECT_EQ(drive.Register(0x12), 600);
    EXPECT_TRUE(boxes.Texts().isEmpty());

    // An axis mode the drain does not know: dropped, not sent.
    drive.ClearRequests();
    g_QueuedFrame.Put(tuning.data(), 8, 3);
    Write();
    WaitForTransfer();
    ExpectFramesAllowingResends(drive.Requests(), Writes({{0x3F, U}, {0x3F, U}, {0x3F, L}, {0x3F, L}}));
    EXPECT_FALSE(g_QueuedFrame.IsPending());
}

TEST(TransferLines, PortAndDateLinesAreLaidOutAsTheLogShowsThem)
{
    EXPECT_EQ(TransferPortLine(3, 1, 115200), kPortLine);
    EXPECT_EQ(TransferDateLine(QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9))), "--------2024- 3- 7--14:  5:  9--------");
    EXPECT_EQ(TransferDateLine(QDateTime(QDate(2025, 12, 31), QTime(0, 0, 0))), "--------2025-12-31-- 0:  0:  0--------");
}

} // namespace
