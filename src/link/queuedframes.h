#pragma once
// The frames views hand to the worker that holds the line: one guarded queue, owned by the link
// session, which sends what waits before each exchange and when the line is let go.
#include "link/frame.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

// A newer frame replaces an older one only when it writes the same target (station, function,
// register(s), axis mode, reply read or not); frames for other targets wait in order. A frame is
// taken out in one step, so it is never sent torn, twice or not at all.
class QueuedFrameSlot {
public:
    static constexpr int kMaxLength = 12;  // 8 bytes for 0x06 and 0x45, 12 for 0x46

    struct Frame : ModbusFrame {
        int16_t axisMode = 0;  // 0 axis A, 1 axis B, 2 both axes
        // The write's echo is read (the scope's online tuning write); otherwise it is sent by the
        // drain rule of the axis mode and no reply is read.
        bool echoed = false;
    };

    // Queues a frame sent without reading its reply (at most kMaxLength bytes of it).
    void Put(const ModbusFrame& frame, int axisMode);
    void Put(const uint8_t* frame, int length, int axisMode);
    // Queues a write whose echo the sender reads.
    void PutEchoed(const ModbusFrame& frame);
    // True while at least one frame waits.
    bool IsPending() const;
    // Takes the oldest frame out; false when none waits.
    bool Take(Frame& out);
    // Drops every waiting frame; returns how many there were.
    int Clear();
    // Drops the waiting writes whose echo is read (the scope's tuning writes), or those whose echo
    // is not (the tuning view's frames); returns how many there were.
    int DropEchoed() { return DropWhere(true); }
    int DropUnechoed() { return DropWhere(false); }
    // Number of frames waiting.
    int Count() const;
    // The waiting frames, oldest first (a copy).
    std::vector<Frame> Frames() const;

    // True when both frames write the same target.
    static bool SameTarget(const Frame& a, const Frame& b);

    // The online tuning frame the scope settings pane built last; it is handed over or sent only
    // when asked for ("在线调参").
    void SetTuningFrame(const ModbusFrame& frame);
    ModbusFrame TuningFrame() const;

private:
    void Queue(const Frame& frame);
    int DropWhere(bool echoed);

    mutable std::mutex m_mutex;
    std::deque<Frame> m_frames;
    ModbusFrame m_tuning;
};
// The queue of the link session (link/linksession.h), the one instance.
extern QueuedFrameSlot& g_QueuedFrame;
