#pragma once
// The line held by a user for as long as the object lives, as a feature that claimed it and runs
// no worker (a progress window, a command that finds the line busy): claimed from the link session
// at construction, released at the end (or earlier, by Release).
#include "link/linksession.h"

class ScopedLineClaim {
public:
    explicit ScopedLineClaim(LineUser user) : m_user(user) { LinkSession::Instance().Claim(user); }
    ~ScopedLineClaim() { Release(); }
    ScopedLineClaim(const ScopedLineClaim&) = delete;
    ScopedLineClaim& operator=(const ScopedLineClaim&) = delete;

    // Lets go of the line now (the session tells the workers of the user to stop).
    void Release()
    {
        if (m_held)
            LinkSession::Instance().Release(m_user);
        m_held = false;
    }

private:
    LineUser m_user;
    bool m_held = true;
};
