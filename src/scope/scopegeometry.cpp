/*
 * Derives every rectangle of the scope view from the client size, and maps between data and
 * pixels. ScopeLayout::For fixes the plot's margins once. The grid lines, label bands and legend
 * boxes are computed from its left, top, right, bottom, W and H. ScopeMapping copies a layout,
 * makes its ranges drawable through SafeXRange and SafeYRange, and then converts in both
 * directions, so a layout must be built before any mapping.
 */
#include "scope/scopegeometry.h"

#include <algorithm>

// ---- Layout -------------------------------------------------------------------------------------

ScopeLayout ScopeLayout::For(QSize client)
{
    ScopeLayout l;
    l.client = client;
    l.left = 80;
    l.top = 40;
    // Margins are 80 left, 40 top, 35 right and 100 bottom; the bottom 100 rows hold the time
    // labels and the legend rows.
    l.right = client.width() - 35;
    l.bottom = client.height() - 100;
    // Clamped at zero: a client narrower than 115 or shorter than 140 pixels gives an empty plot,
    // not a negative size.
    l.W = std::max(0, l.right - l.left);
    l.H = std::max(0, l.bottom - l.top);
    return l;
}

QRect ScopeLayout::Background() const { return QRect(0, 0, client.width(), std::max(0, client.height() - 72)); }
QRect ScopeLayout::ValueLabelBand() const { return QRect(0, 0, left, bottom); }
QRect ScopeLayout::TimeLabelBand() const { return QRect(0, bottom, client.width(), 28); }

std::array<int, 9> ScopeLayout::HorizontalGridY() const
{
    const int y0 = MiddleY();
    // Each line is placed from the middle with an integer H/8 step. The last one is bottom − 1 so
    // that it lies inside the plot. For H 560 the lines are 40, 110, 180, 250, 320, 390, 460, 530
    // and 599.
    return {y0 - 4 * H / 8, y0 - 3 * H / 8, y0 - 2 * H / 8, y0 - H / 8, y0,
            y0 + H / 8,     y0 + 2 * H / 8, y0 + 3 * H / 8, bottom - 1};
}

std::array<int, 9> ScopeLayout::VerticalGridX() const
{
    std::array<int, 9> x{};
    x[0] = left;
    // Computing k·W/8 for each line rounds once per line instead of accumulating the rounding of
    // W/8.
    for (int k = 1; k <= 7; ++k)
        x[k] = left + k * W / 8;
    x[8] = right - 1;
    return x;
}

QRect ScopeLayout::LegendBox(Box box) const
{
    // GDI-style rectangle to QRect.
    auto rect = [](int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); };
    // The legend has two rows under the plot, 30 … 60 and 60 … 90 below bottom. Channel captions
    // step right by W/8 each, and each swatch is a 14 × 14 square 60 pixels right of its caption.
    const int row1Top = bottom + 30, row1Bottom = bottom + 60;
    const int row2Top = bottom + 60, row2Bottom = bottom + 90;
    // The cursor readouts sit at 5/8, 3/4 and 7/8 of the plot width. Each has a caption 30 wide
    // (50 for the Δ boxes), followed by its value, which reaches the next column or the plot's
    // right end.
    const int x58 = left + 5 * W / 8, x34 = left + 3 * W / 4, x78 = left + 7 * W / 8;
    auto caption = [&](int offset) { return rect(left + offset, row1Top, left + offset + 50, row1Bottom); };
    auto swatch = [&](int offset) { return rect(left + offset + 60, bottom + 38, left + offset + 74, bottom + 52); };
    switch (box) {
    case CH1_CAPTION: return caption(0);
    case CH1_SWATCH: return swatch(0);
    case CH2_CAPTION: return caption(W / 8);
    case CH2_SWATCH: return swatch(W / 8);
    case CH3_CAPTION: return caption(W / 4);
    case CH3_SWATCH: return swatch(W / 4);
    case CH4_CAPTION: return caption(3 * W / 8);
    case CH4_SWATCH: return swatch(3 * W / 8);
    case TIME_CAPTION: return rect(left + W / 2 - 40, bottom + 30, left + W / 2 + 40, bottom + 45);
    case CURSOR_CAPTION: return rect(x58 - 55, row1Top, x58, row1Bottom);
    case X1_CAPTION: return rect(x58, row1Top, x58 + 30, row1Bottom);
    case X1_VALUE: return rect(x58 + 30, row1Top, x34, row1Bottom);
    case X2_CAPTION: return rect(x34, row1Top, x34 + 30, row1Bottom);
    case X2_VALUE: return rect(x34 + 30, row1Top, x78, row1Bottom);
    case DX_CAPTION: return rect(x78, row1Top, x78 + 50, row1Bottom);
    case DX_VALUE: return rect(x78 + 50, row1Top, right, row1Bottom);
    case Y1_CAPTION: return rect(x58, row2Top, x58 + 30, row2Bottom);
    case Y1_VALUE: return rect(x58 + 30, row2Top, x34, row2Bottom);
    case Y2_CAPTION: return rect(x34, row2Top, x34 + 30, row2Bottom);
    case Y2_VALUE: return rect(x34 + 30, row2Top, x78, row2Bottom);
    case DY_CAPTION: return rect(x78, row2Top, x78 + 50, row2Bottom);
    case DY_VALUE: return rect(x78 + 50, row2Top, right, row2Bottom);
    // BOX_COUNT, or any value outside the enum, yields an empty QRect.
    case BOX_COUNT: break;
    }
    return QRect();
}

// ---- Mapping ------------------------------------------------------------------------------------

ScopeMapping::ScopeMapping(const ScopeLayout& layout, double xMin, double xMax, double yTop, double yBottom)
    : m_layout(layout)
{
    // Ranges are made drawable first, so X and Y never divide by a zero span.
    const ScopeXRange x = SafeXRange(xMin, xMax);
    const ScopeYRange y = SafeYRange(yTop, yBottom);
    m_xMin = x.min;
    m_xMax = x.max;
    m_yTop = y.top;
    m_yBottom = y.bottom;
}

double ScopeMapping::T(double x) const
{
    // A zero width is replaced by 1 to avoid dividing by zero. The fixed margin equals For's left
    // of 80. Example: W 885 and range 0 … 0.256 map pixel 522.5 to (442.5 / 885) × 0.256 = 0.128.
    const double w = m_layout.W > 0 ? m_layout.W : 1;
    return m_xMin + (x - kScopeMarginLeft) / w * (m_xMax - m_xMin);
}

double ScopeMapping::V(double y) const
{
    const double h = m_layout.H > 0 ? m_layout.H : 1;
    // Pixels grow downward, so the top margin maps to m_yTop and values fall as y rises.
    return m_yTop - (y - kScopeMarginTop) / h * (m_yTop - m_yBottom);
}

