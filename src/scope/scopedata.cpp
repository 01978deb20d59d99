/*
 * Turns raw 16-bit scope sample sets into display points and axis ranges, and keeps the record the
 * view draws. CScopeProcessor works under its own mutex: it filters each enabled channel with a
 * moving average, scales it in single mode, tracks per-channel and visible-range extremes, and
 * pushes a ScopeBatch into the shared CScopeHandover. The first push into an empty queue calls the
 * notifier. CScopeRecord::Apply accepts a batch only when its generation matches the record's, and
 * appends each point to the capped full list and to either the global display lists or, in mode 1,
 * a window that replaces display channels 0 and 1 once the window completes. Zoom, Restore and
 * AutoScale rebuild the display and axes from the full list and the stored extremes, and every
 * axis change passes through SafeXRange or SafeYRange.
 */
#include "scope/scopedata.h"

#include "link/serialport.h"
#include "scope/scopestate.h"

#include <algorithm>
#include <cmath>

ScopeLists g_ScopeDisplay;
// Stays 1 until the first visible continuous point claims it through exchange(0), so only that one
// point re-seeds the range; ResetScopeDataGlobals sets it back to 1.
std::atomic<int> g_ContinuousRangeUnset{1};
// Zoom sets this to 1, Begin and Restore set it to 0; while it is 1, AutoScale leaves the Y range
// alone.
int g_ScopeZoomed = 0;
int g_ZoomMode = 0;
double g_CursorX1Value = 0.0;
double g_CursorX2Value = 0.0;

// ---- Lists --------------------------------------------------------------------------------------

void ScopeLists::Clear()
{
    for (int ch = 0; ch < 4; ++ch)
        ClearChannel(ch);
}

void ScopeLists::ClearChannel(int ch)
{
    Time[ch].clear();
    Value[ch].clear();
}

bool ScopeLists::AllValuesEmpty() const
{
    // True only when every channel's value list is empty; AutoScale uses this to refuse scaling an
    // empty display.
    return std::all_of(std::begin(Value), std::end(Value), [](const auto& v) { return v.empty(); });
}

bool ScopeLists::AllTimesEmpty() const
{
    return std::all_of(std::begin(Time), std::end(Time), [](const auto& t) { return t.empty(); });
}

// ---- Filter, scaling, ranges ------------------------------------------------------------------

int ClampFilterWindow(int window) { return std::clamp(window, 1, kScopeFilterMaxWindow); }

void CMovingAverage::Reset(int window)
{
    m_window = ClampFilterWindow(window);
    // The ring is zeroed because Step subtracts the slot it overwrites, so unfilled slots must add
    // nothing to the sum.
    std::fill(std::begin(m_ring), std::end(m_ring), 0.0);
    m_sum = 0.0;
    m_pos = 0;
    m_seen = 0;
}

double CMovingAverage::Step(double sample)
{
    // Running sum: the sample leaving the window (zero while the ring is still filling) is removed
    // and the new one added, with no re-summing.
    m_sum = m_sum - m_ring[m_pos] + sample;
    m_ring[m_pos] = sample;
    ++m_seen;
    // Divides by the samples seen so far until the window is full. With window 4 and samples 2
    // then 4, the results are 2/1 = 2, then 6/2 = 3.
    const double n = static_cast<double>(std::min<long long>(m_seen, m_window));
    if (++m_pos >= m_window)
        m_pos = 0;
    return m_sum / n;
}

double ScaleSample(double u, int kind, double ratedSpeed, double ratedCurrent)
{
    switch (kind) {
    // Speed is negated as well as scaled: u = 4096 with ratedSpeed 3000 gives -1500.
    case SCOPE_KIND_SPEED: return u * -1.0 * ratedSpeed / 8192.0;
    case SCOPE_KIND_CURRENT: return u * ratedCurrent / 8192.0;
    default: return u;
    }
}

ScopeYRange YRangeRule(double max, double min, bool bothZeroFallback)
{
    // Top always moves up from max: a positive max grows by 20% and a negative one shrinks toward
    // zero (-10 gives -8). Magnitudes of 10 or more are floored, so max 12.5 gives 15 and max 9
    // gives 10.8.
    double top = max >= 0 ? 1.2 * max : 0.8 * max;
    if (max >= 10 || max < -10)
        top = std::floor(top);
    // Bottom mirrors top and always moves down: min 3 gives 2.4, min -20 gives -24.
    double bottom = min >= 0 ? 0.8 * min : 1.2 * min;
    if (min >= 10 || min < -10)
        bottom = std::floor(bottom);
    // Without the fallback (AutoScale) a {0, 0} result still reaches SafeYRange, which turns it
    // into {1, -1} around centre 0.
    if (bothZeroFallback && top == 0 && bottom == 0)
        return {1.0, -1.0};
    return {top, bottom};
}

ScopeYRange SafeYRange(double top, double bottom)
{
    if (!std::isfinite(top) || !std::isfinite(bottom))
        return {1.0, -1.0};
    // An empty or inverted range becomes two units wide around its centre: top = bottom = 5 gives
    // {6, 4}.
    if (top > bottom)
        return {top, bottom};
    const double centre = (top + bottom) / 2;
    return {centre + 1.0, centre - 1.0};
}

ScopeXRange SafeXRange(double min, double max)
{
    if (!std::isfinite(min) || !std::isfinite(max))
        return {0.0, kScopeDefaultXSpan};
    if (max > min)
        return {min, max};
    // A zero or inverted span keeps min and uses the default span, so min 2, max 2 becomes 2 … 2 +
    // kScopeDefaultXSpan.
    return {min, min + kScopeDefaultXSpan};
}

// ---- Hand-over ----------------------------------------------------------------------------------

void CScopeHandover::Push(const ScopeBatch& batch)
{
    // The notifier runs while this mutex is held, so it must not call back into this handover.
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool wasEmpty = m_batches.empty();
    m_batches.push_back(batch);
    // Only the change from empty to non-empty notifies, so the consumer is woken once for each
    // drain done by TakeAll.
    if (wasEmpty && m_notifier)
        m_notifier();
}

std::vector<ScopeBatch> CScopeHandover::TakeAll()
{
    std::vector<ScopeBatch> taken;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Swapping empties the queue under the lock, so the next Push notifies again.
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

// ---- Processing -------------------------------------------------------------------------------

CScopeProcessor::CScopeProcessor(std::shared_ptr<CScopeHandover> handover) : m_handover(std::move(handover))
{
    for (int ch = 0; ch < 4; ++ch)
        ResetFilter(ch);
}

void CScopeProcessor::Reset(const ScopeRunConfig& config)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_config = config;
    // Raising the generation marks every batch built before this point as stale, and Clear drops
    // those still queued; Apply ignores any that arrive later.
    ++m_generation;
    for (int ch = 0; ch < 4; ++ch) {
        ResetFilter(ch);
        // The next value seeds both extremes, so the old zeros never widen the range.
        m_firstValue[ch] = true;
        m_channelMax[ch] = 0.0;
        m_channelMin[ch] = 0.0;
    }
    m_rangeMax = 0.0;
    m_rangeMin = 0.0;
    m_frameCount = 0;
    m_windowPointIndex = 0;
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
    // The global settings are cached here so that FilterStep can tell when they change.
    m_filterEnable[ch] = g_SmoothFilter.Enable[ch].load();
    m_filterWindow[ch] = ClampFilterWindow(g_SmoothFilter.Window[ch].load());
    m_filter[ch].Reset(m_filterWindow[ch]);
}

double CScopeProcessor::FilterStep(int ch, double sample)
{
    const int enable = g_SmoothFilter.Enable[ch].load();
    const int window = ClampFilterWindow(g_SmoothFilter.Window[ch].load());
    // A change of either enable or window restarts the average from an empty ring.
    if (enable != m_filterEnable[ch] || window != m_filterWindow[ch])
        ResetFilter(ch);
    // Only an enable value of exactly 1 turns filtering on; any other value passes samples
    // through.
    if (m_filterEnable[ch] != 1)
        return sample;
    return m_filter[ch].Step(sample);
}

void CScopeProcessor::Extremes(int ch, double v)
{
    if (m_firstValue[ch]) {
        m_channelMax[ch] = v;
        m_channelMin[ch] = v;
        m_firstValue[ch] = false;
    }
    m_channelMax[ch] = std::max(m_channelMax[ch], v);
    m_channelMin[ch] = std::min(m_channelMin[ch], v);
}

bool CScopeProcessor::ProcessSet(const int16_t* samples, int count, int pointIndex)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!samples)
        return false;
    ScopeBatch batch;
    batch.generation = m_generation;
    batch.mode = m_config.mode;
    if (m_config.mode == 0) {
        // Mode 0 needs one word for each enabled channel, packed in channel order.
        const int needed = static_cast<int>(std::count(m_config.enabled.begin(), m_config.enabled.end(), true));
        if (count < needed)
            return false;
        ProcessSingle(samples, count, pointIndex, batch);
    } else if (m_config.mode == 1) {
        // Mode 1 needs eight words: four samples each for channels 0 and 1.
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
    // Returns the batch's windowEnd, which only ProcessContinuous sets, and only at a full window;
    // the batch is pushed in every mode either way.
    return batch.windowEnd;
}

void CScopeProcessor::ProcessSingle(const int16_t* samples, int, int pointIndex, ScopeBatch& batch)
{
    ++m_frameCount;
    const double x = pointIndex * m_config.period;
    const double ratedSpeed = g_RatedSpeed.load();
    const double ratedCurrent = g_RatedCurrent.load();
    bool noVisibleYet = true;
    // The word index advances only over enabled channels. With enabled {1, 0, 1, 0}, channel 0
    // reads word 0 and channel 2 reads word 1.
    int word = 0;
    for (int ch = 0; ch < 4; ++ch) {
        if (!m_config.enabled[ch])
            continue;
        const double out = FilterStep(ch, samples[word++]);
        const double v = ScaleSample(out, m_config.kind[ch], ratedSpeed, ratedCurrent);
        Extremes(ch, v);
        // The range covers only visible channels: the first visible one replaces it, and later
        // ones widen it with their cumulative extremes.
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

void CScopeProcessor::ProcessContinuous(const int16_t* samples, ScopeBatch& batch)
{
    // Each call adds four points per channel, so 200 frames are 50 calls.
    m_frameCount += 4;
    const int index = m_windowPointIndex;
    for (int ch = 0; ch < 2; ++ch) {
        if (!m_config.enabled[ch])
            continue;
        const bool visible = g_CurveVisible[ch].load() == 1;
        for (int k = 0; k < 4; ++k) {
            // The four samples lie ten points apart and each call advances the index by 40. With
            // period 0.001 and index 40, x is 0.04, 0.05, 0.06 and 0.07.
            const double x = (index + 10 * k) * m_config.period;
            // Channel ch's samples are words 4·ch … 4·ch + 3; no ScaleSample is applied in this
            // mode.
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
    // After 50 calls and 2000 point indices, the range is published and channels 0 and 1 restart
    // their extremes and filters.
    if (m_frameCount >= 200) {
        // The window is complete: show it, then collect the next one from index 40 on.
        m_frameCount = 0;
        const ScopeYRange y = YRangeRule(m_rangeMax, m_rangeMin, true);
        batch.hasYRange = true;
        batch.yTop = y.top;
        batch.yBottom = y.bottom;
        batch.windowEnd = true;
        batch.redraw = true;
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

// ---- Record -------------------------------------------------------------------------------------

CScopeRecord::CScopeRecord() = default;

CScopeRecord::~CScopeRecord() { g_ScopeDisplay.Clear(); }

void CScopeRecord::ClearAllLists()
{
    g_ScopeDisplay.Clear();
    m_Full.Clear();
    m_Window.Clear();
    for (int ch = 0; ch < 4; ++ch)
        BumpRevision(ch);
}

void CScopeRecord::Begin(const ScopeRunConfig& config)
{
    ClearAllLists();
    for (int ch = 0; ch < 4; ++ch) {
        m_ChannelMax[ch] = 0.0;
        m_ChannelMin[ch] = 0.0;
    }
    m_RangeMax = 0.0;
    m_RangeMin = 0.0;
    m_Enabled = config.enabled;
    // The X range is set only when a point count is given: 1000 points at period 0.001 give 0 … 1
    // for both the live and the saved range.
    if (config.pointCount) {
        SetXRange(0.0, config.period * *config.pointCount);
        SetSavedXRange(0.0, config.period * *config.pointCount);
    }
    g_ScopeZoomed = 0;
}

void CScopeRecord::AppendFull(int ch, double t, double v)
{
    // At the cap, the oldest chunk of both lists goes in one erase, so the erase happens once per
    // chunk and not once per point. Time and Value must stay the same length.
    if (m_Full.Time[ch].size() >= kScopeFullListCap) {
        const auto drop = static_cast<std::ptrdiff_t>(kScopeFullListDropChunk);
        m_Full.Time[ch].erase(m_Full.Time[ch].begin(), m_Full.Time[ch].begin() + drop);
        m_Full.Value[ch].erase(m_Full.Value[ch].begin(), m_Full.Value[ch].begin() + drop);
    }
    m_Full.Append(ch, t, v);
}

void CScopeRecord::AddPoint(int ch, double t, double v)
{
    // Points for channels outside 0 … 3 are dropped silently.
    if (ch < 0 || ch >= 4)
        return;
    AppendFull(ch, t, v);
    g_ScopeDisplay.Append(ch, t, v);
}

bool CScopeRecord::Apply(const ScopeBatch& batch)
{
    // A stale batch is ignored and asks for no redraw.
    if (batch.generation != m_generation)
        return false;
    for (int ch = 0; ch < 4; ++ch) {
        // The count is clamped to the four slots a batch holds per channel.
        const int n = std::clamp(batch.pointCount[ch], 0, 4);
        for (int i = 0; i < n; ++i) {
            AppendFull(ch, batch.time[ch][i], batch.value[ch][i]);
            // Mode 1 points gather out of sight in m_Window until a window end shows them.
            if (batch.mode == 1)
                m_Window.Append(ch, batch.time[ch][i], batch.value[ch][i]);
            else
                g_ScopeDisplay.Append(ch, batch.time[ch][i], batch.value[ch][i]);
        }
        m_ChannelMax[ch] = batch.channelMax[ch];
        m_ChannelMin[ch] = batch.channelMin[ch];
    }
    m_RangeMax = batch.rangeMax;
    m_RangeMin = batch.rangeMin;
    if (batch.hasYRange)
        SetYRange(batch.yTop, batch.yBottom);
    if (batch.windowEnd) {
        for (int ch = 0; ch < 2; ++ch) {
            // The swap moves the finished window into the display; the old display points land in
            // m_Window and are cleared, for channels 0 and 1 only.
            g_ScopeDisplay.Time[ch].swap(m_Window.Time[ch]);
            g_ScopeDisplay.Value[ch].swap(m_Window.Value[ch]);
            m_Window.ClearChannel(ch);
            BumpRevision(ch);
        }
    }
    return batch.redraw;
}

void CScopeRecord::ClearImage()
{
    g_ScopeDisplay.Clear();
    for (int ch = 0; ch < 4; ++ch)
        BumpRevision(ch);
}

void CScopeRecord::Zoom(double tA, double vA, double tB, double vB)
{
    // Axes change only when the full list has points; the display is filtered to tA … tB in every
    // case.
    if (!m_Full.AllTimesEmpty()) {
        g_ScopeZoomed = 1;
        SetXRange(tA, tB);
        SetYRange(std::max(vA, vB), std::min(vA, vB));
    }
    for (int ch = 0; ch < 4; ++ch) {
        std::vector<double> time;
        std::vector<double> value;
        const std::vector<double>& t = g_ScopeDisplay.Time[ch];
        const std::vector<double>& v = g_ScopeDisplay.Value[ch];
        // Stops at the shorter of the two lists, so no unpaired point is read.
        for (std::size_t i = 0; i < t.size() && i < v.size(); ++i) {
            if (t[i] >= tA && t[i] <= tB) {
                time.push_back(t[i]);
                value.push_back(v[i]);
            }
        }
        g_ScopeDisplay.Time[ch].swap(time);
        g_ScopeDisplay.Value[ch].swap(value);
        BumpRevision(ch);
    }
}

void CScopeRecord::RangeOverVisible(bool enabledOnly)
{
    bool first = true;
    for (int ch = 0; ch < 4; ++ch) {
        // A channel counts only when visible, and also enabled when enabledOnly is set; if none
        // qualifies, the range keeps its previous values.
        if ((enabledOnly && !m_Enabled[ch]) || g_CurveVisible[ch].load() != 1)
            continue;
        if (first) {
            m_RangeMax = m_ChannelMax[ch];
            m_RangeMin = m_ChannelMin[ch];
            first = false;
        } else {
            m_RangeMax = std::max(m_RangeMax, m_ChannelMax[ch]);
            m_RangeMin = std::min(m_RangeMin, m_ChannelMin[ch]);
        }
    }
}

bool CScopeRecord::Restore()
{
    if (m_Full.AllTimesEmpty())
        return false;
    g_ScopeZoomed = 0;
    SetXRange(m_XMinSaved, m_XMaxSaved);
    // Restore ranges over every visible channel, enabled or not.
    RangeOverVisible(false);
    const ScopeYRange y = YRangeRule(m_RangeMax, m_RangeMin, true);
    SetYRange(y.top, y.bottom);
    for (int ch = 0; ch < 4; ++ch) {
        // The display becomes a copy of the full list, so it holds at most the capped history.
        g_ScopeDisplay.Time[ch] = m_Full.Time[ch];
        g_ScopeDisplay.Value[ch] = m_Full.Value[ch];
        BumpRevision(ch);
    }
    return true;
}

bool CScopeRecord::AutoScale()
{
    // While zoomed, reports success without touching the Y range.
    if (g_ScopeZoomed)
        return true;
    if (g_ScopeDisplay.AllValuesEmpty())
        return false;
    RangeOverVisible(true);
    const ScopeYRange y = YRangeRule(m_RangeMax, m_RangeMin, false);
    SetYRange(y.top, y.bottom);
    return true;
}

void CScopeRecord::Load(const ScopeLists& lists)
{
    ClearAllLists();
    for (int ch = 0; ch < 4; ++ch) {
        // Each channel keeps only complete time and value pairs.
        const std::size_t n = std::min(lists.Time[ch].size(), lists.Value[ch].size());
        g_ScopeDisplay.Time[ch].assign(lists.Time[ch].begin(), lists.Time[ch].begin() + n);
        g_ScopeDisplay.Value[ch].assign(lists.Value[ch].begin(), lists.Value[ch].begin() + n);
        // The full list keeps the newest points up to the cap: for n = cap + 5, the first 5 are
        // skipped.
        const std::size_t skip = n > kScopeFullListCap ? n - kScopeFullListCap : 0;
        m_Full.Time[ch].assign(lists.Time[ch].begin() + skip, lists.Time[ch].begin() + n);
        m_Full.Value[ch].assign(lists.Value[ch].begin() + skip, lists.Value[ch].begin() + n);
    }
}

void CScopeRecord::SetXRange(double min, double max)
{
    // Every X setter goes through SafeXRange, so stored ranges are always finite with max above
    // min.
    const ScopeXRange x = SafeXRange(min, max);
    m_XMin = x.min;
    m_XMax = x.max;
}

void CScopeRecord::SetSavedXRange(double min, double max)
{
    const ScopeXRange x = SafeXRange(min, max);
    m_XMinSaved = x.min;
    m_XMaxSaved = x.max;
}

void CScopeRecord::SetYRange(double top, double bottom)
{
    // Every Y setter goes through SafeYRange, so stored ranges are always finite with top above
    // bottom.
    const ScopeYRange y = SafeYRange(top, bottom);
    m_YTop = y.top;
    m_YBottom = y.bottom;
}

void ResetScopeDataGlobals()
{
    g_ScopeDisplay.Clear();
    // Setting this back to 1 lets the next continuous run seed its range from its first visible
    // point.
    g_ContinuousRangeUnset = 1;
    g_ScopeZoomed = 0;
    g_ZoomMode = 0;
    g_CursorX1Value = 0.0;
    g_CursorX2Value = 0.0;
}
