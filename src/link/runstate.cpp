/*
 * Each setter stores its member first and then writes the program-wide mirror, so the member stays
 * the value that is read. Reset passes all four busy flags through SetHeld and clears their
 * failure marks. It then zeroes the bad-reply count and limit and clears quiet writes and position
 * views through the same setters, so every mirror follows.
 */
#include "link/runstate.h"

#include "link/linkstate.h"

#include <cstdint>

bool LinkRunState::SetHeld(BusyFlag flag, bool held)
{
    // The atomic exchange returns the old value, so when two callers both claim a free flag, only
    // one sees it as not held before.
    const bool before = Member(flag).exchange(held ? 1 : 0) != 0;
    MirrorBusyFlag(flag, held ? 1 : 0);
    return before;
}

bool LinkRunState::AnyExchangeHeld() const
{
    return Held(BusyFlag::Exchange) || Held(BusyFlag::Scope) || Held(BusyFlag::Monitor);
}

int LinkRunState::CountBadReply()
{
    // fetch_add returns the count before the increment, so a count of 2 becomes 3 and 3 is
    // returned.
    const int count = m_badReplies.fetch_add(1) + 1;
    g_ErrorCount = count;
    return count;
}

void LinkRunState::ForgetBadReplies()
{
    m_badReplies = 0;
    g_ErrorCount = 0;
}

void LinkRunState::LimitBadReplies(int limit)
{
    m_badReplyLimit = static_cast<int16_t>(limit);
    g_ErrorLimit = static_cast<int16_t>(limit);
}

void LinkRunState::SetQuietWrites(bool quiet)
{
    m_quietWrites = quiet;
    g_QuietWriteErrors = quiet ? 1 : 0;
}

void LinkRunState::SetPositionViewsOpen(bool open)
{
    m_positionViewsOpen = open;
    g_PosCtrlActive = open ? 1 : 0;
}

void LinkRunState::Reset()
{
    for (BusyFlag flag : {BusyFlag::Exchange, BusyFlag::Scope, BusyFlag::Monitor, BusyFlag::IoMonitor}) {
        SetHeld(flag, false);
        SetStoppedByFailure(flag, false);
    }
    ForgetBadReplies();
    LimitBadReplies(0);
    SetQuietWrites(false);
    SetPositionViewsOpen(false);
}
