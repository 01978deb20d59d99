#pragma once
// The plot's rectangles and the mapping between data and pixels.
#include "scope/scopefilter.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <array>

// Rectangles as left, top, right, bottom with right and bottom outside (the plot of a 1000 × 700
// client is 80, 40, 965, 600: width 885, height 560).
struct ScopeLayout {
    static ScopeLayout For(QSize client);

    QSize client;
    int left = 0, top = 0, right = 0, bottom = 0;  // the plot P
    int W = 0, H = 0;                              // its width and height

    QRect Plot() const { return QRect(left, top, W, H); }
    QRect Background() const;      // the client without its bottom 72 rows
    QRect ValueLabelBand() const;  // left of the plot
    QRect TimeLabelBand() const;   // under the plot, 28 rows

    int MiddleY() const { return top + H / 2; }
    // The nine horizontal grid lines, top to bottom, and the nine vertical ones, left to right
    // (the borders included).
    std::array<int, 9> HorizontalGridY() const;
    std::array<int, 9> VerticalGridX() const;

    // Value label k (0 top … 8 bottom): right end of its baseline. Time label k (0 left … 8 right):
    // centre of its top edge.
    QPoint ValueLabelAnchor(int k) const { return QPoint(left - 2, top + H * k / 8); }
    QPoint TimeLabelAnchor(int k) const { return QPoint(left + W * k / 8, bottom + 2); }

    enum Box {
        CH1_CAPTION, CH1_SWATCH, CH2_CAPTION, CH2_SWATCH, CH3_CAPTION, CH3_SWATCH, CH4_CAPTION, CH4_SWATCH,
        TIME_CAPTION, CURSOR_CAPTION,
        X1_CAPTION, X1_VALUE, X2_CAPTION, X2_VALUE, DX_CAPTION, DX_VALUE,
        Y1_CAPTION, Y1_VALUE, Y2_CAPTION, Y2_VALUE, DY_CAPTION, DY_VALUE,
        BOX_COUNT
    };
    QRect LegendBox(Box box) const;
};

// Data ↔ pixels for one layout and one set of ranges. Forward: truncated toward zero (values far
// outside the plot are held at ±2^24 pixels). Reverse (cursors, zoom): from the fixed margins 80
// and 40. Ranges that cannot be drawn are made drawable first (SafeXRange, SafeYRange).
class ScopeMapping {
public:
    ScopeMapping(const ScopeLayout& layout, double xMin, double xMax, double yTop, double yBottom);
    int X(double t) const;
    int Y(double v) const;
    double T(double x) const;
    double V(double y) const;

    double XMin() const { return m_xMin; }
    double XMax() const { return m_xMax; }
    double YTop() const { return m_yTop; }
    double YBottom() const { return m_yBottom; }
    int Left() const { return m_layout.left; }
    int Width() const { return m_layout.W; }

private:
    ScopeLayout m_layout;
    double m_xMin, m_xMax, m_yTop, m_yBottom;
};

// Truncated toward zero, held at ±2^24 (far outside any plot; keeps the conversion defined).
inline int ScopeTruncatePixel(double p)
{
    constexpr double limit = 16777216.0;
    if (!(p > -limit))
        return -16777216;
    if (p > limit)
        return 16777216;
    return static_cast<int>(p);
}

inline int ScopeMapping::X(double t) const
{
    return ScopeTruncatePixel(m_layout.left + m_layout.W * (t - m_xMin) / (m_xMax - m_xMin));
}

inline int ScopeMapping::Y(double v) const
{
    return ScopeTruncatePixel(m_layout.top + m_layout.H * (m_yTop - v) / (m_yTop - m_yBottom));
}

constexpr int kScopeMarginLeft = 80;
constexpr int kScopeMarginTop = 40;

