/*
 * Decides whether received bytes hold the reply a request expects, and keeps count of replies owed
 * per reply kind. Each kind has one row in kReplyKinds, holding the protocol layout (function,
 * length, matcher) and what the program does with it (header slot, tab, delivery, failure rule).
 * The requests namespace builds a frame together with its ReplyExpectation. PublishExpectation
 * writes that expectation into the link-state globals, and ExpectationFromLinkState rebuilds it
 * from them, so the reading side can match without the request object. ReplyLedger, guarded by one
 * mutex, moves counts between owed, strays, surplus and unaccounted as replies are paid, given up
 * or found late.
 */
#include "link/exchange.h"

#include "link/linkstate.h"

#include <algorithm>
#include <iterator>

namespace {

// True when the two bytes after the covered bytes at p hold CalcCRC16 of those bytes, low byte
// first. For example, covered 4 at p 0 needs n of at least 6. False when those bytes run past n.
bool CrcAt(const uint8_t* b, int n, int p, int covered)
{
    if (p + covered + 2 > n)
        return false;
    const uint16_t crc = CalcCRC16(b + p, covered);
    return b[p + covered] == (crc & 0xFF) && b[p + covered + 1] == (crc >> 8);
}

// Big-endian and signed: bytes FF FE give -2.
int16_t Word(const uint8_t* b) { return static_cast<int16_t>((b[0] << 8) | b[1]); }

// Bounds-checked, so a matcher never reads past n and simply fails on a reply cut short.
bool ByteAt(const uint8_t* b, int n, int p, int i, uint8_t want) { return p + i < n && b[p + i] == want; }

// ---- The matchers, one a layout --------------------------------------------------------------------

bool MatchNothing(const ReplyExpectation&, const uint8_t*, int, int, ReplyMarks&, ReplyMatch&) { return false; }

// 0x01/0x02: station fn 0x01 status CRC.
bool MatchStatus(const ReplyExpectation& e, const uint8_t* b, int n, int p, ReplyMarks&, ReplyMatch& m)
{
    // Layout: station header[0], function header[1], byte count 1, one status byte, and a CRC over
    // 4 bytes, which makes the 6 bytes of the row's length.
    const uint8_t* h = e.header;
    if (!ByteAt(b, n, p, 0, h[0]) || !ByteAt(b, n, p, 1, h[1]) || !ByteAt(b, n, p, 2, 0x01) || !CrcAt(b, n, p, 4))
        return false;
    m.bits = b[p + 3];
    return true;
}

// 0x03: station 0x03 count value(2) CRC.
bool MatchRead(const ReplyExpectation& e, const uint8_t* b, int n, int p, ReplyMarks&, ReplyMatch& m)
{
    // The count byte must be twice the register count in header[2]. ReadRegister puts 1 there, so
    // the count is 2 and the reply is 7 bytes.
    const uint8_t* h = e.header;
    if (!ByteAt(b, n, p, 0, h[0]) || !ByteAt(b, n, p, 1, h[1]) || !ByteAt(b, n, p, 2, static_cast<uint8_t>(2 * h[2])) ||
        !CrcAt(b, n, p, 5))
        return false;
    m.value = Word(b + p + 3);
    return true;
}

// 0x06: the request repeated.
bool MatchEcho(const ReplyExpectation& e, const uint8_t* b, int n, int p, ReplyMarks&, ReplyMatch&)
{
    // All 8 bytes are compared, the request's CRC included, so no CRC needs computing.
    for (int i = 0; i < 8; ++i)
        if (!ByteAt(b, n, p, i, e.header[i]))
            return false;
    return true;
}

// 0x41: station 0x41|0x43, then bytes 2-3 and the CRC (single) or four bytes and the CRC (continuous).
bool MatchConfigAck(const ReplyExpectation& e, const uint8_t* b, int n, int p, ReplyMarks& marks, ReplyMatch& m)
{
    // A function byte equal to header[1] is an ack (1), 0x43 a refusal (0). marks.ack is written
    // before the caller checks the CRC, so MatchReply reports the last ack byte seen even when no
    // position matched whole.
    if (!ByteAt(b, n, p, 0, e.header[0]) || p + 1 >= n)
        return false;
    if (b[p + 1] == e.header[1])
        m.ack = 1;
    else if (b[p + 1] == 0x43)
        m.ack = 0;
    else
        return false;
    marks.ack = m.ack;
    return true;
}

// 6 bytes: bytes 2 and 3 must repeat the request's, then a CRC over 4 bytes.
bool MatchConfigSingle(const ReplyExpectation& e, const uint8_t* b, int n, int p, ReplyMarks& marks, ReplyMatch& m)
{
    return MatchConfigAck(e, b, n, p, marks, m) && ByteAt(b, n, p, 2, e.header[2]) && ByteAt(b, n, p, 3, e.header[3]) &&
           CrcAt(b, n, p, 4);
}

// 8 bytes: bytes 2 to 5 are not compared, only covered by the CRC.
bool MatchConfigCont(const ReplyExpectation& e, const uint8_t* b, int n, int p, ReplyMarks& marks, ReplyMatch& m)
{
    return MatchConfigAck(e, b, n, p, marks, m) && CrcAt(b, n, p, 6);
}

// Single-mode 0x42: station 0x42 index(2) k samples CRC; no data yet: station 0x44 index(2) CRC.
bool MatchDataSingle(const ReplyExpectation& e, const uint8_t* b, int n, int p, ReplyMarks& marks, ReplyMatch& m)
{
    const uint8_t* h = e.header;
    if (!ByteAt(b, n, p, 0, h[0]) || p + 1 >= n)
        return false;
    // Any 0x44 at this position raises the no-data mark, whole or not. Only a CRC-checked one
    // counts as a match, and it matches without samples.
    if (b[p + 1] == 0x44) {
        marks.noData = 1;
        if (ByteAt(b, n, p, 2, h[2]) && ByteAt(b, n, p, 3, h[3]) && CrcAt(b, n, p, 4)) {
            m.noDataComplete = true;
            return true;
        }
        return false;
    }
    if (b[p + 1] != h[1])
        return false;
    // A data function byte clears the mark again, so a later data header outweighs an earlier 0x44
    // in MatchReply.
    marks.noData = 0;
    // The CRC covers 4 + 2 per channel bytes: 3 channels give 10 covered bytes and a 12-byte
    // reply, the row's 6 + 2 × 3.
    if (!ByteAt(b, n, p, 2, h[2]) || !ByteAt(b, n, p, 3, h[3]) || !CrcAt(b, n, p, 4 + 2 * e.channels))
        return false;
    for (int c = 0; c < e.channels; ++c)
        m.samples[c] = Word(b + p + 4 + 2 * c);
    return true;
}

// Continuous 0x42: 0x01 0x42 eight samples, no CRC.
bool MatchDataCont(const ReplyExpectation&, const uint8_t* b, int n, int p, ReplyMarks&, ReplyMatch& m)
{
    // The header is fixed at 01 42, whatever e.header holds. The 18 bytes are 2 header bytes and 8
    // words.
    if (!ByteAt(b, n, p, 0, 0x01) || !ByteAt(b, n, p, 1, 0x42) || p + 18 > n)
        return false;
    for (int c = 0; c < 8; ++c)
        m.samples[c] = Word(b + p + 2 + 2 * c);
    return true;
}

// ---- The table ---------------------------------------------------------------------------------------

// One row a kind, in the order of ReplyKind: what the protocol says, then what the program does.
// The continuous 0x41 reply's limit box says "单次模式" as the single mode's does: that is the
// program's text for both, kept as it is.
constexpr ReplyKindInfo kReplyKinds[] = {
    {{.kind = ReplyKind::None, .match = MatchNothing}, {}},
    {{.kind = ReplyKind::Outputs01, .function = 0x01, .length = 6, .namesRequest = false, .countByte = 0x01,
      .match = MatchStatus},
     {.headerSlot = HeaderSlot::MonitorHeader, .headerBytes = 2, .fixedLimit = 10, .tab = 1,
      .checkLine = CheckLine::Text, .checkText = "输出监测0x01指令校验出错！", .delivery = Delivery::IoBits,
      .failure = {.stopsIoMonitor = true, .limitBox = "输出监测0x01指令校验出错！",
                  .readFailureBox = "0x01指令读串口失败！"}}},
    {{.kind = ReplyKind::Inputs02, .function = 0x02, .length = 6, .namesRequest = false, .countByte = 0x01,
      .match = MatchStatus},
     {.headerSlot = HeaderSlot::MonitorHeader, .headerBytes = 2, .fixedLimit = 10, .tab = 1,
      .checkLine = CheckLine::Text, .checkText = "输入监测0x02指令校验出错！", .delivery = Delivery::IoBits,
      .failure = {.stopsIoMonitor = true, .limitBox = "输入监测0x02指令校验出错！",
                  .readFailureBox = "0x02指令读串口失败！"}}},
    {{.kind = ReplyKind::Read03, .function = 0x03, .length = 7, .namesRequest = false, .countByte = -1,
      .match = MatchRead},
     {.headerSlot = HeaderSlot::ExpectedReply, .headerBytes = 3, .carriesRegister = true, .endsReplyPending = true,
      .boxHiddenForPositionViews = true, .tab = 2, .delivery = Delivery::ReadValue,
      .failure = {.stopsExchange = true, .stopsMonitor = true, .progressAborted = true,
                  .limitBox = "0x03指令数据校验出错！", .readFailureProgress = true,
                  .readFailureBox = "0x03指令读串口失败！"}}},
    {{.kind = ReplyKind::Write06, .function = 0x06, .length = 8, .match = MatchEcho},
     {.headerSlot = HeaderSlot::ExpectedReply, .headerBytes = 8, .endsReplyPending = true, .quietable = true,
      .tab = 2, .checkLine = CheckLine::WrittenRegister, .delivery = Delivery::EntryAdvance,
      .failure = {.stopsExchange = true, .progressAborted = true, .limitBox = "0x06指令数据校验出错！",
                  .readFailureProgress = true, .readFailureBox = "0x06指令读串口失败！"}}},
    {{.kind = ReplyKind::Config41Single, .function = 0x41, .scopeMode = 0, .length = 6, .match = MatchConfigSingle},
     {.headerSlot = HeaderSlot::ScopeHeader, .headerBytes = 4, .endsReplyPending = true, .configures = true,
      .tab = 3,
      .failure = {.stopsScope = true, .progressAborted = true, .limitBox = "单次模式0x41指令数据校验出错！",
                  .readFailureProgress = true, .readFailureBox = "单次模式0x41指令读串口失败！"}}},
    {{.kind = ReplyKind::Config41Cont, .function = 0x41, .scopeMode = 1, .length = 8, .match = MatchConfigCont},
     {.headerSlot = HeaderSlot::ScopeHeader, .headerBytes = 4, .endsReplyPending = true, .configures = true,
      .tab = 3,
      .failure = {.stopsScope = true, .progressAborted = true, .limitBox = "单次模式0x41指令数据校验出错！",
                  .readFailureProgress = true, .readFailureBox = "连续模式0x41指令读串口失败！"}}},
    {{.kind = ReplyKind::Data42Single, .function = 0x42, .scopeMode = 0, .length = 6, .lengthPerChannel = 2,
      .minChannels = 1, .maxChannels = 4, .noDataLength = 6, .match = MatchDataSingle},
     {.headerSlot = HeaderSlot::ScopeHeader, .headerBytes = 4, .scopeData = true, .tab = 3,
      .checkLine = CheckLine::ScopePoint, .delivery = Delivery::ScopeSamples,
      .failure = {.stopsScope = true, .progressAborted = true, .limitBox = "0x42指令数据校验出错！",
                  .readFailureProgress = true, .readFailureBox = "0x42指令读串口失败！"}}},
    {{.kind = ReplyKind::Data42Cont, .function = 0x42, .scopeMode = 1, .length = 18, .minChannels = 2,
      .maxChannels = 2, .crc = false, .match = MatchDataCont},
     {.headerSlot = HeaderSlot::ScopeHeader, .headerBytes = 2, .scopeData = true, .clearsSamples = true, .tab = 3,
      .delivery = Delivery::ScopeSamples,
      .failure = {.stopsScope = true, .limitBox = "0x42指令数据校验出错！"}}},
};

// Checked at compile time with the asserts below, so ReplyKindInfoOf can index the table by
// KindIndex directly.
constexpr bool RowsFollowTheEnum()
{
    for (int k = 0; k < kReplyKindCount; ++k)
        if (KindIndex(kReplyKinds[k].kind) != k)
            return false;
    return true;
}
static_assert(std::size(kReplyKinds) == kReplyKindCount, "one row a reply kind");
static_assert(RowsFollowTheEnum(), "the rows in the order of ReplyKind");

} // namespace

// An index outside the table falls back to row 0, the None row, whose matcher never matches.
const ReplyKindInfo& ReplyKindInfoOf(ReplyKind kind)
{
    const int k = KindIndex(kind);
    return k >= 0 && k < kReplyKindCount ? kReplyKinds[k] : kReplyKinds[0];
}

// Takes the first row in table order that fits. A negative row scopeMode accepts any mode, and
// negative channels skip the channel check. For example, 0x42 with mode 1 and 2 channels gives
// Data42Cont, while mode 1 with 3 channels gives None.
ReplyKind ReplyKindFor(uint8_t function, int scopeMode, int channels)
{
    for (const ReplyKindInfo& row : kReplyKinds) {
        if (row.kind == ReplyKind::None || row.function != function)
            continue;
        if (row.scopeMode >= 0 && row.scopeMode != scopeMode)
            continue;
        if (channels >= 0 && row.maxChannels > 0 && (channels < row.minChannels || channels > row.maxChannels))
            continue;
        return row.kind;
    }
    return ReplyKind::None;
}

// Data42Single with 4 channels: 6 + 2 × 4 = 14 bytes.
int ReplyLength(const ReplyExpectation& e)
{
    const ReplyKindInfo& row = ReplyKindInfoOf(e.kind);
    return row.length + row.lengthPerChannel * e.channels;
}

ReplyMatch MatchReply(const ReplyExpectation& e, const uint8_t* bytes, int n)
{
    // Tries positions from the front and keeps the first match, so an older reply earlier in the
    // buffer wins over a newer one.
    ReplyMatch result;
    const ReplyKindInfo& row = ReplyKindInfoOf(e.kind);
    const int need = ReplyLength(e);
    // A reply sized by its channels is read only for the channel counts its requests can have.
    if (need == 0 || (row.lengthPerChannel > 0 && (e.channels < row.minChannels || e.channels > row.maxChannels)))
        return result;
    // The 6-byte "no data yet" reply is looked for at every position it fits, also behind other
    // replies (echoes of frames drained between polls) that leave no room for a data reply.
    const int shortest = row.noDataLength > 0 ? std::min(row.noDataLength, need) : need;
    // marks is shared across every position tried, so the ack and no-data marks reflect the last
    // position that reached them.
    ReplyMarks marks;
    for (int p = 0; p + shortest <= n; ++p) {
        ReplyMatch m;
        if (row.match(e, bytes, n, p, marks, m)) {
            result = m;
            result.outcome = ReplyMatch::Matched;
            result.position = p;
            break;
        }
    }
    result.ackSeen = marks.ack;
    // A no-data mark left raised turns the outcome into NoData. Only a CRC-checked 0x44 keeps its
    // position; a partial one reports -1.
    if (row.noDataLength > 0 && marks.noData == 1) {
        result.outcome = ReplyMatch::NoData;
        if (!result.noDataComplete)
            result.position = -1;
    }
    return result;
}

// Only kinds whose row names the request and carries a CRC are tried, and only when the reply fits
// the 32-byte scratch copy.
bool HasGarbledOwnReply(const ReplyExpectation& e, const uint8_t* bytes, int n)
{
    const ReplyKindInfo& row = ReplyKindInfoOf(e.kind);
    const int need = ReplyLength(e);
    uint8_t mended[32];
    if (!row.namesRequest || !row.crc || need < 4 || need > static_cast<int>(sizeof mended))
        return false;
    // The bytes at p with their CRC made right: if they then match, only the CRC was wrong.
    ReplyMarks marks;
    // Each window of need bytes gets its last two bytes overwritten with the correct CRC and is
    // matched alone. A hit means the bytes were right except their CRC. A mended 0x44 match is
    // excluded because its CRC sits at bytes 4 and 5, not at the end.
    for (int p = 0; p + need <= n; ++p) {
        std::copy(bytes + p, bytes + p + need, mended);
        const uint16_t crc = CalcCRC16(mended, need - 2);
        mended[need - 2] = crc & 0xFF;
        mended[need - 1] = crc >> 8;
        ReplyMatch m;
        if (row.match(e, mended, need, 0, marks, m) && !m.noDataComplete)
            return true;
    }
    return false;
}

namespace {

// The fixed header of a counted reply at p: station, function and byte count.
bool CountedHeaderAt(const ReplyExpectation& e, const uint8_t* b, int n, int p)
{
    // The count byte comes from the row, or, when the row's value is negative (Read03), is twice
    // the register count in header[2].
    if (p + 3 > n)
        return false;
    const int countByte = ReplyKindInfoOf(e.kind).countByte;
    const uint8_t count = countByte < 0 ? static_cast<uint8_t>(2 * e.header[2]) : static_cast<uint8_t>(countByte);
    return b[p] == e.header[0] && b[p + 1] == e.header[1] && b[p + 2] == count;
}

} // namespace

// Only kinds that do not name the request are counted. Scanning resumes at run.next, and a tail
// shorter than one reply is left for a call with more bytes.
void CountReplies(const ReplyExpectation& e, const uint8_t* bytes, int n, ReplyRun& run)
{
    if (!ReplyLedger::Counts(e.kind))
        return;
    const ReplyMatcher match = ReplyKindInfoOf(e.kind).match;
    const int need = ReplyLength(e);
    ReplyMarks marks;
    int p = run.next;
    while (p + need <= n) {
        ReplyMatch m;
        if (match(e, bytes, n, p, marks, m)) {
            m.outcome = ReplyMatch::Matched;
            m.position = p;
            run.newest = m;
            ++run.count;
            ++run.complete;
            run.newestGarbled = false;
            p += need;
            continue;
        }
        // The header fits but the whole does not: one garbled reply, skipped as a block of need
        // bytes.
        if (CountedHeaderAt(e, bytes, n, p)) {
            // A garbled reply, unless a whole one starts inside it (its header was a chance).
            int q = p + 1;
            ReplyMatch inner;
            // Looks for a whole reply starting inside that block. With need 6, a bad CRC at 0 and
            // a good reply at 3, scanning restarts at 3 and counts one reply, not two.
            while (q < p + need && q + need <= n && !match(e, bytes, n, q, marks, inner))
                ++q;
            if (q < p + need && q + need <= n) {
                p = q;
                continue;
            }
            ++run.count;
            run.newestGarbled = true;
            p += need;
            continue;
        }
        ++p;
    }
    run.next = p;
}

// The complement of the namesRequest flag that HasGarbledOwnReply requires.
bool ReplyLedger::Counts(ReplyKind kind) { return !ReplyKindInfoOf(kind).namesRequest; }

// The latest expectation per kind is kept; PayStale counts that kind's replies with it.
void ReplyLedger::Owe(const ReplyExpectation& expect)
{
    const int k = KindIndex(expect.kind);
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_owed[k];
    m_expect[k] = expect;
}

int ReplyLedger::Owed(ReplyKind kind)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_owed[KindIndex(kind)];
}

// Counts each kind's replies afresh from byte 0. Strays are paid first, then owed, and the rest
// goes to surplus. For example, 3 found, 1 stray and 1 owed leave 0 strays, 0 owed and add 1 to
// surplus.
void ReplyLedger::PayStale(const uint8_t* bytes, int n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int k = 0; k < kReplyKindCount; ++k) {
        if (!Counts(m_expect[k].kind))
            continue;
        ReplyRun run;
        CountReplies(m_expect[k], bytes, n, run);
        int left = run.count;
        const int strays = std::min(left, m_strays[k]);
        m_strays[k] -= strays;
        left -= strays;
        const int paid = std::min(left, m_owed[k]);
        m_owed[k] -= paid;
        m_surplus += static_cast<unsigned>(left - paid);
    }
}

// Returns the excess over what was owed, which also goes to surplus: 3 paid against 2 owed returns
// 1.
int ReplyLedger::Pay(ReplyKind kind, int count)
{
    const int k = KindIndex(kind);
    std::lock_guard<std::mutex> lock(m_mutex);
    const int paid = std::min(count, m_owed[k]);
    m_owed[k] -= paid;
    m_surplus += static_cast<unsigned>(count - paid);
    return count - paid;
}

// The owed count is always added to unaccounted. Unless quiet, it also becomes strays, so those
// replies arriving late are absorbed by PayStale instead of counting as surplus.
void ReplyLedger::GiveUp(ReplyKind kind, bool quiet)
{
    const int k = KindIndex(kind);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_unaccounted += static_cast<unsigned>(m_owed[k]);
    if (!quiet)
        m_strays[k] += m_owed[k];
    m_owed[k] = 0;
}

bool ReplyLedger::HasStrays(ReplyKind kind)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strays[KindIndex(kind)] > 0;
}

void ReplyLedger::ClearStrays(ReplyKind kind)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strays[KindIndex(kind)] = 0;
}

// Unlike GiveUp, this leaves unaccounted unchanged.
void ReplyLedger::OwedBecomeStrays()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int k = 0; k < kReplyKindCount; ++k) {
        m_strays[k] += m_owed[k];
        m_owed[k] = 0;
    }
}

// The unaccounted and surplus totals survive this, and no shown code resets them.
void ReplyLedger::Forget()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::fill(std::begin(m_owed), std::end(m_owed), 0);
    std::fill(std::begin(m_strays), std::end(m_strays), 0);
}

unsigned ReplyLedger::Unaccounted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_unaccounted;
}

unsigned ReplyLedger::Surplus() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_surplus;
}

const FailureRule& FailureRuleFor(ReplyKind kind) { return ReplyKindInfoOf(kind).failure; }

// Positional: the order must follow LineStops' fields (exchange, scope, monitor, I/O monitor).
LineStops StopsOf(const FailureRule& rule)
{
    return {rule.stopsExchange, rule.stopsScope, rule.stopsMonitor, rule.stopsIoMonitor};
}

namespace requests {

// The expectation keeps its default kind, so no reply is matched for this frame.
LinkRequest Unanswered(const ModbusFrame& frame)
{
    LinkRequest r;
    r.frame = frame;
    r.functionCode = frame.Function();
    return r;
}

// header[2] is the register count of 1, which makes MatchRead expect count byte 2. reg is carried
// into g_ReadRegister on publishing.
LinkRequest ReadRegister(uint8_t station, uint16_t reg)
{
    LinkRequest r;
    r.frame = frames::ReadRegisters(station, reg, 1);
    r.functionCode = 0x03;
    r.expect.kind = ReplyKind::Read03;
    r.expect.header[0] = station;
    r.expect.header[1] = 0x03;
    r.expect.header[2] = 0x01;
    r.expect.reg = reg;
    return r;
}

// Copies at most 8 frame bytes. A shorter frame leaves the rest of the header at its default.
LinkRequest Echoed(const ModbusFrame& frame)
{
    LinkRequest r;
    r.frame = frame;
    r.functionCode = frame.Function();
    r.expect.kind = ReplyKind::Write06;
    std::copy(frame.bytes, frame.bytes + std::min(8, frame.length), r.expect.header);
    return r;
}

LinkRequest WriteRegister(uint8_t station, uint16_t reg, uint16_t value)
{
    return Echoed(frames::WriteRegister(station, reg, value));
}

// Four coils fit one status byte, matching the row's fixed count byte 1.
LinkRequest ReadOutputs(uint8_t station)
{
    LinkRequest r;
    r.frame = frames::ReadCoils(station, 0, 4);
    r.functionCode = 0x01;
    r.expect.kind = ReplyKind::Outputs01;
    r.expect.header[0] = station;
    r.expect.header[1] = 0x01;
    return r;
}

LinkRequest ReadInputs(uint8_t station)
{
    LinkRequest r;
    r.frame = frames::ReadDiscreteInputs(station, 0, 8);
    r.functionCode = 0x02;
    r.expect.kind = ReplyKind::Inputs02;
    r.expect.header[0] = station;
    r.expect.header[1] = 0x02;
    return r;
}

// Single mode compares all four header bytes with the reply. Continuous mode compares only bytes 0
// and 1, with the rest under the CRC.
LinkRequest ScopeConfig(const ModbusFrame& frame, int mode, const uint8_t (&header)[4])
{
    LinkRequest r;
    r.frame = frame;
    r.functionCode = 0x41;
    r.expect.kind = mode == 1 ? ReplyKind::Config41Cont : ReplyKind::Config41Single;
    std::copy(header, header + 4, r.expect.header);
    return r;
}

LinkRequest ScopeData(int mode, uint8_t station, int index, int channels)
{
    LinkRequest r;
    r.frame = frames::ScopeDataRequest(mode, station, index);
    r.functionCode = 0x42;
    r.expect.kind = mode == 1 ? ReplyKind::Data42Cont : ReplyKind::Data42Single;
    // Continuous mode is forced to 2 channels, the only count its row allows.
    r.expect.channels = mode == 1 ? 2 : channels;
    if (mode == 1) {
        r.expect.header[0] = station;
        r.expect.header[1] = 0x42;
    } else {
        // In single mode the reply must repeat the request's station, function and both index
        // bytes.
        std::copy(r.frame.bytes, r.frame.bytes + 4, r.expect.header);
    }
    return r;
}

} // namespace requests

namespace {

// The None slot has no global, which makes publishing a no-op.
uint8_t* HeaderIn(HeaderSlot slot)
{
    switch (slot) {
    case HeaderSlot::ExpectedReply: return g_ExpectedReply;
    case HeaderSlot::MonitorHeader: return g_MonitorExpectedHeader;
    case HeaderSlot::ScopeHeader: return g_ScopeExpectedHeader;
    case HeaderSlot::None: break;
    }
    return nullptr;
}

} // namespace

// Copies only the row's headerBytes: 8 for Write06 into g_ExpectedReply, 2 for Outputs01 into
// g_MonitorExpectedHeader.
void PublishExpectation(const LinkRequest& request)
{
    const ReplyExpectation& e = request.expect;
    const ReplyKindInfo& row = ReplyKindInfoOf(e.kind);
    uint8_t* header = HeaderIn(row.headerSlot);
    if (!header)
        return;  // nothing to expect: the request in flight stays as it is
    std::copy(e.header, e.header + row.headerBytes, header);
    if (row.carriesRegister)
        g_ReadRegister = e.reg;
    // Set only when a slot exists. This is the value ExpectationFromLinkState reads back to choose
    // the kind.
    g_LastFunctionCode = request.functionCode;
}

// The inverse of PublishExpectation. The kind comes from the last function code with the current
// scope mode and channel count, so a channel count outside 1 to 4 in single mode yields None.
ReplyExpectation ExpectationFromLinkState()
{
    ReplyExpectation e;
    const int channels = g_ScopeChannelCount;
    e.kind = ReplyKindFor(g_LastFunctionCode.load(), g_ScopeMode, channels);
    const ReplyKindInfo& row = ReplyKindInfoOf(e.kind);
    if (const uint8_t* header = HeaderIn(row.headerSlot))
        std::copy(header, header + row.headerBytes, e.header);
    if (row.carriesRegister)
        e.reg = g_ReadRegister;
    if (row.maxChannels > 0)
        e.channels = channels;
    return e;
}
