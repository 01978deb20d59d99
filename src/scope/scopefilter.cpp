/*
 * Sample arithmetic for the scope, plus one small stateful filter. CMovingAverage keeps the last
 * window samples in a fixed ring of kScopeFilterMaxWindow slots with a running sum. ScaleSample
 * converts raw values by kind. YRangeRule, SafeYRange and SafeXRange turn extremes into ranges
 * that can be drawn.
 */
#include "scope/scopefilter.h"

#include "scope/scopesettings.h"

#include <algorithm>
#include <cmath>
#include <iterator>

int ClampFilterWindow(int window) { return std::clamp(window, 1, kScopeFilterMaxWindow); }

void CMovingAverage::Reset(int window)
{
    m_window = ClampFilterWindow(window);
    // The ring is zeroed so that Step's subtraction removes 0 for slots not yet written; otherwise
    // samples from the previous run would leak into the sum.
    std::fill(std::begin(m_ring), std::end(m_ring), 0.0);
    m_sum = 0.0;
    m_pos = 0;
    m_seen = 0;
}

double CMovingAverage::Step(double sample)
{
    // Subtracts the slot's oldest sample before overwriting it. Window 3 with samples 3, 6, 9, 12
    // gives 3, 4.5, 6, then sum 18 − 3 + 12 = 27 and 27 / 3 = 9.
    m_sum = m_sum - m_ring[m_pos] + sample;
    m_ring[m_pos] = sample;
    ++m_seen;
    // The divisor counts only the samples seen, so early outputs average fewer than the window.
    const double n = static_cast<double>(std::min<long long>(m_seen, m_window));
    if (++m_pos >= m_window)
        m_pos = 0;
    return m_sum / n;
}

double ScaleSample(double u, int kind, double ratedSpeed, double ratedCurrent)
{
    switch (kind) {
    case SCOPE_KIND_SPEED: return u * -1.0 * ratedSpeed / 8192.0;
    case SCOPE_KIND_CURRENT: return u * ratedCurrent / 8192.0;
    default: return u;
    }
}

ScopeYRange YRangeRule(double max, double min, bool bothZeroFallback)
{
    // Example: max 50 gives 60; max −5 gives −4, not floored; max 12.3 gives 14.76, floored to 14.
    double top = max >= 0 ? 1.2 * max : 0.8 * max;
    if (max >= 10 || max < -10)
        top = std::floor(top);
    double bottom = min >= 0 ? 0.8 * min : 1.2 * min;
    if (min >= 10 || min < -10)
        bottom = std::floor(bottom);
    if (bothZeroFallback && top == 0 && bottom == 0)
        return {1.0, -1.0};
    return {top, bottom};
}

ScopeYRange SafeYRange(double top, double bottom)
{
    if (!std::isfinite(top) || !std::isfinite(bottom))
        return {1.0, -1.0};
    // Equal or inverted ends are recentred, not swapped: top 2 and bottom 4 become 4 … 2 around
    // centre 3.
    if (top > bottom)
        return {top, bottom};
    const double centre = (top + bottom) / 2;
    return {centre + 1.0, centre - 1.0};
}

ScopeXRange SafeXRange(double min, double max)
{
    if (!std::isfinite(min) || !std::isfinite(max))
        return {0.0, kScopeDefaultXSpan};
    if (max > min)
        return {min, max};
    return {min, min + kScopeDefaultXSpan};
}
