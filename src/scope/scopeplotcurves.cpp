// The renderer's curves: what each channel's curve holds of its lists, the points it takes (a
// long run of them reduced on the pool's threads) and the index a curve drawn anew starts from.
#include "scope/scopeplot.h"

#include <algorithm>
#include <utility>

// A curve goes on only if it is valid and has the same key and revision. The lists must still hold
// every point it consumed, and its last consumed point must still match. The decimation choice
// must also be unchanged, computed as StartCurve does: with W = 500, 1001 points decimate and 1000
// do not, so lists growing past 2·W rebuild.
bool CScopePlotRenderer::Continues(const Curve& c, int ch, const ScopePlotFrame& frame, const Key& key,
                                   const ScopeLayout& layout) const
{
    const std::vector<double>& t = frame.lists->Time[ch];
    const std::vector<double>& v = frame.lists->Value[ch];
    const std::size_t n = std::min(t.size(), v.size());
    const bool decimate = m_decimation && n > static_cast<std::size_t>(2 * layout.W);
    return c.valid && c.key == key && c.revision == frame.revision[ch] && n >= c.consumed && c.decimated == decimate &&
           (c.consumed == 0 || (t[c.consumed - 1] == c.lastT && v[c.consumed - 1] == c.lastV));
}

// The current curve is tried first, then the kept one. UpdateCurve tells which came back by
// comparing the pointer with &m_kept[ch].
const CScopePlotRenderer::Curve* CScopePlotRenderer::Continued(int ch, const ScopePlotFrame& frame, const Key& key,
                                                               const ScopeLayout& layout) const
{
    if (Continues(m_curve[ch], ch, frame, key, layout))
        return &m_curve[ch];
    // The kept curve serves lists that changed back, and lists whose own curve no longer fits
    // (a curve of lists that were a short start of these, not decimated).
    if (Continues(m_kept[ch], ch, frame, key, layout))
        return &m_kept[ch];
    return nullptr;
}

// Counts, over the visible channels, the points UpdateCurve would take: a whole list when no curve
// continues, otherwise only those past the consumed count.
std::size_t CScopePlotRenderer::NewPoints(const ScopePlotFrame& frame, const Key& key, const ScopeLayout& layout) const
{
    std::size_t total = 0;
    for (int ch = 0; ch < 4; ++ch) {
        if (!frame.visible[ch])
            continue;
        const std::size_t n = std::min(frame.lists->Time[ch].size(), frame.lists->Value[ch].size());
        const Curve* c = Continued(ch, frame, key, layout);
        const std::size_t kept = c ? c->consumed : 0;
        // Continues ensures n ≥ consumed, so a continued curve adds n − consumed: 1200 − 1000 =
        // 200.
        total += n > kept ? n - kept : 0;
    }
    return total;
}

// Consumed is set to zero so that TakePoints takes every point from the first one on.
void CScopePlotRenderer::StartCurve(Curve& c, int ch, const ScopePlotFrame& frame, const Key& key,
                                    const ScopeLayout& layout) const
{
    const std::size_t n = std::min(frame.lists->Time[ch].size(), frame.lists->Value[ch].size());
    const bool decimate = m_decimation && n > static_cast<std::size_t>(2 * layout.W);
    c.valid = true;
    c.key = key;
    c.revision = frame.revision[ch];
    c.consumed = 0;
    c.decimated = decimate;
    c.reduction.Reset();
    c.poly.clear();
    // A polyline holds one vertex per point, so room for all n is reserved; a decimated curve
    // holds its points in the reduction instead.
    if (!decimate)
        c.poly.reserve(static_cast<int>(n));
}

// Maps the points from consumed up to end and records the last one for Continues. It returns true
// only when the reduction's Add does; UpdateCurve then reports the curve as Rebuilt.
bool CScopePlotRenderer::TakePoints(Curve& c, int ch, const ScopePlotFrame& frame, std::size_t end,
                                    const ScopeLayout& layout, const ScopeMapping& map, int pieces, CScopeTaskPool* pool,
                                    const CScopeSortedIndex* index)
{
    const std::vector<double>& t = frame.lists->Time[ch];
    const std::vector<double>& v = frame.lists->Value[ch];
    bool began = false;
    if (c.decimated) {
        const int threshold = kCoverageFactor * layout.W;
        // The index is tried only for a curve still at zero points. If AddSorted returns false,
        // Add takes the points in pieces on the pool.
        if (!(c.consumed == 0 && index && c.reduction.AddSorted(t.data(), v.data(), end, map, threshold, *index)))
            began = c.reduction.Add(t.data() + c.consumed, v.data() + c.consumed, end - c.consumed, map, layout,
                                    threshold, pieces, pool);
    } else {
        for (std::size_t i = c.consumed; i < end; ++i)
            c.poly.append(QPoint(map.X(t[i]), map.Y(v[i])));
    }
    m_pointsTaken += end - c.consumed;
    c.consumed = end;
    // With end 0 there is no last point; Continues ignores lastT and lastV while consumed is 0.
    if (end > 0) {
        c.lastT = t[end - 1];
        c.lastV = v[end - 1];
    }
    return began;
}

CScopePlotRenderer::CurveChange CScopePlotRenderer::UpdateCurve(int ch, const ScopePlotFrame& frame, const Key& key,
                                                                const ScopeLayout& layout, const ScopeMapping& map,
                                                                int pieces, CScopeTaskPool* pool)
{
    Curve& c = m_curve[ch];
    const std::size_t n = std::min(frame.lists->Time[ch].size(), frame.lists->Value[ch].size());
    const Curve* continued = Continued(ch, frame, key, layout);
    const bool listsChanged = !c.valid || c.revision != frame.revision[ch];
    if (continued == &m_kept[ch]) {
        std::swap(c, m_kept[ch]);  // the lists came back; the curve they replaced is kept
    } else if (!continued) {
        // A curve of many points is kept when its lists change (they may come back).
        if (listsChanged && c.valid && c.consumed >= kKeptPoints)
            std::swap(c, m_kept[ch]);
        StartCurve(c, ch, frame, key, layout);
    }
    // After the swap, continued still points at m_kept, so a curve that came back counts as
    // Rebuilt. A continued current curve is Appended if the lists grew, else None.
    CurveChange change = !continued || continued != &m_curve[ch] ? CurveChange::Rebuilt
                         : n > c.consumed                        ? CurveChange::Appended
                                                                 : CurveChange::None;
    // A long curve drawn anew finds its columns' extremes in the index of its lists.
    const CScopeSortedIndex* index =
        c.decimated && c.consumed == 0 && n >= kSortedIndexPoints ? SortedIndexOf(ch, frame, n) : nullptr;
    // A reduction that began anew turns an append into a rebuild.
    if (TakePoints(c, ch, frame, n, layout, map, pieces, pool, index))
        change = CurveChange::Rebuilt;
    return change;
}

// Keeps one index per channel. The index is extended while the lists only grow under the same
// revision, using the same last-point test as Continues; otherwise it is reset first.
const CScopeSortedIndex* CScopePlotRenderer::SortedIndexOf(int ch, const ScopePlotFrame& frame, std::size_t n)
{
    SortedLists& s = m_sorted[ch];
    const std::vector<double>& t = frame.lists->Time[ch];
    const std::vector<double>& v = frame.lists->Value[ch];
    const bool appended = s.revision == frame.revision[ch] && s.seen <= n &&
                          (s.seen == 0 || (t[s.seen - 1] == s.lastT && v[s.seen - 1] == s.lastV));
    if (!appended) {
        s.index.Reset();
        s.revision = frame.revision[ch];
    }
    s.index.Extend(t.data(), v.data(), n);
    s.seen = n;
    if (n > 0) {
        s.lastT = t[n - 1];
        s.lastV = v[n - 1];
    }
    // While the index is not usable, the null return sends TakePoints to Add.
    return s.index.Usable() ? &s.index : nullptr;
}

void CScopePlotRenderer::CurveVertices(int ch, const ScopeMapping& map, QPolygon& out) const
{
    const Curve& c = m_curve[ch];
    // Cleared first, so the decimated path appends into an empty polygon.
    out.clear();
    if (c.decimated)
        c.reduction.AppendLines(out, map);
    else
        out = c.poly;
}
