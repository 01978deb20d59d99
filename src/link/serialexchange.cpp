// The exchange of one request and its reply on a serial device: the wait for the reply, the
// search of the bytes read, the ledger of replies owed and the bookkeeping of bad replies.
#include "link/serialexchange.h"

#include "core/outputlog.h"
#include "link/linkstate.h"
#include "link/portuse.h"
#include "link/runstate.h"
#include "platform/clock.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

namespace {

using Failure = LinkFailure;

// A failed read: what the kind's rule stops and says (nothing for a silent kind, unless the device
// has gone: a lost link stops every exchange whatever the kind).
std::optional<Failure> OnReadFailure(ReplyKind kind, bool gone)
{
    const ReplyKindInfo& row = ReplyKindInfoOf(kind);
    const FailureRule& rule = row.failure;
    if (!rule.readFailureBox && !gone)
        return std::nullopt;
    Failure failure{StopsOf(rule), rule.readFailureProgress, rule.readFailureBox, row.tab};
    failure.lost = gone;
    return failure;
}

// The line a bad reply writes while every bad reply is logged.
void LogBadReply(const ReplyKindInfo& row, const ReplyExpectation& expect)
{
    switch (row.checkLine) {
    case CheckLine::None: break;
    case CheckLine::Text: OutputMessage(QString::fromUtf8(row.checkText), row.tab); break;
    case CheckLine::WrittenRegister: {
        // The register of the write in flight, from its echo.
        const unsigned reg = (expect.header[2] << 8) | expect.header[3];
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

int LineMs(unsigned baud, int bytes) { return baud ? static_cast<int>((bytes * 11LL * 1000 + baud - 1) / baud) : 0; }

} // namespace

void CSerialExchange::ClearReadMarks(ReplyKind kind)
{
    const ReplyKindInfo& row = ReplyKindInfoOf(kind);
    if (!row.scopeData)
        return;
    g_ScopeFrameFound = 0;
    if (row.noDataLength > 0)
        g_ScopeNoData = 0;
    if (row.clearsSamples)
        std::fill(std::begin(g_ContinuousSamples), std::end(g_ContinuousSamples), int16_t{0});
}

void CSerialExchange::OnMatch(ReplyKind kind, const ReplyMatch& m)
{
    const ReplyKindInfo& row = ReplyKindInfoOf(kind);
    m_state.ForgetBadReplies();
    if (row.endsReplyPending)
        g_ReplyPending = 0;
    if (row.configures)
        g_ScopeConfigured = m.ack;
    if (row.scopeData)
        g_ScopeFrameFound = 1;
}

std::optional<LinkFailure> CSerialExchange::OnNoMatch(ReplyKind kind, const ReplyExpectation& expect)
{
    const ReplyKindInfo& row = ReplyKindInfoOf(kind);
    const bool quietWrite = row.quietable && (m_state.QuietWrites() || m_state.PositionViewsOpen());
    if (g_LogCheckErrors == 1 && !quietWrite)
        LogBadReply(row, expect);
    // A reply that is not counted cannot reach the limit either.
    if (quietWrite)
        return std::nullopt;
    const int count = m_state.CountBadReply();
    const int limit = row.fixedLimit > 0 ? row.fixedLimit : m_state.BadReplyLimit();
    if (count < limit)
        return std::nullopt;
    const FailureRule& rule = row.failure;
    Failure failure{StopsOf(rule), rule.progressAborted, rule.limitBox, row.tab};
    m_state.ForgetBadReplies();
    if (row.boxHiddenForPositionViews && m_state.PositionViewsOpen())
        failure.text = nullptr;
    return failure;
}

// ---- Before a request ------------------------------------------------------------------------------

void CSerialExchange::BeforeRequest(platform::SerialDevice& device, const ReplyExpectation& expect)
{
    const bool counted = ReplyLedger::Counts(expect.kind);
    if (counted)
        AwaitQuietLine(device, expect.kind);
    // Whatever is still queued belongs to an earlier request: it is never taken for this one.
    DropStaleInput(device);
    if (counted)
        m_ledger.Owe(expect);
}

// ---- The reply ----------------------------------------------------------------------------------------

bool CSerialExchange::ReadUntil(platform::SerialDevice& device, int& n, int need, const ReplyExpectation& expect,
                                int budgetMs)
{
    const auto deadline = platform::ClockNow() + std::chrono::milliseconds(budgetMs);
    // Bytes that are not the reply (the echo of a frame sent without reading, a late reply to an
    // earlier request) do not end the wait: a counted request waits for a reply of its kind, one
    // that names its request for itself (whole, or garbled only in its CRC).
    const ReplyKindInfo& row = ReplyKindInfoOf(expect.kind);
    const bool counted = ReplyLedger::Counts(expect.kind);
    auto enough = [&] {
        if (n < need)
            return false;
        if (!counted)
            return MatchReply(expect, m_rx, n).outcome == ReplyMatch::Matched || HasGarbledOwnReply(expect, m_rx, n);
        ReplyRun run;
        CountReplies(expect, m_rx, n, run);
        return run.count > 0;
    };
    // After the caller's wait the reply is mostly there already: read first, wait only for what
    // is still missing. A read that leaves room in the buffer has taken all that was queued.
    bool drained = false;
    while (!enough() && n < SERIAL_RX_CAPACITY) {
        // A "no data yet" reply is shorter than a data reply: no need to wait out the budget for it.
        // Only a complete one counts: a data reply still arriving may hold the same two bytes.
        if (row.noDataLength > 0 && n >= row.noDataLength && MatchReply(expect, m_rx, n).noDataComplete)
            break;
        const int room = SERIAL_RX_CAPACITY - n;
        const int got = device.ReadAvailable(m_rx + n, room);
        if (got < 0)
            return false;
        n += got;
        drained = got < room;
        if (got > 0) {
            if (drained && n < need)
                PauseForBytes(device, need - n);
            continue;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - platform::ClockNow()).count();
        if (left <= 0)
            break;
        const int ready = device.WaitReadable(static_cast<int>(left));
        if (ready < 0)
            return false;
        drained = false;
    }
    // Take what else is queued already (stray replies travel with the one awaited).
    if (!drained && n < SERIAL_RX_CAPACITY) {
        const int got = device.ReadAvailable(m_rx + n, SERIAL_RX_CAPACITY - n);
        if (got > 0)
            n += got;
        else if (got < 0 && n < need)
            return false;
    }
    return true;
}

void CSerialExchange::PauseForBytes(const platform::SerialDevice& device, int missing)
{
    const platform::LineSettings line = device.Current();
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

void CSerialExchange::DropStaleInput(platform::SerialDevice& device)
{
    uint8_t stale[256];
    int n = 0;
    int got = 0;
    while (n < static_cast<int>(sizeof stale)) {
        got = device.ReadAvailable(stale + n, sizeof stale - n);
        if (got <= 0)
            break;
        n += got;
    }
    // A tty read that finds nothing has first waited for the bytes on their way into the queue:
    // nothing is left to discard. Otherwise (more than the buffer holds, a failed read) the rest goes.
    if (got != 0)
        device.DiscardInput();
    if (n > 0)
        m_ledger.PayStale(stale, n);
}

void CSerialExchange::AwaitQuietLine(platform::SerialDevice& device, ReplyKind kind)
{
    if (!m_ledger.HasStrays(kind))
        return;
    const auto quiet = std::chrono::milliseconds(10 * (g_ReplyWaitBudgetMs.load() + LineMs(device.Current().baud, 8)));
    const auto end = platform::ClockNow() + 2 * quiet;
    auto quietEnd = platform::ClockNow() + quiet;
    uint8_t stale[256];
    while (device.IsOpen()) {
        const auto until = std::min(quietEnd, end);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - platform::ClockNow()).count();
        if (left <= 0)
            break;
        const int ready = device.WaitReadable(static_cast<int>(left));
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        if (device.ReadAvailable(stale, sizeof stale) < 0)
            break;
        quietEnd = platform::ClockNow() + quiet;
    }
    m_ledger.ClearStrays(kind);
}

ReplyMatch CSerialExchange::SettleCountedReply(platform::SerialDevice& device, const ReplyExpectation& expect, int& n)
{
    const ReplyKind kind = expect.kind;
    const int owed = m_ledger.Owed(kind);
    ReplyRun run;
    CountReplies(expect, m_rx, n, run);
    // Replies still trickling in when the wait ends may go on coming after it: those are strays.
    bool quiet = true;
    if (run.count > 0 && run.count < owed) {
        // A late reply is followed by the replies to the requests sent after it: wait for them, at
        // most ten reply waits. One that never comes was lost.
        const int need = ReplyLength(expect);
        const auto wait = std::chrono::milliseconds(g_ReplyWaitBudgetMs.load() + LineMs(device.Current().baud, need));
        const auto end = platform::ClockNow() + 10 * wait;
        while (run.count < owed) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - platform::ClockNow()).count();
            if (left <= 0)
                break;
            const int ready = device.WaitReadable(static_cast<int>(left));
            if (ready < 0) {
                quiet = false;
                break;
            }
            if (ready == 0)
                continue;
            if (n == SERIAL_RX_CAPACITY) {
                // Keep what is still to be searched: a newer reply can only lie there.
                const int keep = n - run.next;
                std::memmove(m_rx, m_rx + run.next, static_cast<size_t>(keep));
                run.newest.position = -1;  // moved out of the buffer
                run.next = 0;
                n = keep;
            }
            const int got = device.ReadAvailable(m_rx + n, SERIAL_RX_CAPACITY - n);
            quiet = false;
            if (got <= 0)
                break;
            n += got;
            CountReplies(expect, m_rx, n, run);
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

ReplyMatch CSerialExchange::ReadReply(platform::SerialDevice& device, const ReplyExpectation& expect)
{
    const ReplyKind kind = expect.kind;
    ClearReadMarks(kind);
    ReplyMatch match;
    if (kind == ReplyKind::None || !device.IsOpen())
        return match;

    // Wait until the reply has been read, within the time budget. Bytes are read as they come,
    // never more than the buffer holds; the rest stays queued for the next call.
    const int need = ReplyLength(expect);
    std::memset(m_rx, 0, sizeof m_rx);
    int n = 0;
    if (!ReadUntil(device, n, need, expect, g_ReplyWaitBudgetMs.load() + LineMs(device.Current().baud, need))) {
        match.failure = OnReadFailure(kind, device.Gone());
        if (match.failure)
            match.stopped = match.failure->stops;
        return match;
    }

    // A counted reply is settled against the replies owed (none owed: a request sent around the
    // ledger, taken as it comes).
    if (ReplyLedger::Counts(kind) && m_ledger.Owed(kind) > 0)
        match = SettleCountedReply(device, expect, n);
    else
        match = MatchReply(expect, m_rx, n);
    if (match.ackSeen >= 0)
        g_ScopeAckCode = match.ackSeen;
    if (match.outcome == ReplyMatch::NoData) {
        // The drive has no data yet: nothing delivered, nothing counted.
        g_ScopeNoData = 1;
        g_ScopeFrameFound = match.noDataComplete ? 1 : 0;
        return match;
    }
    // A reply that cannot be told to be this request's counts as a bad one.
    if (match.outcome == ReplyMatch::Matched) {
        OnMatch(kind, match);
    } else if ((match.failure = OnNoMatch(kind, expect))) {
        match.stopped = match.failure->stops;
    }
    return match;
}
