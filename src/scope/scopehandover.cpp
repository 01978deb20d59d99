/*
 * A mutex-guarded queue of ScopeBatch values. Push fires the notifier only when the queue goes
 * from empty to non-empty, so one wake-up covers every batch until TakeAll swaps the queue out.
 */
#include "scope/scopehandover.h"

void CScopeHandover::Push(const ScopeBatch& batch)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool wasEmpty = m_batches.empty();
    m_batches.push_back(batch);
    // Runs with m_mutex held, so the notifier must not call back into this object.
    if (wasEmpty && m_notifier)
        m_notifier();
}

std::vector<ScopeBatch> CScopeHandover::TakeAll()
{
    std::vector<ScopeBatch> taken;
    std::lock_guard<std::mutex> lock(m_mutex);
    taken.swap(m_batches);
    return taken;
}

void CScopeHandover::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_batches.clear();
}

void CScopeHandover::SetNotifier(std::function<void()> notifier)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notifier = std::move(notifier);
}

std::size_t CScopeHandover::PendingCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_batches.size();
}
