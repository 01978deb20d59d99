/*
 * Turns raw int16 sample sets into batches of per-channel points, tracks each channel's extremes
 * and the y range of the visible ones, and pushes one batch per accepted set to the shared
 * handover. Mode 0 makes one point per enabled channel per set. Mode 1 makes four points for each
 * of channels 0 and 1 per set and closes a window every 50 sets. One mutex guards the state. Reset
 * starts a new generation, which is stamped on every batch. FilterStep reads the smoothing
 * settings from globals on each sample and restarts the filter when they change.
 */
#include "scope/scopeprocessor.h"

#include "link/serialport.h"
#include "scope/scopestate.h"

#include <algorithm>
#include <cmath>

// Stays 1 until a visible channel's first point in continuous mode swaps it to 0 and seeds the
// range from its extremes. It is shared by every processor, Reset leaves it alone, and only
// ResetScopeProcessorGlobals sets it back.
std::atomic<int> g_ContinuousRangeUnset{1};

CScopeProcessor::CScopeProcessor(std::shared_ptr<CScopeHandover> handover) : m_handover(std::move(handover))
{
    for (int ch = 0; ch < 4; ++ch)
        ResetFilter(ch);
}

void CScopeProcessor::Reset(const ScopeRunConfig& config)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_config = config;
    // Batches pushed after this carry the new number; as a uint32_t it wraps around.
    ++m_generation;
    for (int ch = 0; ch < 4; ++ch) {
        ResetFilter(ch);
        m_firstValue[ch] = true;
        m_channelMax[ch] = 0.0;
        m_channelMin[ch] = 0.0;
    }
    m_rangeMax = 0.0;
    m_rangeMin = 0.0;
    m_frameCount = 0;
    m_windowPointIndex = 0;
    // Batches still waiting from the old run are dropped here as well.
    m_handover->Clear();
}

uint32_t CScopeProcessor::Generation() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_generation;
}

int CScopeProcessor::FrameCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frameCount;
}

void CScopeProcessor::ResetFilter(int ch)
{
    m_filterEnable[ch] = g_SmoothFilter.Enable[ch].load();
    // The clamped window is stored, so FilterStep compares clamped values.
    m_filterWindow[ch] = ClampFilterWindow(g_SmoothFilter.Window[ch].load());
    m_filter[ch].Reset(m_filterWindow[ch]);
}

// A raw window change that clamps to the same value leaves the filter running. Only an enable
// value of 1 filters; any other value passes the sample through unchanged.
double CScopeProcessor::FilterStep(int ch, double sample)
{
    const int enable = g_SmoothFilter.Enable[ch].load();
    const int window = ClampFilterWindow(g_SmoothFilter.Window[ch].load());
    if (enable != m_filterEnable[ch] || window != m_filterWindow[ch])
        ResetFilter(ch);
    if (m_filterEnable[ch] != 1)
        return sample;
    return m_filter[ch].Step(sample);
}

void CScopeProcessor::Extremes(int ch, double v)
{
    // The first value seeds both extremes, so the min and max below change nothing on that call.
    if (m_firstValue[ch]) {
        m_channelMax[ch] = v;
        m_channelMin[ch] = v;
        m_firstValue[ch] = false;
    }
    m_channelMax[ch] = std::max(m_channelMax[ch], v);
    m_channelMin[ch] = std::min(m_channelMin[ch], v);
}

// Returns true only for the batch that closed a continuous window. A null pointer, a short set or
// an unknown mode returns false and pushes nothing.
bool CScopeProcessor::ProcessSet(const int16_t* samples, int count, int pointIndex)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!samples)
        return false;
    ScopeBatch batch;
    batch.generation = m_generation;
    batch.mode = m_config.mode;
    if (m_config.mode == 0) {
        // Mode 0 needs one sample per enabled channel: with channels 0 and 2 enabled, count must
        // be at least 2. Mode 1 always reads 8 samples.
        const int needed = static_cast<int>(std::count(m_config.enabled.begin(), m_config.enabled.end(), true));
        if (count < needed)
            return false;
        ProcessSingle(samples, count, pointIndex, batch);
    } else if (m_config.mode == 1) {
        if (count < 8)
            return false;
        ProcessContinuous(samples, batch);
    } else {
        return false;
    }
    for (int ch = 0; ch < 4; ++ch) {
        batch.channelMax[ch] = m_channelMax[ch];
        batch.channelMin[ch] = m_channelMin[ch];
    }
    batch.rangeMax = m_rangeMax;
    batch.rangeMin = m_rangeMin;
    m_handover->Push(batch);
    return batch.windowEnd;
}

// Samples are taken in order for enabled channels only: with channels 0 and 2 enabled, samples[0]
// goes to channel 0 and samples[1] to channel 2. A point's time is pointIndex × period.
void CScopeProcessor::ProcessSingle(const int16_t* samples, int, int pointIndex, ScopeBatch& batch)
{
    ++m_frameCount;
    const double x = pointIndex * m_config.period;
    const double ratedSpeed = g_RatedSpeed.load();
    const double ratedCurrent = g_RatedCurrent.load();
    // On each set, the first visible channel seeds the range and later ones widen it. The range
    // becomes the union of the visible channels' running extremes. With none visible, the previous
    // range stays.
    bool noVisibleYet = true;
    int word = 0;
    for (int ch = 0; ch < 4; ++ch) {
        if (!m_config.enabled[ch])
            continue;
        const double out = FilterStep(ch, samples[word++]);
        const double v = ScaleSample(out, m_config.kind[ch], ratedSpeed, ratedCurrent);
        Extremes(ch, v);
        if (g_CurveVisible[ch].load() == 1) {
            if (noVisibleYet) {
                m_rangeMax = m_channelMax[ch];
                m_rangeMin = m_channelMin[ch];
                noVisibleYet = false;
            } else {
                m_rangeMax = std::max(m_rangeMax, m_channelMax[ch]);
                m_rangeMin = std::min(m_rangeMin, m_channelMin[ch]);
            }
        }
        batch.time[ch][0] = x;
        batch.value[ch][0] = v;
        batch.pointCount[ch] = 1;
    }
    const ScopeYRange y = YRangeRule(m_rangeMax, m_rangeMin, true);
    batch.hasYRange = true;
    batch.yTop = y.top;
    batch.yBottom = y.bottom;
    batch.redraw = true;
}

// Channel ch's k-th point is samples[4·ch + k], left unscaled. The points are 10 indices apart and
// each set moves the index 40: at index 40 the times are 40, 50, 60 and 70 periods, and the next
// set starts at 80.
void CScopeProcessor::ProcessContinuous(const int16_t* samples, ScopeBatch& batch)
{
    m_frameCount += 4;
    const int index = m_windowPointIndex;
    for (int ch = 0; ch < 2; ++ch) {
        if (!m_config.enabled[ch])
            continue;
        const bool visible = g_CurveVisible[ch].load() == 1;
        for (int k = 0; k < 4; ++k) {
            const double x = (index + 10 * k) * m_config.period;
            const double v = FilterStep(ch, samples[4 * ch + k]);
            Extremes(ch, v);
            if (visible) {
                if (k == 0 && g_ContinuousRangeUnset.exchange(0) == 1) {
                    m_rangeMax = m_channelMax[ch];
                    m_rangeMin = m_channelMin[ch];
                } else {
                    m_rangeMax = std::max(m_rangeMax, m_channelMax[ch]);
                    m_rangeMin = std::min(m_rangeMin, m_channelMin[ch]);
                }
            }
            batch.time[ch][k] = x;
            batch.value[ch][k] = v;
        }
        batch.pointCount[ch] = 4;
    }
    m_windowPointIndex = index + 40;
    // Four frames per set, so the window closes after 50 sets.
    if (m_frameCount >= 200) {
        // The window is complete: show it, then collect the next one from index 40 on.
        m_frameCount = 0;
        const ScopeYRange y = YRangeRule(m_rangeMax, m_rangeMin, true);
        batch.hasYRange = true;
        batch.yTop = y.top;
        batch.yBottom = y.bottom;
        batch.windowEnd = true;
        batch.redraw = true;
        // m_firstValue stays false, so the next window's extremes grow from 0.0. The range flag is
        // not set back, so the range also grows from 0.0.
        m_windowPointIndex = 40;
        for (int ch = 0; ch < 2; ++ch) {
            m_channelMax[ch] = 0.0;
            m_channelMin[ch] = 0.0;
            ResetFilter(ch);
        }
        m_rangeMax = 0.0;
        m_rangeMin = 0.0;
    }
}

// Lets the next continuous run seed its range from its first visible point again.
void ResetScopeProcessorGlobals() { g_ContinuousRangeUnset = 1; }
