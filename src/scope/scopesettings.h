#pragma once
// What the oscilloscope takes from its settings pane: a plain snapshot of the pane's items, the
// tables that turn item texts into codes, kinds and periods, and the per-run configuration that
// sample processing works with.
#include <QColor>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

// ---- The settings pane's items ----------------------------------------------------------------

// One channel group ("通道1" … "通道4").
struct ScopeChannelSettings {
    bool enabled = false;  // "启动"
    QString item;          // "项目", e.g. "Speed Feedback", "Dn_1f", "Fn_33"
    QColor color;          // "颜色"
    bool show = false;     // "显示"
};

// Every item of the settings pane, as texts and values the way the items hold them.
struct ScopeSettings {
    int mode = 0;  // the mode selector: 0 "单次模式", 1 "连续模式"
    std::array<ScopeChannelSettings, 4> channel;
    QString tuningParam;   // "参数", e.g. "Fn_33 (-6000,6000)"
    int tuningValue = 0;   // "参数值"
    QString cursorSelect;  // "选择光标": "X", "Y", "X+Y"
    QString samplePeriod;  // "采样时间", e.g. "1ms/point"
    QString indexStep;     // "索引间隔": "1" … "10"
    QString retryLimit;    // "冗余度"
    QString triggerMode;   // "触发模式": "自动", "标准"
    QString triggerSource; // "触发选项": "通道1" … "通道4"
    QString triggerDelay;  // "触发延时": "0" (initial), "None", "125us" … "1ms"
    QString triggerEdge;   // "触发边沿": "上升沿", "下降沿"
    int triggerValue = 0;  // the trigger value, -6000..6000 (row 16)
    bool progressBar = false;  // "进度条"
    QString contType;      // "类型": "方波", "弦波"
    QString contTarget;    // "目标": "速度", "电流"
    QString contAxis;      // "轴号": "1#轴", "2#轴"
};

// The colour a channel's "颜色" item starts with: yellow, blue, red, light green.
QColor DefaultChannelColor(int channel);

// The values the pane's items start from: the stored settings rows 0..18 (row 0's second column
// for the progress bar), the mode of row 51, the trigger value (row 16) and the fixed initial values of the items that are not
// stored (colours, trigger delay "0", cursor "X", tuning "Fn_33 (-6000,6000)" and 100, "方波",
// "速度", "1#轴"). GUI thread.
ScopeSettings InitialScopeSettings();

// A snapshot of the settings pane's items. The pane installs itself with SetScopeSettingsSource;
// without a source this gives InitialScopeSettings(). GUI thread.
ScopeSettings ReadScopeSettings();
// Installs the function ReadScopeSettings uses; an empty function restores the initial values.
void SetScopeSettingsSource(std::function<ScopeSettings()> source);

// ---- Tables of the item texts -----------------------------------------------------------------

// How a channel's samples are scaled: 0 raw, 1 speed (rated speed), 2 current (rated current).
enum ScopeValueKind : uint8_t { SCOPE_KIND_RAW = 0, SCOPE_KIND_SPEED = 1, SCOPE_KIND_CURRENT = 2 };

struct ScopeChannelItem {
    uint16_t code;  // what the drive samples
    uint8_t kind;   // ScopeValueKind
};
// "项目" text → item code and value kind: the position, speed and current items, "Dn_x" for
// x = 0..0x1f and "Fn_x" for x = 0..0xff (x in lower-case hex without leading zeros). Nothing for
// any other text.
std::optional<ScopeChannelItem> LookupChannelItem(const QString& text);

struct ScopeSamplePeriod {
    uint8_t code;   // the period in units of 125 µs
    double seconds;
};
// "采样时间" text → period code and seconds; nothing for a text that is not an option.
std::optional<ScopeSamplePeriod> LookupSamplePeriod(const QString& text);

// "索引间隔" text → index step 1, 2, 3, 4, 5 or 10; nothing for any other text.
std::optional<int> LookupIndexStep(const QString& text);
// The last point index of a single-mode record for an index step: the largest multiple of the
// step not above 2047 (2047, 2046, 2046, 2044, 2045, 2040); nothing for any other step.
std::optional<int> PointCountForIndexStep(int step);

// "选择光标" text → cursor kind 0 "X", 1 "Y", 2 "X+Y"; nothing for any other text.
std::optional<int> LookupCursorKind(const QString& text);

// ---- State the pane and the view share ---------------------------------------------------------

// Channel curve shown ("显示"), channels 1..4 at index 0..3: the pane and the start write it, the
// drawing and the sample processing (on the acquisition thread) read it.
extern std::atomic<int> g_CurveVisible[4];
// Cursors shown (toggled by the cursor commands) and their kind (0 X, 1 Y, 2 both). GUI thread.
extern std::atomic<int> g_CursorOn;
extern std::atomic<int16_t> g_CursorKind;
// The channel colours of the current record ("颜色" at construction and at every start). GUI thread.
extern QRgb g_ChannelColor[4];

// The cursor toggle of the ribbon, the view's context menu and the pane's toolbar: g_CursorOn
// flips; turned on, the "选择光标" text sets g_CursorKind ("X" 0, "Y" 1, "X+Y" 2; any other text
// keeps it). Returns whether the cursors are now on and the kind to show them in. GUI thread.
struct ScopeCursorToggle {
    bool on = false;
    int kind = 0;
};
ScopeCursorToggle ToggleScopeCursor(const QString& cursorSelect);

// ---- One run --------------------------------------------------------------------------------

// What sample processing and drawing use of the settings for one run, taken when the run starts.
// Later changes of the pane reach a running record only through g_CurveVisible and the filter
// settings, never through the channel set.
struct ScopeRunConfig {
    int mode = 0;                          // 0 single, 1 continuous
    std::array<bool, 4> enabled{};         // the channels that are sampled
    std::array<uint8_t, 4> kind{};         // ScopeValueKind per channel
    double period = 0.0;                   // seconds between two sample points
    int indexStep = 0;                     // "索引间隔"; 0 before any start set it
    std::optional<int> pointCount;         // single mode: N; nothing leaves the X range
    std::array<QColor, 4> color;           // curve colours
    std::array<bool, 4> visible{};         // "显示" at the start
};

// The run configuration of settings. An item that matches nothing keeps the previous run's kind;
// an unmatched period or index step keeps the previous value (and leaves N unset). Continuous
// mode starts from the period 0.004 s, which a matching "采样时间" overrides.
ScopeRunConfig MakeRunConfig(const ScopeSettings& settings, const ScopeRunConfig& previous);

// Puts the globals declared here back to their start values: the curves shown, the cursor state and
// the settings source.
void ResetScopeSettingsGlobals();
