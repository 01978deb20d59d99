#include "link/serialport.h"

#include "core/programstate.h"
#include "platform/serial/portdirectory.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/uibridge.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <thread>

#include <cerrno>
#include <cstdio>
#include <ctime>

// ---- CRC -----------------------------------------------------------------------------------------

uint16_t CalcCRC16(const uint8_t* ptr, int count)
{
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < count; ++i) {
        crc ^= ptr[i];
        for (int bit = 0; bit < 8; ++bit) {
            const bool out = crc & 1u;
            crc >>= 1;
            if (out)
                crc ^= 0xA001;
        }
    }
    return crc;
}

int AppendCRC16(uint8_t* frame, int bodyLength)
{
    const uint16_t crc = CalcCRC16(frame, bodyLength);
    frame[bodyLength] = static_cast<uint8_t>(crc & 0xFF);
    frame[bodyLength + 1] = static_cast<uint8_t>(crc >> 8);
    return bodyLength + 2;
}

// ---- Link state ----------------------------------------------------------------------------------

std::atomic<int> g_LinkType{0};
std::atomic<int> g_SerialConnected{0};
std::atomic<int> g_EthernetConnected{0};
std::atomic<int> g_ComPortNumber{0};
std::atomic<int> g_StationNumber{0};
std::atomic<int> g_BaudRate{0};

std::atomic<uint8_t> g_LastFunctionCode{0};
uint8_t g_ExpectedReply[8] = {};
std::atomic<uint16_t> g_ReadRegister{0};
uint8_t g_ScopeExpectedHeader[4] = {};
uint8_t g_MonitorExpectedHeader[2] = {};

std::atomic<int> g_ReplyPending{0};
std::atomic<int> g_ErrorCount{0};
std::atomic<int16_t> g_ErrorLimit{0};
std::atomic<int> g_QuietWriteErrors{0};
std::atomic<int> g_PosCtrlActive{0};

std::atomic<int> g_ParamEntryIndex{0};
std::atomic<int16_t> g_MonitorValue{0};
std::atomic<int16_t> g_LastReadValue{0};
std::atomic<int16_t> g_RatedSpeed{0};
std::atomic<double> g_RatedCurrent{0.0};
std::atomic<uint8_t> g_IoOutputs{0};
std::atomic<uint8_t> g_IoInputs{0};

int16_t g_ScopeSamples[4] = {};
int16_t g_ContinuousSamples[8] = {};
std::atomic<int> g_ScopeFrameFound{0};
std::atomic<int> g_ScopeNoData{0};
std::atomic<int16_t> g_ScopeFrameCount{0};
std::atomic<int16_t> g_ScopePointIndex{0};
std::atomic<int> g_ScopeAckCode{0};
std::atomic<int> g_ScopeConfigured{0};

std::atomic<int> g_ScopeMode{0};
std::atomic<int> g_ScopeChannelCount{1};
std::atomic<int16_t> g_ScopeIndexStep{0};
std::atomic<int> g_LogCheckErrors{0};

std::atomic<int> g_ReplyWaitBudgetMs{REPLY_WAIT_BUDGET_DEFAULT_MS};

int IoOutput(int index) { return index >= 0 && index < 4 ? (g_IoOutputs.load() >> index) & 1 : 0; }
int IoInput(int index) { return index >= 0 && index < 8 ? (g_IoInputs.load() >> index) & 1 : 0; }

// ---- Deliveries ------------------------------------------------------------------------------------

CLinkEvents* CLinkEvents::Instance()
{
    static CLinkEvents* events = [] {
        auto* e = new CLinkEvents;
        // It may first be asked for on a worker: it belongs to the GUI thread all the same.
        if (QCoreApplication* app = QCoreApplication::instance())
            e->moveToThread(app->thread());
        return e;
    }();
    return events;
}

// ---- Pending-frame slot -----------------------------------------------------------------------------

QueuedFrameSlot g_QueuedFrame;

bool QueuedFrameSlot::SameTarget(const Frame& a, const Frame& b)
{
    // Station, function and register; a both-axes frame (0x46) names two registers.
    const int keyBytes = (a.length >= 6 && a.bytes[1] == 0x46) ? 6 : 4;
    if (a.length != b.length || a.axisMode != b.axisMode || a.length < keyBytes)
        return false;
    return std::equal(a.bytes, a.bytes + keyBytes, b.bytes);
}

void QueuedFrameSlot::Put(const uint8_t* frame, int length, int axisMode)
{
    Frame f;
    const int n = std::clamp(length, 0, static_cast<int>(sizeof f.bytes));
    std::copy(frame, frame + n, f.bytes);
    f.length = static_cast<int16_t>(n);
    f.axisMode = static_cast<int16_t>(axisMode);

    std::lock_guard<std::mutex> lock(m_mutex);
    for (Frame& waiting : m_frames) {
        if (SameTarget(waiting, f)) {
            waiting = f;
            return;
        }
    }
    m_frames.push_back(f);
}

bool QueuedFrameSlot::IsPending() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_frames.empty();
}

bool QueuedFrameSlot::Take(Frame& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_frames.empty())
        return false;
    out = m_frames.front();
    m_frames.pop_front();
    return true;
}

void QueuedFrameSlot::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frames.clear();
}

int QueuedFrameSlot::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_frames.size());
}

std::vector<QueuedFrameSlot::Frame> QueuedFrameSlot::Frames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_frames.begin(), m_frames.end()};
}

int DrainQueuedFrame()
{
    int taken = 0;
    while (g_QueuedFrame.IsPending()) {
        BusyWait(0.02);
        QueuedFrameSlot::Frame frame;
        if (!g_QueuedFrame.Take(frame))
            break;
        ++taken;
        switch (frame.axisMode) {
        case 0:
        case 1:
            g_SerialPort.SendFrame(frame.bytes, frame.length);
            break;
        case 2:
            g_SerialPort.SendFrame(frame.bytes, frame.length);
            BusyWait(0.02);
            break;
        default:
            break;
        }
    }
    return taken;
}

// ---- Port users ---------------------------------------------------------------------------------------

namespace {
std::atomic<int> g_portLeases{0};
}

CPortLease::CPortLease() { g_portLeases.fetch_add(1); }
CPortLease::~CPortLease() { g_portLeases.fetch_sub(1); }
int PortLeaseCount() { return g_portLeases.load(); }

bool StopPortWorkers(int timeoutMs)
{
    ClearBusyFlags();
    g_IoMonitorRunning = 0;
    const bool gui = ui::IsGuiThread() && QCoreApplication::instance();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (g_portLeases.load() > 0) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        // A worker may be waiting for the GUI thread (a message box): keep the events going.
        if (gui)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// ---- Waits -------------------------------------------------------------------------------------------

void BusyWait(double seconds)
{
    if (!(seconds > 0))
        return;
    struct timespec until {};
    clock_gettime(CLOCK_MONOTONIC, &until);
    const long long ns = static_cast<long long>(seconds * 1e9 + 0.5);
    until.tv_sec += static_cast<time_t>(ns / 1000000000LL);
    until.tv_nsec += static_cast<long>(ns % 1000000000LL);
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// ---- The port ------------------------------------------------------------------------------------------

CSerialPort g_SerialPort;

CSerialPort::CSerialPort() { std::fill(std::begin(m_RxBuffer), std::end(m_RxBuffer), uint8_t{0}); }

CSerialPort::~CSerialPort() { m_port.Close(); }

bool CSerialPort::OpenComPort(unsigned port, unsigned baud, char parity, unsigned dataBits, unsigned stopBits)
{
    m_nPort = port;
    char definition[64];
    std::snprintf(definition, sizeof definition, "baud=%u parity=%c data=%u stop=%u", baud, parity, dataBits,
                  stopBits);

    platform::OpenError error;
    if (m_port.Open(platform::ComPortPath(port), definition, &error)) {
        m_openFailed = false;
        return true;
    }
    m_openFailed = true;
    if (error.step == platform::OpenStep::Open)
        ui::ShowMessageBox(QStringLiteral("COM端口启动失败!"));
    else
        ShowPortError(platform::OpenStepName(error.step), error.message);
    return false;
}

void CSerialPort::ShowPortError(const char* step, const QString& systemText)
{
    const QString text = QStringLiteral("WARNING:  %1 Failed with the following error: \n%2\nPort: %3\n")
                             .arg(QString::fromLatin1(step), systemText)
                             .arg(m_nPort);
    ui::ShowMessageBox(text, ui::BoxIcon::Error, QStringLiteral("Application Error"));
}

void CSerialPort::SendFrame(const uint8_t* ptr, int len)
{
    if (!m_port.IsOpen() && !m_openFailed)
        return;
    // Write deadline: 1000 ms plus 100 ms a byte.
    const bool ok = m_port.IsOpen() && len >= 0 && m_port.Write(ptr, static_cast<size_t>(len), 1000 + 100 * len);
    if (!ok) {
        g_ExchangeRunning = 0;
        ui::ShowMessageBox(QStringLiteral("写串口失败!"));
    }
    g_ReplyPending = 1;
}

void CSerialPort::CloseComPort()
{
    m_port.Close();
    m_openFailed = false;
}

void ResetSerialPortGlobals()
{
    g_SerialPort.CloseComPort();
    g_LinkType = 0;
    g_SerialConnected = 0;
    g_EthernetConnected = 0;
    g_ComPortNumber = 0;
    g_StationNumber = 0;
    g_BaudRate = 0;
    g_LastFunctionCode = 0;
    std::fill(std::begin(g_ExpectedReply), std::end(g_ExpectedReply), uint8_t{0});
    g_ReadRegister = 0;
    std::fill(std::begin(g_ScopeExpectedHeader), std::end(g_ScopeExpectedHeader), uint8_t{0});
    std::fill(std::begin(g_MonitorExpectedHeader), std::end(g_MonitorExpectedHeader), uint8_t{0});
    g_ReplyPending = 0;
    g_ErrorCount = 0;
    g_ErrorLimit = 0;
    g_QuietWriteErrors = 0;
    g_PosCtrlActive = 0;
    g_ParamEntryIndex = 0;
    g_MonitorValue = 0;
    g_LastReadValue = 0;
    g_RatedSpeed = 0;
    g_RatedCurrent = 0.0;
    g_IoOutputs = 0;
    g_IoInputs = 0;
    std::fill(std::begin(g_ScopeSamples), std::end(g_ScopeSamples), int16_t{0});
    std::fill(std::begin(g_ContinuousSamples), std::end(g_ContinuousSamples), int16_t{0});
    g_ScopeFrameFound = 0;
    g_ScopeNoData = 0;
    g_ScopeFrameCount = 0;
    g_ScopePointIndex = 0;
    g_ScopeAckCode = 0;
    g_ScopeConfigured = 0;
    g_ScopeMode = 0;
    g_ScopeChannelCount = 1;
    g_ScopeIndexStep = 0;
    g_LogCheckErrors = 0;
    g_ReplyWaitBudgetMs = REPLY_WAIT_BUDGET_DEFAULT_MS;
    g_QueuedFrame.Clear();
    SetScopeDataSink({});
}
