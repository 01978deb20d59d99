/*
 * Keeps, for each channel, parallel vectors of times and values that every AddPoint trims to the
 * four-division window, plus a settable Value. The mapping functions turn points into pixels with
 * the zero line at mid-height and four divisions spanning the plot's full width and full height,
 * so the visible value range is plus or minus two divisions around zero.
 */
#include "scope/lkstripchart.h"

void LKStripChart::AddPoint(int ch, double t, double v)
{
    if (ch < 0 || ch >= kChannels)
        return;
    auto& times = m_times[ch];
    auto& values = m_values[ch];
    times.push_back(t);
    values.push_back(v);
    std::size_t drop = 0;
    // Worked at 1 s per division, with times {0, 1, 4.5}: the window is 4, 4.5 - 0 > 4 drops the
    // first point, and 4.5 - 1 = 3.5 stops the loop, leaving {1, 4.5}.
    while (drop < times.size() && 4.0 * m_dSecondsPerDiv < times.back() - times[drop])
        ++drop;
    times.erase(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(drop));
    values.erase(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(drop));
}

void LKStripChart::Clear(int ch)
{
    if (ch < 0 || ch >= kChannels)
        return;
    m_times[ch].clear();
    m_values[ch].clear();
    SetValue(ch, 0.0);
}

void LKStripChart::SetValue(int ch, double v)
{
    if (ch < 0 || ch >= kChannels)
        return;
    m_value[ch] = v;
    m_hasValue[ch] = true;
}

QString LKStripChart::ValueText(int ch) const
{
    // Unlike the setters, this does no range check: ch must be 0 or 1.
    return m_hasValue[ch] ? QString::asprintf("%.3f", m_value[ch]) : QStringLiteral("----");
}

QRect LKStripChart::PlotRect(const QRect& client) { return client.adjusted(60, 35, -35, -150); }

int LKStripChart::ZeroY(const QRect& plot) { return plot.top() + static_cast<int>(plot.height() * 6.0 / 12.0); }

int LKStripChart::TimeToX(const QRect& plot, double dt) const
{
    // dt equal to four divisions maps to the right edge; with a width of 800 at 1 s per division,
    // dt 2 gives left + 400.
    return static_cast<int>(plot.width() * dt / (4.0 * m_dSecondsPerDiv) + plot.left());
}

int LKStripChart::ValueToY(const QRect& plot, double v) const
{
    // With a height of 400 and 3 units per division, v 3 gives a y 100 above zero and v 6 reaches
    // the top edge.
    return static_cast<int>(ZeroY(plot) - plot.height() * v / (4.0 * m_dUnitsPerDiv));
}

std::vector<QPoint> LKStripChart::CurvePoints(int ch, const QRect& plot) const
{
    std::vector<QPoint> points;
    const auto& times = m_times[ch];
    points.reserve(times.size());
    for (std::size_t i = 0; i < times.size(); ++i)
        points.emplace_back(TimeToX(plot, times[i] - times[0]), ValueToY(plot, m_values[ch][i]));
    return points;
}

QString LKStripChart::ValueLabel(double value) const
{
    // The precision follows units per division: 0.5 shows values like "1.0", 3 shows "3", and 2000
    // shows 4000 as "4K".
    if (m_dUnitsPerDiv < 1.0)
        return QString::asprintf("%.1f", value);
    if (m_dUnitsPerDiv < 1000.0)
        return QString::asprintf("%.0f", value);
    return QString::asprintf("%.0fK", value / 1000.0);
}

QString LKStripChart::ZeroLabel() const { return m_dUnitsPerDiv < 1.0 ? QStringLiteral("0.0") : QStringLiteral("0"); }

QString LKStripChart::TimeLabel(int i) const
{
    return i == 0 ? QStringLiteral("0.0") : QString::asprintf("%.1f", i * m_dSecondsPerDiv);
}
