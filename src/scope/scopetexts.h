#pragma once
// Where the scope picture's texts go. The layout gives the places the texts are meant for; here
// each text is measured and placed so that it lies inside the view and clear of every other text
// and swatch: the axis labels take a smaller font when their slots are too narrow, the last time
// label stays inside the right edge, "Time(sec)" moves out of the way of the channel legend, and
// the cursor read-outs get boxes wide enough for their numbers.
#include "scope/scopeplot.h"

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <vector>

struct ScopePlacedText {
    QString text;   // empty for a colour swatch
    QFont font;
    QPoint origin;  // left end of the baseline
    QRect rect;     // the pixels it covers (the ink of a text, the whole swatch)
};

// The legend's boxes after fitting: the captions, the read-out value boxes and the font of both.
struct ScopeLegendPlan {
    static ScopeLegendPlan For(const ScopeLayout& layout);

    QSize size;  // of the view it was made for
    QFont font;
    std::array<QRect, ScopeLayout::BOX_COUNT> box;  // by ScopeLayout::Box
    QRect timeCaption;                              // where "Time(sec)" is drawn (its own size)
};

namespace scopetexts {
// The nine value labels (top to bottom) and nine time labels (left to right).
std::vector<ScopePlacedText> AxisLabels(const ScopeLayout& layout, const ScopeMapping& map);
// The legend captions, the four swatches and "Time(sec)".
std::vector<ScopePlacedText> Legend(const ScopeLayout& layout, const ScopeLegendPlan& plan);
// The six cursor read-outs X1, X2, X1−X2, Y1, Y2, Y1−Y2.
std::vector<ScopePlacedText> Readouts(const ScopeLegendPlan& plan, const std::array<double, 6>& values);
} // namespace scopetexts
