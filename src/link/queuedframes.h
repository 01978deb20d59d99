#pragma once
// Frames that a view hands to the worker that owns the port, and the drain that sends them.
#include "link/frame.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

// ---- Pending-frame slot ---------------------------------------------------------------------------

// Frames that a view hands to the worker that owns the port: a small guarded queue, so a frame is
// never sent torn and never lost. A newer frame replaces an older one only when it writes the same
// target (station, function, register(s), axis mode); frames for other targets wait in order.
// Beside them the slot holds the scope's tuning write: the frame the scope settings pane built last,
// which only a single-mode acquisition sends (and reads its echo) while it runs.
class QueuedFrameSlot {
public:
    static constexpr int kMaxLength = 12;  // 8 bytes for 0x06 and 0x45, 12 for 0x46

    struct Frame : ModbusFrame {
        int16_t axisMode = 0;  // 0 axis A, 1 axis B, 2 both axes
    };

    // Queues a frame (at most kMaxLength bytes of it). A frame not yet sent for the same target is
    // replaced where it stands.
    void Put(const ModbusFrame& frame, int axisMode);
    void Put(const uint8_t* frame, int length, int axisMode);
    // True while at least one frame waits.
    bool IsPending() const;
    // Takes the oldest frame out; false when none waits.
    bool Take(Frame& out);
    // Drops every waiting frame.
    void Clear();
    // Number of frames waiting.
    int Count() const;
    // The waiting frames, oldest first (a copy).
    std::vector<Frame> Frames() const;

    // True when both frames write the same target.
    static bool SameTarget(const Frame& a, const Frame& b);

    // The tuning write: the frame last built, and whether it waits for the acquisition. Setting a
    // frame leaves the mark as it is; taking it ends the wait.
    void SetTuningFrame(const ModbusFrame& frame);
    ModbusFrame TuningFrame() const;
    void SetTuningPending(bool pending);
    bool TuningPending() const;
    // The waiting tuning frame, no longer waiting; false when none waits.
    bool TakeTuning(ModbusFrame& out);

private:
    mutable std::mutex m_mutex;
    std::deque<Frame> m_frames;
    ModbusFrame m_tuning;
    bool m_tuningPending = false;
};
// The slot of the link session (link/linksession.h), the one instance.
extern QueuedFrameSlot& g_QueuedFrame;

// Sends every waiting frame, oldest first, each by the drain rule: wait 0.02 s; axis mode 0 or 1
// send it, mode 2 send it and wait 0.02 s more, any other mode send nothing. Reads no reply.
// Returns the number of frames taken (0: nothing waited, no wait either). The session's drain.
int DrainQueuedFrame();

