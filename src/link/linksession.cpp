#include "link/linksession.h"

#include "core/outputlog.h"
#include "core/programstate.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/uibridge.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <thread>

// The session is built before anything uses the port; the port and the slot are its own.
namespace {
LinkSession g_session;
} // namespace

CSerialPort& g_SerialPort = g_session.Port();
QueuedFrameSlot& g_QueuedFrame = g_session.Frames();

LinkSession& LinkSession::Instance() { return g_session; }

LinkSession::LinkSession() : m_exchangeUser(LineUser::Transfer), m_lastClaim(LineUser::None)
{
    m_port.SetFailureHandler([this](const LinkFailure& failure) { Fail(failure); });
}

// ---- The busy state ----------------------------------------------------------------------------------

BusyFlag LinkSession::FlagOf(LineUser user)
{
    switch (user) {
    case LineUser::Scope: return BusyFlag::Scope;
    case LineUser::Monitor: return BusyFlag::Monitor;
    case LineUser::IoMonitor: return BusyFlag::IoMonitor;
    case LineUser::None:
    case LineUser::Transfer:
    case LineUser::PositionRead: break;
    }
    return BusyFlag::Exchange;
}

void LinkSession::Claim(LineUser user)
{
    if (user == LineUser::None)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (FlagOf(user) == BusyFlag::Exchange)
            m_exchangeUser = user;
        m_lastClaim = user;
    }
    MirrorBusyFlag(FlagOf(user), 1);
}

bool LinkSession::Holds(LineUser user) const
{
    return user != LineUser::None && BusyFlagOf(FlagOf(user)).load() != 0;
}

LineUser LinkSession::Holder() const
{
    LineUser last = LineUser::None;
    LineUser exchange = LineUser::Transfer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        last = m_lastClaim;
        exchange = m_exchangeUser;
    }
    if (Holds(last))
        return FlagOf(last) == BusyFlag::Exchange ? exchange : last;
    for (LineUser user : {exchange, LineUser::Scope, LineUser::Monitor, LineUser::IoMonitor})
        if (Holds(user))
            return user;
    return LineUser::None;
}

bool LinkSession::Release(LineUser user)
{
    if (user == LineUser::None)
        return false;
    const BusyFlag flag = FlagOf(user);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Enrolment& e : m_enrolled)
            if (FlagOf(e.user) == flag)
                e.stop->store(true);
    }
    return MirrorBusyFlag(flag, 0) != 0;
}

void LinkSession::Stop(const LineStops& stops)
{
    // A release acts on the user's busy flag: the exchange flag is the transfer's and the position read's.
    if (stops.exchange)
        Release(LineUser::Transfer);
    if (stops.scope)
        Release(LineUser::Scope);
    if (stops.monitor)
        Release(LineUser::Monitor);
    if (stops.ioMonitor)
        Release(LineUser::IoMonitor);
}

void LinkSession::StopExchanges() { Stop({true, true, true, false}); }

void LinkSession::StopAll() { Stop({true, true, true, true}); }

bool LinkSession::StopAllAndWait(int timeoutMs)
{
    StopAll();
    const bool gui = ui::IsGuiThread() && QCoreApplication::instance();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (PortLeaseCount() > 0) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        // A worker may be waiting for the GUI thread (a message box): keep the events going.
        if (gui)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void LinkSession::Enrol(LineUser user, std::shared_ptr<std::atomic<bool>> stop)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_enrolled.push_back({user, std::move(stop)});
}

void LinkSession::Leave(const std::shared_ptr<std::atomic<bool>>& stop)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_enrolled.erase(std::remove_if(m_enrolled.begin(), m_enrolled.end(),
                                    [&stop](const Enrolment& e) { return e.stop == stop; }),
                     m_enrolled.end());
}

// ---- The link state a run starts from -------------------------------------------------------------

void LinkSession::LimitBadReplies(int limit) { g_ErrorLimit = static_cast<int16_t>(limit); }

void LinkSession::ForgetBadReplies() { g_ErrorCount = 0; }

void LinkSession::StartEntries(uint8_t functionCode)
{
    g_ParamEntryIndex = 0;
    g_LastFunctionCode = functionCode;
    g_ReplyPending = 0;
}

void LinkSession::SetQuietWrites(bool quiet) { g_QuietWriteErrors = quiet ? 1 : 0; }

bool LinkSession::QuietWrites() const { return g_QuietWriteErrors.load() != 0; }

void LinkSession::SetPositionViewsOpen(bool open) { g_PosCtrlActive = open ? 1 : 0; }

void LinkSession::SetLogBadReplies(bool log) { g_LogCheckErrors = log ? 1 : 0; }

void LinkSession::ForgetIoBits()
{
    g_IoInputs = 0;
    g_IoOutputs = 0;
}

void LinkSession::SetRatedDefaults()
{
    g_RatedSpeed = 3000;
    g_RatedCurrent = 2.5;
}

void LinkSession::TakeRatedValue(uint16_t reg, int16_t value)
{
    if (reg == 1 || reg == 0x2000 || reg == 0x3000)
        g_RatedSpeed = value;
    if (reg == 5 || reg == 0x2002 || reg == 0x3002)
        g_RatedCurrent = value / 100.0;
}

void LinkSession::SetScopeMode(int mode) { g_ScopeMode = mode; }

void LinkSession::SetScopeChannelCount(int channels) { g_ScopeChannelCount = channels; }

void LinkSession::StartScopeRun(int mode, int channels, std::optional<int> indexStep)
{
    g_ScopeMode = mode;
    g_ScopeChannelCount = channels;
    if (indexStep)
        g_ScopeIndexStep = static_cast<int16_t>(*indexStep);
    MirrorScopeRun({});
    g_ErrorCount = 0;
    g_LastFunctionCode = 0x41;
}

void LinkSession::MirrorScopeRun(const ScopeRunMarks& marks)
{
    g_ScopeAckCode = marks.ackCode;
    g_ScopeConfigured = marks.configured;
    g_ScopeFrameCount = marks.frameCount;
    g_ScopePointIndex = marks.pointIndex;
}

// ---- One way to send ------------------------------------------------------------------------------

void LinkSession::Send(const LinkRequest& request) { m_port.Send(request); }

ReplyMatch LinkSession::ReadReply(const ReplyExpectation& expect) { return m_port.ReadReply(expect); }

ReplyMatch LinkSession::Exchange(const LinkRequest& request, double waitSeconds)
{
    return m_port.Exchange(request, waitSeconds);
}

int LinkSession::TabOf(const LineStops& stops, int fallbackTab) const
{
    if (stops.exchange && g_ExchangeRunning != 0)
        return 2;
    if (stops.scope && g_ScopeRunning != 0)
        return 3;
    if ((stops.monitor && g_MonitorRunning != 0) || (stops.ioMonitor && g_IoMonitorRunning != 0))
        return 1;
    return fallbackTab;
}

void LinkSession::Fail(const LinkFailure& failure)
{
    // The tab while the exchange it stops still holds the line.
    const int tab = TabOf(failure.stops, failure.tab);
    Stop(failure.stops);
    if (failure.endsProgress)
        EndProgress();
    if (!failure.text)
        return;
    // The output window keeps what the box says, in the tab of the exchange it stopped.
    OutputMessage(QString::fromUtf8(failure.text), tab);
    ui::ShowMessageBox(QString::fromUtf8(failure.text));
}

// ---- Frames handed over ---------------------------------------------------------------------------

int LinkSession::DrainQueuedFrames()
{
    int taken = 0;
    while (m_frames.IsPending()) {
        BusyWait(0.02);
        QueuedFrameSlot::Frame frame;
        if (!m_frames.Take(frame))
            break;
        ++taken;
        switch (frame.axisMode) {
        case 0:
        case 1:
            m_port.SendFrame(frame.bytes, frame.length);
            break;
        case 2:
            m_port.SendFrame(frame.bytes, frame.length);
            BusyWait(0.02);
            break;
        default:
            break;
        }
    }
    return taken;
}

int LinkSession::DrainQueuedFramesShort()
{
    QueuedFrameSlot::Frame frame;
    int taken = 0;
    while (m_frames.Take(frame)) {
        ++taken;
        BusyWait(0.02);
        m_port.SendFrame(frame.bytes, frame.length);
    }
    if (taken > 0)
        BusyWait(0.02);
    return taken;
}

void LinkSession::DropQueuedFrames() { m_frames.Clear(); }

void LinkSession::WaitForPortWorkers()
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (PortLeaseCount() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

LinkSession::HandOver LinkSession::SendOrHandOver(const ModbusFrame& frame, int axisMode, const Pauses& pauses,
                                                  const std::function<void(int ms)>& pause)
{
    auto wait = [&pause](int ms) {
        if (ms > 0 && pause)
            pause(ms);
    };
    wait(pauses.first);
    if (AnyExchangeRunning()) {
        m_frames.Put(frame.bytes, frame.length, axisMode);
        if (AnyExchangeRunning())
            return HandOver::Queued;
        // The worker ended in between and will not look at the queue again.
        WaitForPortWorkers();
        DrainQueuedFrames();
        return HandOver::Sent;
    }
    WaitForPortWorkers();
    // Frames a worker left behind go out first, in their order.
    DrainQueuedFrames();
    wait(pauses.before);
    m_port.Send(requests::Unanswered(frame));
    wait(pauses.after);
    return HandOver::Sent;
}

// ---- The start values -----------------------------------------------------------------------------

int DrainQueuedFrame() { return LinkSession::Instance().DrainQueuedFrames(); }

void ResetSerialPortGlobals()
{
    g_SerialPort.CloseComPort();
    g_SerialPort.ForgetOwedReplies();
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
    g_QueuedFrame.SetTuningFrame(ModbusFrame{});
    g_QueuedFrame.SetTuningPending(false);
    SetScopeDataSink({});
}
