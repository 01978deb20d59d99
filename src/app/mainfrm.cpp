/*
 * Builds and runs the main frame: a fixed work area whose single work view SwitchView swaps using
 * a table of view factories, with docking panes around it. Ribbon, pane and status-bar commands
 * run through maps of replaceable handlers and dialog runners, and the frame enables each command
 * only while its handler, and any dialog tied to it, exists. Queued frame messages select views
 * and dialogs. Handlers installed in global slots hold a QPointer to the frame, and the icon
 * handlers move their work to the GUI thread. Closing stops every worker first and then saves the
 * dock layout, which the next start restores in place of the initial pane sizes.
 */
#include "app/mainfrm.h"
#include "app/mainfrm_commands.h"

#include "app/applook.h"
#include "app/corvanerv1.h"
#include "core/corvanerv1doc.h"
#include "app/corvanerv1view.h"
#include "app/outputwnd.h"
#include "app/panes/contactus.h"
#include "app/panes/gzhomeview.h"
#include "app/panes/lkhomeview.h"
#include "app/panes/rvhomeview.h"
#include "app/panes/rvpaneview.h"
#include "core/programstate.h"
#include "app/workviewhub.h"
#include "link/canopendlg.h"
#include "link/commusetting.h"
#include "link/ethernetlink.h"
#include "link/linksession.h"
#include "link/portworkers.h"
#include "link/serialconnect.h"
#include "params/lkparaeditorview.h"
#include "params/editorsettingspane.h"
#include "params/rvparacompact.h"
#include "params/rvparaeditorview.h"
#include "platform/profile.h"
#include "platform/ui/dockablepane.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/ribbon.h"
#include "platform/ui/screenfit.h"
#include "platform/ui/statusbar.h"
#include "platform/ui/uibridge.h"
#include "scope/rvsmoothfilter.h"
#include "scope/lkscopeview.h"
#include "scope/scopesettingspane.h"
#include "scope/rvscopeview.h"
#include "scope/rvscopewatchview.h"
#include "tools/datashowviewdlg.h"
#include "tools/debugcurveview.h"
#include "tools/debugview.h"
#include "tools/innerposctrlview.h"
#include "tools/posctrlview.h"
#include "tools/debugpane.h"
#include "tools/rvdparamonitor.h"
#include "tools/rviomonitor.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QMenu>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

// These icons are shared and filled once by LoadStatusBitmaps; SetLinkIcon and SetServoIcon choose
// between them.
QIcon g_bmpLinkUp;
QIcon g_bmpLinkDown;
QIcon g_bmpServoOn;
QIcon g_bmpServoOff;

namespace {
// This holds the last frame constructed; the QPointer clears itself when that frame is deleted, so
// Instance() then returns null.
QPointer<CMainFrame> g_instance;

// How long closing the window waits for the workers that use the serial port.
constexpr int kWorkerStopTimeoutMs = 5000;
// The window title before the document's title (the document template's window title).
const QString kFrameTitle = QStringLiteral("启衡驱动");
const QString kLayoutSection = QStringLiteral("Workspace");
const QString kLayoutKey = QStringLiteral("State");
// The version is passed to saveState and restoreState, so a stored layout with another version is
// not restored.
constexpr int kLayoutVersion = 1;
// First pane sizes of a fresh profile.
constexpr int kNavPaneWidth = 200;
constexpr int kSidePaneWidth = 320;
constexpr int kOutputLines = 8;
constexpr int kOutputChromeGuess = 60;  // caption and tab bar, before the layout measures them
// "UserImages.bmp": larger files are not read.
constexpr qint64 kUserImagesMaxBytes = 819200;

// Builds one table entry whose factory makes a new T on each call, with the class name taken from
// T's meta object.
template <class T>
CMainFrame::ViewEntry Entry(unsigned id, int kind)
{
    return {id, kind, T::staticMetaObject.className(), [] { return static_cast<CView*>(new T); }};
}
} // namespace

const std::vector<CMainFrame::ViewEntry>& CMainFrame::ViewTable()
{
    // The table is built once on first use; each frame copies its factories into m_factories,
    // where SetViewFactory can replace them.
    static const std::vector<ViewEntry> table = {
        Entry<CLKHomeView>(IDV_LK_HOME, -1),
        Entry<CRVHomeView>(IDV_RV_HOME, 0),
        Entry<CGZHomeView>(IDV_GZ_HOME, -1),
        Entry<CLKParaEditorView>(IDV_LK_PARA_EDITOR, -1),
        Entry<CLKScopeView>(IDV_LK_SCOPE, -1),
        Entry<CRVParaEditorView>(IDV_RV_PARA_EDITOR, 1),
        Entry<CRVScopeView>(IDV_RV_SCOPE, 2),
        Entry<CPosCtrlView>(IDV_POS_CTRL, 3),
        Entry<InnerPosCtrlView>(IDV_INNER_POS_CTRL, -1),
        Entry<CDataShowViewDlg>(IDV_DATA_SHOW, 4),
        Entry<CDebugCurveView>(IDV_DEBUG_CURVE, 5),
    };
    return table;
}

CMainFrame::CMainFrame(CCorvaneRV1Doc* pDocument, QWidget* parent) : QMainWindow(parent), m_pDocument(pDocument)
{
    // Without a given document, the frame makes its own and is its Qt parent.
    if (!m_pDocument)
        m_pDocument = new CCorvaneRV1Doc(this);
    for (const ViewEntry& entry : ViewTable())
        m_factories[entry.nViewId] = entry.factory;
    // Each runner makes a modal dialog on the stack and returns when it closes; the smoothing
    // filter dialog gets no owner.
    m_dialogs[FrameDialog::ContactUs] = [](QWidget* owner) {
        CContactUs dialog(owner);
        dialog.exec();
    };
    m_dialogs[FrameDialog::CommuSetting] = [](QWidget* owner) {
        CCommuSetting dialog(owner);
        dialog.exec();
    };
    m_dialogs[FrameDialog::SmoothFilter] = [](QWidget*) {
        CRVSmoothFilter dialog;
        dialog.exec();
    };
    m_dialogs[FrameDialog::DParaMonitor] = [](QWidget* owner) {
        CRVDParaMonitor dialog(owner);
        dialog.exec();
    };
    m_dialogs[FrameDialog::IoMonitor] = [](QWidget* owner) {
        CRVIOMonitor dialog(owner);
        dialog.exec();
    };
    // The compare and write-defaults requests are queued to the parameter editor, and each acts
    // only if the editor is the work view when it runs.
    m_dialogs[FrameDialog::ParaCompact] = [this](QWidget* owner) {
        CRVParaCompact dialog(owner);
        connect(&dialog, &CRVParaCompact::compareRequested, this,
                [this] { PostToEditor([](CRVParaEditorView* v) { v->OnCompareDefaults(); }); });
        connect(&dialog, &CRVParaCompact::writeDefaultsRequested, this,
                [this] { PostToEditor([](CRVParaEditorView* v) { v->OnWriteDefaults(); }); });
        dialog.exec();
    };

    // The central widget stays for the frame's life; views come and go inside it. Replacing the
    // central widget itself would free a layout item that a layout restored while the window is
    // hidden still refers to.
    m_pWorkArea = new QWidget(this);
    m_pWorkArea->setObjectName(QStringLiteral("WorkArea"));
    auto* workLayout = new QVBoxLayout(m_pWorkArea);
    workLayout->setContentsMargins(0, 0, 0, 0);
    workLayout->setSpacing(0);
    setCentralWidget(m_pWorkArea);

    // The template view fills the work area until the first SwitchView deletes it.
    auto* templateView = new CCorvaneRV1View(m_pWorkArea);
    m_pDocument->AddView(templateView);
    templateView->OnInitialUpdate();
    workLayout->addWidget(templateView);
    m_pWorkView = templateView;
    SetActiveView(templateView);

    // The hub asks for the work view on each use, so it follows view switches.
    m_pHub = new CWorkViewHub([this] { return GetWorkView(); }, this);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, &CMainFrame::OnFocusChanged);
    g_instance = this;
    // Boxes belong to the frame, which outlives them, unless a modal dialog owns them.
    ui::SetMainWindow(this);

    // The stored look id is read before OnCreate, which applies it first.
    theApp.m_nAppLook = LoadAppLookId();
    g_ZoomChecked = 0;
    g_ReturnToScope = 0;
    // Opens maximized, with the document's title in the caption; as large as the screen also where
    // nothing maximizes it (a display without a window manager).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    setWindowState(Qt::WindowMaximized);
    setWindowTitle(kFrameTitle + QStringLiteral(" - ") + m_pDocument->GetTitle());
    // OnCreate's result is kept for IsCreated, because a constructor cannot report failure itself.
    m_bCreated = OnCreate();
    // The least size of the restored layout, within the screen, before the window first shows.
    KeepOnScreen(false);
}

CMainFrame::~CMainFrame()
{
    // Running workers end before anything of the frame goes.
    LinkSession::Instance().StopExchanges();
    // Only the current frame clears the global handlers, so deleting an older frame leaves the
    // newer frame's handlers in place.
    if (g_instance == this) {
        StopEthernetConnect();
        SetEthernetStatusHandler({});
        SetSerialLinkIconHandler({});
        SetServoStatusIconHandler({});
        CCommuSetting::SetShowSmoothFilterHandler({});
    }
    // Focus moves while the children go; this frame no longer follows it.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        disconnect(app, &QApplication::focusChanged, this, &CMainFrame::OnFocusChanged);
    // m_pWorkView is a QPointer and is null if the view has already gone; otherwise the view's
    // workers stop before it is deleted.
    if (m_pWorkView) {
        m_pWorkView->StopWorkers();
        delete m_pWorkView.data();
    }
    // Resetting the first-switch state lets a later frame record its own document on its first
    // switch.
    if (g_pDocument == m_pDocument) {
        g_pDocument = nullptr;
        g_FirstViewSwitch = 1;
    }
}

CMainFrame* CMainFrame::Instance() { return g_instance; }

bool CMainFrame::SwitchView(unsigned nViewId)
{
    // An unknown id or an emptied factory leaves the current view in place and returns false.
    const auto found = m_factories.find(nViewId);
    if (found == m_factories.end() || !found->second)
        return false;

    // The first switch records the active document in g_pDocument.
    if (g_FirstViewSwitch) {
        g_pDocument = GetActiveDocument();
        g_FirstViewSwitch = 0;
    }
    CView* pOldView = GetWorkView();
    // The new view is made before anything of the old one stops, so a factory returning null
    // leaves the old view working.
    CView* pNewView = found->second();
    if (!pNewView)
        return false;
    // A worker of the old view ends before anything of the old view goes; what it delivered and
    // the old view has not taken yet is dropped.
    if (pOldView)
        pOldView->StopWorkers();
    // Queued deliveries for the old view are dropped before the new view is connected.
    m_pHub->DropPending();

    // The new view joins the old view's document, or the frame's own document when there is no old
    // view or it has none.
    CCorvaneRV1Doc* pDocument = pOldView && pOldView->GetDocument() ? pOldView->GetDocument() : m_pDocument;
    // The view stays hidden while it is reparented and initialised, so it appears only once it is
    // in the layout.
    pNewView->hide();
    pNewView->setParent(m_pWorkArea);
    pNewView->SetViewId(nViewId);
    pDocument->AddView(pNewView);
    pNewView->OnInitialUpdate();
    SetActiveView(pNewView);
    ConnectWorkView(pNewView);

    QLayout* workLayout = m_pWorkArea->layout();
    // The new view is added and shown before the old one is hidden, so the work area has a view
    // throughout the swap.
    if (pOldView)
        workLayout->removeWidget(pOldView);
    workLayout->addWidget(pNewView);
    pNewView->show();
    if (pOldView)
        pOldView->hide();
    // m_pWorkView changes before the old view is deleted, so GetWorkView never hands out the
    // deleted view.
    m_pWorkView = pNewView;
    delete pOldView;  // leaves the document
    // The editor's settings pane comes with the editor and goes with it.
    m_wndParamProperties->setVisible(qobject_cast<CRVParaEditorView*>(pNewView) != nullptr);
    return true;
}

void CMainFrame::SetActiveView(CView* pView) { m_pActiveView = pView; }

void CMainFrame::ConnectWorkView(CView* pView)
{
    // Each new work view gets its own connections, and the old view's connections go with that
    // deleted view.
    if (auto* scope = qobject_cast<CRVScopeView*>(pView))
        connect(scope, &CRVScopeView::commandRequested, this, [this](int id) {
            if (id == CRVScopeView::ID_SCOPE_SHOW_DATA)
                ShowScopeData();
        });
    auto* editor = qobject_cast<CRVParaEditorView*>(pView);
    if (!editor)
        return;
    // Shift+P: the compare and default dialog, after the key's handler.
    connect(editor, &CRVParaEditorView::paraCompareRequested, this, [this] { PostFrameMessage(WM_SHOW_PARA_COMPARE); });
    connect(editor, &CRVParaEditorView::frameMessageRequested, this,
            [this](int nMsg, qintptr wParam, qintptr lParam) { PostFrameMessage(nMsg, wParam, lParam); });
}

void CMainFrame::PostToEditor(std::function<void(CRVParaEditorView*)> act)
{
    auto* editor = GetWorkView<CRVParaEditorView>();
    if (!editor)
        return;
    // The editor may be switched away before the queued call runs; the QPointer is then null and
    // act is dropped.
    QPointer<CRVParaEditorView> target(editor);
    QMetaObject::invokeMethod(
        editor,
        [target, act = std::move(act)] {
            if (target)
                act(target.data());
        },
        Qt::QueuedConnection);
}

// Only ids in the view table can be replaced, and the previous factory is returned so that it can
// be put back.
CMainFrame::ViewFactory CMainFrame::SetViewFactory(unsigned nViewId, ViewFactory factory)
{
    const auto found = m_factories.find(nViewId);
    if (found == m_factories.end())
        return {};
    // An unknown id gives an empty factory back, and installing an empty factory makes SwitchView
    // fail for that id.
    ViewFactory previous = std::move(found->second);
    found->second = std::move(factory);
    return previous;
}

void CMainFrame::OnFocusChanged(QWidget*, QWidget* now)
{
    // The walk goes up from the newly focused widget to the nearest view, which becomes active
    // only if it lies under this frame; focus outside any view changes nothing.
    for (QWidget* w = now; w; w = w->parentWidget()) {
        if (auto* view = qobject_cast<CView*>(w)) {
            // Views in this frame's panes too, floating ones included.
            for (QWidget* p = view; p; p = p->parentWidget()) {
                if (p == this) {
                    SetActiveView(view);
                    break;
                }
            }
            return;
        }
    }
}

// ---- Creation -----------------------------------------------------------------------------------

bool CMainFrame::OnCreate()
{
    // The look comes first, so every widget made below starts with its palette.
    OnApplicationLook(theApp.m_nAppLook);

    m_wndRibbonBar = new CRibbonBar(this);
    m_wndRibbonBar->setObjectName(QStringLiteral("RibbonBar"));
    // Without the ribbon definition OnCreate fails, and InitInstance then deletes the frame.
    if (!m_wndRibbonBar->LoadFromXml(QStringLiteral(":/res/ribbon.xml"))) {
        qWarning("%s", qPrintable(m_wndRibbonBar->ErrorString()));
        return false;
    }
    // setMenuWidget puts the ribbon where a menu bar would be.
    setMenuWidget(m_wndRibbonBar);
    m_MainButton = m_wndRibbonBar->ApplicationButton();
    connect(m_wndRibbonBar, &CRibbonBar::commandTriggered, this, [this](int id) { OnCommand(id); });
    // A combo change runs the same command as a click on that id; the index and text are not
    // passed on.
    connect(m_wndRibbonBar, &CRibbonBar::comboChanged, this, [this](int id, int, const QString&) { OnCommand(id); });
    connect(m_wndRibbonBar, &CRibbonBar::linkActivated, this, &CMainFrame::OnWebsiteLink);

    m_wndStatusBar = new CStatusBar(this);
    m_wndStatusBar->setObjectName(QStringLiteral("StatusBar"));
    // The order of the indicators fixes the pane indexes, so SetPaneText(0, ...) writes into the
    // first, separator pane.
    if (!m_wndStatusBar->SetIndicators({{ID_SEPARATOR, QString()},
                                        {ID_INDICATOR_CAPS, QStringLiteral("网络链接")},
                                        {ID_INDICATOR_NUM, QString()},
                                        {ID_INDICATOR_SCRL, QString()},
                                        {ID_INDICATOR_KANA, QStringLiteral("Fn_00")}}))
        return false;
    setStatusBar(m_wndStatusBar);

    setDockOptions(QMainWindow::AllowTabbedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AnimatedDocks);
    // The left pane runs the full height; the bottom panes run under the right ones.
    setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);
    CreateDockingPanes();

    LoadUserImages();

    m_pParamSelectCombo = m_wndRibbonBar->ComboBox(ID_PARAM_SELECT);
    if (m_pParamSelectCombo) {
        // The combo starts on this entry when it exists and otherwise keeps its own index.
        const int first = m_pParamSelectCombo->findText(QStringLiteral("F参数(1#轴)"));
        if (first >= 0)
            m_pParamSelectCombo->setCurrentIndex(first);
    }

    setWindowIcon(QIcon(QStringLiteral(":/res/images/program.svg")));

    LoadStatusBitmaps();
    // Link and servo show as down and off until their handlers report otherwise.
    m_wndStatusBar->SetPaneIcon(STATUS_PANE_LINK, g_bmpLinkDown);
    m_wndStatusBar->SetPaneIcon(STATUS_PANE_SERVO, g_bmpServoOff);
    // The serial link reports its state here from now on (at once, if it is up already).
    QPointer<CMainFrame> self(this);
    // Shift+F in the link settings dialog asks for the smoothing filter dialog.
    CCommuSetting::SetShowSmoothFilterHandler([self] {
        if (self)
            self->PostFrameMessage(WM_SHOW_SMOOTH_FILTER);
    });
    // These handlers stay in global slots and may outlive the frame; each checks the QPointer and
    // does nothing once the frame is gone.
    SetEthernetStatusHandler([self](const QString& text) {
        if (self && self->m_wndStatusBar)
            self->m_wndStatusBar->SetPaneText(0, text);
    });
    // The icon change is moved to the GUI thread, whichever thread reports the state.
    SetSerialLinkIconHandler([self](bool up) {
        ui::RunOnGuiThread([self, up] {
            if (self)
                self->SetLinkIcon(up);
        });
    });
    // A lost serial line is disconnected as the engineer would: the port closed, the link shown
    // down, the next connect opens it afresh.
    connect(CLinkEvents::Instance(), &CLinkEvents::serialLinkLost, this, [] { DisconnectSerial(); },
            Qt::QueuedConnection);

    SetServoStatusIconHandler([self](bool on) {
        ui::RunOnGuiThread([self, on] {
            if (self)
                self->SetServoIcon(on);
        });
    });
    ConnectScopeSettingsPane();
    m_dialogs[FrameDialog::CanOpen] = [](QWidget* owner) {
        CCanOpenDlg dlg(owner);
        dlg.exec();
    };
    // The recent list is read before the application button is filled from it.
    m_recentFiles.ReadList();
    UpdateRecentDocuments();
    // Recent entry n runs command ID_FILE_MRU_FILE1 + n; for example, the third entry, at index 2,
    // runs ID_FILE_MRU_FILE1 + 2.
    connect(m_MainButton, &CRibbonApplicationButton::recentDocumentChosen, this,
            [this](int nIndex, const QString&) { OnCommand(ID_FILE_MRU_FILE1 + nIndex); });
    InstallCommandHandlers(this);
    InstallAccelerators();
    DisablePendingPaneCommands(this);

    // The layout is restored last, once every pane exists; a restored layout turns the initial
    // pane sizes off.
    RestoreWindowLayout();
    return true;
}

void CMainFrame::ConnectScopeSettingsPane()
{
    // What the scope settings pane announces goes to the scope view, when it is the work view.
    auto toScope = [this](auto&& act) {
        // toScope wraps an act so that it runs only while a scope view is the work view; otherwise
        // the pane's signal is dropped.
        return [this, act] {
            if (auto* scope = GetWorkView<CRVScopeView>())
                act(scope);
        };
    };
    connect(m_wndProperties, &CPropertiesWnd::ScopeSettingsChanged, this,
            toScope([](CRVScopeView* v) { v->OnAutoScale(); }));
    connect(m_wndProperties, &CPropertiesWnd::ScopeCursorOn, this, [this](int kind) {
        if (auto* scope = GetWorkView<CRVScopeView>())
            scope->OnCursorOn(kind);
    });
    connect(m_wndProperties, &CPropertiesWnd::ScopeCursorOff, this,
            toScope([](CRVScopeView* v) { v->OnCursorOff(); }));
    // Online tuning: the scope view sends the frame now, or its running worker between polls.
    connect(m_wndProperties, &CPropertiesWnd::ScopeSendTuning, this,
            toScope([](CRVScopeView* v) { v->OnSendTuning(); }));
    // The call is queued so that the analysis runs after the pane's signal handler has returned.
    connect(m_wndProperties, &CPropertiesWnd::ScopeAnalyze, this, [this] {
        if (auto* scope = GetWorkView<CRVScopeView>())
            QMetaObject::invokeMethod(scope, [scope] { scope->OnAnalyzeCommand(); }, Qt::QueuedConnection);
    });
    connect(m_wndProperties, &CPropertiesWnd::ShowScopeData, this, &CMainFrame::ShowScopeData);
    // The file dialogs open after the toolbar's click has returned.
    connect(m_wndProperties, &CPropertiesWnd::ScopeExport, this, [this] {
        if (auto* scope = GetWorkView<CRVScopeView>())
            QMetaObject::invokeMethod(scope, [scope] { scope->OnExportCommand(); }, Qt::QueuedConnection);
    });
    connect(m_wndProperties, &CPropertiesWnd::ScopeImport, this, [this] {
        if (auto* scope = GetWorkView<CRVScopeView>())
            QMetaObject::invokeMethod(scope, [scope] { scope->OnImportCommand(); }, Qt::QueuedConnection);
    });
}

void CMainFrame::ShowScopeData()
{
    // Nothing happens unless the scope view is the work view and the watch pane exists.
    if (auto* scope = GetWorkView<CRVScopeView>(); scope && m_wndScopeWatch)
        m_wndScopeWatch->OnShowScopeData(scope->Record().Display());
}

void CMainFrame::CreateDockingPanes()
{
    m_wndNavPane = new CRVPaneView(this);
    m_wndOutput = new COutputWnd(this);
    m_wndScopeWatch = new CRVScopeWatchView(this);
    m_wndProperties = new CPropertiesWnd(this);
    m_wndDebugPane = new CPropertiesWnd3(this);
    m_wndDebugPane->SetDebugView(new CDebugView);
    m_wndParamProperties = new CPropertiesWnd2(this);

    m_wndNavPane->setWindowIcon(QIcon(QStringLiteral(":/res/images/pane_navigation.svg")));
    const QIcon output(QStringLiteral(":/res/images/pane_output.svg"));
    m_wndOutput->setWindowIcon(output);
    m_wndScopeWatch->setWindowIcon(output);
    m_wndProperties->setWindowIcon(QIcon(QStringLiteral(":/res/images/pane_scope_settings.svg")));
    m_wndDebugPane->setWindowIcon(QIcon(QStringLiteral(":/res/images/pane_debug.svg")));
    m_wndParamProperties->setWindowIcon(QIcon(QStringLiteral(":/res/images/pane_scope_settings.svg")));
    CDockablePane::InstallCaptionBar(m_wndOutput);

    // Panes() leaves out the parameter pane, which gets the same areas and features separately
    // below.
    for (QDockWidget* pane : Panes()) {
        pane->setAllowedAreas(Qt::AllDockWidgetAreas);
        pane->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                          QDockWidget::DockWidgetFloatable);
    }
    addDockWidget(Qt::LeftDockWidgetArea, m_wndNavPane);
    addDockWidget(Qt::BottomDockWidgetArea, m_wndOutput);
    addDockWidget(Qt::BottomDockWidgetArea, m_wndScopeWatch);
    // Output and scope watch sit side by side in the bottom area, while scope settings and debug
    // are stacked at the right.
    splitDockWidget(m_wndOutput, m_wndScopeWatch, Qt::Horizontal);
    addDockWidget(Qt::RightDockWidgetArea, m_wndProperties);
    addDockWidget(Qt::RightDockWidgetArea, m_wndDebugPane);
    splitDockWidget(m_wndProperties, m_wndDebugPane, Qt::Vertical);
    m_wndParamProperties->setAllowedAreas(Qt::AllDockWidgetAreas);
    m_wndParamProperties->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                                      QDockWidget::DockWidgetFloatable);
    addDockWidget(Qt::RightDockWidgetArea, m_wndParamProperties);
    // The parameter pane lies under the scope settings pane and stays hidden until SwitchView
    // shows the parameter editor.
    splitDockWidget(m_wndProperties, m_wndParamProperties, Qt::Vertical);
    m_wndParamProperties->hide();
    // Its commands run as the ribbon's do.
    connect(m_wndParamProperties, &CPropertiesWnd2::commandTriggered, this, [this](int id) { OnCommand(id); });
    // Pane sizes need the shown window's width, so showEvent applies them unless a restored layout
    // clears this flag.
    m_bInitialPaneSizes = true;
}

void CMainFrame::ApplyInitialPaneSizes()
{
    // The navigation pane at the left, wide enough for its longest entry, the scope settings and
    // debug panes wider at the right; the bottom row as high as eight output lines, most of its
    // width for the output window.
    if (QLayout* frameLayout = layout())
        frameLayout->activate();
    // The layout is activated just before this, so width() and the dock sizes have their real
    // values before any resizing.
    const int navWidth = qMax(kNavPaneWidth, m_wndNavPane->WidthForEntries());
    resizeDocks({m_wndNavPane, m_wndProperties}, {navWidth, kSidePaneWidth}, Qt::Horizontal);
    // The bottom row gets what the side panes leave, at least 200; for example, width 1600 with a
    // 200-pixel navigation pane gives 1600 - 200 - 320 = 1080, split into 810 and 270.
    const int bottom = qMax(200, width() - navWidth - kSidePaneWidth);
    resizeDocks({m_wndOutput, m_wndScopeWatch}, {bottom * 3 / 4, bottom / 4}, Qt::Horizontal);
    // The first height adds a fixed allowance for caption and tabs, and the measurement below
    // corrects it.
    resizeDocks({m_wndOutput}, {OutputLinesHeight(kOutputLines) + kOutputChromeGuess}, Qt::Vertical);
    // The lines get what the caption and the tabs leave: measured once laid out.
    if (QLayout* frameLayout = layout())
        frameLayout->activate();
    const int missing = OutputLinesMissing(kOutputLines);
    // Only a shortfall is corrected, so a pane already taller than eight lines keeps its height.
    if (missing > 0)
        resizeDocks({m_wndOutput}, {m_wndOutput->height() + missing}, Qt::Vertical);
}

int CMainFrame::OutputLinesHeight(int lines) const
{
    const COutputList* list = m_wndOutput->m_wndOutputComm;
    // For example, 8 lines of 16 pixels inside a 1-pixel frame give 8 × 16 + 2 = 130.
    return lines * list->LineHeight() + 2 * list->frameWidth();
}

int CMainFrame::OutputLinesMissing(int lines) const
{
    // The list in the shown tab is measured if that tab holds one; otherwise the communication
    // list is.
    const auto* list = qobject_cast<const COutputList*>(m_wndOutput->m_wndTabs->currentWidget());
    if (!list)
        list = m_wndOutput->m_wndOutputComm;
    // The result is positive when the viewport is shorter than the wanted lines.
    return OutputLinesHeight(lines) - list->viewport()->height();
}

void CMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The sizes need the window's own size: only the first show applies them.
    if (m_bInitialPaneSizes) {
        // The flag is cleared before the sizes are applied, so they are set on the first show
        // only.
        m_bInitialPaneSizes = false;
        ApplyInitialPaneSizes();
    }
    // connect runs on every show, and UniqueConnection keeps a single connection.
    if (QWindow* window = windowHandle())
        connect(window, &QWindow::screenChanged, this, &CMainFrame::OnScreenChanged, Qt::UniqueConnection);
    // Every show watches the window's current screen again and recomputes the least size without
    // moving the window.
    WatchScreen(screen());
    KeepOnScreen(false);
}

bool CMainFrame::event(QEvent* event)
{
    // The base class handles the event first, so layout and position are up to date when
    // KeepOnScreen measures.
    const bool handled = QMainWindow::event(event);
    // The layout has measured what the panes and the view need by now; a move tells the frame's
    // size once the window has a frame.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Move)
        KeepOnScreen(false);
    return handled;
}

void CMainFrame::OnScreenChanged(QScreen* where)
{
    WatchScreen(where);
    // Another screen may have room for what the panes ask, or less than the window has now.
    LetPanesShrink(false);
    // Shrinking was turned off just before, so this measures what the panes really need on the new
    // screen and turns shrinking on again only if they do not fit; place=true lets the window be
    // moved and resized into the new area.
    KeepOnScreen(true);
}

void CMainFrame::WatchScreen(QScreen* where)
{
    // Watching the same screen again changes nothing.
    if (m_pScreen == where)
        return;
    // Only this frame's connection to the previous screen's availableGeometryChanged is cut.
    if (m_pScreen)
        disconnect(m_pScreen, &QScreen::availableGeometryChanged, this, nullptr);
    m_pScreen = where;
    // The lambda reads m_pScreen when it runs, so it reports whichever screen is watched then.
    if (where)
        connect(where, &QScreen::availableGeometryChanged, this, [this] { OnScreenChanged(m_pScreen); });
}

void CMainFrame::LetPanesShrink(bool shrink)
{
    if (m_bPanesShrink == shrink)
        return;
    // An explicit minimum height of 1 on each pane body overrides that body's minimum size hint,
    // and 0 gives the hint back.
    m_bPanesShrink = shrink;
    // The contents of a pane then ask for no height: the panes share what the screen has and cut
    // off what does not fit, rather than lying over one another.
    for (QDockWidget* pane : findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly))
        if (QWidget* body = pane->widget())
            body->setMinimumHeight(shrink ? 1 : 0);
    // The layout is invalidated so that the next measurement uses the new minimums.
    if (QLayout* frameLayout = layout())
        frameLayout->invalidate();
}

void CMainFrame::KeepOnScreen(bool place)
{
    const QScreen* where = screen();
    // Without a screen nothing is measured or moved.
    if (!where)
        return;
    const QRect area = where->availableGeometry();
    const QWindow* window = windowHandle();
    // The frame margins are zero while the window has no native handle.
    const QMargins frame = window ? window->frameMargins() : QMargins();
    if (QLayout* frameLayout = layout()) {
        // This is the layout's least size, limited to the screen area minus the window frame.
        QSize least = ui::MinimumWithinArea(frameLayout->totalMinimumSize(), frame, area);
        // If the screen cannot hold the least size, the panes are allowed to shrink and the least
        // size is measured again.
        if (least != frameLayout->totalMinimumSize() && !m_bPanesShrink) {
            LetPanesShrink(true);
            least = ui::MinimumWithinArea(frameLayout->totalMinimumSize(), frame, area);
        }
        // The minimum is set only when it changes, so repeated calls from event() change nothing.
        if (minimumSize() != least)
            setMinimumSize(least);
    }
    // A maximized, full-screen or minimized window is left where the window system put it.
    if (place && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        ui::FitWindowIntoArea(this, area);
}

std::vector<QDockWidget*> CMainFrame::Panes() const
{
    return {m_wndNavPane, m_wndOutput, m_wndScopeWatch, m_wndProperties, m_wndDebugPane};
}

void CMainFrame::LoadUserImages()
{
    // The images are loaded once, and a later call keeps the first image.
    if (!m_UserImages.isNull())
        return;
    const QFileInfo file(QDir::current().filePath(QStringLiteral("UserImages.bmp")));
    // The file is looked for in the current directory; a missing file, a directory or a file over
    // 819200 bytes leaves no user images.
    if (!file.isFile() || file.size() > kUserImagesMaxBytes)
        return;
    QImage images;
    // A failed load leaves m_UserImages null, so a later call tries again.
    if (images.load(file.filePath(), "BMP"))
        m_UserImages = images;
}

void CMainFrame::LoadStatusBitmaps()
{
    // Only empty icons are loaded, so a second frame reuses the icons already loaded.
    if (g_bmpLinkUp.isNull())
        g_bmpLinkUp = QIcon(QStringLiteral(":/res/images/status_link_up.svg"));
    if (g_bmpLinkDown.isNull())
        g_bmpLinkDown = QIcon(QStringLiteral(":/res/images/status_link_down.svg"));
    if (g_bmpServoOn.isNull())
        g_bmpServoOn = QIcon(QStringLiteral(":/res/images/status_servo_on.svg"));
    if (g_bmpServoOff.isNull())
        g_bmpServoOff = QIcon(QStringLiteral(":/res/images/status_servo_off.svg"));
}

void CMainFrame::OnApplicationLook(unsigned nId)
{
    // The wait cursor shows while the look is applied and stored.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    theApp.m_nAppLook = nId;
    ApplyAppLook(nId);
    // The id is stored at once, so the next start uses this look even without a clean exit.
    StoreAppLookId(nId);
    QApplication::restoreOverrideCursor();
}

// ---- Window layout --------------------------------------------------------------------------------

void CMainFrame::SaveWindowLayout()
{
    QSettings profile = platform::OpenProfile();
    profile.beginGroup(kLayoutSection);
    profile.setValue(kLayoutKey, saveState(kLayoutVersion));
}

void CMainFrame::RestoreWindowLayout()
{
    QSettings profile = platform::OpenProfile();
    profile.beginGroup(kLayoutSection);
    const QByteArray state = profile.value(kLayoutKey).toByteArray();
    // An empty or rejected state, such as one saved with another version, keeps the initial pane
    // sizes for the first show.
    if (!state.isEmpty() && restoreState(state, kLayoutVersion))
        m_bInitialPaneSizes = false;
}

// ---- Workers and exit -----------------------------------------------------------------------------

bool CMainFrame::StopWorkers()
{
    // The order is link exchanges and the Ethernet connect first, then each view's workers, then
    // the port workers with a time limit.
    LinkSession::Instance().StopAll();
    StopEthernetConnect();
    // The work view and the views in panes (floating ones too) join their own workers.
    for (CView* view : findChildren<CView*>())
        view->StopWorkers();
    // The dialogs' workers hold the port.
    if (!StopPortWorkers(kWorkerStopTimeoutMs)) {
        // False here means a port worker was still running after kWorkerStopTimeoutMs (5 s);
        // closeEvent carries on regardless.
        qWarning("a worker that uses the serial port did not end within %d ms", kWorkerStopTimeoutMs);
        return false;
    }
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    StopWorkers();
    // The layout is saved after the workers stop, whatever StopWorkers returned.
    SaveWindowLayout();
    QMainWindow::closeEvent(event);
}

// ---- Frame messages -------------------------------------------------------------------------------

void CMainFrame::PostFrameMessage(int nMsg, qintptr wParam, qintptr lParam)
{
    // The message is queued, so it runs from the event loop after the caller has returned.
    QMetaObject::invokeMethod(
        this, [this, nMsg, wParam, lParam] { SendFrameMessage(nMsg, wParam, lParam); }, Qt::QueuedConnection);
}

CMainFrame::FrameMessageObserver CMainFrame::SetFrameMessageObserver(FrameMessageObserver observer)
{
    FrameMessageObserver previous = std::move(m_messageObserver);
    m_messageObserver = std::move(observer);
    return previous;
}

qintptr CMainFrame::SendFrameMessage(int nMsg, qintptr wParam, qintptr lParam)
{
    if (m_messageObserver) {
        // The observer is copied so that it can replace itself while it runs.
        FrameMessageObserver observer = m_messageObserver;
        observer(nMsg, wParam, lParam);
    }
    // The observer sees every message, handled or not.
    switch (nMsg) {
    case WM_TREE_SELECT_LK: OnTreeSelectLK(wParam, lParam); break;
    case WM_TREE_SELECT_RV: OnTreeSelectRV(wParam, lParam); break;
    case WM_TREE_SELECT_GZ: OnTreeSelectGZ(wParam, lParam); break;
    case WM_SHOW_SMOOTH_FILTER: OnShowSmoothFilter(); break;
    case WM_SHOW_PARA_COMPARE: OnShowParaCompare(); break;
    case WM_SET_RIBBON_CATEGORY: OnSetRibbonCategory(wParam); break;
    default: break;  // WM_USER+114..116 and any other: nothing
    }
    return 0;
}

void CMainFrame::OnTreeSelectLK(qintptr wParam, qintptr lParam)
{
    // wParam picks the navigation entry; the communication settings entry opens its dialog only
    // when lParam is 1, and unlisted entries do nothing.
    switch (wParam) {
    case 0: SwitchView(IDV_LK_HOME); break;
    case 1: SwitchView(IDV_LK_PARA_EDITOR); break;
    case 4: SwitchView(IDV_LK_SCOPE); break;
    case 6:
        if (lParam == 1)
            RunDialog(FrameDialog::CommuSetting);
        break;
    case 8: RunDialog(FrameDialog::ContactUs); break;
    default: break;
    }
}

void CMainFrame::OnTreeSelectRV(qintptr wParam, qintptr lParam)
{
    // The same scheme holds with the RV entry numbers; for example, entry 3 is the scope and entry
    // 5 with lParam 1 opens the settings.
    switch (wParam) {
    case 0: SwitchView(IDV_RV_HOME); break;
    case 1: SwitchView(IDV_RV_PARA_EDITOR); break;
    case 3: SwitchView(IDV_RV_SCOPE); break;
    case 5:
        if (lParam == 1)
            RunDialog(FrameDialog::CommuSetting);
        break;
    case 6: SwitchView(IDV_DATA_SHOW); break;
    case 7: RunDialog(FrameDialog::ContactUs); break;
    default: break;
    }
}

void CMainFrame::OnTreeSelectGZ(qintptr wParam, qintptr lParam)
{
    // Only the home view and the settings dialog are reachable from this tree.
    switch (wParam) {
    case 0: SwitchView(IDV_GZ_HOME); break;
    case 4:
        if (lParam == 1)
            RunDialog(FrameDialog::CommuSetting);
        break;
    default: break;
    }
}

void CMainFrame::OnShowSmoothFilter() { RunDialog(FrameDialog::SmoothFilter); }

void CMainFrame::OnShowParaCompare() { RunDialog(FrameDialog::ParaCompact); }

void CMainFrame::OnSetRibbonCategory(qintptr nPosition)
{
    // Positions count the four tabs General, Parameter, Scope, Mode Control.
    if (nPosition < 0 || nPosition > 3 || !m_wndRibbonBar)
        return;
    // Only positions 0..3 with a ribbon present get here; for example, position 4 returns above.
    m_wndRibbonBar->SetActiveCategory(static_cast<int>(nPosition));
}

CMainFrame::DialogRunner CMainFrame::SetDialogRunner(FrameDialog kind, DialogRunner runner)
{
    // operator[] adds the kind if it is absent, and the previous runner is returned, empty when
    // there was none.
    DialogRunner previous = std::move(m_dialogs[kind]);
    m_dialogs[kind] = std::move(runner);
    // Commands and navigation entries that depend on the dialog follow its presence at once.
    UpdateCommandStates();
    if (m_wndNavPane)
        m_wndNavPane->UpdateEntries();
    return previous;
}

bool CMainFrame::HasDialog(FrameDialog kind) const
{
    const auto found = m_dialogs.find(kind);
    return found != m_dialogs.end() && found->second;
}

QString CMainFrame::DialogNotAvailableText(FrameDialog kind)
{
    switch (kind) {
    case FrameDialog::CommuSetting: return QStringLiteral("通讯设置对话框尚未提供");
    case FrameDialog::ContactUs: return QStringLiteral("联系方式对话框尚未提供");
    case FrameDialog::SmoothFilter: return QStringLiteral("滤波设置对话框尚未提供");
    case FrameDialog::ParaCompact: return QStringLiteral("参数对比对话框尚未提供");
    case FrameDialog::DParaMonitor: return QStringLiteral("D参数监测器对话框尚未提供");
    case FrameDialog::IoMonitor: return QStringLiteral("I/O监测器对话框尚未提供");
    case FrameDialog::CanOpen: return QStringLiteral("CANOpen模式对话框尚未提供");
    }
    // This is reached only for a value outside the enum, which gets an empty text.
    return {};
}

void CMainFrame::RunDialog(FrameDialog kind)
{
    const auto found = m_dialogs.find(kind);
    // An empty runner counts as missing.
    if (found == m_dialogs.end() || !found->second) {
        // Reached by a key or a message while the dialog is not there: say so.
        if (m_wndStatusBar)
            m_wndStatusBar->SetPaneText(0, DialogNotAvailableText(kind));
        return;
    }
    // A copy: the dialog may replace the runner while it is open.
    DialogRunner runner = found->second;
    runner(this);
}

// ---- Ribbon ---------------------------------------------------------------------------------------

bool CMainFrame::ActivateRibbonCategory(const QString& name)
{
    // The result is false when the ribbon is missing or has no category of that name.
    return m_wndRibbonBar && m_wndRibbonBar->SetActiveCategory(name);
}

CMainFrame::CommandHandler CMainFrame::SetCommandHandler(int nId, CommandHandler handler,
                                                         std::optional<FrameDialog> dialog)
{
    // operator[] adds a slot for an unknown id, and an empty handler makes the command
    // unavailable.
    CommandHandler previous = std::move(m_commands[nId]);
    m_commands[nId] = std::move(handler);
    // A tied dialog makes the command available only while that dialog's runner exists; without a
    // dialog any earlier tie is removed.
    if (dialog)
        m_commandDialogs[nId] = *dialog;
    else
        m_commandDialogs.erase(nId);
    // Only ids with a ribbon element are enabled or disabled there, while the pane actions are
    // refreshed on every call.
    if (m_wndRibbonBar && m_wndRibbonBar->FindElement(nId))
        m_wndRibbonBar->SetEnabled(nId, IsCommandAvailable(nId));
    UpdatePaneCommandStates();
    return previous;
}

bool CMainFrame::IsCommandAvailable(int nId) const
{
    const auto found = m_commands.find(nId);
    if (found == m_commands.end() || !found->second)
        return false;
    const auto dialog = m_commandDialogs.find(nId);
    // A command with a handler and no tied dialog is available.
    if (dialog == m_commandDialogs.end())
        return true;
    const auto runner = m_dialogs.find(dialog->second);
    return runner != m_dialogs.end() && runner->second;
}

void CMainFrame::UpdateCommandStates()
{
    if (!m_wndRibbonBar)
        return;
    for (CRibbonElement* e : m_wndRibbonBar->Elements()) {
        switch (e->GetKind()) {
        case CRibbonElement::Kind::LargeButton:
        case CRibbonElement::Kind::SmallButton:
        case CRibbonElement::Kind::CheckBox:
        case CRibbonElement::Kind::ComboBox:
            m_wndRibbonBar->SetEnabled(e->Id(), IsCommandAvailable(e->Id()));
            break;
        // A link is enabled by its address alone, not by the command maps.
        case CRibbonElement::Kind::Link:
            // A link without a web address to open would do nothing.
            m_wndRibbonBar->SetEnabled(e, IsWebAddress(e->Url()));
            break;
        default: break;
        }
    }
    UpdatePaneCommandStates();
}

void CMainFrame::UpdatePaneCommandStates()
{
    if (!m_wndParamProperties)
        return;
    QList<QAction*> actions = m_wndParamProperties->ToolBar()->actions();
    actions += m_wndParamProperties->SaveAsMenu()->actions();
    // Each action's data holds its command id, and separators are skipped.
    for (QAction* action : actions)
        if (!action->isSeparator())
            action->setEnabled(IsCommandAvailable(action->data().toInt()));
}

bool CMainFrame::OnCommand(int nId)
{
    const auto found = m_commands.find(nId);
    if (found == m_commands.end() || !found->second)
        return false;
    // The handler is copied before the call, so it can replace or remove itself through
    // SetCommandHandler.
    CommandHandler handler = found->second;
    handler();
    return true;
}

bool CMainFrame::IsWebAddress(const QString& url)
{
    if (url.isEmpty())
        return false;
    // StrictMode rejects malformed addresses, and the scheme is compared in lower case, so an
    // upper-case scheme passes too.
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    return address.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void CMainFrame::OnWebsiteLink(const QString& url)
{
    // Only a web address: a stored text never opens a local file or runs a program.
    if (!IsWebAddress(url))
        return;
    // The address is opened with the same strict parsing that accepted it.
    QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}

// ---- Status bar -----------------------------------------------------------------------------------

void CMainFrame::SetLinkIcon(bool up)
{
    // Nothing changes while there is no status bar.
    if (m_wndStatusBar)
        m_wndStatusBar->SetPaneIcon(STATUS_PANE_LINK, up ? g_bmpLinkUp : g_bmpLinkDown);
}

void CMainFrame::SetServoIcon(bool on)
{
    if (m_wndStatusBar)
        m_wndStatusBar->SetPaneIcon(STATUS_PANE_SERVO, on ? g_bmpServoOn : g_bmpServoOff);
}
