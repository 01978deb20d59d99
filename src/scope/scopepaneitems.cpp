/*
 * Builds the scope settings pane from two constant tables and publishes its items through
 * program-wide pointers. Each table row pairs an ItemRow, which tells MakeItem how to create the
 * grid item and where its start value comes from, with an ItemSlot whose two function pointers
 * SlotOf generates: keep stores the new item in a ScopePaneItems member, and publish copies that
 * member into, or clears, the matching g_pProp global. BuildScopePaneGroups must run before
 * PublishScopePaneItems, since publishing reads the members that keep filled. The four channel
 * groups come first, then the groups of kPaneRows in table order.
 */
#include "scope/scopepaneitems.h"

#include "core/settings.h"
#include "link/linkstate.h"
#include "scope/customproperties.h"
#include "scope/scopeoptions.h"
#include "scope/scopetuning.h"
#include "scope/triggervaluedlg.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <iterator>
#include <string_view>
#include <type_traits>

// The globals start null. PublishScopePaneItems(items, true) points them at a pane's items, and
// PublishScopePaneItems(items, false) resets each one to null only while it still points at that
// pane's item.
CMFCPropertyGridProperty* g_pPropCh1Enable = nullptr;
CMFCPropertyGridProperty* g_pPropCh1Item = nullptr;
CMFCPropertyGridColorProperty* g_pPropCh1Color = nullptr;
CMFCPropertyGridProperty* g_pPropCh1Show = nullptr;
CMFCPropertyGridProperty* g_pPropCh2Enable = nullptr;
CMFCPropertyGridProperty* g_pPropCh2Item = nullptr;
CMFCPropertyGridColorProperty* g_pPropCh2Color = nullptr;
CMFCPropertyGridProperty* g_pPropCh2Show = nullptr;
CMFCPropertyGridProperty* g_pPropCh3Enable = nullptr;
CMFCPropertyGridProperty* g_pPropCh3Item = nullptr;
CMFCPropertyGridColorProperty* g_pPropCh3Color = nullptr;
CMFCPropertyGridProperty* g_pPropCh3Show = nullptr;
CMFCPropertyGridProperty* g_pPropCh4Enable = nullptr;
CMFCPropertyGridProperty* g_pPropCh4Item = nullptr;
CMFCPropertyGridColorProperty* g_pPropCh4Color = nullptr;
CMFCPropertyGridProperty* g_pPropCh4Show = nullptr;
CMFCPropertyGridProperty* g_pPropTuningParam = nullptr;
CMFCPropertyGridProperty* g_pPropTuningValue = nullptr;
CMFCPropertyGridProperty* g_pPropCursorSelect = nullptr;
CMFCPropertyGridProperty* g_pPropSamplePeriod = nullptr;
CMFCPropertyGridProperty* g_pPropIndexStep = nullptr;
CMFCPropertyGridProperty* g_pPropRetryLimit = nullptr;
CMFCPropertyGridProperty* g_pPropTriggerMode = nullptr;
CMFCPropertyGridProperty* g_pPropTriggerSource = nullptr;
CCustomDlgProp* g_pPropTriggerValue = nullptr;
CMFCPropertyGridProperty* g_pPropTriggerDelay = nullptr;
CMFCPropertyGridProperty* g_pPropTriggerEdge = nullptr;
CMFCPropertyGridProperty* g_pPropProgressBar = nullptr;
CMFCPropertyGridProperty* g_pPropContType = nullptr;
CMFCPropertyGridProperty* g_pPropContTarget = nullptr;
CMFCPropertyGridProperty* g_pPropContAxis = nullptr;
CMFCPropertyGridProperty* g_pPropImageFormat = nullptr;
CMFCPropertyGridFileProperty* g_pPropImagePath = nullptr;
CMFCPropertyGridProperty* g_pPropDataFormat = nullptr;
CMFCPropertyGridFileProperty* g_pPropDataPath = nullptr;

namespace {

using Items = ScopePaneItems;

// ---- Where an item is kept ------------------------------------------------------------------------

struct ItemSlot {
    // keep runs once, as the item is created; publish runs for each publish or withdraw call.
    void (*keep)(Items&, CMFCPropertyGridProperty*);
    void (*publish)(const Items&, bool);
};

// A negative Channel means Member is a plain pointer member. Otherwise it is an array, and element
// Channel is used. The result is a reference, so keep can assign through it.
template <auto Member, int Channel, class ItemsT>
auto& Mine(ItemsT& items)
{
    if constexpr (Channel < 0)
        return items.*Member;
    else
        return (items.*Member)[Channel];
}

template <class T>
void Publish(T*& global, T* mine, bool bPublish)
{
    // Withdrawing clears the global only if it still holds this pane's item, so after a second
    // pane has published, withdrawing the first leaves the second's pointer in place.
    if (bPublish)
        global = mine;
    else if (global == mine)
        global = nullptr;
}

// The item's pointer in Items (Member; for a channel item the array and Channel) and its
// program-wide pointer Global.
template <auto Member, auto* Global, int Channel = -1>
constexpr ItemSlot SlotOf()
{
    // The lambdas capture nothing, because Member, Global and Channel are template arguments. They
    // therefore convert to plain function pointers, which lets the tables be constexpr.
    return {[](Items& items, CMFCPropertyGridProperty* pProp) {
                auto& mine = Mine<Member, Channel>(items);
                // The cast targets the member's own pointer type, so colour, dialog and file items
                // land in members of their derived types. A mismatch yields null, which Q_ASSERT
                // reports only in debug builds.
                mine = dynamic_cast<std::remove_reference_t<decltype(mine)>>(pProp);
                Q_ASSERT(mine);
            },
            [](const Items& items, bool bPublish) { Publish(*Global, Mine<Member, Channel>(items), bPublish); }};
}

// ---- The rows -------------------------------------------------------------------------------------

enum class ItemKind {
    Bool,    // true when its stored text is exactly "TRUE"
    List,    // picked from its options, not typed
    Spin,    // an integer with a spin control
    Colour,  // the channel's colour, picked, not typed
    Dialog,  // a button that runs a dialog, not typed
    Folder,  // a folder picker
};

// kNoRow makes the item start from its ItemRow value instead of a settings row; kRow0Column2 reads
// g_SettingsRow0Text2.
constexpr int kNoRow = -1;
constexpr int kRow0Column2 = -2;  // row 0, column "RV示波器设置2"

struct ItemRow {
    // For a List row, options must be set, because MakeItem calls it unconditionally.
    const char* name;
    ItemKind kind;
    // The value at start; for a stored list, the text shown when its row holds none it knows.
    const char* value;
    QStringList (*options)();
    // In a channel's rows "%1" stands for the group's name.
    const char* description;
    // The settings row the value comes from (a channel's rows: those of channel 1).
    int row;
    // Lists: the stored texts shown as they are, also when not offered (nullptr: the options).
    QStringList (*known)() = nullptr;
    int minimum = 0, maximum = 0;  // spin range
    void (*dialog)() = nullptr;     // what a dialog item's button runs
};

// Whether the four Iu/Iw items are offered is fixed when the pane is created, for its life.
QStringList OfferedChannelItems() { return ScopeChannelItemOptions(g_LogCheckErrors == 1); }
// Always includes the four current items, so a stored current item is still shown when the pane
// does not offer it.
QStringList KnownChannelItems() { return ScopeChannelItemOptions(true); }

// exec blocks until the dialog closes, and its result is not used here.
void RunTriggerValueDialog()
{
    CTriggerValueDlg dlg;
    dlg.exec();
}

using enum ItemKind;

// A single ItemRow is shared by all four channel groups, and each channel has its own slot, so
// each channel fills its own array element and global.
struct ChannelRow {
    ItemRow item;
    ItemSlot channelSlots[4];
};

// The items of each of the four channel groups "通道1".."通道4".
constexpr ChannelRow kChannelRows[] = {
    {{"启动", Bool, "", nullptr, "%1启动选择  True:启动  False:不启动", SETTINGS_ROW_CH1_ENABLE},
     {SlotOf<&Items::chEnable, &g_pPropCh1Enable, 0>(), SlotOf<&Items::chEnable, &g_pPropCh2Enable, 1>(),
      SlotOf<&Items::chEnable, &g_pPropCh3Enable, 2>(), SlotOf<&Items::chEnable, &g_pPropCh4Enable, 3>()}},
    {{"项目", List, "Position Reference", OfferedChannelItems, "示波器%1监视的项目选择", SETTINGS_ROW_CH1_ITEM,
      KnownChannelItems},
     {SlotOf<&Items::chItem, &g_pPropCh1Item, 0>(), SlotOf<&Items::chItem, &g_pPropCh2Item, 1>(),
      SlotOf<&Items::chItem, &g_pPropCh3Item, 2>(), SlotOf<&Items::chItem, &g_pPropCh4Item, 3>()}},
    {{"颜色", Colour, "", nullptr, "指定示波器%1的曲线颜色", kNoRow},
     {SlotOf<&Items::chColor, &g_pPropCh1Color, 0>(), SlotOf<&Items::chColor, &g_pPropCh2Color, 1>(),
      SlotOf<&Items::chColor, &g_pPropCh3Color, 2>(), SlotOf<&Items::chColor, &g_pPropCh4Color, 3>()}},
    {{"显示", Bool, "", nullptr, "%1曲线显示与否", SETTINGS_ROW_CH1_SHOW},
     {SlotOf<&Items::chShow, &g_pPropCh1Show, 0>(), SlotOf<&Items::chShow, &g_pPropCh2Show, 1>(),
      SlotOf<&Items::chShow, &g_pPropCh3Show, 2>(), SlotOf<&Items::chShow, &g_pPropCh4Show, 3>()}},
};

// These checks confirm at compile time that ScopeChannelRow maps channel 1's rows onto those of
// the other channels, which MakeItem relies on for every channel's stored value.
static_assert(ScopeChannelRow(SETTINGS_ROW_CH1_ENABLE, 3) == SETTINGS_ROW_CH4_ENABLE
              && ScopeChannelRow(SETTINGS_ROW_CH1_ITEM, 2) == SETTINGS_ROW_CH3_ITEM
              && ScopeChannelRow(SETTINGS_ROW_CH1_SHOW, 1) == SETTINGS_ROW_CH2_SHOW);

// Indexed by channel, 0 to 3. The colour row has kNoRow, so every pane starts with these colours.
constexpr QRgb kChannelColours[4] = {qRgb(255, 255, 0), qRgb(0, 128, 255), qRgb(255, 0, 0), qRgb(128, 255, 128)};

struct PaneRow {
    const char* group;
    ItemRow item;
    ItemSlot slot;
};

// The groups after the channels, in grid order; the rows of a group follow each other.
constexpr PaneRow kPaneRows[] = {
    {"在线调参", {"参数", List, "Fn_33 (-6000,6000)", ScopeTuningOptions, "选择需要调整的参数", kNoRow},
     SlotOf<&Items::tuningParam, &g_pPropTuningParam>()},
    {"在线调参", {"参数值", Spin, "100", nullptr, "设定参数的值", kNoRow, nullptr, TUNING_VALUE_MIN, TUNING_VALUE_MAX},
     SlotOf<&Items::tuningValue, &g_pPropTuningValue>()},
    {"光标", {"选择光标", List, "X", ScopeCursorOptions, "选择光标", kNoRow},
     SlotOf<&Items::cursorSelect, &g_pPropCursorSelect>()},
    {"采样", {"采样时间", List, "125us/point", ScopeSamplePeriodOptions, "选择数据点采样时间", SETTINGS_ROW_SAMPLE_PERIOD},
     SlotOf<&Items::samplePeriod, &g_pPropSamplePeriod>()},
    {"采样", {"索引间隔", List, "1", ScopeIndexStepOptions, "每帧数据包的索引增量", SETTINGS_ROW_INDEX_STEP},
     SlotOf<&Items::indexStep, &g_pPropIndexStep>()},
    // A damaged limit takes the most tolerant one, never a limit of nothing.
    {"采样", {"冗余度", List, "50", ScopeRetryLimitOptions, "示波器重复请求数据包最大次数", SETTINGS_ROW_RETRY_LIMIT},
     SlotOf<&Items::retryLimit, &g_pPropRetryLimit>()},
    {"触发", {"触发模式", List, "自动", ScopeTriggerModeOptions, "选择触发模式", SETTINGS_ROW_TRIGGER_MODE},
     SlotOf<&Items::triggerMode, &g_pPropTriggerMode>()},
    {"触发", {"触发选项", List, "通道1", ScopeTriggerSourceOptions, "选择触发源", SETTINGS_ROW_TRIGGER_SOURCE},
     SlotOf<&Items::triggerSource, &g_pPropTriggerSource>()},
    {"触发", {"触发值", Dialog, "Click here", nullptr, "", kNoRow, nullptr, 0, 0, RunTriggerValueDialog},
     SlotOf<&Items::triggerValue, &g_pPropTriggerValue>()},
    // The delay is not stored: every start shows "0".
    {"触发", {"触发延时", List, "0", ScopeTriggerDelayOptions, "选择触发延时", kNoRow},
     SlotOf<&Items::triggerDelay, &g_pPropTriggerDelay>()},
    {"触发", {"触发边沿", List, "上升沿", ScopeTriggerEdgeOptions, "选择触发边沿", SETTINGS_ROW_TRIGGER_EDGE},
     SlotOf<&Items::triggerEdge, &g_pPropTriggerEdge>()},
    {"进度显示", {"进度条", Bool, "", nullptr, "进度条显示选择  True:显示进度条  False:不显示进度条", kRow0Column2},
     SlotOf<&Items::progressBar, &g_pPropProgressBar>()},
    {"连续模式", {"类型", List, "方波", ScopeContTypeOptions, "方波调参或弦波调参", kNoRow},
     SlotOf<&Items::contType, &g_pPropContType>()},
    {"连续模式", {"目标", List, "速度", ScopeContTargetOptions, "速度或电流", kNoRow},
     SlotOf<&Items::contTarget, &g_pPropContTarget>()},
    {"连续模式", {"轴号", List, "1#轴", ScopeContAxisOptions, "选择一轴或者二轴数据", kNoRow},
     SlotOf<&Items::contAxis, &g_pPropContAxis>()},
    {"图像保存", {"图像格式", List, "JPEG", ScopeImageFormatOptions, "选择要保存的图像格式", kNoRow},
     SlotOf<&Items::imageFormat, &g_pPropImageFormat>()},
    {"图像保存", {"路径", Folder, "c:\\", nullptr, "", kNoRow}, SlotOf<&Items::imagePath, &g_pPropImagePath>()},
    {"数据导出", {"数据格式", List, "XLS", ScopeDataFormatOptions, "选择要保存的数据格式", kNoRow},
     SlotOf<&Items::dataFormat, &g_pPropDataFormat>()},
    {"数据导出", {"路径", Folder, "c:\\", nullptr, "", kNoRow}, SlotOf<&Items::dataPath, &g_pPropDataPath>()},
};

// ---- Building -------------------------------------------------------------------------------------

QString ChannelName(int ch)
{
    // ch is zero-based: 0 gives 通道1 and 3 gives 通道4.
    return QStringLiteral("通道%1").arg(ch + 1);
}

QString StoredText(int row)
{
    // Any row other than kRow0Column2 indexes g_SettingsRowText directly, so a Bool row, which
    // reads this unconditionally, must carry a real row or kRow0Column2, never kNoRow.
    return row == kRow0Column2 ? g_SettingsRow0Text2 : g_SettingsRowText[row];
}

// The item of a row; ch is the channel of a channel group's row, else -1.
CMFCPropertyGridProperty* MakeItem(const ItemRow& r, int ch)
{
    const QString name = QString::fromUtf8(r.name);
    const QString value = QString::fromUtf8(r.value);
    QString descr = QString::fromUtf8(r.description);
    int row = r.row;
    // For a channel row, "%1" becomes the group name and the row moves from channel 1's to channel
    // ch's, while kNoRow stays kNoRow.
    if (ch >= 0) {
        descr = descr.arg(ChannelName(ch));
        if (row != kNoRow)
            row = ScopeChannelRow(row, ch);
    }
    switch (r.kind) {
    case Bool:
        // Exactly "TRUE" is true; any other text, an empty one included, is false.
        return new CMFCPropertyGridProperty(name, QVariant(StoredText(row) == QLatin1String("TRUE")), descr);
    case List: {
        const QStringList options = r.options();
        const QString shown =
            row == kNoRow ? value : ScopeListInitialText(StoredText(row), r.known ? r.known() : options, value);
        auto* pProp = new CMFCPropertyGridProperty(name, QVariant(shown), descr);
        for (const QString& option : options)
            pProp->AddOption(option);
        pProp->AllowEdit(false);
        return pProp;
    }
    case Spin: {
        // The start text is parsed as an integer; the spin range comes from the row, which for the
        // tuning value is TUNING_VALUE_MIN to TUNING_VALUE_MAX.
        auto* pProp = new CMFCPropertyGridProperty(name, QVariant(value.toInt()), descr);
        pProp->EnableSpinControl(true, r.minimum, r.maximum);
        return pProp;
    }
    case Colour: {
        // Colour rows appear only in the channel table, so ch is 0 to 3 here.
        auto* pProp = new CMFCPropertyGridColorProperty(name, QColor(kChannelColours[ch]), descr);
        pProp->EnableOtherButton(QStringLiteral("Other..."));
        // The Default button offers the application palette's button colour.
        pProp->EnableAutomaticButton(QStringLiteral("Default"), QApplication::palette().color(QPalette::Button));
        pProp->AllowEdit(false);
        return pProp;
    }
    case Dialog: {
        // The row's dialog function is handed to the item, which runs it from its button; for the
        // trigger value that is RunTriggerValueDialog.
        auto* pProp = new CCustomDlgProp(name, QVariant(value), r.dialog);
        pProp->SetDescription(descr);
        pProp->AllowEdit(false);
        return pProp;
    }
    case Folder:
        return new CMFCPropertyGridFileProperty(name, value, 0, descr);
    }
    // Reached only for a kind outside the enum.
    return nullptr;
}

// Stores the item through its slot and then returns it, so that building can add it in a single
// expression.
CMFCPropertyGridProperty* Kept(const ItemSlot& slot, Items& items, CMFCPropertyGridProperty* pProp)
{
    slot.keep(items, pProp);
    return pProp;
}

} // namespace

void BuildScopePaneGroups(CMFCPropertyGridCtrl& grid, ScopePaneItems& items)
{
    // Each channel group receives every kChannelRows item, in table order.
    for (int ch = 0; ch < 4; ++ch) {
        auto* pGroup = new CMFCPropertyGridProperty(ChannelName(ch));
        for (const ChannelRow& r : kChannelRows)
            pGroup->AddSubItem(Kept(r.channelSlots[ch], items, MakeItem(r.item, ch)));
        grid.AddProperty(pGroup);
    }
    // Groups are runs of consecutive rows with equal names, compared by content: the three "采样"
    // rows form one group, and a name that reappears after another group would start a second
    // group.
    for (auto it = std::begin(kPaneRows); it != std::end(kPaneRows);) {
        const std::string_view group = it->group;
        auto* pGroup = new CMFCPropertyGridProperty(QString::fromUtf8(it->group));
        for (; it != std::end(kPaneRows) && it->group == group; ++it)
            pGroup->AddSubItem(Kept(it->slot, items, MakeItem(it->item, -1)));
        grid.AddProperty(pGroup);
    }
}

void PublishScopePaneItems(const ScopePaneItems& items, bool bPublish)
{
    // Visits all 16 channel slots and the 19 pane slots, one for each g_pProp global.
    for (const ChannelRow& r : kChannelRows)
        for (const ItemSlot& slot : r.channelSlots)
            slot.publish(items, bPublish);
    for (const PaneRow& r : kPaneRows)
        r.slot.publish(items, bPublish);
}
