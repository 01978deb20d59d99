#include "tools/datashowviewdlg.h"

#include "core/outputlog.h"
#include "core/programstate.h"
#include "link/linksettings.h"
#include "link/serialport.h"
#include "platform/ui/messagebox.h"
#include "tools/toolframes.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <chrono>
#include <system_error>

std::atomic<int> g_MonitorViewCreatePauseMs{1500};
std::atomic<int> g_MonitorStartPauseMs{1000};

namespace {

constexpr int kRequestPauseMs = 25;  // between a request and its parse

void PauseMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

QPixmap LampPixmap(bool lit)
{
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.5));
    painter.setBrush(lit ? QColor(0x20, 0xE0, 0x20) : QColor(0x50, 0x50, 0x50));
    painter.drawEllipse(QRectF(2, 2, 18, 18));
    return pixmap;
}

void SetLamp(QLabel* lamp, bool lit)
{
    if (lamp->property("lit").toBool() == lit && !lamp->pixmap().isNull())
        return;
    lamp->setProperty("lit", lit);
    lamp->setPixmap(LampPixmap(lit));
}

QLabel* MakeLamp(const QString& name, QWidget* parent)
{
    auto* lamp = new QLabel(parent);
    lamp->setObjectName(name);
    lamp->setProperty("lit", false);
    lamp->setPixmap(LampPixmap(false));
    return lamp;
}

} // namespace

CDataShowViewDlg::CDataShowViewDlg(QWidget* parent) : CView(parent)
{
    ClearBusyFlags();
    g_CurrentViewIndex = 4;
    g_ErrorLimit = 50;
    g_IoInputs = 0;
    g_IoOutputs = 0;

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
    valuesGrid->setColumnStretch(2, 1);
    layout->addWidget(values);

    auto* io = new QGroupBox(QStringLiteral("I/O Monitor"), this);
    auto* ioGrid = new QGridLayout(io);
    for (int i = 0; i < 8; ++i) {
        m_pInput[i] = MakeLamp(QStringLiteral("input%1").arg(i + 1), io);
        ioGrid->addWidget(new QLabel(QStringLiteral("Input%1:").arg(i + 1), io), 0, 2 * i);
        ioGrid->addWidget(m_pInput[i], 0, 2 * i + 1);
    }
    for (int i = 0; i < 4; ++i) {
        m_pOutput[i] = MakeLamp(QStringLiteral("output%1").arg(i + 1), io);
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
    ShowRefreshButton();

    PauseMs(g_MonitorViewCreatePauseMs.load());
}

CDataShowViewDlg::~CDataShowViewDlg()
{
    StopWorkers();
    ClearBusyFlags();
    g_QuietWriteErrors = 0;
}

void CDataShowViewDlg::OnInitialUpdate()
{
    m_nGroup = g_DriveModelGroup.load();
    const QStringList names = tools::MonitorItemNames(m_nGroup);
    for (int row = 0; row < 4; ++row) {
        m_pItem[row]->clear();
        m_pItem[row]->addItems(names);
        m_pItem[row]->setCurrentIndex(tools::kMonitorDefaultItems[row]);
    }
    ShowRefreshButton();
}

void CDataShowViewDlg::StopWorkers()
{
    if (m_thread.joinable() && !m_bWorkerDone)
        g_MonitorRunning = 0;
    JoinWorker();
}

void CDataShowViewDlg::JoinWorker()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool CDataShowViewDlg::IsWorkerRunning() const { return m_thread.joinable() && !m_bWorkerDone; }

QString CDataShowViewDlg::ValueText(int row) const { return row >= 0 && row < 4 ? m_pValue[row]->text() : QString(); }

bool CDataShowViewDlg::InputLit(int index) const
{
    return index >= 0 && index < 8 && m_pInput[index]->property("lit").toBool();
}

bool CDataShowViewDlg::OutputLit(int index) const
{
    return index >= 0 && index < 4 && m_pOutput[index]->property("lit").toBool();
}

void CDataShowViewDlg::ShowRefreshButton()
{
    const QString text = m_nRefresh ? QStringLiteral("Stop Refresh") : QStringLiteral("Start Refresh");
    m_pRefresh->setText(text);
    m_pRefresh->setToolTip(text);
    m_pRefresh->setIcon(style()->standardIcon(m_nRefresh ? QStyle::SP_MediaStop : QStyle::SP_MediaPlay));
}

void CDataShowViewDlg::OnRefresh()
{
    if (g_LinkType != 0)
        return;
    if (g_SerialConnected != 1) {
        ui::ShowMessageBox(QStringLiteral("通讯未连接，请先连接设备！！"));
        return;
    }
    m_nRefresh = m_nRefresh ? 0 : 1;
    ShowRefreshButton();

    if (!m_nRefresh) {
        g_MonitorRunning = 0;
        OutputMessage(QStringLiteral("------ D参数监测关闭... ------"), 1);
        return;
    }

    for (int row = 0; row < 4; ++row) {
        m_nItemIndex[row] = m_pItem[row]->currentIndex();
        m_nRegAddr[row] = tools::MonitorItemRegister(m_nGroup, m_nItemIndex[row]);
    }
    m_nStation = static_cast<uint8_t>(g_StationNumber.load() & 0xFF);
    BuildInputFrame();
    BuildOutputFrame();

    if (g_MonitorRunning != 0) {
        ui::ShowMessageBox(QStringLiteral("参数监测正在进行数据收发！"));
        return;
    }

    // A worker of an earlier run has been told to stop: it ends before the next one starts.
    JoinWorker();
    g_MonitorRunning = 1;
    g_QuietWriteErrors = 1;
    PauseMs(g_MonitorStartPauseMs.load());
    ++m_nRun;
    m_bWorkerDone = false;
    try {
        m_thread = std::thread([this] { MonitorThread(); });
    } catch (const std::system_error&) {
        m_bWorkerDone = true;
        g_MonitorRunning = 0;
        g_QuietWriteErrors = 0;
        ui::ShowMessageBox(QStringLiteral("参数监测线程创建出错！"));
        return;
    }
    OutputMessage(QStringLiteral("------ 参数监测开始运行... ------"), 1);
    SelectOutputTab(0);
}

// ---- Frames (worker thread, apart from the I/O frames built at start) ---------------------------

void CDataShowViewDlg::BuildReadFrame(int address)
{
    tools::BuildReadRequest(m_nStation, address, m_ReadFrame);
    g_ReadRegister = static_cast<uint16_t>(address);
    g_ExpectedReply[0] = m_nStation;
    g_ExpectedReply[1] = 0x03;
    g_ExpectedReply[2] = 0x01;
}

void CDataShowViewDlg::SendReadFrame()
{
    g_LastFunctionCode = 0x03;
    g_SerialPort.SendFrame(m_ReadFrame, 8);
}

void CDataShowViewDlg::BuildInputFrame() { tools::BuildInputRequest(m_nStation, m_InputFrame); }

void CDataShowViewDlg::BuildOutputFrame() { tools::BuildOutputRequest(m_nStation, m_OutputFrame); }

void CDataShowViewDlg::SendInputFrame()
{
    g_LastFunctionCode = 0x02;
    g_MonitorExpectedHeader[0] = m_nStation;
    g_MonitorExpectedHeader[1] = 0x02;
    g_SerialPort.SendFrame(m_InputFrame, 8);
}

void CDataShowViewDlg::SendOutputFrame()
{
    g_LastFunctionCode = 0x01;
    g_MonitorExpectedHeader[0] = m_nStation;
    g_MonitorExpectedHeader[1] = 0x01;
    g_SerialPort.SendFrame(m_OutputFrame, 8);
}

// ---- The worker ------------------------------------------------------------------------------------

void CDataShowViewDlg::MonitorThread()
{
    CPortLease lease;
    const int run = m_nRun;
    auto running = [] { return g_SerialPort.IsOpen() && g_MonitorRunning != 0; };

    while (running()) {
        // Frames other views handed over go first, then a pause before the first read.
        if (DrainQueuedFrame() > 0)
            BusyWait(0.02);

        for (int row = 0; row < 4 && running(); ++row) {
            g_MonitorValue = 0;
            BuildReadFrame(m_nRegAddr[row]);
            SendReadFrame();
            PauseMs(kRequestPauseMs);
            g_SerialPort.ReceiveReply();
            if (g_MonitorRunning == 0)
                break;  // stopped meanwhile: what came back is no monitor value
            // The send marks a reply as pending; only a matching 0x03 reply clears the mark.
            const bool read = g_ReplyPending == 0;
            emit valueRead(run, row, read ? QString::number(g_MonitorValue.load()) : FailedValueText());
        }
        if (m_nGroup > 2 || !running())
            continue;

        SendInputFrame();
        PauseMs(kRequestPauseMs);
        g_SerialPort.ReceiveReply();
        if (!running())
            continue;
        SendOutputFrame();
        PauseMs(kRequestPauseMs);
        g_SerialPort.ReceiveReply();
        // The parser keeps the last good bits: a failed read leaves the lamps as they were.
        emit lampsRead(run, g_IoInputs.load(), g_IoOutputs.load());
    }

    // Still set: the port closed under a running monitor. Either way this worker's flag goes.
    const bool portClosed = g_MonitorRunning != 0;
    g_MonitorRunning = 0;
    // What was handed over during the last cycle still goes out.
    if (g_SerialPort.IsOpen())
        DrainQueuedFrame();
    m_bWorkerDone = true;
    emit workerEnded(run, !portClosed);
}

// ---- Deliveries (GUI thread) -------------------------------------------------------------------------

void CDataShowViewDlg::OnValueRead(int run, int row, const QString& text)
{
    if (run != m_nRun || row < 0 || row >= 4)
        return;
    m_pValue[row]->setText(text);
}

void CDataShowViewDlg::OnLampsRead(int run, int inputs, int outputs)
{
    if (run != m_nRun)
        return;
    for (int i = 0; i < 8; ++i)
        SetLamp(m_pInput[i], (inputs >> i) & 1);
    for (int i = 0; i < 4; ++i)
        SetLamp(m_pOutput[i], (outputs >> i) & 1);
}

void CDataShowViewDlg::OnWorkerEnded(int run, bool clearTexts)
{
    if (run != m_nRun || !clearTexts)
        return;
    for (QLabel* value : m_pValue)
        value->clear();
}

void ResetMonitorViewGlobals()
{
    g_MonitorViewCreatePauseMs = 1500;
    g_MonitorStartPauseMs = 1000;
}
