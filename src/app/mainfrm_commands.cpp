/*
 * Wires the main frame's ribbon, pane-toolbar and control-less command ids to handlers, and keeps
 * the ribbon's check boxes in step with global state. InstallCommandHandlers registers each id
 * through Handler. Handler drops the call once the frame is gone, applies the busy refusal when
 * asked, runs the action and then redraws the checks. Work that belongs to a view is posted with
 * PostToWorkView, so it runs after the current command and only if that view still exists. Link
 * connect and disconnect and the help opener go through replaceable hooks, and a timer started at
 * the end of installation redraws the checks between commands.
 */
#include "app/mainfrm_commands.h"

#include "app/mainfrm.h"
#include "app/outputwnd.h"
#include "core/programstate.h"
#include "core/settings.h"
#include "app/setupwizard.h"
#include "link/ethernetlink.h"
#include "link/linksettings.h"
#include "link/serialconnect.h"
#include "link/linksession.h"
#include "params/paramstate.h"
#include "params/editorsettingspane.h"
#include "params/rvparaeditorview.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/ribbon.h"
#include "platform/ui/propertygrid.h"
#include "scope/lkscopeview.h"
#include "scope/scopesettingspane.h"
#include "scope/rvscopeview.h"
#include "scope/scopedata.h"
#include "scope/scopesettings.h"
#include "tools/debugpane.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QDesktopServices>
#include <QDockWidget>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace {

// Hooks for the link calls; an empty member means the library function of the same name is called
// instead.
LinkActions g_linkActions;
// Hook for opening the help PDF; when empty, OpenHelpDocument falls back to
// QDesktopServices::openUrl.
UrlOpener g_helpOpener;

// How often the check states are shown again between commands.
constexpr int kCheckRefreshMs = 200;

// Each Call* wrapper prefers its installed hook and otherwise calls the built-in function, so one
// link action can be swapped without touching the others.
void CallConnectSerial() { g_linkActions.connectSerial ? g_linkActions.connectSerial() : ConnectSerial(); }
void CallDisconnectSerial() { g_linkActions.disconnectSerial ? g_linkActions.disconnectSerial() : DisconnectSerial(); }
void CallConnectEthernet() { g_linkActions.connectEthernet ? g_linkActions.connectEthernet() : ConnectEthernet(); }
void CallDisconnectEthernet()
{
    g_linkActions.disconnectEthernet ? g_linkActions.disconnectEthernet() : DisconnectEthernet();
}

// g_LinkType picks the link: 0 is serial and 1 is Ethernet. Any other value does nothing and shows
// no message.
void Connect()
{
    switch (g_LinkType.load()) {
    case 0: CallConnectSerial(); break;
    case 1: CallConnectEthernet(); break;
    default: break;
    }
}

// Follows the same g_LinkType mapping as Connect; an unknown type leaves the link as it is.
void Disconnect()
{
    switch (g_LinkType.load()) {
    case 0: CallDisconnectSerial(); break;
    case 1: CallDisconnectEthernet(); break;
    default: break;
    }
}

// Runs act on the work view when it is of class T, after the current command (as a posted
// request); a view that goes in between gets nothing.
template <class T, class Act>
void PostToWorkView(CMainFrame* frame, Act act)
{
    // When the shown work view is not a T, nothing is posted and act never runs.
    T* view = frame->GetWorkView<T>();
    if (!view)
        return;
    // The QPointer turns null if the view is deleted before the queued call runs, so act is
    // skipped instead of touching a dead object.
    QPointer<T> target(view);
    // The queued call returns at once, so the Handler's check refresh runs before the view acts on
    // the command.
    QMetaObject::invokeMethod(
        view,
        [target, act] {
            if (target)
                act(target.data());
        },
        Qt::QueuedConnection);
}

void OpenParaEditor(CMainFrame* frame)
{
    // The view index and the cleared flag are set before SwitchView, so they are already in place
    // when the switch happens.
    g_CurrentViewIndex = 1;
    g_UseOpenedParamDb = 0;
    frame->SwitchView(IDV_RV_PARA_EDITOR);
    frame->ActivateRibbonCategory(RibbonCategoryParameter());
}

void OpenScope(CMainFrame* frame)
{
    g_CurrentViewIndex = 2;
    // The scope opens through a posted tree-selection message with wParam 3, not a direct switch,
    // so the view changes only after this command returns.
    frame->PostFrameMessage(WM_TREE_SELECT_RV, 3, 0);
    frame->ActivateRibbonCategory(RibbonCategoryScope());
}

void OpenMonitorView(CMainFrame* frame)
{
    g_CurrentViewIndex = 4;
    frame->SwitchView(IDV_DATA_SHOW);
}

void ToggleWindows(CMainFrame* frame)
{
    // Each pane flips on its own. With a mix of shown and hidden panes, the shown ones hide and
    // the hidden ones come up, so the mix stays mixed.
    for (QDockWidget* pane : frame->Panes()) {
        if (!pane)
            continue;
        if (!pane->isHidden()) {
            pane->hide();
        } else {
            // Showing alone can leave the pane behind others; raise and activateWindow bring it to
            // the front with focus.
            pane->show();
            pane->raise();
            pane->activateWindow();
        }
    }
}

void ToggleSaveOnPowerOff()
{
    // FlipSaveOnPowerOff returns the new state, which is stored as the text TRUE or FALSE.
    const bool on = FlipSaveOnPowerOff(g_DriveModelGroup);
    // A failure shows its box and leaves the stored row as it was; the new state holds for this run.
    WriteSettingsRows({SettingsRowEdit(SETTINGS_ROW_SAVE_ON_POWER_OFF,
                                       on ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))});
}

void SelectParamTable(CMainFrame* frame)
{
    QComboBox* combo = frame->GetParamSelectCombo();
    // The busy check lives here rather than in Handler because the combo already shows the user's
    // new choice and must be set back.
    if (RefuseIfBusy()) {
        // The list keeps showing the group the editor shows.
        if (combo) {
            // Blocks the combo's signals so that setting the index back does not fire this command
            // again.
            const QSignalBlocker block(combo);
            combo->setCurrentIndex(g_ParamTableSelect.load());
        }
        return;
    }
    // Index -1 means nothing is selected, for example an empty list, so the table choice stays
    // unchanged.
    if (!combo || combo->currentIndex() < 0)
        return;
    // The choice is stored before SwitchView, so the editor is switched to with the new table
    // index already set.
    g_ParamTableSelect = combo->currentIndex();
    frame->ActivateRibbonCategory(RibbonCategoryParameter());
    frame->SwitchView(IDV_RV_PARA_EDITOR);
}

void StopScope(CMainFrame* frame, bool clearExchange)
{
    LinkSession& link = LinkSession::Instance();
    // Only the ribbon stop passes true and so also releases the transfer use of the line; the
    // other stop id leaves a running transfer alone.
    if (clearExchange)
        link.Release(LineUser::Transfer);
    // The scope view's stop ends its worker and waits for it.
    if (CRVScopeView* view = frame->GetWorkView<CRVScopeView>()) {
        view->OnScopeStop();
        return;
    }
    // With no scope view to stop, the stop is done here: a message at level 3, output tab 2, the
    // scope's hold on the line released, a short wait, and the progress ended.
    OutputMessage(ScopeStopMessage(), 3);
    SelectOutputTab(2);
    link.Release(LineUser::Scope);
    // Workers see the cleared flags at their next loop test; they never wait for this thread.
    BusyWait(0.1);
    EndProgress();
}

void StartScope(CMainFrame* frame)
{
    PostToWorkView<CRVScopeView>(frame, [](CRVScopeView* v) { v->OnScopeStart(); });
}

void ToggleCursor(CMainFrame* frame)
{
    // With no scope view shown, the cursor state is not touched at all.
    if (!frame->GetWorkView<CRVScopeView>())
        return;
    // The kind the scope settings pane shows.
    const QString text = g_pPropCursorSelect ? g_pPropCursorSelect->GetValue().toString() : QString();
    // ToggleScopeCursor decides whether the cursor turns on and of what kind, and the view is then
    // told through a posted call.
    const ScopeCursorToggle toggle = ToggleScopeCursor(text);
    if (toggle.on)
        PostToWorkView<CRVScopeView>(frame, [kind = toggle.kind](CRVScopeView* v) { v->OnCursorOn(kind); });
    else
        PostToWorkView<CRVScopeView>(frame, [](CRVScopeView* v) { v->OnCursorOff(); });
}

void ToggleZoom(CMainFrame* frame)
{
    if (!frame->GetWorkView<CRVScopeView>())
        return;
    // Only the two globals flip, both together. The ribbon's zoom check follows g_ZoomChecked at
    // the Handler refresh.
    g_ZoomChecked = g_ZoomChecked ? 0 : 1;
    g_ZoomMode = g_ZoomMode ? 0 : 1;
}

void RestoreZoom(CMainFrame* frame)
{
    PostToWorkView<CRVScopeView>(frame, [](CRVScopeView* v) { v->OnZoomRestore(); });
}

void ParamWrite(CMainFrame* frame)
{
    PostToWorkView<CRVParaEditorView>(frame, [](CRVParaEditorView* v) { v->OnWriteParams(); });
}

void ParamRead(CMainFrame* frame)
{
    PostToWorkView<CRVParaEditorView>(frame, [](CRVParaEditorView* v) { v->OnReadParams(); });
}

// "打开": another parameter database for the editor shown.
void ParamOpen(CMainFrame* frame)
{
    // Tested before g_UseOpenedParamDb is cleared, so the flag keeps its value when no editor is
    // shown.
    if (!frame->GetWorkView<CRVParaEditorView>())
        return;
    g_UseOpenedParamDb = 0;
    PostToWorkView<CRVParaEditorView>(frame, [](CRVParaEditorView* v) { v->OnOpenParamDatabase(); });
}

// wParam is passed through unchanged. The registrations below use 0 for the save-to-database
// commands and 1 for the export commands.
void ParamSave(CMainFrame* frame, int wParam)
{
    PostToWorkView<CRVParaEditorView>(frame, [wParam](CRVParaEditorView* v) { v->OnSaveParams(wParam); });
}

void ParamCheckAll(CMainFrame* frame)
{
    PostToWorkView<CRVParaEditorView>(frame, [](CRVParaEditorView* v) { v->OnCheckAll(); });
}

void ParamUncheckAll(CMainFrame* frame)
{
    PostToWorkView<CRVParaEditorView>(frame, [](CRVParaEditorView* v) { v->OnUncheckAll(); });
}

// Shows the text with no icon; used by the command ids that only show a box.
void Box(const QString& text) { ui::ShowMessageBox(text, ui::BoxIcon::None); }

// Wraps a handler: with busy, the busy rule first; afterwards the check states are shown again.
CMainFrame::CommandHandler Handler(CMainFrame* frame, bool busy, std::function<void()> act)
{
    // Held as a QPointer, so a handler that outlives the frame does nothing.
    QPointer<CMainFrame> self(frame);
    return [self, busy, act = std::move(act)] {
        if (!self)
            return;
        // A true result from RefuseIfBusy skips both the action and the check refresh.
        if (busy && RefuseIfBusy())
            return;
        act();
        // Tested again because act may have deleted the frame.
        if (self)
            UpdateCommandChecks(self);
    };
}

} // namespace

// Swaps all the link hooks at once and returns the old set so the caller can put it back. Passing
// a default LinkActions restores the built-in calls.
LinkActions SetLinkActions(LinkActions actions)
{
    LinkActions previous = std::move(g_linkActions);
    g_linkActions = std::move(actions);
    return previous;
}

QString HelpDocumentPath()
{
    // The path is only built here; whether the file exists is tested by OpenHelpDocument.
    return g_WorkingFolder + QStringLiteral("/CorvaneRV通讯软件简单使用说明Version4.5.pdf");
}

// Returns the old opener so the caller can restore it; an empty opener falls back to
// QDesktopServices.
UrlOpener SetHelpDocumentOpener(UrlOpener opener)
{
    UrlOpener previous = std::move(g_helpOpener);
    g_helpOpener = std::move(opener);
    return previous;
}

bool OpenHelpDocument(QWidget* owner)
{
    const QString path = HelpDocumentPath();
    const QFileInfo file(path);
    // Uses the absolute path, so the URL stays valid when g_WorkingFolder is relative.
    const QUrl url = QUrl::fromLocalFile(file.absoluteFilePath());
    // A missing file fails without the opener being called. A false result from the opener also
    // counts as a failure.
    const bool opened =
        file.isFile() && (g_helpOpener ? g_helpOpener(url) : QDesktopServices::openUrl(url));
    // Either kind of failure shows a warning naming the path, parented to owner.
    if (!opened)
        ui::ShowMessageBox(owner, QStringLiteral("Can not open the PDF help document!\n%1").arg(path),
                           ui::BoxIcon::Warning);
    return opened;
}

// Object names of debug-pane buttons that DisablePendingPaneCommands greys out. The static list is
// built on first use.
const std::vector<QString>& PendingDebugPaneButtons()
{
    static const std::vector<QString> names = {
        QStringLiteral("pidRefresh"),  // reading the gains back from the drive
    };
    return names;
}

void DisablePendingPaneCommands(CMainFrame* frame)
{
    // With no debug pane nothing happens, and any name not found among the pane's children is
    // skipped.
    if (QDockWidget* debug = frame->GetDebugPane()) {
        for (const QString& name : PendingDebugPaneButtons())
            if (auto* button = debug->findChild<QAbstractButton*>(name))
                button->setEnabled(false);
    }
}

void UpdateCommandChecks(CMainFrame* frame)
{
    // A null frame or a frame without a ribbon returns quietly, so a timer tick that fires during
    // teardown does no harm.
    CRibbonBar* ribbon = frame ? frame->GetRibbonBar() : nullptr;
    if (!ribbon)
        return;
    ribbon->SetChecked(ID_CMD_RANGE_CHECK, g_RangeCheckEnabled != 0);
    ribbon->SetChecked(ID_CMD_SAVE_ON_POWER_OFF, g_SaveOnPowerOff != 0);
    // The scope checks are set only while a scope view is shown; otherwise they keep whatever they
    // showed last.
    if (frame->GetWorkView<CRVScopeView>()) {
        ribbon->SetChecked(ID_CMD_SCOPE_CURSOR, g_CursorOn != 0);
        ribbon->SetChecked(ID_CMD_SCOPE_ZOOM, g_ZoomChecked != 0);
    }
}

void InstallCommandHandlers(CMainFrame* frame)
{
    // Every command is registered one of two ways:
    // - on: its handler does the action;
    // - onDialog: it opens a frame dialog and is enabled while the frame has that dialog.
    // A command whose target is not built gets no handler, so its control is disabled.
    auto on = [frame](int id, bool busy, std::function<void()> act) {
        frame->SetCommandHandler(id, Handler(frame, busy, std::move(act)));
    };
    auto onDialog = [frame](int id, FrameDialog kind) {
        // The third argument links the command's enabled state to whether the frame has that
        // dialog.
        frame->SetCommandHandler(id, Handler(frame, false, [frame, kind] { frame->RunDialog(kind); }), kind);
    };
    // Commands given this action stay registered, and so enabled, but do nothing.
    auto nothing = [] {};

    // ---- Ribbon: General ----
    on(ID_CMD_LINK_CONNECT, true, Connect);
    on(ID_CMD_LINK_DISCONNECT, true, Disconnect);
    on(ID_CMD_SETUP_WIZARD, false, RunSetupWizard);
    onDialog(ID_CMD_COMMU_SETTING, FrameDialog::CommuSetting);
    on(ID_CMD_OPEN_PARA_EDITOR, true, [frame] { OpenParaEditor(frame); });
    on(ID_CMD_OPEN_SCOPE, true, [frame] { OpenScope(frame); });
    onDialog(ID_CMD_CANOPEN_MODE, FrameDialog::CanOpen);
    on(ID_CMD_D_MONITOR, true, [frame] { OpenMonitorView(frame); });
    on(ID_CMD_WINDOWS_SHOW, false, [frame] { ToggleWindows(frame); });
    onDialog(ID_CMD_CONTACT_US, FrameDialog::ContactUs);

    // ---- Ribbon: Parameter ----
    on(ID_CMD_PARAM_OPEN, false, [frame] { ParamOpen(frame); });
    // The second argument of ParamSave is 0 for saving to the database and 1 for export.
    on(ID_CMD_PARAM_TO_DATABASE, false, [frame] { ParamSave(frame, 0); });
    on(ID_CMD_PARAM_EXPORT, false, [frame] { ParamSave(frame, 1); });
    on(ID_CMD_PARAM_WRITE, true, [frame] { ParamWrite(frame); });
    on(ID_CMD_PARAM_READ, true, [frame] { ParamRead(frame); });
    // "暂停操作": whichever exchange holds the exchange flag stops (transfer, position read).
    on(ID_CMD_PARAM_PAUSE, false, [] { LinkSession::Instance().Release(LineUser::Transfer); });
    // Only the global flips; the ribbon check follows it at the refresh that Handler runs next.
    on(ID_CMD_RANGE_CHECK, false, [] { g_RangeCheckEnabled = g_RangeCheckEnabled ? 0 : 1; });
    on(ID_CMD_SAVE_ON_POWER_OFF, false, ToggleSaveOnPowerOff);
    // The list handles its own refusal (it goes back to the group shown).
    on(ID_PARAM_SELECT, false, [frame] { SelectParamTable(frame); });
    on(ID_CMD_PARAM_CHECK_ALL, false, [frame] { ParamCheckAll(frame); });
    on(ID_CMD_PARAM_UNCHECK_ALL, false, [frame] { ParamUncheckAll(frame); });
    onDialog(ID_CMD_PARAM_COMPARE, FrameDialog::ParaCompact);

    // ---- The editor settings pane's toolbar: the busy rule of the ribbon's commands ----
    on(ID_PARAM_PANE_OPEN, false, [frame] { ParamOpen(frame); });
    on(ID_PARAM_PANE_SAVE, false, [frame] { ParamSave(frame, 0); });
    // Exporting the list to text is not busy-guarded, while importing into it is.
    on(ID_PARAM_PANE_SAVE_AS, false, [frame] {
        PostToWorkView<CRVParaEditorView>(frame, [](CRVParaEditorView* v) { v->OnExportParamText(); });
    });
    // Reading a file into the list is refused while an exchange runs, as reloading it is.
    on(ID_PARAM_PANE_IMPORT_TEXT, true, [frame] {
        PostToWorkView<CRVParaEditorView>(frame, [](CRVParaEditorView* v) { v->OnImportParamText(); });
    });
    on(ID_PARAM_PANE_WRITE, true, [frame] { ParamWrite(frame); });
    on(ID_PARAM_PANE_READ, true, [frame] { ParamRead(frame); });
    on(ID_PARAM_PANE_CHECK_ALL, false, [frame] { ParamCheckAll(frame); });
    on(ID_PARAM_PANE_UNCHECK_ALL, false, [frame] { ParamUncheckAll(frame); });
    onDialog(ID_PARAM_PANE_COMPARE, FrameDialog::ParaCompact);

    // ---- Ribbon: Scope ----
    on(ID_CMD_SCOPE_IMPORT, false, [frame] {
        PostToWorkView<CRVScopeView>(frame, [](CRVScopeView* v) { v->OnImportCommand(); });
    });
    on(ID_CMD_SCOPE_EXPORT, false, [frame] {
        PostToWorkView<CRVScopeView>(frame, [](CRVScopeView* v) { v->OnExportCommand(); });
    });
    on(ID_CMD_SCOPE_START, true, [frame] { StartScope(frame); });
    // Stop is never refused as busy, because it has to be able to end a running exchange.
    on(ID_CMD_SCOPE_STOP, false, [frame] { StopScope(frame, true); });
    on(ID_CMD_SCOPE_CURSOR, false, [frame] { ToggleCursor(frame); });
    on(ID_CMD_SCOPE_ANALYZE, false, [frame] {
        PostToWorkView<CRVScopeView>(frame, [](CRVScopeView* v) { v->OnAnalyzeCommand(); });
    });
    on(ID_CMD_SCOPE_SHOW_DATA, false, [frame] { frame->ShowScopeData(); });
    on(ID_CMD_SCOPE_ZOOM, false, [frame] { ToggleZoom(frame); });
    on(ID_CMD_SCOPE_ZOOM_RESTORE, false, [frame] { RestoreZoom(frame); });

    // ---- Commands without a visible control ----
    const struct {
        int id;
        // Shown as is, with no icon, when its id fires.
        const char* text;
    } boxes[] = {
        {32774, "CorvaneLk"},     {32775, "LkPrareditor"},   {32776, "LkParamonitor"},
        {32777, "LkCurveinterpolation"}, {32779, "LkAlarmhistory"}, {32780, "LkSysetting"},
        {32771, "LkHtmlhelp"},    {32772, "LkPdfhelp"},      {32794, "CorvaneGz"},
        {32795, "GzTest"},        {32796, "GzBaking"},       {32797, "GzSysetting"},
        {32798, "GzCommusetting"}, {32799, "GzHtmlhelp"},    {32800, "GzPdfhelp"},
        {32801, "GzContactus"},   {32825, "Open"},           {32826, "Save"},
    };
    // Each id gets its own handler, which holds its own copy of the converted text.
    for (const auto& b : boxes) {
        const QString text = QString::fromUtf8(b.text);
        on(b.id, false, [text] { Box(text); });
    }
    // Posts the LK tree selection with wParam 4; the view switch follows once this command
    // returns.
    on(32778, false, [frame] { frame->PostFrameMessage(WM_TREE_SELECT_LK, 4, 0); });
    for (int id : {32781, 32793})
        onDialog(id, FrameDialog::CommuSetting);
    for (int id : {32773, 32790})
        onDialog(id, FrameDialog::ContactUs);
    for (int id : {32819, 32809})
        on(id, false, Connect);
    for (int id : {32820, 32810})
        on(id, false, Disconnect);
    on(32784, false, [frame] { frame->PostFrameMessage(WM_TREE_SELECT_RV, 0, 0); });
    on(32785, false, [frame] { frame->SwitchView(IDV_RV_PARA_EDITOR); });
    onDialog(32786, FrameDialog::IoMonitor);
    onDialog(32864, FrameDialog::DParaMonitor);
    on(32787, false, [frame] { frame->PostFrameMessage(WM_TREE_SELECT_RV, 3, 0); });
    on(32789, false, RunSetupWizard);
    for (int id : {32788, 32791, 32792, 32811, 32812, 32817, 32818, 32835, 32854})
        on(id, false, nothing);
    // Unlike ParamOpen, this neither tests for the editor nor clears g_UseOpenedParamDb; the
    // posted call is simply skipped when no editor is shown.
    on(32803, false, [frame] { PostToWorkView<CRVParaEditorView>(frame, [](CRVParaEditorView* v) { v->OnOpenParamDatabase(); }); });
    on(32804, false, [frame] { ParamSave(frame, 0); });
    on(32865, false, [frame] { ParamSave(frame, 1); });
    // A write or a read starts an exchange on the serial port: never while another runs.
    on(32805, true, [frame] { ParamWrite(frame); });
    on(32806, true, [frame] { ParamRead(frame); });
    on(32807, false, [frame] { ParamCheckAll(frame); });
    on(32808, false, [frame] { ParamUncheckAll(frame); });
    // Does the same as the ribbon's pause: it releases the transfer use of the line.
    on(32875, false, [] { LinkSession::Instance().Release(LineUser::Transfer); });
    onDialog(32821, FrameDialog::ParaCompact);
    // The LK strip-chart scope: run and stop.
    on(32813, false, [frame] { PostToWorkView<CLKScopeView>(frame, [](CLKScopeView* v) { v->OnScopeRun(); }); });
    on(32814, false, [frame] { PostToWorkView<CLKScopeView>(frame, [](CLKScopeView* v) { v->OnScopePause(); }); });
    // Busy-guarded like the ribbon's scope start.
    on(32827, true, [frame] { StartScope(frame); });
    // Stops the scope without releasing the transfer use, unlike the ribbon stop.
    on(32828, false, [frame] { StopScope(frame, false); });
    on(32829, false, [frame] { ToggleCursor(frame); });
    on(32838, false, [frame] { ToggleZoom(frame); });
    on(32830, false, [frame] {
        PostToWorkView<CRVScopeView>(frame, [](CRVScopeView* v) { v->OnAnalyzeCommand(); });
    });
    on(32859, false, [frame] { frame->ShowScopeData(); });
    on(32839, false, [frame] { RestoreZoom(frame); });
    for (int id : {32836, 32837})
        on(id, false, nothing);  // no view takes these

    // ---- Document and printing: keys and the application button ----
    on(ID_FILE_NEW, false, [frame] { frame->OnFileNew(); });
    on(ID_FILE_OPEN, false, [frame] { frame->OnFileOpen(); });
    on(ID_FILE_SAVE, false, [frame] { frame->OnFileSave(); });
    // One handler per recent-file entry that exists at install time; entries added later get none.
    // Each handler holds its own index i.
    for (int i = 0; i < frame->GetRecentFileList().GetSize(); ++i)
        on(ID_FILE_MRU_FILE1 + i, false, [frame, i] { frame->OnOpenRecentFile(i); });
    on(ID_FILE_PRINT, false, [frame] { frame->OnFilePrint(); });
    on(ID_FILE_PRINT_DIRECT, false, [frame] { frame->OnFilePrintDirect(); });
    on(ID_FILE_PRINT_PREVIEW, false, [frame] { frame->OnFilePrintPreview(); });

    // Sets the checks and command states once, so they are right before the first timer tick.
    UpdateCommandChecks(frame);
    frame->UpdateCommandStates();
    // The timer is a child of the frame and is deleted with it, so the frame pointer captured in
    // the lambda never outlives the frame.
    auto* timer = new QTimer(frame);
    QObject::connect(timer, &QTimer::timeout, frame, [frame] { UpdateCommandChecks(frame); });
    timer->start(kCheckRefreshMs);
}
