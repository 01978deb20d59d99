#pragma once
// The option lists of the scope settings pane's items, in the order the pane offers them.
#include <QString>
#include <QStringList>

// "项目": the eight position, speed and Iq items, the four Iu/Iw items when withCurrentItems,
// then "Dn_0".."Dn_1f" and "Fn_0".."Fn_ff" (296 entries, or 300).
QStringList ScopeChannelItemOptions(bool withCurrentItems);
QStringList ScopeSamplePeriodOptions();   // "采样时间", "125us/point" .. "10ms/point"
QStringList ScopeIndexStepOptions();      // "索引间隔"
QStringList ScopeRetryLimitOptions();     // "冗余度"
QStringList ScopeTriggerModeOptions();    // "触发模式"
QStringList ScopeTriggerSourceOptions();  // "触发选项"
QStringList ScopeTriggerDelayOptions();   // "触发延时"
QStringList ScopeTriggerEdgeOptions();    // "触发边沿"
QStringList ScopeTuningOptions();         // "参数": the 56 "Fn_xx (min,max)" texts
QStringList ScopeCursorOptions();         // "选择光标"
QStringList ScopeContTypeOptions();       // "类型"
QStringList ScopeContTargetOptions();     // "目标"
QStringList ScopeContAxisOptions();       // "轴号"
QStringList ScopeImageFormatOptions();    // "图像格式"
QStringList ScopeDataFormatOptions();     // "数据格式"

// The initial text of a list item loaded from a settings row: the row text when it is one of
// the options, else fallback (so a damaged row never leaves an unusable setting).
QString ScopeListInitialText(const QString& rowText, const QStringList& options, const QString& fallback);
