#pragma once
// The workers that use the port: their one shape and the stop of them all (their leases and the
// wait helper are in link/portuse.h).
#include "link/portuse.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <thread>

// ---- Port users -----------------------------------------------------------------------------------

// Stops every exchange (the link session's StopAll, and an Ethernet connect still owed) and waits,
// at most timeoutMs, until no worker holds a lease (on the GUI thread the events go on meanwhile).
// True when none is left.
bool StopPortWorkers(int timeoutMs);

// ---- The worker ------------------------------------------------------------------------------------

enum class LineUser;

// One port worker: it owns its thread (joined, never let go), it claims the line for its user from
// the link session when it starts (the user's busy flag is set), the body runs holding a port
// lease, on the line the session knows of, and its owner hears once, on the GUI thread, that the
// body has returned. Its stop flag is its own: Stop, or the session releasing its user, sets it.
// When the body has returned it leaves the line, sending what was handed over to it meanwhile.
// Owned and driven from one thread (the GUI thread).
class CPortWorker {
public:
    explicit CPortWorker(LineUser user);
    // A worker under a busy flag of its own instead of the session's (tests, benchmarks): it is
    // not on the session's line, and clearing that flag stops it.
    explicit CPortWorker(std::atomic<int>& busyFlag);
    // Stops and joins a worker still running.
    ~CPortWorker();
    CPortWorker(const CPortWorker&) = delete;
    CPortWorker& operator=(const CPortWorker&) = delete;

    // Claims the line (sets the busy flag) and runs body on a thread of its own. onFinished (may be
    // empty) runs on the GUI thread after the body returned, however it ended, unless this worker
    // object is gone or has started another body by then. An earlier body is joined first: one that
    // was told to stop is waited for (at most kJoinGuardMs). False while an earlier body is still
    // meant to run or does not end, or when no thread can be made (the flag is then cleared).
    bool Start(std::function<void()> body, std::function<void()> onFinished = {});
    // True from Start until the body has returned.
    bool Running() const;
    // Waits at most timeoutMs for the body to return and joins it; false when it still runs.
    bool Wait(int timeoutMs);
    // Tells the body to stop (its stop flag, the busy flag cleared) without waiting.
    void RequestStop();
    // RequestStop while it runs, then waits as Wait does; false when the body did not return in
    // time (the thread is joined later, by the next Start, Stop or the destructor).
    bool Stop(int timeoutMs);
    // What a body tests: it has been told to stop (a worker of its own flag: or the flag was cleared).
    bool StopRequested() const;
    // The port is open and the body has not been told to stop: the loop condition of the bodies.
    bool KeepRunning() const;
    LineUser User() const { return m_user; }

    // The worker whose body runs on the calling thread (nullptr on any other thread).
    static const CPortWorker* Current();

    // What the destructor waits for a body that does not return at once; every wait in a body is
    // bounded, so this is a guard, not a schedule.
    static constexpr int kJoinGuardMs = 10000;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable ended;
        bool running = false;
        unsigned serial = 0;
        bool ownerAlive = true;
    };
    void SetFlag(int value);

    LineUser m_user;
    std::atomic<int>* m_ownFlag = nullptr;  // the flag of a worker not of the session's
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::thread m_thread;
};
