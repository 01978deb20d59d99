/*
 * The monitor view with I/O lamps. The constructor stops exchanges, builds four value rows, eight
 * input and four output lamps and one toggle button, and then pauses. OnRefresh flips m_nRefresh:
 * turning it on captures registers and station, claims the monitor's flag, sets quiet writes and
 * starts a CPollWorker; turning it off only releases the flag and logs. MonitorThread reads the
 * four registers and, for groups 0..2, the I/O ports, emitting queued signals tagged with the run
 * number. The slots drop signals from older runs, and OnWorkerEnded resets the button and,
 * depending on how the run ended, clears the values, marks them failed or keeps them.
 */
#include "tools/datashowviewdlg.h"

#include "core/outputlog.h"
#include "core/programstate.h"
#include "link/linksession.h"
#include "link/linksettings.h"
#include "platform/handoff.h"
#include "platform/ui/messagebox.h"
#include "tools/lamp.h"
#include "tools/monitoritems.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// Both pauses block the GUI thread and are read at the moment of use, so tests can lower them
// before building the view or pressing the button.
std::atomic<int> g_MonitorViewCreatePauseMs{1500};
std::atomic<int> g_MonitorStartPauseMs{1000};

namespace {
// Passed to both PollRegister and PollIo as the wait before each reply is read.
constexpr int kRequestPauseMs = 25;  // between a request and its parse
} // namespace

CDataShowViewDlg::CDataShowViewDlg(QWidget* parent) : CView(parent)
{
    LinkSession& link = LinkSession::Instance();
    // Exchanges are stopped before this view takes index 4, so nothing else is still using the
    // link when polling begins.
    link.StopExchanges();
    g_CurrentViewIndex = 4;
    link.LimitBadReplies(50);
    link.ForgetIoBits();

    // All three signals are emitted on the worker thread; queued delivery runs the slots on the
    // view's thread, where widgets may be changed.
    connect(this, &CDataShowViewDlg::valueRead, this, &CDataShowViewDlg::OnValueRead, Qt::QueuedConnection);
    connect(this, &CDataShowViewDlg::lampsRead, this, &CDataShowViewDlg::OnLampsRead, Qt::QueuedConnection);
    connect(this, &CDataShowViewDlg::workerEnded, this, &CDataShowViewDlg::OnWorkerEnded, Qt::QueuedConnection);

    auto* layout = new QVBoxLayout(this);

    auto* values = new QGroupBox(QStringLiteral("D Parameters Monitor"), this);
    auto* valuesGrid = new QGridLayout(values);
    QFont valueFont(QStringLiteral("Arial"));
    valueFont.setPointSize(27);
    for (int row = 0; row < 4; ++row) {
        auto* label = new QLabel(QStringLiteral("Item%1:").arg(row + 1), values);
        m_pItem[row] = new QComboBox(values);
        m_pItem[row]->setObjectName(QStringLiteral("item%1").arg(row + 1));
        m_pValue[row] = new QLabel(values);
        m_pValue[row]->setObjectName(QStringLiteral("value%1").arg(row + 1));
        m_pValue[row]->setAlignment(Qt::AlignCenter);
        m_pValue[row]->setFont(valueFont);
        m_pValue[row]->setMinimumWidth(220);
        m_pValue[row]->setStyleSheet(QStringLiteral("QLabel { background-color: #717171; color: #80FF80; }"));
        valuesGrid->addWidget(label, row, 0);
        valuesGrid->addWidget(m_pItem[row], row, 1);
        valuesGrid->addWidget(m_pValue[row], row, 2);
    }
    // The value column takes the spare width, so the labels widen with the window.
    valuesGrid->setColumnStretch(2, 1);
    layout->addWidget(values);

    auto* io = new QGroupBox(QStringLiteral("I/O Monitor"), this);
    auto* ioGrid = new QGridLayout(io);
    // Input i has its label in grid column 2i and its lamp in 2i+1 on row 0, e.g. Input8 uses
    // columns 14 and 15; outputs use the same pattern on row 1.
    for (int i = 0; i < 8; ++i) {
        m_pInput[i] = new CLamp(QStringLiteral("input%1").arg(i + 1), io);
        ioGrid->addWidget(new QLabel(QStringLiteral("Input%1:").arg(i + 1), io), 0, 2 * i);
        ioGrid->addWidget(m_pInput[i], 0, 2 * i + 1);
    }
    for (int i = 0; i < 4; ++i) {
        m_pOutput[i] = new CLamp(QStringLiteral("output%1").arg(i + 1), io);
        ioGrid->addWidget(new QLabel(QStringLiteral("Output%1:").arg(i + 1), io), 1, 2 * i);
        ioGrid->addWidget(m_pOutput[i], 1, 2 * i + 1);
    }
    layout->addWidget(io);

    auto* buttons = new QHBoxLayout;
    m_pRefresh = new QPushButton(this);
    m_pRefresh->setObjectName(QStringLiteral("refresh"));
    m_pRefresh->setCursor(Qt::PointingHandCursor);
    connect(m_pRefresh, &QPushButton::clicked, this, [this] { OnRefresh(); });
    buttons->addStretch(1);
    buttons->addWidget(m_pRefresh);
    layout->addLayout(buttons);
    layout->addStretch(1);
    // m_nRefresh is still 0 here, so the button starts as "Start Refresh" with the play icon.
    ShowRefreshButton();

    // The pause runs at the end of construction, so whoever creates the view waits
    // g_MonitorViewCreatePauseMs before it returns.
    tools::PauseMs(g_MonitorViewCreatePauseMs.load());
}

CDataShowViewDlg::~CDataShowViewDlg()
{
    // The worker is joined before the link is touched, so no read overlaps the stop of exchanges.
    StopWorkers();
    LinkSession& link = LinkSession::Instance();
    link.StopExchanges();
    // Quiet writes are switched off outright rather than set back to an earlier mark.
    link.SetQuietWrites(false);
}

void CDataShowViewDlg::OnInitialUpdate()
{
    m_nGroup = g_DriveModelGroup.load();
    const QStringList names = tools::MonitorItemNames(m_nGroup);
    for (int row = 0; row < 4; ++row) {
        m_pItem[row]->clear();
        m_pItem[row]->addItems(names);
        // Each row starts on the item that kMonitorDefaultItems gives for it, not on the item with
        // the row's number.
        m_pItem[row]->setCurrentIndex(tools::kMonitorDefaultItems[row]);
    }
    // The button is drawn again to match m_nRefresh as it stands.
    ShowRefreshButton();
}

void CDataShowViewDlg::StopWorkers() { m_worker.Stop(); }

bool CDataShowViewDlg::IsWorkerRunning() const { return m_worker.IsRunning(); }

QString CDataShowViewDlg::ValueText(int row) const { return row >= 0 && row < 4 ? m_pValue[row]->text() : QString(); }

bool CDataShowViewDlg::InputLit(int index) const
{
    // An index outside 0..7 gives false instead of reading past the lamp array.
    return index >= 0 && index < 8 && m_pInput[index]->IsLit();
}

bool CDataShowViewDlg::OutputLit(int index) const
{
    return index >= 0 && index < 4 && m_pOutput[index]->IsLit();
}

// Only lamp 0 is asked, because lampsRead carries a single failed flag per port.
bool CDataShowViewDlg::InputsFailing() const { return m_pInput[0]->IsFailing(); }

bool CDataShowViewDlg::OutputsFailing() const { return m_pOutput[0]->IsFailing(); }

void CDataShowViewDlg::ShowRefreshButton()
{
    // Text, tooltip and icon all follow m_nRefresh, so the button shows the action the next press
    // will take.
    const QString text = m_nRefresh ? QStringLiteral("Stop Refresh") : QStringLiteral("Start Refresh");
    m_pRefresh->setText(text);
    m_pRefresh->setToolTip(text);
    m_pRefresh->setIcon(style()->standardIcon(m_nRefresh ? QStyle::SP_MediaStop : QStyle::SP_MediaPlay));
}

void CDataShowViewDlg::OnRefresh()
{
    // A link type other than 0 is ignored silently; no connection gives a message and leaves the
    // toggle unchanged.
    if (g_LinkType != 0)
        return;
    if (g_SerialConnected != 1) {
        ui::ShowMessageBox(QStringLiteral("通讯未连接，请先连接设备！！"));
        return;
    }
    m_nRefresh = m_nRefresh ? 0 : 1;
    ShowRefreshButton();

    LinkSession& link = LinkSession::Instance();
    // Turning off only clears the flag; a run that then ends as Stopped finds m_nRefresh at 0 and
    // clears the values.
    if (!m_nRefresh) {
        link.Release(LineUser::Monitor);
        OutputMessage(QStringLiteral("------ D参数监测关闭... ------"), 1);
        return;
    }

    // The list indices and their registers are captured on the GUI thread, before the worker that
    // reads them starts.
    for (int row = 0; row < 4; ++row) {
        m_nItemIndex[row] = m_pItem[row]->currentIndex();
        m_nRegAddr[row] = tools::MonitorItemRegister(m_nGroup, m_nItemIndex[row]);
    }
    // Only the low byte of the station number is used, e.g. 258 becomes 2.
    m_nStation = static_cast<uint8_t>(g_StationNumber.load() & 0xFF);

    // After the release on the off path, a held flag here means another monitor is using the link.
    if (link.Holds(LineUser::Monitor)) {
        ui::ShowMessageBox(QStringLiteral("参数监测正在进行数据收发！"));
        return;
    }

    // A worker of an earlier run has been told to stop: it ends before the next one starts.
    m_worker.Join();
    // The flag is claimed and quiet writes are turned on before the pause, so both are in place
    // when the first request goes out.
    link.Claim(LineUser::Monitor);
    link.SetQuietWrites(true);
    tools::PauseMs(g_MonitorStartPauseMs.load());
    // The end callback runs off the GUI thread, so it only emits workerEnded and leaves the widget
    // changes to OnWorkerEnded.
    const bool started = m_worker.Start({[this](int run) { MonitorThread(run); },
                                         [this](int run, CPollWorker::RunEnd end) {
                                             platform::HandOffScope handOff;
                                             emit workerEnded(run, static_cast<int>(end));
                                         }});
    if (!started) {
        link.SetQuietWrites(false);
        ui::ShowMessageBox(QStringLiteral("参数监测线程创建出错！"));
        return;
    }
    OutputMessage(QStringLiteral("------ 参数监测开始运行... ------"), 1);
    SelectOutputTab(0);
}

// ---- The worker ------------------------------------------------------------------------------------

void CDataShowViewDlg::MonitorThread(int run)
{
    auto running = [this] { return m_worker.KeepPolling(); };
    // io lives outside the loop, so the bits of the last good reply carry over when a later read
    // of a port fails.
    tools::IoPoll io;

    while (running()) {
        for (int row = 0; row < 4 && running(); ++row) {
            MirrorMonitorValue(0);
            const uint16_t reg = static_cast<uint16_t>(m_nRegAddr[row]);
            const std::optional<int16_t> value =
                tools::PollRegister(requests::ReadRegister(m_nStation, reg), kRequestPauseMs, m_worker);
            if (m_worker.StopRequested())
                break;  // stopped meanwhile: what came back is no monitor value
            platform::HandOffScope handOff;
            emit valueRead(run, row, value ? QString::number(*value) : FailedValueText());
        }
        // The I/O ports are read only for groups 0..2, and not after a stop, so for higher groups
        // the lamps are never updated.
        if (m_nGroup > 2 || !running())
            continue;

        // A failed read leaves its lamps as they were, marked as failing.
        if (tools::PollIo(m_nStation, kRequestPauseMs, io, m_worker)) {
            platform::HandOffScope handOff;
            emit lampsRead(run, io.inputs, io.outputs, io.inputsFailed, io.outputsFailed);
        }
    }
}

// ---- Deliveries (GUI thread) -------------------------------------------------------------------------

void CDataShowViewDlg::OnValueRead(int run, int row, const QString& text)
{
    // A value from an earlier run is dropped; the row check guards the label array.
    if (run != m_worker.Run() || row < 0 || row >= 4)
        return;
    m_pValue[row]->setText(text);
}

void CDataShowViewDlg::OnLampsRead(int run, int inputs, int outputs, bool inputsFailed, bool outputsFailed)
{
    // Lamps from an earlier run are dropped, so they cannot overwrite those of the current run.
    if (run != m_worker.Run())
        return;
    ShowIoLamps(m_pInput, m_pOutput, inputs, outputs, inputsFailed, outputsFailed);
}

void CDataShowViewDlg::OnWorkerEnded(int run, int end)
{
    if (run != m_worker.Run())
        return;
    // However the run ended, the view is idle again: the next press starts.
    const bool stoppedHere = !m_nRefresh;
    // The button always returns to "Start Refresh", whichever way the run ended.
    m_nRefresh = 0;
    ShowRefreshButton();
    switch (static_cast<CPollWorker::RunEnd>(end)) {
    case CPollWorker::RunEnd::Stopped:
        // Stopped here or by a disconnect: the values of a stop go, those of a disconnect stay.
        if (stoppedHere)
            for (QLabel* value : m_pValue)
                value->clear();
        break;
    case CPollWorker::RunEnd::Failed:
        // Stopped by a failure: what is shown is no longer the drive's.
        for (QLabel* value : m_pValue)
            value->setText(FailedValueText());
        // The lamps are marked failed only for groups whose I/O is polled; for other groups they
        // stay untouched.
        if (m_nGroup <= 2)
            ShowIoLamps(m_pInput, m_pOutput, 0, 0, true, true);
        break;
    case CPollWorker::RunEnd::PortClosed:
        break;  // the port closed under the run: the last values stay
    }
}

// Both pauses go back to their defining values, 1500 and 1000 ms.
void ResetMonitorViewGlobals()
{
    g_MonitorViewCreatePauseMs = 1500;
    g_MonitorStartPauseMs = 1000;
}
