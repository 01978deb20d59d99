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

#include <QPolygon>
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <vector>

class CScopeColumnDecimator {
public:
    // Forgets every point.
    void Reset();
    void Add(double t, double v, const ScopeMapping& map);
    void Add(const double* t, const double* v, std::size_t n, const ScopeMapping& map);
    // The same, the points split where their column changes into up to pieces parts reduced side
    // by side on threads (each column's run lies in one part: the same vertices as Add).
    void AddInPieces(const double* t, const double* v, std::size_t n, const ScopeMapping& map, int pieces);
    static constexpr std::size_t kMinPiecePoints = 32768;
    // The vertices of the columns closed so far; the owner may take them away (TakeCommitted).
    const QPolygon& Committed() const { return m_poly; }
    QPolygon TakeCommitted();
    // Appends the vertices of the column still open (after the committed ones they continue).
    void AppendOpen(QPolygon& out, const ScopeMapping& map) const;
    bool HasOpen() const { return m_open; }

private:
    void Close(const ScopeMapping& map, QPolygon& out) const;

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

class CScopeColumnCoverage {
public:
    // Empty, for the plot of layout (with a margin of two pixels around it; what lies further out
    // is held at the margin).
    void Reset(const ScopeLayout& layout);
    bool IsEmpty() const { return m_empty; }
    // The rows the segment from a to b crosses in every column: a column x takes the part of the
    // line between x − ½ and x + ½, rounded to rows.
    void AddSegment(QPoint a, QPoint b);
    void AddPoint(QPoint p) { AddSegment(p, p); }
    // Every vertex's segment to the next; a long polyline split into up to pieces parts covered
    // side by side on threads.
    void AddPolyline(const QPolygon& poly, int pieces = 1);
    static constexpr int kMinPieceSegments = 32768;
    bool Covered(int x, int y) const;
    // The runs of the columns left … right (pixels), column by column, top to bottom.
    void AppendRuns(int left, int right, std::vector<ScopeColumnRun>& out) const;
    // The columns changed since the last call (an empty rectangle when none), then forgets them.
    QRect TakeDirty();

private:
    void SetRows(int col, int y0, int y1);
    void AddSegments(const QPolygon& poly, int from, int to);
    // Empty, with the columns and rows of other.
    void ResetLike(const CScopeColumnCoverage& other);
    // Adds other's rows and changed area (the same columns and rows).
    void Merge(const CScopeColumnCoverage& other);

    int m_x0 = 0, m_y0 = 0;        // pixel of column 0, row 0
    int m_cols = 0, m_rows = 0, m_words = 0;
    std::vector<uint64_t> m_bits;  // column by column, m_words words each
    bool m_empty = true;
    int m_dirtyLeft = 0, m_dirtyRight = -1, m_dirtyTop = 0, m_dirtyBottom = -1;
};
