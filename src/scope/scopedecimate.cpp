#include "scope/scopedecimate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

// ---- Decimator ----------------------------------------------------------------------------------

void CScopeColumnDecimator::Reset()
{
    m_poly.clear();
    m_open = false;
}

QPolygon CScopeColumnDecimator::TakeCommitted()
{
    QPolygon out;
    out.swap(m_poly);
    return out;
}

void CScopeColumnDecimator::Add(const double* t, const double* v, std::size_t n, const ScopeMapping& map)
{
    for (std::size_t i = 0; i < n; ++i)
        Add(t[i], v[i], map);
}

void CScopeColumnDecimator::Add(double t, double v, const ScopeMapping& map)
{
    // Times between the column's first and tSafe, in order, map to the column (the mapping never
    // decreases); any other time is mapped exactly. tSafe is found only once a column has a
    // second point: sweeps with a point every few columns need no more than one mapping a point.
    bool same = m_open && t >= m_tPrev && t <= m_tSafe;
    int x = m_column;
    if (!same) {
        x = map.X(t);
        same = m_open && x == m_column;
        if (same && !m_safeKnown) {
            m_safeKnown = true;
            // The last time that still maps to this column, found from the inverse and checked
            // exactly.
            double safe = map.XMin() + (x + 1.0 - map.Left()) * (map.XMax() - map.XMin()) / map.Width();
            for (int attempt = 0; attempt < 4 && map.X(safe) > x; ++attempt)
                safe -= (std::fabs(safe) + 1e-300) * 1e-12;
            m_tSafe = map.X(safe) == x ? safe : t;
        }
    }
    m_tPrev = t;
    if (same) {
        m_vLast = v;
        if (v > m_vMax) {
            m_vMax = v;
            m_maxAfterMin = true;
        } else if (v < m_vMin) {
            m_vMin = v;
            m_maxAfterMin = false;
        }
        return;
    }
    if (m_open)
        Close(map, m_poly);
    m_open = true;
    m_column = x;
    m_vFirst = m_vLast = m_vMin = m_vMax = v;
    m_maxAfterMin = false;
    m_safeKnown = false;
    m_tSafe = -std::numeric_limits<double>::infinity();
}

void CScopeColumnDecimator::Close(const ScopeMapping& map, QPolygon& out) const
{
    // First, the two extremes in the order they came, last: the same pixels as every point.
    auto put = [&out, this](int y) {
        const QPoint p(m_column, y);
        if (out.isEmpty() || out.last() != p)
            out.append(p);
    };
    if (m_vMin == m_vMax) {
        put(map.Y(m_vFirst));
        return;
    }
    put(map.Y(m_vFirst));
    if (m_maxAfterMin) {
        put(map.Y(m_vMin));
        put(map.Y(m_vMax));
    } else {
        put(map.Y(m_vMax));
        put(map.Y(m_vMin));
    }
    put(map.Y(m_vLast));
}

void CScopeColumnDecimator::AppendOpen(QPolygon& out, const ScopeMapping& map) const
{
    if (m_open)
        Close(map, out);
}

QPolygon DecimateCurve(const double* t, const double* v, std::size_t n, const ScopeMapping& map)
{
    CScopeColumnDecimator d;
    d.Add(t, v, n, map);
    QPolygon out = d.TakeCommitted();
    d.AppendOpen(out, map);
    return out;
}

// ---- Coverage -----------------------------------------------------------------------------------

namespace {
constexpr int kMargin = 2;
} // namespace

void CScopeColumnCoverage::Reset(const ScopeLayout& layout)
{
    m_x0 = layout.left - kMargin;
    m_y0 = layout.top - kMargin;
    m_cols = std::max(0, layout.W) + 2 * kMargin;
    m_rows = std::max(0, layout.H) + 2 * kMargin;
    m_words = (m_rows + 63) / 64;
    m_bits.assign(static_cast<std::size_t>(m_cols) * m_words, 0);
    m_empty = true;
    m_dirtyLeft = 0;
    m_dirtyRight = -1;
}

inline void CScopeColumnCoverage::SetRows(int col, int y0, int y1)
{
    // Rows relative to row 0, inside the margin, y0 <= y1.
    uint64_t* w = &m_bits[static_cast<std::size_t>(col) * m_words];
    const int w0 = y0 >> 6, w1 = y1 >> 6;
    const uint64_t lo = ~uint64_t{0} << (y0 & 63);
    const uint64_t hi = ~uint64_t{0} >> (63 - (y1 & 63));
    if (w0 == w1) {
        w[w0] |= lo & hi;
    } else {
        w[w0] |= lo;
        for (int k = w0 + 1; k < w1; ++k)
            w[k] = ~uint64_t{0};
        w[w1] |= hi;
    }
}

void CScopeColumnCoverage::AddSegment(QPoint a, QPoint b)
{
    if (m_cols == 0 || m_rows == 0)
        return;
    if (a.x() > b.x())
        std::swap(a, b);
    const int last = m_x0 + m_cols - 1;
    if (b.x() < m_x0 || a.x() > last)
        return;
    const int from = std::max(a.x(), m_x0);
    const int to = std::min(b.x(), last);
    const int maxRow = m_rows - 1;
    auto clampRow = [maxRow](int r) { return std::clamp(r, 0, maxRow); };
    const int ra = clampRow(a.y() - m_y0), rb = clampRow(b.y() - m_y0);
    if (a.x() == b.x()) {
        SetRows(from - m_x0, std::min(ra, rb), std::max(ra, rb));
    } else {
        // y along the line, rounded to the row whose centre band holds it; each column takes the
        // rows between its two borders (x ± ½, the ends at the segment's ends).
        const double xa = a.x();
        const double ya = a.y() - m_y0;
        const double slope = (static_cast<double>(b.y()) - a.y()) / (static_cast<double>(b.x()) - a.x());
        const double high = m_rows;
        auto row = [&](double x) {
            const double y = std::clamp(ya + slope * (x - xa), -1.0, high) + 1.5;  // >= 0: truncation floors
            return clampRow(static_cast<int>(y) - 1);
        };
        const bool inside = a.y() - m_y0 == ra && b.y() - m_y0 == rb;
        int prev = from == a.x() ? ra : row(from - 0.5);
        if (inside) {
            // Both ends inside the rows: so is every point between, no holding needed.
            const double base = ya + slope * (0.5 - xa) + 0.5;  // +0.5 rounds, never negative here
            for (int x = from; x < to; ++x) {
                const int next = static_cast<int>(base + slope * x);
                SetRows(x - m_x0, std::min(prev, next), std::max(prev, next));
                prev = next;
            }
        } else {
            for (int x = from; x < to; ++x) {
                const int next = row(x + 0.5);
                SetRows(x - m_x0, std::min(prev, next), std::max(prev, next));
                prev = next;
            }
        }
        const int next = to == b.x() ? rb : row(to + 0.5);
        SetRows(to - m_x0, std::min(prev, next), std::max(prev, next));
    }
    const int top = std::min(ra, rb), bottom = std::max(ra, rb);
    if (m_dirtyRight < m_dirtyLeft) {
        m_dirtyLeft = from - m_x0;
        m_dirtyRight = to - m_x0;
        m_dirtyTop = top;
        m_dirtyBottom = bottom;
    } else {
        m_dirtyLeft = std::min(m_dirtyLeft, from - m_x0);
        m_dirtyRight = std::max(m_dirtyRight, to - m_x0);
        m_dirtyTop = std::min(m_dirtyTop, top);
        m_dirtyBottom = std::max(m_dirtyBottom, bottom);
    }
    m_empty = false;
}

void CScopeColumnCoverage::AddPolyline(const QPolygon& poly, int pieces)
{
    if (poly.size() == 1)
        AddPoint(poly[0]);
    const int segments = poly.size() - 1;
    pieces = std::clamp(segments / kMinPieceSegments, 1, std::max(1, pieces));
    if (pieces == 1) {
        AddSegments(poly, 0, segments);
        return;
    }
    // The segments split into pieces, each covered on a thread into a coverage of its own; the
    // union is the same whichever coverage a segment went into.
    std::vector<CScopeColumnCoverage> parts(static_cast<std::size_t>(pieces - 1));
    std::vector<std::thread> threads;
    threads.reserve(parts.size());
    for (int k = 1; k < pieces; ++k) {
        CScopeColumnCoverage& part = parts[static_cast<std::size_t>(k - 1)];
        part.ResetLike(*this);
        threads.emplace_back([&part, &poly, k, pieces, segments] {
            part.AddSegments(poly, static_cast<int>(static_cast<long long>(segments) * k / pieces),
                             static_cast<int>(static_cast<long long>(segments) * (k + 1) / pieces));
        });
    }
    AddSegments(poly, 0, segments / pieces);
    for (std::thread& t : threads)
        t.join();
    for (const CScopeColumnCoverage& part : parts)
        Merge(part);
}

void CScopeColumnCoverage::AddSegments(const QPolygon& poly, int from, int to)
{
    for (int i = from; i < to; ++i)
        AddSegment(poly[i], poly[i + 1]);
}

void CScopeColumnCoverage::ResetLike(const CScopeColumnCoverage& other)
{
    m_x0 = other.m_x0;
    m_y0 = other.m_y0;
    m_cols = other.m_cols;
    m_rows = other.m_rows;
    m_words = other.m_words;
    m_bits.assign(other.m_bits.size(), 0);
    m_empty = true;
    m_dirtyLeft = 0;
    m_dirtyRight = -1;
}

void CScopeColumnCoverage::Merge(const CScopeColumnCoverage& other)
{
    if (other.m_empty)
        return;
    for (std::size_t i = 0; i < m_bits.size(); ++i)
        m_bits[i] |= other.m_bits[i];
    if (other.m_dirtyRight >= other.m_dirtyLeft) {
        if (m_dirtyRight < m_dirtyLeft) {
            m_dirtyLeft = other.m_dirtyLeft;
            m_dirtyRight = other.m_dirtyRight;
            m_dirtyTop = other.m_dirtyTop;
            m_dirtyBottom = other.m_dirtyBottom;
        } else {
            m_dirtyLeft = std::min(m_dirtyLeft, other.m_dirtyLeft);
            m_dirtyRight = std::max(m_dirtyRight, other.m_dirtyRight);
            m_dirtyTop = std::min(m_dirtyTop, other.m_dirtyTop);
            m_dirtyBottom = std::max(m_dirtyBottom, other.m_dirtyBottom);
        }
    }
    m_empty = false;
}

bool CScopeColumnCoverage::Covered(int x, int y) const
{
    const int col = x - m_x0, r = y - m_y0;
    if (col < 0 || col >= m_cols || r < 0 || r >= m_rows)
        return false;
    return (m_bits[static_cast<std::size_t>(col) * m_words + (r >> 6)] >> (r & 63)) & 1;
}

namespace {
// The first row at or after from whose bit is on (or off), or rows when there is none.
int NextRow(const uint64_t* w, int words, int rows, int from, bool on)
{
    for (int k = from >> 6; k < words && from < rows; ++k) {
        uint64_t bits = on ? w[k] : ~w[k];
        if (k == from >> 6)
            bits &= ~uint64_t{0} << (from & 63);
        if (bits)
            return std::min(rows, 64 * k + __builtin_ctzll(bits));
    }
    return rows;
}
} // namespace

void CScopeColumnCoverage::AppendRuns(int left, int right, std::vector<ScopeColumnRun>& out) const
{
    if (m_empty)
        return;
    const int c0 = std::max(0, left - m_x0), c1 = std::min(m_cols - 1, right - m_x0);
    for (int col = c0; col <= c1; ++col) {
        const uint64_t* w = &m_bits[static_cast<std::size_t>(col) * m_words];
        int r = NextRow(w, m_words, m_rows, 0, true);
        while (r < m_rows) {
            const int end = NextRow(w, m_words, m_rows, r, false);
            out.push_back({col + m_x0, r + m_y0, end - 1 + m_y0});
            r = end < m_rows ? NextRow(w, m_words, m_rows, end, true) : m_rows;
        }
    }
}

QRect CScopeColumnCoverage::TakeDirty()
{
    if (m_dirtyRight < m_dirtyLeft)
        return QRect();
    const QRect r(QPoint(m_dirtyLeft + m_x0, m_dirtyTop + m_y0), QPoint(m_dirtyRight + m_x0, m_dirtyBottom + m_y0));
    m_dirtyLeft = 0;
    m_dirtyRight = -1;
    return r;
}
