/*
 * Holds the progress count and maximum that workers advance, plus the title and text, which are
 * kept under a mutex. One watcher, an owner pointer with a callback, is woken through a call
 * queued on the application object when the text changes, when the count reaches the mark the
 * watcher set, or when progress ends. g_wakeQueued lets at most one wake be queued at a time. A
 * count of -1 means ended; the count reached before that is kept for the watcher.
 */
#include "core/progressstate.h"

#include "platform/handoff.h"

#include <QCoreApplication>
#include <climits>
#include <mutex>

std::atomic<int> g_ProgressCount{0};
std::atomic<int16_t> g_ProgressMax{0};

namespace {
std::atomic<int> g_progressAtEnd{0};
std::mutex g_progressMutex;
QString g_ProgressTitle;
QString g_ProgressText;

// INT_MAX: no count reaches it, so no advance queues a wake.
std::atomic<int> g_mark{INT_MAX};
std::atomic<bool> g_wakeQueued{false};
std::mutex g_watcherMutex;
const void* g_watcherOwner = nullptr;
std::function<void()> g_watcher;

void WakeWatcher()
{
    // A wake already queued absorbs this one; the queued call reads the latest state anyway.
    if (g_wakeQueued.exchange(true))
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        // With no application to queue on, the flag is put back so a later write can queue a wake.
        g_wakeQueued = false;
        return;
    }
    // Queued on the GUI thread too: the watcher never runs inside the writer's call.
    platform::HandOffScope handOff;
    QMetaObject::invokeMethod(
        app,
        [] {
            // Cleared before the watcher runs, so a write during the callback queues a fresh wake.
            g_wakeQueued = false;
            std::function<void()> wake;
            {
                std::lock_guard<std::mutex> lock(g_watcherMutex);
                // The callback is copied and run outside the mutex, since it may call
                // SetProgressMark or ClearProgressWatcher, which take that mutex.
                wake = g_watcher;
            }
            if (wake)
                wake();
        },
        Qt::QueuedConnection);
}
} // namespace

void SetProgressTitle(const QString& title)
{
    std::lock_guard<std::mutex> lock(g_progressMutex);
    g_ProgressTitle = title;
}

QString ProgressTitle()
{
    std::lock_guard<std::mutex> lock(g_progressMutex);
    return g_ProgressTitle;
}

void SetProgressText(const QString& text)
{
    {
        std::lock_guard<std::mutex> lock(g_progressMutex);
        g_ProgressText = text;
    }
    WakeWatcher();
}

QString ProgressText()
{
    std::lock_guard<std::mutex> lock(g_progressMutex);
    return g_ProgressText;
}

void StartProgress(const QString& title, const QString& text, int max)
{
    SetProgressTitle(title);
    SetProgressText(text);
    g_ProgressMax = static_cast<int16_t>(max);
    // Starts a step in: for max 250 the count is 10; any max below 25 gives 0.
    g_ProgressCount = g_ProgressMax / 25;
}

void SetProgressMax(int max) { g_ProgressMax = static_cast<int16_t>(max); }

void AdvanceProgress(int by)
{
    // For count 10, by 5 and mark 14, now is 15 and the watcher is woken.
    const int now = g_ProgressCount.fetch_add(by) + by;
    if (now >= g_mark.load())
        WakeWatcher();
}

void EndProgress()
{
    const int was = g_ProgressCount.exchange(-1);
    // A second EndProgress keeps the count the first one saved.
    if (was != -1)
        g_progressAtEnd = was;
    WakeWatcher();
}

int ProgressCountAtEnd() { return g_progressAtEnd.load(); }

void WakeProgressWatcher() { WakeWatcher(); }

void SetProgressWatcher(const void* owner, std::function<void()> wake)
{
    std::lock_guard<std::mutex> lock(g_watcherMutex);
    g_watcherOwner = owner;
    g_watcher = std::move(wake);
}

void ClearProgressWatcher(const void* owner)
{
    std::lock_guard<std::mutex> lock(g_watcherMutex);
    // A watcher that closes late does not remove a newer one.
    if (g_watcherOwner != owner)
        return;
    g_watcherOwner = nullptr;
    g_watcher = {};
    // Advances stop queuing wakes once nobody watches.
    g_mark = INT_MAX;
}

void SetProgressMark(const void* owner, int count)
{
    std::lock_guard<std::mutex> lock(g_watcherMutex);
    // A mark from a watcher that is no longer the owner is ignored.
    if (g_watcherOwner == owner)
        g_mark = count;
}

void ClearProgressCount() { g_ProgressCount = 0; }

void ResetProgressGlobals()
{
    g_ProgressCount = 0;
    g_progressAtEnd = 0;
    g_ProgressMax = 0;
    {
        std::lock_guard<std::mutex> lock(g_watcherMutex);
        g_watcherOwner = nullptr;
        g_watcher = {};
    }
    g_mark = INT_MAX;
    SetProgressTitle(QString());
    // The wake this queues finds no watcher and does nothing.
    SetProgressText(QString());
}
