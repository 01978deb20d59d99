/*
 * A dockable settings pane: a mode combo above a tool bar above a property grid. The tool bar
 * emits each button's command id. It then calls an update handler, which it also calls every 100
 * ms, so that button states can be refreshed. Each combo forwards the user's picks as SelChange.
 * It also queues one process-wide mode-changed callback on the pane registered for it. The pane
 * gives the grid and the combo the menu font's size and style.
 */
#include "platform/ui/settingspane.h"

#include "platform/ui/fontfollow.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

// ---- CPropertiesToolBar -----------------------------------------------------------------------------

CPropertiesToolBar::CPropertiesToolBar(const QString& objectName, const std::vector<PaneToolButton>& buttons,
                                       QWidget* parent)
    : QToolBar(parent)
{
    setObjectName(objectName);
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(16, 16));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setStyleSheet(QStringLiteral("QToolBar { border: 0px; }"));
    for (const PaneToolButton& b : buttons) {
        // The tooltip also serves as the action's text, which is hidden because the buttons show
        // only icons.
        QAction* pAction = addAction(QIcon(QString::fromLatin1(b.icon)), QString::fromUtf8(b.tooltip));
        pAction->setToolTip(QString::fromUtf8(b.tooltip));
        pAction->setStatusTip(QString::fromUtf8(b.prompt));
        // The command id is stored in data so that CommandAction can find the action again.
        pAction->setData(b.nID);
        pAction->setCheckable(b.checkable);
        const int nID = b.nID;
        connect(pAction, &QAction::triggered, this, [this, nID] {
            emit commandTriggered(nID);
            // The handler runs after the signal, so it sees any state that the command changed.
            OnUpdateCmdUI();
        });
    }
    // Polling keeps enabled and checked states current even when no command runs. The timer is a
    // child of the tool bar, so it stops with it.
    m_pUpdateTimer = new QTimer(this);
    m_pUpdateTimer->setInterval(100);
    connect(m_pUpdateTimer, &QTimer::timeout, this, &CPropertiesToolBar::OnUpdateCmdUI);
    m_pUpdateTimer->start();
}

QAction* CPropertiesToolBar::CommandAction(int nID) const
{
    for (QAction* pAction : actions()) {
        // The first action with the id wins.
        if (pAction->data().toInt() == nID)
            return pAction;
    }
    return nullptr;
}

void CPropertiesToolBar::SetUpdateHandler(std::function<void()> fnUpdate)
{
    m_fnUpdate = std::move(fnUpdate);
    // The new handler is applied at once, without waiting for the next timer tick.
    OnUpdateCmdUI();
}

void CPropertiesToolBar::OnUpdateCmdUI()
{
    if (m_fnUpdate)
        m_fnUpdate();
}

// ---- CPropertyWndComboBox ----------------------------------------------------------------------

namespace {
// One target is shared by every combo box. The QPointer becomes null when the pane is destroyed,
// and then the callback is skipped.
QPointer<QObject> g_modeChangedPane;
std::function<void()> g_fnOnModeChanged;
} // namespace

CPropertyWndComboBox::CPropertyWndComboBox(QWidget* parent) : QComboBox(parent)
{
    // activated: the user's picks only, never setCurrentIndex.
    connect(this, &QComboBox::activated, this, &CPropertyWndComboBox::OnSelChange);
}

CPropertyWndComboBox::~CPropertyWndComboBox() = default;

void CPropertyWndComboBox::SetModeChangedTarget(QObject* pPane, std::function<void()> fnOnModeChanged)
{
    g_modeChangedPane = pPane;
    // Clearing the pane also drops the callback.
    g_fnOnModeChanged = pPane ? std::move(fnOnModeChanged) : std::function<void()>();
}

void CPropertyWndComboBox::OnSelChange()
{
    emit SelChange();
    if (QObject* pPane = g_modeChangedPane.data()) {
        if (g_fnOnModeChanged)
            QMetaObject::invokeMethod(pPane, g_fnOnModeChanged, Qt::QueuedConnection);
    }
}

// ---- CSettingsPane ------------------------------------------------------------------------------

CSettingsPane::CSettingsPane(const QString& caption, const QString& objectName, const Names& names,
                             const std::vector<PaneToolButton>& buttons, QWidget* parent)
    : CDockablePane(caption, objectName, parent)
{
    auto* body = new QWidget(this);
    m_wndModeCombo = new CPropertyWndComboBox(body);
    m_wndModeCombo->setObjectName(names.combo);
    m_wndPaneToolBar = new CPropertiesToolBar(names.toolBar, buttons, body);
    m_wndPropGrid = new CMFCPropertyGridCtrl(body);
    m_wndPropGrid->setObjectName(names.grid);

    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_wndModeCombo);
    layout->addWidget(m_wndPaneToolBar);
    layout->addWidget(m_wndPropGrid, 1);
    setWidget(body);
    // Giving focus to the pane gives it to the grid.
    setFocusProxy(m_wndPropGrid);
    // The grid and the combo keep the menu font when the system font or settings change.
    ui::FollowFontChanges(this, [this] { SetPropListFont(); });
}

void CSettingsPane::AdjustLayout()
{
    if (QWidget* body = widget()) {
        if (QLayout* layout = body->layout())
            layout->activate();
    }
}

void CSettingsPane::SetPropListFont()
{
    QFont font = QApplication::font();
    const QFont menuFont = QApplication::font("QMenu");
    // The menu font's size may be set in pixels or in points; whichever is set is copied, and the
    // application's font family is kept.
    if (menuFont.pixelSize() > 0)
        font.setPixelSize(menuFont.pixelSize());
    else if (menuFont.pointSizeF() > 0)
        font.setPointSizeF(menuFont.pointSizeF());
    font.setWeight(menuFont.weight());
    font.setItalic(menuFont.italic());
    m_wndPropGrid->setFont(font);
    m_wndModeCombo->setFont(font);
}

void CSettingsPane::InitPropGridLook()
{
    // The font is applied first, so the grid options below take effect on a grid that already uses
    // the menu font.
    SetPropListFont();
    m_wndPropGrid->EnableHeaderCtrl(false);
    m_wndPropGrid->EnableDescriptionArea();
    m_wndPropGrid->MarkModifiedProperties();
}
