/*
 * Stops all port workers and runs each CPortWorker body on a thread of its own. StopPortWorkers
 * clears the pending Ethernet connect, then has the link session stop every exchange and wait. A
 * worker keeps its running flag, start serial and owner liveness in a State object shared with its
 * thread and its GUI callback, so both can outlive the worker object. Start bumps the serial,
 * enrols the stop flag with the session, claims the line and launches the thread. The thread runs
 * the body holding a lease, then leaves the line, drops the lease, clears running and notifies
 * Wait.
 */
#include "link/portworkers.h"

#include "core/programstate.h"
#include "link/ethernetlink.h"
#include "link/linksession.h"
#include "platform/clock.h"
#include "platform/ui/uibridge.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <system_error>
#include <chrono>
#include <thread>

// ---- Port users ---------------------------------------------------------------------------------------

bool StopPortWorkers(int timeoutMs)
{
    // Cleared before the session stops, so a connect still owed is dropped along with the running
    // exchanges.
    g_EthernetConnecting = 0;
    return LinkSession::Instance().StopAllAndWait(timeoutMs);
}

// ---- The worker ------------------------------------------------------------------------------------

namespace {
// Set only while a body runs on this thread; Current reads it.
thread_local const CPortWorker* t_currentWorker = nullptr;
} // namespace

CPortWorker::CPortWorker(LineUser user) : m_user(user) {}

// This worker uses the user None and is never enrolled with the session; its flag alone is set and
// cleared.
CPortWorker::CPortWorker(std::atomic<int>& busyFlag) : m_user(LineUser::None), m_ownFlag(&busyFlag) {}

CPortWorker::~CPortWorker()
{
    {
        // Set under the mutex, so a completion callback already queued on the GUI thread sees it
        // and skips onFinished.
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->ownerAlive = false;
    }
    // If the body outlasts the guard, the join still blocks until it returns.
    if (!Stop(kJoinGuardMs) && m_thread.joinable())
        m_thread.join();  // past the guard: a body that hangs is a fault, not a reason to let go
}

const CPortWorker* CPortWorker::Current() { return t_currentWorker; }

void CPortWorker::SetFlag(int value)
{
    // The flag is written directly; when it is cleared from outside, StopRequested sees the 0.
    if (m_ownFlag) {
        m_ownFlag->store(value);
        return;
    }
    LinkSession& session = LinkSession::Instance();
    if (value)
        session.Claim(m_user);
    else
        session.Release(m_user);
}

// A stop comes from m_stop, set by RequestStop or the session, or from an own flag cleared
// elsewhere.
bool CPortWorker::StopRequested() const { return m_stop->load() || (m_ownFlag && m_ownFlag->load() == 0); }

bool CPortWorker::KeepRunning() const { return LinkSession::Instance().Port().IsOpen() && !StopRequested(); }

bool CPortWorker::Start(std::function<void()> body, std::function<void()> onFinished)
{
    // One told to stop is waited for; one still meant to run is not replaced.
    if (Running() && (!StopRequested() || !Wait(kJoinGuardMs)))
        return false;
    // A thread that has ended must be joined before m_thread is reassigned, or the assignment
    // calls std::terminate.
    if (m_thread.joinable())
        m_thread.join();
    unsigned serial = 0;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->running = true;
        // Each start gets a new serial. For example, the first body gets 1 and a restart gets 2,
        // so the first body's callback compares 2 with 1 and skips onFinished.
        serial = ++m_state->serial;
    }
    // Reset before the session can see the flag, so a stop left over from the last body does not
    // end this one.
    m_stop->store(false);
    std::shared_ptr<std::atomic<bool>> stop = m_stop;
    const LineUser user = m_user;
    if (!m_ownFlag)
        LinkSession::Instance().Enrol(user, stop);
    SetFlag(1);
    std::shared_ptr<State> state = m_state;
    // The lease is taken here, so a stop of every port worker made right after this start waits
    // for this one too; the thread gives it back when the body returns.
    auto lease = std::make_shared<CPortLease>();
    const bool enrolled = !m_ownFlag;
    try {
        m_thread = std::thread([this, state, serial, lease, stop, enrolled, body = std::move(body),
                                onFinished = std::move(onFinished)]() mutable {
            platform::UseFineTimerSlack();
            t_currentWorker = this;
            body();
            t_currentWorker = nullptr;
            if (enrolled)
                LinkSession::Instance().Leave(stop);
            // The lease is given back before running is cleared, so a caller whose Wait succeeds
            // no longer counts this worker among the leases.
            lease.reset();
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->running = false;
            }
            // Notified after the mutex is released; Wait's predicate also catches a body that
            // ended before the wait began.
            state->ended.notify_all();
            if (onFinished)
                ui::RunOnGuiThread([state, serial, onFinished] {
                    bool current = false;
                    {
                        std::lock_guard<std::mutex> lock(state->mutex);
                        current = state->ownerAlive && state->serial == serial;
                    }
                    if (current)
                        onFinished();
                });
        });
        lease.reset();  // the thread holds it now
    } catch (const std::system_error&) {
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            m_state->running = false;
        }
        if (enrolled)
            LinkSession::Instance().Leave(stop);
        SetFlag(0);
        return false;
    }
    return true;
}

bool CPortWorker::Running() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->running;
}

bool CPortWorker::Wait(int timeoutMs)
{
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        // A negative timeout becomes a single check. The predicate returns at once when the body
        // has already ended.
        if (!m_state->ended.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                                     [this] { return !m_state->running; }))
            return false;
    }
    // The join happens outside the lock and lasts only until the thread has posted its callback.
    if (m_thread.joinable())
        m_thread.join();
    return true;
}

void CPortWorker::RequestStop()
{
    m_stop->store(true);
    SetFlag(0);
}

bool CPortWorker::Stop(int timeoutMs)
{
    // Only a running worker is told to stop, so an idle one does not release the line or clear its
    // own flag again.
    if (Running())
        RequestStop();
    // Runs even when idle, so a thread that has ended is joined.
    return Wait(timeoutMs);
}
