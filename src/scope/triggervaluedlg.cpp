/*
 * Asks for the trigger value in a small fixed form and stores it globally when it is in range. The
 * edit opens showing g_TriggerValue. OK, or Enter pressed on any control, goes through TakeValue,
 * which checks the range, writes the global and queues a notice to the scope settings pane. Keys
 * reach PreTranslateKey both through the event filter on each control and through the dialog's own
 * keyPressEvent.
 */
#include "scope/triggervaluedlg.h"

#include "core/settings.h"
#include "platform/ui/messagebox.h"
#include "scope/dialogunits.h"
#include "scope/scopesettingspane.h"
#include "scope/scopestate.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CTriggerValueDlg::CTriggerValueDlg(QWidget* pParent) : QDialog(pParent)
{
    setWindowTitle(QStringLiteral("触发值"));
    setObjectName(QStringLiteral("IDD_TRIGGER_VALUE"));
    const CDialogUnits du(*this);
    setFixedSize(du.X(277), du.Y(65));

    auto* label = new QLabel(QStringLiteral("触发值："), this);
    label->setGeometry(du.Rect(11, 15, 34, 13));
    m_editValue = new QLineEdit(this);
    m_editValue->setObjectName(QStringLiteral("IDC_TRIGGER_VALUE_EDIT"));
    m_editValue->setGeometry(du.Rect(50, 12, 102, 14));
    auto* range = new QLabel(QStringLiteral("参数范围："), this);
    range->setGeometry(du.Rect(157, 15, 110, 13));
    m_btnConfirm = new QPushButton(QStringLiteral("确定"), this);
    m_btnConfirm->setGeometry(du.Rect(145, 40, 58, 20));
    m_btnCancel = new QPushButton(QStringLiteral("取消"), this);
    m_btnCancel->setGeometry(du.Rect(213, 40, 58, 20));
    // No default button: Enter is handled below, before any control sees it.
    for (QPushButton* button : {m_btnConfirm, m_btnCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    setTabOrder(m_editValue, m_btnConfirm);
    setTabOrder(m_btnConfirm, m_btnCancel);

    connect(m_btnConfirm, &QPushButton::clicked, this, &CTriggerValueDlg::OnButtonConfirm);
    connect(m_btnCancel, &QPushButton::clicked, this, &CTriggerValueDlg::OnButtonCancel);
    // Filtering each control's key presses lets PreTranslateKey act on Enter and Escape before the
    // edit or a button handles them.
    for (QWidget* w : {static_cast<QWidget*>(m_editValue), static_cast<QWidget*>(m_btnConfirm),
                       static_cast<QWidget*>(m_btnCancel)})
        w->installEventFilter(this);

    OnInitDialog();
}

CTriggerValueDlg::~CTriggerValueDlg() = default;

void CTriggerValueDlg::OnInitDialog()
{
    m_editValue->setText(QString::number(g_TriggerValue.load()));
    m_editValue->setFocus();
}

bool CTriggerValueDlg::TakeValue()
{
    // Read as a stored number is read: leading blanks and a sign, digits up to the first other
    // character, no digits is 0.
    const int value = SettingsTextToInt(m_editValue->text());
    // Both bounds are inclusive: -6000 and 6000 are taken, while 6001 is refused and the dialog
    // stays open.
    if (value < TRIGGER_VALUE_MIN || value > TRIGGER_VALUE_MAX) {
        ui::ShowMessageBox(QStringLiteral("输入数据不在范围内，请重新输入！"));
        return false;
    }
    g_TriggerValue = value;
    if (CPropertiesWnd* pPane = CPropertiesWnd::Instance())
        QMetaObject::invokeMethod(pPane, [pPane] { pPane->OnTriggerValueChanged(); }, Qt::QueuedConnection);
    return true;
}

void CTriggerValueDlg::OnButtonConfirm()
{
    if (TakeValue())
        accept();
}

void CTriggerValueDlg::OnButtonCancel()
{
    reject();
}

bool CTriggerValueDlg::PreTranslateKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Consumed, so Escape neither closes the dialog nor reaches a control.
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (TakeValue()) {
            // As the focused button would close it; from anywhere else as with OK.
            if (focusWidget() == m_btnCancel)
                reject();
            else
                accept();
        }
        // True even when the value was refused, so a refused Enter goes no further and the dialog
        // stays open with its text.
        return true;
    default:
        return false;
    }
}

bool CTriggerValueDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses are examined; every other event goes on to the base filter.
    if (event->type() == QEvent::KeyPress && PreTranslateKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void CTriggerValueDlg::keyPressEvent(QKeyEvent* event)
{
    if (PreTranslateKey(event))
        return;
    QDialog::keyPressEvent(event);
}
