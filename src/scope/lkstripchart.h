#pragma once
// The LK strip chart's data and geometry: two channels of (time, value) points kept within a
// window of four divisions, the measure values, and how points and labels map onto the plot.
// No widgets; the view draws what this computes.
#include <QPoint>
#include <QRect>
#include <QString>
#include <vector>

class LKStripChart {
public:
    static constexpr int kChannels = 2;

    double m_dSecondsPerDiv = 1.0;
    double m_dUnitsPerDiv = 3.0;

    // Appends a point and drops the oldest ones while the window (4 divisions) is shorter than
    // the span from the oldest to the newest point; a span of exactly the window keeps them.
    void AddPoint(int ch, double t, double v);
    void Clear(int ch);
    const std::vector<double>& Times(int ch) const { return m_times[ch]; }
    const std::vector<double>& Values(int ch) const { return m_values[ch]; }

    // "Value" of a channel: nullopt-like until a sample set it.
    void SetValue(int ch, double v);
    bool HasValue(int ch) const { return m_hasValue[ch]; }
    double Value(int ch) const { return m_value[ch]; }
    // A measure cell's text: "%.3f", or "----" for a value not set.
    QString ValueText(int ch) const;

    // The plot rectangle in a client rectangle: 60 off the left, 35 off the top and right, 150
    // off the bottom.
    static QRect PlotRect(const QRect& client);
    // Zero line at half the plot's height.
    static int ZeroY(const QRect& plot);
    int TimeToX(const QRect& plot, double dt) const;
    int ValueToY(const QRect& plot, double v) const;
    // The channel's points in pixels, times taken from its oldest point.
    std::vector<QPoint> CurvePoints(int ch, const QRect& plot) const;

    // A value axis label for the value k * units per division.
    QString ValueLabel(double value) const;
    QString ZeroLabel() const;
    // Time label i (0..4) under the plot.
    QString TimeLabel(int i) const;

private:
    std::vector<double> m_times[kChannels];
    std::vector<double> m_values[kChannels];
    double m_value[kChannels] = {};
    bool m_hasValue[kChannels] = {};
};
