/*
 * Runs the D-parameter monitor dialog, which offers a choice between a listed item and a typed
 * address and shows the value in a large label. OnStart checks that no monitor run holds the link
 * and that the link is ready, then resolves the register. It then starts the poll worker with a
 * read request built once for that run. MonitorThread reads in a loop on the worker and passes
 * each result through the queued valueRead signal. OnValueRead shows a result only when it belongs
 * to the current run.
 */
#include "tools/rvdparamonitor.h"

#include "core/outputlog.h"
#include "link/linkstate.h"
#include "platform/handoff.h"
#include "platform/ui/messagebox.h"
#include "tools/monitoritems.h"
#include "tools/toolframes.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CRVDParaMonitor::CRVDParaMonitor(QWidget* parent) : CPollDialog(LineUser::Monitor, QStringLiteral("------ D参数监测停止... ------"), parent)
{
    setWindowTitle(QStringLiteral("D参数检测器"));
    setObjectName(QStringLiteral("CRVDParaMonitor"));
    // Queued because valueRead is emitted from the worker thread; OnValueRead then sets the label
    // on the dialog's own thread.
    connect(this, &CRVDParaMonitor::valueRead, this, &CRVDParaMonitor::OnValueRead, Qt::QueuedConnection);

    auto* layout = new QVBoxLayout(this);

    auto* choice = new QGridLayout;
    m_pUseItem = new QRadioButton(QStringLiteral("选择D参数: "), this);
    m_pUseItem->setObjectName(QStringLiteral("useItem"));
    m_pUseItem->setChecked(true);
    m_pUseAddress = new QRadioButton(QStringLiteral("自定义地址: 0x"), this);
    m_pUseAddress->setObjectName(QStringLiteral("useAddress"));
    m_pItem = new QComboBox(this);
    m_pItem->setObjectName(QStringLiteral("item"));
    m_pItem->addItems(tools::DParaMonitorItemNames());
    m_pItem->setCurrentIndex(0);
    m_pAddress = new QLineEdit(this);
    m_pAddress->setObjectName(QStringLiteral("address"));
    m_pAddress->setValidator(tools::NewAddressValidator(m_pAddress));
    choice->addWidget(m_pUseItem, 0, 0);
    choice->addWidget(m_pItem, 0, 1);
    choice->addWidget(m_pUseAddress, 1, 0);
    choice->addWidget(m_pAddress, 1, 1);
    choice->setColumnStretch(1, 1);
    layout->addLayout(choice);

    m_pValue = new QLabel(this);
    m_pValue->setObjectName(QStringLiteral("value"));
    m_pValue->setAlignment(Qt::AlignCenter);
    QFont valueFont(QStringLiteral("Arial"));
    valueFont.setPointSize(19);
    m_pValue->setFont(valueFont);
    m_pValue->setMinimumHeight(48);
    m_pValue->setStyleSheet(QStringLiteral("QLabel { background-color: #717171; color: white; }"));
    layout->addWidget(m_pValue);

    layout->addWidget(MakeHelpBox(
        {QStringLiteral("监测D参数状态"),
         QStringLiteral("选择需要检测的D参数，单击“开始监测”启动D参数监测；单击“停止监测”暂停D参数监测"),
         QStringLiteral("目前仅监测：Dn_00、Dn_01、Dn_02、Dn_03、Dn_04、Dn_07、Dn_09、Dn_0A、"
                        "Dn_0B、Dn_0C、Dn_0D、Dn_0E、Dn_0F、Dn_10、Dn_11、Dn_12"),
         QStringLiteral("自定义地址格式: 双字节16进制，例如输入: 35A1")},
        true));

    layout->addLayout(MakeButtonRow());

    setMinimumWidth(480);
}

// The worker runs MonitorThread on this object and emits its signals, so it has to end before the
// object and its widgets go away.
CRVDParaMonitor::~CRVDParaMonitor() { m_worker.Stop(); }

QString CRVDParaMonitor::ValueText() const { return m_pValue->text(); }

std::optional<uint16_t> CRVDParaMonitor::ChosenRegister()
{
    if (m_pUseItem->isChecked()) {
        const int reg = tools::DParaMonitorItemRegister(m_pItem->currentIndex());
        // A negative register from the list falls through to the format message, just like a bad
        // typed address.
        if (reg >= 0)
            return static_cast<uint16_t>(reg);
    } else if (const std::optional<uint16_t> reg = tools::ParseMonitorAddress(m_pAddress->text())) {
        return reg;
    }
    ui::ShowMessageBox(this, QStringLiteral("输入格式有误！请检查输入格式！"));
    return std::nullopt;
}

void CRVDParaMonitor::OnStart()
{
    // The base was given LineUser::Monitor; while the session holds that user, a run is still
    // exchanging data, and a second start is refused.
    if (LinkSession::Instance().Holds(LineUser::Monitor)) {
        ui::ShowMessageBox(this, QStringLiteral("D参数监测正在进行数据收发！"));
        return;
    }
    if (!tools::MonitorLinkReady())
        return;
    const std::optional<uint16_t> reg = ChosenRegister();
    if (!reg)
        return;

    // A paused worker ends before the next one is given the request.
    m_worker.Join();
    m_nRegister = *reg;
    // Only the low byte of the station number goes into the request, e.g. 0x0102 gives station 2.
    m_request = requests::ReadRegister(static_cast<uint8_t>(g_StationNumber.load() & 0xFF), *reg);
    // Saved before the start so that the end callback can hand the earlier mark to EndQuietRun.
    // That callback ignores how the run ended.
    m_nQuietBefore = LinkSession::Instance().QuietWrites();
    const bool started = m_worker.Start({[this](int run) { MonitorThread(run); },
                                         [this](int, CPollWorker::RunEnd) { tools::EndQuietRun(m_nQuietBefore); }});
    if (!started) {
        ui::ShowMessageBox(this, QStringLiteral("D参数监测线程创建出错！"));
        return;
    }
    OutputMessage(QStringLiteral("------ D参数监测开始运行... ------"), 1);
    SelectOutputTab(0);
}

// ---- The worker ------------------------------------------------------------------------------------

void CRVDParaMonitor::MonitorThread(int run)
{
    while (m_worker.KeepPolling()) {
        // Quiet writes are switched on at the top of every pass, so each poll runs with them on.
        LinkSession::Instance().SetQuietWrites(true);
        // A failed read yields nullopt and is shown as the failure text instead of a number; the
        // loop keeps polling either way.
        const std::optional<int16_t> value = tools::PollRegister(m_request, kReadPauseMs, m_worker);
        {
            platform::HandOffScope handOff;
            emit valueRead(run, value ? QString::number(*value) : tools::FailedReadText());
        }
        tools::PauseMs(kShowPauseMs);
    }
}

void CRVDParaMonitor::OnValueRead(int run, const QString& text)
{
    // Results still queued from an earlier run carry an older run number and are dropped, e.g. one
    // emitted just before a stop and restart.
    if (run != m_worker.Run())
        return;
    m_pValue->setText(text);
}
