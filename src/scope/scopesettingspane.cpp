/*
 * Builds the scope settings grid, publishes its items program-wide and turns each user change into
 * settings-table rows and signals. The constructor registers the pane as Instance() and installs a
 * settings source, so a start of the scope reads this pane's items. The destructor withdraws that
 * source only if the pane is still the registered one. Grid edits go through OnPropertyChanged,
 * mode combo changes through OnScopeModeChanged, and toolbar ids through OnCommand. Settings,
 * tuning and cursor signals are posted through the event queue, so they arrive after the handler
 * returns. Analyze and show-data are emitted directly.
 */
#include "scope/scopesettingspane.h"

#include "core/programstate.h"
#include "core/settings.h"
#include "link/linksession.h"
#include "platform/ui/messagebox.h"
#include "scope/customproperties.h"
#include "scope/scopestate.h"
#include "scope/scopetuning.h"

#include <QAction>
#include <QEvent>

namespace {

// Holds the newest pane. As a QPointer it reads as null once that pane's QObject is gone, so
// Instance() never hands out a destroyed pane.
QPointer<CPropertiesWnd> s_pInstance;

// Settings-table text of a checkbox item, always upper-case TRUE or FALSE.
QString BoolText(const CMFCPropertyGridProperty* pProp)
{
    return pProp->GetValue().toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

// Settings-table text of a list item: its value as shown, unchanged.
QString ListText(const CMFCPropertyGridProperty* pProp)
{
    return pProp->GetValue().toString();
}

} // namespace

// Built once and returned by reference, so the base constructor and later lookups see the same
// vector. The extra true flag sits only on the cursor entry, the one button the update handler
// keeps checked or unchecked.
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
    // The newest pane replaces any earlier one. The settings source installed below looks the pane
    // up through this pointer at each call.
    s_pInstance = this;
    LinkSession::Instance().Frames().DropEchoed();
    // The cursors start off, which matches the cursor button's unchecked state.
    g_CursorOn = 0;
    setObjectName(QStringLiteral("m_wndProperties"));

    m_wndModeCombo->addItem(QStringLiteral("单次模式"));
    m_wndModeCombo->addItem(QStringLiteral("连续模式"));
    // Index 0 is provisional; InitPropList replaces it with the stored g_ScopeMode.
    m_wndModeCombo->setCurrentIndex(0);
    InitPropList();

    // All buttons are always enabled; the cursor button shows whether the cursors are on.
    m_wndPaneToolBar->SetUpdateHandler([bar = m_wndPaneToolBar] {
        // The lambda captures the toolbar pointer rather than the pane. It reads g_CursorOn on
        // each update, so the button follows toggles made anywhere.
        if (QAction* pCursor = bar->CommandAction(ID_SCOPE_CURSOR)) {
            const bool bOn = g_CursorOn == 1;
            // setChecked is called only on a real difference, so repeated updates emit no extra
            // toggles.
            if (pCursor->isChecked() != bOn)
                pCursor->setChecked(bOn);
        }
    });
    connect(m_wndPaneToolBar, &CPropertiesToolBar::commandTriggered, this, &CPropertiesWnd::OnCommand);

    connect(m_wndPropGrid, &CMFCPropertyGridCtrl::PropertyChanged, this,
            [this](CMFCPropertyGridProperty* pProp) { OnPropertyChanged(pProp); });
    // The combo class calls back here on a mode selection, which sends it through the mode-change
    // rules below.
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
    // Withdraws this pane's item pointers before the items go away with the pane.
    PublishScopePaneItems(m_items, false);
    // Clearing happens only for the registered pane, so destroying an older pane keeps a newer
    // pane's source in place.
    if (s_pInstance == this) {
        s_pInstance = nullptr;
        SetScopeSettingsSource({});
    }
}

ScopeSettings CPropertiesWnd::GetScopeSettings() const
{
    const ScopePaneItems& m = m_items;
    // Starts from the initial settings and overlays each item that exists. A null item keeps its
    // initial value; for example, with chColor[2] null, channel 3 keeps its initial colour.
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

void CPropertiesWnd::InitPropList()
{
    // Order matters: the grid's look is set first, then the items are built into m_items, and only
    // then are their pointers published.
    InitPropGridLook();

    BuildScopePaneGroups(*m_wndPropGrid, m_items);
    PublishScopePaneItems(m_items, true);

    // A stored mode other than 0 or 1 leaves the combo without a selection.
    const int mode = g_ScopeMode;
    // Example: a stored mode of 2 selects index -1, and OnScopeModeChanged ignores -1 rather than
    // storing it.
    m_wndModeCombo->setCurrentIndex(mode == 0 || mode == 1 ? mode : -1);
}

void CPropertiesWnd::Post(std::function<void()> fnEmit)
{
    // The functor runs on the pane's thread after the current handler has returned. Receivers
    // therefore see the rows already written and the toolbar already updated.
    QMetaObject::invokeMethod(this, std::move(fnEmit), Qt::QueuedConnection);
}

// Ignores which item changed and rewrites every curve flag and row each time. It expects every
// item used here to exist, since none is null-checked.
bool CPropertiesWnd::OnPropertyChanged(CMFCPropertyGridProperty*)
{
    const ScopePaneItems& m = m_items;
    for (int ch = 0; ch < 4; ++ch)
        g_CurveVisible[ch] = m.chShow[ch]->GetValue().toBool() ? 1 : 0;

    std::vector<SettingsRowEdit> rows;
    // Channel 1's enable row carries a second value, the progress bar flag.
    rows.emplace_back(SETTINGS_ROW_CH1_ENABLE, BoolText(m.chEnable[0]), BoolText(m.progressBar));
    rows.emplace_back(SETTINGS_ROW_CH1_ITEM, ListText(m.chItem[0]));
    rows.emplace_back(SETTINGS_ROW_CH1_SHOW, BoolText(m.chShow[0]));
    for (int ch = 1; ch < 4; ++ch) {
        // The rows of channels 2..4 are derived from channel 1's rows by ScopeChannelRow.
        rows.emplace_back(ScopeChannelRow(SETTINGS_ROW_CH1_ENABLE, ch), BoolText(m.chEnable[ch]));
        rows.emplace_back(ScopeChannelRow(SETTINGS_ROW_CH1_ITEM, ch), ListText(m.chItem[ch]));
        rows.emplace_back(ScopeChannelRow(SETTINGS_ROW_CH1_SHOW, ch), BoolText(m.chShow[ch]));
    }
    rows.emplace_back(SETTINGS_ROW_SAMPLE_PERIOD, ListText(m.samplePeriod));
    rows.emplace_back(SETTINGS_ROW_INDEX_STEP, ListText(m.indexStep));
    rows.emplace_back(SETTINGS_ROW_TRIGGER_MODE, ListText(m.triggerMode));
    rows.emplace_back(SETTINGS_ROW_TRIGGER_SOURCE, ListText(m.triggerSource));
    rows.emplace_back(SETTINGS_ROW_TRIGGER_EDGE, ListText(m.triggerEdge));
    rows.emplace_back(SETTINGS_ROW_RETRY_LIMIT, ListText(m.retryLimit));
    // If the write fails, nothing is posted and the caller gets false.
    if (!WriteSettingsRows(rows))
        return false;
    Post([this] { emit ScopeSettingsChanged(); });
    return true;
}

void CPropertiesWnd::OnScopeModeChanged()
{
    const int index = m_wndModeCombo->currentIndex();
    // While the link holds the line for the scope, a mode change is refused and the combo is
    // reset.
    if (LinkSession::Instance().Holds(LineUser::Scope)) {
        // The running mode stays; the combo shows it again.
        const int mode = g_ScopeMode;
        int back = -1;
        // Example: mode 0 is running and the user picks 1. back becomes 0, and setCurrentIndex(0)
        // re-enters here with index 0 == mode, so back stays -1 and no second message shows.
        // Picking the running mode or clearing the selection shows no message.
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
    // No selection (-1) is neither applied nor stored.
    if (index < 0)
        return;
    // The link's mode changes first, then row 51 is written; a failed write is not reported here.
    LinkSession::Instance().SetScopeMode(index);
    WriteSettingsRows({SettingsRowEdit(SETTINGS_ROW_SCOPE_MODE, QString::number(index))});
}

int CPropertiesWnd::OnTriggerValueChanged()
{
    // Writes the current global as plain decimal text, for example -1500 becomes "-1500".
    const QString text = QString::number(g_TriggerValue.load());
    return WriteSettingsRows({SettingsRowEdit(SETTINGS_ROW_TRIGGER_VALUE, text)}) ? 1 : 0;
}

void CPropertiesWnd::OnOnlineTuning()
{
    // The register comes from the parameter item's text, and the value must parse as an integer.
    const int reg = TuningRegisterOf(m_items.tuningParam->GetValue().toString());
    bool bNumber = false;
    const int value = m_items.tuningValue->GetValue().toInt(&bNumber);
    // Example: text "12a" fails the parse and a value just past TUNING_VALUE_MAX fails the range
    // check. Both show the message and send nothing.
    if (!bNumber || value < TUNING_VALUE_MIN || value > TUNING_VALUE_MAX) {
        // Never sent as some other value that fits the frame.
        ui::ShowMessageBox(QStringLiteral("输入数据不在范围内，请重新输入！"));
        return;
    }
    ModbusFrame frame;
    // If the frame cannot be built, nothing is stored or signalled.
    if (!BuildTuningFrame(g_StationNumber, reg, value, frame))
        return;
    // The frame sits in the link's slot before the signal is posted, so the receiver always finds
    // it there.
    LinkSession::Instance().Frames().SetTuningFrame(frame);
    // The sender sets the expected echo right before the frame goes out.
    Post([this] { emit ScopeSendTuning(); });
}

void CPropertiesWnd::OnScopeCursor()
{
    // ToggleScopeCursor flips the cursor state for the selected cursor and reports the new state
    // and kind. kind is copied into the lambda because the toggle result dies on return.
    const ScopeCursorToggle toggle = ToggleScopeCursor(m_items.cursorSelect->GetValue().toString());
    const int kind = toggle.kind;
    if (toggle.on)
        Post([this, kind] { emit ScopeCursorOn(kind); });
    else
        Post([this, kind] { emit ScopeCursorOff(kind); });
    // Refreshes the toolbar now, so the cursor button's check follows the toggle without waiting
    // for the next update pass.
    m_wndPaneToolBar->OnUpdateCmdUI();
}

void CPropertiesWnd::OnScopeAnalyze()
{
    // Emitted directly, unlike the posted signals, so a directly connected receiver runs before
    // this returns.
    emit ScopeAnalyze();
}

void CPropertiesWnd::OnShowScopeData()
{
    emit ShowScopeData();
}

void CPropertiesWnd::OnCommand(int nID)
{
    // Ids not listed are ignored.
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
