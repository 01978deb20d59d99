#pragma once
// Jobs shared out over a fixed number of threads: the callers' threads and helpers of the pool's
// own. A caller hands in a batch, runs its first job itself and then, until the batch is done,
// takes whichever jobs are waiting (its own or another caller's), so no thread waits while a job
// it could run is left.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CScopeTaskPool {
public:
    // Starts helpers threads besides the callers'.
    explicit CScopeTaskPool(int helpers);
    // Stops the helpers and joins them (no batch may still be running).
    ~CScopeTaskPool();
    CScopeTaskPool(const CScopeTaskPool&) = delete;
    CScopeTaskPool& operator=(const CScopeTaskPool&) = delete;

    // Runs work(0) … work(count − 1) and returns once all have run; work(0) runs on the calling
    // thread. Callers may run batches at the same time from several threads.
    void Run(std::size_t count, const std::function<void(std::size_t)>& work);
    int Helpers() const { return static_cast<int>(m_helpers.size()); }

private:
    struct Batch {
        const std::function<void(std::size_t)>* work = nullptr;
        std::size_t left = 0;  // jobs not finished yet
    };
    struct Job {
        Batch* batch;
        std::size_t index;
    };
    // Runs one job (the lock is held on entry and on return, not while the job runs).
    void RunJob(std::unique_lock<std::mutex>& lock, Job job);
    void HelperLoop();

    std::mutex m_mutex;
    std::condition_variable m_jobsWaiting;  // a job was queued, or the pool stops
    std::condition_variable m_batchDone;    // a job finished
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_helpers;
};

// The program's pool: a helper for every usable core but the caller's, started at first use and
// kept until the program ends (a restore of a long record wants them all at once, and starting
// them anew each time costs about a millisecond).
CScopeTaskPool& SharedScopeTaskPool();
