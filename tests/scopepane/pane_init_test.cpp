// The scope settings pane as the start-up creates it: its groups and items, their options and the
// values they take from the loaded settings rows, damaged rows included.
#include "core/settings.h"
#include "link/serialport.h"
#include "scope/customproperties.h"
#include "scope/scopetuning.h"
#include "common/scopepanefixture.h"

#include <QColor>
#include <QFile>
#include <QLayout>

namespace {

// Adds nothing to ScopePaneTest. Each test loads its own settings rows before MakePane, because
// the pane reads them when it is created.
class PaneInit : public ScopePaneTest {};

// Expected placement of one grid item: its group name, item name, the global pointer the pane
// fills in, and its description text.
struct ItemSpec {
    const char* group;
    const char* name;
    CMFCPropertyGridProperty* item;
    const char* description;
};

// Every item in grid order, with the group it sits in and its description (once the pane exists).
std::vector<ItemSpec> ItemTable()
{
    // The global pointers are read when this runs, so it must be called after MakePane or it
    // captures nulls. Entries follow grid order, group by group. The trigger value and both path
    // items expect an empty description.
    return {
        {"通道1", "启动", g_pPropCh1Enable, "通道1启动选择  True:启动  False:不启动"},
        {"通道1", "项目", g_pPropCh1Item, "示波器通道1监视的项目选择"},
        {"通道1", "颜色", g_pPropCh1Color, "指定示波器通道1的曲线颜色"},
        {"通道1", "显示", g_pPropCh1Show, "通道1曲线显示与否"},
        {"通道2", "启动", g_pPropCh2Enable, "通道2启动选择  True:启动  False:不启动"},
        {"通道2", "项目", g_pPropCh2Item, "示波器通道2监视的项目选择"},
        {"通道2", "颜色", g_pPropCh2Color, "指定示波器通道2的曲线颜色"},
        {"通道2", "显示", g_pPropCh2Show, "通道2曲线显示与否"},
        {"通道3", "启动", g_pPropCh3Enable, "通道3启动选择  True:启动  False:不启动"},
        {"通道3", "项目", g_pPropCh3Item, "示波器通道3监视的项目选择"},
        {"通道3", "颜色", g_pPropCh3Color, "指定示波器通道3的曲线颜色"},
        {"通道3", "显示", g_pPropCh3Show, "通道3曲线显示与否"},
        {"通道4", "启动", g_pPropCh4Enable, "通道4启动选择  True:启动  False:不启动"},
        {"通道4", "项目", g_pPropCh4Item, "示波器通道4监视的项目选择"},
        {"通道4", "颜色", g_pPropCh4Color, "指定示波器通道4的曲线颜色"},
        {"通道4", "显示", g_pPropCh4Show, "通道4曲线显示与否"},
        {"在线调参", "参数", g_pPropTuningParam, "选择需要调整的参数"},
        {"在线调参", "参数值", g_pPropTuningValue, "设定参数的值"},
        {"光标", "选择光标", g_pPropCursorSelect, "选择光标"},
        {"采样", "采样时间", g_pPropSamplePeriod, "选择数据点采样时间"},
        {"采样", "索引间隔", g_pPropIndexStep, "每帧数据包的索引增量"},
        {"采样", "冗余度", g_pPropRetryLimit, "示波器重复请求数据包最大次数"},
        {"触发", "触发模式", g_pPropTriggerMode, "选择触发模式"},
        {"触发", "触发选项", g_pPropTriggerSource, "选择触发源"},
        {"触发", "触发值", g_pPropTriggerValue, ""},
        {"触发", "触发延时", g_pPropTriggerDelay, "选择触发延时"},
        {"触发", "触发边沿", g_pPropTriggerEdge, "选择触发边沿"},
        {"进度显示", "进度条", g_pPropProgressBar, "进度条显示选择  True:显示进度条  False:不显示进度条"},
        {"连续模式", "类型", g_pPropContType, "方波调参或弦波调参"},
        {"连续模式", "目标", g_pPropContTarget, "速度或电流"},
        {"连续模式", "轴号", g_pPropContAxis, "选择一轴或者二轴数据"},
        {"图像保存", "图像格式", g_pPropImageFormat, "选择要保存的图像格式"},
        {"图像保存", "路径", g_pPropImagePath, ""},
        {"数据导出", "数据格式", g_pPropDataFormat, "选择要保存的数据格式"},
        {"数据导出", "路径", g_pPropDataPath, ""},
    };
}

// Collects the item's options by index. An item with no options, such as the trigger value, gives
// an empty list.
QStringList OptionsOf(const CMFCPropertyGridProperty* pProp)
{
    QStringList out;
    for (int i = 0; i < pProp->GetOptionCount(); ++i)
        out << pProp->GetOption(i);
    return out;
}

} // namespace

TEST_F(PaneInit, GroupsAndItemsInOrderBehindTheirPointers)
{
    LoadSettings(ScopeSettingsTexts());
    CPropertiesWnd& p = MakePane();
    EXPECT_EQ(p.windowTitle(), "示波器设置");
    CMFCPropertyGridCtrl* grid = p.PropGrid();
    EXPECT_FALSE(grid->IsHeaderCtrl());
    EXPECT_TRUE(grid->IsDescriptionArea());
    EXPECT_TRUE(grid->IsMarkModifiedProperties());

    const QStringList groups = {"通道1", "通道2", "通道3", "通道4", "在线调参", "光标",
                                "采样", "触发", "进度显示", "连续模式", "图像保存", "数据导出"};
    // ASSERT because the loop below indexes groups[g] for every top-level grid property.
    ASSERT_EQ(grid->GetPropertyCount(), groups.size());
    std::vector<const CMFCPropertyGridProperty*> inGrid;
    for (int g = 0; g < grid->GetPropertyCount(); ++g) {
        CMFCPropertyGridProperty* pGroup = grid->GetProperty(g);
        EXPECT_TRUE(pGroup->IsGroup());
        EXPECT_TRUE(pGroup->IsExpanded());
        EXPECT_EQ(pGroup->GetName(), groups[g]);
        // Sub-items of all groups are flattened into one list, so the table can be matched against
        // it with a single running index.
        for (int i = 0; i < pGroup->GetSubItemsCount(); ++i)
            inGrid.push_back(pGroup->GetSubItem(i));
    }
    const std::vector<ItemSpec> table = ItemTable();
    ASSERT_EQ(inGrid.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const ItemSpec& spec = table[i];
        const CMFCPropertyGridProperty* pItem = spec.item;
        ASSERT_NE(pItem, nullptr) << spec.group << "/" << spec.name;
        // Comparing pointers, not just names, shows each global points at the very item the grid
        // holds, in the expected slot.
        EXPECT_EQ(pItem, inGrid[i]) << spec.group << "/" << spec.name;
        EXPECT_EQ(pItem->GetParent()->GetName(), QString::fromUtf8(spec.group));
        EXPECT_EQ(pItem->GetName(), QString::fromUtf8(spec.name));
        EXPECT_EQ(pItem->GetDescription(), QString::fromUtf8(spec.description)) << spec.group << "/" << spec.name;
    }

    // Combo, toolbar and grid from the top down.
    EXPECT_LT(p.ModeCombo()->geometry().top(), p.ToolBar()->geometry().top());
    EXPECT_LT(p.ToolBar()->geometry().top(), grid->geometry().top());
    // The combo is laid out to the grid's width, above the toolbar, which in turn sits above the
    // grid.
    EXPECT_EQ(p.ModeCombo()->width(), grid->width());
    QStringList modes;
    for (int i = 0; i < p.ModeCombo()->count(); ++i)
        modes << p.ModeCombo()->itemText(i);
    EXPECT_EQ(modes, QStringList({"单次模式", "连续模式"}));
}

TEST_F(PaneInit, ValuesFromTheStoredRows)
{
    std::vector<Cell> texts = ScopeSettingsTexts();
    // Rows 0 to 11 are three per channel: enable, item, show. Rows 12 to 18 hold sample period,
    // index step, trigger mode, source, the unused "-123", edge and retry limit. Row 51 holds the
    // mode. Row 16's "-123" is not expected anywhere, because the trigger value always starts as
    // "Click here".
    const std::vector<std::pair<int, const char*>> rows = {
        {0, "TRUE"},       {1, "Speed Error"}, {2, "FALSE"},      {3, "TRUE"},  {4, "Dn_1f"},   {5, "TRUE"},
        {6, "TRUE"},       {7, "Fn_ff"},       {8, "FALSE"},      {9, "FALSE"}, {10, "Fn_0"},   {11, "TRUE"},
        {12, "2ms/point"}, {13, "10"},         {14, "标准"},      {15, "通道3"}, {16, "-123"},   {17, "下降沿"},
        {18, "35"},        {51, "1"},
    };
    for (const auto& [row, text] : rows)
        texts[row] = QString::fromUtf8(text);
    // The progress bar item follows the second argument; OnlyTheExactTextTrueIsTrue shows the same
    // with other texts.
    LoadSettings(texts, QStringLiteral("TRUE"));
    CPropertiesWnd& p = MakePane();

    const struct {
        CMFCPropertyGridProperty* item;
        QVariant value;
    } expected[] = {
        {g_pPropCh1Enable, true},          {g_pPropCh1Item, "Speed Error"}, {g_pPropCh1Show, false},
        {g_pPropCh2Enable, true},          {g_pPropCh2Item, "Dn_1f"},       {g_pPropCh2Show, true},
        {g_pPropCh3Enable, true},          {g_pPropCh3Item, "Fn_ff"},       {g_pPropCh3Show, false},
        {g_pPropCh4Enable, false},         {g_pPropCh4Item, "Fn_0"},        {g_pPropCh4Show, true},
        {g_pPropSamplePeriod, "2ms/point"}, {g_pPropIndexStep, "10"},       {g_pPropRetryLimit, "35"},
        {g_pPropTriggerMode, "标准"},      {g_pPropTriggerSource, "通道3"}, {g_pPropTriggerEdge, "下降沿"},
        {g_pPropProgressBar, true},
        // Fixed at every start.
        {g_pPropTuningParam, "Fn_33 (-6000,6000)"}, {g_pPropTuningValue, 100}, {g_pPropCursorSelect, "X"},
        {g_pPropTriggerValue, "Click here"},        {g_pPropTriggerDelay, "0"}, {g_pPropContType, "方波"},
        {g_pPropContTarget, "速度"},               {g_pPropContAxis, "1#轴"},  {g_pPropImageFormat, "JPEG"},
        {g_pPropImagePath, "c:\\"},                 {g_pPropDataFormat, "XLS"}, {g_pPropDataPath, "c:\\"},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(e.item->GetValue(), e.value) << e.item->GetName().toStdString() << " in "
                                               << e.item->GetParent()->GetName().toStdString();
        // Values loaded at creation must not be marked modified, so only later user edits are
        // flagged.
        EXPECT_FALSE(e.item->IsModified()) << e.item->GetName().toStdString();
    }
    // The tuning value holds an int, unlike the string values of list items. Its spin range of
    // -6000 to 6000 matches the default tuning option "Fn_33 (-6000,6000)".
    EXPECT_EQ(g_pPropTuningValue->GetValue().typeId(), QMetaType::Int);
    EXPECT_TRUE(g_pPropTuningValue->IsSpinControl());
    EXPECT_EQ(g_pPropTuningValue->GetMinValue(), -6000);
    EXPECT_EQ(g_pPropTuningValue->GetMaxValue(), 6000);
    EXPECT_TRUE(g_pPropTuningValue->IsAllowEdit());

    // Expected default colour for each channel. Each colour item is changed through its button,
    // not typed.
    const QColor colours[4] = {QColor(255, 255, 0), QColor(0, 128, 255), QColor(255, 0, 0), QColor(128, 255, 128)};
    CMFCPropertyGridColorProperty* colourItems[4] = {g_pPropCh1Color, g_pPropCh2Color, g_pPropCh3Color, g_pPropCh4Color};
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(colourItems[ch]->GetColor(), colours[ch]) << ch + 1;
        EXPECT_FALSE(colourItems[ch]->IsAllowEdit());
        EXPECT_TRUE(colourItems[ch]->HasButton());
    }
    // Picked only: no list item, the trigger value and the colours take typed text.
    for (CMFCPropertyGridProperty* pList :
         {g_pPropCh1Item, g_pPropTuningParam, g_pPropCursorSelect, g_pPropSamplePeriod, g_pPropIndexStep,
          g_pPropRetryLimit, g_pPropTriggerMode, g_pPropTriggerSource, g_pPropTriggerDelay, g_pPropTriggerEdge,
          g_pPropContType, g_pPropContTarget, g_pPropContAxis, g_pPropImageFormat, g_pPropDataFormat,
          static_cast<CMFCPropertyGridProperty*>(g_pPropTriggerValue)})
        EXPECT_FALSE(pList->IsAllowEdit()) << pList->GetName().toStdString();

    // Row 51 holds "1", which selects the second mode entry.
    EXPECT_EQ(p.ModeCombo()->currentIndex(), 1);
}

TEST_F(PaneInit, OptionLists)
{
    LoadSettings(ScopeSettingsTexts());
    MakePane();
    const auto list = [](std::initializer_list<const char*> texts) {
        QStringList out;
        for (const char* t : texts)
            out << QString::fromUtf8(t);
        return out;
    };
    // The sample period options climb in 125us steps up to 2ms, then jump through 3, 4, 5 and
    // 10ms. The damaged-row test expects "125us/point", the first entry, as the fallback.
    EXPECT_EQ(OptionsOf(g_pPropSamplePeriod),
              list({"125us/point", "250us/point", "375us/point", "500us/point", "625us/point", "750us/point",
                    "875us/point", "1ms/point", "1.125ms/point", "1.25ms/point", "1.375ms/point", "1.5ms/point",
                    "1.625ms/point", "1.75ms/point", "1.875ms/point", "2ms/point", "3ms/point", "4ms/point",
                    "5ms/point", "10ms/point"}));
    EXPECT_EQ(OptionsOf(g_pPropIndexStep), list({"1", "2", "3", "4", "5", "10"}));
    EXPECT_EQ(OptionsOf(g_pPropRetryLimit), list({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "15", "20", "25",
                                                  "30", "35", "40", "45", "50"}));
    EXPECT_EQ(OptionsOf(g_pPropTriggerMode), list({"自动", "标准"}));
    EXPECT_EQ(OptionsOf(g_pPropTriggerSource), list({"通道1", "通道2", "通道3", "通道4"}));
    EXPECT_EQ(OptionsOf(g_pPropTriggerDelay),
              list({"None", "125us", "250us", "375us", "500us", "625us", "750us", "875us", "1ms"}));
    EXPECT_EQ(OptionsOf(g_pPropTriggerEdge), list({"上升沿", "下降沿"}));
    EXPECT_EQ(OptionsOf(g_pPropCursorSelect), list({"X", "Y", "X+Y"}));
    EXPECT_EQ(OptionsOf(g_pPropContType), list({"方波"}));
    EXPECT_EQ(OptionsOf(g_pPropContTarget), list({"速度"}));
    EXPECT_EQ(OptionsOf(g_pPropContAxis), list({"1#轴", "2#轴"}));
    EXPECT_EQ(OptionsOf(g_pPropImageFormat), list({"JPEG", "BMP"}));
    EXPECT_EQ(OptionsOf(g_pPropDataFormat), list({"XLS"}));
    EXPECT_EQ(g_pPropTriggerValue->GetOptionCount(), 0);

    const QStringList tuning = OptionsOf(g_pPropTuningParam);
    // 56 tuning options exist; only chosen positions are checked. Index 47 is the value every new
    // pane starts with.
    ASSERT_EQ(tuning.size(), 56);
    EXPECT_EQ(tuning.front(), "Fn_00 (1,10)");
    EXPECT_EQ(tuning[6], "Fn_0a (200,5000)");
    EXPECT_EQ(tuning[47], "Fn_33 (-6000,6000)");
    EXPECT_EQ(tuning[54], "Fn_44 (0,2)");
    EXPECT_EQ(tuning.back(), "Fn_e0 (0,1)");
}

// The flag read from its row decides, at MakePane only, whether four wide and small range items
// follow the first eight names. That gives 300 options instead of 296.
TEST_F(PaneInit, ChannelItemsDependOnTheCheckErrorFlagAtCreation)
{
    for (const int logCheckErrors : {0, 1}) {
        std::vector<Cell> texts = ScopeSettingsTexts();
        texts[SETTINGS_ROW_LOG_CHECK_ERRORS] = QString::number(logCheckErrors);
        LoadSettings(texts);
        ASSERT_EQ(g_LogCheckErrors, logCheckErrors);
        MakePane();
        for (CMFCPropertyGridProperty* pItem : {g_pPropCh1Item, g_pPropCh2Item, g_pPropCh3Item, g_pPropCh4Item}) {
            const QStringList options = OptionsOf(pItem);
            const int extra = logCheckErrors ? 4 : 0;
            // The 296 is 8 fixed names, plus 32 Dn entries (0 to 0x1f), plus 256 Fn entries (0 to
            // 0xff).
            ASSERT_EQ(options.size(), 296 + extra);
            EXPECT_EQ(options.mid(0, 8),
                      QStringList({"Position Reference", "Position Feedback", "Position Error", "Speed Reference",
                                   "Speed Feedback", "Speed Error", "Iq Reference", "Iq Feedback"}));
            if (logCheckErrors) {
                EXPECT_EQ(options.mid(8, 4),
                          QStringList({"Iu Wide Range", "Iw Wide Range", "Iu Small Range", "Iw Small Range"}));
            }
            // Lower-case hexadecimal without leading zeros.
            EXPECT_EQ(options.mid(8 + extra, 17),
                      QStringList({"Dn_0", "Dn_1", "Dn_2", "Dn_3", "Dn_4", "Dn_5", "Dn_6", "Dn_7", "Dn_8", "Dn_9",
                                   "Dn_a", "Dn_b", "Dn_c", "Dn_d", "Dn_e", "Dn_f", "Dn_10"}));
            // Dn_0 to Dn_1f take 32 slots, so Fn_0 sits at offset 32 after the names. Fn_a is 0x0a
            // further on and Fn_10 is 0x10 further on.
            EXPECT_EQ(options[8 + extra + 31], "Dn_1f");
            EXPECT_EQ(options[8 + extra + 32], "Fn_0");
            EXPECT_EQ(options[8 + extra + 32 + 0x0a], "Fn_a");
            EXPECT_EQ(options[8 + extra + 32 + 0x10], "Fn_10");
            EXPECT_EQ(options.back(), "Fn_ff");
            // removeDuplicates changes the list it is called on, hence the copy. It returns how
            // many it removed, so 0 means every option is distinct.
            EXPECT_EQ(QStringList(options).removeDuplicates(), 0);
        }
        // A later change of the flag does not change this pane's lists.
        g_LogCheckErrors = 1 - logCheckErrors;
        EXPECT_EQ(g_pPropCh1Item->GetOptionCount(), 296 + (logCheckErrors ? 4 : 0));
        // Destroying the pane and deleting the settings file at the fixture's path lets the next
        // iteration load only its own rows.
        pane.reset();
        QFile::remove(path);
    }
}

TEST_F(PaneInit, OnlyTheExactTextTrueIsTrue)
{
    // The match is exact and case-sensitive, with no trimming. "true", "1" and padded "TRUE" all
    // read as false, and the item still holds a bool.
    const std::pair<const char*, bool> cases[] = {
        {"TRUE", true}, {"true", false}, {"True", false}, {"", false}, {" TRUE", false},
        {"TRUE ", false}, {"1", false}, {"FALSE", false}, {"是", false},
    };
    for (const auto& [text, value] : cases) {
        std::vector<Cell> texts = ScopeSettingsTexts();
        for (int row : {SETTINGS_ROW_CH1_ENABLE, SETTINGS_ROW_CH2_SHOW, SETTINGS_ROW_CH3_ENABLE, SETTINGS_ROW_CH4_SHOW})
            texts[row] = QString::fromUtf8(text);
        // The same text goes to the second argument, so the progress bar item is tested under the
        // same rule as the four channel rows.
        LoadSettings(texts, QString::fromUtf8(text));
        MakePane();
        for (CMFCPropertyGridProperty* pItem : {g_pPropCh1Enable, g_pPropCh2Show, g_pPropCh3Enable, g_pPropCh4Show,
                                                g_pPropProgressBar}) {
            EXPECT_EQ(pItem->GetValue().typeId(), QMetaType::Bool);
            EXPECT_EQ(pItem->GetValue().toBool(), value) << '"' << text << "\" " << pItem->GetName().toStdString();
        }
        pane.reset();
        QFile::remove(path);
    }
}

// Each damaged row shows a fallback option. Most lists fall back to their first option, but retry
// limit falls back to its last, "50". std::nullopt is a cell with no value, printed as NULL in
// failure messages.
TEST_F(PaneInit, DamagedRowsFallBackToAUsableOption)
{
    const struct {
        int row;
        Cell text;
        CMFCPropertyGridProperty* const* item;
        const char* shown;
    } cases[] = {
        {SETTINGS_ROW_SAMPLE_PERIOD, QString(""), &g_pPropSamplePeriod, "125us/point"},
        {SETTINGS_ROW_SAMPLE_PERIOD, QString("0"), &g_pPropSamplePeriod, "125us/point"},
        {SETTINGS_ROW_SAMPLE_PERIOD, QString("1MS/POINT"), &g_pPropSamplePeriod, "125us/point"},
        {SETTINGS_ROW_SAMPLE_PERIOD, std::nullopt, &g_pPropSamplePeriod, "125us/point"},
        {SETTINGS_ROW_INDEX_STEP, QString("7"), &g_pPropIndexStep, "1"},
        {SETTINGS_ROW_INDEX_STEP, QString(" 2"), &g_pPropIndexStep, "1"},
        {SETTINGS_ROW_RETRY_LIMIT, QString("0"), &g_pPropRetryLimit, "50"},
        {SETTINGS_ROW_RETRY_LIMIT, QString(""), &g_pPropRetryLimit, "50"},
        {SETTINGS_ROW_RETRY_LIMIT, QString("100"), &g_pPropRetryLimit, "50"},
        {SETTINGS_ROW_TRIGGER_MODE, QString("Auto"), &g_pPropTriggerMode, "自动"},
        {SETTINGS_ROW_TRIGGER_SOURCE, QString("通道5"), &g_pPropTriggerSource, "通道1"},
        {SETTINGS_ROW_TRIGGER_EDGE, QString("x"), &g_pPropTriggerEdge, "上升沿"},
        {SETTINGS_ROW_CH1_ITEM, QString("Speed feedback"), &g_pPropCh1Item, "Position Reference"},
        {SETTINGS_ROW_CH4_ITEM, QString("Fn_100"), &g_pPropCh4Item, "Position Reference"},
        {SETTINGS_ROW_CH2_ITEM, QString("Dn_01"), &g_pPropCh2Item, "Position Reference"},
    };
    for (const auto& c : cases) {
        std::vector<Cell> texts = ScopeSettingsTexts();
        texts[c.row] = c.text;
        LoadSettings(texts);
        MakePane();
        const std::string what = "row " + std::to_string(c.row) + " \"" + c.text.value_or("NULL").toStdString() + "\"";
        EXPECT_EQ((*c.item)->GetValue().toString(), QString::fromUtf8(c.shown)) << what;
        // The next change stores the option shown, so the row is whole again.
        g_pPropCh1Show->SetValue(false);
        pane->PropGrid()->OnPropertyChanged(g_pPropCh1Show);
        EXPECT_EQ(Stored()[c.row], QString::fromUtf8(c.shown)) << what;
        EXPECT_EQ(g_SettingsRowText[c.row], QString::fromUtf8(c.shown)) << what;
        pane.reset();
        QFile::remove(path);
    }
    // No fallback may raise a message box.
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

// A valid stored name that is missing from this pane's options, because the check error flag is 0,
// is shown as it is. It is then stored back unchanged instead of falling back like a damaged row.
TEST_F(PaneInit, AStoredItemNotOfferedIsStillShown)
{
    std::vector<Cell> texts = ScopeSettingsTexts();
    texts[SETTINGS_ROW_CH3_ITEM] = QStringLiteral("Iu Wide Range");
    LoadSettings(texts);
    ASSERT_EQ(g_LogCheckErrors, 0);
    MakePane();
    EXPECT_EQ(g_pPropCh3Item->GetValue().toString(), "Iu Wide Range");
    EXPECT_FALSE(OptionsOf(g_pPropCh3Item).contains("Iu Wide Range"));
    // Calling the changed handler directly causes the store without editing any item.
    pane->PropGrid()->OnPropertyChanged(g_pPropCh3Item);
    EXPECT_EQ(Stored()[SETTINGS_ROW_CH3_ITEM], "Iu Wide Range");
}

TEST_F(PaneInit, ModeComboShowsTheStoredMode)
{
    // "0" and "1" select those entries, "2" and "-1" leave no selection (index -1), and the
    // unreadable "abc" selects entry 0.
    const std::pair<const char*, int> cases[] = {{"0", 0}, {"1", 1}, {"2", -1}, {"-1", -1}, {"abc", 0}};
    for (const auto& [text, index] : cases) {
        std::vector<Cell> texts = ScopeSettingsTexts();
        texts[SETTINGS_ROW_SCOPE_MODE] = QString::fromUtf8(text);
        LoadSettings(texts);
        EXPECT_EQ(MakePane().ModeCombo()->currentIndex(), index) << text;
        pane.reset();
        QFile::remove(path);
    }
}

TEST_F(PaneInit, CreationClearsTheTuningRequestAndTheCursors)
{
    LoadSettings(ScopeSettingsTexts());
    // One echoed tuning write and one frame not marked echoed are queued before creation.
    g_QueuedFrame.PutEchoed(frames::WriteRegister(1, 0x33, 100));
    g_QueuedFrame.Put(frames::WriteRegister(1, 0x15, 7), 0);
    g_CursorOn = 1;
    MakePane();
    // The tuning write waits no more; the tuning view's frame is not the pane's.
    ASSERT_EQ(g_QueuedFrame.Count(), 1);
    EXPECT_FALSE(g_QueuedFrame.Frames().front().echoed);
    // The leftover frame is cleared so it cannot reach later tests.
    g_QueuedFrame.Clear();
    EXPECT_EQ(g_CursorOn, 0);
    // While the pane lives, Instance() returns it.
    EXPECT_EQ(CPropertiesWnd::Instance(), pane.get());
}

TEST_F(PaneInit, PointersGoWithThePane)
{
    LoadSettings(ScopeSettingsTexts());
    MakePane();
    ASSERT_NE(g_pPropCh1Enable, nullptr);
    EXPECT_EQ(g_pPropCh1Enable->GetGridCtrl(), pane->PropGrid());
    // Destroying the pane resets every item pointer and Instance() to null; the first, last and
    // some middle pointers are sampled.
    pane.reset();
    EXPECT_EQ(g_pPropCh1Enable, nullptr);
    EXPECT_EQ(g_pPropCh4Color, nullptr);
    EXPECT_EQ(g_pPropTriggerValue, nullptr);
    EXPECT_EQ(g_pPropDataPath, nullptr);
    EXPECT_EQ(CPropertiesWnd::Instance(), nullptr);
}
