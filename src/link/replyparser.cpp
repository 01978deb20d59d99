// The reply parser: waits for the reply to the request in flight, searches the bytes read for it,
// delivers what it carries, and counts bad replies up to the running exchange's limit.
#include "link/serialport.h"

#include "core/outputlog.h"
#include "core/programstate.h"
#include "platform/ui/messagebox.h"

#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

enum class Kind { Outputs01, Inputs02, Read03, Write06, Config41Single, Config41Cont, Data42Single, Data42Cont };

// What one kind of reply stops, and the texts it shows, when it fails.
struct FailureRule {
    bool stopsExchange, stopsScope, stopsMonitor, stopsIoMonitor;
    bool progressAborted;       // g_ProgressCount := -1 at the limit
    const char* limitBox;
    bool readFailureProgress;   // g_ProgressCount := -1 on a read failure
    const char* readFailureBox; // nullptr: a read failure is silent and stops nothing
};

const FailureRule& RuleFor(Kind kind)
{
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
    case Kind::Outputs01: return outputs;
    case Kind::Inputs02: return inputs;
    case Kind::Read03: return read03;
    case Kind::Write06: return write06;
    case Kind::Config41Single: return config41Single;
    case Kind::Config41Cont: return config41Cont;
    case Kind::Data42Single: return data42Single;
    case Kind::Data42Cont: return data42Cont;
    }
    return write06;
}

int ExpectedLength(Kind kind, int channels)
{
    switch (kind) {
    case Kind::Outputs01:
    case Kind::Inputs02: return 6;
    case Kind::Read03: return 7;
    case Kind::Write06: return 8;
    case Kind::Config41Single: return 6;
    case Kind::Config41Cont: return 8;
    case Kind::Data42Single: return 6 + 2 * channels;
    case Kind::Data42Cont: return 18;
    }
    return 8;
}

// The values of the matching position.
struct Decoded {
    uint8_t bits = 0;
    int16_t value = 0;
    int ack = 0;
    int16_t samples[8] = {};
};

bool CrcAt(const uint8_t* b, int n, int p, int covered)
{
    if (p + covered + 2 > n)
        return false;
    const uint16_t crc = CalcCRC16(b + p, covered);
    return b[p + covered] == (crc & 0xFF) && b[p + covered + 1] == (crc >> 8);
}

int16_t Word(const uint8_t* b) { return static_cast<int16_t>((b[0] << 8) | b[1]); }

// A complete, correct 0x44 reply for the expected header somewhere in the bytes read.
bool HasNoDataReply(const uint8_t* b, int n)
{
    for (int p = 0; p + 6 <= n; ++p)
        if (b[p] == g_ScopeExpectedHeader[0] && b[p + 1] == 0x44 && b[p + 2] == g_ScopeExpectedHeader[2] &&
            b[p + 3] == g_ScopeExpectedHeader[3] && CrcAt(b, n, p, 4))
            return true;
    return false;
}

// Compares the reply of one kind at position p, byte 0 first; bytes beyond n do not match.
bool MatchAt(Kind kind, const uint8_t* b, int n, int p, int channels, Decoded& d)
{
    auto at = [&](int i, uint8_t want) { return p + i < n && b[p + i] == want; };
    switch (kind) {
    case Kind::Outputs01:
    case Kind::Inputs02:
        if (!at(0, g_MonitorExpectedHeader[0]) || !at(1, g_MonitorExpectedHeader[1]) || !at(2, 0x01))
            return false;
        if (!CrcAt(b, n, p, 4))
            return false;
        d.bits = b[p + 3];
        return true;
    case Kind::Read03:
        if (!at(0, g_ExpectedReply[0]) || !at(1, g_ExpectedReply[1]) ||
            !at(2, static_cast<uint8_t>(2 * g_ExpectedReply[2])))
            return false;
        if (!CrcAt(b, n, p, 5))
            return false;
        d.value = Word(b + p + 3);
        return true;
    case Kind::Write06:
        for (int i = 0; i < 8; ++i)
            if (!at(i, g_ExpectedReply[i]))
                return false;
        return true;
    case Kind::Config41Single:
    case Kind::Config41Cont: {
        if (!at(0, g_ScopeExpectedHeader[0]) || p + 1 >= n)
            return false;
        if (b[p + 1] == g_ScopeExpectedHeader[1])
            d.ack = 1;
        else if (b[p + 1] == 0x43)
            d.ack = 0;
        else
            return false;
        g_ScopeAckCode = d.ack;
        if (kind == Kind::Config41Single)
            return at(2, g_ScopeExpectedHeader[2]) && at(3, g_ScopeExpectedHeader[3]) && CrcAt(b, n, p, 4);
        return CrcAt(b, n, p, 6);
    }
    case Kind::Data42Single: {
        if (!at(0, g_ScopeExpectedHeader[0]) || p + 1 >= n)
            return false;
        if (b[p + 1] == 0x44) {
            g_ScopeNoData = 1;
            if (at(2, g_ScopeExpectedHeader[2]) && at(3, g_ScopeExpectedHeader[3]) && CrcAt(b, n, p, 4)) {
                g_ScopeFrameFound = 1;
                return true;
            }
            return false;
        }
        if (b[p + 1] != g_ScopeExpectedHeader[1])
            return false;
        g_ScopeNoData = 0;
        if (!at(2, g_ScopeExpectedHeader[2]) || !at(3, g_ScopeExpectedHeader[3]))
            return false;
        if (!CrcAt(b, n, p, 4 + 2 * channels))
            return false;
        for (int c = 0; c < channels; ++c)
            d.samples[c] = Word(b + p + 4 + 2 * c);
        return true;
    }
    case Kind::Data42Cont:
        if (!at(0, 0x01) || !at(1, 0x42) || p + 18 > n)
            return false;
        for (int c = 0; c < 8; ++c)
            d.samples[c] = Word(b + p + 2 + 2 * c);
        return true;
    }
    return false;
}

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
    emit CLinkEvents::Instance()->scopeData(copy, count, pointIndex);
}

void StopFor(const FailureRule& rule)
{
    if (rule.stopsExchange)
        g_ExchangeRunning = 0;
    if (rule.stopsScope)
        g_ScopeRunning = 0;
    if (rule.stopsMonitor)
        g_MonitorRunning = 0;
    if (rule.stopsIoMonitor)
        g_IoMonitorRunning = 0;
}

void OnReadFailure(Kind kind)
{
    const FailureRule& rule = RuleFor(kind);
    if (!rule.readFailureBox)
        return;
    StopFor(rule);
    if (rule.readFailureProgress)
        g_ProgressCount = -1;
    ui::ShowMessageBox(QString::fromUtf8(rule.readFailureBox));
}

void OnMatch(Kind kind, const Decoded& d, int channels)
{
    switch (kind) {
    case Kind::Outputs01:
        g_IoOutputs = static_cast<uint8_t>(d.bits & 0x0F);
        g_ErrorCount = 0;
        break;
    case Kind::Inputs02:
        g_IoInputs = d.bits;
        g_ErrorCount = 0;
        break;
    case Kind::Read03: {
        g_ReplyPending = 0;
        g_ErrorCount = 0;
        const int entry = g_ParamEntryIndex.fetch_add(1);
        g_ProgressCount.fetch_add(1);
        if (g_MonitorRunning == 1) {
            g_MonitorValue = d.value;
            break;
        }
        emit CLinkEvents::Instance()->paramValueRead(d.value, entry);
        g_LastReadValue = d.value;
        const uint16_t reg = g_ReadRegister;
        if (reg == 1 || reg == 0x2000 || reg == 0x3000)
            g_RatedSpeed = d.value;
        if (reg == 5 || reg == 0x2002 || reg == 0x3002)
            g_RatedCurrent = d.value / 100.0;
        break;
    }
    case Kind::Write06:
        g_ReplyPending = 0;
        g_ErrorCount = 0;
        g_ParamEntryIndex.fetch_add(1);
        g_ProgressCount.fetch_add(1);
        break;
    case Kind::Config41Single:
    case Kind::Config41Cont:
        g_ReplyPending = 0;
        g_ScopeConfigured = d.ack;
        g_ErrorCount = 0;
        break;
    case Kind::Data42Single: {
        g_ScopeFrameFound = 1;
        g_ScopeFrameCount.fetch_add(1);
        for (int c = 0; c < 4; ++c)
            g_ScopeSamples[c] = c < channels ? d.samples[c] : 0;
        const int16_t index = g_ScopePointIndex;
        DeliverScopeData(g_ScopeSamples, 4, index);
        g_ErrorCount = 0;
        const int16_t step = g_ScopeIndexStep;
        g_ScopePointIndex.fetch_add(step);
        g_ProgressCount.fetch_add(step);
        break;
    }
    case Kind::Data42Cont: {
        g_ScopeFrameFound = 1;
        g_ScopeFrameCount.fetch_add(4);
        std::copy(d.samples, d.samples + 8, g_ContinuousSamples);
        DeliverScopeData(g_ContinuousSamples, 8, g_ScopePointIndex);
        g_ErrorCount = 0;
        g_ScopePointIndex.fetch_add(40);
        break;
    }
    }
}

void OnNoMatch(Kind kind)
{
    const bool quietWrite = kind == Kind::Write06 && (g_QuietWriteErrors != 0 || g_PosCtrlActive != 0);
    if (g_LogCheckErrors == 1) {
        switch (kind) {
        case Kind::Outputs01: OutputMessage(QStringLiteral("输出监测0x01指令校验出错！"), 1); break;
        case Kind::Inputs02: OutputMessage(QStringLiteral("输入监测0x02指令校验出错！"), 1); break;
        case Kind::Write06:
            if (!quietWrite) {
                // The register of the request in flight.
                const unsigned reg = (g_ExpectedReply[2] << 8) | g_ExpectedReply[3];
                OutputMessage(QStringLiteral("写入：Fn_%1校验出错！").arg(reg, 0, 16), 2);
            }
            break;
        case Kind::Data42Single:
            OutputMessage(QStringLiteral("索引号：%1校验出错！    第：%2包")
                              .arg(static_cast<int>(g_ScopePointIndex))
                              .arg(static_cast<int>(g_ScopeFrameCount)),
                          3);
            break;
        default: break;
        }
    }
    // A reply that is not counted cannot reach the limit either.
    if (quietWrite)
        return;
    const int count = g_ErrorCount.fetch_add(1) + 1;
    const int limit = (kind == Kind::Outputs01 || kind == Kind::Inputs02) ? 10 : g_ErrorLimit.load();
    if (count < limit)
        return;
    const FailureRule& rule = RuleFor(kind);
    StopFor(rule);
    if (rule.progressAborted)
        g_ProgressCount = -1;
    g_ErrorCount = 0;
    if (kind == Kind::Read03 && g_PosCtrlActive == 1)
        return;
    ui::ShowMessageBox(QString::fromUtf8(rule.limitBox));
}

} // namespace

void SetScopeDataSink(ScopeDataSink sink)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_scopeSink = std::move(sink);
}

void CSerialPort::ReceiveReply()
{
    const int channels = g_ScopeChannelCount;
    Kind kind;
    switch (g_LastFunctionCode.load()) {
    case 0x01: kind = Kind::Outputs01; break;
    case 0x02: kind = Kind::Inputs02; break;
    case 0x03: kind = Kind::Read03; break;
    case 0x06: kind = Kind::Write06; break;
    case 0x41:
        if (g_ScopeMode == 0)
            kind = Kind::Config41Single;
        else if (g_ScopeMode == 1)
            kind = Kind::Config41Cont;
        else
            return;
        break;
    case 0x42:
        if (g_ScopeMode == 0) {
            g_ScopeFrameFound = 0;
            g_ScopeNoData = 0;
            if (channels < 1 || channels > 4)
                return;
            kind = Kind::Data42Single;
        } else if (g_ScopeMode == 1) {
            g_ScopeFrameFound = 0;
            std::fill(std::begin(g_ContinuousSamples), std::end(g_ContinuousSamples), int16_t{0});
            if (channels != 2)
                return;
            kind = Kind::Data42Cont;
        } else {
            return;
        }
        break;
    default:
        return;  // 0x10, 0x45, 0x46 and anything else: no reply is read
    }

    if (!m_port.IsOpen())
        return;

    // Wait until the expected number of bytes has been read, within the time budget. Bytes are
    // read as they come, never more than the buffer holds; the rest stays queued for the next call.
    const int need = ExpectedLength(kind, channels);
    const unsigned baud = m_port.Current().baud;
    const int lineMs = baud ? static_cast<int>((need * 11LL * 1000 + baud - 1) / baud) : 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(g_ReplyWaitBudgetMs.load() + lineMs);

    std::memset(m_RxBuffer, 0, sizeof m_RxBuffer);
    int n = 0;
    bool failed = false;
    while (n < need && n < SERIAL_RX_CAPACITY) {
        // A "no data yet" reply is shorter than a data reply: no need to wait out the budget for it.
        if (kind == Kind::Data42Single && n >= 6 && HasNoDataReply(m_RxBuffer, n))
            break;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        const int ready = m_port.WaitReadable(static_cast<int>(left));
        if (ready < 0) {
            failed = true;
            break;
        }
        if (ready == 0)
            continue;
        const int got = m_port.ReadAvailable(m_RxBuffer + n, SERIAL_RX_CAPACITY - n);
        if (got < 0) {
            failed = true;
            break;
        }
        n += got;
    }
    // Take what else is queued already (stray replies travel with the one awaited).
    if (!failed && n < SERIAL_RX_CAPACITY) {
        const int got = m_port.ReadAvailable(m_RxBuffer + n, SERIAL_RX_CAPACITY - n);
        if (got > 0)
            n += got;
        else if (got < 0 && n < need)
            failed = true;
    }
    if (failed) {
        OnReadFailure(kind);
        return;
    }

    // Search: the first complete, correct reply at any position.
    const int minimum = kind == Kind::Data42Single ? 6 : need;
    bool matched = false;
    Decoded decoded;
    if (n >= minimum) {
        const int last = (kind == Kind::Data42Single && n < need) ? n - 6 : n - need;
        for (int p = 0; p <= last && !matched; ++p) {
            decoded = Decoded{};
            matched = MatchAt(kind, m_RxBuffer, n, p, channels, decoded);
        }
    }

    if (kind == Kind::Data42Single && g_ScopeNoData == 1)
        return;  // the drive has no data yet: nothing delivered, nothing counted
    if (matched)
        OnMatch(kind, decoded, channels);
    else
        OnNoMatch(kind);
}
