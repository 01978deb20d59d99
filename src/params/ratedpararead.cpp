/*
 * Reads the drive's rated speed and rated current over the serial link and shows them on a setup
 * wizard page. The page starts ReadRatedParams on its CPortWorker. ReadRatedParams sends each
 * register through ReadOne, which claims the line, sends one read and keeps the value. On the
 * first register that does not answer, it releases the line and writes a failure line. When the
 * worker ends, its finish callback hands the collected texts to ShowResult on the page, which
 * fills only the edits whose text is not empty.
 */
#include "params/ratedpararead.h"

#include "core/outputlog.h"
#include "core/programstate.h"
#include "link/linksession.h"
#include "link/linksettings.h"
#include "params/paramtables.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>


namespace {

const char* const kHelpText = "读取伺服驱动器Fn_01额定转速和Fn_05额定电流两个参数，用于示波器显示";

// Output tab 2 (the parameter editor's, tab index 1) brought to the front with a line.
void LineInFront(const QString& line)
{
    SelectOutputTab(1);
    OutputMessage(line, 2);
}

void Fail(const char* line) { LineInFront(QString::fromUtf8(line)); }

constexpr const char* kSpeedFailed = "========== 电机额定转速读取“失败”! ==========";
constexpr const char* kCurrentFailed = "========== 电机额定电流读取“失败”! ==========";

// One register read; true when its reply matched and the link did not give up. The value is
// kept as the rated value the scope scales with.
bool ReadOne(uint16_t reg)
{
    LinkSession& link = LinkSession::Instance();
    const uint8_t station = static_cast<uint8_t>(g_StationNumber.load());
    link.Claim(LineUser::Transfer);
    link.Port().Purge();
    link.SetQuietWrites(true);
    const ReplyMatch m = link.Exchange(requests::ReadRegister(station, reg), 0.02);
    BusyWait(0.02);
    // Still this read's line: not stopped meanwhile, by the link's limit or by the engineer.
    if (m.outcome != ReplyMatch::Matched || !link.Holds(LineUser::Transfer))
        return false;
    TakeRatedValue(reg, m.value);
    return true;
}

} // namespace

QString RatedSpeedText(int speed) { return QString::number(speed); }

// "%f" always gives six decimals: a rated current of 2.5 shows as "2.500000".
QString RatedCurrentText(double current) { return QString::asprintf("%f", current); }

RatedReadResult ReadRatedParams()
{
    RatedReadResult result;
    // A link type other than 0 ends without a line or a frame; the result stays empty and not
    // completed.
    if (g_LinkType != 0)
        return result;
    // Not connected: the failure line is written, but no frame was sent, so there is no line to
    // release.
    if (g_SerialConnected != 1) {
        Fail("========== 串口连接有误，请检查线路和设置！==========");
        return result;
    }
    const int group = g_DriveModelGroup;
    const bool twoAxes = group == 5;
    // Only groups 0, 1 and 2 (one axis) and 5 (two axes) are read; any other group returns
    // silently.
    if (!twoAxes && group != 0 && group != 1 && group != 2)
        return result;

    LinkSession& link = LinkSession::Instance();
    // Every failure path gives the line back before writing its line, so no path that sent a frame
    // leaves the line held.
    auto failed = [&link](const char* line) {
        link.Release(LineUser::Transfer);
        Fail(line);
    };
    if (!twoAxes) {
        // The comma expression runs failed, then returns result as filled so far. If register 5
        // fails, speedText is already set, currentText stays empty and completed stays false, so
        // the page shows the new speed and keeps its old current.
        if (!ReadOne(1))
            return failed(kSpeedFailed), result;
        // The text is built from g_RatedSpeed as it stands after the read: 3000 gives "3000".
        result.speedText = RatedSpeedText(g_RatedSpeed);
        OutputMessage(QStringLiteral("额定转速：") + result.speedText + QStringLiteral(" rpm"), 2);
        if (!ReadOne(5))
            return failed(kCurrentFailed), result;
        link.Release(LineUser::Transfer);
        result.currentText = RatedCurrentText(g_RatedCurrent);
        OutputMessage(QStringLiteral("额定电流：") + result.currentText + QStringLiteral(" A"), 2);
    } else {
        if (!ReadOne(0x2000))
            return failed(kSpeedFailed), result;
        // The two axes are joined with a comma and two spaces: 3000 and 1500 show as "3000,
        // 1500".
        QString speed = RatedSpeedText(g_RatedSpeed) + QStringLiteral(",  ");
        if (!ReadOne(0x3000))
            return failed(kSpeedFailed), result;
        speed += RatedSpeedText(g_RatedSpeed);
        result.speedText = speed;
        OutputMessage(QStringLiteral("额定转速：") + speed, 2);
        if (!ReadOne(0x2002))
            return failed(kCurrentFailed), result;
        link.Release(LineUser::Transfer);
        QString current = RatedCurrentText(g_RatedCurrent) + QStringLiteral(",  ");
        if (!ReadOne(0x3002))
            return failed(kCurrentFailed), result;
        link.Release(LineUser::Transfer);
        current += RatedCurrentText(g_RatedCurrent);
        result.currentText = current;
        OutputMessage(QStringLiteral("额定电流：") + current, 2);
    }
    // Both branches end here: the line is released, and the completion line is brought to the
    // front. Only this path sets completed.
    link.Release(LineUser::Transfer);
    LineInFront(QStringLiteral("========== 电机额定参数读取“完毕”! =========="));
    result.completed = true;
    return result;
}

CRatedParaRead::CRatedParaRead(QWidget* parent) : QWizardPage(parent), m_worker(LineUser::Transfer)
{
    setTitle(QStringLiteral("额定参数配置"));
    auto* side = new QGroupBox(this);
    auto* sideLayout = new QVBoxLayout(side);
    auto* picture = new QLabel(side);
    picture->setPixmap(QIcon(QStringLiteral(":/res/images/setup_drive.svg")).pixmap(96, 96));
    picture->setAlignment(Qt::AlignHCenter);
    auto* help = new QLabel(QString::fromUtf8(kHelpText), side);
    help->setWordWrap(true);
    help->setFixedWidth(170);
    sideLayout->addWidget(picture);
    sideLayout->addWidget(help);
    sideLayout->addStretch(1);

    m_editSpeed = new QLineEdit(this);
    m_editCurrent = new QLineEdit(this);
    for (QLineEdit* edit : {m_editSpeed, m_editCurrent})
        edit->setReadOnly(true);
    m_btnRead = new QPushButton(QStringLiteral("读取参数"), this);
    m_btnRead->setEnabled(false);
    connect(m_btnRead, &QPushButton::clicked, this, &CRatedParaRead::OnReadRatedParams);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("额定转速："), this), 0, 0);
    grid->addWidget(m_editSpeed, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("rpm"), this), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("额定电流："), this), 1, 0);
    grid->addWidget(m_editCurrent, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("A"), this), 1, 2);
    grid->addWidget(m_btnRead, 2, 1, Qt::AlignRight);
    grid->setRowStretch(3, 1);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(side);
    layout->addLayout(grid, 1);
}

CRatedParaRead::~CRatedParaRead() = default;

void CRatedParaRead::initializePage()
{
    // Initialised once: coming back to the page keeps whatever the edits show, such as a read's
    // result, instead of reloading the globals.
    if (m_bInitialised)
        return;
    m_bInitialised = true;
    m_strSpeed = RatedSpeedText(g_RatedSpeed);
    m_strCurrent = RatedCurrentText(g_RatedCurrent);
    m_editSpeed->setText(m_strSpeed);
    m_editCurrent->setText(m_strCurrent);
}

void CRatedParaRead::OnReadRatedParams()
{
    // A click while this page's own worker runs is ignored, as is one the busy rule refuses.
    if (m_worker.Running() || RefuseIfBusy(this))
        return;
    m_btnRead->setEnabled(false);
    // The result is shared by the worker, which fills it, and the finish callback, which shows it,
    // so it lives until both are done.
    auto result = std::make_shared<RatedReadResult>();
    m_worker.Start([result] { *result = ReadRatedParams(); }, [this, result] { ShowResult(*result); });
}

void CRatedParaRead::ShowResult(const RatedReadResult& result)
{
    // An empty text leaves its edit as it was, so a read that fails part way keeps the earlier
    // value there.
    if (!result.speedText.isEmpty())
        m_editSpeed->setText(result.speedText);
    if (!result.currentText.isEmpty())
        m_editCurrent->setText(result.currentText);
}
