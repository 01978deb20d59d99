/*
 * Builds the parameter editor's settings pane on CSettingsPane: a one-item mode combo, a property
 * grid holding the single range-check switch, and a toolbar whose buttons and "另存为" menu all leave
 * the pane as commandTriggered ids. The switch is read from its settings row text at construction
 * and written back on every grid change. While the pane lives, g_pPropParamLimitCheck points at
 * this pane's switch.
 */
#include "params/editorsettingspane.h"

#include "core/settings.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

CMFCPropertyGridProperty* g_pPropParamLimitCheck = nullptr;

namespace {

// The toolbar definition is built once and shared by every pane instance; each entry pairs a
// command id with its icon and two texts.
const std::vector<PaneToolButton>& ParamPaneButtons()
{
    static const std::vector<PaneToolButton> buttons = {
        {ID_PARAM_PANE_OPEN, ":/res/images/parampane/open.svg", "打开", "打开参数表"},
        {ID_PARAM_PANE_SAVE, ":/res/images/parampane/save.svg", "保存", "将参数保存进数据库"},
        {ID_PARAM_PANE_SAVE_AS, ":/res/images/parampane/saveas.svg", "另存为", "另存为.dat文本"},
        {ID_PARAM_PANE_WRITE, ":/res/images/parampane/write.svg", "写入参数", "向驱动器写入参数"},
        {ID_PARAM_PANE_READ, ":/res/images/parampane/read.svg", "读取参数", "从驱动器读取参数"},
        {ID_PARAM_PANE_CHECK_ALL, ":/res/images/parampane/checkall.svg", "全部选择", "勾选全部参数"},
        {ID_PARAM_PANE_UNCHECK_ALL, ":/res/images/parampane/uncheckall.svg", "全部取消选择", "取消全部参数勾选"},
        {ID_PARAM_PANE_COMPARE, ":/res/images/parampane/compare.svg", "参数对比", "打开参数对比对话框"},
    };
    return buttons;
}

} // namespace

CPropertiesWnd2::CPropertiesWnd2(QWidget* parent)
    : CSettingsPane(QStringLiteral("参数编辑器设置"), QStringLiteral("m_wndProperties2"),
                    {QStringLiteral("IDC_PARAM_PANE_COMBO"), QStringLiteral("IDR_PARAM_PANE_TOOLBAR"),
                     QStringLiteral("IDC_PARAM_PROP_GRID")},
                    ParamPaneButtons(), parent)
{
    m_wndModeCombo->addItem(QStringLiteral("参数编辑器设置"));
    m_wndModeCombo->setCurrentIndex(0);
    InitPropList();

    // "另存为" writes the text file; its menu also reads one back.
    m_pSaveAsMenu = new QMenu(this);
    QAction* pExport = m_pSaveAsMenu->addAction(QStringLiteral("导出参数文本(.dat)..."));
    pExport->setData(ID_PARAM_PANE_SAVE_AS);
    QAction* pImport = m_pSaveAsMenu->addAction(QStringLiteral("导入参数文本(.dat)..."));
    pImport->setData(ID_PARAM_PANE_IMPORT_TEXT);
    // The id travels in the action's data and is captured by value, so the export item emits the
    // same id as the toolbar's "另存为" button.
    for (QAction* pAction : {pExport, pImport}) {
        const int nID = pAction->data().toInt();
        connect(pAction, &QAction::triggered, this, [this, nID] { emit commandTriggered(nID); });
    }
    QAction* pSaveAs = m_wndPaneToolBar->CommandAction(ID_PARAM_PANE_SAVE_AS);
    pSaveAs->setMenu(m_pSaveAsMenu);
    // With MenuButtonPopup the button body still runs save-as and the arrow opens the menu; if the
    // toolbar's widget is not a QToolButton, the cast yields null and the mode is left as it is.
    if (auto* button = qobject_cast<QToolButton*>(m_wndPaneToolBar->widgetForAction(pSaveAs)))
        button->setPopupMode(QToolButton::MenuButtonPopup);

    connect(m_wndPaneToolBar, &CPropertiesToolBar::commandTriggered, this, &CPropertiesWnd2::commandTriggered);
    connect(m_wndPropGrid, &CMFCPropertyGridCtrl::PropertyChanged, this,
            [this](CMFCPropertyGridProperty* pProp) { OnPropertyChanged(pProp); });
    AdjustLayout();
}

CPropertiesWnd2::~CPropertiesWnd2()
{
    // The global is cleared only when it still points at this pane's switch, so a pane built later
    // keeps its own pointer.
    if (g_pPropParamLimitCheck == m_pLimitCheck)
        g_pPropParamLimitCheck = nullptr;
}

void CPropertiesWnd2::InitPropList()
{
    InitPropGridLook();

    auto* pGroup = new CMFCPropertyGridProperty(QStringLiteral("设置1"));
    // Exactly "TRUE" is true; any other text, an empty one included, is false.
    m_pLimitCheck = new CMFCPropertyGridProperty(
        QStringLiteral("参数阈值检测"), QVariant(g_SettingsRowText[SETTINGS_ROW_PARAM_LIMIT_CHECK] == QLatin1String("TRUE")),
        QStringLiteral("参数阈值检测选择  True:检测阈值  False:不检测阈值"));
    pGroup->AddSubItem(m_pLimitCheck);
    m_wndPropGrid->AddProperty(pGroup);
    g_pPropParamLimitCheck = m_pLimitCheck;
}

bool CPropertiesWnd2::OnPropertyChanged(CMFCPropertyGridProperty*)
{
    // The argument is ignored: the grid holds only this switch, so every change rewrites the row
    // from the switch's current value.
    const bool on = m_pLimitCheck->GetValue().toBool();
    return WriteSettingsRows(
        {SettingsRowEdit(SETTINGS_ROW_PARAM_LIMIT_CHECK, on ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))});
}
