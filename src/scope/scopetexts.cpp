/*
 * Lays out the scope's axis labels, legend and cursor read-outs as placed text items.
 * ScopeLegendPlan::For tries the legend font from its own size down to 8 px. At each size it keeps
 * the layout's boxes where the texts fit and otherwise flows the read-outs and channel legend,
 * then places "Time(sec)". The first size whose time caption lies clear wins. Legend and Readouts
 * turn a plan into placed texts; Readouts also shrinks each number's font on its own. AxisLabels
 * shrinks the label font to the left margin and to an eighth of the plot width.
 */
#include "scope/scopetexts.h"

#include <QFontMetrics>
#include <QStringList>
#include <algorithm>

namespace {

// The floor for every shrinking loop; texts may still overflow at this size.
constexpr int kMinPixelSize = 8;

// An empty list gives 0.
int WidestAdvance(const QFontMetrics& fm, const QStringList& texts)
{
    int w = 0;
    for (const QString& t : texts)
        w = std::max(w, fm.horizontalAdvance(t));
    return w;
}

// The font at its own size, or smaller until every text is at most maxWidth wide.
QFont Fitted(QFont font, const QStringList& texts, int maxWidth)
{
    // Shrinks one pixel at a time. For example, text 60 px wide at 12 px against a limit of 50
    // goes to 11, 10 and so on until it fits or reaches 8. A font set in points reports pixelSize
    // -1, so it is returned unchanged.
    int px = font.pixelSize();
    while (px > kMinPixelSize && WidestAdvance(QFontMetrics(font), texts) > maxWidth)
        font.setPixelSize(--px);
    return font;
}

ScopePlacedText Place(const QString& text, const QFont& font, QPoint origin)
{
    const QFontMetrics fm(font);
    // origin is the baseline start, so the tight ink rectangle is moved by the same offset.
    return ScopePlacedText{text, font, origin, fm.tightBoundingRect(text).translated(origin)};
}

// The baseline that centres a line of the font vertically in box.
int CentredBaseline(const QFontMetrics& fm, const QRect& box)
{
    // Example: box top 100, height 30, ascent 10, descent 4 gives 100 + 8 + 10 = 118.
    return box.top() + (box.height() - fm.ascent() - fm.descent()) / 2 + fm.ascent();
}

struct CaptionText {
    ScopeLayout::Box box;
    const char* text;
};
// The first four entries must stay channels 1..4 in order, because the legend code indexes
// kCaptions[k] with k as the channel.
const CaptionText kCaptions[] = {
    {ScopeLayout::CH1_CAPTION, "CH_1"},        {ScopeLayout::CH2_CAPTION, "CH_2"},
    {ScopeLayout::CH3_CAPTION, "CH_3"},        {ScopeLayout::CH4_CAPTION, "CH_4"},
    {ScopeLayout::CURSOR_CAPTION, "Cursor -"}, {ScopeLayout::X1_CAPTION, "X1:"},
    {ScopeLayout::X2_CAPTION, "X2:"},          {ScopeLayout::DX_CAPTION, "X1-X2:"},
    {ScopeLayout::Y1_CAPTION, "Y1:"},          {ScopeLayout::Y2_CAPTION, "Y2:"},
    {ScopeLayout::DY_CAPTION, "Y1-Y2:"},
};
const ScopeLayout::Box kSwatches[4] = {ScopeLayout::CH1_SWATCH, ScopeLayout::CH2_SWATCH, ScopeLayout::CH3_SWATCH,
                                       ScopeLayout::CH4_SWATCH};
const ScopeLayout::Box kValueBoxes[6] = {ScopeLayout::X1_VALUE, ScopeLayout::X2_VALUE, ScopeLayout::DX_VALUE,
                                         ScopeLayout::Y1_VALUE, ScopeLayout::Y2_VALUE, ScopeLayout::DY_VALUE};
const QString kTimeCaption = QStringLiteral("Time(sec)");

// Room a read-out needs: the widest numbers of the usual ranges, with the 3-pixel inset and a gap.
int ValueNeed(const QFontMetrics& fm)
{
    return std::max(fm.horizontalAdvance(QStringLiteral("-0.000000")), fm.horizontalAdvance(QStringLiteral("-0000.000")))
           + 6;
}

// The same 6 pixels of inset and gap as ValueNeed.
int CaptionNeed(const QFontMetrics& fm, const char* text) { return fm.horizontalAdvance(QString::fromLatin1(text)) + 6; }

// The part of a caption box its text takes.
QRect CaptionInk(const QFontMetrics& fm, const QRect& box, const char* text)
{
    // Never wider than the box itself.
    return QRect(box.left(), box.top(), std::min(box.width(), CaptionNeed(fm, text)), box.height());
}

// A single caption or read-out box that is too narrow rejects the whole layout at this size.
bool CaptionsFit(const QFontMetrics& fm, const std::array<QRect, ScopeLayout::BOX_COUNT>& box)
{
    for (const CaptionText& c : kCaptions)
        if (CaptionNeed(fm, c.text) > box[c.box].width())
            return false;
    const int need = ValueNeed(fm);
    for (ScopeLayout::Box b : kValueBoxes)
        if (need > box[b].width())
            return false;
    return true;
}

// The read-out groups side by side after the "Cursor -" caption, each as wide as it needs and the
// room left shared out; false when they do not fit.
bool FlowReadouts(const ScopeLayout& l, const QFontMetrics& fm, std::array<QRect, ScopeLayout::BOX_COUNT>& box)
{
    const QRect cursor = box[ScopeLayout::CURSOR_CAPTION];
    // The "Cursor -" box shrinks to its text, so the groups start right after it.
    const int cursorWidth = CaptionNeed(fm, "Cursor -");
    box[ScopeLayout::CURSOR_CAPTION] = QRect(cursor.left(), cursor.top(), cursorWidth, cursor.height());
    const int start = cursor.left() + cursorWidth;
    // The groups may reach 3 pixels short of the view's right edge.
    const int end = l.client.width() - 3;
    struct Group {
        ScopeLayout::Box xCaption, xValue, yCaption, yValue;
        const char* xText;
        const char* yText;
    };
    static const Group groups[3] = {
        {ScopeLayout::X1_CAPTION, ScopeLayout::X1_VALUE, ScopeLayout::Y1_CAPTION, ScopeLayout::Y1_VALUE, "X1:", "Y1:"},
        {ScopeLayout::X2_CAPTION, ScopeLayout::X2_VALUE, ScopeLayout::Y2_CAPTION, ScopeLayout::Y2_VALUE, "X2:", "Y2:"},
        {ScopeLayout::DX_CAPTION, ScopeLayout::DX_VALUE, ScopeLayout::DY_CAPTION, ScopeLayout::DY_VALUE, "X1-X2:",
         "Y1-Y2:"},
    };
    int captionWidth[3];
    int total = 0;
    const int valueNeed = ValueNeed(fm);
    for (int g = 0; g < 3; ++g) {
        captionWidth[g] = std::max(CaptionNeed(fm, groups[g].xText), CaptionNeed(fm, groups[g].yText));
        total += captionWidth[g] + valueNeed;
    }
    // Example: start 200, end 797 and total 500 give extra 97. Groups 1 and 2 get 32 each, and
    // group 3 gets 97 - 64 = 33, so no pixel is lost to rounding.
    const int extra = end - start - total;
    if (extra < 0)
        return false;
    // X read-outs go on the row 30 pixels below the plot, Y read-outs 60 below, each row 30 high,
    // with both rows of a group sharing one caption width.
    const int row1Top = l.bottom + 30, row2Top = l.bottom + 60;
    int x = start;
    for (int g = 0; g < 3; ++g) {
        const int valueWidth = valueNeed + (g == 2 ? extra - 2 * (extra / 3) : extra / 3);
        box[groups[g].xCaption] = QRect(x, row1Top, captionWidth[g], 30);
        box[groups[g].yCaption] = QRect(x, row2Top, captionWidth[g], 30);
        box[groups[g].xValue] = QRect(x + captionWidth[g], row1Top, valueWidth, 30);
        box[groups[g].yValue] = QRect(x + captionWidth[g], row2Top, valueWidth, 30);
        x += captionWidth[g] + valueWidth;
    }
    return true;
}

// Whether each channel caption's text ends before its swatch and each swatch before the next
// caption's text (the last one before "Cursor -"), four pixels apart at least.
bool ChannelLegendClear(const QFontMetrics& fm, const std::array<QRect, ScopeLayout::BOX_COUNT>& box)
{
    for (int k = 0; k < 4; ++k) {
        const QRect& caption = box[kCaptions[k].box];
        const QRect& swatch = box[kSwatches[k]];
        // The next limit is where the next caption's text starts (left + 3). For channel 4 it is
        // the "Cursor -" box's left edge itself.
        const int next = k < 3 ? box[kCaptions[k + 1].box].left() + 3 : box[ScopeLayout::CURSOR_CAPTION].left();
        if (caption.left() + 3 + fm.horizontalAdvance(QString::fromLatin1(kCaptions[k].text)) + 4 > swatch.left() ||
            swatch.right() + 5 > next)
            return false;
    }
    return true;
}

// The channel captions and swatches packed left to right from the first caption, each swatch
// after its caption's text (for a plot whose eighths are too narrow for them); false when they
// run into "Cursor -".
bool FlowChannelLegend(const QFontMetrics& fm, std::array<QRect, ScopeLayout::BOX_COUNT>& box)
{
    // Each caption becomes its text width plus 6, its swatch keeps its size and top 3 pixels after
    // it, and the next caption starts 10 pixels after the swatch.
    int x = box[kCaptions[0].box].left();
    for (int k = 0; k < 4; ++k) {
        QRect& caption = box[kCaptions[k].box];
        QRect& swatch = box[kSwatches[k]];
        caption = QRect(x, caption.top(), CaptionNeed(fm, kCaptions[k].text), caption.height());
        swatch.moveLeft(caption.right() + 1 + 3);
        x = swatch.right() + 1 + 10;
    }
    // Packing can still run into "Cursor -", so the result is checked with the same rule as the
    // unpacked layout.
    return ChannelLegendClear(fm, box);
}

// "Time(sec)" centred under the plot where it is clear of the legend; else centred between the
// channel legend and the read-outs; else on the second row, left of the Y read-outs.
bool PlaceTimeCaption(const ScopeLayout& l, const QFontMetrics& fm, const std::array<QRect, ScopeLayout::BOX_COUNT>& box,
                      QRect& result)
{
    const int w = fm.horizontalAdvance(kTimeCaption);
    const int h = fm.ascent() + fm.descent();
    std::vector<QRect> taken;
    for (const CaptionText& c : kCaptions)
        taken.push_back(CaptionInk(fm, box[c.box], c.text));
    for (ScopeLayout::Box b : kSwatches)
        taken.push_back(box[b]);
    for (ScopeLayout::Box b : kValueBoxes)
        taken.push_back(box[b]);
    // Candidates must stay 2 pixels inside the view's left and right edges.
    const QRect view(2, 0, l.client.width() - 4, l.client.height());
    auto clear = [&](const QRect& r) {
        if (!view.contains(r))
            return false;
        // Clear means no caption ink, swatch or read-out box within 8 pixels sideways or 2 pixels
        // vertically.
        const QRect margin = r.adjusted(-8, -2, 8, 2);
        return std::none_of(taken.begin(), taken.end(), [&](const QRect& t) { return t.intersects(margin); });
    };
    const int row1Centre = l.bottom + 45, row2Centre = l.bottom + 75;
    auto at = [&](int centreX, int centreY) { return QRect(centreX - w / 2, centreY - h / 2, w, h); };

    const int middle = l.left + l.W / 2;
    const int legendEnd = box[ScopeLayout::CH4_SWATCH].right() + 1;
    const int readoutStart = box[ScopeLayout::CURSOR_CAPTION].left();
    QRect row2 = at(middle, row2Centre);
    const int row2Limit = box[ScopeLayout::Y1_CAPTION].left() - 6;
    // Example: with the Y1 caption at x 300, row2Limit is 294 and the caption's right edge is
    // pulled back to 293.
    if (row2.right() + 1 > row2Limit)
        row2.moveRight(row2Limit - 1);
    // Tried in order: under the plot's middle, then between the legend and the read-outs on row 1,
    // then row 2.
    for (const QRect& r : {at(middle, row1Centre), at((legendEnd + readoutStart) / 2, row1Centre), row2}) {
        if (clear(r)) {
            result = r;
            return true;
        }
    }
    // The row-2 spot is kept even when blocked, so the caller has a position if no smaller size
    // does better.
    result = row2;
    return false;
}

} // namespace

ScopeLegendPlan ScopeLegendPlan::For(const ScopeLayout& l)
{
    ScopeLegendPlan plan;
    plan.size = l.client;
    std::array<QRect, ScopeLayout::BOX_COUNT> spec;
    for (int b = 0; b < ScopeLayout::BOX_COUNT; ++b)
        spec[b] = l.LegendBox(static_cast<ScopeLayout::Box>(b));
    // The last read-outs may use the margin right of the plot.
    spec[ScopeLayout::DX_VALUE].setRight(std::max(spec[ScopeLayout::DX_VALUE].right(), l.client.width() - 4));
    spec[ScopeLayout::DY_VALUE].setRight(std::max(spec[ScopeLayout::DY_VALUE].right(), l.client.width() - 4));

    QFont font = scopeplot::LegendFont();
    for (int px = font.pixelSize(); px >= kMinPixelSize; --px) {
        font.setPixelSize(px);
        const QFontMetrics fm(font);
        std::array<QRect, ScopeLayout::BOX_COUNT> box = spec;
        // This size is skipped unless the read-outs fit either as laid out or flowed.
        if (!CaptionsFit(fm, box) && !FlowReadouts(l, fm, box))
            continue;
        if (!ChannelLegendClear(fm, box) && !FlowChannelLegend(fm, box))
            continue;
        QRect time;
        const bool placed = PlaceTimeCaption(l, fm, box, time);
        // Recorded even when the time caption is blocked, so the smallest size that fit the rest
        // is kept if none clears it.
        plan.font = font;
        plan.box = box;
        plan.timeCaption = time;
        if (placed)
            return plan;
    }
    // box[0] is still a default, null QRect only when no size passed both fit tests. The font is
    // then at 8 pixels.
    if (plan.box[0].isNull()) {  // a view too small for any of it: the boxes as laid out
        plan.font = font;
        plan.box = spec;
        plan.timeCaption = spec[ScopeLayout::TIME_CAPTION];
    }
    return plan;
}

namespace scopetexts {

std::vector<ScopePlacedText> AxisLabels(const ScopeLayout& l, const ScopeMapping& map)
{
    const std::array<QString, 9> values = scopeplot::ValueLabelTexts(map.YTop(), map.YBottom());
    QStringList times;
    // Nine time labels at eighths of the span; for example, XMin 0 and XMax 0.8 give 0, 0.1, …,
    // 0.8.
    const double xStep = (map.XMax() - map.XMin()) / 8;
    for (int k = 0; k <= 8; ++k)
        times << scopeplot::TimeLabelText(map.XMin() + k * xStep);

    QFont font = scopeplot::LabelFont();
    // The second fit starts from the first fit's result, so the final font suits both the value
    // labels and the time labels. Each width limit is at least 8.
    font = Fitted(font, QStringList(values.begin(), values.end()), std::max(kMinPixelSize, l.left - 4));
    font = Fitted(font, times, std::max(kMinPixelSize, l.W / 8 - 6));
    const QFontMetrics fm(font);

    std::vector<ScopePlacedText> out;
    for (int k = 0; k <= 8; ++k) {
        const QPoint a = l.ValueLabelAnchor(k);
        // Right-aligned: the text ends at the anchor's x.
        out.push_back(Place(values[k], font, QPoint(a.x() - fm.horizontalAdvance(values[k]), a.y())));
    }
    for (int k = 0; k <= 8; ++k) {
        const QPoint a = l.TimeLabelAnchor(k);
        const int w = fm.horizontalAdvance(times[k]);
        // Centred on the anchor but kept 2 pixels inside both edges. For example, a 40-pixel label
        // at anchor x 5 starts at 2 rather than -15.
        const int x = std::max(2, std::min(a.x() - w / 2, l.client.width() - 2 - w));
        // The anchor gives the text's top, so ascent is added to reach the baseline.
        out.push_back(Place(times[k], font, QPoint(x, a.y() + fm.ascent())));
    }
    return out;
}

std::vector<ScopePlacedText> Legend(const ScopeLayout&, const ScopeLegendPlan& plan)
{
    const QFontMetrics fm(plan.font);
    std::vector<ScopePlacedText> out;
    for (const CaptionText& c : kCaptions) {
        const QRect& box = plan.box[c.box];
        // Each caption starts 3 pixels inside its box and is centred vertically.
        out.push_back(Place(QString::fromLatin1(c.text), plan.font, QPoint(box.left() + 3, CentredBaseline(fm, box))));
    }
    for (ScopeLayout::Box b : kSwatches)
        out.push_back(ScopePlacedText{QString(), plan.font, plan.box[b].topLeft(), plan.box[b]});
    // timeCaption is a top-left rectangle, so the baseline is its top plus ascent.
    out.push_back(Place(kTimeCaption, plan.font, QPoint(plan.timeCaption.left(), plan.timeCaption.top() + fm.ascent())));
    return out;
}

std::vector<ScopePlacedText> Readouts(const ScopeLegendPlan& plan, const std::array<double, 6>& values)
{
    std::vector<ScopePlacedText> out;
    for (int i = 0; i < 6; ++i) {
        const QRect& box = plan.box[kValueBoxes[i]];
        // Entries 0..2 are X values and 3..5 are Y values, matching the order of kValueBoxes.
        const QString text = i < 3 ? scopeplot::XReadoutText(values[i]) : scopeplot::YReadoutText(values[i]);
        // Each read-out shrinks from the plan's font on its own, so a long number does not shrink
        // the others.
        const QFont font = Fitted(plan.font, {text}, std::max(kMinPixelSize, box.width() - 6));
        out.push_back(Place(text, font, QPoint(box.left() + 3, CentredBaseline(QFontMetrics(font), box))));
    }
    return out;
}

} // namespace scopetexts
