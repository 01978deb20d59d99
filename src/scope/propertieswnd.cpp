/*
 * Builds and runs the scope settings pane. The constructor fills the mode combo, builds the grid
 * items into m_items, publishes each one through its g_pProp pointer, and then wires the toolbar,
 * the grid and the combo to the handlers below. Each grid change rewrites every stored settings
 * row from the items and then posts ScopeSettingsChanged. Toolbar commands either post a signal
 * through Post or emit one at once. The newest pane is held in s_pInstance, and the scope's
 * settings source reads GetScopeSettings from it, falling back to InitialScopeSettings once no
 * pane is alive.
 */
#include "scope/propertieswnd.h"

#include "core/programstate.h"
#include "core/settings.h"
#include "link/serialport.h"
#include "platform/ui/messagebox.h"
#include "scope/customproperties.h"
#include "scope/scopestate.h"
#include "scope/scopetuning.h"
#include "scope/triggervaluedlg.h"

#include <QAction>
#include <QApplication>
#include <QEvent>

// Each pointer names an item of a live pane. PublishItems sets them only after InitPropList has
// built every item, and it clears them through Publish only while they still point at that pane's
// items.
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

// QPointer turns null by itself when the pane it holds is destroyed, so Instance() gives null
// rather than a dangling pane.
QPointer<CPropertiesWnd> s_pInstance;

// Turns UTF-8 literals into a QStringList, for the short fixed option lists that InitPropList
// builds.
QStringList Texts(std::initializer_list<const char*> texts)
{
    QStringList out;
    for (const char* text : texts)
        out.append(QString::fromUtf8(text));
    return out;
}

// Gives the stored form of a bool item, "TRUE" or "FALSE", which is the exact text MakeBool reads
// back as true, so a written row is read back as the same value.
QString BoolText(const CMFCPropertyGridProperty* pProp)
{
    return pProp->GetValue().toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

// A list item's stored form is simply the text it shows.
QString ListText(const CMFCPropertyGridProperty* pProp)
{
    return pProp->GetValue().toString();
}

// A pick-only list item.
CMFCPropertyGridProperty* MakeList(const QString& strName, const QString& strValue, const QStringList& options,
                                   const QString& strDescr)
{
    // The start value is not checked against the options. AllowEdit(false) only stops the user
    // from typing a new text into the item.
    auto* pProp = new CMFCPropertyGridProperty(strName, QVariant(strValue), strDescr);
    for (const QString& option : options)
        pProp->AddOption(option);
    pProp->AllowEdit(false);
    return pProp;
}

CMFCPropertyGridProperty* MakeBool(const QString& strName, const QString& rowText, const QString& strDescr)
{
    // Exactly "TRUE" is true; any other text, an empty one included, is false.
    return new CMFCPropertyGridProperty(strName, QVariant(rowText == QLatin1String("TRUE")), strDescr);
}

// Publishing overwrites whatever another pane set. Withdrawing clears the global only while it
// still holds this pane's item. So if pane A publishes, pane B publishes, and A is then destroyed,
// the globals keep B's items.
template <class T>
void Publish(T*& global, T* mine, bool bPublish)
{
    if (bPublish)
        global = mine;
    else if (global == mine)
        global = nullptr;
}

} // namespace

// One entry per toolbar command, built once on first use. Only the cursor entry passes a fifth
// field, true.
static const std::vector<PaneToolButton>& ScopePaneButtons()
{
    static const std::vector<PaneToolButton> buttons = {
        {ID_SCOPE_ONLINE_TUNING, ":/res/images/scopepane/tuning.svg", "在线调参", "示波器在线调参"},
        {ID_SCOPE_CURSOR, ":/res/images/scopepane/cursor.svg", "光标", "示波器光标", true},
        {ID_SCOPE_ANALYZE, ":/res/images/scopepane/analyze.svg", "分析", "示波器数据分析"},
        {ID_SCOPE_SHOW_DATA, ":/res/images/scopepane/showdata.svg", "显示数据", "显示示波器各通道数据"},
        {ID_SCOPE_EXPORT_DATA, ":/res/images/scopepane/export.svg", "导出数据", "示波器图像数据导出"},
        {ID_SCOPE_IMPORT_DATA, ":/res/images/scopepane/import.svg", "导入数据", "示波器图像数据导入"},
    };
    return buttons;
}

// ---- CPropertiesWnd ---------------------------------------------------------------------------------

CPropertiesWnd::CPropertiesWnd(QWidget* parent)
    : CSettingsPane(QStringLiteral("示波器设置"), QStringLiteral("Properties"),
                    {QStringLiteral("IDC_SCOPE_MODE_COMBO"), QStringLiteral("IDR_SCOPE_PANE_TOOLBAR"),
                     QStringLiteral("IDC_SCOPE_PROP_GRID")},
                    ScopePaneButtons(), parent)
{
    // The newest pane replaces any older one as the instance, and the tuning-pending and cursor
    // flags restart at 0 for it.
    s_pInstance = this;
    g_TuningPending = 0;
    g_CursorOn = 0;
    setObjectName(QStringLiteral("m_wndProperties"));

    // Index 0 is single mode and index 1 is continuous mode; these are the numbers that
    // OnScopeModeChanged stores in g_ScopeMode and in the mode row.
    m_wndModeCombo->addItem(QStringLiteral("单次模式"));
    m_wndModeCombo->addItem(QStringLiteral("连续模式"));
    m_wndModeCombo->setCurrentIndex(0);
    // InitPropList runs before SetModeChangedTarget below, so the combo index it restores from
    // g_ScopeMode is set before this pane registers OnScopeModeChanged.
    InitPropList();

    // All buttons are always enabled; the cursor button shows whether the cursors are on.
    m_wndPaneToolBar->SetUpdateHandler([bar = m_wndPaneToolBar] {
        // Runs on each toolbar refresh. setChecked is called only when the button and g_CursorOn
        // disagree, so an unchanged state causes no extra toggle.
        if (QAction* pCursor = bar->CommandAction(ID_SCOPE_CURSOR)) {
            const bool bOn = g_CursorOn == 1;
            if (pCursor->isChecked() != bOn)
                pCursor->setChecked(bOn);
        }
    });
    connect(m_wndPaneToolBar, &CPropertiesToolBar::commandTriggered, this, &CPropertiesWnd::OnCommand);

    // Whichever item changed, OnPropertyChanged rewrites all rows, so the changed item is not
    // passed on to it.
    connect(m_wndPropGrid, &CMFCPropertyGridCtrl::PropertyChanged, this,
            [this](CMFCPropertyGridProperty* pProp) { OnPropertyChanged(pProp); });
    CPropertyWndComboBox::SetModeChangedTarget(this, [this] { OnScopeModeChanged(); });
    AdjustLayout();
    // A start of the scope takes its settings from the newest pane alive.
    SetScopeSettingsSource([] {
        const CPropertiesWnd* pane = Instance();
        return pane ? pane->GetScopeSettings() : InitialScopeSettings();
    });
}

CPropertiesWnd::~CPropertiesWnd()
{
    // Withdraws only the globals that still name this pane's items. The settings source is cleared
    // only when no newer pane has become the instance.
    PublishItems(false);
    if (s_pInstance == this) {
        s_pInstance = nullptr;
        SetScopeSettingsSource({});
    }
}

ScopeSettings CPropertiesWnd::GetScopeSettings() const
{
    const Items& m = m_items;
    ScopeSettings s = InitialScopeSettings();
    const auto text = [](const CMFCPropertyGridProperty* p, const QString& fallback) {
        return p ? p->GetValue().toString() : fallback;
    };
    const auto flag = [](const CMFCPropertyGridProperty* p, bool fallback) {
        return p ? p->GetValue().toBool() : fallback;
    };
    for (int ch = 0; ch < 4; ++ch) {
        ScopeChannelSettings& c = s.channel[ch];
        c.enabled = flag(m.chEnable[ch], c.enabled);
        c.item = text(m.chItem[ch], c.item);
        if (m.chColor[ch])
            c.color = m.chColor[ch]->GetColor();
        c.show = flag(m.chShow[ch], c.show);
    }
    s.tuningParam = text(m.tuningParam, s.tuningParam);
    // toInt gives 0 for text that is not a number. No range check happens here, unlike in
    // OnOnlineTuning.
    if (m.tuningValue)
        s.tuningValue = m.tuningValue->GetValue().toInt();
    s.cursorSelect = text(m.cursorSelect, s.cursorSelect);
    s.samplePeriod = text(m.samplePeriod, s.samplePeriod);
    s.indexStep = text(m.indexStep, s.indexStep);
    s.retryLimit = text(m.retryLimit, s.retryLimit);
    s.triggerMode = text(m.triggerMode, s.triggerMode);
    s.triggerSource = text(m.triggerSource, s.triggerSource);
    // The trigger value item shows g_TriggerValue, which its dialog sets.
    s.triggerValue = g_TriggerValue.load();
    s.triggerDelay = text(m.triggerDelay, s.triggerDelay);
    s.triggerEdge = text(m.triggerEdge, s.triggerEdge);
    s.progressBar = flag(m.progressBar, s.progressBar);
    s.contType = text(m.contType, s.contType);
    s.contTarget = text(m.contTarget, s.contTarget);
    s.contAxis = text(m.contAxis, s.contAxis);
    return s;
}

CPropertiesWnd* CPropertiesWnd::Instance()
{
    return s_pInstance.data();
}

// Channel index 0 maps to the g_pPropCh1 pointers, 1 to Ch2, and so on; each channel publishes its
// enable, item, colour and show items.
void CPropertiesWnd::PublishItems(bool bPublish)
{
    const Items& m = m_items;
    Publish(g_pPropCh1Enable, m.chEnable[0], bPublish);
    Publish(g_pPropCh1Item, m.chItem[0], bPublish);
    Publish(g_pPropCh1Color, m.chColor[0], bPublish);
    Publish(g_pPropCh1Show, m.chShow[0], bPublish);
    Publish(g_pPropCh2Enable, m.chEnable[1], bPublish);
    Publish(g_pPropCh2Item, m.chItem[1], bPublish);
    Publish(g_pPropCh2Color, m.chColor[1], bPublish);
    Publish(g_pPropCh2Show, m.chShow[1], bPublish);
    Publish(g_pPropCh3Enable, m.chEnable[2], bPublish);
    Publish(g_pPropCh3Item, m.chItem[2], bPublish);
    Publish(g_pPropCh3Color, m.chColor[2], bPublish);
    Publish(g_pPropCh3Show, m.chShow[2], bPublish);
    Publish(g_pPropCh4Enable, m.chEnable[3], bPublish);
    Publish(g_pPropCh4Item, m.chItem[3], bPublish);
    Publish(g_pPropCh4Color, m.chColor[3], bPublish);
    Publish(g_pPropCh4Show, m.chShow[3], bPublish);
    Publish(g_pPropTuningParam, m.tuningParam, bPublish);
    Publish(g_pPropTuningValue, m.tuningValue, bPublish);
    Publish(g_pPropCursorSelect, m.cursorSelect, bPublish);
    Publish(g_pPropSamplePeriod, m.samplePeriod, bPublish);
    Publish(g_pPropIndexStep, m.indexStep, bPublish);
    Publish(g_pPropRetryLimit, m.retryLimit, bPublish);
    Publish(g_pPropTriggerMode, m.triggerMode, bPublish);
    Publish(g_pPropTriggerSource, m.triggerSource, bPublish);
    Publish(g_pPropTriggerValue, m.triggerValue, bPublish);
    Publish(g_pPropTriggerDelay, m.triggerDelay, bPublish);
    Publish(g_pPropTriggerEdge, m.triggerEdge, bPublish);
    Publish(g_pPropProgressBar, m.progressBar, bPublish);
    Publish(g_pPropContType, m.contType, bPublish);
    Publish(g_pPropContTarget, m.contTarget, bPublish);
    Publish(g_pPropContAxis, m.contAxis, bPublish);
    Publish(g_pPropImageFormat, m.imageFormat, bPublish);
    Publish(g_pPropImagePath, m.imagePath, bPublish);
    Publish(g_pPropDataFormat, m.dataFormat, bPublish);
    Publish(g_pPropDataPath, m.dataPath, bPublish);
}

void CPropertiesWnd::InitPropList()
{
    // The grid is configured before any item is added to it.
    SetPropListFont();
    m_wndPropGrid->EnableHeaderCtrl(false);
    m_wndPropGrid->EnableDescriptionArea();
    m_wndPropGrid->MarkModifiedProperties();

    Items& m = m_items;
    // Whether the four Iu/Iw items are offered is fixed now, for the pane's life.
    const QStringList channelItems = ScopeChannelItemOptions(g_LogCheckErrors == 1);
    // A stored item the list does not offer is still a valid item: it is shown as it is.
    const QStringList knownChannelItems = ScopeChannelItemOptions(true);
    // Curve colours in channel order. The colour items start with these each time and do not read
    // them from the settings rows.
    const QColor colours[4] = {QColor(255, 255, 0), QColor(0, 128, 255), QColor(255, 0, 0), QColor(128, 255, 128)};
    // The colour the "Default" button gives, which is the palette's button colour at the moment
    // the grid is built.
    const QColor automaticColour = QApplication::palette().color(QPalette::Button);
    // Row ids for each channel, indexed by channel number 0..3.
    const int enableRows[4] = {SETTINGS_ROW_CH1_ENABLE, SETTINGS_ROW_CH2_ENABLE, SETTINGS_ROW_CH3_ENABLE,
                               SETTINGS_ROW_CH4_ENABLE};
    const int itemRows[4] = {SETTINGS_ROW_CH1_ITEM, SETTINGS_ROW_CH2_ITEM, SETTINGS_ROW_CH3_ITEM, SETTINGS_ROW_CH4_ITEM};
    const int showRows[4] = {SETTINGS_ROW_CH1_SHOW, SETTINGS_ROW_CH2_SHOW, SETTINGS_ROW_CH3_SHOW, SETTINGS_ROW_CH4_SHOW};
    // The text a list takes from its row.
    const auto stored = [](int row, const QStringList& options, const QString& fallback) {
        // ScopeListInitialText gets the stored row text, the options to check it against, and the
        // text to use instead. Channel items are checked against the full list, while the choices
        // offered come from channelItems.
        return ScopeListInitialText(g_SettingsRowText[row], options, fallback);
    };

    for (int ch = 0; ch < 4; ++ch) {
        const QString name = QStringLiteral("通道%1").arg(ch + 1);
        auto* pGroup = new CMFCPropertyGridProperty(name);
        // The enable and show items take their row text directly, without the fallback step that
        // the list items use.
        m.chEnable[ch] = MakeBool(QStringLiteral("启动"), g_SettingsRowText[enableRows[ch]],
                                  name + QStringLiteral("启动选择  True:启动  False:不启动"));
        // When the stored item is not in the full list, the channel starts with the first offered
        // item.
        m.chItem[ch] = MakeList(QStringLiteral("项目"), stored(itemRows[ch], knownChannelItems, channelItems.first()),
                                channelItems, QStringLiteral("示波器") + name + QStringLiteral("监视的项目选择"));
        m.chColor[ch] = new CMFCPropertyGridColorProperty(QStringLiteral("颜色"), colours[ch],
                                                          QStringLiteral("指定示波器") + name + QStringLiteral("的曲线颜色"));
        // The colour items allow picking through the "Other..." and "Default" buttons, but not
        // typing a value.
        m.chColor[ch]->EnableOtherButton(QStringLiteral("Other..."));
        m.chColor[ch]->EnableAutomaticButton(QStringLiteral("Default"), automaticColour);
        m.chColor[ch]->AllowEdit(false);
        m.chShow[ch] = MakeBool(QStringLiteral("显示"), g_SettingsRowText[showRows[ch]],
                                name + QStringLiteral("曲线显示与否"));
        pGroup->AddSubItem(m.chEnable[ch]);
        pGroup->AddSubItem(m.chItem[ch]);
        pGroup->AddSubItem(m.chColor[ch]);
        pGroup->AddSubItem(m.chShow[ch]);
        m_wndPropGrid->AddProperty(pGroup);
    }

    {
        auto* pGroup = new CMFCPropertyGridProperty(QStringLiteral("在线调参"));
        // The tuning parameter and its value are not read from any settings row, so each pane
        // starts with the same parameter and the value 100.
        m.tuningParam = MakeList(QStringLiteral("参数"), QStringLiteral("Fn_33 (-6000,6000)"), ScopeTuningOptions(),
                                 QStringLiteral("选择需要调整的参数"));
        m.tuningValue = new CMFCPropertyGridProperty(QStringLiteral("参数值"), QVariant(100), QStringLiteral("设定参数的值"));
        // OnOnlineTuning checks the same TUNING_VALUE_MIN..TUNING_VALUE_MAX bounds again before it
        // builds a frame.
        m.tuningValue->EnableSpinControl(true, TUNING_VALUE_MIN, TUNING_VALUE_MAX);
        pGroup->AddSubItem(m.tuningParam);
        pGroup->AddSubItem(m.tuningValue);
        m_wndPropGrid->AddProperty(pGroup);
    }
    {
        auto* pGroup = new CMFCPropertyGridProperty(QStringLiteral("光标"));
        // The cursor choice has no settings row and starts at "X" in every pane.
        m.cursorSelect = MakeList(QStringLiteral("选择光标"), QStringLiteral("X"), ScopeCursorOptions(),
                                  QStringLiteral("选择光标"));
        pGroup->AddSubItem(m.cursorSelect);
        m_wndPropGrid->AddProperty(pGroup);
    }
    {
        auto* pGroup = new CMFCPropertyGridProperty(QStringLiteral("采样"));
        const QStringList periods = ScopeSamplePeriodOptions();
        const QStringList steps = ScopeIndexStepOptions();
        const QStringList limits = ScopeRetryLimitOptions();
        // Sample period and index step fall back to their first option when their row holds text
        // that the list does not offer.
        m.samplePeriod = MakeList(QStringLiteral("采样时间"),
                                  stored(SETTINGS_ROW_SAMPLE_PERIOD, periods, periods.first()),
                                  periods, QStringLiteral("选择数据点采样时间"));
        m.indexStep = MakeList(QStringLiteral("索引间隔"),
                               stored(SETTINGS_ROW_INDEX_STEP, steps, steps.first()),
                               steps, QStringLiteral("每帧数据包的索引增量"));
        // A damaged limit takes the most tolerant one, never a limit of nothing.
        m.retryLimit = MakeList(QStringLiteral("冗余度"),
                                stored(SETTINGS_ROW_RETRY_LIMIT, limits, limits.last()),
                                limits, QStringLiteral("示波器重复请求数据包最大次数"));
        pGroup->AddSubItem(m.samplePeriod);
        pGroup->AddSubItem(m.indexStep);
        pGroup->AddSubItem(m.retryLimit);
        m_wndPropGrid->AddProperty(pGroup);
    }
    {
        auto* pGroup = new CMFCPropertyGridProperty(QStringLiteral("触发"));
        const QStringList modes = ScopeTriggerModeOptions();
        const QStringList sources = ScopeTriggerSourceOptions();
        const QStringList edges = ScopeTriggerEdgeOptions();
        m.triggerMode = MakeList(QStringLiteral("触发模式"),
                                 stored(SETTINGS_ROW_TRIGGER_MODE, modes, modes.first()),
                                 modes, QStringLiteral("选择触发模式"));
        m.triggerSource = MakeList(QStringLiteral("触发选项"),
                                   stored(SETTINGS_ROW_TRIGGER_SOURCE, sources, sources.first()),
                                   sources, QStringLiteral("选择触发源"));
        // Clicking the item opens CTriggerValueDlg modally. The item starts with the text "Click
        // here", and AllowEdit(false) keeps that text from being typed over.
        m.triggerValue = new CCustomDlgProp(QStringLiteral("触发值"), QVariant(QStringLiteral("Click here")), [] {
            CTriggerValueDlg dlg;
            dlg.exec();
        });
        m.triggerValue->AllowEdit(false);
        // The delay starts at "0" in every pane. It has no settings row.
        m.triggerDelay = MakeList(QStringLiteral("触发延时"), QStringLiteral("0"), ScopeTriggerDelayOptions(),
                                  QStringLiteral("选择触发延时"));
        m.triggerEdge = MakeList(QStringLiteral("触发边沿"),
                                 stored(SETTINGS_ROW_TRIGGER_EDGE, edges, edges.first()),
                                 edges, QStringLiteral("选择触发边沿"));
        pGroup->AddSubItem(m.triggerMode);
        pGroup->AddSubItem(m.triggerSource);
        pGroup->AddSubItem(m.triggerValue);
        pGroup->AddSubItem(m.triggerDelay);
        pGroup->AddSubItem(m.triggerEdge);
        m_wndPropGrid->AddProperty(pGroup);
    }
    {
        auto* pGroup = new CMFCPropertyGridProperty(QStringLiteral("进度显示"));
        // OnPropertyChanged stores this item as the extra text of the channel 1 enable row, and it
        // is read back here from g_SettingsRow0Text2.
        m.progressBar = MakeBool(QStringLiteral("进度条"), g_SettingsRow0Text2,
                                 QStringLiteral("进度条显示选择  True:显示进度条  False:不显示进度条"));
        pGroup->AddSubItem(m.progressBar);
        m_wndPropGrid->AddProperty(pGroup);
    }
    {
        auto* pGroup = new CMFCPropertyGridProperty(QStringLiteral("连续模式"));
        // The continuous mode lists offer one or two fixed choices and are not written to any row.
        m.contType = MakeList(QStringLiteral("类型"), QStringLiteral("方波"), Texts({"方波"}),
                              QStringLiteral("方波调参或弦波调参"));
        m.contTarget = MakeList(QStringLiteral("目标"), QStringLiteral("速度"), Texts({"速度"}), QStringLiteral("速度或电流"));
        m.contAxis = MakeList(QStringLiteral("轴号"), QStringLiteral("1#轴"), Texts({"1#轴", "2#轴"}),
                              QStringLiteral("选择一轴或者二轴数据"));
        pGroup->AddSubItem(m.contType);
        pGroup->AddSubItem(m.contTarget);
        pGroup->AddSubItem(m.contAxis);
        m_wndPropGrid->AddProperty(pGroup);
    }
    {
        auto* pGroup = new CMFCPropertyGridProperty(QStringLiteral("图像保存"));
        m.imageFormat = MakeList(QStringLiteral("图像格式"), QStringLiteral("JPEG"), Texts({"JPEG", "BMP"}),
                                 QStringLiteral("选择要保存的图像格式"));
        // Both path items start at a fixed folder, and neither is written to any row.
        m.imagePath = new CMFCPropertyGridFileProperty(QStringLiteral("路径"), QStringLiteral("c:\\"));
        pGroup->AddSubItem(m.imageFormat);
        pGroup->AddSubItem(m.imagePath);
        m_wndPropGrid->AddProperty(pGroup);
    }
    {
        auto* pGroup = new CMFCPropertyGridProperty(QStringLiteral("数据导出"));
        m.dataFormat = MakeList(QStringLiteral("数据格式"), QStringLiteral("XLS"), Texts({"XLS"}),
                                QStringLiteral("选择要保存的数据格式"));
        m.dataPath = new CMFCPropertyGridFileProperty(QStringLiteral("路径"), QStringLiteral("c:\\"));
        pGroup->AddSubItem(m.dataFormat);
        pGroup->AddSubItem(m.dataPath);
        m_wndPropGrid->AddProperty(pGroup);
    }
    // Publishing comes only after every item exists, so no global is set to a null item.
    PublishItems(true);

    // A stored mode other than 0 or 1 leaves the combo without a selection.
    const int mode = g_ScopeMode;
    m_wndModeCombo->setCurrentIndex(mode == 0 || mode == 1 ? mode : -1);
}

void CPropertiesWnd::Post(std::function<void()> fnEmit)
{
    // The functor runs later from this object's event queue, after the handler that called Post
    // has returned, so receivers do not run inside the grid or toolbar callback.
    QMetaObject::invokeMethod(this, std::move(fnEmit), Qt::QueuedConnection);
}

// The curve flags are updated first, so they follow the show items even when writing the rows
// fails.
bool CPropertiesWnd::OnPropertyChanged(CMFCPropertyGridProperty*)
{
    const Items& m = m_items;
    for (int ch = 0; ch < 4; ++ch)
        g_CurveVisible[ch] = m.chShow[ch]->GetValue().toBool() ? 1 : 0;

    std::vector<SettingsRowEdit> rows;
    // The channel 1 enable row also carries the progress bar's text as its second value.
    rows.emplace_back(SETTINGS_ROW_CH1_ENABLE, BoolText(m.chEnable[0]), BoolText(m.progressBar));
    rows.emplace_back(SETTINGS_ROW_CH1_ITEM, ListText(m.chItem[0]));
    rows.emplace_back(SETTINGS_ROW_CH1_SHOW, BoolText(m.chShow[0]));
    for (int ch = 1; ch < 4; ++ch) {
        // Rows are laid out three per channel, in enable, item, show order, from
        // SETTINGS_ROW_CH1_ENABLE. For example, channel 3 (ch 2) writes rows CH1_ENABLE+6, +7 and
        // +8.
        const int first = SETTINGS_ROW_CH1_ENABLE + 3 * ch;
        rows.emplace_back(first, BoolText(m.chEnable[ch]));
        rows.emplace_back(first + 1, ListText(m.chItem[ch]));
        rows.emplace_back(first + 2, BoolText(m.chShow[ch]));
    }
    rows.emplace_back(SETTINGS_ROW_SAMPLE_PERIOD, ListText(m.samplePeriod));
    rows.emplace_back(SETTINGS_ROW_INDEX_STEP, ListText(m.indexStep));
    rows.emplace_back(SETTINGS_ROW_TRIGGER_MODE, ListText(m.triggerMode));
    rows.emplace_back(SETTINGS_ROW_TRIGGER_SOURCE, ListText(m.triggerSource));
    rows.emplace_back(SETTINGS_ROW_TRIGGER_EDGE, ListText(m.triggerEdge));
    rows.emplace_back(SETTINGS_ROW_RETRY_LIMIT, ListText(m.retryLimit));
    // All rows go in one write. On failure nothing is posted and the caller gets false.
    if (!WriteSettingsRows(rows))
        return false;
    Post([this] { emit ScopeSettingsChanged(); });
    return true;
}

void CPropertiesWnd::OnScopeModeChanged()
{
    const int index = m_wndModeCombo->currentIndex();
    // While the scope runs, a switch between modes 0 and 1 is undone with a message. For example,
    // mode 0 with index 1 gives back 0. If the reset re-enters here, the index then equals the
    // mode, so back stays -1 and no second message appears.
    if (g_ScopeRunning != 0) {
        // The running mode stays; the combo shows it again.
        const int mode = g_ScopeMode;
        int back = -1;
        if (mode == 0 && index == 1)
            back = 0;
        else if (mode == 1 && index == 0)
            back = 1;
        if (back >= 0) {
            m_wndModeCombo->setCurrentIndex(back);
            ui::ShowMessageBox(QStringLiteral("请暂停示波器收发线程后再更改示波器模式选择！"));
        }
        return;
    }
    // A cleared combo (index -1) changes nothing.
    if (index < 0)
        return;
    // The global mode changes first, and the result of the row write is not checked.
    g_ScopeMode = index;
    WriteSettingsRows({SettingsRowEdit(SETTINGS_ROW_SCOPE_MODE, QString::number(index))});
}

int CPropertiesWnd::OnTriggerValueChanged()
{
    // The row holds the decimal text of the value, read once from the atomic.
    const QString text = QString::number(g_TriggerValue.load());
    return WriteSettingsRows({SettingsRowEdit(SETTINGS_ROW_TRIGGER_VALUE, text)}) ? 1 : 0;
}

void CPropertiesWnd::OnOnlineTuning()
{
    // The register number comes from the parameter's shown text through TuningRegisterOf.
    const int reg = TuningRegisterOf(m_items.tuningParam->GetValue().toString());
    bool bNumber = false;
    // bNumber reports whether the value was an integer at all, so a non-number is refused here
    // together with values outside the bounds.
    const int value = m_items.tuningValue->GetValue().toInt(&bNumber);
    if (!bNumber || value < TUNING_VALUE_MIN || value > TUNING_VALUE_MAX) {
        // Never sent as some other value that fits the frame.
        ui::ShowMessageBox(QStringLiteral("输入数据不在范围内，请重新输入！"));
        return;
    }
    ModbusFrame frame;
    // A frame that cannot be built is dropped without a message, and nothing is posted.
    if (!BuildTuningFrame(g_StationNumber, reg, value, frame))
        return;
    // The frame is stored before the post, so the receiver of ScopeSendTuning finds it already in
    // g_TuningFrame.
    g_TuningFrame.Set(frame);
    // The sender sets the expected echo right before the frame goes out.
    Post([this] { emit ScopeSendTuning(); });
}

void CPropertiesWnd::OnScopeCursor()
{
    // ToggleScopeCursor is given the chosen cursor text and reports the new state and its kind.
    // The kind is copied into the posted lambda.
    const ScopeCursorToggle toggle = ToggleScopeCursor(m_items.cursorSelect->GetValue().toString());
    const int kind = toggle.kind;
    if (toggle.on)
        Post([this, kind] { emit ScopeCursorOn(kind); });
    else
        Post([this, kind] { emit ScopeCursorOff(kind); });
    // The toolbar refresh runs now, before the posted cursor signal is delivered.
    m_wndPaneToolBar->OnUpdateCmdUI();
}

void CPropertiesWnd::OnScopeAnalyze()
{
    // Emitted directly, not posted, so directly connected receivers run before this returns.
    emit ScopeAnalyze();
}

void CPropertiesWnd::OnShowScopeData()
{
    // Emitted directly, so the receiver runs before this returns, unlike the posted signals.
    emit ShowScopeData();
}

void CPropertiesWnd::OnCommand(int nID)
{
    // Export and import are emitted directly. Any id not listed here is ignored.
    switch (nID) {
    case ID_SCOPE_ONLINE_TUNING: OnOnlineTuning(); break;
    case ID_SCOPE_CURSOR: OnScopeCursor(); break;
    case ID_SCOPE_ANALYZE: OnScopeAnalyze(); break;
    case ID_SCOPE_SHOW_DATA: OnShowScopeData(); break;
    case ID_SCOPE_EXPORT_DATA: emit ScopeExport(); break;
    case ID_SCOPE_IMPORT_DATA: emit ScopeImport(); break;
    default: break;
    }
}
