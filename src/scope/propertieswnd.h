#pragma once
// The scope settings pane ("示波器设置"): the scope mode combo, a small toolbar and the property
// grid with the channels, sampling, trigger, progress, continuous-mode and online tuning items.
//
// The pane owns the scope's settings. Every item it creates is reachable through a program-wide
// pointer (below), set once when the grid is built and valid while the pane lives; the scope view
// reads the items through them on the GUI thread. Every change in the grid is stored at once in
// the settings table (rows 0..15, 17, 18), the trigger value in row 16, the mode in row 51.
//
// What the pane tells others goes out as signals. Those marked "posted" are emitted from the
// pane's event queue after the handler has returned; the main frame routes them to the active
// view (the scope view acts on them, other views ignore them).
#include "platform/ui/propertygrid.h"

#include "platform/ui/settingspane.h"
#include "scope/scopeoptions.h"
#include "scope/scopesettings.h"

#include <QDockWidget>
#include <QPointer>
#include <QStringList>
#include <QToolBar>
#include <atomic>
#include <cstdint>
#include <functional>

class CCustomDlgProp;
class QAction;
class QTimer;

// Control and command ids of the pane.
constexpr int IDC_SCOPE_MODE_COMBO = 379;
constexpr int IDC_SCOPE_PROP_GRID = 2;
constexpr int IDR_SCOPE_PANE_TOOLBAR = 183;
constexpr int ID_SCOPE_ONLINE_TUNING = 154;
constexpr int ID_SCOPE_CURSOR = 151;
constexpr int ID_SCOPE_ANALYZE = 152;
constexpr int ID_SCOPE_SHOW_DATA = 153;
constexpr int ID_SCOPE_EXPORT_DATA = 32861;
constexpr int ID_SCOPE_IMPORT_DATA = 32862;

// ---- The pane's items -------------------------------------------------------------------------------
// Bool items hold a bool, list items the QString they show, "参数值" an int, the colours a QColor
// (GetColor()), the paths a QString.

extern CMFCPropertyGridProperty* g_pPropCh1Enable;        // "通道1" "启动" (bool)
extern CMFCPropertyGridProperty* g_pPropCh1Item;          // "通道1" "项目" (list)
extern CMFCPropertyGridColorProperty* g_pPropCh1Color;    // "通道1" "颜色"
extern CMFCPropertyGridProperty* g_pPropCh1Show;          // "通道1" "显示" (bool)
extern CMFCPropertyGridProperty* g_pPropCh2Enable;
extern CMFCPropertyGridProperty* g_pPropCh2Item;
extern CMFCPropertyGridColorProperty* g_pPropCh2Color;
extern CMFCPropertyGridProperty* g_pPropCh2Show;
extern CMFCPropertyGridProperty* g_pPropCh3Enable;
extern CMFCPropertyGridProperty* g_pPropCh3Item;
extern CMFCPropertyGridColorProperty* g_pPropCh3Color;
extern CMFCPropertyGridProperty* g_pPropCh3Show;
extern CMFCPropertyGridProperty* g_pPropCh4Enable;
extern CMFCPropertyGridProperty* g_pPropCh4Item;
extern CMFCPropertyGridColorProperty* g_pPropCh4Color;
extern CMFCPropertyGridProperty* g_pPropCh4Show;
extern CMFCPropertyGridProperty* g_pPropTuningParam;      // "在线调参" "参数" (list)
extern CMFCPropertyGridProperty* g_pPropTuningValue;      // "在线调参" "参数值" (int, spin -6000..6000)
extern CMFCPropertyGridProperty* g_pPropCursorSelect;     // "光标" "选择光标" (list)
extern CMFCPropertyGridProperty* g_pPropSamplePeriod;     // "采样" "采样时间" (list)
extern CMFCPropertyGridProperty* g_pPropIndexStep;        // "采样" "索引间隔" (list)
extern CMFCPropertyGridProperty* g_pPropRetryLimit;       // "采样" "冗余度" (list)
extern CMFCPropertyGridProperty* g_pPropTriggerMode;      // "触发" "触发模式" (list)
extern CMFCPropertyGridProperty* g_pPropTriggerSource;    // "触发" "触发选项" (list)
extern CCustomDlgProp* g_pPropTriggerValue;               // "触发" "触发值" (button, "Click here")
extern CMFCPropertyGridProperty* g_pPropTriggerDelay;     // "触发" "触发延时" (list, "0" at start)
extern CMFCPropertyGridProperty* g_pPropTriggerEdge;      // "触发" "触发边沿" (list)
extern CMFCPropertyGridProperty* g_pPropProgressBar;      // "进度显示" "进度条" (bool)
extern CMFCPropertyGridProperty* g_pPropContType;         // "连续模式" "类型" (list)
extern CMFCPropertyGridProperty* g_pPropContTarget;       // "连续模式" "目标" (list)
extern CMFCPropertyGridProperty* g_pPropContAxis;         // "连续模式" "轴号" (list)
extern CMFCPropertyGridProperty* g_pPropImageFormat;      // "图像保存" "图像格式" (list)
extern CMFCPropertyGridFileProperty* g_pPropImagePath;    // "图像保存" "路径" (folder)
extern CMFCPropertyGridProperty* g_pPropDataFormat;       // "数据导出" "数据格式" (list)
extern CMFCPropertyGridFileProperty* g_pPropDataPath;     // "数据导出" "路径" (folder)

// ---- State the pane owns ----------------------------------------------------------------------------

// g_CurveVisible (the channels' "显示" items), g_CursorOn and g_CursorKind live with the scope's
// settings (scope/scopesettings.h); the pane keeps them up to date.

// ---- The pane ---------------------------------------------------------------------------------------

class CPropertiesWnd : public CSettingsPane {
    Q_OBJECT
public:
    explicit CPropertiesWnd(QWidget* parent = nullptr);
    ~CPropertiesWnd() override;

    // The newest pane alive (the frame creates one), or null.
    static CPropertiesWnd* Instance();

    // A snapshot of the items, what a start of the scope takes (ReadScopeSettings gives the newest
    // pane's snapshot).
    ScopeSettings GetScopeSettings() const;

    // ---- Handlers (public for the frame's routing and for tests) -----------------------------------
    // Any change of any grid item: curve flags, then rows 0..15, 17, 18; ScopeSettingsChanged
    // (posted) once they are stored. True when the rows were written.
    bool OnPropertyChanged(CMFCPropertyGridProperty* pProp);
    // The mode combo changed: refused while the scope runs, else g_ScopeMode and row 51.
    void OnScopeModeChanged();
    // Stores g_TriggerValue in row 16; 1 when written, else 0.
    int OnTriggerValueChanged();
    // Command 154: builds g_TuningFrame from "参数" and "参数值", then ScopeSendTuning (posted).
    void OnOnlineTuning();
    // Command 151: toggles g_CursorOn; ScopeCursorOn / ScopeCursorOff (posted).
    void OnScopeCursor();
    // Command 152: ScopeAnalyze.
    void OnScopeAnalyze();
    // Command 153: ShowScopeData, delivered before this returns.
    void OnShowScopeData();
    // Runs a command id of the toolbar (32861 and 32862 do nothing).
    void OnCommand(int nID);

signals:
    // Posted after the settings rows were stored: the scope view recomputes its range and redraws.
    void ScopeSettingsChanged();
    // Posted by command 151 with g_CursorKind.
    void ScopeCursorOn(int nKind);
    void ScopeCursorOff(int nKind);
    // Posted by command 154 once g_TuningFrame holds a new frame: the scope view sends it
    // (SendOrQueueTuningFrame, scope/scopetuning.h).
    void ScopeSendTuning();
    // Command 152: the receiver runs the analysis dialog when the active view is the scope view.
    void ScopeAnalyze();
    // Command 153: the data window lists the scope's points (connect directly: it runs before
    // OnShowScopeData returns).
    void ShowScopeData();
    // Commands 32861 and 32862: the scope view exports or imports a waveform file.
    void ScopeExport();
    void ScopeImport();

private:
    // This pane's items (the program-wide pointers point here).
    struct Items {
        CMFCPropertyGridProperty* chEnable[4] = {};
        CMFCPropertyGridProperty* chItem[4] = {};
        CMFCPropertyGridColorProperty* chColor[4] = {};
        CMFCPropertyGridProperty* chShow[4] = {};
        CMFCPropertyGridProperty* tuningParam = nullptr;
        CMFCPropertyGridProperty* tuningValue = nullptr;
        CMFCPropertyGridProperty* cursorSelect = nullptr;
        CMFCPropertyGridProperty* samplePeriod = nullptr;
        CMFCPropertyGridProperty* indexStep = nullptr;
        CMFCPropertyGridProperty* retryLimit = nullptr;
        CMFCPropertyGridProperty* triggerMode = nullptr;
        CMFCPropertyGridProperty* triggerSource = nullptr;
        CCustomDlgProp* triggerValue = nullptr;
        CMFCPropertyGridProperty* triggerDelay = nullptr;
        CMFCPropertyGridProperty* triggerEdge = nullptr;
        CMFCPropertyGridProperty* progressBar = nullptr;
        CMFCPropertyGridProperty* contType = nullptr;
        CMFCPropertyGridProperty* contTarget = nullptr;
        CMFCPropertyGridProperty* contAxis = nullptr;
        CMFCPropertyGridProperty* imageFormat = nullptr;
        CMFCPropertyGridFileProperty* imagePath = nullptr;
        CMFCPropertyGridProperty* dataFormat = nullptr;
        CMFCPropertyGridFileProperty* dataPath = nullptr;
    };

    void InitPropList();
    void PublishItems(bool bPublish);
    // Emits from the event queue, after the current handler.
    void Post(std::function<void()> fnEmit);

    Items m_items;
};
