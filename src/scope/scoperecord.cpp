/*
 * Keeps the scope view's record on the GUI thread. Each batch from the sample processing goes to
 * the full lists and then to one of two places: the display lists in single mode, or the window
 * being collected in continuous mode, which is swapped into the display at each window end. Other
 * threads may hold the full lists through SharedFull, so a change made while another owner exists
 * goes to a copy. Each channel's display revision is odd and new after any change other than
 * appending. While the display equals the full lists it is twice the full revision. For example,
 * with m_revisions at 5, FullChanged then DisplayIsFull give 12, and a later BumpRevision gives
 * 15.
 */
#include "scope/scoperecord.h"

#include "scope/scopestate.h"

#include <algorithm>
#include <cmath>

int g_ScopeZoomed = 0;
int g_ZoomMode = 0;
double g_CursorX1Value = 0.0;
double g_CursorX2Value = 0.0;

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
    return std::all_of(std::begin(Value), std::end(Value), [](const auto& v) { return v.empty(); });
}

bool ScopeLists::AllTimesEmpty() const
{
    return std::all_of(std::begin(Time), std::end(Time), [](const auto& t) { return t.empty(); });
}

ScopeLists& CScopeRecord::EditFull()
{
    // use_count is 1 only while no other owner exists, and another thread gets one only from here.
    if (m_Full.use_count() > 1)
        m_Full = std::make_shared<ScopeLists>(*m_Full);
    return *m_Full;
}

// A full list still held by another owner is replaced by a new empty one rather than cleared, so
// that holder keeps its snapshot. Both lists are then empty and equal, so each display revision
// becomes the full one.
void CScopeRecord::ClearAllLists()
{
    m_Display.Clear();
    if (m_Full.use_count() > 1)
        m_Full = std::make_shared<ScopeLists>();
    else
        m_Full->Clear();
    m_Window.Clear();
    for (int ch = 0; ch < 4; ++ch) {
        FullChanged(ch);
        DisplayIsFull(ch);
    }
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
    m_continuous = config.mode == 1;
    // With N, the X range and its saved copy become 0 to period × N, e.g. 0.001 s × 2047 = 2.047
    // s. Without N both keep their previous values.
    if (config.pointCount) {
        SetXRange(0.0, config.period * *config.pointCount);
        SetSavedXRange(0.0, config.period * *config.pointCount);
    }
    g_ScopeZoomed = 0;
}

void CScopeRecord::AppendFull(int ch, double t, double v)
{
    ScopeLists& full = EditFull();
    // At the cap of 1,048,576 points the oldest 16,384 leave both lists together, leaving
    // 1,032,192 before the append. The full revision changes because the lists lost their start,
    // not just gained an end.
    if (full.Time[ch].size() >= kScopeFullListCap) {
        const auto drop = static_cast<std::ptrdiff_t>(kScopeFullListDropChunk);
        full.Time[ch].erase(full.Time[ch].begin(), full.Time[ch].begin() + drop);
        full.Value[ch].erase(full.Value[ch].begin(), full.Value[ch].begin() + drop);
        FullChanged(ch);  // the display lists keep what they had
    }
    full.Append(ch, t, v);
}

void CScopeRecord::AddPoint(int ch, double t, double v)
{
    // A channel outside 0..3 is ignored. Appending at the end leaves the display revision as it
    // was.
    if (ch < 0 || ch >= 4)
        return;
    AppendFull(ch, t, v);
    m_Display.Append(ch, t, v);
}

bool CScopeRecord::Apply(const ScopeBatch& batch)
{
    // A batch whose generation differs from the one set by SetGeneration is dropped whole,
    // extremes and ranges included.
    if (batch.generation != m_generation)
        return false;
    for (int ch = 0; ch < 4; ++ch) {
        // At most 4 points per channel are read; a negative count reads none.
        const int n = std::clamp(batch.pointCount[ch], 0, 4);
        for (int i = 0; i < n; ++i) {
            AppendFull(ch, batch.time[ch][i], batch.value[ch][i]);
            // Continuous points collect in m_Window, so the display keeps the last completed
            // window until windowEnd.
            if (batch.mode == 1)
                m_Window.Append(ch, batch.time[ch][i], batch.value[ch][i]);
            else
                m_Display.Append(ch, batch.time[ch][i], batch.value[ch][i]);
        }
        // The extremes and overall range are taken from the batch, replacing the record's own.
        m_ChannelMax[ch] = batch.channelMax[ch];
        m_ChannelMin[ch] = batch.channelMin[ch];
    }
    m_RangeMax = batch.rangeMax;
    m_RangeMin = batch.rangeMin;
    if (batch.hasYRange)
        SetYRange(batch.yTop, batch.yBottom);
    if (batch.windowEnd) {
        // Only index 0 and 1 are swapped, the two channels a continuous set carries. The swap
        // hands the collected window to the display and the old display lists to m_Window, which
        // is then emptied.
        for (int ch = 0; ch < 2; ++ch) {
            m_Display.Time[ch].swap(m_Window.Time[ch]);
            m_Display.Value[ch].swap(m_Window.Value[ch]);
            m_Window.ClearChannel(ch);
            BumpRevision(ch);
        }
    }
    return batch.redraw;
}

void CScopeRecord::ClearImage()
{
    // The full lists are kept, so Restore can still bring the points back.
    m_Display.Clear();
    for (int ch = 0; ch < 4; ++ch)
        BumpRevision(ch);
}

void CScopeRecord::Zoom(double tA, double vA, double tB, double vB)
{
    // Ranges change only when some full list has points; the display lists are filtered either
    // way, and the Y top is the larger of vA and vB.
    if (!m_Full->AllTimesEmpty()) {
        g_ScopeZoomed = 1;
        SetXRange(tA, tB);
        SetYRange(std::max(vA, vB), std::min(vA, vB));
    }
    // The points kept move to the front in place: the lists keep their memory for a restore.
    for (int ch = 0; ch < 4; ++ch) {
        std::vector<double>& t = m_Display.Time[ch];
        std::vector<double>& v = m_Display.Value[ch];
        const std::size_t n = std::min(t.size(), v.size());
        std::size_t kept = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Both bounds are inclusive: with tA 1 and tB 2 a point at 2 stays and one at 2.5
            // goes. With tA above tB nothing stays.
            if (t[i] >= tA && t[i] <= tB) {
                t[kept] = t[i];
                v[kept] = v[i];
                ++kept;
            }
        }
        t.resize(kept);
        v.resize(kept);
        BumpRevision(ch);
    }
}

bool CScopeRecord::ExtremesOverVisible(bool enabledOnly, double& max, double& min) const
{
    bool first = true;
    for (int ch = 0; ch < 4; ++ch) {
        // A channel counts only when g_CurveVisible is exactly 1, and with enabledOnly only when
        // it is sampled in this run. With none counting, max and min stay as passed.
        if ((enabledOnly && !m_Enabled[ch]) || g_CurveVisible[ch].load() != 1)
            continue;
        if (first) {
            max = m_ChannelMax[ch];
            min = m_ChannelMin[ch];
            first = false;
        } else {
            max = std::max(max, m_ChannelMax[ch]);
            min = std::min(min, m_ChannelMin[ch]);
        }
    }
    return !first;
}

void CScopeRecord::RangeOverVisible(bool enabledOnly)
{
    ExtremesOverVisible(enabledOnly, m_RangeMax, m_RangeMin);
}

CScopeRecord::Ranges CScopeRecord::RestoreRanges() const
{
    // Starting from the stored range means that, with no visible channel, the Y rule works on
    // m_RangeMax and m_RangeMin as they are.
    double max = m_RangeMax, min = m_RangeMin;
    ExtremesOverVisible(false, max, min);
    const ScopeXRange x = SafeXRange(m_XMinSaved, m_XMaxSaved);
    const ScopeYRange rule = YRangeRule(max, min, true);
    const ScopeYRange y = SafeYRange(rule.top, rule.bottom);
    return {x.min, x.max, y.top, y.bottom};
}

bool CScopeRecord::Restore()
{
    if (m_Full->AllTimesEmpty())
        return false;
    g_ScopeZoomed = 0;
    const Ranges r = RestoreRanges();
    RangeOverVisible(false);
    SetXRange(r.xMin, r.xMax);
    SetYRange(r.yTop, r.yBottom);
    // The display becomes copies of the full lists and takes the full revision, so curves drawn
    // before the zoom are recognised again.
    for (int ch = 0; ch < 4; ++ch) {
        m_Display.Time[ch] = m_Full->Time[ch];
        m_Display.Value[ch] = m_Full->Value[ch];
        DisplayIsFull(ch);
    }
    return true;
}

bool CScopeRecord::AutoScale()
{
    // While zoomed the ranges stay as the zoom set them, yet the caller is told to redraw.
    if (g_ScopeZoomed)
        return true;
    if (m_Display.AllValuesEmpty())
        return false;
    RangeOverVisible(true);
    const ScopeYRange y = YRangeRule(m_RangeMax, m_RangeMin, false);
    SetYRange(y.top, y.bottom);
    return true;
}

void CScopeRecord::Load(const ScopeLists& lists)
{
    ClearAllLists();
    m_continuous = false;
    for (int ch = 0; ch < 4; ++ch) {
        // A channel whose two lists differ in length is cut to the shorter one.
        const std::size_t n = std::min(lists.Time[ch].size(), lists.Value[ch].size());
        m_Display.Time[ch].assign(lists.Time[ch].begin(), lists.Time[ch].begin() + n);
        m_Display.Value[ch].assign(lists.Value[ch].begin(), lists.Value[ch].begin() + n);
        // The display lists take all n points, the full lists only the last 1,048,576; e.g.
        // 1,100,000 imported points skip 51,424. After a skip the display is not the full lists,
        // so it gets an odd revision.
        const std::size_t skip = n > kScopeFullListCap ? n - kScopeFullListCap : 0;
        m_Full->Time[ch].assign(lists.Time[ch].begin() + skip, lists.Time[ch].begin() + n);
        m_Full->Value[ch].assign(lists.Value[ch].begin() + skip, lists.Value[ch].begin() + n);
        FullChanged(ch);
        if (skip == 0)
            DisplayIsFull(ch);
        else
            BumpRevision(ch);
    }
}

void CScopeRecord::SetXRange(double min, double max)
{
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
    const ScopeYRange y = SafeYRange(top, bottom);
    m_YTop = y.top;
    m_YBottom = y.bottom;
}

void ResetScopeRecordGlobals()
{
    g_ScopeZoomed = 0;
    g_ZoomMode = 0;
    g_CursorX1Value = 0.0;
    g_CursorX2Value = 0.0;
}
