/*
 * Collects output lines and clear requests from any thread into one mutex-guarded queue and hands
 * them, in order, to the sink installed on the GUI thread. From a worker, the first operation
 * queued after a flush posts one GUI task that flushes the sink, and the rest ride on that task.
 * On the GUI thread the queue is flushed at once. When no sink is installed, the queued operations
 * are dropped. The sink pointer is atomic, so workers read it without a lock.
 */
#include "core/outputlog.h"

#include "platform/ui/uibridge.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex g_pendingMutex;
std::vector<PendingOutput> g_pending;
// True from the enqueue that starts a flush until TakePendingOutput or DropPending resets it.
bool g_flushScheduled = false;

std::mutex g_observerMutex;
OutputObserver g_observer;

std::atomic<IOutputSink*> g_sink{nullptr};

// What no sink takes is dropped.
void DropPending()
{
    std::lock_guard<std::mutex> lock(g_pendingMutex);
    g_pending.clear();
    g_flushScheduled = false;
}

void Enqueue(PendingOutput op)
{
    bool schedule = false;
    {
        std::lock_guard<std::mutex> lock(g_pendingMutex);
        g_pending.push_back(std::move(op));
        if (!g_flushScheduled) {
            g_flushScheduled = true;
            schedule = true;
        }
    }
    // The GUI thread's own lines are shown at once, with whatever was queued before them.
    if (ui::IsGuiThread()) {
        if (IOutputSink* sink = g_sink.load())
            sink->FlushNow();
        else
            DropPending();
        return;
    }
    // Only the enqueue that set the flag posts a task, so a burst of worker lines costs one GUI
    // call.
    if (schedule) {
        ui::RunOnGuiThread([] {
            if (IOutputSink* sink = g_sink.load())
                sink->FlushPending();
            else
                DropPending();
        });
    }
}

} // namespace

void SetOutputSink(IOutputSink* sink) { g_sink = sink; }

IOutputSink* CurrentOutputSink() { return g_sink.load(); }

void ResetOutputSink(IOutputSink* sink)
{
    IOutputSink* expected = sink;
    // Clears the sink only while it is still sink, so a destructor does not remove a successor
    // installed meanwhile.
    g_sink.compare_exchange_strong(expected, nullptr);
}

std::vector<PendingOutput> TakePendingOutput()
{
    std::vector<PendingOutput> ops;
    std::lock_guard<std::mutex> lock(g_pendingMutex);
    // The swap takes the whole queue under the lock and leaves it empty for the next enqueue.
    ops.swap(g_pending);
    g_flushScheduled = false;
    return ops;
}

void OutputMessage(QString strText, int nTab)
{
    // A tab outside 1..3 reaches neither the observer nor the queue.
    if (nTab < 1 || nTab > 3)
        return;
    {
        std::lock_guard<std::mutex> lock(g_observerMutex);
        if (g_observer)
            g_observer(nTab, strText);
    }
    Enqueue({nTab, false, std::move(strText)});
}

void SelectOutputTab(int index)
{
    // This request is not queued with the lines, and it is lost when no sink is installed.
    ui::RunOnGuiThread([index] {
        if (IOutputSink* sink = g_sink.load())
            sink->SetActiveTab(index);
    });
}

void ClearOutputTab(int nTab)
{
    if (nTab < 1 || nTab > 3)
        return;
    Enqueue({nTab, true, QString()});
}

OutputObserver SetOutputObserver(OutputObserver observer)
{
    std::lock_guard<std::mutex> lock(g_observerMutex);
    OutputObserver previous = std::move(g_observer);
    g_observer = std::move(observer);
    return previous;
}
