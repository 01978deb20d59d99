// Tuning writes from the debug pane while a worker holds the line, in the real frame against the
// drive simulator: handed over during the last row of a read they still reach the drive as the read
// ends; handed over and then disconnected they reach no drive; beside the I/O monitor the Enter
// handler does not wait for the monitor and its echo never dims the lamps.
#include "driveframe.h"

#include "app/mainfrm_commands.h"
#include "common/modal.h"
#include "common/pump.h"
#include "core/programstate.h"
#include "link/linksession.h"
#include "link/portuse.h"
#include "params/paramlistmodel.h"
#include "params/rvparaeditorview.h"
#include "tools/debugview.h"
#include "tools/rviomonitor.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <algorithm>
#include <vector>

namespace {

using sim::Bytes;

const QString kOneDropped = QStringLiteral("------ 1 个待发送的写入帧未发出，已丢弃 ------");
const QString kReadDone = QStringLiteral("========== 参数读取完毕! ==========");

class HandOver : public DriveFrameTest {
protected:
    // Rows 1, 5 and 9 checked in the editor, each register of the drive holding a value of its own.
    CRVParaEditorView* EditorWithThreeRows(sim::DriveSim& target)
    {
        CRVParaEditorView* view = OpenEditor();
        if (!view)
            return nullptr;
        for (const auto& [reg, value] : kThreeRows)
            target.SetRegister(reg, value);
        view->Model()->SetAllChecked(false);
        for (const auto& [reg, value] : kThreeRows)
            view->Model()->SetChecked(reg, true);
        return view;
    }
    bool ReadEnded(CRVParaEditorView* view) const
    {
        return !view->TransferRunning() && !AnyExchangeRunning() && Lines(2).contains(kReadDone);
    }
    void ExpectThreeRowsShown(CRVParaEditorView* view) const
    {
        for (const auto& [reg, value] : kThreeRows)
            EXPECT_EQ(view->CellText(reg, PARAM_COLUMN_VALUE), QString::number(value)) << reg;
    }
    static std::vector<Bytes> ThreeReads()
    {
        std::vector<Bytes> reads;
        for (const auto& [reg, value] : kThreeRows)
            reads.push_back(ReadRequest(1, reg));
        return reads;
    }

    // The frame handed over (the current loop's Kp := 350) went to no drive: the output window
    // says so, and a drive connected next on the port gets only what is asked of it now.
    void ExpectDroppedAndSentToNoDrive()
    {
        const Bytes write = WriteRequest(1, 0x15, 350);
        EXPECT_TRUE(PumpUntil([this] { return Lines(1).contains(kOneDropped); }, 2000)) << Lines(1).join('|').toStdString();
        EXPECT_EQ(Lines(1).count(kOneDropped), 1);
        EXPECT_EQ(g_SerialConnected, 0);
        EXPECT_FALSE(g_QueuedFrame.IsPending());
        EXPECT_EQ(PortLeaseCount(), 0);
        const std::vector<Bytes> first = drive.Requests();
        EXPECT_EQ(std::count(first.begin(), first.end(), write), 0);
        EXPECT_EQ(drive.Register(0x15), kKpBefore);

        sim::DriveSim next{1};
        ASSERT_TRUE(next.Start());
        next.SetRegister(0x15, kKpOfTheNextDrive);
        MapPortTo(next);
        Command(ID_CMD_LINK_CONNECT);
        ASSERT_EQ(g_SerialConnected, 1);
        // A read on the new line: anything still waiting would go out before its first request.
        CRVParaEditorView* view = EditorWithThreeRows(next);
        ASSERT_NE(view, nullptr);
        Command(ID_CMD_PARAM_READ);
        ASSERT_TRUE(PumpUntil([&] { return ReadEnded(frame->GetWorkView<CRVParaEditorView>()); }));
        ExpectThreeRowsShown(frame->GetWorkView<CRVParaEditorView>());
        EXPECT_EQ(next.Requests(), ThreeReads());
        EXPECT_EQ(next.Register(0x15), kKpOfTheNextDrive);
        Command(ID_CMD_LINK_DISCONNECT);
        EXPECT_EQ(g_SerialConnected, 0);
    }

    static constexpr std::pair<uint16_t, uint16_t> kThreeRows[] = {{1, 2950}, {5, 333}, {9, 120}};
    static constexpr uint16_t kKpBefore = 111;
    static constexpr uint16_t kKpOfTheNextDrive = 4444;
};

// ---- Handed over during the last row of a read -------------------------------------------------------

class HandedOverDuringTheLastRow;
struct LastRowCase {
    const char* name;
    void (*act)(HandedOverDuringTheLastRow&);
    uint16_t reg;
    uint16_t value;
};
void PrintTo(const LastRowCase& c, std::ostream* os) { *os << c.name; }

class HandedOverDuringTheLastRow : public HandOver, public ::testing::WithParamInterface<LastRowCase> {
public:
    void EnterKp() { EnterInDebugView("currentKp", QStringLiteral("350")); }
    void PressServo() { DebugView()->findChild<QPushButton*>(QStringLiteral("servo"))->click(); }
};

TEST_P(HandedOverDuringTheLastRow, ReachesTheDriveRightAfterTheReadWithoutAnotherCommand)
{
    const LastRowCase& c = GetParam();
    CRVParaEditorView* view = EditorWithThreeRows(drive);
    ASSERT_NE(view, nullptr);
    drive.SetRegister(0x15, kKpBefore);
    drive.SetRegister(0x38, 7);
    drive.ClearRequests();
    // The last row's reply takes its time (within the reply wait): the read is still on the line.
    drive.AddFault(sim::FaultOf(sim::FaultKind::Pass, 2));
    sim::Fault slow = sim::FaultOf(sim::FaultKind::Delay);
    slow.pauseMs = 150;
    drive.AddFault(slow);
    Command(ID_CMD_PARAM_READ);
    // The last row's request is on the line: the write is handed to the read, not sent past it.
    ASSERT_TRUE(WaitUnpumped([this] { return drive.Requests().size() >= 3; }));
    ASSERT_TRUE(view->TransferRunning());
    c.act(*this);
    ASSERT_EQ(g_QueuedFrame.Count(), 1);

    ASSERT_TRUE(PumpUntil([&] { return ReadEnded(view); }));
    // Sent as the read leaves the line: nothing else is asked for in between.
    EXPECT_TRUE(PumpUntil([&] { return drive.Register(c.reg) == c.value; }, 2000)) << drive.Register(c.reg);
    std::vector<Bytes> expected = ThreeReads();
    expected.push_back(WriteRequest(1, c.reg, c.value));
    EXPECT_EQ(drive.Requests(), expected);
    EXPECT_FALSE(g_QueuedFrame.IsPending());
    ExpectThreeRowsShown(view);
    EXPECT_TRUE(anyBoxes.Texts().isEmpty()) << anyBoxes.Texts().join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Frame, HandedOverDuringTheLastRow,
    ::testing::Values(LastRowCase{"currentKpEnter", [](HandedOverDuringTheLastRow& t) { t.EnterKp(); }, 0x15, 350},
                      LastRowCase{"servoButton", [](HandedOverDuringTheLastRow& t) { t.PressServo(); }, 0x38, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Handed over, then disconnected while the worker is still on the line ------------------------------

TEST_F(HandOver, AFrameHandedOverToAPausedReadIsDroppedByTheDisconnect)
{
    CRVParaEditorView* view = OpenEditor();
    ASSERT_NE(view, nullptr);
    drive.SetRegister(0x15, kKpBefore);
    Command(ID_CMD_PARAM_CHECK_ALL);
    Command(ID_CMD_PARAM_READ);
    ASSERT_TRUE(WaitUnpumped([this] { return drive.Requests().size() >= 5; }));
    HoldBackTheNextReply(150);
    EnterInDebugView("currentKp", QStringLiteral("350"));
    ASSERT_EQ(g_QueuedFrame.Count(), 1);
    // "暂停操作" and "通讯断开" at once: the read has been told to stop and is still on the line.
    ASSERT_TRUE(frame->OnCommand(ID_CMD_PARAM_PAUSE));
    ASSERT_TRUE(view->TransferRunning());
    ASSERT_TRUE(frame->OnCommand(ID_CMD_LINK_DISCONNECT));
    EXPECT_FALSE(anyBoxes.Texts().contains(QStringLiteral("请先暂停数据交换线程！")));
    EXPECT_TRUE(PumpUntil([view] { return !view->TransferRunning(); }));
    ExpectDroppedAndSentToNoDrive();
}

TEST_F(HandOver, AFrameHandedOverToTheIoMonitorIsDroppedByTheDisconnect)
{
    drive.SetRegister(0x15, kKpBefore);
    const bool opened = RunWithModal<CRVIOMonitor>([&] { EXPECT_TRUE(frame->OnCommand(32786)); }, [&](CRVIOMonitor& dialog) {
        dialog.findChild<QPushButton*>(QStringLiteral("start"))->click();
        ASSERT_TRUE(PumpUntil([&] { return drive.Requests().size() >= 4; }));
        HoldBackTheNextReply(150);
        EnterInDebugView("currentKp", QStringLiteral("350"));
        ASSERT_EQ(g_QueuedFrame.Count(), 1);
        // The I/O monitor does not hold the disconnect back.
        ASSERT_TRUE(dialog.IsMonitoring());
        ASSERT_TRUE(frame->OnCommand(ID_CMD_LINK_DISCONNECT));
        EXPECT_FALSE(dialog.IsWorkerRunning());
    });
    ASSERT_TRUE(opened);
    ExpectDroppedAndSentToNoDrive();
}

// ---- Beside the I/O monitor ---------------------------------------------------------------------------

TEST_F(HandOver, AGainEnteredWhileTheIoMonitorPollsIsNotWaitedForAndNeverDimsTheLamps)
{
    drive.SetInputs(0x81);
    drive.SetOutputs(0x0A);
    drive.SetRegister(0x15, kKpBefore);
    int samples = 0;
    int failingSamples = 0;
    std::vector<qint64> handlerMs;
    std::vector<int> values;
    const bool opened = RunWithModal<CRVIOMonitor>([&] { EXPECT_TRUE(frame->OnCommand(32786)); }, [&](CRVIOMonitor& dialog) {
        // Each sample as the lamps show it, right after the dialog has taken it.
        QObject::connect(&dialog, &CRVIOMonitor::lampsRead, &dialog, [&] {
            ++samples;
            if (dialog.InputsFailing() || dialog.OutputsFailing())
                ++failingSamples;
        }, Qt::QueuedConnection);
        dialog.findChild<QPushButton*>(QStringLiteral("start"))->click();
        ASSERT_TRUE(PumpUntil([&] { return samples >= 5; }));
        for (int i = 0; i < 12; ++i) {
            const int value = 300 + 17 * i;
            values.push_back(value);
            QElapsedTimer handler;
            handler.start();
            EnterInDebugView("currentKp", QString::number(value));
            handlerMs.push_back(handler.elapsed());
            ASSERT_TRUE(PumpUntil([&] { return drive.Register(0x15) == value; }, 2000)) << value;
            // The samples read after the write's echo came.
            const int seen = samples;
            ASSERT_TRUE(PumpUntil([&] { return samples >= seen + 3; }, 2000));
        }
        EXPECT_TRUE(dialog.InputLit(0) && dialog.InputLit(7) && dialog.OutputLit(1) && dialog.OutputLit(3));
        EXPECT_FALSE(dialog.InputLit(1) || dialog.OutputLit(0));
        dialog.findChild<QPushButton*>(QStringLiteral("pause"))->click();
    });
    ASSERT_TRUE(opened);
    for (size_t i = 0; i < handlerMs.size(); ++i)
        EXPECT_LT(handlerMs[i], 200) << "write " << i;
    EXPECT_GE(samples, 40);
    EXPECT_EQ(failingSamples, 0) << "of " << samples;
    const std::vector<Bytes> sent = drive.Requests();
    for (int value : values)
        EXPECT_EQ(std::count(sent.begin(), sent.end(), WriteRequest(1, 0x15, static_cast<uint16_t>(value))), 1) << value;
    EXPECT_TRUE(anyBoxes.Texts().isEmpty()) << anyBoxes.Texts().join('|').toStdString();
}

} // namespace
