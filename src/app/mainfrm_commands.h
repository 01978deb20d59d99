#pragma once
// The main frame's command handlers: every ribbon button, check box and list pick, and the
// commands no visible control carries, each with its action and, where it applies, the busy rule.
#include <QString>
#include <QUrl>
#include <functional>
#include <vector>

class CMainFrame;
class CView;
class QWidget;

// ---- Ribbon command ids ---------------------------------------------------------------------------
// General
constexpr int ID_CMD_LINK_CONNECT = 32877;        // "网络链接"
constexpr int ID_CMD_LINK_DISCONNECT = 32876;     // "网络断开"
constexpr int ID_CMD_SETUP_WIZARD = 32887;        // "设置向导"
constexpr int ID_CMD_COMMU_SETTING = 32878;       // "通讯设置"
constexpr int ID_CMD_OPEN_PARA_EDITOR = 32879;    // "参数编辑器"
constexpr int ID_CMD_OPEN_SCOPE = 32880;          // "波形监测器"
constexpr int ID_CMD_CANOPEN_MODE = 32953;        // "CANOpen模式"
constexpr int ID_CMD_D_MONITOR = 32882;           // "D参数监控"
constexpr int ID_CMD_WINDOWS_SHOW = 32883;        // "窗口显示"
constexpr int ID_CMD_CONTACT_US = 32886;          // "联系方式"
// Parameter
constexpr int ID_CMD_PARAM_OPEN = 32950;          // "打开"
constexpr int ID_CMD_PARAM_TO_DATABASE = 32888;   // "保存到数据库"
constexpr int ID_CMD_PARAM_EXPORT = 32889;        // "导出"
constexpr int ID_CMD_PARAM_WRITE = 32890;         // "写入参数"
constexpr int ID_CMD_PARAM_READ = 32891;          // "读取参数"
constexpr int ID_CMD_PARAM_PAUSE = 32893;         // "暂停操作"
constexpr int ID_CMD_RANGE_CHECK = 32912;         // "数值检查"
constexpr int ID_CMD_SAVE_ON_POWER_OFF = 32910;   // "断电保存"
// ID_PARAM_SELECT (32913, "参数选择") is in mainfrm.h.
constexpr int ID_CMD_PARAM_CHECK_ALL = 32894;     // "参数全选"
constexpr int ID_CMD_PARAM_UNCHECK_ALL = 32895;   // "参数不选"
constexpr int ID_CMD_PARAM_COMPARE = 32896;       // "参数对比"
// Scope
constexpr int ID_CMD_SCOPE_IMPORT = 32897;        // "导入波形"
constexpr int ID_CMD_SCOPE_EXPORT = 32898;        // "导出波形"
constexpr int ID_CMD_SCOPE_START = 32899;         // "示波器运行"
constexpr int ID_CMD_SCOPE_STOP = 32900;          // "暂停示波器"
constexpr int ID_CMD_SCOPE_CURSOR = 32901;        // "X/Y 光标"
constexpr int ID_CMD_SCOPE_ANALYZE = 32902;       // "数据分析"
constexpr int ID_CMD_SCOPE_SHOW_DATA = 32903;     // "显示数据"
constexpr int ID_CMD_SCOPE_ZOOM = 32904;          // "显示放大"
constexpr int ID_CMD_SCOPE_ZOOM_RESTORE = 32905;  // "显示复原"

// The platform's document and print commands, with no ribbon control: the keys Ctrl+N, Ctrl+O,
// Ctrl+S and Ctrl+P, and the application button's recent documents, reach them.
constexpr int ID_FILE_NEW = 57600;
constexpr int ID_FILE_OPEN = 57601;
constexpr int ID_FILE_SAVE = 57603;
constexpr int ID_FILE_PRINT = 57607;
constexpr int ID_FILE_PRINT_DIRECT = 57608;
constexpr int ID_FILE_PRINT_PREVIEW = 57609;
constexpr int ID_FILE_MRU_FILE1 = 57616;  // to ID_FILE_MRU_FILE1 + 3: the four recent documents

// The output line of "暂停示波器".
inline QString ScopeStopMessage() { return QStringLiteral("========== 示波器停止运行...... =========="); }

// Installs the handler of every command on frame and shows the check states of now. Called once
// when the frame is created.
void InstallCommandHandlers(CMainFrame* frame);

// The pane buttons whose target is not built yet, shown disabled: the debug pane's buttons (by
// object name). A feature that lands takes its entry out of this list.
const std::vector<QString>& PendingDebugPaneButtons();
// Disables those controls in the frame's panes.
void DisablePendingPaneCommands(CMainFrame* frame);

// Shows the check states the commands keep ("数值检查", "断电保存", and while a scope view is the
// work view "X/Y 光标" and "显示放大"). Runs after every command and on a short timer.
void UpdateCommandChecks(CMainFrame* frame);

// ---- Link actions (tests replace them) -------------------------------------------------------------

struct LinkActions {
    std::function<void()> connectSerial;
    std::function<void()> disconnectSerial;
    std::function<void()> connectEthernet;
    std::function<void()> disconnectEthernet;
};
// Replaces the functions the connect and disconnect commands call; an empty member restores the
// real one. Returns the ones before. GUI thread.
LinkActions SetLinkActions(LinkActions actions);

// ---- Help document ---------------------------------------------------------------------------------

// g_WorkingFolder + "/CorvaneRV通讯软件简单使用说明Version4.5.pdf".
QString HelpDocumentPath();
// Opens the help document with the desktop's viewer. A missing file, or a viewer that cannot be
// started, gives a box naming the file (owned by owner, nullptr: the active window); false then.
// GUI thread.
bool OpenHelpDocument(QWidget* owner = nullptr);
// Replaces the opener (QDesktopServices::openUrl); an empty function restores it. Returns the one before.
using UrlOpener = std::function<bool(const QUrl&)>;
UrlOpener SetHelpDocumentOpener(UrlOpener opener);
