#pragma once
// The items of the scope settings pane's grid: the table the grid is built from, the pane's own
// pointers to the items, and the program-wide pointers to the newest pane's items.
#include "platform/ui/propertygrid.h"

class CCustomDlgProp;

// ---- The program-wide pointers ------------------------------------------------------------------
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

// ---- One pane's items -----------------------------------------------------------------------------

struct ScopePaneItems {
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

// A channel's settings row (ch 0..3), from channel 1's row: the channels' enable, item and show
// rows follow each other three by three.
constexpr int ScopeChannelRow(int ch1Row, int ch)
{
    return ch1Row + 3 * ch;
}

// Builds the twelve groups in grid order, each added to the grid before the next is built, with
// the values taken from the settings row mirrors; every item is kept in items.
void BuildScopePaneGroups(CMFCPropertyGridCtrl& grid, ScopePaneItems& items);

// Points the program-wide pointers at these items; with bPublish false, clears those that still
// point at them.
void PublishScopePaneItems(const ScopePaneItems& items, bool bPublish);
