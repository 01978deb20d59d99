// What the frame wires between its panes, the work views and the drive: online tuning from the
// scope settings pane, Shift+P in the editor, the zoom state across view switches, the scope view's
// output line and busy flags, the tuning pane's refused value, and the monitor dialogs the hidden
// commands open over the frame, polling the drive; the position control views in the frame.
#include "app/mainfrm.h"
#include "link/linksession.h"
#include "app/mainfrm_commands.h"
#include "app/outputwnd.h"
#include "core/programstate.h"
#include "common/linkfixture.h"
#include "common/modal.h"
#include "common/pump.h"
#include "common/processguard.h"
#include "common/framefixture.h"
#include "params/rvparacompact.h"
#include "params/rvparaeditorview.h"
#include "platform/ui/propertygrid.h"
#include "platform/ui/ribbon.h"
#include "platform/ui/statusbar.h"
#include "scope/scopesettingspane.h"
#include "scope/rvscopeview.h"
#include "scope/scopeacquisition.h"
#include "scope/scopedata.h"
#include "scope/scopetuning.h"
#include "tools/debugview.h"
#include "tools/innerposctrlview.h"
#include "tools/posctrlview.h"
#include "tools/debugpane.h"
#include "tools/rvdparamonitor.h"
#include "tools/rviomonitor.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

class WiredFrame : public MainFrameTest {
protected:
    // Base setup runs first, then the zoom flags and the progress count are zeroed before the
    // frame is made. No test inherits them from an earlier one, and each test starts on the home
    // view. Either ASSERT_TRUE ends the setup early if the frame cannot be built or switched.
    void SetUp() override
    {
        MainFrameTest::SetUp();
        g_ZoomChecked = 0;
        g_ZoomMode = 0;
        g_ProgressCount = 0;
        ASSERT_TRUE(MakeFrame());
        ASSERT_TRUE(SwitchTo(IDV_RV_HOME));
    }
    // The frame is closed before the globals are zeroed, so anything the close writes into them is
    // cleared too. The base teardown runs last.
    void TearDown() override
    {
        CloseFrame();
        g_ZoomChecked = 0;
        g_ZoomMode = 0;
        g_ProgressCount = 0;
        MainFrameTest::TearDown();
    }
};

// ---- Online tuning ------------------------------------------------------------------------------

class WiredFrameOnTheDrive : public WiredFrame, public DriveOnPty {
protected:
    // Link state is reset before the link opens, so claims and counters from an earlier test
    // cannot reach this one. The drive tests then wait up to 2000 ms for each reply.
    void SetUp() override
    {
        WiredFrame::SetUp();
        ResetLinkState();
        ASSERT_TRUE(OpenDriveLink(kPort));
        g_ReplyWaitBudgetMs = 2000;
    }
    // The frame closes while the simulated drive still answers. The drive is stopped only after
    // the link state is reset.
    void TearDown() override
    {
        WiredFrame::TearDown();
        ResetLinkState();
        StopDrive();
    }
    // The port number handed to OpenDriveLink for the simulated drive.
    static constexpr unsigned kPort = 44;
};

// The tuning action writes only while the scope view is the work view. With it shown, exactly one
// request reaches the drive and register 0x0A holds 300. With the editor in front, a second
// trigger sends nothing and the register keeps 300.
TEST_F(WiredFrameOnTheDrive, TheTuningButtonOfTheScopePaneWritesToTheDriveWhileTheScopeIsShown)
{
    Click(ID_CMD_OPEN_SCOPE);
    ASSERT_NE(frame->GetWorkView<CRVScopeView>(), nullptr);
    // A running scope could make the busy rule refuse the write, so the scope must be idle here.
    ASSERT_EQ(g_ScopeRunning.load(), 0);
    QAction* tune = frame->GetPropertiesWnd()->ToolBar()->CommandAction(ID_SCOPE_ONLINE_TUNING);
    ASSERT_NE(tune, nullptr);
    ASSERT_TRUE(tune->isEnabled());
    // Earlier traffic is dropped so the request list holds only what this trigger sends.
    drive.ClearRequests();

    // Parameter and value are set through the pane's property globals before triggering. 300 is
    // what register 0x0A must hold afterwards.
    g_pPropTuningParam->SetValue(QStringLiteral("Fn_0a (200,5000)"));
    g_pPropTuningValue->SetValue(300);
    tune->trigger();
    // The request is awaited by pumping events rather than checked right after trigger().
    ASSERT_TRUE(PumpUntil([this] { return !drive.Requests().empty(); }));
    const sim::Bytes frameBytes = {0x01, 0x06, 0x00, 0x0A, 0x01, 0x2C, 0xA9, 0x85};
    EXPECT_EQ(drive.Requests(), std::vector<sim::Bytes>{frameBytes});
    EXPECT_EQ(drive.Register(0x0A), 300);
    // The echo was read and matched.
    EXPECT_EQ(g_LastFunctionCode, 0x06);
    // Nothing is pending and no error is counted, so the exchange finished with its reply.
    EXPECT_EQ(g_ReplyPending, 0);
    EXPECT_EQ(g_ErrorCount, 0);
    EXPECT_FALSE(g_QueuedFrame.IsPending());
    // No box of any kind was shown. On failure, the box texts joined with '|' are printed.
    EXPECT_TRUE(anyBoxes.Texts().isEmpty()) << anyBoxes.Texts().join('|').toStdString();

    // Another view in front: the pane's frame goes nowhere.
    Click(ID_CMD_OPEN_PARA_EDITOR);
    ASSERT_EQ(frame->GetWorkView<CRVScopeView>(), nullptr);
    drive.ClearRequests();
    g_pPropTuningValue->SetValue(400);
    tune->trigger();
    // Pumping, waiting 100 ms and pumping again gives a late write time to reach the drive before
    // the list is checked empty.
    PumpEvents(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    PumpEvents(5);
    EXPECT_TRUE(drive.Requests().empty());
    EXPECT_EQ(drive.Register(0x0A), 300);
}

// With no link (link type and serial flag both zero), the trigger writes its line to output tab 1
// and queues no frame.
TEST_F(WiredFrame, TheTuningButtonWithoutALinkSaysSoAndSendsNothing)
{
    OutputCapture output;
    Click(ID_CMD_OPEN_SCOPE);
    // The link flags are cleared after the scope opens, so the view is present when the trigger
    // finds no link.
    g_LinkType = 0;
    g_SerialConnected = 0;
    frame->GetPropertiesWnd()->ToolBar()->CommandAction(ID_SCOPE_ONLINE_TUNING)->trigger();
    PumpEvents(5);
    EXPECT_TRUE(output.LinesOfTab(1).contains(QStringLiteral("========== 串口连接有误，请检查线路和设置！==========")));
    EXPECT_FALSE(g_QueuedFrame.IsPending());
}

// ---- Shift+P ------------------------------------------------------------------------------------

TEST_F(WiredFrame, ShiftPInTheEditorReachesTheCompareHandler)
{
    Click(ID_CMD_OPEN_PARA_EDITOR);
    auto* editor = frame->GetWorkView<CRVParaEditorView>();
    ASSERT_NE(editor, nullptr);
    CStatusBar* status = frame->GetStatusBar();
    status->SetPaneText(0, QString());

    // A plain P comes first as a control. Status pane 0 was emptied and must stay empty.
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, QStringLiteral("p"));
    QCoreApplication::sendEvent(editor->ListCtrl(), &plain);
    PumpEvents(5);
    EXPECT_TRUE(status->GetPaneText(0).isEmpty());

    // Shift+P opens the frame's own compare and default dialog, modal over the frame.
    QWidget* owner = nullptr;
    // The second lambda runs on the modal CRVParaCompact and records its parent, which must be the
    // frame itself.
    EXPECT_TRUE(RunWithModal<CRVParaCompact>(
        [&] {
            QKeyEvent shifted(QEvent::KeyPress, Qt::Key_P, Qt::ShiftModifier, QStringLiteral("P"));
            QCoreApplication::sendEvent(editor->ListCtrl(), &shifted);
        },
        [&](CRVParaCompact& dialog) { owner = dialog.parentWidget(); }));
    EXPECT_EQ(owner, frame.get());
}

// ---- Zoom across views ----------------------------------------------------------------------------

TEST_F(WiredFrame, ZoomCheckAndZoomModeStayInStepAcrossScopeEditorScope)
{
    // The scope, editor, scope walk checks that g_ZoomChecked, g_ZoomMode and the ribbon check
    // agree. It also checks that a rebuilt scope view starts with zoom off.
    CRibbonBar* ribbon = frame->GetRibbonBar();
    Click(ID_CMD_OPEN_SCOPE);
    ASSERT_NE(frame->GetWorkView<CRVScopeView>(), nullptr);
    Click(ID_CMD_SCOPE_ZOOM);
    EXPECT_EQ(g_ZoomChecked.load(), 1);
    EXPECT_EQ(g_ZoomMode, 1);
    EXPECT_TRUE(ribbon->IsChecked(ID_CMD_SCOPE_ZOOM));

    Click(ID_CMD_OPEN_PARA_EDITOR);
    ASSERT_NE(frame->GetWorkView<CRVParaEditorView>(), nullptr);
    // Only the checked flag is tested here. The mode is compared after the scope returns.
    EXPECT_EQ(g_ZoomChecked.load(), 0);  // the scope view went

    Click(ID_CMD_OPEN_SCOPE);
    ASSERT_NE(frame->GetWorkView<CRVScopeView>(), nullptr);
    EXPECT_EQ(g_ZoomChecked.load(), 0);
    EXPECT_EQ(g_ZoomMode, 0);
    // The ribbon check is polled, not read once, since it may be updated only after pending events
    // run.
    EXPECT_TRUE(PumpUntil([ribbon] { return !ribbon->IsChecked(ID_CMD_SCOPE_ZOOM); }));

    // The next click switches both on together again.
    Click(ID_CMD_SCOPE_ZOOM);
    EXPECT_EQ(g_ZoomChecked.load(), 1);
    EXPECT_EQ(g_ZoomMode, 1);
    EXPECT_TRUE(ribbon->IsChecked(ID_CMD_SCOPE_ZOOM));
    // A second click turns both off again, so the command toggles rather than sets.
    Click(ID_CMD_SCOPE_ZOOM);
    EXPECT_EQ(g_ZoomChecked.load(), 0);
    EXPECT_EQ(g_ZoomMode, 0);
}

// ---- The scope view's arrival and departure ------------------------------------------------------

TEST_F(WiredFrame, OpeningTheScopeBringsItsOutputTabForwardWithItsLine)
{
    // Tab 0 is put in front first, so finding tab 2 in front afterwards is due to opening the
    // scope.
    COutputWnd* output = frame->GetOutputWnd();
    output->SetActiveTab(0);
    PumpEvents(5);
    ASSERT_EQ(TabInFront(), 0);

    Click(ID_CMD_OPEN_SCOPE);
    ASSERT_NE(frame->GetWorkView<CRVScopeView>(), nullptr);
    EXPECT_EQ(TabInFront(), 2);
    const QStringList lines = Lines(3);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("打开>>示波器......"));
    // The line is counted as well as checked last, so a line written twice fails.
    EXPECT_EQ(lines.count(QStringLiteral("打开>>示波器......")), 1);
}

// The view is built, rebuilt and left, and each switch must clear the three busy flags. Building
// also zeroes the progress count and marks the view active. Leaving marks it closed.
TEST_F(WiredFrame, TheScopeViewClearsTheBusyFlagsWhenItComesAndWhenItGoes)
{
    // Claiming the line for transfer, scope and monitor sets the three running flags that
    // expectCleared then wants back at zero.
    auto raise = [] {
        LinkSession::Instance().Claim(LineUser::Transfer);
        LinkSession::Instance().Claim(LineUser::Scope);
        LinkSession::Instance().Claim(LineUser::Monitor);
    };
    // The step name is added to each failure message to show which switch left a flag set.
    auto expectCleared = [](const char* when) {
        EXPECT_EQ(g_ExchangeRunning.load(), 0) << when;
        EXPECT_EQ(g_ScopeRunning.load(), 0) << when;
        EXPECT_EQ(g_MonitorRunning.load(), 0) << when;
    };

    raise();
    // A non-zero progress count and a set closed flag make the reset done by the build visible.
    g_ProgressCount = 7;
    g_ScopeViewClosed = 1;
    ASSERT_TRUE(frame->SwitchView(IDV_RV_SCOPE));
    expectCleared("built");
    EXPECT_EQ(g_ProgressCount.load(), 0);
    EXPECT_EQ(g_ScopeViewActive.load(), 1);
    EXPECT_EQ(g_ScopeViewClosed.load(), 0);

    // A fresh scope view for the scope view: the scope is still there afterwards.
    raise();
    g_ZoomChecked = 1;
    // Switching to the scope while it is shown still replaces the view. Zoom is unchecked with it
    // and the view stays active.
    ASSERT_TRUE(frame->SwitchView(IDV_RV_SCOPE));
    expectCleared("replaced");
    EXPECT_EQ(g_ZoomChecked.load(), 0);
    EXPECT_EQ(g_ScopeViewActive.load(), 1);

    raise();
    g_ZoomChecked = 1;
    ASSERT_TRUE(frame->SwitchView(IDV_RV_HOME));
    expectCleared("gone");
    EXPECT_EQ(g_ZoomChecked.load(), 0);
    EXPECT_EQ(g_ScopeViewActive.load(), 0);
    EXPECT_EQ(g_ScopeViewClosed.load(), 1);
}

// ---- The tuning pane's refused value ---------------------------------------------------------------

TEST_F(WiredFrame, ARefusedTuningValueGivesTheEditTheValueInEffectBack)
{
    // Every slider named with the "Slider" suffix and an enabled edit named by the rest is tested.
    // A value above its range brings one box, and both controls keep the value in effect.
    QWidget* debug = frame->GetDebugPane()->GetDebugView();
    ASSERT_NE(debug, nullptr);
    // Every gain the drive model offers, refused just above its range and far above it.
    int tried = 0;
    for (QSlider* slider : debug->findChildren<QSlider*>()) {
        // The suffix length is chopped without checking first. The endsWith test below skips
        // sliders whose names lack it.
        const QString item = slider->objectName().chopped(int(qstrlen("Slider")));
        auto* edit = debug->findChild<QLineEdit*>(item);
        if (!edit || !slider->objectName().endsWith(QStringLiteral("Slider")) || !edit->isEnabled())
            continue;
        // Values just above the maximum and far above it cover both the boundary and a large
        // excess.
        for (int above : {1, 1000}) {
            SCOPED_TRACE(item.toStdString() + " +" + std::to_string(above));
            // The value in effect is a third of the way into the range. For example, min 0 and max
            // 300 give 0 + 300 / 3 = 100, distinct from both ends.
            const int inEffect = slider->minimum() + (slider->maximum() - slider->minimum()) / 3;
            slider->setValue(inEffect);
            // Boxes are cleared each round, so each refusal must show exactly one box.
            anyBoxes.Clear();

            // The text is set and Return is sent, which is what commits the edit.
            edit->setText(QString::number(slider->maximum() + above));
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(edit, &enter);
            PumpEvents(5);

            EXPECT_EQ(anyBoxes.Texts(), QStringList{QStringLiteral("设定值越界！")});
            EXPECT_EQ(edit->text(), QString::number(inEffect));
            EXPECT_EQ(slider->value(), inEffect);
        }
        ++tried;
    }
    // At least three gains must be tried, so renamed or missing sliders fail the test instead of
    // passing with nothing checked.
    EXPECT_GE(tried, 3);
}

// ---- The monitor dialogs ------------------------------------------------------------------------

TEST_F(WiredFrameOnTheDrive, TheDParameterMonitorCommandPollsTheDriveUntilItsDialogCloses)
{
    OutputCapture output;
    LinkSession::Instance().LimitBadReplies(50);
    drive.SetRegister(0x1002, 4321);
    // The command opens a CRVDParaMonitor owned by the frame. Started on item index 2, it polls
    // until the value shown is 4321, the value put in register 0x1002 above.
    const bool opened = RunWithModal<CRVDParaMonitor>([&] { EXPECT_TRUE(frame->OnCommand(32864)); }, [&](CRVDParaMonitor& d) {
        CRVDParaMonitor* dialog = &d;
        EXPECT_EQ(dialog->parentWidget(), frame.get());
        dialog->findChild<QComboBox*>(QStringLiteral("item"))->setCurrentIndex(2);  // Dn_02
        dialog->findChild<QPushButton*>(QStringLiteral("start"))->click();
        EXPECT_TRUE(PumpUntil([&] { return dialog->ValueText() == QStringLiteral("4321"); }));
        // The monitor's running flag stays set while it polls.
        EXPECT_EQ(g_MonitorRunning.load(), 1);
        // Closed while polling (Escape): the worker stops and is joined.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog, &escape);
        EXPECT_FALSE(dialog->isVisible());
        // No port lease is still held once Escape has closed the dialog.
        EXPECT_EQ(PortLeaseCount(), 0);
    });
    ASSERT_TRUE(opened);
    EXPECT_EQ(g_MonitorRunning.load(), 0);
    EXPECT_EQ(g_QuietWriteErrors.load(), 0);
    // The first poll request is compared byte for byte.
    EXPECT_EQ(drive.Requests().front(), (sim::Bytes{0x01, 0x03, 0x10, 0x02, 0x00, 0x01, 0x21, 0x0A}));
    EXPECT_TRUE(output.LinesOfTab(1).contains(QStringLiteral("------ D参数监测开始运行... ------")));
    // The request the worker sent last may reach the drive after the worker has gone.
    ASSERT_TRUE(drive.WaitIdle(10000));
    const size_t sent = drive.Requests().size();
    PumpEvents(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(drive.Requests().size(), sent);
    EXPECT_TRUE(anyBoxes.Texts().isEmpty()) << anyBoxes.Texts().join('|').toStdString();
}

TEST_F(WiredFrameOnTheDrive, TheIoMonitorCommandLightsTheLampsOfTheDrive)
{
    // Inputs 0x81 set bits 0 and 7, and outputs 0x0A set bits 1 and 3. The lamps for exactly those
    // bits are checked lit, and some of the others dark.
    drive.SetInputs(0x81);
    drive.SetOutputs(0x0A);
    const bool opened = RunWithModal<CRVIOMonitor>([&] { EXPECT_TRUE(frame->OnCommand(32786)); }, [&](CRVIOMonitor& d) {
        CRVIOMonitor* dialog = &d;
        EXPECT_EQ(dialog->parentWidget(), frame.get());
        dialog->findChild<QPushButton*>(QStringLiteral("start"))->click();
        EXPECT_TRUE(PumpUntil([&] { return dialog->InputLit(0) && dialog->InputLit(7) && dialog->OutputLit(3); }));
        EXPECT_FALSE(dialog->InputLit(1));
        EXPECT_FALSE(dialog->OutputLit(0));
        EXPECT_TRUE(dialog->OutputLit(1));
        // Done is refused while it polls; after Pause it closes the dialog.
        dialog->findChild<QPushButton*>(QStringLiteral("done"))->click();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(anyBoxes.Texts(), QStringList{QStringLiteral("请先暂停监测！")});
        dialog->findChild<QPushButton*>(QStringLiteral("pause"))->click();
        dialog->findChild<QPushButton*>(QStringLiteral("done"))->click();
        EXPECT_FALSE(dialog->isVisible());
    });
    ASSERT_TRUE(opened);
    // Once the dialog is closed, the I/O monitor flag is off and no lease remains.
    EXPECT_EQ(g_IoMonitorRunning.load(), 0);
    EXPECT_EQ(PortLeaseCount(), 0);
}

TEST_F(WiredFrameOnTheDrive, ClosingTheFrameUnderAPollingDialogStopsItsWorker)
{
    const bool opened = RunWithModal<CRVIOMonitor>([&] { EXPECT_TRUE(frame->OnCommand(32786)); }, [&](CRVIOMonitor& d) {
        CRVIOMonitor* dialog = &d;
        dialog->findChild<QPushButton*>(QStringLiteral("start"))->click();
        // At least four requests show the worker is polling before the frame stops it with the
        // dialog still open.
        EXPECT_TRUE(PumpUntil([&] { return drive.Requests().size() >= 4; }));
        // The frame's own stop of the port's workers reaches the dialog's worker.
        EXPECT_TRUE(frame->StopWorkers());
        // StopWorkers alone must release the port lease and end the dialog's worker, before the
        // dialog is closed.
        EXPECT_EQ(PortLeaseCount(), 0);
        EXPECT_FALSE(dialog->IsWorkerRunning());
    });
    ASSERT_TRUE(opened);
    EXPECT_EQ(g_IoMonitorRunning.load(), 0);
}

// ---- The position control views ----------------------------------------------------------------

TEST_F(WiredFrameOnTheDrive, ThePositionControlViewWritesAndReadsThroughTheFrame)
{
    OutputCapture output;
    ASSERT_TRUE(frame->SwitchView(IDV_POS_CTRL));
    auto* view = frame->GetWorkView<CPosCtrlView>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(g_PosCtrlActive.load(), 1);
    // Return in edit 9 writes register 0xAD. Later, read-all fills edit 14 from register 0x17.
    view->Edit(9)->setText(QStringLiteral("1000"));  // Fn_AD
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(view->Edit(9), &enter);
    // The register is checked right after the key event, without pumping.
    EXPECT_EQ(drive.Register(0xAD), 1000);
    EXPECT_EQ(TabInFront(), 1);
    EXPECT_TRUE(output.LinesOfTab(2).contains(QStringLiteral("正确写入^_^")));

    drive.SetRegister(0x17, 2500);
    view->OnReadAll();
    // The read-all is an exchange: the commands' busy rule holds while it runs.
    EXPECT_TRUE(view->IsReading());
    // While the read-all runs, AnyExchangeRunning is true, so commands guarded by the busy rule
    // refuse.
    EXPECT_TRUE(AnyExchangeRunning());
    // The view is fetched again on each poll rather than reusing the pointer taken before the
    // read.
    ASSERT_TRUE(PumpUntil([&] {
        auto* v = frame->GetWorkView<CPosCtrlView>();
        return v && !v->IsReading() && v->Edit(14)->text() == QStringLiteral("2500");
    }));
    EXPECT_EQ(PortLeaseCount(), 0);
}

TEST_F(WiredFrameOnTheDrive, SwitchingAwayFromAReadingViewJoinsItsWorker)
{
    // The drive's station is set to 9 and the reply wait cut to 100 ms. The test then waits only
    // for the first request before stopping the read.
    drive.SetStation(9);
    g_ReplyWaitBudgetMs = 100;
    ASSERT_TRUE(frame->SwitchView(IDV_INNER_POS_CTRL));
    auto* view = frame->GetWorkView<InnerPosCtrlView>();
    ASSERT_NE(view, nullptr);
    view->OnReadAll();
    // At least one request within 2000 ms shows the read-all's worker is running when it is
    // stopped.
    ASSERT_TRUE(drive.WaitForRequests(1, 2000));
    // The frame's stop of its workers (as on close) reaches the view's read-all.
    EXPECT_TRUE(frame->StopWorkers());
    // The reading flag is already clear when StopWorkers returns, so the worker has ended, not
    // merely been asked to.
    EXPECT_FALSE(view->IsReading());
    ASSERT_TRUE(frame->SwitchView(IDV_RV_HOME));
    EXPECT_EQ(g_PosCtrlActive.load(), 0);
    EXPECT_EQ(PortLeaseCount(), 0);
}

} // namespace
