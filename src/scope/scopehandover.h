#pragma once
// Processed sample sets on their way from the acquisition thread to the GUI thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// One processed sample set, as the processor hands it to the view.
struct ScopeBatch {
    uint32_t generation = 0;  // the run it belongs to (CScopeProcessor::Reset)
    int mode = 0;
    int pointCount[4] = {};   // points of this set per channel (0..4)
    double time[4][4] = {};
    double value[4][4] = {};
    double channelMax[4] = {};  // run extremes after this set
    double channelMin[4] = {};
    double rangeMax = 0.0;      // extremes over the visible channels after this set
    double rangeMin = 0.0;
    bool hasYRange = false;     // yTop/yBottom are new
    double yTop = 0.0;
    double yBottom = 0.0;
    bool windowEnd = false;     // continuous mode: this set completed a window of 200 points
    bool redraw = false;        // the plot is to be drawn again
};

// Passes batches from the acquisition thread to the GUI thread. Push never waits for the GUI
// thread (it holds a mutex only to append); TakeAll takes everything pushed so far, in order.
// The notifier runs on the pushing thread when the queue stops being empty; it must only post.
class CScopeHandover {
public:
    void Push(const ScopeBatch& batch);
    std::vector<ScopeBatch> TakeAll();
    void Clear();
    // Set and cleared on the GUI thread; clearing waits for a notifier that is running.
    void SetNotifier(std::function<void()> notifier);
    std::size_t PendingCount() const;

private:
    mutable std::mutex m_mutex;
    std::vector<ScopeBatch> m_batches;
    std::function<void()> m_notifier;
};
