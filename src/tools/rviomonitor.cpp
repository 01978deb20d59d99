/*
 * Runs the I/O monitor dialog, laid out with eight input lamps, four output lamps, their labels, a
 * help box and the base's button row. OnStart refuses a second run while the session holds the I/O
 * monitor user. Otherwise it waits for any earlier worker, records the station and starts the poll
 * worker. MonitorThread polls inputs and outputs in a loop and sends each result through the
 * queued lampsRead signal. OnLampsRead drops results of older runs and passes the rest to
 * ShowIoLamps.
 */
#include "tools/rviomonitor.h"

#include "core/outputlog.h"
#include "link/linksession.h"
#include "platform/handoff.h"
#include "platform/ui/messagebox.h"
#include "tools/lamp.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CRVIOMonitor::CRVIOMonitor(QWidget* parent) : CPollDialog(LineUser::IoMonitor, QStringLiteral("------ I/O端口监测停止... ------"), parent)
{
    LinkSession::Instance().ForgetIoBits();
    setWindowTitle(QStringLiteral("I/O监测器"));
    setObjectName(QStringLiteral("CRVIOMonitor"));
    connect(this, &CRVIOMonitor::lampsRead, this, &CRVIOMonitor::OnLampsRead, Qt::QueuedConnection);

    auto* layout = new QVBoxLayout(this);
    auto* ports = new QHBoxLayout;

    auto* inputs = new QGroupBox(QStringLiteral("输入"), this);
    auto* inputGrid = new QGridLayout(inputs);
    for (int i = 0; i < 8; ++i) {
        m_pInput[i] = new CLamp(QStringLiteral("input%1").arg(i + 1), inputs);
        // Inputs fill two columns of four, each lamp followed by its label: i = 5 gives row 1,
        // lamp column 2 and label column 3.
        inputGrid->addWidget(m_pInput[i], i % 4, 2 * (i / 4));
        inputGrid->addWidget(new QLabel(QStringLiteral("Input%1").arg(i + 1), inputs), i % 4, 2 * (i / 4) + 1);
    }
    ports->addWidget(inputs, 2);

    auto* outputs = new QGroupBox(QStringLiteral("输出"), this);
    auto* outputGrid = new QGridLayout(outputs);
    for (int i = 0; i < 4; ++i) {
        m_pOutput[i] = new CLamp(QStringLiteral("output%1").arg(i + 1), outputs);
        outputGrid->addWidget(m_pOutput[i], i, 0);
        outputGrid->addWidget(new QLabel(QStringLiteral("Output%1").arg(i + 1), outputs), i, 1);
    }
    ports->addWidget(outputs, 1);
    layout->addLayout(ports);

    layout->addWidget(MakeHelpBox({QStringLiteral("监测输入输出端口的信号状态"), QStringLiteral("Led亮：表示该端口有信号"),
                                   QStringLiteral("Led暗：表示该端口无信号")},
                                  false));

    layout->addLayout(MakeButtonRow());
}

CRVIOMonitor::~CRVIOMonitor() { m_worker.Stop(); }

// Out-of-range indexes give false rather than reading past the arrays.
bool CRVIOMonitor::InputLit(int index) const { return index >= 0 && index < 8 && m_pInput[index]->IsLit(); }

bool CRVIOMonitor::OutputLit(int index) const { return index >= 0 && index < 4 && m_pOutput[index]->IsLit(); }

// The failing state of a group is read from its first lamp only.
bool CRVIOMonitor::InputsFailing() const { return m_pInput[0]->IsFailing(); }

bool CRVIOMonitor::OutputsFailing() const { return m_pOutput[0]->IsFailing(); }

void CRVIOMonitor::OnStart()
{
    if (LinkSession::Instance().Holds(LineUser::IoMonitor)) {
        ui::ShowMessageBox(this, QStringLiteral("I/O端口监测功能正在进行数据收发！"));
        return;
    }
    if (!tools::MonitorLinkReady())
        return;
    // A paused worker ends before the next one starts.
    m_worker.Join();
    // Taken once here; the worker uses this copy, so a station change during a run is not seen
    // until the next start.
    m_nStation = static_cast<uint8_t>(g_StationNumber.load() & 0xFF);
    auto ended = [this](int run, CPollWorker::RunEnd end) {
        // Stopped by a failure: the lamps keep their last state, marked as failing.
        if (end != CPollWorker::RunEnd::Failed)
            return;
        platform::HandOffScope handOff;
        // Zero bits go out with both failure flags set; any other way of ending emits nothing.
        emit lampsRead(run, 0, 0, true, true);
    };
    if (!m_worker.Start({[this](int run) { MonitorThread(run); }, ended})) {
        ui::ShowMessageBox(this, QStringLiteral("输入输出端口状态监测线程创建出错！"));
        return;
    }
    OutputMessage(QStringLiteral("------ I/O端口监测开始运行... ------"), 1);
    SelectOutputTab(0);
}

// ---- The worker ------------------------------------------------------------------------------------

void CRVIOMonitor::MonitorThread(int run)
{
    // Declared outside the loop so the bits of earlier good replies stay in it from one pass to
    // the next.
    tools::IoPoll io;
    while (m_worker.KeepPolling()) {
        // Nothing is emitted when PollIo returns false.
        if (tools::PollIo(m_nStation, kRequestPauseMs, io, m_worker)) {
            platform::HandOffScope handOff;
            emit lampsRead(run, io.inputs, io.outputs, io.inputsFailed, io.outputsFailed);
        }
    }
}

void CRVIOMonitor::OnLampsRead(int run, int inputs, int outputs, bool inputsFailed, bool outputsFailed)
{
    // Drops results queued by an earlier run.
    if (run != m_worker.Run())
        return;
    ShowIoLamps(m_pInput, m_pOutput, inputs, outputs, inputsFailed, outputsFailed);
}
