/*
 * Builds the setup wizard's drive-model page and link page, plus the folder edit that the link
 * page uses. A choice in the model combo goes through ChooseDriveModel into the shared globals,
 * the reply wait and the settings rows. The folder edit emits committed on Enter, on leaving the
 * edit, or on a browse pick, and the link page passes each of these commits, as well as Next and
 * Back, through CommitWorkingFolder. The connect button calls ConnectSerial or DisconnectSerial,
 * then reads g_SerialConnected to set its own label.
 */
#include "link/setuppages.h"

#include "core/programstate.h"
#include "link/linksession.h"
#include "core/settings.h"
#include "link/commusetting.h"
#include "link/linksettings.h"
#include "link/serialconnect.h"
#include "link/serialport.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/messagebox.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Help text shown under the model combo; the bytes are read with fromUtf8, so they must stay UTF-8
// encoded.
const char* const kModelHelp =
    "RV-K:高压高性能交流伺服(200w~3kw)\nRV-L:高压高性能大功率交流伺服(3kw~9kw)\nRV-M:高压高性能交流伺服(支持全闭环)\n"
    "RV-N:高压高性能低温交流伺服(200w~1kw)\nRV-P:高压高性能低温交流伺服(200w~1kw)\nNB310xx:低压单轴交流伺服(200w~1kw)\n"
    "NB620xx:低压双轴交流伺服(200w~1kw)";

// Left-hand panel used by both pages: a 96×96 picture rendered from the icon, above a wrapped
// caption of fixed width, with a trailing stretch that keeps both at the top.
QGroupBox* SideBox(QWidget* parent, const QString& picturePath, const QString& text)
{
    auto* side = new QGroupBox(parent);
    auto* layout = new QVBoxLayout(side);
    auto* picture = new QLabel(side);
    picture->setPixmap(QIcon(picturePath).pixmap(96, 96));
    picture->setAlignment(Qt::AlignHCenter);
    auto* label = new QLabel(text, side);
    label->setWordWrap(true);
    label->setFixedWidth(170);
    label->setAlignment(Qt::AlignHCenter);
    layout->addWidget(picture);
    layout->addWidget(label);
    layout->addStretch(1);
    return side;
}

} // namespace

// A name's position in this list is the drive model index that is stored, so reordering entries
// changes what each stored index means.
QStringList DriveModelNames()
{
    return {QStringLiteral("RV-K"), QStringLiteral("RV-L"), QStringLiteral("RV-N"),   QStringLiteral("RV-P"),
            QStringLiteral("内部位置"), QStringLiteral("NB310xx"), QStringLiteral("NB620xx")};
}

// The steps run in order: the index, then its group, then the reply wait, which reads the group
// just set; the row is written last as decimal text, e.g. index 5 becomes "5".
void ChooseDriveModel(int index)
{
    g_DriveModelIndex = index;
    g_DriveModelGroup = DriveModelGroupFor(index);
    // The reply wait after a write depends on the model group.
    ApplyReplyWaitForDriveModel(g_DriveModelGroup);
    WriteSettingsRows({{SETTINGS_ROW_DRIVE_MODEL, QString::number(index)}});
}

bool CommitWorkingFolder(const QString& text, QWidget* owner)
{
    // Returns early only when both the global and the stored row already hold this text; then no
    // existence check runs and no box appears.
    if (text == g_WorkingFolder && text == g_SettingsRowText[SETTINGS_ROW_WORKING_FOLDER])
        return true;
    // A refused path stores nothing, so g_WorkingFolder and the row keep their previous value.
    if (text.isEmpty() || !QFileInfo(text).isDir()) {
        ui::ShowMessageBox(owner, QStringLiteral("工作路径不存在：%1\n请选择一个已有的文件夹。").arg(text));
        return false;
    }
    g_WorkingFolder = text;
    WriteSettingsRows({{SETTINGS_ROW_WORKING_FOLDER, text}});
    return true;
}

// ---- Drive model ---------------------------------------------------------------------------------

CDeviceSelectPage::CDeviceSelectPage(QWidget* parent) : QWizardPage(parent)
{
    setTitle(QStringLiteral("设备选择"));
    m_cbModel = new QComboBox(this);
    m_cbModel->addItems(DriveModelNames());
    // An index outside the list leaves the combo with no selection. The change signal is connected
    // afterwards, so setting the starting index neither calls OnModelSelChange nor writes a row.
    const int index = g_DriveModelIndex;
    m_cbModel->setCurrentIndex(index >= 0 && index < m_cbModel->count() ? index : -1);
    g_DriveModelGroup = DriveModelGroupFor(index);
    connect(m_cbModel, &QComboBox::currentIndexChanged, this, &CDeviceSelectPage::OnModelSelChange);

    auto* help = new QLabel(QString::fromUtf8(kModelHelp), this);
    help->setWordWrap(true);
    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("驱动器型号："), this), 0, 0);
    form->addWidget(m_cbModel, 0, 1);
    form->addWidget(help, 1, 0, 1, 2);
    form->setColumnStretch(1, 1);
    form->setRowStretch(2, 1);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(SideBox(this, QStringLiteral(":/res/images/setup_drive.svg"), QStringLiteral("选择驱动器型号")));
    layout->addLayout(form, 1);
}

// An index of -1 means the combo has no selection; it writes nothing.
void CDeviceSelectPage::OnModelSelChange(int index)
{
    if (index >= 0)
        ChooseDriveModel(index);
}

// ---- Folder edit -----------------------------------------------------------------------------------

CMyEditBrowseCtrl::CMyEditBrowseCtrl(QWidget* parent) : QWidget(parent)
{
    m_edit = new QLineEdit(this);
    m_browse = new QToolButton(this);
    m_browse->setText(QStringLiteral("..."));
    // The button takes no focus, so clicking it does not pull focus out of the edit and end
    // editing.
    m_browse->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_browse);
    // Leaving the edit ends editing; Enter (taken here, so it does not press the wizard's
    // default button as well) in eventFilter.
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::editingFinished, this, &CMyEditBrowseCtrl::CommitIfModified);
    connect(m_browse, &QToolButton::clicked, this, &CMyEditBrowseCtrl::OnBrowse);
}

void CMyEditBrowseCtrl::CommitIfModified()
{
    // An unchanged text is no commit.
    if (!m_edit->isModified())
        return;
    // The flag is cleared before the signal, so Enter followed by leaving the edit commits the
    // same text once, not twice.
    m_edit->setModified(false);
    emit committed(m_edit->text());
}

bool CMyEditBrowseCtrl::eventFilter(QObject* watched, QEvent* event)
{
    // Enter and Return are consumed before QLineEdit sees them, so QLineEdit never raises
    // editingFinished for them; the commit is made directly instead. Other keys and other objects
    // go to the base filter.
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            CommitIfModified();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString CMyEditBrowseCtrl::text() const { return m_edit->text(); }

void CMyEditBrowseCtrl::setText(const QString& text)
{
    m_edit->setText(text);
    m_edit->setModified(false);
}

void CMyEditBrowseCtrl::OnBrowse()
{
    ui::FileDialogRequest request;
    request.kind = ui::FileDialogKind::Folder;
    request.owner = this;
    request.folder = m_edit->text();
    const std::optional<QString> folder = ui::RunFileDialog(request);
    if (!folder)
        return;
    // setText clears the modified flag, so the pick is committed here directly and a later focus
    // loss does not commit it again.
    setText(*folder);
    emit committed(*folder);
}

// ---- Link ------------------------------------------------------------------------------------------

CCommuSetPage::CCommuSetPage(QWidget* parent) : QWizardPage(parent)
{
    setTitle(QStringLiteral("通讯设置"));
    m_btnLinkSettings = new QPushButton(QStringLiteral("通讯设置..."), this);
    m_btnConnect = new QPushButton(QStringLiteral("连接"), this);
    m_editFolder = new CMyEditBrowseCtrl(this);
    connect(m_btnLinkSettings, &QPushButton::clicked, this, &CCommuSetPage::OnLinkSettings);
    connect(m_btnConnect, &QPushButton::clicked, this, &CCommuSetPage::OnConnect);
    // Each commit is stored at once; a refused folder shows its box, stays in the edit, and its
    // result is dropped.
    connect(m_editFolder, &CMyEditBrowseCtrl::committed, this, [this](const QString& text) { CommitWorkingFolder(text, this); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_btnLinkSettings);
    buttons->addWidget(m_btnConnect);
    buttons->addStretch(1);
    auto* form = new QVBoxLayout;
    form->addLayout(buttons);
    form->addSpacing(12);
    form->addWidget(new QLabel(QStringLiteral("工作路径："), this));
    form->addWidget(m_editFolder);
    form->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(SideBox(this, QStringLiteral(":/res/images/setup_link.svg"), QStringLiteral("设置通讯方式和通讯参数")));
    layout->addLayout(form, 1);
}

void CCommuSetPage::initializePage()
{
    m_editFolder->setText(g_WorkingFolder);
    m_btnConnect->setText(g_SerialConnected == 1 ? QStringLiteral("断开连接") : QStringLiteral("连接"));
}

bool CCommuSetPage::validatePage() { return CommitWorkingFolder(m_editFolder->text(), this); }

void CCommuSetPage::cleanupPage() { CommitWorkingFolder(m_editFolder->text(), this); }

void CCommuSetPage::OnLinkSettings()
{
    // Made with new: should the wizard go while the dialog is open, the dialog goes with it.
    ui::ExecDialog(new CCommuSetting(this));
}

void CCommuSetPage::OnConnect()
{
    if (g_LinkType != 0)
        return;
    if (RefuseIfBusy(this))
        return;
    // The label changes only when the call actually moved g_SerialConnected to the other state, so
    // a failed connect or disconnect leaves the button as it was.
    if (g_SerialConnected == 0) {
        ConnectSerial();
        if (g_SerialConnected == 1)
            m_btnConnect->setText(QStringLiteral("断开连接"));
    } else {
        DisconnectSerial();
        if (g_SerialConnected == 0)
            m_btnConnect->setText(QStringLiteral("连接"));
    }
}
