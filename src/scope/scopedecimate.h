#pragma once
// Curves reduced to what the plot's pixels can show (no painting here).
//
// CScopeColumnDecimator takes a curve's points in any order and keeps, per pixel column and run
// of consecutive points in that column (a monotonic sweep crosses a column in one run), the first
// point, the extremes in the order they came and the last point: the same pixels as every point.
//
// CScopeColumnCoverage keeps, per pixel column, the rows that a polyline's segments cross. A
// record whose sweeps lie over each other (a continuous run restored: time restarts at every
// window) is drawn from it at a cost of the plot size, whatever the number of sweeps.
#include "scope/scopegeometry.h"
#include "scope/scopetasks.h"

#include <QPolygon>
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <vector>

// The extremes of every block of 64 points of a curve whose times never fall and that holds no
// NaN (a single-mode record, a file): the extremes of any run of its points are found from the
// blocks the run holds whole and the points of the two it holds in part.
class CScopeSortedIndex {
public:
    // Forgets every point.
    void Reset();
    // Takes points Size() … n − 1 of t and v (the first Size() are those taken before). Once
    // the times fall or a NaN comes the index serves no more (until Reset).
    void Extend(const double* t, const double* v, std::size_t n);
    bool Usable() const { return m_usable; }
    std::size_t Size() const { return m_size; }
    // The least and greatest of v[i0 … i1 − 1] (i0 < i1 <= Size()), each with the first index
    // that holds it.
    void Extremes(const double* v, std::size_t i0, std::size_t i1, double& min, std::size_t& argMin, double& max,
                  std::size_t& argMax) const;

private:
    static constexpr std::size_t kBlock = 64;
    struct Block {
        double min, max;
        std::size_t argMin, argMax;
    };
    std::vector<Block> m_blocks;  // the whole blocks of the points taken
    std::size_t m_size = 0;
    bool m_usable = true;
};

// Each on cache lines of its own: the reductions of a curve's parts and of the channels run side by
// side, and their state changes with every point.
class alignas(64) CScopeColumnDecimator {
public:
    // Forgets every point.
    void Reset();
    void Add(double t, double v, const ScopeMapping& map);
    void Add(const double* t, const double* v, std::size_t n, const ScopeMapping& map);
    // The same as Add of n points whose times never fall, for a decimator without an open column,
    // with index over them (Size() >= n): a column's points are found by their times and its
    // extremes from the index. False (nothing added) once more than limit vertices would be
    // committed.
    bool AddSorted(const double* t, const double* v, std::size_t n, const ScopeMapping& map,
                   const CScopeSortedIndex& index, int limit);
    // The vertices of the columns closed so far; the owner may take them away (TakeCommitted).
    const QPolygon& Committed() const { return m_poly; }
    QPolygon TakeCommitted();
    // Appends the vertices of the column still open (after the committed ones they continue).
    void AppendOpen(QPolygon& out, const ScopeMapping& map) const;
    bool HasOpen() const { return m_open; }

private:
    friend class CScopeCurveReduction;
    void Close(const ScopeMapping& map, QPolygon& out) const;
    // Takes other's open column (and what decides the next point's column).
    void TakeOpen(const CScopeColumnDecimator& other);

    QPolygon m_poly;
    bool m_open = false;
    int m_column = 0;
    double m_tPrev = 0, m_tSafe = 0;
    double m_vFirst = 0, m_vLast = 0, m_vMin = 0, m_vMax = 0;
    bool m_maxAfterMin = false;
    bool m_safeKnown = false;
};

// The decimated polyline of n points (committed and open columns).
QPolygon DecimateCurve(const double* t, const double* v, std::size_t n, const ScopeMapping& map);

// A vertical run of covered rows in one column: rows top … bottom, both inside.
struct ScopeColumnRun {
    int x = 0, top = 0, bottom = 0;
    bool operator==(const ScopeColumnRun& o) const { return x == o.x && top == o.top && bottom == o.bottom; }
};

class alignas(64) CScopeColumnCoverage {
public:
    // Empty, for the plot of layout (with a margin of two pixels around it; what lies further out
    // is held at the margin).
    void Reset(const ScopeLayout& layout);
    bool IsEmpty() const { return m_empty; }
    // The rows the segment from a to b crosses in every column: a column x takes the part of the
    // line between x − ½ and x + ½, rounded to rows.
    void AddSegment(QPoint a, QPoint b);
    void AddPoint(QPoint p) { AddSegment(p, p); }
    // Every vertex's segment to the next.
    void AddPolyline(const QPolygon& poly);
    bool Covered(int x, int y) const;
    // The runs of the columns left … right (pixels), column by column, top to bottom.
    void AppendRuns(int left, int right, std::vector<ScopeColumnRun>& out) const;
    // The pixels of rows top … bottom that a 2 px line through the covered cells of columns
    // left … right inks (a cell x, y inks x − 1 … x in rows y − 1 … y: what filling the runs of
    // AppendRuns(left, right) so covers), row by row: bit i of word k of row y − top is pixel
    // left − 1 + 64k + i. Returns the words a row (out holds that many for each row); scratch is
    // room the call may use (kept by the caller for the next call).
    int InkRows(int left, int right, int top, int bottom, std::vector<uint64_t>& out, std::vector<uint64_t>& scratch) const;
    // The columns changed since the last call (an empty rectangle when none), then forgets them.
    QRect TakeDirty();

private:
    friend class CScopeCurveReduction;
    void SetRows(int col, int y0, int y1);
    void AddSegments(const QPolygon& poly, int from, int to);
    // Adds other's rows and changed area (the same columns and rows).
    void Merge(const CScopeColumnCoverage& other);

    int m_x0 = 0, m_y0 = 0;        // pixel of column 0, row 0
    int m_cols = 0, m_rows = 0, m_words = 0;
    std::vector<uint64_t> m_bits;  // band by band (64 rows a word), m_cols words each
    bool m_empty = true;
    int m_dirtyLeft = 0, m_dirtyRight = -1, m_dirtyTop = 0, m_dirtyBottom = -1;
};

// A decimated curve: the decimator's closed columns as vertices, or, once they number more than a
// threshold (sweeps lying over each other), the coverage they went into instead.
class CScopeCurveReduction {
public:
    // Forgets every point; not covered.
    void Reset();
    // Adds the n points of a curve that has none yet, as Add does, when their times never fall
    // (index: over them): the same vertices and open column, without visiting every point. False
    // (nothing added) when more than threshold vertices would come (the coverage would begin).
    bool AddSorted(const double* t, const double* v, std::size_t n, const ScopeMapping& map, int threshold,
                   const CScopeSortedIndex& index);
    // Adds n points, split where their column changes into up to pieces parts reduced side by
    // side (on pool's threads, or on threads of their own without one); the closed columns go
    // into a coverage of layout once there are more than threshold of their vertices (the same
    // vertices and cells as one pass). Returns whether the coverage began with these points.
    bool Add(const double* t, const double* v, std::size_t n, const ScopeMapping& map, const ScopeLayout& layout,
             int threshold, int pieces = 1, CScopeTaskPool* pool = nullptr);
    static constexpr std::size_t kMinPiecePoints = 32768;
    bool Covered() const { return m_covered; }
    // The closed columns' vertices (none once covered).
    const QPolygon& Committed() const { return m_decimator.Committed(); }
    const CScopeColumnCoverage& Coverage() const { return m_coverage; }
    // The coverage's columns changed since the last call (see CScopeColumnCoverage::TakeDirty).
    QRect TakeDirty() { return m_coverage.TakeDirty(); }
    // What is drawn as lines: every closed vertex or, once covered, the last vertex in the
    // coverage; then the open column's.
    void AppendLines(QPolygon& out, const ScopeMapping& map) const;

private:
    // One part's reduction: its decimator (part 0 uses the curve's own) and, once it covers, its
    // coverage (part 0: the curve's), with the first and last vertex that went in.
    struct Part {
        CScopeColumnDecimator decimator;
        CScopeColumnCoverage coverage;
        bool covering = false;
        bool any = false;
        QPoint first, last;
        std::size_t covered = 0;  // vertices that went into the coverage
    };
    void Reduce(Part& part, CScopeColumnDecimator& d, CScopeColumnCoverage& coverage, bool coverageReady,
                const double* t, const double* v, std::size_t n, const ScopeMapping& map, const ScopeLayout& layout,
                int threshold, bool closeAtEnd) const;
    static void Cover(Part& part, CScopeColumnDecimator& d, CScopeColumnCoverage& coverage);
    // Part k's decimator and coverage (part 0's are the curve's own).
    CScopeColumnDecimator& DecimatorOf(std::size_t k) { return k == 0 ? m_decimator : m_parts[k].decimator; }
    CScopeColumnCoverage& CoverageOf(std::size_t k) { return k == 0 ? m_coverage : m_parts[k].coverage; }

    CScopeColumnDecimator m_decimator;
    CScopeColumnCoverage m_coverage;
    bool m_covered = false;
    QPoint m_lastPixel;  // the last vertex in the coverage
    std::vector<Part> m_parts;  // kept for their buffers
};
