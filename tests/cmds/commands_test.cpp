// The main frame's commands: every command id with its effect, with each busy flag set and clear;
// "断电保存" and row 50; the parameter group list reloading the editor; stopping the scope; the
// help document.
#include "common/seeddb.h"
#include "link/linksession.h"
#include "common/boxtexts.h"
#include "app/corvanerv1.h"
#include "app/mainfrm.h"
#include "app/mainfrm_commands.h"
#include "app/outputwnd.h"
#include "core/programstate.h"
#include "common/settingsdb.h"
#include "core/settings.h"
#include "app/setupwizard.h"
#include "common/processguard.h"
#include "common/programreset.h"
#include "common/capture.h"
#include "common/specialnodes.h"
#include "common/qtprint.h"
#include "link/canopendlg.h"
#include "link/linksettings.h"
#include "link/serialport.h"
#include "params/paramstate.h"
#include "params/rvparaeditorview.h"
#include "platform/files/regularfile.h"
#include "platform/profile.h"
#include "platform/ui/ribbon.h"
#include "scope/scopesettingspane.h"
#include "scope/rvscopeanalyze.h"
#include "scope/rvscopeview.h"
#include "scope/rvscopewatchview.h"
#include "platform/ui/propertygrid.h"
#include "tools/debugpane.h"
#include "scope/scopedata.h"
#include "scope/scopesettings.h"
#include "scope/waveformfile.h"
#include "tools/datashowviewdlg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFile>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

const QString kNotConnected = QStringLiteral("通讯未连接，请先连接设备！！");

// Resets the globals and removes every injected hook, so no runner, link action, help opener or
// data folder carries over from one test to the next. It runs in both SetUp and TearDown. The
// reply wait starts at 0.02, a value neither branch of the save-on-power-off toggle yields, so
// that test shows the command itself wrote it.
void ClearState()
{
    ResetProgramState();
    g_ReplyWaitSeconds = 0.02f;
    SetSetupWizardRunner({});
    SetLinkActions({});
    SetHelpDocumentOpener({});
    SetDataFolderOverride(QString());
}

class Commands : public ::testing::Test {
public:
    // The order matters. State and profile are cleared first. The database is then seeded and the
    // data folder is pointed at the temporary directory before the frame is built, so the frame
    // reads the seeded file. Finally the monitor pauses are zeroed, so monitor views open without
    // waiting.
    void SetUp() override
    {
        ClearState();
        platform::OpenProfile().clear();
        ASSERT_TRUE(dataDir.isValid());
        ASSERT_TRUE(SeedDatabase(DatabasePath()));
        SetDataFolderOverride(dataDir.path());
        g_MonitorViewCreatePauseMs = 0;
        g_MonitorStartPauseMs = 0;

        // Each link action only records its name, in call order, so a case can check which connect
        // or disconnect ran without a real port.
        SetLinkActions({[this] { linkCalls.push_back("connectSerial"); },
                        [this] { linkCalls.push_back("disconnectSerial"); },
                        [this] { linkCalls.push_back("connectEthernet"); },
                        [this] { linkCalls.push_back("disconnectEthernet"); }});
        SetSetupWizardRunner([this] { ++wizards; });

        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->IsCreated());
        // Every modal frame dialog is replaced by a runner that records its kind, so a command
        // that would block on a dialog returns at once.
        for (FrameDialog kind : {FrameDialog::CommuSetting, FrameDialog::ContactUs, FrameDialog::SmoothFilter,
                                 FrameDialog::ParaCompact, FrameDialog::DParaMonitor, FrameDialog::IoMonitor})
            frame->SetDialogRunner(kind, [this, kind](QWidget*) { dialogs.push_back(kind); });
        // Starting from the home view, with the captures emptied afterwards, means a test sees
        // only the boxes and output its own steps produce.
        ASSERT_TRUE(frame->SwitchView(IDV_RV_HOME));
        Pump();
        boxes.Clear();
        output.Clear();
    }
    void TearDown() override
    {
        // The frame is destroyed before the application's exit routine runs. The monitor pauses
        // are then put back to 1500 and 1000 ms.
        frame.reset();
        theApp.ExitInstance();
        ClearState();
        g_MonitorViewCreatePauseMs = 1500;
        g_MonitorStartPauseMs = 1000;
    }

    // Three rounds of delivering posted events and processing events also run requests that a
    // posted handler posts in turn, up to three levels deep.
    static void Pump()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    // This is the file SeedDatabase filled in SetUp, inside the temporary directory.
    QString DatabasePath() const { return dataDir.filePath(QStringLiteral("rvdb.mdb")); }
    // Reads the row from the file on disk, so it shows what a command stored, not what it holds in
    // memory.
    QString StoredRow(int row) const { return ReadSettingsRow(DatabasePath(), row); }
    // Returns 0 when no work view exists, so a comparison never dereferences null.
    unsigned WorkViewId() const { return frame->GetWorkView() ? frame->GetWorkView()->ViewId() : 0; }
    QString Tab() const { return frame->GetRibbonBar()->ActiveCategoryName(); }
    void Switch(unsigned id)
    {
        ASSERT_TRUE(frame->SwitchView(id));
        Pump();
    }

    const ProfileGuard profileGuard;  // the frame stores its look in the profile
    QTemporaryDir dataDir;
    MessageBoxCapture boxes;
    OutputCapture output;
    FileDialogAnswers files;  // every file dialog cancelled
    std::unique_ptr<CMainFrame> frame;
    std::vector<std::string> linkCalls;
    std::vector<FrameDialog> dialogs;
    int wizards = 0;
};

// ---- The command table ---------------------------------------------------------------------------

using Step = std::function<void(Commands&)>;

// The arrange step runs before the busy flag is claimed and before the captures are cleared. The
// expect step runs only on the path where the command was not refused.
struct CommandCase {
    const char* name;
    int id;
    bool busyRule;   // refused while the exchange, the scope or a monitor runs
    Step arrange;    // before the flag is set
    Step expect;     // the effect, when the command was not refused
};

// None claims nothing. IoMonitor is claimed but never makes a command refuse.
enum class Flag { None, Exchange, Scope, Monitor, IoMonitor };

struct Param {
    CommandCase c;
    Flag flag;
};
// The names array is indexed by the enum value, so its order must follow the order of Flag.
void PrintTo(const Param& p, std::ostream* os)
{
    static const char* names[] = {"none", "exchange", "scope", "monitor", "io"};
    *os << p.c.name << " (" << p.c.id << ") flag " << names[static_cast<int>(p.flag)];
}

// The user whose claim the flag shows, and the flag that mirrors it.
LineUser UserOf(Flag f)
{
    switch (f) {
    case Flag::Exchange: return LineUser::Transfer;
    case Flag::Scope: return LineUser::Scope;
    case Flag::Monitor: return LineUser::Monitor;
    case Flag::IoMonitor: return LineUser::IoMonitor;
    default: return LineUser::None;
    }
}

// Returns null for Flag::None, which makes the refusal rule false, so such a case always reaches
// its expect step.
const std::atomic<int>* FlagVar(Flag f)
{
    switch (f) {
    case Flag::Exchange: return &g_ExchangeRunning;
    case Flag::Scope: return &g_ScopeRunning;
    case Flag::Monitor: return &g_MonitorRunning;
    case Flag::IoMonitor: return &g_IoMonitorRunning;
    default: return nullptr;
    }
}

// Expectation builders.
Step Nothing() { return [](Commands&) {}; }
// Compares the whole call sequence. An empty list, as for link type 2, requires that no link
// action ran at all.
Step LinkCall(std::vector<std::string> calls)
{
    return [calls](Commands& t) { EXPECT_EQ(t.linkCalls, calls); };
}
// Used as an arrange step: it selects the link type that the connect and disconnect commands
// branch on.
Step SetLinkType(int linkType)
{
    return [linkType](Commands&) { g_LinkType = linkType; };
}
// Exactly one dialog, of this kind, must have been requested.
Step Dialog(FrameDialog kind)
{
    return [kind](Commands& t) { EXPECT_EQ(t.dialogs, std::vector<FrameDialog>{kind}); };
}
Step Wizard()
{
    return [](Commands& t) { EXPECT_EQ(t.wizards, 1); };
}
// When posted, the box must not exist yet and must appear only after a pump, which proves the
// command deferred its work. In both cases exactly one box with this text is required.
Step Box(const char* text, bool posted = false)
{
    return [text, posted](Commands& t) {
        if (posted) {
            EXPECT_TRUE(t.boxes.Texts().isEmpty()) << "before the posted request runs";
            t.Pump();
        }
        EXPECT_EQ(t.boxes.Texts(), QStringList{QString::fromUtf8(text)});
    };
}
// The editor asked for a file (the fixture cancels it) once the posted request ran.
Step FileDialog(ui::FileDialogKind kind)
{
    // The dialog request must appear only after the pump.
    return [kind](Commands& t) {
        EXPECT_TRUE(t.files.Requests().empty()) << "before the posted request runs";
        t.Pump();
        // Opening another database replaces the editor: the editor refuses it while an exchange runs.
        if (kind == ui::FileDialogKind::Open && (g_ExchangeRunning || g_ScopeRunning || g_MonitorRunning)) {
            EXPECT_TRUE(t.files.Requests().empty());
            EXPECT_EQ(t.boxes.Texts(), QStringList{kBusy});
            return;
        }
        // Exactly one cancelled request of the expected kind, with no box shown.
        ASSERT_EQ(t.files.Requests().size(), 1u);
        EXPECT_EQ(t.files.Requests()[0].kind, kind);
        EXPECT_TRUE(t.boxes.Texts().isEmpty()) << t.boxes.Texts().join("|").toStdString();
    };
}
Step SwitchTo(unsigned id)
{
    return [id](Commands& t) { t.Switch(id); };
}

class CommandTable : public Commands, public ::testing::WithParamInterface<Param> {};

// The work view afterwards (a new one), the view kind (-1: unchanged) and the ribbon tab (nullptr: any).
Step View(unsigned id, int kind, const char* tab, bool posted = false)
{
    // With posted set, the work view must still differ before the pump. The pump runs either way
    // so that the switch can finish.
    return [=](Commands& base) {
        Commands& t = base;
        if (posted) {
            // The switch follows the command, once the posted request is handled.
            EXPECT_NE(t.WorkViewId(), id);
        }
        t.Pump();
        EXPECT_EQ(t.WorkViewId(), id);
        // A kind below zero skips the check on the global view index.
        if (kind >= 0) {
            EXPECT_EQ(g_CurrentViewIndex.load(), kind);
        }
        if (tab) {
            EXPECT_EQ(t.Tab(), QString::fromUtf8(tab));
        }
    };
}

// The scope's refusal line in the communication tab must be absent before the pump and present
// after it, and the scope flag must stay 0, so the start ran and gave up.
Step ScopeStartRan()
{
    // The scope's own refusal without a link shows that its start ran.
    return [](Commands& base) {
        Commands& t = base;
        const QString refused = QStringLiteral("========== 串口连接有误，请检查线路和设置！==========");
        COutputList* tab1 = COutputWnd::Instance()->m_wndOutputComm;
        EXPECT_FALSE(tab1->Lines().contains(refused)) << "before the posted request runs";
        t.Pump();
        EXPECT_TRUE(tab1->Lines().contains(refused));
        EXPECT_EQ(g_ScopeRunning.load(), 0);
    };
}

// Only the not-connected box after the pump shows that the editor attempted the transfer.
Step EditorBox()
{
    // The editor's own refusal without a link shows that its write or read ran.
    return [](Commands& base) {
        Commands& t = base;
        EXPECT_TRUE(t.boxes.Texts().isEmpty()) << "before the posted request runs";
        t.Pump();
        EXPECT_EQ(t.boxes.Texts(), QStringList{kNotConnected});
    };
}

// Requires at least one row, so the loop cannot pass on an empty editor, and then requires every
// row to be in the given state.
Step EditorChecks(bool checked)
{
    return [checked](Commands& base) {
        Commands& t = base;
        t.Pump();
        auto* editor = t.frame->GetWorkView<CRVParaEditorView>();
        ASSERT_NE(editor, nullptr);
        ASSERT_GT(editor->RowCount(), 0);
        for (int r = 0; r < editor->RowCount(); ++r)
            ASSERT_EQ(editor->IsRowChecked(r), checked) << r;
    };
}

// Serves as the arrange step for the uncheck cases: it checks every row first, so the uncheck has
// something to change.
Step EditorAllChecked()
{
    return [](Commands& base) {
        Commands& t = base;
        t.Switch(IDV_RV_PARA_EDITOR);
        t.frame->GetWorkView<CRVParaEditorView>()->OnCheckAll();
    };
}

std::vector<CommandCase> Cases()
{
    // Alias ids carry busyRule false: the table expects them to act even while a flag is set,
    // whereas most ribbon ids of the same action are refused. The editor opened through the ribbon
    // sets view kind 1, while its alias sets 0.
    std::vector<CommandCase> cases = {
        {"connect serial", ID_CMD_LINK_CONNECT, true, SetLinkType(0), LinkCall({"connectSerial"})},
        {"connect ethernet", ID_CMD_LINK_CONNECT, true, SetLinkType(1), LinkCall({"connectEthernet"})},
        {"connect other", ID_CMD_LINK_CONNECT, true, SetLinkType(2), LinkCall({})},
        {"disconnect serial", ID_CMD_LINK_DISCONNECT, true, SetLinkType(0), LinkCall({"disconnectSerial"})},
        {"disconnect ethernet", ID_CMD_LINK_DISCONNECT, true, SetLinkType(1), LinkCall({"disconnectEthernet"})},
        {"connect alias", 32819, false, SetLinkType(0), LinkCall({"connectSerial"})},
        {"connect alias 2", 32809, false, SetLinkType(1), LinkCall({"connectEthernet"})},
        {"disconnect alias", 32820, false, SetLinkType(0), LinkCall({"disconnectSerial"})},
        {"disconnect alias 2", 32810, false, SetLinkType(1), LinkCall({"disconnectEthernet"})},
        {"wizard", ID_CMD_SETUP_WIZARD, false, Nothing(), Wizard()},
        {"wizard alias", 32789, false, Nothing(), Wizard()},
        {"link settings", ID_CMD_COMMU_SETTING, false, Nothing(), Dialog(FrameDialog::CommuSetting)},
        {"link settings alias", 32781, false, Nothing(), Dialog(FrameDialog::CommuSetting)},
        {"link settings alias 2", 32793, false, Nothing(), Dialog(FrameDialog::CommuSetting)},
        {"contact", ID_CMD_CONTACT_US, false, Nothing(), Dialog(FrameDialog::ContactUs)},
        {"contact alias", 32773, false, Nothing(), Dialog(FrameDialog::ContactUs)},
        {"contact alias 2", 32790, false, Nothing(), Dialog(FrameDialog::ContactUs)},
        {"compare", 32821, false, Nothing(), Dialog(FrameDialog::ParaCompact)},
        {"D-parameter monitor", 32864, false, Nothing(), Dialog(FrameDialog::DParaMonitor)},
        {"I/O monitor", 32786, false, Nothing(), Dialog(FrameDialog::IoMonitor)},
        {"compare ribbon", ID_CMD_PARAM_COMPARE, false, Nothing(), Dialog(FrameDialog::ParaCompact)},
        {"editor", ID_CMD_OPEN_PARA_EDITOR, true, [](Commands&) { g_UseOpenedParamDb = 1; },
         [](Commands& t) {
             // The arrange step set the opened-database flag, and the expectation requires the
             // command to clear it.
             View(IDV_RV_PARA_EDITOR, 1, "Parameter")(t);
             EXPECT_EQ(g_UseOpenedParamDb.load(), 0);
         }},
        {"editor again", ID_CMD_OPEN_PARA_EDITOR, true, SwitchTo(IDV_RV_PARA_EDITOR), View(IDV_RV_PARA_EDITOR, 1, "Parameter")},
        {"editor from the scope", ID_CMD_OPEN_PARA_EDITOR, true, SwitchTo(IDV_RV_SCOPE),
         View(IDV_RV_PARA_EDITOR, 1, "Parameter")},
        {"scope", ID_CMD_OPEN_SCOPE, true, Nothing(), View(IDV_RV_SCOPE, 2, "Scope", true)},
        {"monitor", ID_CMD_D_MONITOR, true, Nothing(), View(IDV_DATA_SHOW, 4, nullptr)},
        {"editor alias", 32785, false, Nothing(), View(IDV_RV_PARA_EDITOR, 0, nullptr)},
        {"home", 32784, false, SwitchTo(IDV_RV_PARA_EDITOR), View(IDV_RV_HOME, -1, nullptr, true)},
        {"scope alias", 32787, false, Nothing(), View(IDV_RV_SCOPE, 0, nullptr, true)},
        {"lk scope", 32778, false, Nothing(), View(IDV_LK_SCOPE, 0, nullptr, true)},
        {"open record", ID_CMD_PARAM_OPEN, false,
         [](Commands& t) {
             // The editor must be the work view first, and the flag is set so the expectation can
             // see the command clear it.
             SwitchTo(IDV_RV_PARA_EDITOR)(t);
             g_UseOpenedParamDb = 1;
         },
         [](Commands& t) {
             EXPECT_EQ(g_UseOpenedParamDb.load(), 0);
             FileDialog(ui::FileDialogKind::Open)(t);
         }},
        {"open record alias", 32803, false, SwitchTo(IDV_RV_PARA_EDITOR), FileDialog(ui::FileDialogKind::Open)},
        {"save to database", ID_CMD_PARAM_TO_DATABASE, false, SwitchTo(IDV_RV_PARA_EDITOR),
         Box("参数成功保存到数据库！", true)},
        {"save alias", 32804, false, SwitchTo(IDV_RV_PARA_EDITOR), Box("参数成功保存到数据库！", true)},
        {"export", ID_CMD_PARAM_EXPORT, false, SwitchTo(IDV_RV_PARA_EDITOR), FileDialog(ui::FileDialogKind::Save)},
        {"export alias", 32865, false, SwitchTo(IDV_RV_PARA_EDITOR), FileDialog(ui::FileDialogKind::Save)},
        {"write", ID_CMD_PARAM_WRITE, true, SwitchTo(IDV_RV_PARA_EDITOR), EditorBox()},
        {"read", ID_CMD_PARAM_READ, true, SwitchTo(IDV_RV_PARA_EDITOR), EditorBox()},
        {"write alias", 32805, true, SwitchTo(IDV_RV_PARA_EDITOR), EditorBox()},
        {"read alias", 32806, true, SwitchTo(IDV_RV_PARA_EDITOR), EditorBox()},
        {"check all", ID_CMD_PARAM_CHECK_ALL, false, SwitchTo(IDV_RV_PARA_EDITOR), EditorChecks(true)},
        {"check all alias", 32807, false, SwitchTo(IDV_RV_PARA_EDITOR), EditorChecks(true)},
        {"uncheck all", ID_CMD_PARAM_UNCHECK_ALL, false, EditorAllChecked(), EditorChecks(false)},
        {"uncheck all alias", 32808, false, EditorAllChecked(), EditorChecks(false)},
        {"pause", ID_CMD_PARAM_PAUSE, false, [](Commands&) { LinkSession::Instance().Claim(LineUser::Transfer); },
         [](Commands&) { EXPECT_EQ(g_ExchangeRunning.load(), 0); }},
        {"pause alias", 32875, false, [](Commands&) { LinkSession::Instance().Claim(LineUser::Transfer); },
         [](Commands&) { EXPECT_EQ(g_ExchangeRunning.load(), 0); }},
        {"range check", ID_CMD_RANGE_CHECK, false, Nothing(),
         [](Commands& base) {
             Commands& t = base;
             // The range check starts unchecked, as the new-frame test shows, so a single press
             // must enable it and check its ribbon button.
             EXPECT_EQ(g_RangeCheckEnabled.load(), 1);
             EXPECT_TRUE(t.frame->GetRibbonBar()->IsChecked(ID_CMD_RANGE_CHECK));
         }},
        {"group list", ID_PARAM_SELECT, true,
         [](Commands& t) {
             SwitchTo(IDV_RV_PARA_EDITOR)(t);
             // The view kind is set to 3 and the combo to index 2. The expectation requires both
             // to survive the reload: kind 3 and table selection 2.
             g_CurrentViewIndex = 3;
             t.frame->GetParamSelectCombo()->setCurrentIndex(2);
         },
         [](Commands& t) {
             View(IDV_RV_PARA_EDITOR, 3, "Parameter")(t);
             EXPECT_EQ(g_ParamTableSelect.load(), 2);
         }},
        {"scope start", ID_CMD_SCOPE_START, true, SwitchTo(IDV_RV_SCOPE), ScopeStartRan()},
        {"scope start alias", 32827, true, SwitchTo(IDV_RV_SCOPE), ScopeStartRan()},
        {"scope zoom restore", ID_CMD_SCOPE_ZOOM_RESTORE, false,
         [](Commands& t) {
             SwitchTo(IDV_RV_SCOPE)(t);
             auto* scope = t.frame->GetWorkView<CRVScopeView>();
             // Two points give the plot a range to restore from before the zoomed flag is set.
             scope->AddPointCh1(0, 1);
             scope->AddPointCh1(1, 2);
             g_ScopeZoomed = 1;
         },
         [](Commands& t) {
             t.Pump();
             // The zoomed flag is checked only after the pump, because the restore runs from a
             // posted request.
             EXPECT_EQ(g_ScopeZoomed, 0);
         }},
        {"scope zoom", ID_CMD_SCOPE_ZOOM, false, SwitchTo(IDV_RV_SCOPE),
         [](Commands& t) {
             EXPECT_EQ(g_ZoomChecked.load(), 1);
             EXPECT_EQ(g_ZoomMode, 1);
             EXPECT_TRUE(t.frame->GetRibbonBar()->IsChecked(ID_CMD_SCOPE_ZOOM));
         }},
        {"scope zoom alias", 32838, false, SwitchTo(IDV_RV_SCOPE),
         [](Commands&) {
             EXPECT_EQ(g_ZoomChecked.load(), 1);
             EXPECT_EQ(g_ZoomMode, 1);
         }},
        {"zoom without scope", ID_CMD_SCOPE_ZOOM, false, Nothing(),
         [](Commands&) {
             // From the home view the zoom command changes neither the checked flag nor the mode.
             EXPECT_EQ(g_ZoomChecked.load(), 0);
             EXPECT_EQ(g_ZoomMode, 0);
         }},
        {"cursor", ID_CMD_SCOPE_CURSOR, false, SwitchTo(IDV_RV_SCOPE),
         [](Commands& base) {
             Commands& t = base;
             EXPECT_EQ(g_CursorOn.load(), 1);
             EXPECT_TRUE(t.frame->GetRibbonBar()->IsChecked(ID_CMD_SCOPE_CURSOR));
             t.Pump();
             // The flag and the ribbon button change at once, but the cursor on the view appears
             // only after the pump.
             EXPECT_TRUE(t.frame->GetWorkView<CRVScopeView>()->IsCursorVisible());
         }},
        {"cursor alias", 32829, false, SwitchTo(IDV_RV_SCOPE),
         [](Commands&) { EXPECT_EQ(g_CursorOn.load(), 1); }},
        {"cursor without scope", ID_CMD_SCOPE_CURSOR, false, Nothing(),
         [](Commands&) { EXPECT_EQ(g_CursorOn.load(), 0); }},
    };
    // Ids whose only effect is a message box with this text. Each becomes a case with no arrange
    // step and no busy rule.
    const std::vector<std::pair<int, const char*>> boxes = {
        {32774, "CorvaneLk"},  {32775, "LkPrareditor"},   {32776, "LkParamonitor"},
        {32777, "LkCurveinterpolation"}, {32779, "LkAlarmhistory"}, {32780, "LkSysetting"},
        {32771, "LkHtmlhelp"}, {32772, "LkPdfhelp"},      {32794, "CorvaneGz"},
        {32795, "GzTest"},     {32796, "GzBaking"},       {32797, "GzSysetting"},
        {32798, "GzCommusetting"}, {32799, "GzHtmlhelp"}, {32800, "GzPdfhelp"},
        {32801, "GzContactus"}, {32825, "Open"},          {32826, "Save"},
    };
    for (const auto& [id, text] : boxes)
        cases.push_back({text, id, false, Nothing(), Box(text)});
    return cases;
}

std::vector<Param> Params()
{
    std::vector<Param> params;
    // Crosses every case with all five flags. The tests are named by index, so inserting a case
    // renumbers every later name.
    for (const CommandCase& c : Cases())
        for (Flag f : {Flag::None, Flag::Exchange, Flag::Scope, Flag::Monitor, Flag::IoMonitor})
            params.push_back({c, f});
    return params;
}

TEST_P(CommandTable, ReachesItsActionOrRefusesWhileBusy)
{
    const Param& p = GetParam();
    // Pumping and clearing after the arrange step keeps any boxes or output it produced, such as a
    // view switch, out of the checks.
    p.c.arrange(*this);
    Pump();
    boxes.Clear();
    output.Clear();
    const std::atomic<int>* flag = FlagVar(p.flag);
    // The claim mirrors into the flag's global. The refused branch requires that global to still
    // read 1, so a refusal never releases the claim.
    LinkSession::Instance().Claim(UserOf(p.flag));
    // A refusal needs the case's busy rule and a flag among exchange, scope or monitor. No claim
    // and the IoMonitor claim never refuse.
    const bool refused = p.c.busyRule && flag && p.flag != Flag::IoMonitor;

    // A QPointer reads as null if the view is deleted, so the comparison after the command cannot
    // dangle.
    QPointer<CView> before = frame->GetWorkView();
    const int16_t kindBefore = g_CurrentViewIndex;
    const int selectBefore = g_ParamTableSelect;

    // OnCommand must return true for each table id, including when the command is then refused.
    ASSERT_TRUE(frame->OnCommand(p.c.id));

    if (refused) {
        Pump();
        EXPECT_EQ(boxes.Texts(), QStringList{kBusy});
        EXPECT_EQ(frame->GetWorkView(), before.data());
        EXPECT_EQ(g_CurrentViewIndex.load(), kindBefore);
        EXPECT_EQ(g_ParamTableSelect.load(), selectBefore);
        EXPECT_TRUE(linkCalls.empty());
        EXPECT_EQ(flag->load(), 1);
        // A refused group list must also put the combo back to the selection that was in force.
        if (p.c.id == ID_PARAM_SELECT) {
            EXPECT_EQ(frame->GetParamSelectCombo()->currentIndex(), selectBefore);
        }
    } else {
        p.c.expect(*this);
    }
}

// Index-based names keep the test names valid identifiers whatever the case's text.
INSTANTIATE_TEST_SUITE_P(All, CommandTable, ::testing::ValuesIn(Params()),
                         [](const ::testing::TestParamInfo<Param>& info) { return std::to_string(info.index); });

// ---- The commands without a handler -----------------------------------------------------------------

TEST_F(Commands, TheCommandsWithoutAHandlerStayDisabledAndTheListEnabled)
{
    // Each of these ids must be disabled on the ribbon, and OnCommand must return false for it.
    for (int id : {32881, 32948, 32884, 32885, 32944, 32906, 32907, 32908, 32911, 32916, 32942, 32943, 32915,
                   32909, 32927}) {
        EXPECT_FALSE(frame->GetRibbonBar()->IsEnabled(id)) << id;
        EXPECT_FALSE(frame->OnCommand(id)) << id;
    }
    // The group list stays enabled even though it shares the ribbon with those disabled ids.
    EXPECT_TRUE(frame->GetRibbonBar()->IsEnabled(ID_PARAM_SELECT));
}

// ---- "断电保存" -------------------------------------------------------------------------------------

TEST_F(Commands, ANewFrameShowsTheLoadedSaveOnPowerOffState)
{
    // The frame is destroyed before the flag is set, so the new frame's constructor is what reads
    // it into the ribbon.
    frame.reset();
    g_SaveOnPowerOff = 1;
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->IsCreated());
    EXPECT_TRUE(frame->GetRibbonBar()->IsChecked(ID_CMD_SAVE_ON_POWER_OFF));
    EXPECT_FALSE(frame->GetRibbonBar()->IsChecked(ID_CMD_RANGE_CHECK));
}

// The drive model group, and the reply wait expected once saving is switched on.
struct PowerOffCase {
    int group;
    float waitOn;
};
void PrintTo(const PowerOffCase& c, std::ostream* os) { *os << "group " << c.group; }
class SaveOnPowerOff : public Commands, public ::testing::WithParamInterface<PowerOffCase> {};

TEST_P(SaveOnPowerOff, TogglesTheFlagTheWaitAndRow50)
{
    g_DriveModelGroup = GetParam().group;
    g_SaveOnPowerOff = 0;
    // Brings the ribbon in line with the flag set directly above, so the first press starts from
    // an unchecked button.
    UpdateCommandChecks(frame.get());
    ASSERT_FALSE(frame->GetRibbonBar()->IsChecked(ID_CMD_SAVE_ON_POWER_OFF));

    // Switching on sets the flag, the group's wait, "TRUE" in the stored row and the ribbon check.
    ASSERT_TRUE(frame->OnCommand(ID_CMD_SAVE_ON_POWER_OFF));
    EXPECT_EQ(g_SaveOnPowerOff.load(), 1);
    EXPECT_FLOAT_EQ(g_ReplyWaitSeconds.load(), GetParam().waitOn);
    EXPECT_EQ(StoredRow(SETTINGS_ROW_SAVE_ON_POWER_OFF), QStringLiteral("TRUE"));
    EXPECT_TRUE(frame->GetRibbonBar()->IsChecked(ID_CMD_SAVE_ON_POWER_OFF));

    // Switching off gives a wait of 0.03 for every group and stores "FALSE", and neither press may
    // show a box.
    ASSERT_TRUE(frame->OnCommand(ID_CMD_SAVE_ON_POWER_OFF));
    EXPECT_EQ(g_SaveOnPowerOff.load(), 0);
    EXPECT_FLOAT_EQ(g_ReplyWaitSeconds.load(), 0.03f);
    EXPECT_EQ(StoredRow(SETTINGS_ROW_SAVE_ON_POWER_OFF), QStringLiteral("FALSE"));
    EXPECT_FALSE(frame->GetRibbonBar()->IsChecked(ID_CMD_SAVE_ON_POWER_OFF));
    EXPECT_TRUE(boxes.Texts().isEmpty());

}

// Groups 0 and 2 wait 0.2 s when saving is on, and group 5 waits 0.03 s.
INSTANTIATE_TEST_SUITE_P(Groups, SaveOnPowerOff,
                         ::testing::Values(PowerOffCase{0, 0.2f}, PowerOffCase{2, 0.2f}, PowerOffCase{5, 0.03f}),
                         [](const ::testing::TestParamInfo<PowerOffCase>& info) {
                             return "group" + std::to_string(info.param.group);
                         });

TEST_F(Commands, SaveOnPowerOffWithoutTheDatabaseKeepsTheNewStateAndShowsOneBox)
{
    // The stored value is read before the file is moved away, so the comparison after the restore
    // uses the original row.
    const QString before = StoredRow(SETTINGS_ROW_SAVE_ON_POWER_OFF);
    ASSERT_TRUE(QFile::rename(DatabasePath(), DatabasePath() + QStringLiteral(".away")));
    g_SaveOnPowerOff = 0;

    // Without the database file the toggle still flips the flag and shows one failure box.
    ASSERT_TRUE(frame->OnCommand(ID_CMD_SAVE_ON_POWER_OFF));

    EXPECT_EQ(g_SaveOnPowerOff.load(), 1);
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("连接系统数据库失败!")});
    EXPECT_FALSE(QFile::exists(DatabasePath()));  // never created
    ASSERT_TRUE(QFile::rename(DatabasePath() + QStringLiteral(".away"), DatabasePath()));
    // With the file back, the row still holds its old value: the failed write changed nothing.
    EXPECT_EQ(StoredRow(SETTINGS_ROW_SAVE_ON_POWER_OFF), before);
}

// ---- "参数选择" ---------------------------------------------------------------------------------------

TEST_F(Commands, TheGroupListReloadsTheEditorWithTheChosenTable)
{
    // Group 5 opens the editor on table 2CommonParametersF1.
    g_DriveModelGroup = 5;
    Switch(IDV_RV_PARA_EDITOR);
    auto* first = frame->GetWorkView<CRVParaEditorView>();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->IsLoaded());
    EXPECT_EQ(first->LoadedTable().table, QStringLiteral("2CommonParametersF1"));

    const struct {
        int index;
        const char* table;
        int rows;
    } picks[] = {{1, "2CommonParametersF2", 413}, {2, "2CommonParametersPn", 63}, {0, "2CommonParametersF1", 413}};
    for (const auto& pick : picks) {
        QPointer<CView> before = frame->GetWorkView();
        frame->GetParamSelectCombo()->setCurrentIndex(pick.index);
        ASSERT_TRUE(frame->OnCommand(ID_PARAM_SELECT));
        Pump();
        // A null pointer shows the old editor was deleted and a new one built, not reloaded in
        // place.
        EXPECT_TRUE(before.isNull()) << pick.index;
        auto* editor = frame->GetWorkView<CRVParaEditorView>();
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->IsLoaded());
        EXPECT_EQ(editor->LoadedTable().table, QString::fromLatin1(pick.table)) << pick.index;
        EXPECT_EQ(editor->RowCount(), pick.rows) << pick.index;
    }
}

TEST_F(Commands, TheGroupListRefusedGoesBackToTheGroupShown)
{
    g_DriveModelGroup = 5;
    Switch(IDV_RV_PARA_EDITOR);
    QPointer<CView> editor = frame->GetWorkView();
    // The scope claim makes the group list refuse. The combo returns to index 0, the selection
    // stays 0 and the same editor remains.
    LinkSession::Instance().Claim(LineUser::Scope);
    frame->GetParamSelectCombo()->setCurrentIndex(1);

    ASSERT_TRUE(frame->OnCommand(ID_PARAM_SELECT));

    EXPECT_EQ(boxes.Texts(), QStringList{kBusy});
    EXPECT_EQ(frame->GetParamSelectCombo()->currentIndex(), 0);
    EXPECT_EQ(g_ParamTableSelect.load(), 0);
    EXPECT_EQ(frame->GetWorkView(), editor.data());
}

// ---- "暂停示波器" -------------------------------------------------------------------------------------

TEST_F(Commands, StoppingTheScopeLogsClearsBothFlagsAndEndsTheProgress)
{
    // Tab 0 is made active first, so the switch to tab index 2 after the stop is shown to be the
    // command's doing.
    frame->GetOutputWnd()->SetActiveTab(0);
    LinkSession::Instance().Claim(LineUser::Transfer);
    LinkSession::Instance().Claim(LineUser::Scope);
    LinkSession::Instance().Claim(LineUser::Monitor);
    // A positive progress count must end as -1.
    g_ProgressCount = 5;

    ASSERT_TRUE(frame->OnCommand(ID_CMD_SCOPE_STOP));
    Pump();

    EXPECT_EQ(output.LinesOfTab(3), QStringList{ScopeStopMessage()});
    EXPECT_EQ(frame->GetOutputWnd()->m_wndTabs->currentIndex(), 2);
    EXPECT_EQ(g_ExchangeRunning.load(), 0);
    EXPECT_EQ(g_ScopeRunning.load(), 0);
    // The monitor claim is left as it was: only the exchange and scope flags are cleared.
    EXPECT_EQ(g_MonitorRunning.load(), 1);
    EXPECT_EQ(g_ProgressCount.load(), -1);
}

TEST_F(Commands, TheStopAliasClearsOnlyTheScopeFlag)
{
    LinkSession::Instance().Claim(LineUser::Transfer);
    LinkSession::Instance().Claim(LineUser::Scope);
    // The alias is checked without a pump. It logs, clears only the scope flag and ends the
    // progress directly, leaving the exchange running.
    ASSERT_TRUE(frame->OnCommand(32828));
    EXPECT_EQ(output.LinesOfTab(3), QStringList{ScopeStopMessage()});
    EXPECT_EQ(g_ExchangeRunning.load(), 1);
    EXPECT_EQ(g_ScopeRunning.load(), 0);
    EXPECT_EQ(g_ProgressCount.load(), -1);
}

// ---- Cursor: the second press turns it off ----------------------------------------------------------

TEST_F(Commands, TheCursorToggleTurnsTheCursorsOnAndOff)
{
    Switch(IDV_RV_SCOPE);
    auto* scope = frame->GetWorkView<CRVScopeView>();
    ASSERT_NE(scope, nullptr);

    ASSERT_TRUE(frame->OnCommand(ID_CMD_SCOPE_CURSOR));
    Pump();
    EXPECT_TRUE(scope->IsCursorVisible());
    EXPECT_TRUE(frame->GetRibbonBar()->IsChecked(ID_CMD_SCOPE_CURSOR));

    // A second press turns the cursor off: the flag, the view's cursor and the ribbon check all go
    // off together.
    ASSERT_TRUE(frame->OnCommand(ID_CMD_SCOPE_CURSOR));
    Pump();
    EXPECT_EQ(g_CursorOn.load(), 0);
    EXPECT_FALSE(scope->IsCursorVisible());
    EXPECT_FALSE(frame->GetRibbonBar()->IsChecked(ID_CMD_SCOPE_CURSOR));
}

TEST_F(Commands, TheCursorKindComesFromTheScopeSettingsPane)
{
    Switch(IDV_RV_SCOPE);
    auto* scope = frame->GetWorkView<CRVScopeView>();
    ASSERT_NE(scope, nullptr);
    ASSERT_NE(g_pPropCursorSelect, nullptr);
    // As the engineer picks it in the pane.
    g_pPropCursorSelect->SetValue(QStringLiteral("X+Y"));
    ASSERT_NE(g_pPropCursorSelect->GetGridCtrl(), nullptr);
    g_pPropCursorSelect->GetGridCtrl()->OnPropertyChanged(g_pPropCursorSelect);
    Pump();

    ASSERT_TRUE(frame->OnCommand(ID_CMD_SCOPE_CURSOR));
    Pump();

    // The kind taken from the pane reaches both the global and the scope view.
    EXPECT_EQ(g_CursorKind.load(), 2);
    EXPECT_TRUE(scope->IsCursorVisible());
    EXPECT_EQ(scope->CursorKind(), 2);
}

// ---- Commands reach the work view whichever view has the focus ----------------------------------

TEST_F(Commands, AParameterCommandReachesTheEditorWhileAPaneViewIsActive)
{
    Switch(IDV_RV_PARA_EDITOR);
    // The pane view is parented to the debug pane and made active, so the editor is not the active
    // view.
    auto* paneView = new CView(frame->GetDebugPane());
    frame->SetActiveView(paneView);
    g_CurrentViewIndex = 0;  // as after opening the editor from the navigation tree

    // The command must still reach the editor that is the work view. Its first and last rows being
    // checked show that all rows were.
    ASSERT_TRUE(frame->OnCommand(ID_CMD_PARAM_CHECK_ALL));
    Pump();

    auto* editor = frame->GetWorkView<CRVParaEditorView>();
    ASSERT_NE(editor, nullptr);
    ASSERT_GT(editor->RowCount(), 0);
    EXPECT_TRUE(editor->IsRowChecked(0));
    EXPECT_TRUE(editor->IsRowChecked(editor->RowCount() - 1));
}

// ---- "窗口显示" --------------------------------------------------------------------------------------

TEST_F(Commands, WindowsShowHidesVisiblePanesAndShowsHiddenOnes)
{
    // The frame is shown so that the panes' hidden state reflects real visibility.
    frame->show();
    Pump();
    std::vector<QDockWidget*> panes = frame->Panes();
    ASSERT_EQ(panes.size(), 5u);
    panes[1]->hide();  // the output window hidden, the others shown

    // Each press swaps every pane's visibility. Pane 1 becomes the only one shown, and the second
    // press restores the first layout.
    ASSERT_TRUE(frame->OnCommand(ID_CMD_WINDOWS_SHOW));

    for (size_t i = 0; i < panes.size(); ++i)
        EXPECT_EQ(panes[i]->isHidden(), i != 1) << i;

    ASSERT_TRUE(frame->OnCommand(ID_CMD_WINDOWS_SHOW));
    for (size_t i = 0; i < panes.size(); ++i)
        EXPECT_EQ(panes[i]->isHidden(), i == 1) << i;
    frame->hide();
}

// ---- Help document -----------------------------------------------------------------------------------

TEST_F(Commands, TheHelpDocumentOpensFromTheWorkingFolderOrNamesTheMissingFile)
{
    std::vector<QUrl> opened;
    // The injected opener records each URL and reports success, so no viewer starts.
    SetHelpDocumentOpener([&opened](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    g_WorkingFolder = dataDir.path();
    const QString path = dataDir.filePath(QStringLiteral("CorvaneRV通讯软件简单使用说明Version4.5.pdf"));
    EXPECT_EQ(HelpDocumentPath(), path);

    // With the file missing, the command returns false, shows one box containing the full path and
    // never calls the opener.
    EXPECT_FALSE(OpenHelpDocument());
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts()[0].contains(path)) << boxes.Texts()[0].toStdString();
    EXPECT_TRUE(opened.empty());

    QFile pdf(path);
    // Only the file's existence is needed for the opener to be called with its local URL.
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4\n");
    pdf.close();
    boxes.Clear();
    EXPECT_TRUE(OpenHelpDocument());
    EXPECT_TRUE(boxes.Texts().isEmpty());
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl::fromLocalFile(path)});

    // A viewer that cannot be started is said so too.
    SetHelpDocumentOpener([](const QUrl&) { return false; });
    EXPECT_FALSE(OpenHelpDocument());
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts()[0].contains(path));
}

} // namespace

// ---- Waveform files from the ribbon and the scope's context menu --------------------------------

TEST_F(Commands, WaveformsGoToAFileAndComeBackFromTheRibbonAndTheContextMenu)
{
    // The working folder decides which folder every file dialog below offers.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    g_WorkingFolder = folder.path();
    Switch(IDV_RV_SCOPE);
    auto* scope = frame->GetWorkView<CRVScopeView>();
    ASSERT_NE(scope, nullptr);
    for (int ch : {0, 2}) {
        for (int i = 0; i < 100; ++i)
            scope->Record().AddPoint(ch, i * 0.0625, i * 0.5 - ch);  // exact in six decimals
        // Channel bounds are set by hand, so the file carries the maximum and minimum along with
        // the points.
        scope->Record().m_ChannelMax[ch] = 49.5;
        scope->Record().m_ChannelMin[ch] = -2.0;
    }
    // A snapshot of what was written, compared after each import.
    const ScopeLists written = scope->Record().Display();

    // Export from the ribbon, a name without its extension.
    files.Queue(folder.filePath(QStringLiteral("run1")));
    ASSERT_TRUE(frame->OnCommand(ID_CMD_SCOPE_EXPORT));
    Pump();
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("run1.dat"))));
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("示波器数据保存完毕！")});

    // Something else shown, then the ribbon's import brings the file back.
    scope->OnClearImage();
    boxes.Clear();
    files.Queue(folder.filePath(QStringLiteral("run1.dat")));
    ASSERT_TRUE(frame->OnCommand(ID_CMD_SCOPE_IMPORT));
    Pump();
    EXPECT_TRUE(boxes.Texts().isEmpty());
    EXPECT_EQ(scope->Record().Display().Time[0], written.Time[0]);
    EXPECT_EQ(scope->Record().Display().Value[2], written.Value[2]);
    EXPECT_TRUE(scope->Record().Display().Time[1].empty());
    EXPECT_EQ(g_CurveVisible[1].load(), 0);
    EXPECT_EQ(g_CurveVisible[2].load(), 1);

    // The context menu's "导出数据" writes a second file; cancelling its import changes nothing.
    QAction* exportAction = nullptr;
    QAction* importAction = nullptr;
    // The menu actions are found by their displayed text, so a changed label makes the asserts
    // below fail.
    for (QAction* a : scope->ContextMenu()->actions()) {
        if (a->text() == QStringLiteral("导出数据"))
            exportAction = a;
        if (a->text() == QStringLiteral("导入数据"))
            importAction = a;
    }
    ASSERT_NE(exportAction, nullptr);
    ASSERT_NE(importAction, nullptr);
    boxes.Clear();
    files.Queue(folder.filePath(QStringLiteral("run2.dat")));
    exportAction->trigger();
    Pump();
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("run2.dat"))));
    // A cancelled dialog changes nothing: the display still equals the snapshot.
    files.Queue(std::nullopt);
    importAction->trigger();
    Pump();
    EXPECT_EQ(scope->Record().Display().Value[0], written.Value[0]);

    // The settings pane's toolbar buttons do the same.
    files.Queue(folder.filePath(QStringLiteral("run3.dat")));
    frame->GetPropertiesWnd()->OnCommand(::ID_SCOPE_EXPORT_DATA);
    Pump();
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("run3.dat"))));
    scope->OnClearImage();
    files.Queue(folder.filePath(QStringLiteral("run3.dat")));
    frame->GetPropertiesWnd()->OnCommand(::ID_SCOPE_IMPORT_DATA);
    Pump();
    EXPECT_EQ(scope->Record().Display().Value[2], written.Value[2]);

    // While the scope runs the import is refused before any dialog opens.
    for (const ui::FileDialogRequest& request : files.Requests()) {
        // All six requests, an export and an import from each of the ribbon, the context menu and
        // the pane, must use the working folder, the .dat filter and the default suffix.
        EXPECT_EQ(request.folder, folder.path());
        EXPECT_EQ(request.filter, QStringLiteral("Work Files (*.dat)"));
        EXPECT_EQ(request.defaultSuffix, QStringLiteral("dat"));
    }
    const size_t asked = files.Requests().size();
    EXPECT_EQ(asked, 6u);
    boxes.Clear();
    // With the scope claimed, the import shows the scope-busy box and opens no dialog, so the
    // request count stays the same.
    LinkSession::Instance().Claim(LineUser::Scope);
    ASSERT_TRUE(frame->OnCommand(ID_CMD_SCOPE_IMPORT));
    Pump();
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("示波器正在进行数据收发！")});
    EXPECT_EQ(files.Requests().size(), asked);
    // The claim is released and all four curves are made visible again, so the next test does not
    // start with hidden curves.
    LinkSession::Instance().Release(LineUser::Scope);
    for (int ch = 0; ch < 4; ++ch)
        g_CurveVisible[ch] = 1;
}

// The scope as the work view with a record to export, the file dialogs in a folder of the test's.
class ScopeExport : public Commands {
protected:
    void SetUp() override
    {
        Commands::SetUp();
        ASSERT_TRUE(folder.isValid());
        // The working folder is set before the scope opens, and channel 0 receives 100 points to
        // export.
        g_WorkingFolder = folder.path();
        Switch(IDV_RV_SCOPE);
        scope = frame->GetWorkView<CRVScopeView>();
        ASSERT_NE(scope, nullptr);
        for (int i = 0; i < 100; ++i)
            scope->Record().AddPoint(0, i * 0.0625, i * 0.5);
    }
    QTemporaryDir folder;
    CRVScopeView* scope = nullptr;
};

// A waveform export onto a name that leads to anything but a regular file: refused with the box,
// and the node stays as it was.
class ScopeExportOntoANode : public ScopeExport, public ::testing::WithParamInterface<SpecialNode> {};

TEST_P(ScopeExportOntoANode, IsRefusedAndTheNodeStays)
{
    // The special node is made at run.dat inside the test folder. The test is skipped when the
    // platform cannot make that kind of node.
    const SpecialNodeTarget node(GetParam(), folder.path(), QStringLiteral("run.dat"));
    if (!node.Made())
        GTEST_SKIP() << node.Why().toStdString();
    files.Queue(node.Path());
    ASSERT_TRUE(frame->OnCommand(ID_CMD_SCOPE_EXPORT));
    Pump();
    // The refusal text is built from the path itself, and the node must be left unchanged.
    EXPECT_EQ(boxes.Texts(), QStringList{platform::NotARegularFileSaveText(node.Path())});
    EXPECT_TRUE(node.Unchanged());
}

INSTANTIATE_TEST_SUITE_P(Cmds, ScopeExportOntoANode, ::testing::ValuesIn(SpecialNodes()), SpecialNodeName());

TEST_F(ScopeExport, OntoALinkWritesTheFileItLeadsToAndTheLinkStays)
{
    // kept.dat is created holding "old", with link.dat set up as the name that leads to it.
    ASSERT_TRUE(MakeLinkedFile(folder.path(), QStringLiteral("kept.dat"), QStringLiteral("link.dat"), "old"));
    const QString file = folder.filePath(QStringLiteral("kept.dat"));
    const QString link = folder.filePath(QStringLiteral("link.dat"));
    files.Queue(link);
    ASSERT_TRUE(frame->OnCommand(ID_CMD_SCOPE_EXPORT));
    Pump();
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("示波器数据保存完毕！")});
    // The export writes through the link and the link stays a link to a regular file. The record
    // loaded back from kept.dat proves the data went there.
    EXPECT_EQ(NodeAt(link), QStringLiteral("link to regular"));
    WaveformRecord written;
    ASSERT_TRUE(LoadWaveformFile(file, written, nullptr));
    EXPECT_EQ(written.lists.Time[0], scope->Record().Display().Time[0]);
}

// ---- Data window and analysis from the ribbon, the pane's toolbar and the context menu -----------

TEST_F(Commands, ShowDataFillsTheDataWindowOnlyWhileTheScopeIsTheWorkView)
{
    // A filled record attached to no view. From the home view, show data adds no rows, so the
    // window reads only the work view's record.
    CScopeRecord other;  // a record that is no work view's
    for (int i = 0; i < 2048; ++i)
        other.AddPoint(0, i * 0.001, i);
    CRVScopeWatchView* pane = frame->GetScopeWatch();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(frame->OnCommand(ID_CMD_SCOPE_SHOW_DATA));  // the home view: nothing
    Pump();
    EXPECT_EQ(pane->Model()->rowCount(), 0);
    EXPECT_TRUE(output.LinesOfTab(3).isEmpty());

    Switch(IDV_RV_SCOPE);
    auto* scope = frame->GetWorkView<CRVScopeView>();
    ASSERT_NE(scope, nullptr);
    // The lists are emptied first, so the window then shows exactly the 2048 points added.
    scope->ClearAllLists();
    for (int i = 0; i < 2048; ++i)
        scope->Record().AddPoint(0, i * 0.001, i);
    output.Clear();  // the switch logs the view it opened
    ASSERT_TRUE(frame->OnCommand(ID_CMD_SCOPE_SHOW_DATA));
    Pump();
    EXPECT_EQ(pane->List()->model()->rowCount(), 2048);
    // The cell at row 2047, column 2 holds that row's value printed with six decimals.
    EXPECT_EQ(pane->Model()->CellText(2047, 2), "2047.000000");
    const QString line = QStringLiteral("========== 数据窗口输出各通道数据...... ==========");
    EXPECT_EQ(output.LinesOfTab(3), QStringList{line});

    // The context menu's "显示数据" and the settings pane's button after a clear.
    scope->OnClearImage();
    for (QAction* a : scope->ContextMenu()->actions())
        if (a->text() == QStringLiteral("显示数据"))
            a->trigger();
    Pump();
    // Show data after a clear empties the window. One point added on channel 1 then gives one row,
    // and each of the three showings logs the same line.
    EXPECT_EQ(pane->Model()->rowCount(), 0);
    scope->Record().AddPoint(1, 0.5, 2);
    frame->GetPropertiesWnd()->OnCommand(::ID_SCOPE_SHOW_DATA);
    Pump();
    EXPECT_EQ(pane->Model()->rowCount(), 1);
    EXPECT_EQ(output.LinesOfTab(3), (QStringList{line, line, line}));
}

TEST_F(Commands, TheAnalysisDialogOpensFromTheRibbonThePaneAndTheContextMenu)
{
    Switch(IDV_RV_SCOPE);
    auto* scope = frame->GetWorkView<CRVScopeView>();
    ASSERT_NE(scope, nullptr);
    scope->Record().AddPoint(2, 0.1, 1);
    scope->Record().AddPoint(2, 0.2, 3);
    scope->Record().AddPoint(2, 0.3, 2);
    // The cursors are set in reverse order. After the ribbon command X1 reads 0.1, so the analysis
    // orders them.
    g_CursorX1Value = 0.3;
    g_CursorX2Value = 0.1;
    int opened = 0;
    QString mean;
    // The dialog's exec blocks OnCommand. A timer owned by the application therefore polls the
    // top-level widgets every 20 ms, clicks analyze, reads the cell, accepts, and stops and
    // deletes itself. It must be armed again before each route.
    auto answer = [&] {
        auto* timer = new QTimer(qApp);
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<RVScopeAnalyze*>(w);
                if (!dialog || !dialog->isVisible())
                    continue;
                timer->stop();
                timer->deleteLater();
                ++opened;
                dialog->AnalyzeButton()->click();
                // The cell at row 3, column 3 holds the mean of the three values 1, 3 and 2, which
                // is 2.000000.
                mean = dialog->List()->item(3, 3)->text();
                dialog->accept();
                return;
            }
        });
        timer->start();
    };
    answer();
    ASSERT_TRUE(frame->OnCommand(ID_CMD_SCOPE_ANALYZE));
    Pump();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(mean, "2.000000");
    EXPECT_DOUBLE_EQ(g_CursorX1Value, 0.1);

    answer();
    frame->GetPropertiesWnd()->OnCommand(::ID_SCOPE_ANALYZE);
    Pump();
    EXPECT_EQ(opened, 2);

    answer();
    for (QAction* a : scope->ContextMenu()->actions())
        if (a->text() == QStringLiteral("数据分析"))
            a->trigger();
    Pump();
    EXPECT_EQ(opened, 3);
    // The cursor globals are put back so that later tests start from zero.
    g_CursorX1Value = 0;
    g_CursorX2Value = 0;
}

// ---- "CANOpen模式" ---------------------------------------------------------------------------------

TEST_F(Commands, CanOpenModeRunsTheConsoleModallyOverTheFrame)
{
    EXPECT_TRUE(frame->GetRibbonBar()->IsEnabled(ID_CMD_CANOPEN_MODE));
    int seen = 0;
    bool modal = false;
    bool owned = false;
    QString title;
    // The console's exec blocks, so a timer polls the active modal widget every 10 ms. It records
    // what it finds and rejects the console so the command can return.
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* console = qobject_cast<CCanOpenDlg*>(QApplication::activeModalWidget());
        if (!console)
            return;
        ++seen;
        modal = console->isModal() && console->isVisible();
        owned = console->parentWidget() == frame.get();
        title = console->windowTitle();
        console->reject();
    });
    watch.start();
    EXPECT_TRUE(frame->OnCommand(ID_CMD_CANOPEN_MODE));
    watch.stop();
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(modal);
    EXPECT_TRUE(owned);
    EXPECT_EQ(title, QStringLiteral("CANOpen"));
    // Not a command the busy rule refuses.
    LinkSession::Instance().Claim(LineUser::Transfer);
    seen = 0;
    watch.start();
    EXPECT_TRUE(frame->OnCommand(ID_CMD_CANOPEN_MODE));
    watch.stop();
    EXPECT_EQ(seen, 1);
    EXPECT_FALSE(boxes.Texts().contains(kBusy));
}
