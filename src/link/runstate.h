#pragma once
// What the link session keeps of the line while features use it: which busy flags are held, and
// the bad-reply bookkeeping a run starts from. The program-wide flags of core/programstate.h and
// link/linkstate.h mirror these members: each mirror is written here, right after its member, and
// no decision reads a mirror.
#include "core/programstate.h"

#include <atomic>

class LinkRunState {
public:
    // The busy state, one flag a BusyFlag.
    bool Held(BusyFlag flag) const { return Member(flag).load() != 0; }
    // The member itself, for a window that watches it (the progress window).
    const std::atomic<int>& HeldFlag(BusyFlag flag) const { return Member(flag); }
    // Sets the flag; returns whether it was held before.
    bool SetHeld(BusyFlag flag, bool held);
    // The parameter exchange, the scope or a monitor holds the line (the I/O monitor does not count).
    bool AnyExchangeHeld() const;
    // The flag was last cleared by a failure (its kind's rule, a failed read or write, the lost
    // line) rather than a stop; a claim forgets it.
    bool StoppedByFailure(BusyFlag flag) const { return m_failed[static_cast<int>(flag)].load(); }
    void SetStoppedByFailure(BusyFlag flag, bool failed) { m_failed[static_cast<int>(flag)].store(failed); }

    // Bad replies in a row, and how many are tolerated before the running exchange stops.
    int BadReplies() const { return m_badReplies.load(); }
    int CountBadReply();  // one more; returns the count
    void ForgetBadReplies();
    int BadReplyLimit() const { return m_badReplyLimit.load(); }
    void LimitBadReplies(int limit);

    // While set a bad 0x06 echo is neither logged nor counted: a monitor or the rated read holds
    // the line, or a position view is open.
    bool QuietWrites() const { return m_quietWrites.load(); }
    void SetQuietWrites(bool quiet);
    bool PositionViewsOpen() const { return m_positionViewsOpen.load(); }
    void SetPositionViewsOpen(bool open);

    // Everything back to its start value, mirrors included.
    void Reset();

private:
    std::atomic<int>& Member(BusyFlag flag) { return m_held[static_cast<int>(flag)]; }
    const std::atomic<int>& Member(BusyFlag flag) const { return m_held[static_cast<int>(flag)]; }

    std::atomic<int> m_held[4] = {};
    std::atomic<bool> m_failed[4] = {};
    std::atomic<int> m_badReplies{0};
    std::atomic<int> m_badReplyLimit{0};
    std::atomic<bool> m_quietWrites{false};
    std::atomic<bool> m_positionViewsOpen{false};
};
