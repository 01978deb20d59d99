#pragma once
// One exchange on the serial link: a request carries what its reply must look like; the matcher
// decides from the bytes read alone whether the reply is there, missing or "no data yet".
//
// Reply layouts (N = expected length):
//   0x01/0x02   6  station fn 0x01 status CRC          bytes 0-1 = header, byte 2 = 0x01
//   0x03        7  station 0x03 count value(2) CRC     bytes 0-1 = header, byte 2 = 2 x header[2]
//   0x06        8  the request repeated                all 8 bytes = the echo
//   0x41 single 6  station 0x41|0x43 b2 b3 CRC         bytes 2-3 = header 2-3
//   0x41 cont.  8  station 0x41|0x43 four bytes CRC
//   0x42 single 6+2k station 0x42 index(2) k samples CRC; no data yet: station 0x44 index(2) CRC
//   0x42 cont.  18 0x01 0x42 eight samples, no CRC
#include "link/frame.h"

#include <cstdint>
#include <mutex>
#include <optional>

// The kinds of reply, one row each in the table of reply kinds (ReplyKindInfoOf); Count is the
// number of kinds, the size of every per-kind array.
enum class ReplyKind { None, Outputs01, Inputs02, Read03, Write06, Config41Single, Config41Cont, Data42Single, Data42Cont, Count };
constexpr int kReplyKindCount = static_cast<int>(ReplyKind::Count);
constexpr int KindIndex(ReplyKind kind) { return static_cast<int>(kind); }

// What the reply to a request must hold.
struct ReplyExpectation {
    ReplyKind kind = ReplyKind::None;
    // 0x06: the whole echo; 0x03: station, 0x03, low byte of the register count; 0x01/0x02:
    // station and function; 0x41/0x42: the four header bytes the reply repeats.
    uint8_t header[8] = {};
    int channels = 0;   // single-mode 0x42: samples per reply (1..4); continuous: 2
    uint16_t reg = 0;   // 0x03: the register read
};

// Bytes the reply needs; 0 for a request without a reply.
int ReplyLength(const ReplyExpectation& expect);

// What a failing exchange stopped (the failure rule of its kind at the limit, a failed read, a
// failed write): the busy flags it cleared.
struct LineStops {
    bool exchange = false, scope = false, monitor = false, ioMonitor = false;
    bool Any() const { return exchange || scope || monitor || ioMonitor; }
};

// What a failed exchange stops and says: its failure rule at the limit, a failed read, a failed
// write. The link session applies it (the stops, the progress end, the line and the box).
struct LinkFailure {
    LineStops stops;
    bool endsProgress = false;
    const char* text = nullptr;  // the line and the box; nullptr: nothing is said
    int tab = 1;                 // the tab of the kind's users, when no exchange it stops holds the line
    // The device hung up or went away: the link is lost, whatever the kind's rule says.
    bool lost = false;
};

// What one search of the bytes read found.
struct ReplyMatch {
    // Ambiguous: a reply of the kind came, but it cannot be told to be this request's (more came
    // than were owed, or one owed to an earlier request never came and this may be that one); it
    // carries no value then.
    enum Outcome { Failed, Matched, NoData, Ambiguous };
    Outcome outcome = Failed;
    int position = -1;          // where the reply starts (Matched, or a complete NoData reply); from
                                // ReadReply -1 when the parser's buffer has moved on past it
    bool noDataComplete = false;  // NoData: the 0x44 reply was complete and correct
    int ackSeen = -1;           // 0x41: byte 1 of the last candidate that reached it (1 0x41, 0 0x43)
    int16_t value = 0;          // 0x03
    uint8_t bits = 0;           // 0x01/0x02 status byte
    int ack = 0;                // 0x41: 1 accepted, 0 refused
    int16_t samples[8] = {};    // 0x42: k (single) or 8 (continuous) samples
    // The failure the exchange met (a failed write or read, the bad-reply limit), with what it
    // stopped; from the link session's Exchange it has been applied.
    std::optional<LinkFailure> failure;
    LineStops stopped;          // what the failure stopped (failure->stops), nothing without one
};

// Searches bytes[0..n) for the first complete, correct reply. Positions run while a reply still
// fits; for the single-mode scope data they run as long as the 6-byte "no data yet" reply fits,
// wherever it lies behind other replies. Side-effect free.
ReplyMatch MatchReply(const ReplyExpectation& expect, const uint8_t* bytes, int n);

// A reply naming its request (0x06, 0x41, 0x42 single) at full length among bytes[0..n) whose CRC
// alone is wrong: the request's own reply, garbled on the line. Side-effect free.
bool HasGarbledOwnReply(const ReplyExpectation& expect, const uint8_t* bytes, int n);

// The replies of a kind among bytes read, in the order they came: complete ones, and garbled ones
// (the reply's fixed header at full length, its CRC wrong), which came all the same. Other bytes
// (junk, replies of other kinds) are none. For the kinds that do not name their request: 0x01,
// 0x02, 0x03.
struct ReplyRun {
    int count = 0;               // complete and garbled
    int complete = 0;
    bool newestGarbled = false;  // the newest one found is garbled
    ReplyMatch newest;           // the newest complete one (Matched), when one came
    int next = 0;                // where the search goes on when more bytes come
};
// Adds the replies in bytes[run.next..n) to run. A reply is found where it is whole; run.next is
// left where a reply may still be arriving.
void CountReplies(const ReplyExpectation& expect, const uint8_t* bytes, int n, ReplyRun& run);

// The replies owed on the link. A reply of 0x01, 0x02 or 0x03 does not name the request it answers:
// one that comes late looks like the reply to the next request of its kind. So these are counted:
// every request sent owes one reply of its kind, and every reply of the kind that comes pays one,
// whichever request it answers. While more are owed than the one just asked for, the late ones are
// on their way and the newest reply is the latest request's; when more come than were owed, none
// of them can be told to be its own.
class ReplyLedger {
public:
    // The kinds counted.
    static bool Counts(ReplyKind kind);

    // A request of the kind goes out: one more reply owed.
    void Owe(const ReplyExpectation& expect);
    // Replies owed now (the request in flight included).
    int Owed(ReplyKind kind);
    // Input that no read waited for (queued before a request went out): its replies pay the ones
    // given up on (strays) first, then those owed; the rest are surplus.
    void PayStale(const uint8_t* bytes, int n);
    // count replies came for the reads of the kind: they pay what is owed; beyond it, surplus.
    // Returns the surplus.
    int Pay(ReplyKind kind, int count);
    // The wait for the replies still owed ended without them: they count as unaccounted, and
    // become strays unless the line stayed quiet (then they are lost).
    void GiveUp(ReplyKind kind, bool quiet);
    // Replies given up on that may still come before a request of the kind.
    bool HasStrays(ReplyKind kind);
    void ClearStrays(ReplyKind kind);
    // Replies owed when the port closes may come once it is open again: they become strays.
    void OwedBecomeStrays();
    // Nothing owed, nothing given up on (a fresh program state); the counts stay.
    void Forget();

    // Since start-up: replies given up on while owed, and replies beyond those owed. A reader that
    // sees one of these grow cannot vouch for what it read meanwhile.
    unsigned Unaccounted() const;
    unsigned Surplus() const;

private:
    mutable std::mutex m_mutex;
    int m_owed[kReplyKindCount] = {};
    int m_strays[kReplyKindCount] = {};
    ReplyExpectation m_expect[kReplyKindCount];
    static_assert(sizeof m_owed / sizeof m_owed[0] == kReplyKindCount &&
                      sizeof m_strays / sizeof m_strays[0] == kReplyKindCount &&
                      sizeof m_expect / sizeof m_expect[0] == kReplyKindCount,
                  "the ledger keeps one slot a reply kind");
    unsigned m_unaccounted = 0;
    unsigned m_surplus = 0;
};

// What a failing reply of a kind stops and says.
struct FailureRule {
    bool stopsExchange = false, stopsScope = false, stopsMonitor = false, stopsIoMonitor = false;
    bool progressAborted = false;          // g_ProgressCount := -1 at the limit
    const char* limitBox = nullptr;        // the box and line at the limit of bad replies
    bool readFailureProgress = false;      // g_ProgressCount := -1 on a read failure
    const char* readFailureBox = nullptr;  // nullptr: a read failure is silent and stops nothing
};
const FailureRule& FailureRuleFor(ReplyKind kind);
// The busy flags a rule stops.
LineStops StopsOf(const FailureRule& rule);

// ---- The table of reply kinds -----------------------------------------------------------------------

// What one position of a search leaves behind for the search as a whole, also when it then fails.
struct ReplyMarks {
    int noData = 0;  // single-mode 0x42: the last position that reached byte 1 saw 0x44
    int ack = -1;    // 0x41: byte 1 of the last position that reached it
};
// Compares the reply at position p of bytes[0..n), byte 0 first (bytes beyond n do not match);
// fills the match's values and the marks.
using ReplyMatcher = bool (*)(const ReplyExpectation& expect, const uint8_t* bytes, int n, int p, ReplyMarks& marks,
                              ReplyMatch& match);

// Where the classic parser finds the header a kind's reply must repeat.
enum class HeaderSlot { None, ExpectedReply, MonitorHeader, ScopeHeader };
// The line a bad reply of the kind writes while g_LogCheckErrors is 1.
enum class CheckLine { None, Text, WrittenRegister, ScopePoint };
// What the classic parser (ReceiveReply) delivers from a matching reply.
enum class Delivery { None, IoBits, ReadValue, EntryAdvance, ScopeSamples };

// What the drive's protocol says of a kind of reply: its length, its layout and how it is told
// to be the answer of its request.
struct ReplyProtocol {
    ReplyKind kind = ReplyKind::None;
    uint8_t function = 0;         // the function code of its requests
    int scopeMode = -1;           // the scope mode it belongs to (0x41/0x42); -1 any
    int length = 0;               // bytes of the reply ...
    int lengthPerChannel = 0;     // ... and as many more a channel (single-mode 0x42)
    int minChannels = 0;          // the channel counts its requests are read with (0: any)
    int maxChannels = 0;
    int noDataLength = 0;         // the "no data yet" reply, looked for wherever it fits (0: none)
    bool crc = true;              // the reply ends in a CRC over the rest
    bool namesRequest = true;     // false: a late reply looks like the next request's (the ledger counts them)
    int countByte = 0;            // byte 2 of a counted reply: -1 twice header byte 2, else this value
    ReplyMatcher match = nullptr;
};

// What the program does with a kind of reply: what its request publishes, what the classic
// parser marks and delivers, how bad replies are counted, logged and stopped.
struct ReplyHandling {
    HeaderSlot headerSlot = HeaderSlot::None;
    int headerBytes = 0;          // header bytes the request publishes
    bool carriesRegister = false; // the request publishes the register it reads (g_ReadRegister)
    bool endsReplyPending = false;  // a matching reply clears g_ReplyPending
    bool configures = false;      // a matching reply sets g_ScopeConfigured from its ack
    bool scopeData = false;       // a read clears, and a match sets, g_ScopeFrameFound (g_ScopeNoData too)
    bool clearsSamples = false;   // a read first sets the eight words of g_ContinuousSamples to 0
    bool quietable = false;       // neither logged nor counted while g_QuietWriteErrors or g_PosCtrlActive is set
    bool boxHiddenForPositionViews = false;  // its limit box is not shown while g_PosCtrlActive is 1
    int fixedLimit = 0;           // bad replies tolerated whatever g_ErrorLimit says (0: g_ErrorLimit)
    int tab = 1;                  // the output tab of the kind's users
    CheckLine checkLine = CheckLine::None;  // with checkText for CheckLine::Text
    const char* checkText = nullptr;
    Delivery delivery = Delivery::None;
    FailureRule failure = {};
};

// One row of the table: the protocol's part, then the program's.
struct ReplyKindInfo : ReplyProtocol, ReplyHandling {};
// The row of a kind; the row of None for anything outside the enum.
const ReplyKindInfo& ReplyKindInfoOf(ReplyKind kind);
// The kind the classic parser reads for a function code, a scope mode and a channel count (None
// when the reply table has no row for them); channels -1 takes any channel count.
ReplyKind ReplyKindFor(uint8_t function, int scopeMode, int channels);

// A request and its expectation; functionCode is what the parser dispatches on.
struct LinkRequest {
    ModbusFrame frame;
    uint8_t functionCode = 0;
    ReplyExpectation expect;
};

namespace requests {
// A frame whose reply nobody reads here (the next reader passes over it).
LinkRequest Unanswered(const ModbusFrame& frame);
// 0x03 of one register: the reply carries its value.
LinkRequest ReadRegister(uint8_t station, uint16_t reg);
// 0x06 (or any frame the drive echoes whole): the reply is the frame itself.
LinkRequest Echoed(const ModbusFrame& frame);
LinkRequest WriteRegister(uint8_t station, uint16_t reg, uint16_t value);
// 0x01 four outputs / 0x02 eight inputs.
LinkRequest ReadOutputs(uint8_t station);
LinkRequest ReadInputs(uint8_t station);
// 0x41 configuration frame of the given mode; header is what the reply repeats.
LinkRequest ScopeConfig(const ModbusFrame& frame, int mode, const uint8_t (&header)[4]);
// 0x42 data request of the given mode and point index.
LinkRequest ScopeData(int mode, uint8_t station, int index, int channels);
} // namespace requests

// Writes the expectation into the link state the parser reads (g_LastFunctionCode,
// g_ExpectedReply, g_ReadRegister, g_ScopeExpectedHeader, g_MonitorExpectedHeader).
void PublishExpectation(const LinkRequest& request);
// The expectation the link state holds now (what the parser checks a reply against).
ReplyExpectation ExpectationFromLinkState();
