/*
 * Builds the trigger settings form on fixed dialog-unit geometry and fills its lists. The
 * constructor lays out a help group, five labelled inputs and the OK/Cancel pair, then calls
 * OnInitDialog. OnInitDialog fills each list and selects its first entry, so calling it again
 * resets the form the same way. OK and Cancel only accept or reject, so the choices stay only in
 * the widgets.
 */
#include "scope/triggersetdlg.h"

#include "scope/dialogunits.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Makes a combo box parented to the dialog at a dialog-unit position and width, named with the
// control's identifier text so it can be found by that name.
QComboBox* MakeList(QWidget* parent, const CDialogUnits& du, int x, int y, int cx, const char* name)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    // Only the closed box's height: the list drops down below it.
    combo->setGeometry(du.X(x), du.Y(y), du.X(cx), combo->sizeHint().height());
    return combo;
}

// Places a label, owned by its parent, at a rectangle given in dialog units.
QLabel* MakeLabel(QWidget* parent, const CDialogUnits& du, const QString& text, int x, int y, int cx, int cy)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(du.Rect(x, y, cx, cy));
    return label;
}

} // namespace

CTriggerSetDlg::CTriggerSetDlg(QWidget* pParent) : QDialog(pParent)
{
    setWindowTitle(QStringLiteral("触发设置"));
    setObjectName(QStringLiteral("IDD_TRIGGER_SET"));
    // Every position below is in dialog units converted through du. The dialog is fixed at 400 by
    // 210 of them, so the controls keep the places given here.
    const CDialogUnits du(*this);
    setFixedSize(du.X(400), du.Y(210));

    auto* group = new QGroupBox(this);
    group->setGeometry(du.Rect(6, 14, 89, 176));
    // The label's rectangle (12,23,77,144) lies inside the group box's (6,14,89,176), so the
    // wrapped help reads as the group's content. The blank lines set the two sentences apart.
    auto* help = MakeLabel(this, du,
                           QStringLiteral("触发设置包括：触发选项、触发值、触发延时\n\n\n\n"
                                          "触发值只接受数字输入，根据\"参数范围\"输入具体的数值"),
                           12, 23, 77, 144);
    help->setWordWrap(true);
    help->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    MakeLabel(this, du, QStringLiteral("触发模式："), 114, 23, 40, 13);
    m_comboTriggerMode = MakeList(this, du, 166, 20, 110, "IDC_TRIGGER_SET_MODE");
    MakeLabel(this, du, QStringLiteral("触发选项："), 114, 49, 40, 13);
    m_comboTriggerSource = MakeList(this, du, 166, 48, 110, "IDC_TRIGGER_SET_SOURCE");
    MakeLabel(this, du, QStringLiteral("触发值："), 114, 77, 40, 13);
    // The starting text is cleared by OnInitDialog, which runs before the constructor returns.
    m_editTriggerValue = new QLineEdit(QStringLiteral("Sample masked edit"), this);
    m_editTriggerValue->setObjectName(QStringLiteral("IDC_TRIGGER_SET_VALUE"));
    m_editTriggerValue->setGeometry(du.Rect(166, 74, 109, 17));
    MakeLabel(this, du, QStringLiteral("参数范围：-6000~6000"), 281, 78, 91, 11);
    MakeLabel(this, du, QStringLiteral("触发延时："), 114, 104, 40, 13);
    m_comboTriggerDelay = MakeList(this, du, 166, 104, 110, "IDC_TRIGGER_SET_DELAY");
    MakeLabel(this, du, QStringLiteral("触发边沿："), 114, 132, 40, 13);
    m_comboTriggerEdge = MakeList(this, du, 166, 131, 110, "IDC_TRIGGER_SET_EDGE");

    m_btnConfirm = new QPushButton(QStringLiteral("确定"), this);
    m_btnConfirm->setGeometry(du.Rect(280, 153, 114, 23));
    m_btnCancel = new QPushButton(QStringLiteral("取消"), this);
    m_btnCancel->setGeometry(du.Rect(280, 180, 114, 23));
    // Neither button reads a control; accept and reject only set the dialog's result and close it.
    connect(m_btnConfirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Must come after the widgets above exist, since it fills and selects in them.
    OnInitDialog();
}

CTriggerSetDlg::~CTriggerSetDlg() = default;

void CTriggerSetDlg::OnInitDialog()
{
    // Clearing first means a second call gives the same lists instead of doubled entries.
    const auto fill = [](QComboBox* combo, const QStringList& entries) {
        combo->clear();
        combo->addItems(entries);  // appended in order, never sorted
        combo->setCurrentIndex(0);
    };
    fill(m_comboTriggerMode, {QStringLiteral("自动"), QStringLiteral("标准")});
    fill(m_comboTriggerSource,
         {QStringLiteral("Begin Motion"), QStringLiteral("Current A"), QStringLiteral("Current B"),
          QStringLiteral("Current Command"), QStringLiteral("DC Bus Voltage"), QStringLiteral("Position"),
          QStringLiteral("Position Command"), QStringLiteral("Position Error"), QStringLiteral("Velocity"),
          QStringLiteral("Velocity Command")});
    m_editTriggerValue->clear();
    fill(m_comboTriggerDelay,
         {QStringLiteral("125us"), QStringLiteral("250us"), QStringLiteral("375us"), QStringLiteral("500us"),
          QStringLiteral("625us"), QStringLiteral("750us"), QStringLiteral("875us"), QStringLiteral("1ms")});
    fill(m_comboTriggerEdge, {QStringLiteral("Rising Edge"), QStringLiteral("Failing Edge")});
}
