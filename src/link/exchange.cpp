#include "link/exchange.h"

#include "link/linkstate.h"

#include <algorithm>

namespace {

bool CrcAt(const uint8_t* b, int n, int p, int covered)
{
    if (p + covered + 2 > n)
        return false;
    const uint16_t crc = CalcCRC16(b + p, covered);
    return b[p + covered] == (crc & 0xFF) && b[p + covered + 1] == (crc >> 8);
}

int16_t Word(const uint8_t* b) { return static_cast<int16_t>((b[0] << 8) | b[1]); }

// Marks a position leaves behind for the search as a whole, also when it then fails.
struct Marks {
    int noData = 0;  // single-mode 0x42: the last position that reached byte 1 saw 0x44
    int ack = -1;    // 0x41: byte 1 of the last position that reached it
};

// Compares the reply at position p, byte 0 first; bytes beyond n do not match.
bool MatchAt(const ReplyExpectation& e, const uint8_t* b, int n, int p, Marks& marks, ReplyMatch& m)
{
    const uint8_t* h = e.header;
    auto at = [&](int i, uint8_t want) { return p + i < n && b[p + i] == want; };
    switch (e.kind) {
    case ReplyKind::None: return false;
    case ReplyKind::Outputs01:
    case ReplyKind::Inputs02:
        if (!at(0, h[0]) || !at(1, h[1]) || !at(2, 0x01) || !CrcAt(b, n, p, 4))
            return false;
        m.bits = b[p + 3];
        return true;
    case ReplyKind::Read03:
        if (!at(0, h[0]) || !at(1, h[1]) || !at(2, static_cast<uint8_t>(2 * h[2])) || !CrcAt(b, n, p, 5))
            return false;
        m.value = Word(b + p + 3);
        return true;
    case ReplyKind::Write06:
        for (int i = 0; i < 8; ++i)
            if (!at(i, h[i]))
                return false;
        return true;
    case ReplyKind::Config41Single:
    case ReplyKind::Config41Cont:
        if (!at(0, h[0]) || p + 1 >= n)
            return false;
        if (b[p + 1] == h[1])
            m.ack = 1;
        else if (b[p + 1] == 0x43)
            m.ack = 0;
        else
            return false;
        marks.ack = m.ack;
        if (e.kind == ReplyKind::Config41Single)
            return at(2, h[2]) && at(3, h[3]) && CrcAt(b, n, p, 4);
        return CrcAt(b, n, p, 6);
    case ReplyKind::Data42Single:
        if (!at(0, h[0]) || p + 1 >= n)
            return false;
        if (b[p + 1] == 0x44) {
            marks.noData = 1;
            if (at(2, h[2]) && at(3, h[3]) && CrcAt(b, n, p, 4)) {
                m.noDataComplete = true;
                return true;
            }
            return false;
        }
        if (b[p + 1] != h[1])
            return false;
        marks.noData = 0;
        if (!at(2, h[2]) || !at(3, h[3]) || !CrcAt(b, n, p, 4 + 2 * e.channels))
            return false;
        for (int c = 0; c < e.channels; ++c)
            m.samples[c] = Word(b + p + 4 + 2 * c);
        return true;
    case ReplyKind::Data42Cont:
        if (!at(0, 0x01) || !at(1, 0x42) || p + 18 > n)
            return false;
        for (int c = 0; c < 8; ++c)
            m.samples[c] = Word(b + p + 2 + 2 * c);
        return true;
    }
    return false;
}

} // namespace

int ReplyLength(const ReplyExpectation& e)
{
    switch (e.kind) {
    case ReplyKind::None: return 0;
    case ReplyKind::Outputs01:
    case ReplyKind::Inputs02: return 6;
    case ReplyKind::Read03: return 7;
    case ReplyKind::Write06: return 8;
    case ReplyKind::Config41Single: return 6;
    case ReplyKind::Config41Cont: return 8;
    case ReplyKind::Data42Single: return 6 + 2 * e.channels;
    case ReplyKind::Data42Cont: return 18;
    }
    return 0;
}

ReplyMatch MatchReply(const ReplyExpectation& e, const uint8_t* bytes, int n)
{
    ReplyMatch result;
    const int need = ReplyLength(e);
    if (need == 0 || (e.kind == ReplyKind::Data42Single && (e.channels < 1 || e.channels > 4)))
        return result;
    // The 6-byte "no data yet" reply is looked for at every position it fits, also behind other
    // replies (echoes of frames drained between polls) that leave no room for a data reply.
    const int shortest = e.kind == ReplyKind::Data42Single ? 6 : need;
    Marks marks;
    for (int p = 0; p + shortest <= n; ++p) {
        ReplyMatch m;
        if (MatchAt(e, bytes, n, p, marks, m)) {
            result = m;
            result.outcome = ReplyMatch::Matched;
            result.position = p;
            break;
        }
    }
    result.ackSeen = marks.ack;
    if (e.kind == ReplyKind::Data42Single && marks.noData == 1) {
        result.outcome = ReplyMatch::NoData;
        if (!result.noDataComplete)
            result.position = -1;
    }
    return result;
}

namespace {

// The fixed header of a counted reply at p: station, function and byte count.
bool CountedHeaderAt(const ReplyExpectation& e, const uint8_t* b, int n, int p)
{
    if (p + 3 > n)
        return false;
    const uint8_t count = e.kind == ReplyKind::Read03 ? static_cast<uint8_t>(2 * e.header[2]) : uint8_t{0x01};
    return b[p] == e.header[0] && b[p + 1] == e.header[1] && b[p + 2] == count;
}

} // namespace

void CountReplies(const ReplyExpectation& e, const uint8_t* bytes, int n, ReplyRun& run)
{
    if (!ReplyLedger::Counts(e.kind))
        return;
    const int need = ReplyLength(e);
    Marks marks;
    int p = run.next;
    while (p + need <= n) {
        ReplyMatch m;
        if (MatchAt(e, bytes, n, p, marks, m)) {
            m.outcome = ReplyMatch::Matched;
            m.position = p;
            run.newest = m;
            ++run.count;
            ++run.complete;
            run.newestGarbled = false;
            p += need;
            continue;
        }
        if (CountedHeaderAt(e, bytes, n, p)) {
            // A garbled reply, unless a whole one starts inside it (its header was a chance).
            int q = p + 1;
            ReplyMatch inner;
            while (q < p + need && q + need <= n && !MatchAt(e, bytes, n, q, marks, inner))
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

bool ReplyLedger::Counts(ReplyKind kind)
{
    return kind == ReplyKind::Read03 || kind == ReplyKind::Outputs01 || kind == ReplyKind::Inputs02;
}

void ReplyLedger::Owe(const ReplyExpectation& expect)
{
    const int k = static_cast<int>(expect.kind);
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_owed[k];
    m_expect[k] = expect;
}

int ReplyLedger::Owed(ReplyKind kind)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_owed[static_cast<int>(kind)];
}

void ReplyLedger::PayStale(const uint8_t* bytes, int n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int k = 0; k < kKinds; ++k) {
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

int ReplyLedger::Pay(ReplyKind kind, int count)
{
    const int k = static_cast<int>(kind);
    std::lock_guard<std::mutex> lock(m_mutex);
    const int paid = std::min(count, m_owed[k]);
    m_owed[k] -= paid;
    m_surplus += static_cast<unsigned>(count - paid);
    return count - paid;
}

void ReplyLedger::GiveUp(ReplyKind kind, bool quiet)
{
    const int k = static_cast<int>(kind);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_unaccounted += static_cast<unsigned>(m_owed[k]);
    if (!quiet)
        m_strays[k] += m_owed[k];
    m_owed[k] = 0;
}

bool ReplyLedger::HasStrays(ReplyKind kind)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strays[static_cast<int>(kind)] > 0;
}

void ReplyLedger::ClearStrays(ReplyKind kind)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strays[static_cast<int>(kind)] = 0;
}

void ReplyLedger::OwedBecomeStrays()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int k = 0; k < kKinds; ++k) {
        m_strays[k] += m_owed[k];
        m_owed[k] = 0;
    }
}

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

const FailureRule& FailureRuleFor(ReplyKind kind)
{
    static const FailureRule none{false, false, false, false, false, nullptr, false, nullptr};
    static const FailureRule outputs{false, false, false, true, false, "输出监测0x01指令校验出错！",
                                     false, "0x01指令读串口失败！"};
    static const FailureRule inputs{false, false, false, true, false, "输入监测0x02指令校验出错！",
                                    false, "0x02指令读串口失败！"};
    static const FailureRule read03{true, false, true, false, true, "0x03指令数据校验出错！",
                                    true, "0x03指令读串口失败！"};
    static const FailureRule write06{true, false, false, false, true, "0x06指令数据校验出错！",
                                     true, "0x06指令读串口失败！"};
    static const FailureRule config41Single{false, true, false, false, true, "单次模式0x41指令数据校验出错！",
                                            true, "单次模式0x41指令读串口失败！"};
    static const FailureRule config41Cont{false, true, false, false, true, "单次模式0x41指令数据校验出错！",
                                          true, "连续模式0x41指令读串口失败！"};
    static const FailureRule data42Single{false, true, false, false, true, "0x42指令数据校验出错！",
                                          true, "0x42指令读串口失败！"};
    static const FailureRule data42Cont{false, true, false, false, false, "0x42指令数据校验出错！",
                                        false, nullptr};
    switch (kind) {
    case ReplyKind::None: return none;
    case ReplyKind::Outputs01: return outputs;
    case ReplyKind::Inputs02: return inputs;
    case ReplyKind::Read03: return read03;
    case ReplyKind::Write06: return write06;
    case ReplyKind::Config41Single: return config41Single;
    case ReplyKind::Config41Cont: return config41Cont;
    case ReplyKind::Data42Single: return data42Single;
    case ReplyKind::Data42Cont: return data42Cont;
    }
    return none;
}

namespace requests {

LinkRequest Unanswered(const ModbusFrame& frame)
{
    LinkRequest r;
    r.frame = frame;
    r.functionCode = frame.Function();
    return r;
}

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
    r.expect.channels = mode == 1 ? 2 : channels;
    if (mode == 1) {
        r.expect.header[0] = station;
        r.expect.header[1] = 0x42;
    } else {
        std::copy(r.frame.bytes, r.frame.bytes + 4, r.expect.header);
    }
    return r;
}

} // namespace requests

void PublishExpectation(const LinkRequest& request)
{
    const ReplyExpectation& e = request.expect;
    switch (e.kind) {
    case ReplyKind::Read03:
        std::copy(e.header, e.header + 3, g_ExpectedReply);
        g_ReadRegister = e.reg;
        break;
    case ReplyKind::Write06: std::copy(e.header, e.header + 8, g_ExpectedReply); break;
    case ReplyKind::Outputs01:
    case ReplyKind::Inputs02: std::copy(e.header, e.header + 2, g_MonitorExpectedHeader); break;
    case ReplyKind::Config41Single:
    case ReplyKind::Config41Cont:
    case ReplyKind::Data42Single: std::copy(e.header, e.header + 4, g_ScopeExpectedHeader); break;
    case ReplyKind::Data42Cont: std::copy(e.header, e.header + 2, g_ScopeExpectedHeader); break;
    case ReplyKind::None: return;  // nothing to expect: the request in flight stays as it is
    }
    g_LastFunctionCode = request.functionCode;
}

ReplyExpectation ExpectationFromLinkState()
{
    ReplyExpectation e;
    const int mode = g_ScopeMode;
    const int channels = g_ScopeChannelCount;
    switch (g_LastFunctionCode.load()) {
    case 0x01:
        e.kind = ReplyKind::Outputs01;
        std::copy(g_MonitorExpectedHeader, g_MonitorExpectedHeader + 2, e.header);
        break;
    case 0x02:
        e.kind = ReplyKind::Inputs02;
        std::copy(g_MonitorExpectedHeader, g_MonitorExpectedHeader + 2, e.header);
        break;
    case 0x03:
        e.kind = ReplyKind::Read03;
        std::copy(g_ExpectedReply, g_ExpectedReply + 3, e.header);
        e.reg = g_ReadRegister;
        break;
    case 0x06:
        e.kind = ReplyKind::Write06;
        std::copy(g_ExpectedReply, g_ExpectedReply + 8, e.header);
        break;
    case 0x41:
        if (mode == 0 || mode == 1) {
            e.kind = mode == 0 ? ReplyKind::Config41Single : ReplyKind::Config41Cont;
            std::copy(g_ScopeExpectedHeader, g_ScopeExpectedHeader + 4, e.header);
        }
        break;
    case 0x42:
        if (mode == 0 && channels >= 1 && channels <= 4) {
            e.kind = ReplyKind::Data42Single;
            e.channels = channels;
            std::copy(g_ScopeExpectedHeader, g_ScopeExpectedHeader + 4, e.header);
        } else if (mode == 1 && channels == 2) {
            e.kind = ReplyKind::Data42Cont;
            e.channels = 2;
            std::copy(g_ScopeExpectedHeader, g_ScopeExpectedHeader + 4, e.header);
        }
        break;
    default: break;
    }
    return e;
}
