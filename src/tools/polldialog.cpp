/*
 * Supplies the shared parts of the polling dialogs: the help box, the three-button row, pause,
 * done and close. Start is left to subclasses. Pause only requests a stop, without waiting for the
 * worker. Done refuses while a run is active. Every close path goes through reject, which stops
 * and joins the worker before the dialog closes.
 */
#include "tools/polldialog.h"

#include "core/outputlog.h"
#include "platform/ui/messagebox.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

CPollDialog::CPollDialog(LineUser user, QString stopLine, QWidget* parent)
    : QDialog(parent), m_worker(user), m_stopLine(std::move(stopLine))
{
}

QHBoxLayout* CPollDialog::MakeButtonRow()
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    const struct {
        const char* text;
        const char* name;
        // Each button carries a member pointer, so one loop creates and wires all three.
        void (CPollDialog::*act)();
    } buttons[] = {{"开始监测", "start", &CPollDialog::OnStart},
                   {"暂停监测", "pause", &CPollDialog::OnPause},
                   {"完成", "done", &CPollDialog::OnDone}};
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(b.text), this);
        button->setObjectName(QString::fromLatin1(b.name));
        // With auto-default off, Enter in the dialog does not trigger Start or Done.
        button->setAutoDefault(false);
        row->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, act = b.act] { (this->*act)(); });
    }
    return row;
}

QGroupBox* CPollDialog::MakeHelpBox(const QStringList& texts, bool wrap)
{
    auto* help = new QGroupBox(this);
    auto* helpRow = new QHBoxLayout(help);
    auto* icon = new QLabel(help);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    helpRow->addWidget(icon);
    auto* helpTexts = new QVBoxLayout;
    for (const QString& text : texts) {
        auto* label = new QLabel(text, help);
        label->setWordWrap(wrap);
        helpTexts->addWidget(label);
    }
    helpRow->addLayout(helpTexts, 1);
    return help;
}

void CPollDialog::OnPause()
{
    // This does not block; the worker may still be running when the output line is written.
    m_worker.RequestStop();
    OutputMessage(m_stopLine, 1);
    SelectOutputTab(0);
}

void CPollDialog::OnDone()
{
    // A worker that is already stopping does not count as monitoring, so Done is allowed right
    // after Pause.
    if (IsMonitoring()) {
        ui::ShowMessageBox(this, QStringLiteral("请先暂停监测！"));
        return;
    }
    reject();
}

void CPollDialog::reject()
{
    // This join runs before QDialog::reject, so the worker is gone before the dialog closes.
    m_worker.Stop();
    QDialog::reject();
}
