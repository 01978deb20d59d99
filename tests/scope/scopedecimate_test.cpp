// Decimation of curves without a window: the extremes per pixel column and run for data in any
// order, appends that continue a curve, and the rows a polyline covers per column.
#include "scope/scopedecimate.h"

#include <QPainter>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

const ScopeLayout kLayout = ScopeLayout::For(QSize(1000, 700));  // plot 80, 40, 965, 600

struct Points {
    std::vector<double> t, v;
    void Add(double time, double value)
    {
        t.push_back(time);
        v.push_back(value);
    }
};

// Monotonic runs of points: a run ends where time turns back against its direction.
std::vector<std::pair<std::size_t, std::size_t>> Runs(const Points& p)
{
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::size_t start = 0;
    int direction = 0;
    for (std::size_t i = 1; i <= p.t.size(); ++i) {
        const int step = i == p.t.size() ? 0 : (p.t[i] > p.t[i - 1]) - (p.t[i] < p.t[i - 1]);
        if (i == p.t.size() || (direction != 0 && step == -direction)) {
            runs.push_back({start, i});
            start = i;
            direction = 0;
        } else if (direction == 0) {
            direction = step;
        }
    }
    return runs;
}

struct DataCase {
    const char* name;
    Points (*make)();
};

Points DenseMonotonic()
{
    Points p;
    for (int i = 0; i < 60000; ++i)
        p.Add(i * 2.0 / 59999, 50 * std::sin(i * 0.01) + ((i * 7919) % 13) - 6);
    return p;
}
Points OverlaidSweeps()
{
    Points p;
    for (int sweep = 0; sweep < 30; ++sweep)
        for (int i = 0; i < 5000; ++i)
            p.Add(0.1 + i * 1.8 / 4999, 40 * std::sin(i * 0.003 + sweep) + ((i * 31 + sweep) % 11) - 5);
    return p;
}
Points SparseSweeps()
{
    // A continuous run restored: 200 points a window, every window over the same times.
    Points p;
    for (int sweep = 0; sweep < 50; ++sweep)
        for (int i = 0; i < 200; ++i)
            p.Add((sweep ? 0.16 : 0.0) + i * 0.0095, 30 * std::sin(i * 0.05 + sweep));
    return p;
}
Points FallingTimes()
{
    Points p;
    for (int i = 0; i < 20000; ++i)
        p.Add(2.0 - i * 2.0 / 19999, 60 * std::cos(i * 0.002) + (i % 7));
    return p;
}
Points OutsideTheRange()
{
    Points p;
    for (int i = 0; i < 8000; ++i)
        p.Add(-1.0 + i * 4.0 / 7999, (i % 2 ? 1e6 : -1e6) * std::sin(i * 0.001));
    return p;
}

class DecimateTest : public ::testing::TestWithParam<DataCase> {
protected:
    ScopeMapping map{kLayout, 0.0, 2.0, 100.0, -100.0};
};

// Every run's extremes in every column, its first and last point are vertices of the polyline at
// their pixels, in run order.
TEST_P(DecimateTest, KeepsEveryColumnsExtremesPerRun)
{
    const Points p = GetParam().make();
    const QPolygon poly = DecimateCurve(p.t.data(), p.v.data(), p.t.size(), map);
    std::map<int, std::set<int>> vertices;  // column → rows
    for (const QPoint& q : poly)
        vertices[q.x()].insert(q.y());
    for (const auto& [begin, end] : Runs(p)) {
        std::map<int, std::pair<int, int>> extremes;  // column → min row, max row
        for (std::size_t i = begin; i < end; ++i) {
            const int x = map.X(p.t[i]), y = map.Y(p.v[i]);
            auto it = extremes.find(x);
            if (it == extremes.end())
                extremes[x] = {y, y};
            else
                it->second = {std::min(it->second.first, y), std::max(it->second.second, y)};
        }
        for (const auto& [x, rows] : extremes) {
            ASSERT_TRUE(vertices.count(x)) << GetParam().name << " column " << x;
            EXPECT_TRUE(vertices[x].count(rows.first)) << GetParam().name << " column " << x << " top " << rows.first;
            EXPECT_TRUE(vertices[x].count(rows.second)) << GetParam().name << " column " << x << " bottom " << rows.second;
        }
    }
    ASSERT_FALSE(poly.isEmpty());
    EXPECT_EQ(poly.first(), QPoint(map.X(p.t.front()), map.Y(p.v.front()))) << GetParam().name;
    EXPECT_EQ(poly.last(), QPoint(map.X(p.t.back()), map.Y(p.v.back()))) << GetParam().name;
    // No more than four vertices per column a run crosses.
    std::size_t crossings = 0;
    for (const auto& [begin, end] : Runs(p)) {
        std::set<int> columns;
        for (std::size_t i = begin; i < end; ++i)
            columns.insert(map.X(p.t[i]));
        crossings += columns.size();
    }
    EXPECT_LE(static_cast<std::size_t>(poly.size()), 4 * crossings) << GetParam().name;
}

// Points fed in pieces give the polyline of all of them at once.
TEST_P(DecimateTest, AppendsContinueTheCurve)
{
    const Points p = GetParam().make();
    const QPolygon whole = DecimateCurve(p.t.data(), p.v.data(), p.t.size(), map);
    CScopeColumnDecimator d;
    QPolygon pieces;
    std::size_t done = 0;
    for (std::size_t step = 1; done < p.t.size(); step = step * 3 + 1) {
        const std::size_t n = std::min(step, p.t.size() - done);
        d.Add(p.t.data() + done, p.v.data() + done, n, map);
        done += n;
        const QPolygon taken = d.TakeCommitted();
        pieces += taken;
    }
    d.AppendOpen(pieces, map);
    EXPECT_EQ(pieces, whole) << GetParam().name;
}

// Many points at once give the vertices and open column of the points one by one: runs inside a
// column, times that turn back or repeat in it, equal values, NaN and infinite values.
TEST_P(DecimateTest, ManyPointsAtOnceGiveThePointsOneByOne)
{
    Points p = GetParam().make();
    for (std::size_t i = 0; i < p.t.size(); i += 97) {
        p.v[i] = i % 3 == 0 ? std::nan("") : i % 3 == 1 ? p.v[i / 2] : HUGE_VAL;
        if (i > 0 && i % 2 == 0)
            p.t[i] = p.t[i - 1];
        else if (i > 0)
            p.t[i] = p.t[i - 1] - 1e-7;
    }
    CScopeColumnDecimator one, many;
    for (std::size_t i = 0; i < p.t.size(); ++i)
        one.Add(p.t[i], p.v[i], map);
    for (std::size_t done = 0, step = 1; done < p.t.size(); done += step, step = step * 2 + 1)
        many.Add(p.t.data() + done, p.v.data() + done, std::min(step, p.t.size() - done), map);
    EXPECT_EQ(many.Committed(), one.Committed()) << GetParam().name;
    QPolygon a, b;
    one.AppendOpen(a, map);
    many.AppendOpen(b, map);
    EXPECT_EQ(b, a) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Data, DecimateTest,
                         ::testing::Values(DataCase{"dense monotonic", DenseMonotonic}, DataCase{"overlaid sweeps", OverlaidSweeps},
                                           DataCase{"sparse sweeps", SparseSweeps}, DataCase{"falling times", FallingTimes},
                                           DataCase{"outside the range", OutsideTheRange}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(DecimateTest, DenseMonotonicDataShrinksToTheColumns)
{
    const Points p = DenseMonotonic();
    const ScopeMapping map(kLayout, 0.0, 2.0, 100.0, -100.0);
    const QPolygon poly = DecimateCurve(p.t.data(), p.v.data(), p.t.size(), map);
    EXPECT_LE(poly.size(), 4 * (kLayout.W + 1));
    EXPECT_GE(poly.size(), kLayout.W);
}

// Points reduced in parts on threads give the vertices and the open column of one pass, also when
// the parts continue an open column and more points follow; covered (from the start, once a part
// alone or only the parts together pass the threshold, or never), they give the cells, changed
// area and lines of one pass, which are those of the one-pass polyline.
TEST(DecimateTest, PiecesReducedSideBySideEqualOnePass)
{
    const ScopeMapping map(kLayout, 0.0, 2.0, 100.0, -100.0);
    struct Case {
        const char* name;
        Points points;
    };
    auto repeat = [](Points (*make)(), int times) {
        Points all;
        for (int k = 0; k < times; ++k) {
            const Points p = make();
            all.t.insert(all.t.end(), p.t.begin(), p.t.end());
            all.v.insert(all.v.end(), p.v.begin(), p.v.end());
        }
        return all;
    };
    Points runs;  // long runs in one column: the parts' borders must move past them
    for (int i = 0; i < 200000; ++i)
        runs.Add((i / 40000) * 0.3 + (i % 40000) * 1e-9, std::sin(i * 0.01) * 50);
    const std::vector<Case> cases = {
        {"dense monotonic", repeat(DenseMonotonic, 4)},
        {"overlaid sweeps", OverlaidSweeps()},
        {"sparse sweeps", repeat(SparseSweeps, 30)},
        {"falling times", repeat(FallingTimes, 10)},
        {"outside the range", repeat(OutsideTheRange, 25)},
        {"long runs in one column", runs},
    };
    auto runsOf = [](const CScopeColumnCoverage& c) {
        std::vector<ScopeColumnRun> r;
        c.AppendRuns(kLayout.left - 3, kLayout.right + 3, r);
        return r;
    };
    // Two pieces on threads of their own, more on a pool shared with another curve's.
    CScopeTaskPool pool(2);
    for (const Case& c : cases) {
        const std::size_t n = c.points.t.size();
        ASSERT_GE(n, 3 * CScopeCurveReduction::kMinPiecePoints) << c.name;
        CScopeColumnDecimator onePass;
        onePass.Add(c.points.t.data(), c.points.v.data(), n, map);
        const QPolygon polyline = onePass.Committed();  // the closed columns
        CScopeColumnCoverage reference;
        reference.Reset(kLayout);
        reference.AddPolyline(polyline);
        const int vertices = static_cast<int>(polyline.size());
        // 0: covered at once; a third: some parts alone pass it; below all: only all together.
        for (const int threshold : {0, vertices / 3, vertices - 50, 1 << 30}) {
            for (const int pieces : {2, 3, 7}) {
                for (const std::size_t before : {std::size_t{0}, std::size_t{777}}) {
                    // before points one pass, the next ones in pieces, the last 100 one pass again.
                    const std::string what = std::string(c.name) + ", threshold " + std::to_string(threshold) + ", " +
                                             std::to_string(pieces) + " pieces after " + std::to_string(before);
                    CScopeCurveReduction whole, parts, other;
                    whole.Add(c.points.t.data(), c.points.v.data(), n, map, kLayout, threshold);
                    parts.Add(c.points.t.data(), c.points.v.data(), before, map, kLayout, threshold);
                    if (pieces == 2) {
                        parts.Add(c.points.t.data() + before, c.points.v.data() + before, n - 100 - before, map,
                                  kLayout, threshold, pieces);
                    } else {
                        std::thread another([&] {
                            other.Add(c.points.t.data(), c.points.v.data(), n, map, kLayout, threshold, pieces, &pool);
                        });
                        parts.Add(c.points.t.data() + before, c.points.v.data() + before, n - 100 - before, map,
                                  kLayout, threshold, pieces, &pool);
                        another.join();
                        ASSERT_EQ(other.Committed(), whole.Committed()) << what << " (the other curve)";
                        if (whole.Covered()) {
                            EXPECT_EQ(runsOf(other.Coverage()), runsOf(whole.Coverage())) << what << " (the other curve)";
                        }
                    }
                    parts.Add(c.points.t.data() + n - 100, c.points.v.data() + n - 100, 100, map, kLayout, threshold);
                    ASSERT_EQ(whole.Covered(), threshold < vertices) << what;
                    ASSERT_EQ(parts.Covered(), whole.Covered()) << what;
                    ASSERT_EQ(parts.Committed(), whole.Committed()) << what;
                    QPolygon a, b;
                    whole.AppendLines(a, map);
                    parts.AppendLines(b, map);
                    EXPECT_EQ(a, b) << what;
                    if (!whole.Covered())
                        continue;
                    const std::vector<ScopeColumnRun> expected = runsOf(reference);
                    EXPECT_EQ(runsOf(whole.Coverage()), expected) << what;
                    EXPECT_EQ(runsOf(parts.Coverage()), expected) << what;
                    EXPECT_EQ(whole.TakeDirty(), parts.TakeDirty()) << what;
                }
            }
        }
    }
}

// Points whose times never fall, reduced from the index of their blocks' extremes, give the
// vertices and the open column of the points taken one by one: dense data with ties and flat runs,
// extremes on a block's or a column's first and last point, runs in one column that span many
// blocks, columns of one point, points far outside the range, infinite values; and appends go on
// as they do after Add. A curve that would begin a coverage, lists whose times fall or that hold a
// NaN are left to Add.
TEST(DecimateTest, SortedPointsFromTheIndexGiveWhatAddGives)
{
    const ScopeMapping map(kLayout, 0.0, 2.0, 100.0, -100.0);
    struct Case {
        const char* name;
        Points points;
    };
    std::vector<Case> cases;
    {
        Points p;  // dense, noisy, with flat runs and ties
        for (int i = 0; i < 200000; ++i)
            p.Add(i * 2.0 / 199999, (i / 3000) % 4 == 0 ? 7.0 : std::round(50 * std::sin(i * 0.003) + ((i * 7919) % 13) - 6));
        cases.push_back({"dense with ties", p});
    }
    for (const int blocks : {900, 9000}) {
        Points p;  // extremes on block borders, the same in every block (columns of 1 or 10 blocks)
        for (int i = 0; i < 64 * blocks; ++i)
            p.Add(i / (64.0 * blocks) * 2.0, i % 64 == 0 ? 90.0 : i % 64 == 63 ? -90.0 : (i % 7) - 3.0);
        cases.push_back({blocks == 900 ? "extremes at the borders" : "extremes at the borders, long columns", p});
    }
    {
        Points p;  // long runs in one column over many blocks, a column of one point between
        for (int i = 0; i < 300000; ++i)
            p.Add((i / 50000) * 0.3 + (i % 50000) * 1e-9, std::sin(i * 0.01) * 50);
        p.Add(1.9, 3);
        cases.push_back({"long runs", p});
    }
    {
        Points p;  // far outside on both sides, sparse in between, infinite values
        for (int i = 0; i < 30000; ++i)
            p.Add(-1000.0 + i * 0.01, i % 2 ? 1.0 : -1.0);
        for (int i = 0; i < 500; ++i)
            p.Add(0.5 + i * 0.002, i % 50 == 0 ? std::numeric_limits<double>::infinity() : i % 50 == 25 ? -std::numeric_limits<double>::infinity() : i * 0.1);
        for (int i = 0; i < 30000; ++i)
            p.Add(3.0 + i * 1e6, i % 3);
        cases.push_back({"outside and infinite", p});
    }
    for (const Case& c : cases) {
        const Points& p = c.points;
        const std::size_t first = p.t.size() * 3 / 4;  // the rest appended afterwards
        CScopeSortedIndex index;
        index.Extend(p.t.data(), p.v.data(), first);
        ASSERT_TRUE(index.Usable()) << c.name;
        CScopeCurveReduction sorted, one;
        ASSERT_TRUE(sorted.AddSorted(p.t.data(), p.v.data(), first, map, 1 << 30, index)) << c.name;
        one.Add(p.t.data(), p.v.data(), first, map, kLayout, 1 << 30);
        EXPECT_EQ(sorted.Committed(), one.Committed()) << c.name;
        const int committed = static_cast<int>(one.Committed().size());
        ASSERT_GT(committed, 0) << c.name;
        QPolygon a, b;
        sorted.AppendLines(a, map);
        one.AppendLines(b, map);
        EXPECT_EQ(a, b) << c.name;
        // Appended points continue the open column the same way.
        sorted.Add(p.t.data() + first, p.v.data() + first, p.t.size() - first, map, kLayout, 1 << 30);
        one.Add(p.t.data() + first, p.v.data() + first, p.t.size() - first, map, kLayout, 1 << 30);
        a.clear();
        b.clear();
        sorted.AppendLines(a, map);
        one.AppendLines(b, map);
        EXPECT_EQ(a, b) << c.name << ", appended";
        // One vertex too many for the threshold: nothing is taken (Add then begins the coverage).
        CScopeCurveReduction small;
        EXPECT_TRUE(small.AddSorted(p.t.data(), p.v.data(), first, map, committed, index)) << c.name;
        small.Reset();
        EXPECT_FALSE(small.AddSorted(p.t.data(), p.v.data(), first, map, committed - 1, index)) << c.name;
        EXPECT_TRUE(small.Committed().isEmpty());
        EXPECT_FALSE(small.Covered());
    }
    // Falling times or a NaN: the index serves nothing; a curve with points does not start over.
    Points falling = FallingTimes();
    CScopeSortedIndex index;
    index.Extend(falling.t.data(), falling.v.data(), falling.t.size());
    EXPECT_FALSE(index.Usable());
    Points nan;
    for (int i = 0; i < 1000; ++i)
        nan.Add(i * 0.001, i == 700 ? std::nan("") : 1.0);
    index.Reset();
    index.Extend(nan.t.data(), nan.v.data(), 500);
    EXPECT_TRUE(index.Usable());
    index.Extend(nan.t.data(), nan.v.data(), nan.t.size());
    EXPECT_FALSE(index.Usable());
    index.Reset();
    index.Extend(nan.t.data(), nan.v.data(), 500);
    CScopeCurveReduction started;
    started.Add(nan.t.data(), nan.v.data(), 10, map, kLayout, 1 << 30);
    EXPECT_FALSE(started.AddSorted(nan.t.data(), nan.v.data(), 500, map, 1 << 30, index));
}

// ---- Coverage -----------------------------------------------------------------------------------

std::set<std::pair<int, int>> CoveredCells(const CScopeColumnCoverage& c)
{
    std::set<std::pair<int, int>> cells;
    for (int x = kLayout.left - 3; x <= kLayout.right + 3; ++x)
        for (int y = kLayout.top - 3; y <= kLayout.bottom + 3; ++y)
            if (c.Covered(x, y))
                cells.insert({x, y});
    return cells;
}

// The same from the coverage's runs (quicker where most of the plot is empty).
std::set<std::pair<int, int>> RunCells(const CScopeColumnCoverage& c)
{
    std::vector<ScopeColumnRun> runs;
    c.AppendRuns(kLayout.left - 3, kLayout.right + 3, runs);
    std::set<std::pair<int, int>> cells;
    for (const ScopeColumnRun& r : runs)
        for (int y = r.top; y <= r.bottom; ++y)
            cells.insert({r.x, y});
    return cells;
}

struct SegmentCase {
    const char* name;
    QPoint a, b;
    std::vector<std::pair<int, int>> cells;  // column, row
};

TEST(CoverageTest, SegmentsCoverTheRowsTheyCrossPerColumn)
{
    const std::vector<SegmentCase> cases = {
        {"point", {100, 100}, {100, 100}, {{100, 100}}},
        {"vertical", {100, 103}, {100, 100}, {{100, 100}, {100, 101}, {100, 102}, {100, 103}}},
        {"horizontal", {100, 100}, {103, 100}, {{100, 100}, {101, 100}, {102, 100}, {103, 100}}},
        {"diagonal", {100, 100}, {102, 102}, {{100, 100}, {100, 101}, {101, 101}, {101, 102}, {102, 102}}},
        {"steep", {100, 100}, {101, 104}, {{100, 100}, {100, 101}, {100, 102}, {101, 102}, {101, 103}, {101, 104}}},
        {"backwards", {102, 102}, {100, 100}, {{100, 100}, {100, 101}, {101, 101}, {101, 102}, {102, 102}}},
        // Beyond the plot's two-pixel margin: held at the margin's edge.
        {"far above", {200, -5000}, {200, 41}, {{200, 38}, {200, 39}, {200, 40}, {200, 41}}},
        {"far left", {-90000, 300}, {79, 300}, {{78, 300}, {79, 300}}},
        {"beside the plot", {10, 300}, {20, 300}, {}},
    };
    for (const SegmentCase& c : cases) {
        CScopeColumnCoverage coverage;
        coverage.Reset(kLayout);
        coverage.AddSegment(c.a, c.b);
        const std::set<std::pair<int, int>> expected(c.cells.begin(), c.cells.end());
        EXPECT_EQ(CoveredCells(coverage), expected) << c.name;
        EXPECT_EQ(coverage.IsEmpty(), expected.empty()) << c.name;
    }
}

// The rows a segment covers column by column, worked out the plain way: the line's y at every
// column border x ± ½ (the ends at the segment's ends) rounded to a row, held at the margin, and
// each column taking the rows between its two borders. tie is set when a border's y lies exactly
// half way between two rows (floating point may round such a border either way).
std::set<std::pair<int, int>> ReferenceCells(QPoint a, QPoint b, bool* tie = nullptr)
{
    const int x0 = kLayout.left - 2, y0 = kLayout.top - 2;
    const int cols = kLayout.W + 4, rows = kLayout.H + 4;
    if (a.x() > b.x())
        std::swap(a, b);
    std::set<std::pair<int, int>> cells;
    const int from = std::max(a.x(), x0), to = std::min(b.x(), x0 + cols - 1);
    auto hold = [&](long long r) { return static_cast<int>(std::clamp<long long>(r, 0, rows - 1)); };
    // The row at x = a.x + h/2.
    auto rowAt = [&](long long h) {
        const long long dx = b.x() - a.x(), dy = b.y() - a.y();
        const long long n = dy * h + dx;  // (y − ya + ½)·2dx
        const long long q = n >= 0 ? n / (2 * dx) : -((-n + 2 * dx - 1) / (2 * dx));
        if (tie && n % (2 * dx) == 0)
            *tie = true;
        return hold(a.y() - y0 + q);
    };
    for (int x = from; x <= to; ++x) {
        int top, bottom;
        if (a.x() == b.x()) {
            top = hold(std::min(a.y(), b.y()) - y0);
            bottom = hold(std::max(a.y(), b.y()) - y0);
        } else {
            const int left = x == a.x() ? hold(a.y() - y0) : rowAt(2LL * (x - a.x()) - 1);
            const int right = x == b.x() ? hold(b.y() - y0) : rowAt(2LL * (x - a.x()) + 1);
            top = std::min(left, right);
            bottom = std::max(left, right);
        }
        for (int r = top; r <= bottom; ++r)
            cells.insert({x, r + y0});
    }
    return cells;
}

TEST(CoverageTest, SegmentsCoverWhatTheLineCrossesAtEveryColumnBorder)
{
    const int L = kLayout.left, T = kLayout.top, R = kLayout.right, B = kLayout.bottom;
    struct Case {
        const char* name;
        QPoint a, b;
    };
    const std::vector<Case> cases = {
        {"single point", {300, 300}, {300, 300}},
        {"flat", {100, 200}, {900, 200}},
        {"nearly flat", {100, 200}, {900, 203}},
        {"nearly flat, rising", {100, 203}, {900, 200}},
        {"shallow", {120, 300}, {470, 420}},
        {"diagonal", {200, 200}, {400, 400}},
        {"steep", {300, 100}, {304, 500}},
        {"steep, rising", {300, 500}, {303, 101}},
        {"vertical", {500, 90}, {500, 530}},
        {"vertical, one word", {500, 70}, {500, 75}},
        {"crossing one word border", {400, 60}, {401, 170}},
        {"crossing many word borders", {400, 30}, {402, 590}},
        {"along a word border", {100, T - 2 + 63}, {700, T - 2 + 64}},
        {"whole width", {L - 40, 300}, {R + 40, 310}},
        {"clipped left", {L - 500, 100}, {L + 10, 500}},
        {"clipped right", {R - 10, 100}, {R + 700, 500}},
        {"clipped top", {300, T - 900}, {340, T + 50}},
        {"clipped bottom", {300, B - 50}, {330, B + 4000}},
        {"clipped at every edge", {L - 300, T - 400}, {R + 300, B + 400}},
        {"beyond the left", {10, 100}, {L - 3, 500}},
        {"beyond the right", {R + 2, 100}, {R + 50, 500}},
        {"held far away", {-16777216, 16777216}, {16777216, -16777216}},
    };
    for (const Case& c : cases) {
        for (const bool backwards : {false, true}) {
            CScopeColumnCoverage coverage;
            coverage.Reset(kLayout);
            if (backwards)
                coverage.AddSegment(c.b, c.a);
            else
                coverage.AddSegment(c.a, c.b);
            EXPECT_EQ(CoveredCells(coverage), ReferenceCells(c.a, c.b)) << c.name << (backwards ? ", backwards" : "");
        }
    }
    // Random segments, most of them inside, some reaching out.
    uint32_t seed = 99;
    auto next = [&seed](int span) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(span));
    };
    int ties = 0;
    for (int i = 0; i < 3000; ++i) {
        const int reach = i % 4 == 0 ? 3000 : 0;
        const QPoint a(L - 5 - reach / 2 + next(kLayout.W + 10 + reach), T - 5 - reach / 2 + next(kLayout.H + 10 + reach));
        // Short, long and flat ones (a row every few columns).
        const int dx = next(i % 3 == 0 ? 6 : 400) - (i % 5 == 0 ? 200 : 0);
        const QPoint b(a.x() + (i % 3 == 1 ? 4 * dx : dx), i % 3 == 1 ? a.y() + next(61) - 30 : T - 5 + next(kLayout.H + 10));
        CScopeColumnCoverage coverage;
        coverage.Reset(kLayout);
        coverage.AddSegment(a, b);
        bool tie = false;
        ASSERT_EQ(RunCells(coverage), ReferenceCells(a, b, &tie)) << a.x() << "," << a.y() << " " << b.x() << "," << b.y();
        ties += tie;
    }
    EXPECT_GT(ties, 0);  // borders half way between rows came up
    // Slopes of whole rows a column: each column's step then divides exactly. Short ones, and
    // lengths either side of where the division changes its way.
    std::vector<int> lengths;
    for (int dx = 1; dx < 600; ++dx)
        lengths.push_back(dx);
    for (int dx = 4090; dx < 4100; ++dx)
        lengths.push_back(dx);
    for (const int dx : lengths) {
        for (const int rows : {1, 3, -2}) {
            const QPoint a(L + 3, rows > 0 ? T + 1 : B - 1);
            const QPoint b(a.x() + dx, a.y() + rows * dx);
            CScopeColumnCoverage coverage;
            coverage.Reset(kLayout);
            coverage.AddSegment(a, b);
            ASSERT_EQ(RunCells(coverage), ReferenceCells(a, b)) << "dx " << dx << ", rows " << rows;
        }
    }
}

// A polyline covers what its segments cover one by one, cell for cell and with the same changed
// area: short segments inside the plot (covered in a loop of their own), long ones, vertical ones,
// repeated vertices, segments that run backwards, and ends on and beyond the margin; on a plot of
// the usual size and on one far taller (short steep segments with large numerators).
TEST(CoverageTest, APolylineCoversWhatItsSegmentsCoverOneByOne)
{
    for (const ScopeLayout& layout : {kLayout, ScopeLayout::For(QSize(700, 9000))}) {
        const int L = layout.left, T = layout.top, R = layout.right, B = layout.bottom;
        const int rowStep = std::max(100, layout.H / 6);
        uint32_t seed = 4711;
        auto next = [&seed](int span) {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<int>((seed >> 8) % static_cast<uint32_t>(span));
        };
        std::vector<QPolygon> polylines;
        // Sweeps lying over each other (a continuous run), with a retrace across the plot.
        for (int k = 0; k < 20; ++k) {
            QPolygon sweep;
            for (int w = 0; w < 6; ++w)
                for (int i = 0; i < 100; ++i)
                    sweep.append(QPoint(L + 2 + i * 8 + next(2),
                                        T + layout.H / 3 + static_cast<int>(layout.H / 4 * std::sin(i * 0.1 + w + k)) + next(9)));
            polylines.push_back(sweep);
        }
        // Random walks: steps of 0 … 70 columns either way (64 is the longest short one), rows far
        // and near, now and then a jump beyond the plot or onto its margin.
        for (int k = 0; k < 40; ++k) {
            QPolygon walk;
            QPoint p(L + next(layout.W), T + next(layout.H));
            for (int i = 0; i < 400; ++i) {
                walk.append(p);
                switch (next(11)) {
                case 0: p = QPoint(L - 40 + next(layout.W + 80), T - 40 + next(layout.H + 80)); break;
                case 1: p = QPoint(next(2) ? L - 2 : R + 1, next(2) ? T - 2 : B + 1); break;  // the margin's corners
                case 2: p = QPoint(p.x() + (next(2) ? 64 : 65) * (next(2) ? 1 : -1), p.y()); break;
                case 3: break;  // the same vertex again
                case 4: p = QPoint(std::clamp(p.x() + next(129) - 64, L - 2, R + 1), T - 2 + next(layout.H + 4)); break;  // steep
                default:
                    p = QPoint(std::clamp(p.x() + next(141) - 70, L - 2, R + 1),
                               std::clamp(p.y() + next(2 * rowStep + 1) - rowStep, T - 2, B + 1));
                }
            }
            polylines.push_back(walk);
        }
        polylines.push_back(QPolygon({QPoint(300, 300)}));                               // one vertex
        polylines.push_back(QPolygon({QPoint(300, 300), QPoint(300, 320), QPoint(300, 250)}));  // vertical
        for (const QPolygon& poly : polylines) {
            CScopeColumnCoverage whole, single;
            whole.Reset(layout);
            single.Reset(layout);
            whole.AddPolyline(poly);
            if (poly.size() == 1)
                single.AddPoint(poly[0]);
            for (int i = 0; i + 1 < poly.size(); ++i)
                single.AddSegment(poly[i], poly[i + 1]);
            std::vector<ScopeColumnRun> a, b;
            whole.AppendRuns(L - 3, R + 3, a);
            single.AppendRuns(L - 3, R + 3, b);
            ASSERT_EQ(a, b) << "plot height " << layout.H << ", polyline " << (&poly - polylines.data());
            EXPECT_EQ(whole.TakeDirty(), single.TakeDirty()) << "polyline " << (&poly - polylines.data());
            EXPECT_EQ(whole.IsEmpty(), single.IsEmpty());
        }
    }
}

// The pixels InkRows gives are those that filling the coverage's runs (each 2 columns wide, from
// a row above) inks, for the whole plot and for windows of it that start and end anywhere.
TEST(CoverageTest, InkRowsAreThePixelsTheRunsFill)
{
    const int L = kLayout.left, T = kLayout.top, R = kLayout.right, B = kLayout.bottom;
    const Points p = SparseSweeps();
    const ScopeMapping map(kLayout, 0.0, 2.0, 100.0, -100.0);
    QPolygon poly;
    for (std::size_t i = 0; i < p.t.size(); ++i)
        poly.append(QPoint(map.X(p.t[i]), map.Y(p.v[i])));
    CScopeColumnCoverage coverage;
    coverage.Reset(kLayout);
    coverage.AddPolyline(poly);
    coverage.AddSegment({L - 100, T - 100}, {R + 100, B + 100});  // over the margins
    coverage.AddSegment({L + 64 * 3, T + 10}, {L + 64 * 3, B - 10});  // down a column of a block's edge
    struct Window {
        int left, right, top, bottom;
    };
    const std::vector<Window> windows = {
        {L - 1, R, T, B - 1},              // the plot, as a picture fills it
        {L - 3, R + 3, T - 3, B + 3},      // beyond the margins
        {L + 17, L + 17 + 63, T + 5, T + 5},  // one row, 64 columns
        {L + 100, L + 164, T + 60, T + 200},  // 65 columns
        {300, 300, T, B},                  // one column
        {L + 1, R - 7, T + 63, B - 65},    // unaligned everywhere
        {R + 10, R + 20, T, B},            // right of every cell
    };
    std::vector<ScopeColumnRun> runs;
    std::vector<uint64_t> ink, scratch;
    for (const Window& w : windows) {
        runs.clear();
        coverage.AppendRuns(w.left, w.right, runs);
        std::set<std::pair<int, int>> expected;
        for (const ScopeColumnRun& r : runs)
            for (int x = r.x - 1; x <= r.x; ++x)
                for (int y = r.top - 1; y <= r.bottom; ++y)
                    if (y >= w.top && y <= w.bottom)
                        expected.insert({x, y});
        const int words = coverage.InkRows(w.left, w.right, w.top, w.bottom, ink, scratch);
        ASSERT_EQ(ink.size(), static_cast<std::size_t>(words) * (w.bottom - w.top + 1));
        std::set<std::pair<int, int>> inked;
        for (int y = w.top; y <= w.bottom; ++y)
            for (int k = 0; k < words; ++k)
                for (int i = 0; i < 64; ++i)
                    if ((ink[static_cast<std::size_t>(y - w.top) * words + k] >> i) & 1)
                        inked.insert({w.left - 1 + 64 * k + i, y});
        EXPECT_EQ(inked, expected) << w.left << "…" << w.right << ", " << w.top << "…" << w.bottom;
        EXPECT_EQ(inked.empty(), w.left > R + 3);
    }
}

TEST(CoverageTest, RunsJoinTheRowsOfAColumnAndTheDirtyColumnsAreTakenOnce)
{
    CScopeColumnCoverage coverage;
    coverage.Reset(kLayout);
    EXPECT_TRUE(coverage.TakeDirty().isEmpty());
    coverage.AddSegment({300, 100}, {300, 140});
    coverage.AddSegment({300, 120}, {300, 200});  // overlaps: one run
    coverage.AddSegment({300, 300}, {300, 300});  // apart: a run of its own
    coverage.AddSegment({301, 63}, {301, 64});    // across a word border
    std::vector<ScopeColumnRun> runs;
    coverage.AppendRuns(kLayout.left, kLayout.right, runs);
    const std::vector<ScopeColumnRun> expected = {{300, 100, 200}, {300, 300, 300}, {301, 63, 64}};
    EXPECT_EQ(runs, expected);
    EXPECT_EQ(coverage.TakeDirty(), QRect(QPoint(300, 63), QPoint(301, 300)));
    EXPECT_TRUE(coverage.TakeDirty().isEmpty());
    coverage.AddSegment({500, 10}, {500, 10});  // held at the top margin
    EXPECT_EQ(coverage.TakeDirty(), QRect(QPoint(500, 38), QPoint(500, 38)));
    // A run down the whole column.
    coverage.AddSegment({700, -100}, {700, 5000});
    runs.clear();
    coverage.AppendRuns(700, 700, runs);
    EXPECT_EQ(runs, (std::vector<ScopeColumnRun>{{700, kLayout.top - 2, kLayout.bottom + 1}}));
}

// Many overlaid sweeps drawn from the coverage: every segment drawn with the 2 px pen, a little bolder.
TEST(CoverageTest, RunsDrawnWithThePenWidthLookLikeTheSegments)
{
    const Points p = SparseSweeps();
    const ScopeMapping map(kLayout, 0.0, 2.0, 100.0, -100.0);
    QPolygon poly;
    for (std::size_t i = 0; i < p.t.size(); ++i)
        poly.append(QPoint(map.X(p.t[i]), map.Y(p.v[i])));
    CScopeColumnCoverage coverage;
    coverage.Reset(kLayout);
    coverage.AddPolyline(poly);

    QImage segments(kLayout.client, QImage::Format_RGB32), runs(kLayout.client, QImage::Format_RGB32);
    segments.fill(Qt::black);
    runs.fill(Qt::black);
    {
        QPainter painter(&segments);
        painter.setClipRect(kLayout.Plot());
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::SquareCap));
        QVector<QLine> lines;
        for (int i = 0; i + 1 < poly.size(); ++i)
            lines.append(QLine(poly[i], poly[i + 1]));
        painter.drawLines(lines);
    }
    {
        QPainter painter(&runs);
        painter.setClipRect(kLayout.Plot());
        std::vector<ScopeColumnRun> list;
        coverage.AppendRuns(kLayout.left - 1, kLayout.right, list);
        for (const ScopeColumnRun& r : list)
            painter.fillRect(QRect(r.x - 1, r.top - 1, 2, r.bottom - r.top + 2), Qt::white);
    }
    // Every pixel of the segments is drawn; slopes come out at most about a pixel bolder.
    int inked = 0, missing = 0, extra = 0;
    for (int y = 0; y < segments.height(); ++y)
        for (int x = 0; x < segments.width(); ++x) {
            const bool segment = segments.pixel(x, y) != qRgb(0, 0, 0), run = runs.pixel(x, y) != qRgb(0, 0, 0);
            inked += segment;
            missing += segment && !run;
            extra += run && !segment;
        }
    ASSERT_GT(inked, 20000);
    EXPECT_EQ(missing, 0);
    EXPECT_LT(extra, inked / 5) << extra << " of " << inked;
}

} // namespace

