#pragma once
// The main window: the ribbon at the top, the status bar with the link and servo icons, five
// docking panes around the one work view in the central area, which it replaces by view id. It
// also takes the frame messages through which panes, views and dialogs ask for a view, a dialog or
// a ribbon tab.
#include "core/messageids.h"
#include "core/view.h"
#include "link/serialport.h"
#include "platform/recentfilelist.h"

#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class CCorvaneRV1Doc;
class CWorkViewHub;
class CRibbonBar;
class CRibbonApplicationButton;
class CStatusBar;
class COutputWnd;
class CRVPaneView;
class CRVScopeWatchView;
class CPropertiesWnd;
class CPropertiesWnd3;
class CPropertiesWnd2;
class QComboBox;
class QScreen;
class CRVParaEditorView;

// View ids: the id a view switch is asked for, also the new view's creation id.
constexpr unsigned IDV_LK_HOME = 345;
constexpr unsigned IDV_RV_HOME = 346;
constexpr unsigned IDV_GZ_HOME = 347;
constexpr unsigned IDV_LK_PARA_EDITOR = 348;
constexpr unsigned IDV_LK_SCOPE = 350;
constexpr unsigned IDV_RV_PARA_EDITOR = 351;
constexpr unsigned IDV_RV_SCOPE = 353;
constexpr unsigned IDV_POS_CTRL = 368;
constexpr unsigned IDV_INNER_POS_CTRL = 369;
constexpr unsigned IDV_DATA_SHOW = 600;
constexpr unsigned IDV_DEBUG_CURVE = 610;

// Status bar panes: ids, and the indices of the two icon panes.
constexpr unsigned ID_SEPARATOR = 0;
constexpr unsigned ID_INDICATOR_CAPS = 59137;
constexpr unsigned ID_INDICATOR_NUM = 59138;
constexpr unsigned ID_INDICATOR_SCRL = 59139;
constexpr unsigned ID_INDICATOR_KANA = 59142;
constexpr int STATUS_PANE_SERVO = 1;  // the pane of 59137 ("网络链接"): servo on / off
constexpr int STATUS_PANE_LINK = 2;   // the pane of 59138: serial link up / down

// The ribbon's application button and its parameter group list "参数选择".
constexpr int ID_RIBBON_APP_BUTTON = 32876;
constexpr int ID_PARAM_SELECT = 32913;
// The ribbon's tabs, in order (positions 0..3).
inline QString RibbonCategoryGeneral() { return QStringLiteral("General"); }
inline QString RibbonCategoryParameter() { return QStringLiteral("Parameter"); }
inline QString RibbonCategoryScope() { return QStringLiteral("Scope"); }
inline QString RibbonCategoryModeControl() { return QStringLiteral("Mode Control"); }

// The status icons, loaded by the main frame when it is created. GUI thread.
extern QIcon g_bmpLinkUp;
extern QIcon g_bmpLinkDown;
extern QIcon g_bmpServoOn;
extern QIcon g_bmpServoOff;

// The modal dialogs the frame opens for its messages.
enum class FrameDialog { CommuSetting, ContactUs, SmoothFilter, ParaCompact, CanOpen, DParaMonitor, IoMonitor };

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    using ViewFactory = std::function<CView*()>;

    // One row of the view table.
    struct ViewEntry {
        unsigned nViewId;
        int nKind;               // kind in g_CurrentViewIndex, -1 for none
        const char* className;   // the class SwitchView builds
        ViewFactory factory;
    };
    // Every view id with its class, in id order.
    static const std::vector<ViewEntry>& ViewTable();

    using CommandHandler = std::function<void()>;
    using DialogRunner = std::function<void(QWidget* owner)>;

    // pDocument: the one document; when nullptr the frame makes its own. The document's first
    // view (CCorvaneRV1View) becomes the central work view and the active view. The frame is
    // created hidden and maximized, with its look, ribbon, status bar and panes (IsCreated()).
    explicit CMainFrame(CCorvaneRV1Doc* pDocument = nullptr, QWidget* parent = nullptr);
    // Clears the busy flags and stops the work view's workers before the view goes.
    ~CMainFrame() override;

    // False when a part of the window could not be made (the ribbon); start-up then ends.
    bool IsCreated() const { return m_bCreated; }

    // The newest main frame alive, or nullptr.
    static CMainFrame* Instance();

    // Shows a new view for nViewId as the only work view: builds a fresh view (also for the id
    // already shown), stops the old view's workers, attaches and initialises the new view, makes
    // it active and central, and deletes the old one. The first switch also sets g_pDocument.
    // Ids not in the view table are ignored (false). GUI thread.
    bool SwitchView(unsigned nViewId);

    // The central widget: the work view fills it.
    QWidget* GetWorkArea() const { return m_pWorkArea; }
    // The view in the central area (the template view until the first switch).
    CView* GetWorkView() const { return m_pWorkView; }
    template <class T>
    T* GetWorkView() const
    {
        return qobject_cast<T*>(GetWorkView());
    }

    // The view that last took the focus, or was made active: the work view or a view in a pane.
    CView* GetActiveView() const { return m_pActiveView; }
    void SetActiveView(CView* pView);
    CCorvaneRV1Doc* GetActiveDocument() const { return m_pDocument; }

    // Replaces the factory SwitchView uses for nViewId (a known id only); returns the one before.
    ViewFactory SetViewFactory(unsigned nViewId, ViewFactory factory);

    CWorkViewHub* GetWorkViewHub() const { return m_pHub; }

    // ---- Frame messages ----------------------------------------------------------------------

    // Queues a frame message: it is handled on the GUI thread after the current handler, in the
    // order posted; a message still queued when the frame goes is dropped. Callable from any
    // thread while the frame exists.
    void PostFrameMessage(int nMsg, qintptr wParam = 0, qintptr lParam = 0);
    // Handles a frame message now and returns 0. Unknown messages change nothing. GUI thread.
    //   WM_TREE_SELECT_RV (item, open): 0 view 346, 1 view 351, 3 view 353, 5 with open 1 the link
    //     settings dialog, 6 view 600, 7 the contact dialog; other items nothing.
    //   WM_TREE_SELECT_LK (item, open): 0 view 345, 1 view 348, 4 view 350, 6 with open 1 the link
    //     settings dialog, 8 the contact dialog.
    //   WM_TREE_SELECT_GZ (item, open): 0 view 347, 4 with open 1 the link settings dialog.
    //   WM_SHOW_SMOOTH_FILTER, WM_SHOW_PARA_COMPARE: the smoothing filter / compare dialog.
    //   WM_SET_RIBBON_CATEGORY (position): the ribbon tab at position 0..3; others nothing.
    qintptr SendFrameMessage(int nMsg, qintptr wParam = 0, qintptr lParam = 0);
    // Sees every frame message as it is handled, before the handler runs; returns the one before.
    using FrameMessageObserver = std::function<void(int nMsg, qintptr wParam, qintptr lParam)>;
    FrameMessageObserver SetFrameMessageObserver(FrameMessageObserver observer);
    void OnTreeSelectLK(qintptr wParam, qintptr lParam);
    void OnTreeSelectRV(qintptr wParam, qintptr lParam);
    void OnTreeSelectGZ(qintptr wParam, qintptr lParam);
    void OnShowSmoothFilter();
    void OnShowParaCompare();
    void OnSetRibbonCategory(qintptr nPosition);

    // The dialog the frame runs for kind (modal, owned by the frame). Returns the runner installed before.
    DialogRunner SetDialogRunner(FrameDialog kind, DialogRunner runner);
    // True when the frame has a dialog for kind.
    bool HasDialog(FrameDialog kind) const;
    // Runs the dialog; without one the status bar's message pane says that it is not there.
    void RunDialog(FrameDialog kind);
    static QString DialogNotAvailableText(FrameDialog kind);

    // ---- Ribbon --------------------------------------------------------------------------------

    CRibbonBar* GetRibbonBar() const { return m_wndRibbonBar; }
    CRibbonApplicationButton* GetApplicationButton() const { return m_MainButton; }
    // The list "参数选择" (ribbon element 32913).
    QComboBox* GetParamSelectCombo() const { return m_pParamSelectCombo; }
    // Brings the ribbon tab of that name to the front ("General", "Parameter", "Scope",
    // "Mode Control"); an unknown name changes nothing and gives false.
    bool ActivateRibbonCategory(const QString& name);
    // The handler of a ribbon command (button, check box, or a user's pick in a list). A command
    // without a handler does nothing and its control is disabled. With dialog, the command opens
    // that frame dialog and is enabled only while the frame has it. Returns the handler installed
    // before.
    CommandHandler SetCommandHandler(int nId, CommandHandler handler, std::optional<FrameDialog> dialog = {});
    // True when the command has a handler and the dialog it opens (if any) is there.
    bool IsCommandAvailable(int nId) const;
    // Enables each ribbon control and pane toolbar button whose command is available and disables
    // the others.
    void UpdateCommandStates();
    // Runs the command's handler; false when it has none. GUI thread.
    bool OnCommand(int nId);
    // The ribbon's link control: opens a web address; an empty one is ignored.
    void OnWebsiteLink(const QString& url);
    // An http or https address the link control may open.
    static bool IsWebAddress(const QString& url);

    // ---- Status bar ------------------------------------------------------------------------------

    CStatusBar* GetStatusBar() const { return m_wndStatusBar; }
    // Pane 2: g_bmpLinkUp or g_bmpLinkDown. Pane 1: g_bmpServoOn or g_bmpServoOff. GUI thread.
    void SetLinkIcon(bool up);
    void SetServoIcon(bool on);

    // ---- Panes -----------------------------------------------------------------------------------

    CRVPaneView* GetNavPane() const { return m_wndNavPane; }
    COutputWnd* GetOutputWnd() const { return m_wndOutput; }
    CRVScopeWatchView* GetScopeWatch() const { return m_wndScopeWatch; }
    CPropertiesWnd* GetPropertiesWnd() const { return m_wndProperties; }
    CPropertiesWnd3* GetDebugPane() const { return m_wndDebugPane; }
    // The parameter editor's settings pane: shown while the editor is the work view, under the
    // scope settings pane. Not one of the five panes.
    CPropertiesWnd2* GetParamSettingsPane() const { return m_wndParamProperties; }
    // The five panes in creation order: navigation, output, data window, scope settings, debug.
    std::vector<QDockWidget*> Panes() const;

    // ---- Document, recent documents, printing ----------------------------------------------------
    // None of these changes the settings or the parameter tables; the title stays "沃澜".

    // ID_FILE_NEW (Ctrl+N): the document anew; it forgets its file.
    void OnFileNew();
    // ID_FILE_OPEN (Ctrl+O): a file chosen in the file dialog becomes the document's file (nothing
    // is read from it) and the newest recent document. False when cancelled or not opened.
    bool OnFileOpen();
    // Opens path as Open does after its dialog; a file that cannot be opened gives a box.
    bool OpenDocumentFile(const QString& path);
    // ID_FILE_SAVE (Ctrl+S): writes an empty file under the document's file name. Without a name,
    // or when that file holds something (a file the document was opened from, which saving would
    // empty), the file dialog asks for one first. The file joins the recent documents.
    bool OnFileSave();
    // ID_FILE_MRU_FILE1 + nIndex, or a pick in the application button's "Recent Documents": opens
    // that document as Open does. An entry whose file is gone leaves the list, with a box.
    bool OnOpenRecentFile(int nIndex);
    // The recent documents (4, newest first), read from the profile when the frame is created and
    // written to it on every change.
    const CRecentFileList& GetRecentFileList() const { return m_recentFiles; }
    // The box of a recent document whose file is gone.
    static QString RecentFileGoneText(const QString& path);

    // ID_FILE_PRINT (Ctrl+P), ID_FILE_PRINT_DIRECT, ID_FILE_PRINT_PREVIEW: print the template
    // view's page (CCorvaneRV1View), whichever view is the work view.
    void OnFilePrint();
    void OnFilePrintDirect();
    void OnFilePrintPreview();

    // ---- Look, user images, workers --------------------------------------------------------------

    // Applies look nId (205..219, any other id the Office 2007 look) and stores it as
    // "ApplicationLook" in the profile.
    void OnApplicationLook(unsigned nId);
    // The toolbar images of "UserImages.bmp" in the current folder (null when there was none).
    const QImage& GetUserImages() const { return m_UserImages; }

    // Clears every busy flag, stops every view's workers and waits until no worker holds the
    // serial port. True when none is left. GUI thread.
    bool StopWorkers();

protected:
    // Stops and joins every worker and keeps the window layout in the profile.
    void closeEvent(QCloseEvent* event) override;
    // The first show gives the panes their first sizes, unless the layout came from the profile;
    // the window's screen is followed from then on.
    void showEvent(QShowEvent* event) override;
    // A new layout of the panes (one shown or hidden, a kept layout restored) or a move: the window
    // stays within its screen.
    bool event(QEvent* event) override;

private:
    bool OnCreate();
    void ConnectScopeSettingsPane();
public:
    // "显示数据": fills the data window while the scope view is the work view.
    void ShowScopeData();
private:
    void CreateDockingPanes();
    void UpdatePaneCommandStates();
    void ApplyInitialPaneSizes();
    // The height of that many output lines, and how much the output tab in front lacks of it.
    int OutputLinesHeight(int lines) const;
    int OutputLinesMissing(int lines) const;
    void LoadUserImages();
    void LoadStatusBitmaps();
    // The keys the platform gives the document and print commands (Ctrl+N, Ctrl+O, Ctrl+S, Ctrl+P).
    void InstallAccelerators();
    // The document's file as the newest recent document, kept and shown.
    void AddToRecentFileList(const QString& path);
    void UpdateRecentDocuments();
    void SaveWindowLayout();
    void RestoreWindowLayout();
    // Keeps the window, frame included, within the available area of its screen: its least size
    // is what the panes and the view need, or what the area holds where that is less (the panes
    // may then be made shorter), so that nothing pushes it past the area's edges. place: the
    // window is also moved, and made smaller where it must be, into the area (it came onto
    // another screen, or the area changed); a maximized window keeps its state, the platform
    // gives it the area.
    void KeepOnScreen(bool place);
    // The window came onto another screen, or its screen's available area changed.
    void OnScreenChanged(QScreen* screen);
    // Follows the changes of that screen's available area.
    void WatchScreen(QScreen* screen);
    // shrink: the docked panes may be made shorter than their contents ask, for a screen with less
    // height than they need together; otherwise they keep the height their contents ask.
    void LetPanesShrink(bool shrink);
    void OnFocusChanged(QWidget* old, QWidget* now);
    // Connects what a new work view asks of the frame.
    void ConnectWorkView(CView* pView);
    // Runs act on the editor work view after the current handler; nothing without one.
    void PostToEditor(std::function<void(CRVParaEditorView*)> act);

    CRibbonBar* m_wndRibbonBar = nullptr;
    CRibbonApplicationButton* m_MainButton = nullptr;
    QImage m_UserImages;
    CRVPaneView* m_wndNavPane = nullptr;
    QComboBox* m_pParamSelectCombo = nullptr;
    CStatusBar* m_wndStatusBar = nullptr;
    CPropertiesWnd* m_wndProperties = nullptr;
    CPropertiesWnd3* m_wndDebugPane = nullptr;
    CPropertiesWnd2* m_wndParamProperties = nullptr;
    COutputWnd* m_wndOutput = nullptr;
    CRVScopeWatchView* m_wndScopeWatch = nullptr;
    bool m_bCreated = false;
    bool m_bInitialPaneSizes = false;
    QPointer<QScreen> m_pScreen;  // the screen whose area KeepOnScreen follows
    bool m_bPanesShrink = false;
    std::map<int, CommandHandler> m_commands;
    std::map<int, FrameDialog> m_commandDialogs;  // the dialog a command opens
    std::map<FrameDialog, DialogRunner> m_dialogs;
    FrameMessageObserver m_messageObserver;

    CCorvaneRV1Doc* m_pDocument = nullptr;
    QWidget* m_pWorkArea = nullptr;
    QPointer<CView> m_pWorkView;
    QPointer<CView> m_pActiveView;
    std::map<unsigned, ViewFactory> m_factories;
    CWorkViewHub* m_pHub = nullptr;
    CRecentFileList m_recentFiles{4};
};
