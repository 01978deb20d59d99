#include "scope/scopedecimate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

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
    std::size_t i = 0;
    while (i < n) {
        // The points that stay in the open column (in order, up to tSafe), as the single Add takes
        // them, in a loop of their own; the others one by one.
        if (m_open && t[i] >= m_tPrev && t[i] <= m_tSafe) {
            double prev = m_tPrev, vMin = m_vMin, vMax = m_vMax;
            bool maxAfterMin = m_maxAfterMin;
            const double safe = m_tSafe;
            std::size_t j = i;
            for (; j < n && t[j] >= prev && t[j] <= safe; ++j) {
                prev = t[j];
                const double x = v[j];
                if (x > vMax) {
                    vMax = x;
                    maxAfterMin = true;
                } else if (x < vMin) {
                    vMin = x;
                    maxAfterMin = false;
                }
            }
            m_tPrev = prev;
            m_vMin = vMin;
            m_vMax = vMax;
            m_maxAfterMin = maxAfterMin;
            m_vLast = v[j - 1];
            i = j;
            continue;
        }
        // Points that each open a column of their own (sweeps with a point every few columns): the
        // open column, of one point, closes as its one vertex (never the vertex before it, of
        // another column), in a loop of their own.
        if (m_open && !m_safeKnown) {
            int column = m_column;
            double first = m_vFirst;
            // Room for the rest, grown by doubling and never filled ahead: this loop is entered
            // again after every column of two points.
            const qsizetype need = m_poly.size() + static_cast<qsizetype>(n - i);
            if (m_poly.capacity() < need)
                m_poly.reserve(std::max(need, 2 * m_poly.capacity()));
            std::size_t j = i;
            for (; j < n; ++j) {
                const int x = map.X(t[j]);
                if (x == column)
                    break;  // a second point: taken one by one
                m_poly.append(QPoint(column, map.Y(first)));
                column = x;
                first = v[j];
            }
            if (j > i) {
                m_column = column;
                m_vFirst = m_vLast = m_vMin = m_vMax = first;
                m_maxAfterMin = false;
                m_tPrev = t[j - 1];
                m_tSafe = -std::numeric_limits<double>::infinity();
            }
            i = j;
            if (i == n)
                break;
        }
        Add(t[i], v[i], map);
        ++i;
    }
}

void CScopeColumnDecimator::TakeOpen(const CScopeColumnDecimator& other)
{
    m_open = other.m_open;
    m_column = other.m_column;
    m_tPrev = other.m_tPrev;
    m_tSafe = other.m_tSafe;
    m_vFirst = other.m_vFirst;
    m_vLast = other.m_vLast;
    m_vMin = other.m_vMin;
    m_vMax = other.m_vMax;
    m_maxAfterMin = other.m_maxAfterMin;
    m_safeKnown = other.m_safeKnown;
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

namespace {
// A column's vertices: first, the two extremes in the order they came, last (the same pixels as
// every point).
void PutColumn(QPolygon& out, const ScopeMapping& map, int column, double first, double min, double max, double last,
               bool maxAfterMin)
{
    auto put = [&out, column](int y) {
        const QPoint p(column, y);
        if (out.isEmpty() || out.last() != p)
            out.append(p);
    };
    put(map.Y(first));
    if (min == max)
        return;
    if (maxAfterMin) {
        put(map.Y(min));
        put(map.Y(max));
    } else {
        put(map.Y(max));
        put(map.Y(min));
    }
    put(map.Y(last));
}
} // namespace

void CScopeColumnDecimator::Close(const ScopeMapping& map, QPolygon& out) const
{
    PutColumn(out, map, m_column, m_vFirst, m_vMin, m_vMax, m_vLast, m_maxAfterMin);
}

bool CScopeColumnDecimator::AddSorted(const double* t, const double* v, std::size_t n, const ScopeMapping& map,
                                      const CScopeSortedIndex& index, int limit)
{
    // Each column's run ends at the first point of a later column (the times never fall, nor does
    // the mapping), found by doubling the step and then halving it. Its extremes come in the
    // order their first points came: the last of the updates a point at a time was to the one
    // that came later. The last run is left open, taken point by point.
    const qsizetype start = m_poly.size();
    std::size_t i0 = 0;
    while (i0 < n) {
        const int x = map.X(t[i0]);
        std::size_t inside = i0, step = 1, end = n;
        for (;;) {
            const std::size_t probe = inside + step;
            if (probe >= n)
                break;
            if (map.X(t[probe]) != x) {
                end = probe;
                break;
            }
            inside = probe;
            step *= 2;
        }
        while (end - inside > 1) {
            const std::size_t mid = inside + (end - inside) / 2;
            (map.X(t[mid]) != x ? end : inside) = mid;
        }
        if (end == n)
            break;
        double min, max;
        std::size_t argMin, argMax;
        index.Extremes(v, i0, end, min, argMin, max, argMax);
        PutColumn(m_poly, map, x, v[i0], min, max, v[end - 1], argMax > argMin);
        if (m_poly.size() > limit) {
            m_poly.resize(start);
            return false;
        }
        i0 = end;
    }
    Add(t + i0, v + i0, n - i0, map);
    return true;
}

// ---- Sorted index -------------------------------------------------------------------------------

void CScopeSortedIndex::Reset()
{
    m_blocks.clear();
    m_size = 0;
    m_usable = true;
}

void CScopeSortedIndex::Extend(const double* t, const double* v, std::size_t n)
{
    if (!m_usable || n <= m_size)
        return;
    for (std::size_t i = m_size; i < n; ++i) {
        if (std::isnan(t[i]) || std::isnan(v[i]) || (i > 0 && !(t[i] >= t[i - 1]))) {
            m_usable = false;
            m_blocks.clear();
            return;
        }
    }
    m_size = n;
    for (std::size_t b = m_blocks.size(); (b + 1) * kBlock <= n; ++b) {
        Block block{v[b * kBlock], v[b * kBlock], b * kBlock, b * kBlock};
        for (std::size_t i = b * kBlock + 1; i < (b + 1) * kBlock; ++i) {
            if (v[i] < block.min) {
                block.min = v[i];
                block.argMin = i;
            } else if (v[i] > block.max) {
                block.max = v[i];
                block.argMax = i;
            }
        }
        m_blocks.push_back(block);
    }
}

void CScopeSortedIndex::Extremes(const double* v, std::size_t i0, std::size_t i1, double& min, std::size_t& argMin,
                                 double& max, std::size_t& argMax) const
{
    // As a run of points is reduced one by one: from its first point on, only a value beyond the
    // extremes so far moves them (the first index of each stays).
    min = max = v[i0];
    argMin = argMax = i0;
    auto scan = [&](std::size_t a, std::size_t b) {
        for (std::size_t i = a; i < b; ++i) {
            if (v[i] < min) {
                min = v[i];
                argMin = i;
            } else if (v[i] > max) {
                max = v[i];
                argMax = i;
            }
        }
    };
    const std::size_t from = i0 + 1;
    const std::size_t first = (from + kBlock - 1) / kBlock, last = i1 / kBlock;  // blocks wholly inside
    if (first >= last) {
        scan(from, i1);
        return;
    }
    scan(from, first * kBlock);
    for (std::size_t b = first; b < last; ++b) {
        const Block& block = m_blocks[b];
        if (block.min < min) {
            min = block.min;
            argMin = block.argMin;
        }
        if (block.max > max) {
            max = block.max;
            argMax = block.argMax;
        }
    }
    scan(last * kBlock, i1);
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

namespace {
// ⌊n / d⌋ and n − d·⌊n / d⌋ for d > 0. Below 2^52 in magnitude the quotient is found in floating
// point (far quicker than a 64-bit division) and set right from the remainder.
inline void FloorDivMod(long long n, long long d, long long& q, long long& r)
{
    constexpr long long kExact = 1LL << 52;
    if (n > -kExact && n < kExact && d < kExact) [[likely]] {
        // The rounded quotient truncated lies at most one above the floor (never below it).
        q = static_cast<long long>(static_cast<double>(n) / static_cast<double>(d));
        r = n - q * d;
        const long long below = r >> 63;  // all ones when r < 0
        q += below;
        r += d & below;
        return;
    }
    q = n / d;
    r = n % d;
    if (r < 0) {
        --q;
        r += d;
    }
}
inline void FloorDivMod(__int128 n, long long d, long long& q, long long& r)
{
    __int128 qq = n / d, rr = n % d;
    if (rr < 0) {
        --qq;
        rr += d;
    }
    q = static_cast<long long>(qq);
    r = static_cast<long long>(rr);
}

// 1/d for the divisors of short segments: a multiplication in place of a division.
constexpr int kReciprocals = 8192;
constexpr std::array<double, kReciprocals> kReciprocal = [] {
    std::array<double, kReciprocals> t{};
    for (int d = 1; d < kReciprocals; ++d)
        t[d] = 1.0 / d;
    return t;
}();

// FloorDivMod by d < kReciprocals for |n| < 2^42, with inv = 1/d: the product is within 2^-10 of
// n / d, so its truncation lies within one of the floor.
inline void FloorDivModBy(long long n, long long d, double inv, long long& q, long long& r)
{
    q = static_cast<long long>(static_cast<double>(n) * inv);
    r = n - q * d;
    // Set right without a branch (which way it goes follows the sign of n).
    const long long below = r >> 63;              // all ones when r < 0
    q += below;
    r += d & below;
    const long long above = -static_cast<long long>(r >= d);
    q -= above;
    r -= d & above;
}

// Rows y0 … y1 (y0 <= y1) of one column, whose words (a band of 64 rows each) lie stride apart.
// A span within one band (nearly every column of a segment) is one or.
inline void SetSpan(uint64_t* w, std::ptrdiff_t stride, int y0, int y1)
{
    const int w0 = y0 >> 6, w1 = y1 >> 6;
    const uint64_t lo = ~uint64_t{0} << (y0 & 63);
    const uint64_t hi = ~uint64_t{0} >> (63 - (y1 & 63));
    if (w0 == w1) [[likely]] {
        w[w0 * stride] |= lo & hi;
        return;
    }
    w[w0 * stride] |= lo;
    for (int k = w0 + 1; k < w1; ++k)
        w[k * stride] = ~uint64_t{0};
    w[w1 * stride] |= hi;
}

// The line's row at column borders one column apart: q whole rows and r / den more, 0 <= r < den.
struct RowStepper {
    long long q, r, stepQ, stepR, den;
    void Next()
    {
        r += stepR;
        const long long carry = r >= den;
        q += stepQ + carry;
        r -= den & -carry;
    }
};

// count columns from w on (a word apart; a column's bands stride apart), each taking the rows
// from the line's row at its left border (prev) to the one at its right; rows held to 0 … maxRow
// (kHold; without it the line lies inside). Rising: rows never fall along the columns. Returns
// the row at the last right border.
template <bool kRising, bool kHold = true>
int CoverColumns(uint64_t* w, std::ptrdiff_t stride, int count, int prev, RowStepper& line, int maxRow)
{
    for (int i = 0; i < count; ++i, ++w) {
        const int next = kHold ? static_cast<int>(std::clamp<long long>(line.q, 0, maxRow)) : static_cast<int>(line.q);
        SetSpan(w, stride, kRising ? prev : next, kRising ? next : prev);
        prev = next;
        line.Next();
    }
    return prev;
}

// The same for a line that rises or falls by at most a row a column (stepQ 0 rising, −1 falling,
// both with stepR > 0): between the columns where its row changes it covers one row, set in a
// run of columns without stepping the line column by column.
template <bool kRising>
int CoverFlatColumns(uint64_t* w, std::ptrdiff_t stride, int count, int prev, RowStepper& line, int maxRow)
{
    const long long s = kRising ? line.stepR : line.den - line.stepR;  // the fall of r a step
    while (count > 0) {
        const int row = static_cast<int>(std::clamp<long long>(line.q, 0, maxRow));
        SetSpan(w, stride, kRising ? prev : row, kRising ? row : prev);
        // Columns whose right border has this row: this one and those before the next change.
        long long same = count;
        if (s > 0) {
            const long long num = kRising ? line.den - line.r : line.r;
            long long k = static_cast<long long>(static_cast<double>(num) / static_cast<double>(s));
            if (kRising) {
                while (k * s < num)  // ⌈num / s⌉
                    ++k;
                while (k > 1 && (k - 1) * s >= num)
                    --k;
            } else {
                while (k * s > num)  // ⌊num / s⌋ + 1
                    --k;
                while ((k + 1) * s <= num)
                    ++k;
                ++k;
            }
            same = std::min<long long>(k, count);
        }
        const int n = static_cast<int>(same);
        const int word = row >> 6;
        const uint64_t bit = uint64_t{1} << (row & 63);
        uint64_t* p = w + 1 + word * stride;
        for (int i = 1; i < n; ++i, ++p)
            *p |= bit;
        // n − 1 steps that keep the row, then one that may change it.
        line.r += kRising ? (n - 1) * s : -(n - 1) * s;
        line.Next();
        prev = row;
        w += n;
        count -= n;
    }
    return prev;
}
} // namespace

inline void CScopeColumnCoverage::SetRows(int col, int y0, int y1)
{
    // Rows relative to row 0, inside the margin, y0 <= y1.
    SetSpan(&m_bits[static_cast<std::size_t>(col)], m_cols, y0, y1);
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
    auto clampRow = [maxRow](long long r) { return static_cast<int>(std::clamp<long long>(r, 0, maxRow)); };
    const int ra = clampRow(a.y() - m_y0), rb = clampRow(b.y() - m_y0);
    if (a.x() == b.x()) {
        SetRows(from - m_x0, std::min(ra, rb), std::max(ra, rb));
    } else {
        // The line's y at x = xa + h/2 (h half columns from a), rounded to the row whose centre
        // band holds it: ya + ⌊(dx + dy·h) / 2dx⌋, exactly, in whole numbers. Each column takes the
        // rows between its two borders (x ± ½, the ends at the segment's ends).
        const long long dx = static_cast<long long>(b.x()) - a.x();
        const long long dy = static_cast<long long>(b.y()) - a.y();
        const long long ya = static_cast<long long>(a.y()) - m_y0;
        const long long den = 2 * dx;
        // At column from's right border (h = 2(from − xa) + 1) and the step to the next border
        // (two half columns): whole part q and remainder r, 0 <= r < den.
        const long long h0 = 2 * (static_cast<long long>(from) - a.x()) + 1;
        RowStepper line{0, 0, 0, 0, den};
        constexpr long long kSmall = 1LL << 28;  // below this, dy·h fits in 64 bits
        if (den < kReciprocals && dy < kSmall && -dy < kSmall) {
            // h0 <= 2dx + 1 < 2^13: |dx + dy·h0| < 2^42.
            const double inv = kReciprocal[static_cast<std::size_t>(den)];
            FloorDivModBy(dx + dy * h0, den, inv, line.q, line.r);
            FloorDivModBy(2 * dy, den, inv, line.stepQ, line.stepR);
        } else {
            if (dx < kSmall && dy < kSmall && -dy < kSmall && h0 < kSmall)
                FloorDivMod(dx + dy * h0, den, line.q, line.r);
            else
                FloorDivMod(dx + static_cast<__int128>(dy) * h0, den, line.q, line.r);
            FloorDivMod(2 * dy, den, line.stepQ, line.stepR);
        }
        line.q += ya;  // the line lies between its ends' rows: 32-bit pixels, no overflow
        // Column from's left border lies a step before its right one (or is the segment's end).
        int prev = from == a.x() ? ra : clampRow(line.r >= line.stepR ? line.q - line.stepQ : line.q - line.stepQ - 1);
        uint64_t* w = &m_bits[static_cast<std::size_t>(from - m_x0)];
        // A line at most a quarter row a column steep covers runs of columns in one row.
        if (4 * (dy < 0 ? -dy : dy) <= dx)
            prev = dy >= 0 ? CoverFlatColumns<true>(w, m_cols, to - from, prev, line, maxRow)
                           : CoverFlatColumns<false>(w, m_cols, to - from, prev, line, maxRow);
        else if (ra == a.y() - m_y0 && rb == b.y() - m_y0)  // both ends inside: so is the line
            prev = dy >= 0 ? CoverColumns<true, false>(w, m_cols, to - from, prev, line, maxRow)
                           : CoverColumns<false, false>(w, m_cols, to - from, prev, line, maxRow);
        else
            prev = dy >= 0 ? CoverColumns<true>(w, m_cols, to - from, prev, line, maxRow)
                           : CoverColumns<false>(w, m_cols, to - from, prev, line, maxRow);
        const long long q = line.q;
        const int next = to == b.x() ? rb : clampRow(q);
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

void CScopeColumnCoverage::AddPolyline(const QPolygon& poly)
{
    if (poly.size() == 1)
        AddPoint(poly[0]);
    AddSegments(poly, 0, poly.size() - 1);
}

namespace {
// Segments spanning at most this many columns are covered in the loop of AddSegments.
constexpr int kShortColumns = 64;
// ⌊2^32 / 2dx⌋ + 1 for dx = 1 … kShortColumns: n·m >> 32 is ⌊n / 2dx⌋ for 0 <= n < 2^25 (the
// product exceeds n / 2dx by less than n·2dx / 2^32·2dx, under the gap 1/2dx to the next whole).
constexpr std::array<uint64_t, kShortColumns + 1> kHalfColumnMul = [] {
    std::array<uint64_t, kShortColumns + 1> t{};
    for (int dx = 1; dx <= kShortColumns; ++dx)
        t[dx] = (uint64_t{1} << 32) / static_cast<uint64_t>(2 * dx) + 1;
    return t;
}();
// Rows up to this many keep the lifted numerators of the short segments below 2^25.
constexpr int kShortMaxRows = (1 << 25) / (4 * kShortColumns) - 1;
} // namespace

void CScopeColumnCoverage::AddSegments(const QPolygon& poly, int from, int to)
{
    if (m_cols == 0 || m_rows == 0 || from >= to)
        return;
    // A short segment with both ends inside (nearly every one of a sweep) is covered here, as
    // AddSegment covers it: the line needs no clamp, so one loop serves every slope. Two segments
    // that follow each other both cover their shared column; their spans there overlap (both hold
    // the shared vertex's row), so the union is the one span AddSegment gives it. The changed area
    // is gathered in registers. The other segments go to AddSegment.
    const QPoint* p = poly.constData();
    const unsigned cols = static_cast<unsigned>(m_cols), rows = static_cast<unsigned>(m_rows);
    const bool shortRows = m_rows <= kShortMaxRows;
    const std::ptrdiff_t stride = m_cols;
    uint64_t* const bits = m_bits.data();
    const int x0 = m_x0, y0 = m_y0;
    int left = std::numeric_limits<int>::max(), right = -1, top = std::numeric_limits<int>::max(), bottom = -1;
    for (int i = from; i < to; ++i) {
        QPoint a = p[i], b = p[i + 1];
        if (a.x() > b.x())
            std::swap(a, b);
        const int ca = a.x() - x0, cb = b.x() - x0, ya = a.y() - y0, yb = b.y() - y0;
        const int dx = cb - ca;
        if (dx > kShortColumns || !shortRows || static_cast<unsigned>(ca) >= cols || static_cast<unsigned>(cb) >= cols ||
            static_cast<unsigned>(ya) >= rows || static_cast<unsigned>(yb) >= rows) [[unlikely]] {
            AddSegment(a, b);
            continue;
        }
        const int segTop = std::min(ya, yb), segBottom = std::max(ya, yb);
        left = std::min(left, ca);
        right = std::max(right, cb);
        top = std::min(top, segTop);
        bottom = std::max(bottom, segBottom);
        uint64_t* w = bits + ca;
        if (dx == 0) {
            SetSpan(w, stride, segTop, segBottom);
            continue;
        }
        // The row at column ca + k's right border: ya + ⌊(dx + dy·(2k + 1)) / 2dx⌋, the numerator
        // lifted by rows·2dx to be positive and divided by a multiplication (exact below 2^25).
        // Column ca takes the rows from ya to its border's, cb those from its left border's to yb.
        const int dy = yb - ya;
        const uint64_t mul = kHalfColumnMul[static_cast<std::size_t>(dx)];
        const uint64_t step = static_cast<uint64_t>(2 * static_cast<int64_t>(dy));  // wraps when falling
        uint64_t num = static_cast<uint64_t>(dx + dy) + static_cast<uint64_t>(rows) * static_cast<uint64_t>(2 * dx);
        const int band = segTop >> 6, bandRow = segTop & ~63;
        // Rows from the top of the segment's first band.
        const int base = ya - static_cast<int>(rows) - bandRow;
        auto rowAt = [mul, base](uint64_t n) { return static_cast<int>((n * mul) >> 32) + base; };
        int prev = ya - bandRow;
        const int last = yb - bandRow;
        if ((segBottom >> 6) == band) {
            // Every row of the segment lies in one band: a mask a column.
            uint64_t* wb = w + band * stride;
            if (dy >= 0) {
                for (int k = 0; k < dx; ++k, num += step) {
                    const int cur = rowAt(num);
                    wb[k] |= (uint64_t{2} << cur) - (uint64_t{1} << prev);
                    prev = cur;
                }
                wb[dx] |= (uint64_t{2} << last) - (uint64_t{1} << prev);
            } else {
                for (int k = 0; k < dx; ++k, num += step) {
                    const int cur = rowAt(num);
                    wb[k] |= (uint64_t{2} << prev) - (uint64_t{1} << cur);
                    prev = cur;
                }
                wb[dx] |= (uint64_t{2} << prev) - (uint64_t{1} << last);
            }
        } else if ((segBottom >> 6) == band + 1) {
            // In two bands: a mask of 128 rows a column, its halves in the two words.
            using Mask = unsigned __int128;
            uint64_t* wb = w + band * stride;
            auto cover = [wb, stride](int k, int lo, int hi) {
                const Mask m = (Mask{2} << hi) - (Mask{1} << lo);
                wb[k] |= static_cast<uint64_t>(m);
                wb[k + stride] |= static_cast<uint64_t>(m >> 64);
            };
            for (int k = 0; k < dx; ++k, num += step) {
                const int cur = rowAt(num);
                cover(k, std::min(prev, cur), std::max(prev, cur));
                prev = cur;
            }
            cover(dx, std::min(prev, last), std::max(prev, last));
        } else {
            for (int k = 0; k < dx; ++k, num += step) {
                const int cur = rowAt(num);
                SetSpan(w + k, stride, std::min(prev, cur) + bandRow, std::max(prev, cur) + bandRow);
                prev = cur;
            }
            SetSpan(w + dx, stride, std::min(prev, last) + bandRow, std::max(prev, last) + bandRow);
        }
    }
    if (right < 0)
        return;
    if (m_dirtyRight < m_dirtyLeft) {
        m_dirtyLeft = left;
        m_dirtyRight = right;
        m_dirtyTop = top;
        m_dirtyBottom = bottom;
    } else {
        m_dirtyLeft = std::min(m_dirtyLeft, left);
        m_dirtyRight = std::max(m_dirtyRight, right);
        m_dirtyTop = std::min(m_dirtyTop, top);
        m_dirtyBottom = std::max(m_dirtyBottom, bottom);
    }
    m_empty = false;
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
    return (m_bits[static_cast<std::size_t>(r >> 6) * m_cols + col] >> (r & 63)) & 1;
}

namespace {
// The first row at or after from whose bit is on (or off), or rows when there is none.
int NextRow(const uint64_t* w, std::ptrdiff_t stride, int words, int rows, int from, bool on)
{
    for (int k = from >> 6; k < words && from < rows; ++k) {
        uint64_t bits = on ? w[k * stride] : ~w[k * stride];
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
        const uint64_t* w = &m_bits[static_cast<std::size_t>(col)];
        int r = NextRow(w, m_cols, m_words, m_rows, 0, true);
        while (r < m_rows) {
            const int end = NextRow(w, m_cols, m_words, m_rows, r, false);
            out.push_back({col + m_x0, r + m_y0, end - 1 + m_y0});
            r = end < m_rows ? NextRow(w, m_cols, m_words, m_rows, end, true) : m_rows;
        }
    }
}

namespace {
// a[i] bit j and a[j] bit i change places (a 64 × 64 block of bits transposed).
void Transpose64(uint64_t* a)
{
    uint64_t m = 0x00000000ffffffffULL;
    for (int j = 32; j != 0; j >>= 1, m ^= m << j) {
        for (int k = 0; k < 64; k = ((k | j) + 1) & ~j) {
            const uint64_t t = ((a[k] >> j) ^ a[k | j]) & m;
            a[k] ^= t << j;
            a[k | j] ^= t;
        }
    }
}
} // namespace

int CScopeColumnCoverage::InkRows(int left, int right, int top, int bottom, std::vector<uint64_t>& out,
                                  std::vector<uint64_t>& scratch) const
{
    // Pixel left − 1 + b is inked by the cells of columns left + b − 1 and left + b; pixel row y by
    // the cells of rows y and y + 1. The cells of columns left … right and rows top … bottom + 1
    // are turned into rows of bits (bit b: column left + b) by transposing blocks of 64 columns ×
    // 64 rows, then each ink row is the or of two cell rows and of that shifted by one column.
    const int words = right >= left ? (right - left + 1 + 64) / 64 : 0;
    const int rowsOut = bottom >= top ? bottom - top + 1 : 0;
    out.assign(static_cast<std::size_t>(words) * rowsOut, 0);
    if (m_empty || words == 0 || rowsOut == 0)
        return words;
    const int cellTop = top - m_y0, cellBottom = bottom + 1 - m_y0;  // cell rows wanted (relative)
    const int r0 = std::max(0, cellTop), r1 = std::min(m_rows - 1, cellBottom);
    if (r0 > r1)
        return words;
    const int c0 = left - m_x0;  // the column of bit 0
    const int cellRows = cellBottom - cellTop + 1;
    std::vector<uint64_t>& cells = scratch;
    cells.assign(static_cast<std::size_t>(words) * cellRows, 0);
    uint64_t block[64];
    for (int j = 0; j < words; ++j) {
        const int cFirst = std::max(0, c0 + 64 * j), cLast = std::min({m_cols - 1, c0 + 64 * j + 63, right - m_x0});
        if (cFirst > cLast)
            continue;
        for (int k = r0 >> 6; k <= r1 >> 6; ++k) {
            bool any = false;
            for (int i = 0; i < 64; ++i) {
                const int col = c0 + 64 * j + i;
                const uint64_t w = col >= cFirst && col <= cLast ? m_bits[static_cast<std::size_t>(k) * m_cols + col] : 0;
                block[i] = w;
                any = any || w != 0;
            }
            if (!any)
                continue;
            Transpose64(block);  // block[r]: row 64k + r, bit i column c0 + 64j + i
            for (int r = 0; r < 64; ++r) {
                const int row = 64 * k + r;
                if (row < r0 || row > r1)
                    continue;
                cells[static_cast<std::size_t>(row - cellTop) * words + j] = block[r];
            }
        }
    }
    for (int y = 0; y < rowsOut; ++y) {
        const uint64_t* a = &cells[static_cast<std::size_t>(y) * words];
        const uint64_t* b = a + words;  // the cell row below
        uint64_t* ink = &out[static_cast<std::size_t>(y) * words];
        uint64_t carry = 0;
        for (int j = 0; j < words; ++j) {
            const uint64_t m = a[j] | b[j];
            ink[j] = m | (m << 1) | carry;
            carry = m >> 63;
        }
    }
    return words;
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

// ---- Reduction ----------------------------------------------------------------------------------

namespace {
// Points decimated at a time before their vertices go into the coverage (kept in the caches).
constexpr std::size_t kChunkPoints = 8192;
} // namespace

void CScopeCurveReduction::Reset()
{
    m_decimator.Reset();
    m_covered = false;
}

bool CScopeCurveReduction::AddSorted(const double* t, const double* v, std::size_t n, const ScopeMapping& map,
                                     int threshold, const CScopeSortedIndex& index)
{
    // The vertices only grow: when their count stays at threshold, so it did after every chunk of
    // Add, which then never began a coverage.
    if (m_covered || m_decimator.m_open || !m_decimator.m_poly.isEmpty() || !index.Usable() || index.Size() < n)
        return false;
    return m_decimator.AddSorted(t, v, n, map, index, std::max(0, threshold));
}

void CScopeCurveReduction::AppendLines(QPolygon& out, const ScopeMapping& map) const
{
    if (m_covered) {
        if (!m_coverage.IsEmpty())
            out.append(m_lastPixel);
    } else {
        out.append(m_decimator.Committed());
    }
    m_decimator.AppendOpen(out, map);
}

void CScopeCurveReduction::Cover(Part& part, CScopeColumnDecimator& d, CScopeColumnCoverage& coverage)
{
    QPolygon& poly = d.m_poly;
    if (poly.isEmpty())
        return;
    if (part.any)
        coverage.AddSegment(part.last, poly.first());
    else if (poly.size() == 1)
        coverage.AddPoint(poly.first());
    if (!part.any)
        part.first = poly.first();
    part.any = true;
    coverage.AddSegments(poly, 0, poly.size() - 1);
    part.last = poly.last();
    part.covered += static_cast<std::size_t>(poly.size());
    poly.clear();  // keeps its room
}

void CScopeCurveReduction::Reduce(Part& part, CScopeColumnDecimator& d, CScopeColumnCoverage& coverage,
                                  bool coverageReady, const double* t, const double* v, std::size_t n,
                                  const ScopeMapping& map, const ScopeLayout& layout, int threshold,
                                  bool closeAtEnd) const
{
    // A part with more than threshold vertices of its own makes the curve covered: from then on
    // its vertices go into the coverage a chunk at a time.
    for (std::size_t i = 0; i < n; i += kChunkPoints) {
        const std::size_t m = std::min(kChunkPoints, n - i);
        d.Add(t + i, v + i, m, map);
        if (closeAtEnd && i + m == n && d.m_open) {
            d.Close(map, d.m_poly);
            d.m_open = false;
        }
        if (!part.covering && (m_covered || d.m_poly.size() > threshold)) {
            part.covering = true;
            if (!coverageReady)
                coverage.Reset(layout);
        }
        if (part.covering)
            Cover(part, d, coverage);
    }
}

bool CScopeCurveReduction::Add(const double* t, const double* v, std::size_t n, const ScopeMapping& map,
                               const ScopeLayout& layout, int threshold, int pieces, CScopeTaskPool* pool)
{
    if (n == 0)
        return false;  // nothing changes (a covered curve's parts would cover nothing afresh)
    pieces = static_cast<int>(std::clamp<std::size_t>(n / kMinPiecePoints, 1, static_cast<std::size_t>(std::max(1, pieces))));
    // Part k starts at the first point on or after n·k/pieces whose column differs from the one
    // before it (each column's run lies in one part); a part left without points is dropped.
    std::vector<std::size_t> starts{0};
    for (int k = 1; k < pieces; ++k) {
        std::size_t s = std::max(starts.back() + 1, n * static_cast<std::size_t>(k) / static_cast<std::size_t>(pieces));
        while (s < n && map.X(t[s]) == map.X(t[s - 1]))
            ++s;
        if (s < n)
            starts.push_back(s);
    }
    starts.push_back(n);
    const std::size_t parts = starts.size() - 1;
    if (m_parts.size() < parts)
        m_parts.resize(parts);
    for (std::size_t k = 0; k < parts; ++k) {
        Part& part = m_parts[k];
        part.covering = part.any = false;
        part.covered = 0;
        if (k > 0)
            part.decimator.Reset();
    }
    const bool wasCovered = m_covered, joinLast = m_covered && !m_coverage.IsEmpty();
    // Part 0 continues the curve's open column into the curve's own coverage; each part but the
    // last closes its open column (the next part's first point lies in another column).
    auto reduce = [&](std::size_t k) {
        Reduce(m_parts[k], DecimatorOf(k), CoverageOf(k), k == 0 && wasCovered, t + starts[k], v + starts[k], starts[k + 1] - starts[k], map,
               layout, threshold, k + 1 < parts);
    };
    // Without a pool the parts get threads of their own.
    std::optional<CScopeTaskPool> own;
    if (!pool)
        pool = &own.emplace(static_cast<int>(parts) - 1);
    pool->Run(parts, reduce);

    std::size_t vertices = 0;
    for (std::size_t k = 0; k < parts; ++k)
        vertices += m_parts[k].covered + static_cast<std::size_t>(DecimatorOf(k).m_poly.size());
    const bool began = !wasCovered && vertices > static_cast<std::size_t>(std::max(0, threshold));
    if (wasCovered || began) {
        // The parts that kept their vertices (only before the curve was covered) cover them now;
        // then the parts' coverages are joined in order, each one's first vertex to the last one's
        // before it.
        auto cover = [&](std::size_t k) {
            if (m_parts[k].covering)
                return;
            CoverageOf(k).Reset(layout);
            Cover(m_parts[k], DecimatorOf(k), CoverageOf(k));
        };
        bool kept = false;
        for (std::size_t k = 0; k < parts; ++k)
            kept = kept || !m_parts[k].covering;
        if (kept)
            pool->Run(parts, cover);
        bool chained = joinLast;
        QPoint last = m_lastPixel;
        for (std::size_t k = 0; k < parts; ++k) {
            const Part& part = m_parts[k];
            if (k > 0 && part.any)
                m_coverage.Merge(part.coverage);
            if (!part.any)
                continue;
            if (chained)
                m_coverage.AddSegment(last, part.first);
            chained = true;
            last = part.last;
        }
        m_lastPixel = last;
        m_covered = true;
    } else {
        for (std::size_t k = 1; k < parts; ++k) {
            QPolygon& poly = m_parts[k].decimator.m_poly;
            m_decimator.m_poly.append(poly);
            poly.clear();
        }
    }
    if (parts > 1)
        m_decimator.TakeOpen(m_parts[parts - 1].decimator);
    return began;
}
