// Sample processing: the moving average, scaling, extremes and Y range, single and continuous
// mode, the record's lists (equal lengths, the cap), auto-scale, and the hand-over between threads.
#include "scope/scopedata.h"
#include "scopetestutil.h"

#include <QCoreApplication>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

namespace {

using scopetest::MakeRun;
using scopetest::ScopeTest;
using Samples = std::array<int16_t, 8>;

// Processor and record as the view wires them, without the widget.
struct Pipeline {
    // The processor and the test share this hand-over. ProcessSet pushes batches into it, and Set
    // drains them. It is declared before the processor because members are built in declaration
    // order, so the processor below receives a constructed pointer.
    std::shared_ptr<CScopeHandover> handover = std::make_shared<CScopeHandover>();
    CScopeProcessor processor{handover};
    CScopeRecord record;
    // Counts the batches that Apply reported as needing a redraw. The continuous tests expect one
    // per finished window.
    int redraws = 0;

    // Reset comes first so that Generation() returns the new run's generation. The record adopts
    // that generation before Begin, so batches stamped by an earlier run are refused by Apply.
    void Begin(const ScopeRunConfig& config)
    {
        processor.Reset(config);
        record.SetGeneration(processor.Generation());
        record.Begin(config);
    }
    // Sums the return values of ProcessSet. In continuous mode each finished 50-set window adds
    // one.
    int windowEnds = 0;

    // Processes and drains on the same thread, so every batch is applied before the test looks at
    // the record. No worker or notifier is involved.
    void Set(const Samples& s, int count, int pointIndex)
    {
        windowEnds += processor.ProcessSet(s.data(), count, pointIndex);
        for (const ScopeBatch& b : handover->TakeAll())
            if (record.Apply(b))
                ++redraws;
    }
    // Builds a zeroed 8-word set and always passes a count of 4. Words beyond the list stay 0, so
    // {100, 5} is sent as 100, 5, 0, 0.
    void Single(std::initializer_list<int16_t> words, int pointIndex)
    {
        Samples s{};
        std::copy(words.begin(), words.end(), s.begin());
        Set(s, 4, pointIndex);
    }
};

// Checks all four channels, including channels with no points, whose two lists must both be empty.
void ExpectEqualLengths(const ScopeLists& lists)
{
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ(lists.Time[ch].size(), lists.Value[ch].size()) << "channel " << ch + 1;
}

// ---- Moving average -------------------------------------------------------------------------

struct FilterCase {
    // Passed to CMovingAverage::Reset.
    int window;
    // Inputs fed one per Step call.
    std::vector<double> in;
    // Expected output of each Step, matched by index with in.
    std::vector<double> out;
};

class MovingAverage : public ::testing::TestWithParam<FilterCase> {};

// Until the window fills, each output is the mean of all samples so far. With window 4 and inputs
// 10…50, that gives 10, 15, 20, 25, then (20+30+40+50)/4 = 35 once the first sample leaves.
TEST_P(MovingAverage, AveragesTheSamplesSoFarThenTheLastW)
{
    const FilterCase& c = GetParam();
    CMovingAverage f;
    f.Reset(c.window);
    for (std::size_t i = 0; i < c.in.size(); ++i)
        EXPECT_DOUBLE_EQ(f.Step(c.in[i]), c.out[i]) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, MovingAverage,
    ::testing::Values(FilterCase{4, {10, 20, 30, 40, 50}, {10, 15, 20, 25, 35}},
                      FilterCase{3, {10, 20, 30, 40, 50, 60, 70}, {10, 15, 20, 30, 40, 50, 60}},
                      FilterCase{1, {5, -7, 9}, {5, -7, 9}},
                      // Windows outside 1..100 are clamped: 0 and -5 pass samples through.
                      FilterCase{0, {5, -7, 9}, {5, -7, 9}}, FilterCase{-5, {5, -7, 9}, {5, -7, 9}}));

TEST(MovingAverageWindow, AWindowAbove100AveragesTheLast100)
{
    CMovingAverage f;
    // 101 is clamped to 100, which Window() reports. After 250 steps only 151…250 remain, whose
    // mean is 200.5.
    f.Reset(101);
    EXPECT_EQ(f.Window(), 100);
    double out = 0;
    for (int i = 1; i <= 250; ++i)
        out = f.Step(i);
    EXPECT_DOUBLE_EQ(out, (151 + 250) / 2.0);  // mean of 151..250
}

class ProcessingTest : public ScopeTest {};

TEST_F(ProcessingTest, FilterInASingleRunGivesTheWorkedExample)
{
    // The filter settings are globals read per channel during processing, not copied into the run
    // config.
    g_SmoothFilter.Enable[0] = 1;
    g_SmoothFilter.Window[0] = 4;
    Pipeline p;
    p.Begin(MakeRun(0, {0}));
    // Sample i is 10·(i+1) at point index i, so the five single sets reproduce the 4-window
    // example above on channel 1.
    for (int i = 0; i < 5; ++i)
        p.Single({static_cast<int16_t>(10 * (i + 1))}, i);
    EXPECT_EQ(p.record.Display().Value[0], (std::vector<double>{10, 15, 20, 25, 35}));
}

TEST_F(ProcessingTest, AChangedWindowOrSwitchRestartsThatChannelsFilter)
{
    g_SmoothFilter.Enable[0] = 1;
    g_SmoothFilter.Window[0] = 10;
    g_SmoothFilter.Enable[1] = 1;
    g_SmoothFilter.Window[1] = 2;
    Pipeline p;
    p.Begin(MakeRun(0, {0, 1}));
    // Channel 1 gets a constant 100, so its average is 100. Channel 2 gets 0…19 with window 2, so
    // its last output is 18.5.
    for (int i = 0; i < 20; ++i)
        p.Single({100, static_cast<int16_t>(i)}, i);
    // The dialog lowers channel 1's window mid-run: its average starts afresh from the next set
    // (not 1/3 of a sample, and never beyond the ring), channel 2 goes on as before.
    g_SmoothFilter.Window[0] = 3;
    // With the restart, 400 is the only sample in channel 1's new window. Channel 2 keeps its
    // ring: (19+20)/2 = 19.5.
    p.Single({400, 20}, 20);
    EXPECT_DOUBLE_EQ(p.record.Display().Value[0].back(), 400);
    EXPECT_DOUBLE_EQ(p.record.Display().Value[1].back(), 19.5);
    // The second sample of the fresh window gives (400+100)/2 = 250.
    p.Single({100, 21}, 21);
    EXPECT_DOUBLE_EQ(p.record.Display().Value[0].back(), 250);
    // Switching the filter off passes samples through at once.
    g_SmoothFilter.Enable[0] = 0;
    p.Single({7, 22}, 22);
    EXPECT_DOUBLE_EQ(p.record.Display().Value[0].back(), 7);
    // A stored window of 0 (loaded from the table unchecked) acts as 1.
    g_SmoothFilter.Enable[0] = 1;
    g_SmoothFilter.Window[0] = 0;
    p.Single({9, 23}, 23);
    p.Single({11, 24}, 24);
    EXPECT_DOUBLE_EQ(p.record.Display().Value[0].back(), 11);
}

// ---- Scaling --------------------------------------------------------------------------------

TEST(Scaling, ByRatedSpeedAndCurrent)
{
    // raw is the sample word, kind selects the scaling, and speed and current are the rated
    // values.
    struct Case {
        double raw;
        int kind;
        double speed, current, expected;
    };
    // The expected values fit speed = −raw·speed/8192 and current = raw·current/8192. For example,
    // 1000 at 3000 gives −366.2109375, and −4096 at 2.5 gives −1.25. A raw kind passes the word
    // unchanged, and a rated value of 0 gives 0.
    const Case cases[] = {
        {8192, SCOPE_KIND_SPEED, 3000, 2.5, -3000.0},       {1000, SCOPE_KIND_SPEED, 3000, 2.5, -366.2109375},
        {-273, SCOPE_KIND_SPEED, 3000, 2.5, 99.9755859375}, {4096, SCOPE_KIND_CURRENT, 3000, 2.5, 1.25},
        {-4096, SCOPE_KIND_CURRENT, 3000, 2.5, -1.25},      {1234, SCOPE_KIND_RAW, 3000, 2.5, 1234},
        {8192, SCOPE_KIND_SPEED, 0, 2.5, 0},                 {4096, SCOPE_KIND_CURRENT, 3000, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ScaleSample(c.raw, c.kind, c.speed, c.current), c.expected) << c.raw << " kind " << c.kind;
}

// ---- Y range ----------------------------------------------------------------------------------

TEST(YRange, RuleWithFloorsAndFallback)
{
    struct Case {
        double max, min, top, bottom;
    };
    // The cases fit this rule: top is max·1.2 when max is positive and max·0.8 otherwise, and
    // bottom is min·0.8 when min is positive and min·1.2 otherwise. Results from values of
    // magnitude 10 or more are floored: 10.5 gives 12.6 → 12 and −13.3 gives −15.96 → −16, while
    // 9.99 keeps 11.988. A 0/0 pair falls back to 1/−1.
    const Case cases[] = {
        {100, 20, 120, 16},         {5, -3, 6, -3.6},           {-12.5, -20, -10, -24},  {0, 0, 1, -1},
        {10.5, 9.5, 12, 7.6},       {-13, -13.3, -11, -16},     {-1.25, -3000, -1.0, -3600},
        {9.99, 9.99, 11.988, 7.992}, {10, 10, 12, 8},            {-10, -10, -8, -12},     {-10.01, -10.01, -9, -13},
    };
    for (const Case& c : cases) {
        const ScopeYRange y = YRangeRule(c.max, c.min, true);
        EXPECT_DOUBLE_EQ(y.top, c.top) << c.max << " " << c.min;
        EXPECT_DOUBLE_EQ(y.bottom, c.bottom) << c.max << " " << c.min;
    }
    // With the fallback off, a 0/0 pair stays 0/0. That range cannot be drawn, and SafeYRange
    // exists for this case.
    const ScopeYRange noFallback = YRangeRule(0, 0, false);
    EXPECT_EQ(noFallback.top, 0);
    EXPECT_EQ(noFallback.bottom, 0);
}

TEST(YRange, CollapsedRangesBecomeDrawable)
{
    // Equal ends are pushed one unit apart: 0/0 becomes 1/−1 and 50/50 becomes 51/49.
    const ScopeYRange zero = SafeYRange(0, 0);
    EXPECT_EQ(zero.top, 1);
    EXPECT_EQ(zero.bottom, -1);
    const ScopeYRange flat = SafeYRange(50, 50);
    EXPECT_EQ(flat.top, 51);
    EXPECT_EQ(flat.bottom, 49);
    // The test only checks that top ends up above bottom, not how the reversed range is reordered.
    const ScopeYRange upsideDown = SafeYRange(-3, 5);
    EXPECT_GT(upsideDown.top, upsideDown.bottom);
    // A NaN end falls back to 1/−1 instead of being kept.
    const ScopeYRange nan = SafeYRange(std::nan(""), 1);
    EXPECT_EQ(nan.top, 1);
    EXPECT_EQ(nan.bottom, -1);
    const ScopeYRange fine = SafeYRange(120, 16);
    EXPECT_EQ(fine.top, 120);
    EXPECT_EQ(fine.bottom, 16);

    const ScopeXRange zeroWidth = SafeXRange(0, 0);  // a period that matched nothing
    EXPECT_EQ(zeroWidth.min, 0);
    EXPECT_GT(zeroWidth.max, zeroWidth.min);
    // An infinite end is replaced by a finite one that is still above min.
    const ScopeXRange inf = SafeXRange(0, INFINITY);
    EXPECT_TRUE(std::isfinite(inf.max));
    EXPECT_GT(inf.max, inf.min);
}

// ---- Single mode ------------------------------------------------------------------------------

TEST_F(ProcessingTest, SingleSetTakesTheWordsInChannelOrderOfTheEnabledChannels)
{
    // Channels 1 and 3 with speed and current items, index 0x10, 1 ms per point.
    Pipeline p;
    // Mode 0 (single), channels 1 and 3, 1 ms per point, with speed on channel 1 and current on
    // channel 3. Each word goes to the next enabled channel, so −4096 lands on channel 3, not
    // channel 2.
    p.Begin(MakeRun(0, {0, 2}, 0.001, {SCOPE_KIND_SPEED, 0, SCOPE_KIND_CURRENT, 0}));
    p.Single({8192, -4096}, 0x10);
    ASSERT_EQ(p.record.Display().Time[0].size(), 1u);
    // The point's time is index × period: 0x10 = 16 points × 0.001 s = 0.016 s.
    EXPECT_DOUBLE_EQ(p.record.Display().Time[0][0], 0.016);
    EXPECT_DOUBLE_EQ(p.record.Display().Value[0][0], -3000.0);
    ASSERT_EQ(p.record.Display().Time[2].size(), 1u);
    EXPECT_DOUBLE_EQ(p.record.Display().Time[2][0], 0.016);
    EXPECT_DOUBLE_EQ(p.record.Display().Value[2][0], -1.25);
    EXPECT_TRUE(p.record.Display().Time[1].empty());
    EXPECT_TRUE(p.record.Display().Time[3].empty());
    // The extremes are −1.25 and −3000, both negative, so top = −1.25·0.8 = −1.0 and bottom =
    // −3000·1.2 = −3600.
    EXPECT_DOUBLE_EQ(p.record.m_YTop, -1.0);
    EXPECT_DOUBLE_EQ(p.record.m_YBottom, -3600.0);
    EXPECT_EQ(p.redraws, 1);
    ExpectEqualLengths(p.record.Display());
    ExpectEqualLengths(p.record.Full());
}

TEST_F(ProcessingTest, AHiddenChannelAddsPointsButNotRange)
{
    // Hiding channel 3 before the run still records its points and its own extremes; only the
    // shared range ignores it.
    g_CurveVisible[2] = 0;
    Pipeline p;
    p.Begin(MakeRun(0, {0, 2}));
    p.Single({100, 5000}, 0);
    p.Single({20, -5000}, 1);
    EXPECT_EQ(p.record.Display().Value[2], (std::vector<double>{5000, -5000}));
    EXPECT_DOUBLE_EQ(p.record.m_RangeMax, 100);
    EXPECT_DOUBLE_EQ(p.record.m_RangeMin, 20);
    // Only channel 1's 100 and 20 reach the range: 1.2·100 = 120 and 0.8·20 = 16.
    EXPECT_DOUBLE_EQ(p.record.m_YTop, 120);
    EXPECT_DOUBLE_EQ(p.record.m_YBottom, 16);
    EXPECT_DOUBLE_EQ(p.record.m_ChannelMax[2], 5000);
    EXPECT_DOUBLE_EQ(p.record.m_ChannelMin[2], -5000);
}

TEST_F(ProcessingTest, NoVisibleChannelKeepsTheLastRange)
{
    Pipeline p;
    p.Begin(MakeRun(0, {0}));
    p.Single({100}, 0);
    p.Single({20}, 1);
    // Once no channel is visible, −500 is still processed but the Y range is left at 120/16.
    g_CurveVisible[0] = 0;
    p.Single({-500}, 2);
    EXPECT_DOUBLE_EQ(p.record.m_YTop, 120);
    EXPECT_DOUBLE_EQ(p.record.m_YBottom, 16);
}

TEST_F(ProcessingTest, SetsThatDoNotFitTheRunAreIgnored)
{
    Pipeline p;
    p.Begin(MakeRun(0, {0, 1, 2}));
    Samples s{1, 2, 3};
    // A count smaller than the number of enabled channels is dropped whole. Nothing reaches the
    // record and nothing counts as a redraw.
    p.Set(s, 2, 0);  // three channels need three words
    EXPECT_TRUE(p.record.Display().AllTimesEmpty());
    ScopeRunConfig odd = MakeRun(0, {0});
    // A mode other than 0 or 1 is also ignored, even with a full 8-word set.
    odd.mode = 2;
    p.Begin(odd);
    p.Set(s, 8, 0);
    EXPECT_TRUE(p.record.Display().AllTimesEmpty());
    EXPECT_EQ(p.redraws, 0);
}

TEST_F(ProcessingTest, BatchesOfAnEarlierRunAreNotApplied)
{
    Pipeline p;
    p.Begin(MakeRun(0, {0}));
    Samples s{42};
    // Calling the processor directly leaves the batch queued, stamped with this run's generation.
    p.processor.ProcessSet(s.data(), 4, 0);  // left in the hand-over
    const std::vector<ScopeBatch> stale = p.handover->TakeAll();
    // The new Begin raises the generation, so the record refuses the saved batch and stays empty.
    p.Begin(MakeRun(0, {0}));
    for (const ScopeBatch& b : stale)
        EXPECT_FALSE(p.record.Apply(b));
    EXPECT_TRUE(p.record.Display().AllTimesEmpty());
    // And a new start drops what the old run left in the hand-over.
    p.processor.ProcessSet(s.data(), 4, 0);
    // Reset also empties the hand-over, so no batch of the old run can be taken after the new
    // start.
    p.Begin(MakeRun(0, {0}));
    EXPECT_EQ(p.handover->PendingCount(), 0u);
}

// ---- Continuous mode ----------------------------------------------------------------------------

Samples ContinuousWords(int16_t ch1, int16_t ch2)
{
    // In continuous mode a set carries four points per channel. Words 0–3 belong to channel 1,
    // counting up from ch1, and words 4–7 to channel 2, counting down from ch2, which makes their
    // order visible in the lists.
    return Samples{ch1, static_cast<int16_t>(ch1 + 1), static_cast<int16_t>(ch1 + 2), static_cast<int16_t>(ch1 + 3),
                   ch2, static_cast<int16_t>(ch2 - 1), static_cast<int16_t>(ch2 - 2), static_cast<int16_t>(ch2 - 3)};
}

TEST_F(ProcessingTest, ContinuousWindowIsShownAfter50SetsAndRestarts)
{
    Pipeline p;
    // Mode 1 (continuous) with channels 1 and 2, 4 ms per point, speed and current kinds. The
    // values below show no scaling applied in this mode.
    p.Begin(MakeRun(1, {0, 1}, 0.004, {SCOPE_KIND_SPEED, SCOPE_KIND_CURRENT, 0, 0}));
    for (int set = 0; set < 49; ++set)
        p.Set(ContinuousWords(1000, -1), 8, 0);
    EXPECT_EQ(p.redraws, 0);
    EXPECT_EQ(p.windowEnds, 0);
    EXPECT_TRUE(p.record.Display().Time[0].empty());  // nothing shown before the first window is whole
    // Points accumulate in the full lists from the first set, 49 × 4 = 196 so far, while the
    // display waits for the window.
    EXPECT_EQ(p.record.Full().Time[0].size(), 49u * 4);

    p.Set(ContinuousWords(1000, -1), 8, 0);
    EXPECT_EQ(p.redraws, 1);
    EXPECT_EQ(p.windowEnds, 1);
    // A window is 50 sets × 4 points = 200 points per channel.
    ASSERT_EQ(p.record.Display().Time[0].size(), 200u);
    ASSERT_EQ(p.record.Display().Time[1].size(), 200u);
    // Set 1 at index 0: 0, 0.04, 0.08, 0.12 s; set 2 at index 40 from 0.16 s; no scaling.
    EXPECT_DOUBLE_EQ(p.record.Display().Time[0][0], 0.0);
    // Within a set the four points are 10 indices apart: 10 × 0.004 = 0.04 s.
    EXPECT_DOUBLE_EQ(p.record.Display().Time[0][3], 0.12);
    EXPECT_DOUBLE_EQ(p.record.Display().Time[0][4], 0.16);
    EXPECT_DOUBLE_EQ(p.record.Display().Value[0][0], 1000);
    EXPECT_DOUBLE_EQ(p.record.Display().Value[0][3], 1003);
    EXPECT_DOUBLE_EQ(p.record.Display().Value[1][0], -1);
    EXPECT_DOUBLE_EQ(p.record.Display().Value[1][3], -4);
    // The range of the finished window: extremes 1003 and -4.
    EXPECT_DOUBLE_EQ(p.record.m_YTop, std::floor(1.2 * 1003));
    EXPECT_DOUBLE_EQ(p.record.m_YBottom, 1.2 * -4);
    // Restarted: extremes and range back to 0, set count 0.
    EXPECT_EQ(p.processor.FrameCount(), 0);
    EXPECT_DOUBLE_EQ(p.record.m_ChannelMax[0], 0);
    EXPECT_DOUBLE_EQ(p.record.m_RangeMax, 0);

    // The next window begins at index 40 and is shown after another 50 sets.
    for (int set = 0; set < 49; ++set)
        p.Set(ContinuousWords(2000, -100), 8, 0);
    EXPECT_EQ(p.redraws, 1);
    EXPECT_DOUBLE_EQ(p.record.Display().Value[0][0], 1000);  // still the first window
    p.Set(ContinuousWords(2000, -100), 8, 0);
    EXPECT_EQ(p.redraws, 2);
    ASSERT_EQ(p.record.Display().Time[0].size(), 200u);
    // The second window's first point sits at index 40, i.e. 0.16 s, not at 0 or after the first
    // window's last point.
    EXPECT_DOUBLE_EQ(p.record.Display().Time[0][0], 40 * 0.004);
    EXPECT_DOUBLE_EQ(p.record.Display().Value[0][0], 2000);
    // The first-value flags stay cleared, so the window's extremes include 0.
    EXPECT_DOUBLE_EQ(p.record.m_YBottom, std::floor(1.2 * -103));
    EXPECT_DOUBLE_EQ(p.record.m_YTop, std::floor(1.2 * 2003));
    // The full lists keep both windows, 2 × 200 points, while the display shows only the last.
    EXPECT_EQ(p.record.Full().Time[0].size(), 400u);
    ExpectEqualLengths(p.record.Display());
    ExpectEqualLengths(p.record.Full());
}

TEST_F(ProcessingTest, ContinuousChannel2UsesWords4To7WhenAlone)
{
    Pipeline p;
    p.Begin(MakeRun(1, {1}, 0.004));
    for (int set = 0; set < 50; ++set)
        p.Set(ContinuousWords(1000, -10), 8, 0);
    EXPECT_TRUE(p.record.Display().Time[0].empty());
    ASSERT_EQ(p.record.Display().Value[1].size(), 200u);
    // With channel 2 alone, its points still come from words 4–7, not from the first words as in
    // single mode.
    EXPECT_EQ(std::vector<double>(p.record.Display().Value[1].begin(), p.record.Display().Value[1].begin() + 4),
              (std::vector<double>{-10, -11, -12, -13}));
}

TEST_F(ProcessingTest, ContinuousFilterOfAConstantStaysConstantAcrossWindows)
{
    // Several window sizes are tried. A constant input must give exactly 1000 in every shown
    // window, including windows after the first, which rules out a restart mid-window or averaging
    // in zeros.
    for (int window : {8, 3, 6}) {
        g_SmoothFilter.Enable[0] = 1;
        g_SmoothFilter.Window[0] = window;
        Pipeline p;
        p.Begin(MakeRun(1, {0}, 0.004));
        for (int set = 0; set < 150; ++set) {
            const Samples s{1000, 1000, 1000, 1000, 0, 0, 0, 0};
            p.Set(s, 8, 0);
            // Sets 49, 99 and 149 each finish a window, when the display holds a complete one.
            if (set % 50 == 49) {
                for (double v : p.record.Display().Value[0])
                    ASSERT_DOUBLE_EQ(v, 1000) << "window " << window << " set " << set;
            }
        }
        EXPECT_EQ(p.redraws, 3);
    }
}

TEST_F(ProcessingTest, ContinuousRangeIsSetOncePerProgramLife)
{
    Pipeline p;
    p.Begin(MakeRun(1, {0}, 0.004));
    // Only channel 1 is enabled, so words 4–7 are 0 and unused.
    Samples s{500, 500, 500, 500};
    p.Set(s, 8, 0);
    // The first continuous set of the program clears this global flag, and the range is set to
    // that set's extremes, 500/500.
    EXPECT_EQ(g_ContinuousRangeUnset, 0);
    EXPECT_DOUBLE_EQ(p.record.m_RangeMax, 500);
    EXPECT_DOUBLE_EQ(p.record.m_RangeMin, 500);
    // A later run extends the range it starts with (0) instead of setting it.
    p.Begin(MakeRun(1, {0}, 0.004));
    p.Set(s, 8, 0);
    EXPECT_DOUBLE_EQ(p.record.m_RangeMax, 500);
    EXPECT_DOUBLE_EQ(p.record.m_RangeMin, 0);
}

TEST_F(ProcessingTest, FullListsOfALongContinuousRunAreCapped)
{
    Pipeline p;
    p.Begin(MakeRun(1, {0, 1}, 0.004));
    // Enough sets to pass the cap by 10000 sets of 4 points. Values wrap at 30000 to stay within
    // int16_t.
    const int sets = static_cast<int>(kScopeFullListCap / 4) + 10000;
    for (int set = 0; set < sets; ++set) {
        const auto v = static_cast<int16_t>(set % 30000);
        p.Set(Samples{v, v, v, v, v, v, v, v}, 8, 0);
    }
    for (int ch = 0; ch < 2; ++ch) {
        const std::vector<double>& t = p.record.Full().Time[ch];
        const std::vector<double>& v = p.record.Full().Value[ch];
        ASSERT_EQ(t.size(), v.size());
        EXPECT_LE(t.size(), kScopeFullListCap);
        // Dropping happens in chunks, so after a drop the size lies between cap − chunk and cap.
        EXPECT_GE(t.size(), kScopeFullListCap - kScopeFullListDropChunk);
        // The newest points are kept, the oldest dropped.
        EXPECT_DOUBLE_EQ(v.back(), (sets - 1) % 30000);
        // All four points of a set share one value, so the oldest kept value belongs to set (sets
        // − size/4).
        EXPECT_DOUBLE_EQ(v.front(), static_cast<double>((sets - static_cast<int>(v.size() / 4)) % 30000));
    }
    // Display lists still hold whole 200-point windows, independent of the full-list cap.
    EXPECT_EQ(p.record.Display().Time[0].size() % 200, 0u);
}

// ---- Record -------------------------------------------------------------------------------------

TEST_F(ProcessingTest, BeginClearsTheRecordAndSetsTheXRange)
{
    Pipeline p;
    p.Begin(MakeRun(0, {0}));
    p.Single({5}, 0);
    // Setting the zoom flag here shows that Begin clears it.
    g_ScopeZoomed = 1;
    ScopeRunConfig next = MakeRun(0, {1}, 0.000125);
    next.pointCount = 2046;
    p.Begin(next);
    EXPECT_TRUE(p.record.Display().AllTimesEmpty());
    EXPECT_TRUE(p.record.Full().AllTimesEmpty());
    EXPECT_DOUBLE_EQ(p.record.m_XMin, 0);
    // With a point count given, X runs from 0 to count × period: 2046 × 0.000125 s. The same value
    // is saved for Restore.
    EXPECT_DOUBLE_EQ(p.record.m_XMax, 2046 * 0.000125);
    EXPECT_DOUBLE_EQ(p.record.m_XMaxSaved, 2046 * 0.000125);
    EXPECT_EQ(g_ScopeZoomed, 0);
    // Without N the X range stays; a zero period gives a drawable range, not 0 … 0.
    ScopeRunConfig keep = next;
    // Without a point count, Begin leaves the X range as it was.
    keep.pointCount.reset();
    p.Begin(keep);
    EXPECT_DOUBLE_EQ(p.record.m_XMax, 2046 * 0.000125);
    ScopeRunConfig zero = next;
    // A zero period would give 0…0; SafeXRange widens it.
    zero.period = 0;
    p.Begin(zero);
    EXPECT_GT(p.record.m_XMax, p.record.m_XMin);
}

TEST_F(ProcessingTest, AutoScaleUsesChannelsSampledAndShown)
{
    Pipeline p;
    p.Begin(MakeRun(0, {0, 1}));
    p.Single({100, -50}, 0);
    p.Single({20, -50}, 1);
    g_CurveVisible[1] = 0;
    // Channel 4 was not enabled in this run. Although visible, it has no points, so it does not
    // pull the range toward 0.
    g_CurveVisible[3] = 1;  // shown but not sampled: ignored
    EXPECT_TRUE(p.record.AutoScale());
    // Only channel 1 counts, so its 100 and 20 give 120/16 by the range rule.
    EXPECT_DOUBLE_EQ(p.record.m_YTop, 120);
    EXPECT_DOUBLE_EQ(p.record.m_YBottom, 16);

    // Zoomed: a redraw only.
    g_ScopeZoomed = 1;
    // While zoomed, AutoScale keeps the zoom's Y range and only asks for a redraw.
    p.record.SetYRange(7, 3);
    EXPECT_TRUE(p.record.AutoScale());
    EXPECT_DOUBLE_EQ(p.record.m_YTop, 7);
    g_ScopeZoomed = 0;

    // Nothing recorded: nothing happens.
    p.record.ClearImage();
    EXPECT_FALSE(p.record.AutoScale());
    EXPECT_DOUBLE_EQ(p.record.m_YTop, 7);
}

TEST_F(ProcessingTest, AutoScaleOfAnAllZeroRecordGivesADrawableRange)
{
    Pipeline p;
    p.Begin(MakeRun(0, {0}));
    for (int i = 0; i < 10; ++i)
        p.Single({0}, i);
    // Extremes of 0/0 go through the fallback to 1/−1, so the plot is never drawn with a zero
    // height.
    EXPECT_TRUE(p.record.AutoScale());
    EXPECT_EQ(p.record.m_YTop, 1);
    EXPECT_EQ(p.record.m_YBottom, -1);
}

TEST_F(ProcessingTest, ZoomRestoreAndClearKeepListsEqualInLength)
{
    Pipeline p;
    p.Begin(MakeRun(0, {0, 1, 3}));
    // Point i sits at i ms. Channels 1, 2 and 4 get i, −i and 2i.
    for (int i = 0; i <= 100; ++i)
        p.Single({static_cast<int16_t>(i), static_cast<int16_t>(-i), static_cast<int16_t>(2 * i)}, i);
    // Arguments are first corner (x, y) then second corner (x, y). The result shows the left X and
    // upper Y taken as the new top.
    p.record.Zoom(20 * 0.001, 80, 50 * 0.001, -10);
    EXPECT_EQ(g_ScopeZoomed, 1);
    EXPECT_DOUBLE_EQ(p.record.m_XMin, 0.020);
    EXPECT_DOUBLE_EQ(p.record.m_XMax, 0.050);
    EXPECT_DOUBLE_EQ(p.record.m_YTop, 80);
    EXPECT_DOUBLE_EQ(p.record.m_YBottom, -10);
    // Both ends included: indices 20 … 50; values are not filtered.
    EXPECT_EQ(p.record.Display().Time[0].size(), 31u);
    // Channel 4's values 40…100 lie outside the 80/−10 window but are kept, because the zoom cuts
    // by time only.
    EXPECT_DOUBLE_EQ(p.record.Display().Value[3].front(), 40);
    EXPECT_DOUBLE_EQ(p.record.Display().Value[3].back(), 100);
    ExpectEqualLengths(p.record.Display());

    // Zooming again zooms within the zoom.
    p.record.Zoom(30 * 0.001, 10, 35 * 0.001, 0);
    // 30 … 35 ms, both ends included, gives 6 points taken from the already zoomed lists.
    EXPECT_EQ(p.record.Display().Time[0].size(), 6u);

    ASSERT_TRUE(p.record.Restore());
    EXPECT_EQ(g_ScopeZoomed, 0);
    // Restore returns to the X range saved at Begin and refills the display from the full lists.
    EXPECT_DOUBLE_EQ(p.record.m_XMax, 2047 * 0.001);
    EXPECT_EQ(p.record.Display().Time[0].size(), 101u);
    // Range over the visible channels' extremes: 200 … -100.
    EXPECT_DOUBLE_EQ(p.record.m_YTop, 240);
    EXPECT_DOUBLE_EQ(p.record.m_YBottom, -120);
    ExpectEqualLengths(p.record.Display());

    // ClearImage empties only the display; the full lists keep all 101 points, so a later Restore
    // brings them back.
    p.record.ClearImage();
    EXPECT_TRUE(p.record.Display().AllTimesEmpty());
    EXPECT_EQ(p.record.Full().Time[3].size(), 101u);
    ASSERT_TRUE(p.record.Restore());
    EXPECT_EQ(p.record.Display().Time[3].size(), 101u);
}

// A change of the display lists gives them a revision they never had, except that lists that are
// the full lists again (a restore) have the revision they had as the full lists before: a picture
// of them kept through a zoom fits them. Appends keep the revision.
TEST_F(ProcessingTest, DisplayRevisionsComeBackOnlyWithTheFullLists)
{
    Pipeline p;
    p.Begin(MakeRun(0, {0, 1}));
    for (int i = 0; i <= 100; ++i)
        p.Single({static_cast<int16_t>(i), static_cast<int16_t>(-i)}, i);
    const uint64_t whole = p.record.DisplayRevision(0);
    std::set<uint64_t> seen{whole};
    // Each change must give channel 1 a revision not seen before, and one that differs from
    // channel 2's.
    auto fresh = [&](const char* what) {
        const uint64_t r = p.record.DisplayRevision(0);
        EXPECT_TRUE(seen.insert(r).second) << what;
        EXPECT_NE(r, p.record.DisplayRevision(1)) << what;
    };
    p.record.Zoom(0.02, 80, 0.05, -10);
    fresh("zoom");
    p.record.Zoom(0.03, 80, 0.04, -10);
    fresh("zoom within the zoom");
    ASSERT_TRUE(p.record.Restore());
    EXPECT_EQ(p.record.DisplayRevision(0), whole);
    p.record.ClearImage();
    fresh("clear image");
    ASSERT_TRUE(p.record.Restore());
    EXPECT_EQ(p.record.DisplayRevision(0), whole);
    // An append keeps the revision, so a picture of the shorter lists is still treated as fitting.
    p.record.AddPoint(0, 0.2, 5);
    EXPECT_EQ(p.record.DisplayRevision(0), whole);
    // DisplayChanged forces a new revision when the lists were changed without the record's own
    // calls.
    p.record.DisplayChanged(0);
    fresh("changed elsewhere");

    // A record loaded whole is the full lists; one beyond the cap is not (its oldest points are
    // not in the full lists), nor are the display lists once the full lists drop their oldest.
    ScopeLists lists;
    for (int i = 0; i < 10; ++i)
        lists.Append(0, i * 0.1, i);
    // Loading replaces the full and display lists at once, so the display lists are the full lists
    // under a new revision.
    p.record.Load(lists);
    const uint64_t loaded = p.record.DisplayRevision(0);
    EXPECT_TRUE(seen.insert(loaded).second);
    p.record.Zoom(0.2, 9, 0.5, 0);
    ASSERT_TRUE(p.record.Restore());
    EXPECT_EQ(p.record.DisplayRevision(0), loaded);
    // Adds cap − 9 points to the 10 loaded, one point more than the cap. The full lists drop their
    // oldest chunk, while the display lists keep every point.
    for (std::size_t i = 0; i + 10 < kScopeFullListCap + 1; ++i)
        p.record.AddPoint(0, 1.0 + i * 1e-6, 1);
    EXPECT_EQ(p.record.DisplayRevision(0), loaded);  // appended
    EXPECT_LT(p.record.Full().Time[0].size(), p.record.Display().Time[0].size());
    // Restore now copies shorter full lists, which no earlier picture matches, so a fresh revision
    // is expected.
    ASSERT_TRUE(p.record.Restore());
    EXPECT_TRUE(seen.insert(p.record.DisplayRevision(0)).second) << "the full lists dropped points";
}

// The full lists handed to a reader on another thread stay as they were while the record goes on:
// points appended, a new run, a record loaded; the record's own lists change as ever. Without a
// reader they are changed where they are.
TEST_F(ProcessingTest, FullListsHandedToAReaderStayAsTheyWere)
{
    Pipeline p;
    p.Begin(MakeRun(0, {0, 1}));
    for (int i = 0; i < 1000; ++i)
        p.Single({static_cast<int16_t>(i), static_cast<int16_t>(-i)}, i);
    const ScopeLists* own = &p.record.Full();
    // With no reader holding the lists, the append changes them where they are.
    p.record.AddPoint(0, 5.0, 7);
    EXPECT_EQ(&p.record.Full(), own);

    // SharedFull hands out the record's own lists, not a copy.
    std::shared_ptr<const ScopeLists> held = p.record.SharedFull();
    ASSERT_EQ(held.get(), own);
    double sum = 0;
    // The reader sums channel 2's −0 … −999 twenty times while the main thread goes on appending.
    std::thread reader([&] {
        for (int pass = 0; pass < 20; ++pass)
            for (double v : held->Value[1])
                sum += v;
    });
    for (int i = 1000; i < 1500; ++i)
        p.Single({static_cast<int16_t>(i), static_cast<int16_t>(-i)}, i);
    reader.join();
    // 20 × −(0+…+999) = 20 × −499500, which shows the reader saw neither new points nor a moved
    // vector.
    EXPECT_DOUBLE_EQ(sum, 20 * -(999.0 * 1000 / 2));
    // Channel 1 has 1000 points plus the AddPoint of 7; channel 2 has 1000.
    EXPECT_EQ(held->Time[0].size(), 1001u);
    EXPECT_EQ(held->Time[1].size(), 1000u);
    EXPECT_DOUBLE_EQ(held->Value[0].back(), 7);
    EXPECT_EQ(p.record.Full().Time[0].size(), 1501u);
    EXPECT_DOUBLE_EQ(p.record.Full().Value[0].back(), 1499);
    // While a reader held the lists, the appends went to new lists owned by the record.
    EXPECT_NE(&p.record.Full(), held.get());

    std::shared_ptr<const ScopeLists> second = p.record.SharedFull();
    // Begin clears the record's lists but leaves the second reader's 1501 points in place.
    p.Begin(MakeRun(0, {0}));
    EXPECT_TRUE(p.record.Full().AllTimesEmpty());
    EXPECT_EQ(second->Time[0].size(), 1501u);
    ScopeLists loaded;
    loaded.Append(2, 0.5, 3);
    std::shared_ptr<const ScopeLists> third = p.record.SharedFull();
    // Load does not change the lists held by third, which were empty after Begin.
    p.record.Load(loaded);
    EXPECT_EQ(p.record.Full().Time[2].size(), 1u);
    EXPECT_TRUE(third->AllTimesEmpty());
    EXPECT_EQ(held->Time[0].size(), 1001u);
    ExpectEqualLengths(p.record.Full());
}

TEST_F(ProcessingTest, RestoreWithoutARecordChangesNothing)
{
    CScopeRecord record;
    // Ranges are set by hand on a record that never began a run.
    record.SetXRange(1, 2);
    record.SetYRange(5, 4);
    g_ScopeZoomed = 1;
    // With no full lists, Restore returns false and leaves the zoom flag and both ranges as they
    // were.
    EXPECT_FALSE(record.Restore());
    EXPECT_EQ(g_ScopeZoomed, 1);
    EXPECT_DOUBLE_EQ(record.m_XMin, 1);
    EXPECT_DOUBLE_EQ(record.m_YTop, 5);
}

// ---- Hand-over ----------------------------------------------------------------------------------

TEST_F(ProcessingTest, SetsProcessedOnAWorkerArriveInOrderWithoutWaiting)
{
    auto handover = std::make_shared<CScopeHandover>();
    CScopeProcessor processor(handover);
    CScopeRecord record;
    const ScopeRunConfig run = MakeRun(0, {0, 1, 2, 3});
    processor.Reset(run);
    // Same order as Pipeline::Begin, written out so that the processor runs on a worker while the
    // record stays on this thread.
    record.SetGeneration(processor.Generation());
    record.Begin(run);
    std::atomic<int> notified{0};
    // The notifier runs on the pushing thread, so the counter is atomic.
    handover->SetNotifier([&notified] { notified.fetch_add(1); });

    // The worker pushes 2048 sets while nothing takes them: it never waits for a taker.
    std::thread worker([&processor] {
        for (int i = 0; i < 2048; ++i) {
            const Samples s{static_cast<int16_t>(i), static_cast<int16_t>(i + 1), static_cast<int16_t>(i + 2),
                            static_cast<int16_t>(i + 3)};
            // Point index i places each set at i × period, which the loop below checks.
            processor.ProcessSet(s.data(), 4, i);
        }
    });
    worker.join();
    // Nothing takes batches during the run, so the queue stays non-empty after the first push and
    // the notifier fires once.
    EXPECT_EQ(notified, 1);  // once, when the queue stopped being empty
    for (const ScopeBatch& b : handover->TakeAll())
        record.Apply(b);
    // One batch per set, applied in push order, gives 2048 points in index order.
    ASSERT_EQ(record.Display().Time[0].size(), 2048u);
    for (int i = 0; i < 2048; ++i) {
        ASSERT_DOUBLE_EQ(record.Display().Time[0][i], i * 0.001);
        ASSERT_DOUBLE_EQ(record.Display().Value[3][i], i + 3);
    }
    // Clears the notifier so the hand-over keeps no callback referring to the local counter.
    handover->SetNotifier({});
}

} // namespace
