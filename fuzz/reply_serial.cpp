// The serial reply parser from memory: the first byte picks the reply kind (0x01, 0x02, 0x03,
// 0x06, 0x41 single/continuous, 0x42 single/continuous) and the way it is read (an exchange, or a
// send with the classic link-state parser); then up to four requests, each followed by pieces of
// input that arrive at virtual times, a hang-up possibly among them.
//
//   [kind] [budget] [limit] [station] [reg hi] [reg lo] then pieces: [ctl] [len] len bytes
//   ctl: bits 0..4 delay in 4 ms steps after the request; bit 5 the line hangs up after the piece;
//        bit 6 a new request goes out before the piece; bit 7 input before the request (stale)
//
// Every outcome is checked against a reference written here, apart from the program's matcher:
// the reply layouts, the CRC and which bytes a read may take (those that arrived after its request
// went out and before it ended). What the program delivers must be carried by a complete, correct
// reply among those bytes; and where they are one such reply alone, in time, with nothing owed
// from before, the program must deliver it.
#include "common/memoryserial.h"
#include "core/outputlog.h"
#include "core/programstate.h"
#include "fuzzcheck.h"
#include "fuzzinput.h"
#include "link/linksession.h"
#include "link/linkstate.h"
#include "link/serialport.h"
#include "platform/ui/messagebox.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace {

using testing_support::Bytes;
using Time = platform::SteadyClock::time_point;

// ---- The reference ------------------------------------------------------------------------------

enum Kind { kOutputs, kInputs, kRead, kWrite, kConfigSingle, kConfigCont, kDataSingle, kDataCont };

// The request as the reference sees it: its kind, what its reply repeats, the frame sent.
struct RefRequest {
    int kind = kOutputs;
    uint8_t station = 0;
    uint8_t regHi = 0, regLo = 0;  // 0x41: bytes 2-3 of the reply; single 0x42: the point index
    int channels = 0;              // single 0x42: samples a reply
    Bytes frame;                   // 0x06: the echo
};

bool Counted(int kind) { return kind == kOutputs || kind == kInputs || kind == kRead; }

// What a complete, correct reply carries (or what the program delivered).
struct Carried {
    bool noData = false;  // single 0x42: the "no data yet" reply
    int16_t value = 0;    // 0x03
    uint8_t bits = 0;     // 0x01/0x02 status byte
    int ack = -1;         // 0x41: 1 accepted (0x41), 0 refused (0x43)
    int16_t samples[8] = {};
};

struct Found {
    Carried carried;
    size_t at = 0;
    size_t length = 0;
};

int16_t RefWord(const Bytes& s, size_t at) { return static_cast<int16_t>((s[at] << 8) | s[at + 1]); }

// The replies of the layout that lie whole and correct in s, wherever they start.
std::vector<Found> RepliesIn(const RefRequest& r, const Bytes& s)
{
    std::vector<Found> found;
    for (size_t at = 0; at < s.size(); ++at) {
        const size_t left = s.size() - at;
        auto is = [&](size_t i, uint8_t b) { return i < left && s[at + i] == b; };
        auto crcOver = [&](size_t covered) { return RefCrcFollows(s.data(), s.size(), at, covered); };
        Found f;
        f.at = at;
        switch (r.kind) {
        case kOutputs:
        case kInputs:
            // station fn 0x01 status CRC
            if (is(0, r.station) && is(1, r.kind == kOutputs ? 0x01 : 0x02) && is(2, 0x01) && crcOver(4)) {
                f.carried.bits = s[at + 3];
                f.length = 6;
            }
            break;
        case kRead:
            // station 0x03 0x02 value(2) CRC
            if (is(0, r.station) && is(1, 0x03) && is(2, 0x02) && crcOver(5)) {
                f.carried.value = RefWord(s, at + 3);
                f.length = 7;
            }
            break;
        case kWrite:
            // the frame repeated
            if (left >= r.frame.size() && std::equal(r.frame.begin(), r.frame.end(), s.begin() + static_cast<long>(at)))
                f.length = r.frame.size();
            break;
        case kConfigSingle:
        case kConfigCont: {
            // station 0x41|0x43, then bytes 2-3 of the request and the CRC, or four bytes and the CRC
            const bool single = r.kind == kConfigSingle;
            const bool head = is(0, r.station) && (is(1, 0x41) || is(1, 0x43));
            if (head && (!single || (is(2, r.regHi) && is(3, r.regLo))) && crcOver(single ? 4 : 6)) {
                f.carried.ack = s[at + 1] == 0x41 ? 1 : 0;
                f.length = single ? 6 : 8;
            }
            break;
        }
        case kDataSingle:
            // station 0x42 index(2) samples CRC; no data yet: station 0x44 index(2) CRC
            if (is(0, r.station) && is(2, r.regHi) && is(3, r.regLo)) {
                if (is(1, 0x44) && crcOver(4)) {
                    f.carried.noData = true;
                    f.length = 6;
                } else if (is(1, 0x42) && crcOver(4 + 2 * static_cast<size_t>(r.channels))) {
                    for (int c = 0; c < r.channels; ++c)
                        f.carried.samples[c] = RefWord(s, at + 4 + 2 * static_cast<size_t>(c));
                    f.length = 6 + 2 * static_cast<size_t>(r.channels);
                }
            }
            break;
        case kDataCont:
            // 0x01 0x42 eight samples, no CRC
            if (is(0, 0x01) && is(1, 0x42) && left >= 18) {
                for (int c = 0; c < 8; ++c)
                    f.carried.samples[c] = RefWord(s, at + 2 + 2 * static_cast<size_t>(c));
                f.length = 18;
            }
            break;
        default: break;
        }
        if (f.length > 0)
            found.push_back(f);
    }
    return found;
}

// What the program delivered is what the reply carries. The classic parser delivers the outputs'
// four low bits, and four samples of a single-mode reply (zero past its channels).
bool SameCarried(const RefRequest& r, bool classic, const Carried& delivered, const Carried& reply)
{
    if (delivered.noData != reply.noData)
        return false;
    if (reply.noData)
        return true;
    switch (r.kind) {
    case kOutputs: return delivered.bits == (classic ? (reply.bits & 0x0F) : reply.bits);
    case kInputs: return delivered.bits == reply.bits;
    case kRead: return delivered.value == reply.value;
    case kWrite: return true;
    case kConfigSingle:
    case kConfigCont: return delivered.ack == reply.ack;
    case kDataSingle:
        for (int c = 0; c < (classic ? 4 : r.channels); ++c)
            if (delivered.samples[c] != (c < r.channels ? reply.samples[c] : 0))
                return false;
        return true;
    case kDataCont: return std::equal(reply.samples, reply.samples + 8, delivered.samples);
    default: return false;
    }
}

// One piece of input as the reference places it: when it arrives, in which order among pieces due
// at the same moment, and which request's answer it is (-1: delivered before a request went out).
struct Piece {
    Time at;
    unsigned long seq = 0;
    int answerOf = -1;
    int before = 0;  // requests made before it was scheduled (an answer: its own request's number)
    Bytes bytes;
};

// One request as it went: when it started, when its frame went out, when its read returned, and
// what the program delivered (nullopt: nothing).
struct Record {
    Time start, write, end;
    bool wrote = false;
    std::optional<Carried> delivered;
};

// ---- The program's side -------------------------------------------------------------------------

LinkRequest RequestFor(int kind, int channels, uint8_t station, uint16_t reg)
{
    switch (kind) {
    case 0: return requests::ReadOutputs(station);
    case 1: return requests::ReadInputs(station);
    case 2: return requests::ReadRegister(station, reg);
    case 3: return requests::WriteRegister(station, reg, static_cast<uint16_t>(reg * 7));
    case 4:
    case 5: {
        const int mode = kind == 5 ? 1 : 0;
        const uint8_t header[4] = {station, 0x41, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg)};
        return requests::ScopeConfig(frames::WithCrc({station, 0x41, header[2], header[3], 0x00, 0x01}), mode,
                                     header);
    }
    case 6: return requests::ScopeData(0, station, reg, channels);
    default: return requests::ScopeData(1, station, 0, 2);
    }
}

// The scope samples the classic parser hands on.
struct SinkSeen {
    int calls = 0;
    int16_t samples[8] = {};
};
SinkSeen g_sink;

// The read values the classic parser emits (what the parameter editor takes).
struct ReadSeen {
    int calls = 0;
    int value = 0;
    int entry = -1;
};
ReadSeen g_read;

void Setup()
{
    ui::SetMessageBoxHandler([](const ui::MessageBoxRequest&) {});
    QObject::connect(CLinkEvents::Instance(), &CLinkEvents::paramValueRead, [](int value, int entry) {
        ++g_read.calls;
        g_read.value = value;
        g_read.entry = entry;
    });
}

// What the exchange returned, as delivered values.
std::optional<Carried> FromMatch(const RefRequest& r, const ReplyMatch& m)
{
    Carried c;
    if (m.outcome == ReplyMatch::NoData) {
        if (!m.noDataComplete)
            return std::nullopt;  // "no data yet" seen in a reply still incomplete: nothing claimed
        c.noData = true;
        return c;
    }
    if (m.outcome != ReplyMatch::Matched)
        return std::nullopt;
    c.value = m.value;
    c.bits = m.bits;
    c.ack = r.kind == kConfigSingle || r.kind == kConfigCont ? m.ack : -1;
    std::copy(m.samples, m.samples + 8, c.samples);
    return c;
}

// The classic parser's deliveries: each kind's mark set before the read and looked at after it.
struct ClassicMarks {
    int entryIndex = 0;
    int sinkCalls = 0;
};

ClassicMarks BeforeClassic(const RefRequest& r)
{
    g_ParamEntryIndex = 0;
    g_ScopeConfigured = 5;  // neither 0 nor 1: a match sets it
    g_ScopeNoData = 0;
    g_ScopeFrameFound = 0;
    g_read = {};
    if (r.kind == kOutputs || r.kind == kInputs)
        g_ErrorCount = 1;  // a match clears it, a bad reply adds one, a failed read leaves it
    return {0, g_sink.calls};
}

std::optional<Carried> AfterClassic(const RefRequest& r, const ClassicMarks& marks)
{
    Carried c;
    switch (r.kind) {
    case kOutputs:
    case kInputs:
        if (g_ErrorCount != 0)
            return std::nullopt;
        c.bits = r.kind == kOutputs ? g_IoOutputs.load() : g_IoInputs.load();
        return c;
    case kRead:
        if (g_ParamEntryIndex == marks.entryIndex) {
            Check(g_read.calls == 0, "a read value emitted while the entry stayed");
            return std::nullopt;
        }
        // What the program takes is the value emitted: it is what the mirror keeps, for the entry
        // read, sign-extended, once.
        Check(g_read.calls == 1, "one read value emitted for the entry read");
        Check(g_read.entry == marks.entryIndex, "the value emitted names the entry read");
        Check(g_read.value >= -32768 && g_read.value <= 32767, "the value emitted is sign-extended");
        Check(g_read.value == g_LastReadValue, "the value emitted is the one the mirror keeps");
        c.value = static_cast<int16_t>(g_read.value);
        return c;
    case kWrite:
        if (g_ParamEntryIndex == marks.entryIndex)
            return std::nullopt;
        return c;
    case kConfigSingle:
    case kConfigCont:
        if (g_ScopeConfigured != 0 && g_ScopeConfigured != 1)
            return std::nullopt;
        c.ack = g_ScopeConfigured;
        return c;
    case kDataSingle:
    case kDataCont:
        if (g_sink.calls != marks.sinkCalls) {
            std::copy(g_sink.samples, g_sink.samples + 8, c.samples);
            return c;
        }
        if (r.kind == kDataSingle && g_ScopeNoData == 1 && g_ScopeFrameFound == 1) {
            c.noData = true;
            return c;
        }
        return std::nullopt;
    default: return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (Setup(), true);
    (void)ready;
    using namespace std::chrono;
    FuzzInput in(data, size);
    const uint8_t sel = in.Byte();
    const int kind = sel & 7;
    const bool classic = (sel & 0x08) != 0;
    const int channels = 1 + ((sel >> 4) & 3);
    const bool logErrors = (sel & 0x40) != 0;
    const unsigned baud = (sel & 0x80) ? 9600 : 115200;

    ResetSerialPortGlobals();
    g_ReplyWaitBudgetMs = 5 + in.Byte();
    LinkSession::Instance().LimitBadReplies(in.Byte() % 5);
    g_LogCheckErrors = logErrors ? 1 : 0;
    const uint8_t station = in.Byte();
    const uint16_t reg = in.Word();
    g_StationNumber = station;
    g_ScopeMode = kind == 5 || kind == 7 ? 1 : 0;
    g_ScopeChannelCount = kind == 7 ? 2 : channels;
    g_ScopeIndexStep = 1;
    g_sink = {};
    SetScopeDataSink([](const int16_t* samples, int count, int) {
        Check(count == 4 || count == 8, "scope data count");
        ++g_sink.calls;
        std::fill(std::begin(g_sink.samples), std::end(g_sink.samples), int16_t{0});
        std::copy(samples, samples + count, g_sink.samples);
    });

    testing_support::MemoryLink link(true, baud);
    Check(g_SerialPort.IsOpen(), "memory port open");
    const LinkRequest request = RequestFor(kind, channels, station, reg);
    const int budget = g_ReplyWaitBudgetMs.load();

    RefRequest ref;
    ref.kind = kind;
    ref.station = station;
    ref.regHi = static_cast<uint8_t>(reg >> 8);
    ref.regLo = static_cast<uint8_t>(reg);
    ref.channels = kind == kDataCont ? 2 : channels;
    ref.frame.assign(request.frame.begin(), request.frame.end());

    std::vector<Piece> pieces;
    std::vector<std::vector<Piece>> answersOwed;  // scheduled by the port at its next write that goes out
    std::vector<Record> records;
    std::optional<Time> hangUp;
    unsigned long seq = 0;

    int sent = 0;
    auto exchange = [&] {
        Record rec;
        rec.start = link.Clock().Now();
        const size_t writesBefore = link.Port().Writes().size();
        ReplyMatch m;
        if (classic) {
            const ClassicMarks marks = BeforeClassic(ref);
            g_SerialPort.Send(request);
            g_SerialPort.ReceiveReply();
            rec.delivered = AfterClassic(ref, marks);
        } else {
            g_SerialPort.Send(request);
            m = g_SerialPort.ReadReply(request.expect);
            rec.delivered = FromMatch(ref, m);
        }
        rec.end = link.Clock().Now();
        const std::vector<Time> writeTimes = link.Port().WriteTimes();
        rec.wrote = writeTimes.size() > writesBefore;
        rec.write = rec.wrote ? writeTimes.back() : rec.start;
        if (rec.wrote && !answersOwed.empty()) {
            for (Piece& p : answersOwed.front()) {
                p.at = rec.write + p.at.time_since_epoch();  // the delay counts from the write
                p.seq = seq++;
                p.answerOf = sent;
                p.before = sent;
                pieces.push_back(std::move(p));
            }
            answersOwed.erase(answersOwed.begin());
        }
        records.push_back(rec);
        ++sent;
        // The wait is bounded: its budget, the line time, and ten more for late replies.
        Check(rec.end - rec.start <= milliseconds(12 * (budget + 25) + 50), "bounded wait");
        if (m.outcome == ReplyMatch::Matched) {
            const int need = ReplyLength(request.expect);
            const int shortest = request.expect.kind == ReplyKind::Data42Single ? 6 : need;
            // -1: a later read moved the reply out of the buffer.
            Check(m.position >= -1 && m.position + shortest <= SERIAL_RX_CAPACITY, "match inside the buffer");
        }
        Check(g_ErrorCount >= 0, "error count");
    };

    // Pieces before the first request go out with it; those after it arrive before the next.
    std::vector<testing_support::Arrival> answer;
    std::vector<Piece> answerRef;
    auto request_now = [&] {
        link.Port().AnswerNextWrite(std::move(answer));
        answer.clear();
        answersOwed.push_back(std::move(answerRef));
        answerRef.clear();
        exchange();
    };
    while (!in.Done() && sent < 4) {
        const uint8_t ctl = in.Byte();
        const Bytes bytes = in.Bytes(in.Byte() % 64);
        const milliseconds delay(4 * (ctl & 0x1F));
        if (ctl & 0x80) {
            link.Port().Deliver(bytes, delay);
            pieces.push_back({link.Clock().Now() + delay, seq++, -1, sent, bytes});
            continue;
        }
        answer.push_back({delay, bytes});
        answerRef.push_back({Time{} + delay, 0, -1, 0, bytes});
        if (ctl & 0x20) {
            const Time at = link.Clock().Now() + delay + milliseconds(1);
            link.Port().HangUp(delay + milliseconds(1));
            if (!hangUp || at < *hangUp)
                hangUp = at;
        }
        if (ctl & 0x40)
            request_now();
    }
    if (sent < 4)
        request_now();
    Check(link.Port().Writes().size() <= static_cast<size_t>(sent), "one write per request");
    TakePendingOutput();

    // ---- The reference's verdict on each request ----------------------------------------------------
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece& a, const Piece& b) { return a.at != b.at ? a.at < b.at : a.seq < b.seq; });
    bool settledSoFar = true;  // every earlier request was answered cleanly: no reply is owed
    for (size_t k = 0; k < records.size(); ++k) {
        const Record& rec = records[k];
        // The bytes the read may have taken: arrived by its end (and before a hang-up), scheduled
        // before it ended, and not queued before its frame went out (those are dropped as stale).
        Bytes window;
        bool inTime = true;
        for (const Piece& p : pieces) {
            if (p.before > static_cast<int>(k) || p.at > rec.end || (hangUp && p.at > *hangUp) || p.bytes.empty())
                continue;
            if (p.answerOf != static_cast<int>(k) && p.at <= rec.write)
                continue;
            window.insert(window.end(), p.bytes.begin(), p.bytes.end());
            if (p.at > rec.write + milliseconds(budget))
                inTime = false;
        }
        const std::vector<Found> replies = RepliesIn(ref, window);
        if (rec.delivered) {
            bool carried = false;
            for (const Found& f : replies)
                carried = carried || SameCarried(ref, classic, *rec.delivered, f.carried);
            Check(carried, "delivered what no complete, correct reply of this request's window carries");
        }
        const bool alone = replies.size() == 1 && replies[0].at == 0 && replies[0].length == window.size();
        const bool clean = rec.wrote && (!hangUp || *hangUp > rec.end) && inTime && alone &&
                           (!Counted(kind) || settledSoFar);
        if (clean) {
            Check(rec.delivered.has_value(), "a complete, correct reply alone and in time was not taken");
            Check(SameCarried(ref, classic, *rec.delivered, replies[0].carried),
                  "the reply taken does not carry what the reply alone carries");
        }
        settledSoFar = settledSoFar && clean;
    }
    return 0;
}
