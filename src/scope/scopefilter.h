#pragma once
// The arithmetic of the scope's samples, free of state: the moving-average filter, scaling to
// engineering units and the rules of the drawn ranges.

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
