// The reply parser: waits for the reply to the request in flight, lets the matcher search the
// bytes read for it, keeps the link's bookkeeping (bad replies in a row, the limits, the reply
// and scope marks) and, on the classic path, delivers what the reply carries.
#include "link/serialport.h"

#include "core/outputlog.h"
#include "core/programstate.h"
#include "platform/clock.h"
#include "platform/handoff.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>

namespace {

std::mutex g_sinkMutex;
ScopeDataSink g_scopeSink;

void DeliverScopeData(const int16_t* samples, int count, int pointIndex)
{
    ScopeDataSink sink;
    {
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        sink = g_scopeSink;
    }
    if (sink) {
        sink(samples, count, pointIndex);
        return;
    }
    std::array<int16_t, 8> copy{};
    std::copy(samples, samples + count, copy.begin());
    platform::HandOffScope handOff;
    emit CLinkEvents::Instance()->scopeData(copy, count, pointIndex);
}

using Failure = LinkFailure;

// A failed read: what the kind's rule stops and says (nothing for a silent kind).
std::optional<Failure> OnReadFailure(ReplyKind kind)
{
    const ReplyKindInfo& row = ReplyKindInfoOf(kind);
    const FailureRule& rule = row.failure;
    if (!rule.readFailureBox)
        return std::nullopt;
    const LineStops stops = StopsOf(rule);
    return Failure{stops, rule.readFailureProgress, rule.readFailureBox, row.tab};
}

// What a read of the kind clears before it starts (the scope marks, the continuous samples).
void ClearReadMarks(const ReplyKindInfo& row)
{
    if (!row.scopeData)
        return;
    g_ScopeFrameFound = 0;
    if (row.noDataLength > 0)
        g_ScopeNoData = 0;
    if (row.clearsSamples)
        std::fill(std::begin(g_ContinuousSamples), std::end(g_ContinuousSamples), int16_t{0});
}

// The link's own bookkeeping of a matching reply.
void OnMatch(ReplyKind kind, const ReplyMatch& m)
{
    const ReplyKindInfo& row = ReplyKindInfoOf(kind);
    g_ErrorCount = 0;
    if (row.endsReplyPending)
        g_ReplyPending = 0;
    if (row.configures)
        g_ScopeConfigured = m.ack;
    if (row.scopeData)
        g_ScopeFrameFound = 1;
}

// The line a bad reply writes while every bad reply is logged.
void LogBadReply(const ReplyKindInfo& row)
{
    switch (row.checkLine) {
    case CheckLine::None: break;
    case CheckLine::Text: OutputMessage(QString::fromUtf8(row.checkText), row.tab); break;
    case CheckLine::WrittenRegister: {
        // The register of the request in flight.
        const unsigned reg = (g_ExpectedReply[2] << 8) | g_ExpectedReply[3];
        OutputMessage(QStringLiteral("写入：Fn_%1校验出错！").arg(reg, 0, 16), row.tab);
        break;
    }
    case CheckLine::ScopePoint:
        OutputMessage(QStringLiteral("索引号：%1校验出错！    第：%2包")
                          .arg(static_cast<int>(g_ScopePointIndex))
                          .arg(static_cast<int>(g_ScopeFrameCount)),
                      row.tab);
        break;
    }
}

// A bad reply: counted, and at the limit what the kind's rule stops and says.
std::optional<Failure> OnNoMatch(ReplyKind kind)
{
    const ReplyKindInfo& row = ReplyKindInfoOf(kind);
    const bool quietWrite = row.quietable && (g_QuietWriteErrors != 0 || g_PosCtrlActive != 0);
    if (g_LogCheckErrors == 1 && !quietWrite)
        LogBadReply(row);
    // A reply that is not counted cannot reach the limit either.
    if (quietWrite)
        return std::nullopt;
    const int count = g_ErrorCount.fetch_add(1) + 1;
    const int limit = row.fixedLimit > 0 ? row.fixedLimit : g_ErrorLimit.load();
    if (count < limit)
        return std::nullopt;
    const FailureRule& rule = row.failure;
    const LineStops stops = StopsOf(rule);
    Failure failure{stops, rule.progressAborted, rule.limitBox, row.tab};
    g_ErrorCount = 0;
    if (row.boxHiddenForPositionViews && g_PosCtrlActive == 1)
        failure.text = nullptr;
    return failure;
}

} // namespace

void SetScopeDataSink(ScopeDataSink sink)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_scopeSink = std::move(sink);
}

// ---- Deliveries: the link-state mirrors, written here only ------------------------------------------

void MirrorParamAdvance()
{
    g_ParamEntryIndex.fetch_add(1);
    AdvanceProgress(1);
}

void MirrorMonitorValue(int16_t value) { g_MonitorValue = value; }

void DeliverReadValue(int16_t value, int entryIndex, uint16_t reg)
{
    {
        platform::HandOffScope handOff;
        emit CLinkEvents::Instance()->paramValueRead(value, entryIndex);
    }
    g_LastReadValue = value;
    if (reg == 1 || reg == 0x2000 || reg == 0x3000)
        g_RatedSpeed = value;
    if (reg == 5 || reg == 0x2002 || reg == 0x3002)
        g_RatedCurrent = value / 100.0;
}

void MirrorIoBits(ReplyKind kind, uint8_t bits)
{
    if (kind == ReplyKind::Outputs01)
        g_IoOutputs = static_cast<uint8_t>(bits & 0x0F);
    else if (kind == ReplyKind::Inputs02)
        g_IoInputs = bits;
}

void DeliverScopeReply(ReplyKind kind, const ReplyMatch& m, int channels)
{
    if (kind == ReplyKind::Data42Single) {
        g_ScopeFrameCount.fetch_add(1);
        for (int c = 0; c < 4; ++c)
            g_ScopeSamples[c] = c < channels ? m.samples[c] : 0;
        const int16_t index = g_ScopePointIndex;
        DeliverScopeData(g_ScopeSamples, 4, index);
        const int16_t step = g_ScopeIndexStep;
        g_ScopePointIndex.fetch_add(step);
        AdvanceProgress(step);
    } else if (kind == ReplyKind::Data42Cont) {
        g_ScopeFrameCount.fetch_add(4);
        std::copy(m.samples, m.samples + 8, g_ContinuousSamples);
        DeliverScopeData(g_ContinuousSamples, 8, g_ScopePointIndex);
        g_ScopePointIndex.fetch_add(40);
    }
}

// ---- The port side -----------------------------------------------------------------------------------


namespace {

int LineMs(unsigned baud, int bytes) { return baud ? static_cast<int>((bytes * 11LL * 1000 + baud - 1) / baud) : 0; }

} // namespace

void CSerialPort::Send(const LinkRequest& request)
{
    const ReplyKind kind = request.expect.kind;
    const bool counted = ReplyLedger::Counts(kind);
    if (counted)
        AwaitQuietLine(kind);
    // Whatever is still queued belongs to an earlier request: it is never taken for this one.
    DropStaleInput();
    if (counted)
        m_ledger.Owe(request.expect);
    PublishExpectation(request);
    SendFrame(request.frame.data(), request.frame.size());
}

bool CSerialPort::ReadUntil(int& n, int need, const ReplyExpectation& expect, int budgetMs)
{
    const auto deadline = platform::ClockNow() + std::chrono::milliseconds(budgetMs);
    // Bytes of another kind (the echo of a frame sent without reading, a reply to an earlier
    // request of another kind) are no reply to a counted request: its wait goes on past them.
    const ReplyKindInfo& row = ReplyKindInfoOf(expect.kind);
    const bool counted = ReplyLedger::Counts(expect.kind);
    auto enough = [&] {
        if (n < need)
            return false;
        if (!counted)
            return true;
        ReplyRun run;
        CountReplies(expect, m_RxBuffer, n, run);
        return run.count > 0;
    };
    // After the caller's wait the reply is mostly there already: read first, wait only for what
    // is still missing. A read that leaves room in the buffer has taken all that was queued.
    bool drained = false;
    while (!enough() && n < SERIAL_RX_CAPACITY) {
        // A "no data yet" reply is shorter than a data reply: no need to wait out the budget for it.
        // Only a complete one counts: a data reply still arriving may hold the same two bytes.
        if (row.noDataLength > 0 && n >= row.noDataLength && MatchReply(expect, m_RxBuffer, n).noDataComplete)
            break;
        const int room = SERIAL_RX_CAPACITY - n;
        const int got = m_port->ReadAvailable(m_RxBuffer + n, room);
        if (got < 0)
            return false;
        n += got;
        drained = got < room;
        if (got > 0) {
            if (drained && n < need)
                PauseForBytes(need - n);
            continue;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - platform::ClockNow()).count();
        if (left <= 0)
            break;
        const int ready = m_port->WaitReadable(static_cast<int>(left));
        if (ready < 0)
            return false;
        drained = false;
    }
    // Take what else is queued already (stray replies travel with the one awaited).
    if (!drained && n < SERIAL_RX_CAPACITY) {
        const int got = m_port->ReadAvailable(m_RxBuffer + n, SERIAL_RX_CAPACITY - n);
        if (got > 0)
            n += got;
        else if (got < 0 && n < need)
            return false;
    }
    return true;
}

void CSerialPort::PauseForBytes(int missing) const
{
    const platform::LineSettings line = m_port->Current();
    if (line.baud == 0 || missing <= 1)
        return;
    // A character's shortest time on the line: start bit, data bits, parity, stop bits. The last
    // missing byte comes a byte time after the one before it at the earliest; a short reply (no
    // data yet) is seen at most four byte times (half a millisecond at most) late.
    const long long bits = 1 + line.dataBits + (line.parity == 'N' ? 0 : 1) + line.stopBits;
    const long long byteNs = bits * 1000000000LL / line.baud;
    const long long ns = std::min({(missing - 1) * byteNs, 4 * byteNs, 500000LL});
    if (ns >= 100000)
        platform::ClockSleepFor(std::chrono::nanoseconds(ns));
}

void CSerialPort::DropStaleInput()
{
    uint8_t stale[256];
    int n = 0;
    int got = 0;
    while (n < static_cast<int>(sizeof stale)) {
        got = m_port->ReadAvailable(stale + n, sizeof stale - n);
        if (got <= 0)
            break;
        n += got;
    }
    // A tty read that finds nothing has first waited for the bytes on their way into the queue:
    // nothing is left to discard. Otherwise (more than the buffer holds, a failed read) the rest goes.
    if (got != 0)
        m_port->DiscardInput();
    if (n > 0)
        m_ledger.PayStale(stale, n);
}

void CSerialPort::AwaitQuietLine(ReplyKind kind)
{
    if (!m_ledger.HasStrays(kind))
        return;
    const auto quiet = std::chrono::milliseconds(10 * (g_ReplyWaitBudgetMs.load() + LineMs(m_port->Current().baud, 8)));
    const auto end = platform::ClockNow() + 2 * quiet;
    auto quietEnd = platform::ClockNow() + quiet;
    uint8_t stale[256];
    while (m_port->IsOpen()) {
        const auto until = std::min(quietEnd, end);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - platform::ClockNow()).count();
        if (left <= 0)
            break;
        const int ready = m_port->WaitReadable(static_cast<int>(left));
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        if (m_port->ReadAvailable(stale, sizeof stale) < 0)
            break;
        quietEnd = platform::ClockNow() + quiet;
    }
    m_ledger.ClearStrays(kind);
}

ReplyMatch CSerialPort::SettleCountedReply(const ReplyExpectation& expect, int& n)
{
    const ReplyKind kind = expect.kind;
    const int owed = m_ledger.Owed(kind);
    ReplyRun run;
    CountReplies(expect, m_RxBuffer, n, run);
    // Replies still trickling in when the wait ends may go on coming after it: those are strays.
    bool quiet = true;
    if (run.count > 0 && run.count < owed) {
        // A late reply is followed by the replies to the requests sent after it: wait for them, at
        // most ten reply waits. One that never comes was lost.
        const int need = ReplyLength(expect);
        const auto wait = std::chrono::milliseconds(g_ReplyWaitBudgetMs.load() + LineMs(m_port->Current().baud, need));
        const auto end = platform::ClockNow() + 10 * wait;
        while (run.count < owed) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - platform::ClockNow()).count();
            if (left <= 0)
                break;
            const int ready = m_port->WaitReadable(static_cast<int>(left));
            if (ready < 0) {
                quiet = false;
                break;
            }
            if (ready == 0)
                continue;
            if (n == SERIAL_RX_CAPACITY) {
                // Keep what is still to be searched: a newer reply can only lie there.
                const int keep = n - run.next;
                std::memmove(m_RxBuffer, m_RxBuffer + run.next, static_cast<size_t>(keep));
                run.newest.position = -1;  // moved out of the buffer
                run.next = 0;
                n = keep;
            }
            const int got = m_port->ReadAvailable(m_RxBuffer + n, SERIAL_RX_CAPACITY - n);
            quiet = false;
            if (got <= 0)
                break;
            n += got;
            CountReplies(expect, m_RxBuffer, n, run);
        }
    }
    ReplyMatch result;
    if (run.count == 0)
        return result;  // nothing came: the reply is still owed (it may come late)
    // Every reply that came pays, garbled or not; what is still owed when the wait ended is given up.
    const int surplus = m_ledger.Pay(kind, run.count);
    if (run.count < owed)
        m_ledger.GiveUp(kind, quiet);
    // Only a reply that came alone, for the one request owed, is this request's. Among several the
    // newest need not be it: one owed to an earlier request may never have come whole (lost, or cut
    // across the end of its read) and a reply beyond those asked for take its place.
    if (surplus == 0 && run.count == 1 && owed == 1 && !run.newestGarbled)
        return run.newest;
    // Garbled, or one of several that cannot be told apart.
    if (run.complete > 0 && (surplus > 0 || run.count < owed || run.count > 1))
        result.outcome = ReplyMatch::Ambiguous;
    return result;
}

namespace {

// The failure rule's outcome goes to the owner of what it stops; the match says what.
void Settle(const CSerialPort& port, ReplyMatch& match, const std::optional<Failure>& failure)
{
    if (!failure)
        return;
    match.stopped = failure->stops;
    port.Fail(*failure);
}

} // namespace

ReplyMatch CSerialPort::ReadReply(const ReplyExpectation& expect)
{
    const ReplyKind kind = expect.kind;
    ClearReadMarks(ReplyKindInfoOf(kind));
    ReplyMatch match;
    if (kind == ReplyKind::None || !m_port->IsOpen())
        return match;

    // Wait until the expected number of bytes has been read, within the time budget. Bytes are
    // read as they come, never more than the buffer holds; the rest stays queued for the next call.
    const int need = ReplyLength(expect);
    std::memset(m_RxBuffer, 0, sizeof m_RxBuffer);
    int n = 0;
    if (!ReadUntil(n, need, expect, g_ReplyWaitBudgetMs.load() + LineMs(m_port->Current().baud, need))) {
        Settle(*this, match, OnReadFailure(kind));
        return match;
    }

    // A counted reply is settled against the replies owed (none owed: a request sent around the
    // ledger, taken as it comes).
    if (ReplyLedger::Counts(kind) && m_ledger.Owed(kind) > 0)
        match = SettleCountedReply(expect, n);
    else
        match = MatchReply(expect, m_RxBuffer, n);
    if (match.ackSeen >= 0)
        g_ScopeAckCode = match.ackSeen;
    if (match.outcome == ReplyMatch::NoData) {
        // The drive has no data yet: nothing delivered, nothing counted.
        g_ScopeNoData = 1;
        g_ScopeFrameFound = match.noDataComplete ? 1 : 0;
        return match;
    }
    // A reply that cannot be told to be this request's counts as a bad one.
    if (match.outcome == ReplyMatch::Matched)
        OnMatch(kind, match);
    else
        Settle(*this, match, OnNoMatch(kind));
    return match;
}

ReplyMatch CSerialPort::Exchange(const LinkRequest& request, double waitSeconds)
{
    Send(request);
    BusyWait(waitSeconds);
    return ReadReply(request.expect);
}

void CSerialPort::ReceiveReply()
{
    const ReplyExpectation expect = ExpectationFromLinkState();
    if (expect.kind == ReplyKind::None) {
        // A 0x42 call clears the scope marks even when the channel count leaves nothing to read.
        ClearReadMarks(ReplyKindInfoOf(ReplyKindFor(g_LastFunctionCode, g_ScopeMode, -1)));
        return;
    }
    const ReplyMatch m = ReadReply(expect);
    if (m.outcome != ReplyMatch::Matched)
        return;
    switch (ReplyKindInfoOf(expect.kind).delivery) {
    case Delivery::None: break;
    case Delivery::IoBits: MirrorIoBits(expect.kind, m.bits); break;
    case Delivery::ReadValue: {
        const int entry = g_ParamEntryIndex;
        MirrorParamAdvance();
        if (g_MonitorRunning == 1)
            MirrorMonitorValue(m.value);
        else
            DeliverReadValue(m.value, entry, expect.reg);
        break;
    }
    case Delivery::EntryAdvance: MirrorParamAdvance(); break;
    case Delivery::ScopeSamples: DeliverScopeReply(expect.kind, m, expect.channels); break;
    }
}
