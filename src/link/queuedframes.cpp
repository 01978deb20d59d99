#include "link/queuedframes.h"


#include <algorithm>

// ---- Pending-frame slot -----------------------------------------------------------------------------

bool QueuedFrameSlot::SameTarget(const Frame& a, const Frame& b)
{
    // Station, function and register; a both-axes frame (0x46) names two registers.
    const int keyBytes = (a.length >= 6 && a.bytes[1] == 0x46) ? 6 : 4;
    if (a.length != b.length || a.axisMode != b.axisMode || a.length < keyBytes)
        return false;
    return std::equal(a.bytes, a.bytes + keyBytes, b.bytes);
}

void QueuedFrameSlot::Put(const ModbusFrame& frame, int axisMode) { Put(frame.bytes, frame.length, axisMode); }

void QueuedFrameSlot::Put(const uint8_t* frame, int length, int axisMode)
{
    Frame f;
    const int n = std::clamp(length, 0, kMaxLength);
    std::copy(frame, frame + n, f.bytes);
    f.length = static_cast<int16_t>(n);
    f.axisMode = static_cast<int16_t>(axisMode);

    std::lock_guard<std::mutex> lock(m_mutex);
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

void QueuedFrameSlot::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frames.clear();
}

int QueuedFrameSlot::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_frames.size());
}

std::vector<QueuedFrameSlot::Frame> QueuedFrameSlot::Frames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_frames.begin(), m_frames.end()};
}

void QueuedFrameSlot::SetTuningFrame(const ModbusFrame& frame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tuning = frame;
}

ModbusFrame QueuedFrameSlot::TuningFrame() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tuning;
}

void QueuedFrameSlot::SetTuningPending(bool pending)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tuningPending = pending;
}

bool QueuedFrameSlot::TuningPending() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tuningPending;
}

bool QueuedFrameSlot::TakeTuning(ModbusFrame& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_tuningPending)
        return false;
    out = m_tuning;
    m_tuningPending = false;
    return true;
}

