/*
 * Holds a mutex-guarded queue of frames that coalesces writes by target, plus the last online
 * tuning frame kept apart from the queue. Put and PutEchoed copy a frame (truncated to kMaxLength)
 * into a Frame record and pass it to Queue. Queue replaces a waiting frame of the same target in
 * place, otherwise appends it. Take pops the oldest frame, and Clear and DropWhere remove frames.
 */
#include "link/queuedframes.h"

#include <algorithm>

bool QueuedFrameSlot::SameTarget(const Frame& a, const Frame& b)
{
    // Station, function and register; a both-axes frame (0x46) names two registers.
    const int keyBytes = (a.length >= 6 && a.bytes[1] == 0x46) ? 6 : 4;
    // A frame shorter than its key never matches, not even an identical one.
    if (a.length != b.length || a.axisMode != b.axisMode || a.echoed != b.echoed || a.length < keyBytes)
        return false;
    return std::equal(a.bytes, a.bytes + keyBytes, b.bytes);
}

void QueuedFrameSlot::Put(const ModbusFrame& frame, int axisMode) { Put(frame.bytes, frame.length, axisMode); }

void QueuedFrameSlot::Put(const uint8_t* frame, int length, int axisMode)
{
    Frame f;
    // A negative length gives an empty frame; a longer one keeps its first 12 bytes.
    const int n = std::clamp(length, 0, kMaxLength);
    std::copy(frame, frame + n, f.bytes);
    f.length = static_cast<int16_t>(n);
    f.axisMode = static_cast<int16_t>(axisMode);
    Queue(f);
}

void QueuedFrameSlot::PutEchoed(const ModbusFrame& frame)
{
    Frame f;
    const int n = std::clamp(frame.length, 0, kMaxLength);
    std::copy(frame.bytes, frame.bytes + n, f.bytes);
    f.length = static_cast<int16_t>(n);
    // Echoed frames keep axisMode 0.
    f.echoed = true;
    Queue(f);
}

void QueuedFrameSlot::Queue(const Frame& f)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The newer frame takes the older one's place, so its position in the sending order is kept.
    for (Frame& waiting : m_frames) {
        if (SameTarget(waiting, f)) {
            waiting = f;
            return;
        }
    }
    m_frames.push_back(f);
}

bool QueuedFrameSlot::IsPending() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_frames.empty();
}

bool QueuedFrameSlot::Take(Frame& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_frames.empty())
        return false;
    out = m_frames.front();
    m_frames.pop_front();
    return true;
}

int QueuedFrameSlot::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int dropped = static_cast<int>(m_frames.size());
    m_frames.clear();
    return dropped;
}

int QueuedFrameSlot::DropWhere(bool echoed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // remove_if keeps the survivors in order and moves the dropped ones to the tail, whose length
    // is the count returned.
    const auto kept =
        std::remove_if(m_frames.begin(), m_frames.end(), [echoed](const Frame& f) { return f.echoed == echoed; });
    const int dropped = static_cast<int>(m_frames.end() - kept);
    m_frames.erase(kept, m_frames.end());
    return dropped;
}

int QueuedFrameSlot::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_frames.size());
}

std::vector<QueuedFrameSlot::Frame> QueuedFrameSlot::Frames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The copy is made under the lock, so a concurrent Take or Queue cannot tear it.
    return {m_frames.begin(), m_frames.end()};
}

void QueuedFrameSlot::SetTuningFrame(const ModbusFrame& frame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stored apart from the queue; Clear and the Drop calls leave it as it is.
    m_tuning = frame;
}

ModbusFrame QueuedFrameSlot::TuningFrame() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tuning;
}
