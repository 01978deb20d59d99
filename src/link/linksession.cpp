#include "link/linksession.h"

#include "core/outputlog.h"
#include "core/programstate.h"
#include "platform/handoff.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/uibridge.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <thread>

// The session is built before anything uses the port; the port and the queue are its own.
namespace {
LinkSession g_session;
} // namespace

CSerialPort& g_SerialPort = g_session.Port();
QueuedFrameSlot& g_QueuedFrame = g_session.Frames();

LinkSession& LinkSession::Instance() { return g_session; }

LinkSession::LinkSession() : m_port(m_state), m_exchangeUser(LineUser::Transfer), m_lastClaim(LineUser::None)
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
    m_state.SetStoppedByFailure(FlagOf(user), false);
    m_state.SetHeld(FlagOf(user), true);
}

bool LinkSession::StoppedByFailure(LineUser user) const
{
    return user != LineUser::None && m_state.StoppedByFailure(FlagOf(user));
}

void LinkSession::FailStops(const LineStops& stops)
{
    // Marked before the flags drop: a worker that sees its stop finds why.
    const std::pair<bool, BusyFlag> marks[] = {{stops.exchange, BusyFlag::Exchange},
                                               {stops.scope, BusyFlag::Scope},
                                               {stops.monitor, BusyFlag::Monitor},
                                               {stops.ioMonitor, BusyFlag::IoMonitor}};
    for (const auto& [stops, flag] : marks)
        if (stops && m_state.Held(flag))
            m_state.SetStoppedByFailure(flag, true);
    Stop(stops);
}

bool LinkSession::Holds(LineUser user) const { return user != LineUser::None && m_state.Held(FlagOf(user)); }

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
    bool workerOnLine = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Enrolment& e : m_enrolled)
            if (FlagOf(e.user) == flag)
                e.stop->store(true);
        workerOnLine = !m_enrolled.empty();
    }
    const bool held = m_state.SetHeld(flag, false);
    // A worker on the line sends what waits when it leaves; with none, the one letting go does.
    if (!workerOnLine)
        SendHandedOverNow();
    return held;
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
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_enrolled.erase(std::remove_if(m_enrolled.begin(), m_enrolled.end(),
                                        [&stop](const Enrolment& e) { return e.stop == stop; }),
                         m_enrolled.end());
        last = m_enrolled.empty();
    }
    // What was handed over to it goes out before it lets go: a view that handed a frame over
    // while this worker was on the line has left it to this worker.
    if (last)
        SendHandedOverNow();
}

bool LinkSession::WorkerOnLine() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_enrolled.empty();
}

// ---- The link state a run starts from -------------------------------------------------------------

void LinkSession::StartEntries(uint8_t functionCode)
{
    g_ParamEntryIndex = 0;
    g_LastFunctionCode = functionCode;
    g_ReplyPending = 0;
}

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

void LinkSession::SetScopeMode(int mode) { g_ScopeMode = mode; }

void LinkSession::SetScopeChannelCount(int channels) { g_ScopeChannelCount = channels; }

void LinkSession::StartScopeRun(int mode, int channels, std::optional<int> indexStep)
{
    g_ScopeMode = mode;
    g_ScopeChannelCount = channels;
    if (indexStep)
        g_ScopeIndexStep = static_cast<int16_t>(*indexStep);
    MirrorScopeRun({});
    m_state.ForgetBadReplies();
    g_LastFunctionCode = 0x41;
}

void LinkSession::MirrorScopeRun(const ScopeRunMarks& marks)
{
    g_ScopeAckCode = marks.ackCode;
    g_ScopeConfigured = marks.configured;
    g_ScopeFrameCount = marks.frameCount;
    g_ScopePointIndex = marks.pointIndex;
}

// ---- The exchange ---------------------------------------------------------------------------------

ReplyMatch LinkSession::ExchangeHeld(const LinkRequest& request, double waitSeconds, Sending sending)
{
    if (sending == Sending::Write) {
        if (std::optional<LinkFailure> failed = m_port.Send(request)) {
            // A frame that did not go out has no reply to wait for.
            ReplyMatch match;
            match.stopped = failed->stops;
            match.failure = std::move(failed);
            return match;
        }
    } else {
        PublishExpectation(request);
    }
    BusyWait(waitSeconds);
    return m_port.ReadReply(request.expect);
}

ReplyMatch LinkSession::Exchange(const LinkRequest& request, double waitSeconds, Sending sending)
{
    std::vector<LinkFailure> failures;
    ReplyMatch match;
    {
        std::lock_guard<std::mutex> line(m_lineMutex);
        failures = SendHandedOver();
        match = ExchangeHeld(request, waitSeconds, sending);
    }
    // Applied with the line free: the box of a failure on the GUI thread runs its own loop.
    FailAll(failures);
    if (match.failure)
        Fail(*match.failure);
    return match;
}

int LinkSession::TabOf(const LineStops& stops, int fallbackTab) const
{
    if (stops.exchange && m_state.Held(BusyFlag::Exchange))
        return 2;
    if (stops.scope && m_state.Held(BusyFlag::Scope))
        return 3;
    if ((stops.monitor && m_state.Held(BusyFlag::Monitor)) || (stops.ioMonitor && m_state.Held(BusyFlag::IoMonitor)))
        return 1;
    return fallbackTab;
}

QString LinkSession::LostLinkText() { return QStringLiteral("串口连接已断开，请检查线路后重新连接！"); }

void LinkSession::FailAll(const std::vector<LinkFailure>& failures)
{
    for (const LinkFailure& failure : failures)
        Fail(failure);
}

void LinkSession::Fail(const LinkFailure& failure)
{
    // The tab while the exchange it stops still holds the line.
    const int tab = TabOf(failure.stops, failure.tab);
    const unsigned open = m_port.OpenCount();
    bool sayLost = false;
    bool saidLost = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        saidLost = m_lostOnOpen == open;
        if (failure.lost && !saidLost) {
            m_lostOnOpen = open;
            sayLost = true;
        }
    }
    if (failure.lost || saidLost) {
        // Nothing goes through a lost line: what waits for it is dropped, every exchange on it
        // ends, and after the one time it was said, what fails on it is silent until the port is
        // opened again.
        if (sayLost)
            DropHandedOver();
        else
            m_frames.Clear();
        FailStops({true, true, true, true});
        if (failure.endsProgress || sayLost)
            EndProgress();
        if (!sayLost)
            return;
        const QString text = failure.text ? QString::fromUtf8(failure.text) : LostLinkText();
        OutputMessage(text, tab);
        {
            platform::HandOffScope handOff;
            emit CLinkEvents::Instance()->serialLinkLost();
        }
        ui::ShowMessageBox(text);
        return;
    }
    FailStops(failure.stops);
    if (failure.endsProgress)
        EndProgress();
    if (!failure.text)
        return;
    // The output window keeps what the box says, in the tab of the exchange it stopped.
    OutputMessage(QString::fromUtf8(failure.text), tab);
    ui::ShowMessageBox(QString::fromUtf8(failure.text));
}

// ---- Frames handed over ---------------------------------------------------------------------------

std::vector<LinkFailure> LinkSession::SendHandedOver()
{
    std::vector<LinkFailure> failures;
    int sent = 0;
    QueuedFrameSlot::Frame frame;
    while (m_frames.IsPending()) {
        if (!m_port.IsOpen()) {
            DropHandedOver();
            break;
        }
        BusyWait(0.02);
        if (!m_frames.Take(frame))
            break;
        ++sent;
        std::optional<LinkFailure> failed;
        if (frame.echoed) {
            // The scope's tuning write: its echo is read (it moves no entry on).
            ReplyMatch m = ExchangeHeld(requests::Echoed(frame), 0.002, Sending::Write);
            failed = std::move(m.failure);
            BusyWait(0.001);
        } else if (frame.axisMode == 0 || frame.axisMode == 1) {
            failed = m_port.Write(frame.bytes, frame.length);
        } else if (frame.axisMode == 2) {
            failed = m_port.Write(frame.bytes, frame.length);
            BusyWait(0.02);
        }
        if (failed) {
            failures.push_back(*failed);
            break;
        }
    }
    // The drive has taken the last one before the next request goes.
    if (sent > 0 && failures.empty())
        BusyWait(0.02);
    return failures;
}

void LinkSession::SendHandedOverNow()
{
    if (!m_frames.IsPending())
        return;
    std::vector<LinkFailure> failures;
    {
        std::lock_guard<std::mutex> line(m_lineMutex);
        failures = SendHandedOver();
    }
    FailAll(failures);
}

int LinkSession::DropHandedOver()
{
    const int dropped = m_frames.Clear();
    if (dropped > 0)
        OutputMessage(QStringLiteral("------ %1 个待发送的写入帧未发出，已丢弃 ------").arg(dropped), 1);
    return dropped;
}

LinkSession::HandOver LinkSession::SendOrHandOver(const ModbusFrame& frame, int axisMode, const Pauses& pauses,
                                                  const std::function<void(int ms)>& pause)
{
    auto wait = [&pause](int ms) {
        if (ms > 0 && pause)
            pause(ms);
    };
    wait(pauses.first);
    {
        // Decided and queued in one step: a worker that leaves after this sends it.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_enrolled.empty()) {
            m_frames.Put(frame, axisMode);
            return HandOver::Queued;
        }
    }
    std::vector<LinkFailure> failures;
    {
        // A worker that left just now may still be sending what waited: this one goes after it.
        std::lock_guard<std::mutex> line(m_lineMutex);
        failures = SendHandedOver();
        if (failures.empty()) {
            wait(pauses.before);
            if (std::optional<LinkFailure> failed = m_port.Write(frame.data(), frame.size()))
                failures.push_back(*failed);
            else
                wait(pauses.after);
        }
    }
    FailAll(failures);
    return HandOver::Sent;
}

LinkSession::HandOver LinkSession::WriteOrHandOver(const ModbusFrame& frame)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_enrolled.empty()) {
            m_frames.PutEchoed(frame);
            return HandOver::Queued;
        }
    }
    Exchange(requests::Echoed(frame), 0.002);
    return HandOver::Sent;
}

void LinkSession::ResetRunState()
{
    m_state.Reset();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_exchangeUser = LineUser::Transfer;
    m_lastClaim = LineUser::None;
    m_lostOnOpen.reset();
}

// ---- The busy rule ----------------------------------------------------------------------------------

bool AnyExchangeRunning() { return LinkSession::Instance().AnyExchangeRunning(); }

bool RefuseIfBusy(QWidget* owner)
{
    if (!AnyExchangeRunning())
        return false;
    ui::ShowMessageBox(owner, QStringLiteral("请先暂停数据交换线程！"));
    return true;
}

// ---- The start values -----------------------------------------------------------------------------

void ResetSerialPortGlobals()
{
    LinkSession& session = LinkSession::Instance();
    g_SerialPort.CloseComPort();
    g_SerialPort.ForgetOwedReplies();
    session.Frames().Clear();
    session.Frames().SetTuningFrame(ModbusFrame{});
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
    session.ResetRunState();
    SetScopeDataSink({});
}
