// Every control the engineer can press in the real frame either does something or is disabled:
// the ribbon, the scope settings pane's toolbar, the scope view's context menu and the debug
// pane's buttons. And the controls whose target is not there yet are disabled, each enabled by
// its feature alone; the commands without a control that open the monitor dialogs open them.
#include "common/seeddb.h"
#include "link/linksession.h"
#include "common/boxtexts.h"
#include "app/mainfrm.h"
#include "app/mainfrm_commands.h"
#include "app/outputwnd.h"
#include "core/programstate.h"
#include "core/settings.h"
#include "app/setupwizard.h"
#include "common/capture.h"
#include "common/modal.h"
#include "link/serialport.h"
#include "params/paramstate.h"
#include "params/editorsettingspane.h"
#include "params/rvparaeditorview.h"
#include "platform/profile.h"
#include "platform/ui/ribbon.h"
#include "platform/ui/statusbar.h"
#include "scope/scopesettingspane.h"
#include "scope/rvscopeview.h"
#include "scope/scopedata.h"
#include "link/portworkers.h"
#include "tools/datashowviewdlg.h"
#include "tools/debugpane.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {


// Takes the web addresses the program asks the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Registers this object as the handler for the http, https and file schemes, so an address the
    // program opens reaches Open and is counted, instead of being passed to the desktop.
    UrlRecorder()
    {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
    }
    // Unsets the same three schemes, so no handler still points at this object after it is
    // destroyed.
    ~UrlRecorder() override
    {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    // Copied into Snapshot::urls by Take, so opening any address counts as a visible effect of a
    // command.
    int opened = 0;
public slots:
    // Found by the name "Open" given to setUrlHandler, so it must stay a slot with this name and a
    // QUrl parameter, or no call arrives and nothing is counted.
    void Open(const QUrl&) { ++opened; }
};

// Stops every link session user and zeroes the globals a command may leave set; SetUp, TearDown
// and Arrange all call it, so each attempt starts from the same flags.
void ResetFlags()
{
    LinkSession::Instance().StopAll();
    g_CurrentViewIndex = 0;
    g_LinkType = 0;
    g_SerialConnected = 0;
    g_RangeCheckEnabled = 0;
    g_UseOpenedParamDb = 0;
    g_SaveOnPowerOff = 0;
    g_ParamTableSelect = 0;
    g_CursorOn = 0;
    g_ZoomChecked = 0;
    g_ZoomMode = 0;
    g_ScopeZoomed = 0;
    g_ProgressCount = 0;
}

// Builds a real CMainFrame over a seeded temporary database; link calls, modal windows, message
// boxes, output and opened addresses are intercepted and counted, so a pressed control's effect
// can be seen without outside side effects.
class CommandWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFlags();
        // Clears the stored profile before the frame exists, so settings kept by an earlier run or
        // test cannot change how the frame starts.
        platform::OpenProfile().clear();
        ASSERT_TRUE(dataDir.isValid());
        // The database is seeded before the data folder override is set and before the frame is
        // built, so the frame finds it in the temporary folder.
        ASSERT_TRUE(SeedDatabase(dataDir.filePath(QStringLiteral("rvdb.mdb"))));
        SetDataFolderOverride(dataDir.path());
        // Zero pauses keep monitor commands from waiting; TearDown puts back 1500 and 1000.
        g_MonitorViewCreatePauseMs = 0;
        g_MonitorStartPauseMs = 0;
        // The link is the one outside thing not touched here: its calls are counted.
        SetLinkActions({[this] { ++linkCalls; }, [this] { ++linkCalls; }, [this] { ++linkCalls; },
                        [this] { ++linkCalls; }});
        SetSetupWizardRunner({});
        // Any modal window a command opens is noted and closed again.
        modalCloser.setInterval(20);
        QObject::connect(&modalCloser, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ++modals;
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
        });
        // Started before the frame is built, so a modal window opened while the frame is being
        // created is also closed.
        modalCloser.start();
        // Created only after every override above is in place, so the frame sees the temporary
        // data folder, the counted link actions and the zero pauses.
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->IsCreated());
        frame->show();
        // Lets posted show and layout events run before the first snapshot reads the frame.
        Pump();
    }
    void TearDown() override
    {
        // The timer is stopped first so it cannot fire while the frame is being destroyed; the
        // pump after the reset delivers events left by the destruction before the globals are
        // restored.
        modalCloser.stop();
        frame.reset();
        Pump();
        SetLinkActions({});
        SetDataFolderOverride(QString());
        g_MonitorViewCreatePauseMs = 1500;
        g_MonitorStartPauseMs = 1000;
        platform::OpenProfile().clear();
        ResetFlags();
    }
    // Four rounds of delivering posted events and processing the queue, so events posted while one
    // round is handled are handled in the next, up to that depth.
    static void Pump()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // What the engineer could see change, and what the program keeps for the next command.
    struct Snapshot {
        // Compared by address, so switching the work view to another object counts as a change.
        const void* view = nullptr;
        int category = -1;
        // One entry per pane, in the order Panes returns them, so the vectors compare position by
        // position.
        std::vector<bool> panesHidden;
        // Line counts of the communication, parameter and scope output windows, in that order.
        int lines[3] = {};
        int outputTab = -1;
        // Message boxes seen so far, leaving out those whose text equals kBusy.
        int boxes = 0;
        QString status;
        // Filled by Take in a fixed order of twelve globals, so a change to any one of them is
        // detected.
        std::vector<int> flags;
        // One checked state per ribbon element, in Elements order.
        std::vector<bool> checks;
        int linkCalls = 0;
        int modals = 0;
        int urls = 0;
        // Stays -1 unless an editor view is shown, so switching to the editor changes the snapshot
        // even when no row is checked (-1 becomes 0).
        int checkedRows = -1;
        // Summed over the four channels of the displayed record; stays 0 unless a scope view is
        // shown.
        size_t scopePoints = 0;
        int scopeCursor = 0;

        // Field-by-field equality; the walk needs only inequality, so a difference in any single
        // field means the control acted.
        bool operator==(const Snapshot& o) const
        {
            return view == o.view && category == o.category && panesHidden == o.panesHidden &&
                   std::equal(std::begin(lines), std::end(lines), std::begin(o.lines)) && outputTab == o.outputTab &&
                   boxes == o.boxes && status == o.status && flags == o.flags && checks == o.checks &&
                   linkCalls == o.linkCalls && modals == o.modals && urls == o.urls &&
                   checkedRows == o.checkedRows && scopePoints == o.scopePoints && scopeCursor == o.scopeCursor;
        }
    };

    Snapshot Take() const
    {
        Snapshot s;
        s.view = frame->GetWorkView();
        s.category = frame->GetRibbonBar()->ActiveCategory();
        for (QDockWidget* pane : frame->Panes())
            s.panesHidden.push_back(pane->isHidden());
        COutputWnd* output = frame->GetOutputWnd();
        s.lines[0] = output->m_wndOutputComm->LineCount();
        s.lines[1] = output->m_wndOutputParam->LineCount();
        s.lines[2] = output->m_wndOutputScope->LineCount();
        s.outputTab = output->m_wndTabs->currentIndex();
        // A busy notice alone is not counted as a command's effect.
        for (const QString& text : boxes.Texts())
            if (text != kBusy)
                ++s.boxes;
        s.status = frame->GetStatusBar()->GetPaneText(0);
        // g_ZoomMode and g_ScopeZoomed are read directly, the others through load().
        s.flags = {g_ExchangeRunning.load(), g_ScopeRunning.load(),    g_MonitorRunning.load(),
                   g_RangeCheckEnabled.load(), g_SaveOnPowerOff.load(), g_ParamTableSelect.load(),
                   g_UseOpenedParamDb.load(),  g_CursorOn.load(),       g_ZoomChecked.load(),
                   g_ZoomMode,                 g_ScopeZoomed,            int(g_CurrentViewIndex.load())};
        for (CRibbonElement* e : frame->GetRibbonBar()->Elements())
            s.checks.push_back(e->IsChecked());
        s.linkCalls = linkCalls;
        s.modals = modals;
        s.urls = urls.opened;
        // Read only when the current work view is an editor.
        if (auto* editor = frame->GetWorkView<CRVParaEditorView>()) {
            s.checkedRows = 0;
            for (int r = 0; r < editor->RowCount(); ++r)
                s.checkedRows += editor->IsRowChecked(r) ? 1 : 0;
        }
        if (auto* scope = frame->GetWorkView<CRVScopeView>()) {
            // Four channels are summed, e.g. two points on channel 1 and none elsewhere give
            // scopePoints 2.
            for (int ch = 0; ch < 4; ++ch)
                s.scopePoints += scope->Record().Display().Time[ch].size();
            s.scopeCursor = scope->IsCursorVisible() ? 1 : 0;
        }
        return s;
    }

    // The situations a command is made for; each attempt starts from one of them afresh.
    struct Context {
        const char* name;
        std::function<void(CommandWalk&)> arrange;
    };
    // Five situations, tried in this order for each control until one of them shows a change.
    static std::vector<Context> Contexts()
    {
        return {
            {"home", [](CommandWalk& t) { t.frame->SwitchView(IDV_RV_HOME); }},
            {"editor", [](CommandWalk& t) { t.frame->SwitchView(IDV_RV_PARA_EDITOR); }},
            {"editor, every row checked",
             [](CommandWalk& t) {
                 t.frame->SwitchView(IDV_RV_PARA_EDITOR);
                 if (auto* editor = t.frame->GetWorkView<CRVParaEditorView>())
                     editor->OnCheckAll();
             }},
            {"scope, zoomed record",
             [](CommandWalk& t) {
                 t.frame->SwitchView(IDV_RV_SCOPE);
                 if (auto* scope = t.frame->GetWorkView<CRVScopeView>()) {
                     // Two points on channel 1 give the scope a record that commands acting on it
                     // can use; g_ScopeZoomed survives because Arrange calls ResetFlags before
                     // this lambda runs.
                     scope->AddPointCh1(0, 1);
                     scope->AddPointCh1(1, 2);
                 }
                 g_ScopeZoomed = 1;
             }},
            {"exchange running",
             [](CommandWalk& t) {
                 t.frame->SwitchView(IDV_RV_HOME);
                 // The line is held by a transfer when the control is pressed, for controls that
                 // only act while an exchange runs.
                 LinkSession::Instance().Claim(LineUser::Transfer);
             }},
        };
    }

    struct Control {
        std::string name;
        // Presses the control in the frame as it is now; false when it is not there or disabled.
        std::function<bool(CommandWalk&)> press;
    };

    // Collects the controls enabled in the frame as SetUp leaves it; except for ribbon links, each
    // press finds its control again by id or object name, because the pointer seen here may not be
    // the one in the frame when a later context is arranged.
    std::vector<Control> EnabledControls()
    {
        std::vector<Control> controls;
        CRibbonBar* ribbon = frame->GetRibbonBar();
        for (CRibbonElement* e : ribbon->Elements()) {
            if (!e->IsEnabled())
                continue;
            // Text and id both go into the name, so the failure list identifies the control.
            const std::string name = "ribbon \"" + e->Text().toStdString() + "\" " + std::to_string(e->Id());
            const int id = e->Id();
            switch (e->GetKind()) {
            case CRibbonElement::Kind::LargeButton:
            case CRibbonElement::Kind::SmallButton:
            case CRibbonElement::Kind::CheckBox:
                controls.push_back({name, [id](CommandWalk& t) {
                                        // Enabled state is checked again at press time, because
                                        // the arranged context may disable the control; false
                                        // makes the walk skip that context.
                                        return t.frame->GetRibbonBar()->IsEnabled(id) &&
                                               t.frame->GetRibbonBar()->Activate(id);
                                    }});
                break;
            case CRibbonElement::Kind::ComboBox:
                // A pick of the next entry, as the engineer makes it.
                controls.push_back({name, [id](CommandWalk& t) {
                                        QComboBox* combo = t.frame->GetRibbonBar()->ComboBox(id);
                                        // With fewer than two entries there is no other entry to
                                        // pick.
                                        if (!combo || !combo->isEnabled() || combo->count() < 2)
                                            return false;
                                        // Wraps to the first entry, e.g. with 3 entries and entry
                                        // 2 current, entry 0 is picked.
                                        const int next = (combo->currentIndex() + 1) % combo->count();
                                        combo->setCurrentIndex(next);
                                        // setCurrentIndex does not emit activated, so the signal a
                                        // user's pick sends is emitted here by hand.
                                        emit combo->activated(next);
                                        return true;
                                    }});
                break;
            case CRibbonElement::Kind::Link: {
                // The widget pointer itself is captured and used at press time.
                QWidget* widget = e->Widget();
                controls.push_back({name, [widget](CommandWalk&) {
                                        auto* button = qobject_cast<QAbstractButton*>(widget);
                                        if (!button || !button->isEnabled())
                                            return false;
                                        button->click();
                                        return true;
                                    }});
                break;
            }
            default: break;
            }
        }
        for (QAction* action : frame->GetPropertiesWnd()->ToolBar()->actions()) {
            if (!action->isEnabled() || action->isSeparator())
                continue;
            // The id is kept, not the action, and CommandAction looks the action up again when
            // pressed.
            const int id = action->data().toInt();
            controls.push_back({"scope pane \"" + action->text().toStdString() + "\" " + std::to_string(id),
                                [id](CommandWalk& t) {
                                    QAction* a = t.frame->GetPropertiesWnd()->ToolBar()->CommandAction(id);
                                    if (!a || !a->isEnabled())
                                        return false;
                                    a->trigger();
                                    return true;
                                }});
        }
        // The editor settings pane's toolbar and the menu of its "另存为".
        {
            CPropertiesWnd2* pane = frame->GetParamSettingsPane();
            QList<QAction*> actions = pane->ToolBar()->actions();
            // The save-as menu's entries are collected with the toolbar's, so they are pressed as
            // well.
            actions += pane->SaveAsMenu()->actions();
            for (QAction* action : actions) {
                if (!action->isEnabled() || action->isSeparator())
                    continue;
                const int id = action->data().toInt();
                controls.push_back({"editor pane \"" + action->text().toStdString() + "\" " + std::to_string(id),
                                    [id](CommandWalk& t) {
                                        CPropertiesWnd2* p = t.frame->GetParamSettingsPane();
                                        QList<QAction*> all = p->ToolBar()->actions();
                                        all += p->SaveAsMenu()->actions();
                                        // The first enabled action carrying the id is triggered;
                                        // none matching means false.
                                        for (QAction* a : all)
                                            if (a->data().toInt() == id && a->isEnabled()) {
                                                a->trigger();
                                                return true;
                                            }
                                        return false;
                                    }});
            }
        }
        // The scope view's menu: pressed only while a scope view is shown.
        {
            // A scope view built only to read its menu's actions, since the frame may show no
            // scope view now; it is destroyed at the end of this block and only the ids are kept.
            CRVScopeView probe;
            for (QAction* action : probe.ContextMenu()->actions()) {
                if (!action->isEnabled() || action->isSeparator())
                    continue;
                const int id = action->data().toInt();
                controls.push_back({"scope menu \"" + action->text().toStdString() + "\" " + std::to_string(id),
                                    [id](CommandWalk& t) {
                                        auto* scope = t.frame->GetWorkView<CRVScopeView>();
                                        // Pressed only while a scope view is the work view, so
                                        // only the scope context can count for these entries.
                                        if (!scope)
                                            return false;
                                        for (QAction* a : scope->ContextMenu()->actions())
                                            if (a->data().toInt() == id && a->isEnabled()) {
                                                a->trigger();
                                                return true;
                                            }
                                        return false;
                                    }});
            }
        }
        Pump();
        for (QPushButton* button : frame->GetDebugPane()->findChildren<QPushButton*>()) {
            if (!button->isEnabled())
                continue;
            // The button is found again by this object name when pressed.
            const QString objectName = button->objectName();
            controls.push_back({"debug pane \"" + button->text().toStdString() + "\"", [objectName](CommandWalk& t) {
                                    auto* b = t.frame->GetDebugPane()->findChild<QPushButton*>(objectName);
                                    if (!b || !b->isEnabled())
                                        return false;
                                    b->click();
                                    return true;
                                }});
        }
        return controls;
    }

    // Puts the frame into the context: every pane shown, the flags clear, the view of the context.
    void Arrange(const Context& context)
    {
        // Flags are cleared before the context's own step, so a flag that step sets, such as
        // g_ScopeZoomed, is kept.
        ResetFlags();
        for (QDockWidget* pane : frame->Panes())
            pane->show();
        context.arrange(*this);
        // Ribbon checks and enabled states are brought up to date for the new context before the
        // "before" snapshot is taken.
        UpdateCommandChecks(frame.get());
        Pump();
    }

    // Declared first, so it is destroyed last, after the frame, which is destroyed before the
    // other members.
    QTemporaryDir dataDir;
    MessageBoxCapture boxes;
    OutputCapture output;
    UrlRecorder urls;
    QTimer modalCloser;
    std::unique_ptr<CMainFrame> frame;
    // Raised by each of the four link actions set in SetUp.
    int linkCalls = 0;
    int modals = 0;
};

TEST_F(CommandWalk, EveryEnabledControlActsInTheSituationItIsMadeFor)
{
    // Collected once from the starting frame, so a control disabled at that moment is not walked.
    const std::vector<Control> controls = EnabledControls();
    ASSERT_FALSE(controls.empty());
    std::vector<std::string> silent;
    for (const Control& control : controls) {
        bool acted = false;
        for (const Context& context : Contexts()) {
            Arrange(context);
            const Snapshot before = Take();
            // A control that is missing or disabled in this context is skipped, not counted as
            // silent.
            if (!control.press(*this))
                continue;
            Pump();
            const Snapshot after = Take();
            // Any differing snapshot field marks the control as acting; the remaining contexts are
            // not tried.
            if (!(after == before)) {
                acted = true;
                break;
            }
        }
        if (!acted)
            silent.push_back(control.name);
    }
    std::string list;
    for (const std::string& name : silent)
        list += "\n  " + name;
    // All silent controls are listed in one message rather than stopping at the first.
    EXPECT_TRUE(silent.empty()) << "enabled, but nothing happens:" << list;
}

// ---- Controls without their target ---------------------------------------------------------------

TEST_F(CommandWalk, ControlsWhoseTargetIsNotThereAreDisabledAndDoNothing)
{
    CRibbonBar* ribbon = frame->GetRibbonBar();
    for (CRibbonElement* e : ribbon->Elements()) {
        // Each link element is expected to be the "Website" one, and disabled.
        if (e->GetKind() == CRibbonElement::Kind::Link) {
            EXPECT_EQ(e->Text(), QStringLiteral("Website"));
            EXPECT_FALSE(e->IsEnabled());  // no address to open yet
        }
    }

    // The button is found by object name and must exist before its state is checked.
    auto* refresh = frame->GetDebugPane()->findChild<QPushButton*>(QStringLiteral("pidRefresh"));
    ASSERT_NE(refresh, nullptr);
    EXPECT_FALSE(refresh->isEnabled());
}

TEST_F(CommandWalk, ADialogCommandIsEnabledOnlyWhileTheFrameHasItsDialog)
{
    CRibbonBar* ribbon = frame->GetRibbonBar();
    ASSERT_TRUE(ribbon->IsEnabled(ID_CMD_COMMU_SETTING));
    // SetDialogRunner returns the runner it replaces, which is put back at the end; an empty
    // runner disables the command, and Activate then returns false.
    const CMainFrame::DialogRunner before = frame->SetDialogRunner(FrameDialog::CommuSetting, {});
    EXPECT_FALSE(ribbon->IsEnabled(ID_CMD_COMMU_SETTING));
    EXPECT_FALSE(ribbon->Activate(ID_CMD_COMMU_SETTING));
    // Reached without its control (the navigation tree, a key): the status bar says it is not there.
    frame->RunDialog(FrameDialog::CommuSetting);
    EXPECT_EQ(frame->GetStatusBar()->GetPaneText(0), CMainFrame::DialogNotAvailableText(FrameDialog::CommuSetting));

    std::vector<FrameDialog> ran;
    // A recording runner re-enables the command, and one activation is expected to call it exactly
    // once.
    frame->SetDialogRunner(FrameDialog::CommuSetting,
                           [&ran](QWidget*) { ran.push_back(FrameDialog::CommuSetting); });
    EXPECT_TRUE(ribbon->IsEnabled(ID_CMD_COMMU_SETTING));
    ASSERT_TRUE(ribbon->Activate(ID_CMD_COMMU_SETTING));
    EXPECT_EQ(ran, std::vector<FrameDialog>{FrameDialog::CommuSetting});
    frame->SetDialogRunner(FrameDialog::CommuSetting, before);
    EXPECT_TRUE(ribbon->IsEnabled(ID_CMD_COMMU_SETTING));
}

// ---- Commands without a control ------------------------------------------------------------------

TEST_F(CommandWalk, TheMonitorDialogCommandsOpenTheirDialogsModallyOverTheFrame)
{
    // The timer is stopped so it cannot close the dialog before RunWithModal's callback has read
    // it.
    modalCloser.stop();
    const struct {
        int id;
        const char* className;
        const char* title;
        FrameDialog kind;
    } commands[] = {{32864, "CRVDParaMonitor", "D参数检测器", FrameDialog::DParaMonitor},
                    {32786, "CRVIOMonitor", "I/O监测器", FrameDialog::IoMonitor}};
    for (const auto& c : commands) {
        ASSERT_TRUE(frame->HasDialog(c.kind)) << c.id;
        ASSERT_TRUE(frame->IsCommandAvailable(c.id)) << c.id;
        QString className, title;
        QWidget* parent = nullptr;
        bool modal = false;
        // The first lambda sends the command; the second reads the modal QDialog, and opened
        // reports whether such a dialog appeared.
        const bool opened = RunWithModal<QDialog>([&] { EXPECT_TRUE(frame->OnCommand(c.id)); }, [&](QDialog& dialog) {
            className = QString::fromLatin1(dialog.metaObject()->className());
            title = dialog.windowTitle();
            parent = dialog.parentWidget();
            modal = dialog.isModal();
        });
        EXPECT_TRUE(opened) << c.id;
        EXPECT_EQ(className, QString::fromLatin1(c.className));
        EXPECT_EQ(title, QString::fromUtf8(c.title));
        // The dialog's parent must be the frame itself.
        EXPECT_EQ(parent, frame.get());
        EXPECT_TRUE(modal);
        // Opening the dialog alone must take no port lease and make no link call.
        EXPECT_EQ(PortLeaseCount(), 0);
        EXPECT_EQ(linkCalls, 0);

        // Without its dialog the command is disabled, and refused when it comes all the same.
        const CMainFrame::DialogRunner before = frame->SetDialogRunner(c.kind, {});
        EXPECT_FALSE(frame->IsCommandAvailable(c.id));
        frame->RunDialog(c.kind);
        EXPECT_EQ(frame->GetStatusBar()->GetPaneText(0), CMainFrame::DialogNotAvailableText(c.kind));
        frame->SetDialogRunner(c.kind, before);
        EXPECT_TRUE(frame->IsCommandAvailable(c.id));
    }
}

} // namespace

#include "walk_test.moc"
