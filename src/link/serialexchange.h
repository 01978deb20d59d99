#pragma once
// The exchange of one request and its reply on a serial device: what a request leaves behind
// before it goes, the wait for its reply within the budget, the search of the bytes read, the
// ledger of replies owed for the kinds that do not name their request, and the bookkeeping of bad
// replies by the failure rule of the kind. A failure comes back in the match; who applies it (the
// stops, the line, the box) is the caller's concern.
#include "link/exchange.h"
#include "platform/serial/serialdevice.h"

#include <cstdint>

class LinkRunState;

constexpr int SERIAL_RX_CAPACITY = 84;

class CSerialExchange {
public:
    explicit CSerialExchange(LinkRunState& state) : m_state(state) {}
    CSerialExchange(const CSerialExchange&) = delete;
    CSerialExchange& operator=(const CSerialExchange&) = delete;

    // Before a request goes: replies of its kind given up on are waited out, whatever is still
    // queued is dropped (it belongs to earlier requests), and the reply is owed.
    void BeforeRequest(platform::SerialDevice& device, const ReplyExpectation& expect);
    // Waits for the reply, lets the matcher search the bytes read for it and keeps the link's
    // bookkeeping (bad replies in a row, the limit, the reply and scope marks). A failure of the
    // kind's rule is in the match, not applied; what the reply carries is left to the caller.
    ReplyMatch ReadReply(platform::SerialDevice& device, const ReplyExpectation& expect);
    // Drops the input queued now; the replies in it pay those owed, the rest count as surplus.
    void DropStaleInput(platform::SerialDevice& device);

    // What a read of the kind clears before it starts (the scope marks, the continuous samples).
    static void ClearReadMarks(ReplyKind kind);

    // Replies given up on while owed, and replies beyond those owed, since start-up.
    unsigned UnaccountedReplies() const { return m_ledger.Unaccounted(); }
    unsigned SurplusReplies() const { return m_ledger.Surplus(); }
    // Forgets every reply owed or given up on (a fresh program state).
    void ForgetOwedReplies() { m_ledger.Forget(); }
    // The port closes or opens: replies owed may still come once it is open again.
    void OwedBecomeStrays() { m_ledger.OwedBecomeStrays(); }

private:
    // Reads what the device has into m_rx[n..) until need bytes are there (for a reply that names
    // its request: until it is there) or the deadline passes; false on a failed read.
    bool ReadUntil(platform::SerialDevice& device, int& n, int need, const ReplyExpectation& expect, int budgetMs);
    // After a read that left missing bytes still to come: waits out the line time of a few of them
    // (never past the earliest the last can arrive), so that a slow line is not read a byte a
    // wake-up.
    static void PauseForBytes(const platform::SerialDevice& device, int missing);
    // The reply to the latest request of a kind the ledger counts, among the n bytes read. While
    // fewer have come than are owed, the late ones are still on their way: it waits for them
    // (bounded), and every one that comes pays. The reply is this one's only when it came alone for
    // this request alone; several (late ones with it, more than owed) or fewer in the end: none is.
    ReplyMatch SettleCountedReply(platform::SerialDevice& device, const ReplyExpectation& expect, int& n);
    // Before a request of the kind while replies of that kind were given up on: they may still come
    // and would be taken for this one's. Drops what arrives until the line has been quiet for ten
    // reply waits (at most twenty in all); those replies are then taken as lost.
    void AwaitQuietLine(platform::SerialDevice& device, ReplyKind kind);

    // The bookkeeping of a search: a match resets the run of bad replies; a bad reply is counted,
    // and at the limit the kind's rule says what stops.
    void OnMatch(ReplyKind kind, const ReplyMatch& match);
    std::optional<LinkFailure> OnNoMatch(ReplyKind kind, const ReplyExpectation& expect);

    LinkRunState& m_state;
    ReplyLedger m_ledger;
    uint8_t m_rx[SERIAL_RX_CAPACITY] = {};  // never more than 84 bytes
};
