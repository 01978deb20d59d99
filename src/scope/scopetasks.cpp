/*
 * Each Run queues its jobs 1..count-1 in one shared deque under one mutex, runs job 0 itself, then
 * keeps taking queued jobs until its batch's counter reaches zero. Helpers sleep on m_jobsWaiting
 * and take jobs in queue order from any batch. A Batch lives on the calling thread's stack, which
 * is why Run may not return before every job holding its pointer has finished.
 */
#include "scope/scopetasks.h"

#include "platform/cpu.h"

#include <algorithm>

CScopeTaskPool::CScopeTaskPool(int helpers)
{
    // max(0, ...) keeps a negative helper count from turning into a huge size_t.
    m_helpers.reserve(static_cast<std::size_t>(std::max(0, helpers)));
    for (int i = 0; i < helpers; ++i)
        m_helpers.emplace_back([this] { HelperLoop(); });
}

CScopeTaskPool::~CScopeTaskPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_jobsWaiting.notify_all();
    for (std::thread& t : m_helpers)
        t.join();
}

void CScopeTaskPool::RunJob(std::unique_lock<std::mutex>& lock, Job job)
{
    lock.unlock();
    (*job.batch->work)(job.index);
    lock.lock();
    // The count drops under the lock. Only the finisher of a batch's last job wakes the waiting
    // callers.
    if (--job.batch->left == 0)
        m_batchDone.notify_all();
}

void CScopeTaskPool::HelperLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_jobsWaiting.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        // When stopping, a helper still runs any queued jobs and returns only once the deque is
        // empty.
        if (m_jobs.empty())
            return;  // stopping, nothing left
        const Job job = m_jobs.front();
        m_jobs.pop_front();
        RunJob(lock, job);
    }
}

void CScopeTaskPool::Run(std::size_t count, const std::function<void(std::size_t)>& work)
{
    if (count == 0)
        return;
    Batch batch{&work, count};
    std::unique_lock<std::mutex> lock(m_mutex);
    for (std::size_t k = 1; k < count; ++k)
        m_jobs.push_back({&batch, k});
    if (count > 1)
        m_jobsWaiting.notify_all();
    RunJob(lock, {&batch, 0});
    while (batch.left > 0) {
        if (m_jobs.empty()) {
            // The caller wakes when its batch is done or a job is queued, and it runs that job
            // even if it belongs to another caller's batch.
            m_batchDone.wait(lock, [&] { return batch.left == 0 || !m_jobs.empty(); });
            continue;
        }
        const Job job = m_jobs.front();
        m_jobs.pop_front();
        RunJob(lock, job);
    }
}

CScopeTaskPool& SharedScopeTaskPool()
{
    // Example: 8 usable cores give 7 helpers. A single core gives 0, so every job runs on the
    // caller.
    static CScopeTaskPool pool(std::max(0, platform::UsableCores() - 1));
    return pool;
}
