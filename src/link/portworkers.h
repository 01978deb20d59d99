#pragma once
// The workers that use the port: their one shape, their leases, the stop of them all, and the wait
// helper.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <thread>

// ---- Port users -----------------------------------------------------------------------------------

// A worker that uses the port holds a lease while it runs, so that a close of the port can first
// stop it and wait for it.
class CPortLease {
public:
    CPortLease();
    ~CPortLease();
    CPortLease(const CPortLease&) = delete;
    CPortLease& operator=(const CPortLease&) = delete;
};
int PortLeaseCount();
// Clears every busy flag and waits, at most timeoutMs, until no worker holds a lease (on the GUI
// thread the events go on meanwhile). True when none is left.
bool StopPortWorkers(int timeoutMs);

// ---- The worker ------------------------------------------------------------------------------------

// One port worker: it owns its thread (joined, never let go), its stop flag is the busy flag that
// the Part's loops test, the body runs holding a port lease, and its owner hears once, on the GUI
// thread, that the body has returned. Owned and driven from one thread (the GUI thread).
class CPortWorker {
public:
    explicit CPortWorker(std::atomic<int>& busyFlag);
    // Stops and joins a worker still running.
    ~CPortWorker();
    CPortWorker(const CPortWorker&) = delete;
    CPortWorker& operator=(const CPortWorker&) = delete;

    // Sets the busy flag and runs body on a thread of its own. onFinished (may be empty) runs on
    // the GUI thread after the body returned, however it ended, unless this worker object is gone
    // or has started another body by then. An earlier body is joined first: one that was told to
    // stop is waited for (at most kJoinGuardMs). False while an earlier body is still meant to run
    // (its flag set) or does not end, or when no thread can be made (the flag is then cleared).
    bool Start(std::function<void()> body, std::function<void()> onFinished = {});
    // True from Start until the body has returned.
    bool Running() const;
    // Waits at most timeoutMs for the body to return and joins it; false when it still runs.
    bool Wait(int timeoutMs);
    // Clears the busy flag and waits as Wait does; false when the body did not return in time
    // (the thread is joined later, by the next Start, Stop or the destructor).
    bool Stop(int timeoutMs);
    // The busy flag this worker mirrors.
    std::atomic<int>& Flag() const { return m_flag; }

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
    std::atomic<int>& m_flag;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::thread m_thread;
};

// ---- Waits ------------------------------------------------------------------------------------------

// Waits at least the given seconds on the monotonic clock, without spinning a core and without
// rounding up to a scheduler tick.
void BusyWait(double seconds);

