/*
 * Turns a snapshot of the scope settings into a configuration plan and drives the acquisition
 * worker that carries it out. BuildScopeRunPlan encodes the settings into the 0x41 frame, the
 * reply header to expect, the trigger level and optional step and limit values, without touching
 * any state. Start applies the plan to the link and launches Run on a CPortWorker thread. Run
 * waits for the drive to settle, then loops single or continuous passes: each pass configures the
 * drive until it acknowledges, then requests data. TakeSamples sends each matched sample set to
 * the shared processor and mirrors the run marks into the link. When the loop ends, the line is
 * released and, in single mode, the progress window is closed.
 */
#include "scope/scopeacquisition.h"

#include "core/programstate.h"
#include "core/progressstate.h"
#include "link/linksession.h"
#include "scope/scopestate.h"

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
    // A NaN compares unequal to itself, so NaN maps to 0. Out-of-range values clamp to the int32
    // ends, and anything else truncates toward zero.
    if (!(v == v))
        return 0;
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(std::trunc(v));
}

// Over a link that cannot send, a request's reply is still read (nothing comes).
LinkSession::Sending Sending()
{
    // Frames are written only on a connected serial link; every other link still goes through the
    // exchange, which only reads.
    return g_LinkType == 0 && g_SerialConnected == 1 ? LinkSession::Sending::Write : LinkSession::Sending::ReadOnly;
}

} // namespace

std::optional<int> LookupRetryLimit(const QString& text)
{
    // Only these exact texts are accepted, so for example "11" or " 5" give nothing.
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
    // The index in this table is the delay code, so "375us" gives 3 and "1ms" gives 8.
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
        // The product is formed in 64 bits, so a large trigger value times 8192 cannot overflow,
        // and integer division truncates toward zero. For example, a value of 1500 at a rated
        // speed of 3000 gives −4096.
        const long long q = (-static_cast<long long>(triggerValue) * 8192LL) / ratedSpeed;
        return Saturate(static_cast<double>(q));
    }
    if (kind == SCOPE_KIND_CURRENT) {
        if (ratedCurrent == 0.0)
            return std::nullopt;
        // Division is in floating point and Saturate truncates the result. For example, 2 at a
        // rated current of 4.0 gives 4096.
        return Saturate(static_cast<double>(triggerValue) * 8192.0 / ratedCurrent);
    }
    return std::nullopt;
}

ScopeRunPlan BuildScopeRunPlan(const ScopeSettings& s, int station, int32_t previousLevel, int ratedSpeed,
                               double ratedCurrent)
{
    ScopeRunPlan plan;
    // Any mode other than 1 counts as single mode, 0.
    plan.mode = s.mode == 1 ? 1 : 0;
    // The previous level is kept unless a speed or current trigger source below replaces it.
    plan.triggerLevel = previousLevel;
    plan.indexStep = LookupIndexStep(s.indexStep);
    plan.errorLimit = LookupRetryLimit(s.retryLimit);
    std::array<uint8_t, 22>& f = plan.frame;
    f[0] = static_cast<uint8_t>(station);
    f[1] = 0x41;
    const std::optional<ScopeSamplePeriod> period = LookupSamplePeriod(s.samplePeriod);

    if (plan.mode == 1) {
        plan.channelCount = 2;
        // Continuous mode falls back to a limit of 50 when the text names no limit, while single
        // mode keeps the link's earlier limit.
        if (!plan.errorLimit)
            plan.errorLimit = 50;
        f[2] = s.contType == QStringLiteral("弦波") ? 1 : 0;
        f[3] = s.contTarget == QStringLiteral("电流") ? 1 : 0;
        f[4] = s.contAxis == QStringLiteral("2#轴") ? 1 : 0;
        f[5] = 0;
        plan.frameLength = AppendCRC16(f.data(), 6);
        // The expected reply echoes the station and 0x41, with a channel count of 0 in continuous
        // mode.
        plan.expectedHeader = {f[0], 0x41, 0, 0};
        return plan;
    }

    // Outside standard trigger mode, bytes 2 to 9 stay zero, so no trigger is sent.
    if (s.triggerMode == QStringLiteral("标准")) {
        uint8_t trigger = 0x80;
        if (s.triggerEdge == QStringLiteral("上升沿"))
            trigger |= 0x20;
        static const char* const sources[] = {"通道1", "通道2", "通道3", "通道4"};
        // The source index goes into the low two bits, and channel 1 adds nothing. For example, a
        // rising edge on channel 3 gives 0x80 | 0x20 | 2 = 0xA2.
        for (int ch = 1; ch < 4; ++ch)
            if (s.triggerSource == QString::fromUtf8(sources[ch]))
                trigger |= static_cast<uint8_t>(ch);
        const int source = trigger & 0x03;
        const std::optional<ScopeChannelItem> item = LookupChannelItem(s.channel[source].item);
        if (item && item->kind == SCOPE_KIND_SPEED) {
            // A zero rating stops the build here, leaving frameLength at 0, so the caller can
            // report the error instead of starting.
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
        // The level is sent high byte first in two's complement, so −4096 goes out as FF FF F0 00.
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
    // Enabled channels are packed into consecutive code slots in channel order, so enabling
    // channels 2 and 4 puts them in slots 0 and 1 with n = 2.
    for (int ch = 0; ch < 4; ++ch) {
        if (!s.channel[ch].enabled)
            continue;
        const std::optional<ScopeChannelItem> item = LookupChannelItem(s.channel[ch].item);
        // An enabled channel whose item text is unknown still takes a slot, with code 0.
        const uint16_t code = item ? item->code : 0;
        f[12 + 2 * n] = static_cast<uint8_t>(code >> 8);
        f[13 + 2 * n] = static_cast<uint8_t>(code);
        ++n;
    }
    f[11] = static_cast<uint8_t>(n);
    plan.channelCount = n;
    // The CRC goes after the 12 + 2n bytes built so far, and frameLength holds the length
    // AppendCRC16 returns.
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
    LinkSession& link = LinkSession::Instance();
    // The parser's scope inputs, marks and count start afresh; the index step of the run before
    // stays when the plan names none.
    link.StartScopeRun(plan.mode, plan.channelCount, plan.indexStep);
    if (plan.errorLimit)
        link.LimitBadReplies(*plan.errorLimit);
    g_ScopePointCount = pointCount;
    // The step is fixed here, before the thread starts, so the worker does not read the global
    // while the run is under way.
    const int indexStep = plan.indexStep.value_or(g_ScopeIndexStep.load());
    return m_worker.Start([this, plan, pointCount, indexStep] { Run(plan, pointCount, indexStep); });
}

void CScopeAcquisition::Stop() { m_worker.Stop(CPortWorker::kJoinGuardMs); }

void CScopeAcquisition::Run(ScopeRunPlan plan, int pointCount, int indexStep)
{
    // Every run begins with fresh marks, so nothing from an earlier run is carried into it.
    m_run = RunState{plan.mode, plan.channelCount, indexStep, {}};
    const int mode = plan.mode;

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
    // However the loop ended (record complete, stop, retry limit, port closed), the scope is idle.
    LinkSession::Instance().Release(LineUser::Scope);
    if (mode == 0)
        EndProgress();
}

void CScopeAcquisition::Configure(const ScopeRunPlan& plan, double waitSeconds)
{
    ModbusFrame frame;
    // The plan's fixed-size array is copied into a ModbusFrame, trimmed to frameLength.
    std::copy(plan.frame.begin(), plan.frame.begin() + plan.frameLength, frame.bytes);
    frame.length = plan.frameLength;
    uint8_t header[4];
    std::copy(plan.expectedHeader.begin(), plan.expectedHeader.end(), header);
    const ReplyMatch m = LinkSession::Instance().Exchange(requests::ScopeConfig(frame, plan.mode, header), waitSeconds,
                                                          Sending());
    // The last ack code is kept whenever one was seen, even when the reply did not match.
    if (m.ackSeen >= 0)
        m_run.marks.ackCode = m.ackSeen;
    // A refusal (0x43) leaves the run unconfigured: the frame goes again next pass.
    if (m.outcome == ReplyMatch::Matched)
        m_run.marks.configured = m.ack;
}

ReplyMatch CScopeAcquisition::RequestData()
{
    const LinkRequest request = requests::ScopeData(m_run.mode, static_cast<uint8_t>(g_StationNumber.load()),
                                                    m_run.marks.pointIndex, m_run.channels);
    // The data exchange waits only 1 ms for a reply, and the worker loop simply asks again on the
    // next pass.
    const ReplyMatch m = LinkSession::Instance().Exchange(request, 0.001, Sending());
    if (m.outcome == ReplyMatch::Matched)
        TakeSamples(m);
    return m;
}

void CScopeAcquisition::TakeSamples(const ReplyMatch& m)
{
    ScopeRunMarks& marks = m_run.marks;
    if (m_run.mode == 0) {
        ++marks.frameCount;
        int16_t samples[4] = {};
        // Only the run's channels are copied; the other slots stay 0 while the processor still
        // gets four values.
        for (int c = 0; c < 4 && c < m_run.channels; ++c)
            samples[c] = m.samples[c];
        m_processor->ProcessSet(samples, 4, marks.pointIndex);
        // The index is kept as int16_t and advances by the run's step, with progress moving by the
        // same amount.
        marks.pointIndex = static_cast<int16_t>(marks.pointIndex + m_run.indexStep);
        AdvanceProgress(m_run.indexStep);
    } else {
        // Each continuous reply counts as four frames and carries eight samples.
        marks.frameCount = static_cast<int16_t>(marks.frameCount + 4);
        // A completed continuous window restarts the counts with it.
        if (m_processor->ProcessSet(m.samples, 8, marks.pointIndex)) {
            marks.frameCount = 0;
            marks.pointIndex = 0;
        }
        // After a window completes, the counts reset and then this +40 applies, so the next index
        // is 40, not 0.
        marks.pointIndex = static_cast<int16_t>(marks.pointIndex + 40);
    }
    LinkSession::Instance().MirrorScopeRun(marks);
}

void CScopeAcquisition::RunSinglePass(const ScopeRunPlan& plan, int pointCount)
{
    LinkSession& link = LinkSession::Instance();
    if (m_run.marks.configured == 0) {
        // A configure attempt is made on every pass until the drive acknowledges, followed by a 2
        // ms pause either way.
        Configure(plan, 0.002);
        if (m_run.marks.configured == 1)
            SetProgressText(QStringLiteral("0x41指令配置成功！等待触发信号......"));
        BusyWait(0.002);
    }
    // Until the drive acknowledges, the pass sends no data request.
    if (m_run.marks.configured != 1)
        return;
    if (RequestData().outcome == ReplyMatch::Matched)
        SetProgressText(QStringLiteral("示波器正在读取数据......"));
    // The record is complete once the index passes N. For example, with N = 1000 and a step of 1,
    // the request at index 1000 leaves the index at 1001.
    if (m_run.marks.pointIndex > pointCount) {
        link.Release(LineUser::Scope);  // the record is complete
        EndProgress();
    }
    BusyWait(0.002);
    // Closing the view or asking to stop also closes the progress window, while the outer loop
    // ends the thread.
    if (g_ScopeViewClosed == 1)
        EndProgress();
    if (m_worker.StopRequested())
        EndProgress();
}

void CScopeAcquisition::RunContinuousPass(const ScopeRunPlan& plan)
{
    if (m_run.marks.configured == 0) {
        Configure(plan, 0.001);
        // Continuous mode pauses 20 ms after each configure attempt, longer than single mode's 2
        // ms.
        BusyWait(0.02);
    }
    if (m_run.marks.configured != 1)
        return;
    RequestData();
}

void ResetScopeAcquisitionGlobals()
{
    // Only the three globals defined above are reset; s_startDelaySeconds keeps its value.
    g_TriggerLevel = 0;
    g_ScopePointCount = 0;
    g_ScopeViewClosed = 0;
}
