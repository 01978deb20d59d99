#pragma once
// The oscilloscope's acquisition: the 0x41 configuration frame built from a snapshot of the
// scope settings, the 0x42 data requests, and the worker thread that configures the drive and polls it in
// single or continuous mode. The sample set of each matching reply goes straight to the view's
// processor on the worker thread; the worker never waits for the GUI thread, so Stop can always
// join it.
//
// Single-mode configuration, 14 + 2n bytes:
//   [st] 0x41 [trigger] 0 [level, int32 high byte first] 0 [delay] [period] [n] [n item codes] [CRC]
// Continuous-mode configuration, 8 bytes: [st] 0x41 [type] [target] [axis] 0 [CRC]
// Data requests: single [st] 0x42 [index high] [index low] [CRC]; continuous [st] 0x42 [CRC].
#include "link/linksession.h"
#include "link/portworkers.h"
#include "scope/scopedata.h"
#include "scope/scopesettings.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

// The trigger level in drive units of the last start; kept when the trigger source carries an item
// that is neither a speed nor a current item.
extern std::atomic<int32_t> g_TriggerLevel;
// N, the last point index of a single-mode record.
extern std::atomic<int> g_ScopePointCount;
// 1 after the scope view went (a running worker then closes the progress window).
extern std::atomic<int> g_ScopeViewClosed;

// "冗余度" text → bad replies tolerated: "1".."10", "15", "20", … "50"; nothing for any other text.
std::optional<int> LookupRetryLimit(const QString& text);
// "触发延时" text → delay code 0..8 ("None", "125us" … "1ms"); nothing for any other text.
std::optional<int> LookupTriggerDelay(const QString& text);

// The trigger level for a trigger value on an item of kind speed (−value × 8192 / rated speed) or
// current (value × 8192 / rated current), truncated toward zero and saturated to int32. Nothing
// when the rated value is 0 or the kind is raw.
std::optional<int32_t> TriggerLevelFor(int triggerValue, int kind, int ratedSpeed, double ratedCurrent);

// What a start sends and sets, built from the settings without touching any state.
struct ScopeRunPlan {
    enum Result { Ok, RatedSpeedZero, RatedCurrentZero };
    Result result = Ok;
    int mode = 0;
    int channelCount = 0;                 // 0 when nothing can be sampled
    std::array<uint8_t, 22> frame{};      // the configuration frame
    int frameLength = 0;                  // 14 + 2n (single) or 8 (continuous)
    std::array<uint8_t, 4> expectedHeader{};
    int32_t triggerLevel = 0;
    std::optional<int> indexStep;         // nothing: the previous step stays
    std::optional<int> errorLimit;        // nothing: the previous limit stays
};
ScopeRunPlan BuildScopeRunPlan(const ScopeSettings& settings, int station, int32_t previousLevel,
                               int ratedSpeed, double ratedCurrent);

// The data request for mode 0 (6 bytes, with the index) or 1 (4 bytes); returns the length.
int BuildScopeDataRequest(int mode, int station, int index, uint8_t* out);

// The worker. One run at a time; the owner (the scope view) starts it when a run really starts and
// stops it before it goes. The run keeps its own state (configured, the point index, the sets
// received) from the matches its exchanges return, and mirrors it into the link state.
class CScopeAcquisition {
public:
    explicit CScopeAcquisition(std::shared_ptr<CScopeProcessor> processor);
    ~CScopeAcquisition();
    CScopeAcquisition(const CScopeAcquisition&) = delete;
    CScopeAcquisition& operator=(const CScopeAcquisition&) = delete;

    // Starts the link's scope run from plan, claims the line for the scope (g_ScopeRunning = 1)
    // and starts the worker; a finished worker of an earlier run is joined first. False (the line
    // given back) when the thread could not be created.
    bool Start(const ScopeRunPlan& plan, int pointCount);
    // Asks the worker to stop (g_ScopeRunning = 0) and joins it.
    void Stop();
    // True while the worker thread has not ended.
    bool IsActive() const { return m_worker.Running(); }

    // Seconds the worker waits before its first frame (the drive settles); tests shorten it.
    static std::atomic<double> s_startDelaySeconds;

private:
    // What a run has reached; the worker's own.
    struct RunState {
        int mode = 0;
        int channels = 0;
        int indexStep = 0;
        ScopeRunMarks marks;  // configured, the last ack, the sets received, the next point index
    };

    void Run(ScopeRunPlan plan, int pointCount, int indexStep);
    void RunSinglePass(const ScopeRunPlan& plan, int pointCount);
    void RunContinuousPass(const ScopeRunPlan& plan);
    // The configuration exchange (the frame sent only on a connected serial link) and what its
    // reply says.
    void Configure(const ScopeRunPlan& plan, double waitSeconds);
    // The data request of the point index reached, and the sample set its reply carries.
    ReplyMatch RequestData();
    void TakeSamples(const ReplyMatch& match);

    std::shared_ptr<CScopeProcessor> m_processor;
    RunState m_run;
    CPortWorker m_worker;  // last: it is joined before the members it uses go
};

// Puts the globals declared here back to their start values: the trigger level, the point count and
// the view-closed flag.
void ResetScopeAcquisitionGlobals();
