// Sequences of requests on the serial link, each answered the way a line fails: the correct reply,
// nothing, the reply late, a surplus copy, a garbled copy, a reply of another kind, stray bytes.
// The target builds every byte from its own reference of the reply layouts, drives the real port
// (CSerialPort::Send, ReadReply) through the memory port on a virtual clock, and checks each read
// against a reference of the replies owed: which value a read may deliver (and must, when its
// reply came alone, in time, with nothing owed from before), which reads cannot vouch for what
// they read, and the replies counted as given up on or beyond those owed.
//
//   [station] [setup] then up to eight requests: [op] [param] and per piece [piece] [arg] (a stray
//   piece: arg % 8 + 1 more bytes)
//   setup: bits 0..1 scope channels - 1, bit 2 9600 baud (else 115200), bits 3..7 the reply wait
//          budget, 5 + 2 x that ms
//   op:    bits 0..2 the request kind (0x01, 0x02, 0x03, 0x06, 0x41 single, 0x41 continuous,
//          0x42 single, 0x42 continuous); bits 3..4 pieces (0: the line stays silent); bits 5..7
//          ms of quiet line before the request
//   piece: bits 0..2 what: 0 the reply, 1 the reply with one byte changed, 2 with its CRC bytes
//          swapped, 3 cut short, 4 the reply to another request of the kind (another register,
//          another point), 5 a reply of another kind, 6 stray bytes, 7 "no data yet" (0x44)
//          bits 3..4 when: 0 d ms after the request, 1 budget + d ms after it (about the end of
//          the wait), 2 d ms after the read ended, 3 budget + d ms after it; bits 5..7 d
//
// Every arrival falls on a whole millisecond of the virtual clock (the waits between requests are
// rounded up to one), so that the port reads each piece at the moment it arrives.
#include "common/memoryserial.h"
#include "core/programstate.h"
#include "fuzzcheck.h"
#include "fuzzinput.h"
#include "link/linksession.h"
#include "link/linkstate.h"
#include "link/serialport.h"
#include "platform/ui/messagebox.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Time = platform::SteadyClock::time_point;
using std::chrono::milliseconds;

// ---- The reference: layouts -------------------------------------------------------------------------

// The body with its CRC, low byte first.
Bytes Sealed(Bytes body)
{
    const uint16_t crc = RefCrc(body.data(), body.size());
    body.push_back(static_cast<uint8_t>(crc & 0xFF));
    body.push_back(static_cast<uint8_t>(crc >> 8));
    return body;
}

enum Kind { kOutputs, kInputs, kRead, kWrite, kConfigSingle, kConfigCont, kDataSingle, kDataCont, kKinds };

// The kinds whose replies do not name their request.
bool Counted(int kind) { return kind == kOutputs || kind == kInputs || kind == kRead; }

// A request as the reference sees it. What it asks and what its drive answers follow from its
// number in the sequence and its parameter byte, so that two requests' replies differ.
struct Req {
    int kind = kOutputs;
    uint8_t station = 0;
    int number = 0;
    uint8_t param = 0;
    int channels = 1;  // single-mode 0x42

    uint16_t Reg() const { return param; }
    uint16_t WriteValue() const { return static_cast<uint16_t>(0x100 * (number + 1) + param); }
    uint16_t ReadValue() const { return static_cast<uint16_t>((param << 8) | (0x30 + number)); }
    uint8_t ConfigByte2() const { return static_cast<uint8_t>(channels); }
    int Index() const { return param; }
    int16_t Sample(int i) const { return static_cast<int16_t>(param * 37 + i * 1000 + number * 7 - 3000); }
    bool Refused() const { return (param & 1) != 0; }
};

Bytes WordBytes(uint16_t w) { return {static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)}; }

Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The frame the program must write for the request.
Bytes RequestFrame(const Req& r)
{
    const uint8_t s = r.station;
    switch (r.kind) {
    case kOutputs: return Sealed({s, 0x01, 0x00, 0x00, 0x00, 0x04});
    case kInputs: return Sealed({s, 0x02, 0x00, 0x00, 0x00, 0x08});
    case kRead: return Sealed(Cat({s, 0x03}, Cat(WordBytes(r.Reg()), {0x00, 0x01})));
    case kWrite: return Sealed(Cat({s, 0x06}, Cat(WordBytes(r.Reg()), WordBytes(r.WriteValue()))));
    case kConfigSingle:
    case kConfigCont: return Sealed({s, 0x41, r.ConfigByte2(), r.param, 0x00, 0x01});
    case kDataSingle: return Sealed(Cat({s, 0x42}, WordBytes(static_cast<uint16_t>(r.Index()))));
    default: return Sealed({s, 0x42});
    }
}

// The drive's correct reply to the request.
Bytes ReplyTo(const Req& r)
{
    const uint8_t s = r.station;
    const uint8_t ack = r.Refused() ? 0x43 : 0x41;
    switch (r.kind) {
    case kOutputs: return Sealed({s, 0x01, 0x01, r.param});
    case kInputs: return Sealed({s, 0x02, 0x01, r.param});
    case kRead: return Sealed(Cat({s, 0x03, 0x02}, WordBytes(r.ReadValue())));
    case kWrite: return RequestFrame(r);
    case kConfigSingle: return Sealed({s, ack, r.ConfigByte2(), r.param});
    case kConfigCont: return Sealed({s, ack, r.param, 0x00, 0x5A, r.ConfigByte2()});
    case kDataSingle: {
        Bytes body = Cat({s, 0x42}, WordBytes(static_cast<uint16_t>(r.Index())));
        for (int c = 0; c < r.channels; ++c)
            body = Cat(body, WordBytes(static_cast<uint16_t>(r.Sample(c))));
        return Sealed(body);
    }
    default: {
        Bytes reply = {0x01, 0x42};  // station 1 whatever the request's; no CRC
        for (int w = 0; w < 8; ++w)
            reply = Cat(reply, WordBytes(static_cast<uint16_t>(r.Sample(w))));
        return reply;
    }
    }
}

Bytes NoDataReply(uint8_t station, int index)
{
    return Sealed(Cat({station, 0x44}, WordBytes(static_cast<uint16_t>(index))));
}

// What a correct reply carries.
struct Carried {
    int16_t value = 0;
    uint8_t bits = 0;
    int ack = -1;
    int16_t samples[8] = {};
};

// The reply to r whole and correct at position p of s; its length (0: none there).
size_t ReplyAt(const Req& r, const Bytes& s, size_t p, Carried* carried)
{
    const size_t left = s.size() - p;
    auto is = [&](size_t i, uint8_t b) { return i < left && s[p + i] == b; };
    auto sealedOver = [&](size_t covered) { return RefCrcFollows(s.data(), s.size(), p, covered); };
    auto word = [&](size_t i) { return static_cast<int16_t>((s[p + i] << 8) | s[p + i + 1]); };
    Carried c;
    size_t length = 0;
    switch (r.kind) {
    case kOutputs:
    case kInputs:
        if (is(0, r.station) && is(1, r.kind == kOutputs ? 0x01 : 0x02) && is(2, 0x01) && sealedOver(4)) {
            c.bits = s[p + 3];
            length = 6;
        }
        break;
    case kRead:
        if (is(0, r.station) && is(1, 0x03) && is(2, 0x02) && sealedOver(5)) {
            c.value = word(3);
            length = 7;
        }
        break;
    case kWrite: {
        const uint16_t reg = r.Reg(), value = r.WriteValue();
        uint8_t echo[8] = {r.station, 0x06, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg),
                           static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
        const uint16_t crc = RefCrc(echo, 6);
        echo[6] = static_cast<uint8_t>(crc & 0xFF);
        echo[7] = static_cast<uint8_t>(crc >> 8);
        if (left >= 8 && std::equal(echo, echo + 8, s.begin() + static_cast<long>(p)))
            length = 8;
        break;
    }
    case kConfigSingle:
    case kConfigCont: {
        const bool single = r.kind == kConfigSingle;
        if (is(0, r.station) && (is(1, 0x41) || is(1, 0x43)) &&
            (!single || (is(2, r.ConfigByte2()) && is(3, r.param))) && sealedOver(single ? 4 : 6)) {
            c.ack = s[p + 1] == 0x41 ? 1 : 0;
            length = single ? 6 : 8;
        }
        break;
    }
    case kDataSingle: {
        const Bytes index = WordBytes(static_cast<uint16_t>(r.Index()));
        const size_t k = static_cast<size_t>(r.channels);
        if (is(0, r.station) && is(1, 0x42) && is(2, index[0]) && is(3, index[1]) && sealedOver(4 + 2 * k)) {
            for (size_t i = 0; i < k; ++i)
                c.samples[i] = word(4 + 2 * i);
            length = 6 + 2 * k;
        }
        break;
    }
    default:
        if (is(0, 0x01) && is(1, 0x42) && left >= 18) {
            for (size_t i = 0; i < 8; ++i)
                c.samples[i] = word(2 + 2 * i);
            length = 18;
        }
        break;
    }
    if (length > 0 && carried)
        *carried = c;
    return length;
}

size_t LengthOf(const Req& r)
{
    switch (r.kind) {
    case kOutputs:
    case kInputs:
    case kConfigSingle: return 6;
    case kRead: return 7;
    case kWrite:
    case kConfigCont: return 8;
    case kDataSingle: return 6 + 2 * static_cast<size_t>(r.channels);
    default: return 18;
    }
}

// ---- The reference: what a read finds -------------------------------------------------------------

// The replies of a counted kind among bytes: whole ones, and garbled ones, whose fixed header
// (station, function, byte count) is there at the reply's full length while no whole reply starts
// inside it. Anything else (junk, other kinds) is none.
struct Count {
    int replies = 0;
    int whole = 0;
    bool lastGarbled = false;
    Carried lastWhole;
};

Count CountIn(const Req& r, const Bytes& s)
{
    Count count;
    const size_t length = LengthOf(r);
    const uint8_t function = r.kind == kOutputs ? 0x01 : r.kind == kInputs ? 0x02 : 0x03;
    const uint8_t byteCount = r.kind == kRead ? 0x02 : 0x01;
    size_t p = 0;
    while (p + length <= s.size()) {
        Carried c;
        if (ReplyAt(r, s, p, &c)) {
            ++count.replies;
            ++count.whole;
            count.lastGarbled = false;
            count.lastWhole = c;
            p += length;
            continue;
        }
        if (s[p] == r.station && s[p + 1] == function && s[p + 2] == byteCount) {
            size_t inner = p + 1;
            while (inner < p + length && inner + length <= s.size() && !ReplyAt(r, s, inner, nullptr))
                ++inner;
            if (inner < p + length && inner + length <= s.size()) {
                p = inner;
                continue;
            }
            ++count.replies;
            count.lastGarbled = true;
            p += length;
            continue;
        }
        ++p;
    }
    return count;
}

// What a read of a kind that names its request finds: the first whole, correct reply; for the
// single-mode scope data, "no data yet" when the last candidate that reached its function byte
// said so (a complete one ends the search like a reply).
struct Found {
    enum { None, Reply, NoData } what = None;
    bool noDataWhole = false;
    Carried carried;
};

Found FindIn(const Req& r, const Bytes& s)
{
    Found found;
    const size_t length = LengthOf(r);
    const size_t shortest = r.kind == kDataSingle ? 6 : length;
    const Bytes noData = NoDataReply(r.station, r.Index());
    bool noDataMark = false;
    for (size_t p = 0; p + shortest <= s.size(); ++p) {
        if (r.kind == kDataSingle && s[p] == r.station) {
            if (s[p + 1] == 0x44) {
                noDataMark = true;
                if (std::equal(noData.begin(), noData.end(), s.begin() + static_cast<long>(p))) {
                    found.noDataWhole = true;
                    break;
                }
                continue;
            }
            if (s[p + 1] == 0x42)
                noDataMark = false;
        }
        if (ReplyAt(r, s, p, &found.carried)) {
            found.what = Found::Reply;
            break;
        }
    }
    if (noDataMark)
        found.what = Found::NoData;
    return found;
}

bool SameCarried(const Req& r, const ReplyMatch& m, const Carried& c)
{
    switch (r.kind) {
    case kOutputs:
    case kInputs: return m.bits == c.bits;
    case kRead: return m.value == c.value;
    case kWrite: return true;
    case kConfigSingle:
    case kConfigCont: return m.ack == c.ack;
    case kDataSingle: return std::equal(c.samples, c.samples + r.channels, m.samples);
    default: return std::equal(c.samples, c.samples + 8, m.samples);
    }
}

// ---- The script and what happened ---------------------------------------------------------------

// One piece of input on the line.
struct Piece {
    Time at;
    unsigned long seq = 0;  // order among pieces due at the same moment
    int answerOf = -1;      // the request whose write scheduled it (-1: scheduled after a read)
    int from = 0;           // the first request whose wait or read it may reach
    Bytes bytes;
    bool taken = false;     // placed by the reference
};

struct Record {
    Req req;
    Time sendStart, write, end;
    ReplyMatch match;
    int errorCount = 0;
    unsigned unaccounted = 0, surplus = 0;  // since the start of the sequence
};

LinkRequest RequestFor(const Req& r)
{
    switch (r.kind) {
    case kOutputs: return requests::ReadOutputs(r.station);
    case kInputs: return requests::ReadInputs(r.station);
    case kRead: return requests::ReadRegister(r.station, r.Reg());
    case kWrite: return requests::WriteRegister(r.station, r.Reg(), r.WriteValue());
    case kConfigSingle:
    case kConfigCont: {
        const uint8_t header[4] = {r.station, 0x41, r.ConfigByte2(), r.param};
        const Bytes frame = RequestFrame(r);
        ModbusFrame f;
        std::copy(frame.begin(), frame.end(), f.bytes);
        f.length = static_cast<int>(frame.size());
        return requests::ScopeConfig(f, r.kind == kConfigCont ? 1 : 0, header);
    }
    case kDataSingle: return requests::ScopeData(0, r.station, r.Index(), r.channels);
    default: return requests::ScopeData(1, r.station, 0, 2);
    }
}

// The bytes of one piece: what it is, from the request it answers.
Bytes PieceBytes(const Req& r, int what, uint8_t arg, FuzzInput& in)
{
    Bytes reply = ReplyTo(r);
    switch (what) {
    case 0: return reply;
    case 1: reply[arg % reply.size()] ^= static_cast<uint8_t>((arg >> 3) | 1); return reply;
    case 2: std::swap(reply[reply.size() - 2], reply[reply.size() - 1]); return reply;
    case 3: reply.resize(1 + arg % (reply.size() - 1)); return reply;
    case 4: {
        Req other = r;
        other.param = static_cast<uint8_t>(r.param ^ (arg | 1));
        other.number = r.number + 1 + (arg >> 5);
        return ReplyTo(other);
    }
    case 5: {
        Req other = r;
        other.kind = (r.kind + 1 + arg % (kKinds - 1)) % kKinds;
        other.param = arg;
        return ReplyTo(other);
    }
    case 6: return in.Bytes(1 + arg % 8);
    default: return NoDataReply(r.station, r.kind == kDataSingle ? r.Index() : arg);
    }
}

void Setup() { ui::SetMessageBoxHandler([](const ui::MessageBoxRequest&) {}); }

// The virtual clock on to the next whole millisecond.
void ToWholeMs(testing_support::VirtualClock& clock)
{
    const auto elapsed = clock.Elapsed();
    const auto whole = std::chrono::ceil<milliseconds>(elapsed);
    clock.AdvanceTo(clock.Now() + (whole - elapsed));
}

// ---- The reference: the replies owed ---------------------------------------------------------------

// Per counted kind: replies owed, and replies given up on that may still come (strays). The counts
// are since the start of the sequence.
struct Ledger {
    int owed[kKinds] = {};
    int strays[kKinds] = {};
    unsigned unaccounted = 0;
    unsigned surplus = 0;

    // Input no read waited for: its replies of each counted kind pay the strays first, then
    // those owed; the rest are surplus.
    void PayStale(uint8_t station, int channels, const Bytes& bytes)
    {
        for (int k : {kOutputs, kInputs, kRead}) {
            Req probe;
            probe.kind = k;
            probe.station = station;
            probe.channels = channels;
            int left = CountIn(probe, bytes).replies;
            const int strayPaid = std::min(left, strays[k]);
            strays[k] -= strayPaid;
            left -= strayPaid;
            const int paid = std::min(left, owed[k]);
            owed[k] -= paid;
            surplus += static_cast<unsigned>(left - paid);
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (Setup(), true);
    (void)ready;
    g_fuzzStep = -1;
    FuzzInput in(data, size);
    const uint8_t station = in.Byte();
    const uint8_t setup = in.Byte();
    const int channels = 1 + (setup & 3);
    const unsigned baud = (setup & 4) ? 9600 : 115200;
    const int budget = 5 + 2 * (setup >> 3);

    ResetSerialPortGlobals();
    g_ReplyWaitBudgetMs = budget;
    // No limit within a sequence (0x01/0x02 stop at 10 in a row: more than it asks).
    LinkSession::Instance().LimitBadReplies(100);
    testing_support::MemoryLink link(true, baud);
    Check(g_SerialPort.IsOpen(), "memory port open");
    testing_support::MemorySerialPort& port = link.Port();
    testing_support::VirtualClock& clock = link.Clock();

    // The ledger counts every kind it has seen a request of: one of each, for this station, then
    // nothing owed.
    g_SerialPort.ForgetOwedReplies();
    g_SerialPort.Send(requests::ReadOutputs(station));
    g_SerialPort.Send(requests::ReadInputs(station));
    g_SerialPort.Send(requests::ReadRegister(station, 0));
    g_SerialPort.ForgetOwedReplies();
    const unsigned unaccountedBase = g_SerialPort.UnaccountedReplies();
    const unsigned surplusBase = g_SerialPort.SurplusReplies();
    LinkSession::Instance().ForgetBadReplies();

    std::vector<Piece> pieces;
    std::vector<Record> records;
    unsigned long seq = 0;
    size_t writesBefore = port.Writes().size();
    while (!in.Done() && records.size() < 8) {
        const uint8_t op = in.Byte();
        Req r;
        r.kind = op & 7;
        r.station = station;
        r.number = static_cast<int>(records.size());
        r.param = in.Byte();
        r.channels = channels;
        const int count = (op >> 3) & 3;
        std::vector<testing_support::Arrival> answer;
        std::vector<std::pair<milliseconds, Bytes>> late;
        for (int i = 0; i < count; ++i) {
            const uint8_t piece = in.Byte();
            const uint8_t arg = in.Byte();
            Bytes bytes = PieceBytes(r, piece & 7, arg, in);
            if (bytes.empty())
                continue;
            const int when = (piece >> 3) & 3;
            const milliseconds d(piece >> 5);
            const milliseconds after = (when & 1) ? milliseconds(budget) + d : d;
            if (when < 2)
                answer.push_back({after, std::move(bytes)});
            else
                late.emplace_back(after, std::move(bytes));
        }

        ToWholeMs(clock);
        clock.AdvanceTo(clock.Now() + milliseconds(op >> 5));
        Record rec;
        rec.req = r;
        rec.sendStart = clock.Now();
        for (const testing_support::Arrival& a : answer)
            pieces.push_back({Time{} + a.after, seq++, r.number, r.number, a.bytes});
        port.AnswerNextWrite(std::move(answer));
        const LinkRequest request = RequestFor(r);
        g_SerialPort.Send(request);
        rec.match = g_SerialPort.ReadReply(request.expect);
        rec.end = clock.Now();
        const std::vector<Bytes> writes = port.Writes();
        Check(writes.size() == writesBefore + 1, "one write a request");
        Check(writes.back() == RequestFrame(r), "the request written as its layout says");
        writesBefore = writes.size();
        rec.write = port.WriteTimes().back();
        for (Piece& p : pieces)
            if (p.answerOf == r.number)
                p.at = rec.write + p.at.time_since_epoch();
        rec.errorCount = g_ErrorCount;
        rec.unaccounted = g_SerialPort.UnaccountedReplies() - unaccountedBase;
        rec.surplus = g_SerialPort.SurplusReplies() - surplusBase;
        records.push_back(rec);

        ToWholeMs(clock);
        for (auto& [after, bytes] : late) {
            port.Deliver(bytes, after);
            pieces.push_back({clock.Now() + after, seq++, -1, r.number + 1, std::move(bytes)});
        }
    }

    // ---- The reference's verdict on each read -----------------------------------------------------
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece& a, const Piece& b) { return a.at != b.at ? a.at < b.at : a.seq < b.seq; });
    Ledger ledger;
    int errorCount = 0;
    // False once the reference cannot follow the port's reads exactly: a window beyond the read
    // buffer, stale input beyond the drop buffer, a reply a counted read saw arrive in parts.
    bool exact = true;
    for (size_t k = 0; k < records.size(); ++k) {
        g_fuzzStep = static_cast<int>(k);
        const Record& rec = records[k];
        const Req& r = rec.req;
        const int number = static_cast<int>(k);
        const bool counted = Counted(r.kind);
        const milliseconds budgetMs(budget);
        Check(rec.write - rec.sendStart <= milliseconds(21 * (budget + 25)), "bounded quiet wait");
        Check(rec.end - rec.write <= milliseconds(11 * (budget + 25) + 2), "bounded read");

        // Before the write: input queued since the last read. With replies of the kind given up
        // on, the line is first waited quiet and what comes is dropped, paying nothing; otherwise
        // it is dropped as stale and its replies pay.
        Bytes stale;
        for (Piece& p : pieces) {
            if (!p.taken && p.from <= number && p.answerOf != number && p.at <= rec.write) {
                stale.insert(stale.end(), p.bytes.begin(), p.bytes.end());
                p.taken = true;
            }
        }
        const bool quietWait = counted && ledger.strays[r.kind] > 0;
        if (exact)
            Check((rec.write > rec.sendStart) == quietWait,
                  "the line waited quiet exactly when replies of the kind were given up on");
        if (quietWait)
            ledger.strays[r.kind] = 0;
        else if (stale.size() >= 256)
            exact = false;
        else
            ledger.PayStale(station, channels, stale);
        if (counted)
            ++ledger.owed[r.kind];

        // The read's bytes: what arrived from its write to its end, and when each byte came.
        Bytes window;
        std::vector<Time> byteTimes;
        std::vector<const Piece*> candidates;  // what may arrive for it, in order, taken or not
        for (Piece& p : pieces) {
            if (p.taken || p.from > number)
                continue;
            candidates.push_back(&p);
            if (p.at <= rec.end) {
                window.insert(window.end(), p.bytes.begin(), p.bytes.end());
                byteTimes.insert(byteTimes.end(), p.bytes.size(), p.at);
                p.taken = true;
            }
        }
        if (window.size() >= SERIAL_RX_CAPACITY)
            exact = false;

        // The moment a read may end: a counted read at the first reply of its kind (bytes of
        // other kinds do not end it); any other at its reply's length, or at a whole "no data yet".
        const size_t length = LengthOf(r);
        auto mayEnd = [&](const Bytes& bytes) {
            if (counted)
                return CountIn(r, bytes).replies > 0;
            if (bytes.size() >= length)
                return true;
            if (r.kind != kDataSingle || bytes.size() < 6)
                return false;
            return FindIn(r, bytes).noDataWhole;
        };
        bool endSeen = false;
        Time endAt{};
        size_t endBytes = 0;
        {
            Bytes so;
            for (size_t i = 0; i < candidates.size() && !endSeen; ++i) {
                so.insert(so.end(), candidates[i]->bytes.begin(), candidates[i]->bytes.end());
                const bool lastAtThisMoment = i + 1 == candidates.size() || candidates[i + 1]->at != candidates[i]->at;
                if (lastAtThisMoment && mayEnd(so)) {
                    endSeen = true;
                    endAt = candidates[i]->at;
                    endBytes = so.size();
                }
            }
        }
        if (exact && endSeen && endBytes < SERIAL_RX_CAPACITY && endAt <= rec.write + budgetMs)
            Check(rec.end >= endAt, "the read ended before its reply could be there, within its wait");

        // Safety, whatever else: a value only from a whole, correct reply among the bytes read.
        const ReplyMatch& m = rec.match;
        if (m.outcome == ReplyMatch::Matched) {
            bool carried = false;
            for (size_t p = 0; p < window.size() && !carried; ++p) {
                Carried c;
                carried = ReplyAt(r, window, p, &c) && SameCarried(r, m, c);
            }
            Check(carried, "delivered what no whole, correct reply among the bytes read carries");
        }

        if (counted && exact) {
            // A counted read counts its replies as they come: a reply it saw arrive in parts could
            // be counted otherwise than over the whole window.
            for (size_t p = 0; p < window.size() && exact; ++p) {
                const size_t n = ReplyAt(r, window, p, nullptr);
                if (n > 0 && byteTimes[p] != byteTimes[p + n - 1])
                    exact = false;
            }
        }
        if (!exact)
            continue;

        bool matched = false;
        Carried expected;
        bool noData = false, noDataWhole = false;
        if (counted) {
            const Count c = CountIn(r, window);
            const int owed = ledger.owed[r.kind];
            if (c.replies > 0) {
                // Fewer came than owed by the first reply's moment: the read waited on for the late
                // ones; what came meanwhile may go on coming (strays).
                Bytes first;
                for (size_t i = 0; i < window.size() && byteTimes[i] <= endAt; ++i)
                    first.push_back(window[i]);
                const int atFirst = CountIn(r, first).replies;
                const bool waitedOn = atFirst > 0 && atFirst < owed;
                const bool quiet = !(waitedOn && byteTimes.back() > endAt);
                const int paid = std::min(c.replies, owed);
                const int beyond = c.replies - paid;
                ledger.owed[r.kind] -= paid;
                ledger.surplus += static_cast<unsigned>(beyond);
                if (c.replies < owed) {
                    const int lost = owed - c.replies;
                    ledger.unaccounted += static_cast<unsigned>(lost);
                    if (!quiet)
                        ledger.strays[r.kind] += lost;
                    ledger.owed[r.kind] = 0;
                }
                // Its own only when it came alone, whole, for this request alone.
                matched = owed == 1 && c.replies == 1 && !c.lastGarbled;
                expected = c.lastWhole;
            }
        } else {
            const Found f = FindIn(r, window);
            matched = f.what == Found::Reply;
            expected = f.carried;
            noData = f.what == Found::NoData;
            noDataWhole = f.noDataWhole;
        }

        if (matched) {
            Check(m.outcome == ReplyMatch::Matched, "a reply the read can vouch for was not taken");
            Check(SameCarried(r, m, expected), "the reply taken does not carry what its reply carries");
            errorCount = 0;
        } else if (noData) {
            Check(m.outcome == ReplyMatch::NoData, "\"no data yet\" not seen");
            Check(m.noDataComplete == noDataWhole, "\"no data yet\" whole or not");
        } else {
            Check(m.outcome == ReplyMatch::Failed || m.outcome == ReplyMatch::Ambiguous,
                  "a read that cannot vouch for a reply delivered one");
            ++errorCount;
        }
        Check(rec.errorCount == errorCount, "bad replies in a row");
        Check(rec.unaccounted == ledger.unaccounted, "replies given up on while owed");
        Check(rec.surplus == ledger.surplus, "replies beyond those owed");
    }
    return 0;
}
