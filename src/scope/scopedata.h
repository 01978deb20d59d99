#pragma once
// Sample processing of the oscilloscope: the moving-average filter, scaling to engineering units,
// extremes and the automatic Y range (CScopeProcessor, on the acquisition thread), the hand-over
// of processed sample sets to the GUI thread (CScopeHandover), and the record the view draws
// (CScopeRecord: display lists, full lists, ranges, zoom, restore, clear; GUI thread).
#include "scope/scopesettings.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// ---- Lists --------------------------------------------------------------------------------------

// Time (seconds) and value lists of the four channels; Time[i] and Value[i] always have equal
// length.
struct ScopeLists {
    std::vector<double> Time[4];
    std::vector<double> Value[4];

    void Clear();
    void ClearChannel(int ch);
    bool AllValuesEmpty() const;
    bool AllTimesEmpty() const;
    void Append(int ch, double t, double v)
    {
        Time[ch].push_back(t);
        Value[ch].push_back(v);
    }
};

// What is drawn: the display lists of the scope view. GUI thread only (drawing, zoom, analysis,
// the data window and waveform files read and change them there).
extern ScopeLists g_ScopeDisplay;

// Points kept per channel in the full lists; when a list is full the oldest
// kScopeFullListDropChunk points are dropped at once (continuous runs of any length).
constexpr std::size_t kScopeFullListCap = std::size_t{1} << 20;
constexpr std::size_t kScopeFullListDropChunk = std::size_t{1} << 14;

// ---- Filter, scaling, ranges ------------------------------------------------------------------

constexpr int kScopeFilterMaxWindow = 100;

// Clamps a stored moving-average window to 1..100.
int ClampFilterWindow(int window);

// Moving average over the last W samples (running sum over a ring); the first W outputs average
// the samples seen since the filter (re)started.
class CMovingAverage {
public:
    // Empties the ring and sets the window (clamped to 1..100).
    void Reset(int window);
    double Step(double sample);
    int Window() const { return m_window; }

private:
    double m_ring[kScopeFilterMaxWindow] = {};
    double m_sum = 0.0;
    int m_pos = 0;
    int m_window = 1;
    long long m_seen = 0;
};

// u scaled by the value kind: speed u × (−1) × ratedSpeed / 8192, current u × ratedCurrent / 8192,
// raw u unchanged.
double ScaleSample(double u, int kind, double ratedSpeed, double ratedCurrent);

struct ScopeYRange {
    double top;
    double bottom;
};
// The automatic Y range of extremes M (max) and m (min): top 1.2·M (0.8·M when negative), bottom
// 0.8·m (1.2·m when negative), each floored when its extreme is ≥ 10 or < −10; with
// bothZeroFallback, a range of 0 … 0 becomes 1 … −1.
ScopeYRange YRangeRule(double max, double min, bool bothZeroFallback);

// A Y range that can be drawn: top above bottom, both finite. A collapsed range is widened by 1
// on each side (0 … 0 gives the usual 1 … −1); a range that is not finite becomes 1 … −1.
ScopeYRange SafeYRange(double top, double bottom);
// An X range that can be drawn: max above min, both finite. A collapsed range becomes
// min … min + kScopeDefaultXSpan; a range that is not finite becomes 0 … kScopeDefaultXSpan.
struct ScopeXRange {
    double min;
    double max;
};
constexpr double kScopeDefaultXSpan = 0.256;
ScopeXRange SafeXRange(double min, double max);

// 1 until the first continuous-mode sample set of the program's life set the overall extremes.
extern std::atomic<int> g_ContinuousRangeUnset;

// ---- Hand-over ----------------------------------------------------------------------------------

// One processed sample set, as the processor hands it to the view.
struct ScopeBatch {
    uint32_t generation = 0;  // the run it belongs to (CScopeProcessor::Reset)
    int mode = 0;
    int pointCount[4] = {};   // points of this set per channel (0..4)
    double time[4][4] = {};
    double value[4][4] = {};
    double channelMax[4] = {};  // run extremes after this set
    double channelMin[4] = {};
    double rangeMax = 0.0;      // extremes over the visible channels after this set
    double rangeMin = 0.0;
    bool hasYRange = false;     // yTop/yBottom are new
    double yTop = 0.0;
    double yBottom = 0.0;
    bool windowEnd = false;     // continuous mode: this set completed a window of 200 points
    bool redraw = false;        // the plot is to be drawn again
};

// Passes batches from the acquisition thread to the GUI thread. Push never waits for the GUI
// thread (it holds a mutex only to append); TakeAll takes everything pushed so far, in order.
// The notifier runs on the pushing thread when the queue stops being empty; it must only post.
class CScopeHandover {
public:
    void Push(const ScopeBatch& batch);
    std::vector<ScopeBatch> TakeAll();
    void Clear();
    // Set and cleared on the GUI thread; clearing waits for a notifier that is running.
    void SetNotifier(std::function<void()> notifier);
    std::size_t PendingCount() const;

private:
    mutable std::mutex m_mutex;
    std::vector<ScopeBatch> m_batches;
    std::function<void()> m_notifier;
};

// ---- Processing -------------------------------------------------------------------------------

// Turns raw sample sets into points. ProcessSet runs on the thread that receives the samples
// (the acquisition worker, or the GUI thread through CRVScopeView::OnScopeData) and pushes one
// batch per accepted set to the hand-over. Reset (GUI thread, before the run starts) arms a new
// run. Calls are serialised by a mutex, so the two may come from different threads.
//
// Per set it reads g_CurveVisible, g_SmoothFilter (a channel's filter starts afresh when its
// switch or window changes) and g_RatedSpeed/g_RatedCurrent.
class CScopeProcessor {
public:
    explicit CScopeProcessor(std::shared_ptr<CScopeHandover> handover);

    // Starts a run: the channel set, kinds and period of config; extremes 0 and unset; filters
    // empty; set counts 0. Drops batches of the previous run.
    void Reset(const ScopeRunConfig& config);

    // One sample set: count 4 words in single mode (one per sampled channel, in channel order of
    // the enabled channels) or 8 in continuous mode (words 0..3 channel 1, 4..7 channel 2);
    // pointIndex the point index of a single-mode set. A set that does not fit the run's mode is
    // ignored. Continuous mode keeps its own point index (0, 40, 80, … restarting with the window).
    // Returns true when the set completed a continuous-mode window (the caller may restart the
    // link's own counts there).
    bool ProcessSet(const int16_t* samples, int count, int pointIndex);

    std::shared_ptr<CScopeHandover> Handover() const { return m_handover; }
    uint32_t Generation() const;
    // Sets processed in this run, counted the parser's way (1 per single set, 4 per continuous set,
    // back to 0 at a window restart).
    int FrameCount() const;

private:
    double FilterStep(int ch, double sample);
    void ResetFilter(int ch);
    void ProcessSingle(const int16_t* samples, int count, int pointIndex, ScopeBatch& batch);
    void ProcessContinuous(const int16_t* samples, ScopeBatch& batch);
    void Extremes(int ch, double v);

    mutable std::mutex m_mutex;
    std::shared_ptr<CScopeHandover> m_handover;
    ScopeRunConfig m_config;
    uint32_t m_generation = 0;
    CMovingAverage m_filter[4];
    int m_filterEnable[4] = {};
    int m_filterWindow[4] = {};
    bool m_firstValue[4] = {true, true, true, true};
    double m_channelMax[4] = {};
    double m_channelMin[4] = {};
    double m_rangeMax = 0.0;
    double m_rangeMin = 0.0;
    int m_frameCount = 0;
    int m_windowPointIndex = 0;
};

// ---- The record the view draws (GUI thread) ---------------------------------------------------

class CScopeRecord {
public:
    CScopeRecord();
    ~CScopeRecord();

    // A new run: lists cleared (display, full, the window being collected), extremes 0, X range
    // N × period and its saved copy when config has N, not zoomed.
    void Begin(const ScopeRunConfig& config);
    // Applies a batch of the current generation; returns true when the plot is to be drawn again.
    bool Apply(const ScopeBatch& batch);
    void SetGeneration(uint32_t generation) { m_generation = generation; }

    // "清空图像": the display lists are emptied, the full lists kept.
    void ClearImage();
    // Empties the display lists, the full lists and the window being collected.
    void ClearAllLists();
    // Zooms to t in [tA, tB] and the values between vA and vB: the X and Y ranges when any full
    // list holds points, and the display lists keep the points whose time lies in [tA, tB].
    void Zoom(double tA, double vA, double tB, double vB);
    // Back to the saved X range, the Y range of the visible channels' extremes and the full lists;
    // returns false (nothing changed) when no full list holds points.
    bool Restore();
    // After a settings change: when zoomed nothing; when all display values are empty false;
    // else the range over the channels that are sampled and shown, the Y rule. Returns true when
    // the plot is to be drawn again.
    bool AutoScale();

    const ScopeLists& Full() const { return m_Full; }
    // Replaces the whole record (waveform import): display and full lists take lists.
    void Load(const ScopeLists& lists);
    void AppendFull(int ch, double t, double v);
    // One point appended to a channel's display and full lists.
    void AddPoint(int ch, double t, double v);

    // Bumped whenever a channel's display lists change other than by appending at the end.
    uint64_t DisplayRevision(int ch) const { return m_displayRevision[ch]; }
    // A writer that changed g_ScopeDisplay[ch] other than through this class reports it here.
    void DisplayChanged(int ch) { BumpRevision(ch); }

    void SetXRange(double min, double max);
    void SetSavedXRange(double min, double max);
    void SetYRange(double top, double bottom);

    // Ranges and extremes (names of the view's state).
    double m_XMin = 0.0;
    double m_XMax = kScopeDefaultXSpan;
    double m_XMinSaved = 0.0;
    double m_XMaxSaved = kScopeDefaultXSpan;
    double m_YTop = 1000.0;
    double m_YBottom = -1000.0;
    double m_RangeMax = 0.0;
    double m_RangeMin = 0.0;
    double m_ChannelMax[4] = {};
    double m_ChannelMin[4] = {};
    std::array<bool, 4> m_Enabled{};  // the channels sampled in the current run

private:
    void RangeOverVisible(bool enabledOnly);
    void BumpRevision(int ch) { ++m_displayRevision[ch]; }

    ScopeLists m_Full;
    ScopeLists m_Window;  // continuous mode: the window being collected
    uint32_t m_generation = 0;
    uint64_t m_displayRevision[4] = {};
};

// 1 while the ranges are zoomed. GUI thread.
extern int g_ScopeZoomed;
// 1: a left-button drag in the plot draws a zoom rectangle ("显示放大"). GUI thread.
extern int g_ZoomMode;
// The cursor times X1 and X2 for the analysis dialog. GUI thread.
extern double g_CursorX1Value;
extern double g_CursorX2Value;

// Puts the globals declared here back to their start values: the display lists, the range and zoom
// state and the cursor values.
void ResetScopeDataGlobals();
