#pragma once
// Raw sample sets turned into points: filter, scaling, extremes and the automatic Y range, on the
// thread that receives the samples.
#include "scope/scopefilter.h"
#include "scope/scopehandover.h"
#include "scope/scopesettings.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// 1 until the first continuous-mode sample set of the program's life set the overall extremes.
extern std::atomic<int> g_ContinuousRangeUnset;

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

// Puts the globals declared here back to their start values: the continuous run's range is unset.
void ResetScopeProcessorGlobals();
