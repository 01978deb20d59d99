#include "scope/scopeacquisition.h"

#include "core/programstate.h"
#include "core/progressstate.h"
#include "link/linksession.h"
#include "scope/scopestate.h"
#include "scope/scopetuning.h"

#include <chrono>
#include <cmath>
#include <limits>


std::atomic<int32_t> g_TriggerLevel{0};
std::atomic<int> g_ScopePointCount{0};
std::atomic<int> g_ScopeViewClosed{0};

std::atomic<double> CScopeAcquisition::s_startDelaySeconds{1.0};

namespace {

int32_t Saturate(double v)
{
    if (!(v == v))
        return 0;
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(std::trunc(v));
}

bool LinkCanSend() { return g_LinkType == 0 && g_SerialConnected == 1; }

// A queued frame of another view between two polls: wait, send whatever its axis mode, wait.
void DrainQueuedFrameShort()
{
    QueuedFrameSlot::Frame frame;
    bool any = false;
    while (g_QueuedFrame.Take(frame)) {
        any = true;
        BusyWait(0.02);
        g_SerialPort.SendFrame(frame.bytes, frame.length);
    }
    if (any)
        BusyWait(0.02);
}

// The same before a configuration attempt, each frame by its axis mode.
void DrainQueuedFrameFull()
{
    if (DrainQueuedFrame() > 0)
        BusyWait(0.02);
}

} // namespace

std::optional<int> LookupRetryLimit(const QString& text)
{
    static const int limits[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 25, 30, 35, 40, 45, 50};
    for (int limit : limits)
        if (text == QString::number(limit))
            return limit;
    return std::nullopt;
}

std::optional<int> LookupTriggerDelay(const QString& text)
{
    static const char* const delays[] = {"None", "125us", "250us", "375us", "500us",
                                         "625us", "750us", "875us", "1ms"};
    for (int code = 0; code < 9; ++code)
        if (text == QLatin1String(delays[code]))
            return code;
    return std::nullopt;
}

std::optional<int32_t> TriggerLevelFor(int triggerValue, int kind, int ratedSpeed, double ratedCurrent)
{
    if (kind == SCOPE_KIND_SPEED) {
        if (ratedSpeed == 0)
            return std::nullopt;
        const long long q = (-static_cast<long long>(triggerValue) * 8192LL) / ratedSpeed;
        return Saturate(static_cast<double>(q));
    }
    if (kind == SCOPE_KIND_CURRENT) {
        if (ratedCurrent == 0.0)
            return std::nullopt;
        return Saturate(static_cast<double>(triggerValue) * 8192.0 / ratedCurrent);
    }
    return std::nullopt;
}

ScopeRunPlan BuildScopeRunPlan(const ScopeSettings& s, int station, int32_t previousLevel, int ratedSpeed,
                               double ratedCurrent)
{
    ScopeRunPlan plan;
    plan.mode = s.mode == 1 ? 1 : 0;
    plan.triggerLevel = previousLevel;
    plan.indexStep = LookupIndexStep(s.indexStep);
    plan.errorLimit = LookupRetryLimit(s.retryLimit);
    std::array<uint8_t, 22>& f = plan.frame;
    f[0] = static_cast<uint8_t>(station);
    f[1] = 0x41;
    const std::optional<ScopeSamplePeriod> period = LookupSamplePeriod(s.samplePeriod);

    if (plan.mode == 1) {
        plan.channelCount = 2;
        if (!plan.errorLimit)
            plan.errorLimit = 50;
        f[2] = s.contType == QStringLiteral("弦波") ? 1 : 0;
        f[3] = s.contTarget == QStringLiteral("电流") ? 1 : 0;
        f[4] = s.contAxis == QStringLiteral("2#轴") ? 1 : 0;
        f[5] = 0;
        plan.frameLength = AppendCRC16(f.data(), 6);
        plan.expectedHeader = {f[0], 0x41, 0, 0};
        return plan;
    }

    if (s.triggerMode == QStringLiteral("标准")) {
        uint8_t trigger = 0x80;
        if (s.triggerEdge == QStringLiteral("上升沿"))
            trigger |= 0x20;
        static const char* const sources[] = {"通道1", "通道2", "通道3", "通道4"};
        for (int ch = 1; ch < 4; ++ch)
            if (s.triggerSource == QString::fromUtf8(sources[ch]))
                trigger |= static_cast<uint8_t>(ch);
        const int source = trigger & 0x03;
        const std::optional<ScopeChannelItem> item = LookupChannelItem(s.channel[source].item);
        if (item && item->kind == SCOPE_KIND_SPEED) {
            if (ratedSpeed == 0) {
                plan.result = ScopeRunPlan::RatedSpeedZero;
                return plan;
            }
        } else if (item && item->kind == SCOPE_KIND_CURRENT) {
            if (ratedCurrent == 0.0) {
                plan.result = ScopeRunPlan::RatedCurrentZero;
                return plan;
            }
        }
        if (item)
            if (const std::optional<int32_t> level = TriggerLevelFor(s.triggerValue, item->kind, ratedSpeed, ratedCurrent))
                plan.triggerLevel = *level;
        const uint32_t level = static_cast<uint32_t>(plan.triggerLevel);
        f[2] = trigger;
        f[4] = static_cast<uint8_t>(level >> 24);
        f[5] = static_cast<uint8_t>(level >> 16);
        f[6] = static_cast<uint8_t>(level >> 8);
        f[7] = static_cast<uint8_t>(level);
        f[9] = static_cast<uint8_t>(LookupTriggerDelay(s.triggerDelay).value_or(0));
    }
    f[10] = period ? period->code : 0;
    int n = 0;
    for (int ch = 0; ch < 4; ++ch) {
        if (!s.channel[ch].enabled)
            continue;
        const std::optional<ScopeChannelItem> item = LookupChannelItem(s.channel[ch].item);
        const uint16_t code = item ? item->code : 0;
        f[12 + 2 * n] = static_cast<uint8_t>(code >> 8);
        f[13 + 2 * n] = static_cast<uint8_t>(code);
        ++n;
    }
    f[11] = static_cast<uint8_t>(n);
    plan.channelCount = n;
    plan.frameLength = AppendCRC16(f.data(), 12 + 2 * n);
    plan.expectedHeader = {f[0], 0x41, static_cast<uint8_t>(n), 0};
    return plan;
}

int BuildScopeDataRequest(int mode, int station, int index, uint8_t* out)
{
    const ModbusFrame f = frames::ScopeDataRequest(mode, static_cast<uint8_t>(station), index);
    std::copy(f.begin(), f.end(), out);
    return f.size();
}

// ---- The worker ---------------------------------------------------------------------------------

CScopeAcquisition::CScopeAcquisition(std::shared_ptr<CScopeProcessor> processor)
    : m_processor(std::move(processor)), m_worker(LineUser::Scope)
{
}

CScopeAcquisition::~CScopeAcquisition() { Stop(); }

bool CScopeAcquisition::Start(const ScopeRunPlan& plan, int pointCount)
{
    // A run told to stop is waited for; one still running is not replaced.
    if (m_worker.Running() && (!m_worker.StopRequested() || !m_worker.Wait(CPortWorker::kJoinGuardMs)))
        return false;
    g_ScopeMode = plan.mode;
    g_ScopeChannelCount = plan.channelCount;
    if (plan.indexStep)
        g_ScopeIndexStep = static_cast<int16_t>(*plan.indexStep);
    if (plan.errorLimit)
        g_ErrorLimit = static_cast<int16_t>(*plan.errorLimit);
    g_ScopePointCount = pointCount;
    g_ScopeAckCode = 0;
    g_ScopeConfigured = 0;
    g_ScopeFrameCount = 0;
    g_ScopePointIndex = 0;
    g_ErrorCount = 0;
    g_LastFunctionCode = 0x41;
    return m_worker.Start([this, plan, pointCount] { Run(plan, pointCount); });
}

void CScopeAcquisition::Stop() { m_worker.Stop(CPortWorker::kJoinGuardMs); }

void CScopeAcquisition::Run(ScopeRunPlan plan, int pointCount)
{
    std::shared_ptr<CScopeProcessor> processor = m_processor;
    const int mode = plan.mode;
    SetScopeDataSink([processor, mode](const int16_t* samples, int count, int pointIndex) {
        // A completed continuous window restarts the link's counts with it.
        if (processor->ProcessSet(samples, count, pointIndex) && mode == 1) {
            g_ScopeFrameCount = 0;
            g_ScopePointIndex = 0;
        }
    });

    // The drive settles before the first frame; a stop ends the wait.
    const auto settleEnd = std::chrono::steady_clock::now() +
                           std::chrono::duration<double>(s_startDelaySeconds.load());
    while (!m_worker.StopRequested() && std::chrono::steady_clock::now() < settleEnd)
        BusyWait(std::min(0.01, std::chrono::duration<double>(settleEnd - std::chrono::steady_clock::now()).count()));

    while (m_worker.KeepRunning()) {
        if (mode == 0)
            RunSinglePass(plan, pointCount);
        else
            RunContinuousPass(plan);
    }
    SetScopeDataSink({});
    // However the loop ended (record complete, stop, retry limit, port closed), the scope is idle.
    LinkSession::Instance().Release(LineUser::Scope);
    if (mode == 0)
        EndProgress();
}

void CScopeAcquisition::SendConfig(const ScopeRunPlan& plan)
{
    if (!LinkCanSend())
        return;
    ModbusFrame frame;
    std::copy(plan.frame.begin(), plan.frame.begin() + plan.frameLength, frame.bytes);
    frame.length = plan.frameLength;
    uint8_t header[4];
    std::copy(plan.expectedHeader.begin(), plan.expectedHeader.end(), header);
    g_SerialPort.Send(requests::ScopeConfig(frame, plan.mode, header));
}

void CScopeAcquisition::SendRequest(int mode)
{
    const LinkRequest request =
        requests::ScopeData(mode, static_cast<uint8_t>(g_StationNumber.load()), g_ScopePointIndex, g_ScopeChannelCount);
    if (LinkCanSend())
        g_SerialPort.Send(request);
    else
        PublishExpectation(request);
}

void CScopeAcquisition::RunSinglePass(const ScopeRunPlan& plan, int pointCount)
{
    if (g_ScopeConfigured == 0) {
        DrainQueuedFrameFull();
        SendConfig(plan);
        BusyWait(0.002);
        g_SerialPort.ReceiveReply();
        if (g_ReplyPending == 0 && g_ScopeConfigured == 1)
            SetProgressText(QStringLiteral("0x41指令配置成功！等待触发信号......"));
        BusyWait(0.002);
    }
    if (g_ScopeConfigured != 1)
        return;
    DrainQueuedFrameShort();
    SendRequest(0);
    BusyWait(0.001);
    g_SerialPort.ReceiveReply();
    if (g_ScopeFrameFound == 1 && g_ScopeNoData == 0)
        SetProgressText(QStringLiteral("示波器正在读取数据......"));
    if (g_ScopePointIndex > pointCount) {
        LinkSession::Instance().Release(LineUser::Scope);  // the record is complete
        EndProgress();
    }
    BusyWait(0.002);
    if (g_ScopeViewClosed == 1)
        EndProgress();
    if (g_TuningPending == 1) {
        SendTuningFrame();
        BusyWait(0.002);
        g_SerialPort.ReceiveReply();
        BusyWait(0.001);
        g_LastFunctionCode = 0x41;
        g_TuningPending = 0;
    }
    if (m_worker.StopRequested())
        EndProgress();
}

void CScopeAcquisition::RunContinuousPass(const ScopeRunPlan& plan)
{
    if (g_ScopeConfigured == 0) {
        SendConfig(plan);
        BusyWait(0.001);
        g_SerialPort.ReceiveReply();
        BusyWait(0.02);
    }
    if (g_ScopeConfigured != 1)
        return;
    DrainQueuedFrameShort();
    SendRequest(1);
    BusyWait(0.001);
    g_SerialPort.ReceiveReply();
}

void ResetScopeAcquisitionGlobals()
{
    g_TriggerLevel = 0;
    g_ScopePointCount = 0;
    g_ScopeViewClosed = 0;
}
