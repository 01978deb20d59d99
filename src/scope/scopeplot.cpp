// The picture: colours, fonts and number texts, the layer images, the static layer (background,
// grid, labels, legend), cursors and read-outs, and the frame put together. The curves are taken
// from the lists in scopeplotcurves.cpp, reduced ahead for a restore in scopeplotrestore.cpp and
// drawn into the curve layer in scopeplotlayer.cpp.
#include "scope/scopeplot.h"
#include "platform/cpu.h"
#include "scope/scopetexts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <cstring>

// ---- Colours, fonts, texts ----------------------------------------------------------------------

namespace scopeplot {

namespace {
QFont CalibriFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Calibri"), QStringLiteral("Carlito")});
    font.setWeight(QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}
} // namespace

QFont LabelFont()
{
    // A cell height (ascent + descent) of 22 pixels, whatever font the machine substitutes.
    static const QFont font = [] {
        QFont f = CalibriFont();
        int size = 18;
        for (int attempt = 0; attempt < 4; ++attempt) {
            f.setPixelSize(size);
            const int height = QFontMetrics(f).height();
            if (height == 22 || height <= 0)
                break;
            const int next = std::max(6, size * 22 / height);
            if (next == size)
                break;
            size = next;
        }
        f.setPixelSize(size);
        return f;
    }();
    return font;
}

QFont LegendFont()
{
    static const QFont font = [] {
        QFont f = CalibriFont();
        f.setPixelSize(16);  // 12 pt at 96 dots per inch
        return f;
    }();
    return font;
}

QString ValueLabelText(double value)
{
    return std::fabs(value) < 1 ? QString::number(value, 'f', 6) : QString::number(value, 'f', 1);
}
std::array<QString, 9> ValueLabelTexts(double top, double bottom)
{
    const double step = (top - bottom) / 8;
    std::array<double, 9> v{};
    bool allSmall = true;
    for (int k = 0; k <= 8; ++k) {
        v[k] = top - k * step;
        if (std::fabs(v[k]) <= std::fabs(step) * 1e-9)
            v[k] = 0.0;  // a zero label computed with a rounding error
        allSmall = allSmall && std::fabs(v[k]) < 1;
    }
    std::array<QString, 9> texts;
    for (int k = 0; k <= 8; ++k) {
        texts[k] = QString::number(v[k], 'f', allSmall ? 6 : 1);
        if (texts[k].startsWith(QLatin1Char('-')) && texts[k].count(QLatin1Char('0')) == texts[k].size() - 2)
            texts[k].remove(0, 1);  // "-0.0"
    }
    return texts;
}
QString TimeLabelText(double time) { return QString::number(time, 'f', 6); }
QString XReadoutText(double value) { return QString::number(value, 'f', 6); }
QString YReadoutText(double value) { return QString::number(value, 'f', 3); }

} // namespace scopeplot

// ---- Renderer -----------------------------------------------------------------------------------

std::vector<ScopePlacedText> CScopePlotRenderer::Texts() const
{
    std::vector<ScopePlacedText> all = m_staticTexts;
    all.insert(all.end(), m_readoutTexts.begin(), m_readoutTexts.end());
    return all;
}

const ScopeLegendPlan& CScopePlotRenderer::Plan(const ScopeLayout& layout)
{
    if (!m_plan || m_plan->size != layout.client)
        m_plan = std::make_unique<ScopeLegendPlan>(ScopeLegendPlan::For(layout));
    return *m_plan;
}

void CScopePlotRenderer::Invalidate()
{
    StopPreparing();
    m_staticValid = false;
    m_baseValid = false;
    m_layerValid = false;
    m_composedValid = false;
    m_paintedVersion = ~uint64_t{0};
    for (Curve& c : m_curve)
        c.valid = false;
    for (Curve& c : m_kept)
        c.valid = false;
}

void CScopeLayerImage::Fit(QSize size)
{
    if (this->size() == size && format() == QImage::Format_RGB32)
        return;
    QImage::operator=(QImage());  // a copy handed out keeps the pixels to itself
    const int w = std::max(0, size.width()), h = std::max(0, size.height());
    const std::size_t need = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (need == 0) {
        QImage::operator=(QImage(size, QImage::Format_RGB32));
        return;
    }
    if (!m_pixels || m_pixels.use_count() > 1 || m_pixels->size() < need)
        m_pixels = std::make_shared<std::vector<quint32>>(need);
    using Pixels = std::shared_ptr<std::vector<quint32>>;
    QImage::operator=(QImage(reinterpret_cast<uchar*>(m_pixels->data()), w, h, static_cast<qsizetype>(w) * 4,
                             QImage::Format_RGB32, [](void* keep) { delete static_cast<Pixels*>(keep); },
                             new Pixels(m_pixels)));
}

void CScopePlotRenderer::BuildBaseLayer(const ScopePlotFrame& frame, const ScopeLayout& l, CScopeLayerImage& target)
{
    using namespace scopeplot;
    target.Fit(frame.size);
    const QColor background = BackgroundColor();
    target.fill(background);
    QPainter p(&target);

    // Grid: borders, middle line, quarter lines; it does not follow the data.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(GridColor(), 0));
    for (int y : l.HorizontalGridY())
        p.drawLine(l.left, y, l.right - 1, y);
    for (int x : l.VerticalGridX())
        p.drawLine(x, l.top, x, l.bottom - 1);

    // The axis labels' bands (their texts follow the ranges) and the legend.
    p.fillRect(l.ValueLabelBand(), background);
    p.fillRect(l.TimeLabelBand(), background);
    const ScopeLegendPlan& plan = Plan(l);
    for (int b = 0; b < ScopeLayout::BOX_COUNT; ++b)
        p.fillRect(plan.box[b], background);
    m_legendTexts = scopetexts::Legend(l, plan);
    int swatch = 0;
    for (const ScopePlacedText& t : m_legendTexts) {
        if (t.text.isEmpty()) {
            p.fillRect(t.rect, frame.color[swatch++ % 4]);
            continue;
        }
        p.setFont(t.font);
        p.setPen(t.text == QLatin1String("Time(sec)") ? TimeCaptionColor() : LegendColor());
        p.drawText(t.origin, t.text);
    }
}

void CScopePlotRenderer::BuildStaticLayer(const ScopePlotFrame& frame, const ScopeLayout& l, const ScopeMapping& map,
                                          CScopeLayerImage& target)
{
    using namespace scopeplot;
    // The grid and legend follow only the size and the colours: kept apart (once a second static
    // layer of that size and those colours is drawn; a resize is not worth the copy), the axis
    // labels drawn over a copy (the texts never overlap, so the order they are drawn in does not
    // show).
    std::array<QRgb, 4> colors{};
    for (int ch = 0; ch < 4; ++ch)
        colors[ch] = frame.color[ch].rgba();
    const bool baseCurrent = m_baseValid && m_base.size() == frame.size && m_baseColors == colors;
    const bool again = m_baseWanted == frame.size && m_baseWantedColors == colors;
    m_baseWanted = frame.size;
    m_baseWantedColors = colors;
    if (!m_baseCache || (!baseCurrent && !again)) {
        BuildBaseLayer(frame, l, target);
    } else {
        if (!baseCurrent) {
            BuildBaseLayer(frame, l, m_base);
            m_baseValid = true;
            m_baseColors = colors;
        }
        target.Fit(frame.size);
        std::memcpy(target.bits(), m_base.constBits(), static_cast<std::size_t>(m_base.sizeInBytes()));
    }
    m_staticTexts = scopetexts::AxisLabels(l, map);
    {
        QPainter p(&target);
        p.setPen(LabelColor());
        for (const ScopePlacedText& t : m_staticTexts) {
            p.setFont(t.font);
            p.drawText(t.origin, t.text);
        }
    }
    m_staticTexts.insert(m_staticTexts.end(), m_legendTexts.begin(), m_legendTexts.end());

    m_staticKey = Key{frame.size, map.XMin(), map.XMax(), map.YTop(), map.YBottom()};
    m_staticColors = colors;
    m_staticValid = true;
}

const QImage& CScopePlotRenderer::StaticImage(const ScopePlotFrame& frame, const ScopeLayout& l, const ScopeMapping& map)
{
    if (!m_staticImageCurrent) {
        BuildStaticLayer(frame, l, map, m_static);
        m_staticImageCurrent = true;
    }
    return m_static;
}

void CScopePlotRenderer::DrawCursors(QPainter& p, const ScopePlotFrame& frame, const ScopeLayout& l)
{
    using namespace scopeplot;
    m_readoutTexts.clear();
    if (!frame.cursorsVisible)
        return;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(CursorColor(), 2));
    if (frame.cursorKind == 0 || frame.cursorKind == 2) {
        for (int i = 0; i < 2; ++i) {
            const int x = static_cast<int>(std::clamp(frame.cursorPixel[i], -1e6, 1e6));
            p.drawLine(x, l.top, x, l.bottom - 1);
        }
    }
    if (frame.cursorKind == 1 || frame.cursorKind == 2) {
        for (int i = 2; i < 4; ++i) {
            const int y = static_cast<int>(std::clamp(frame.cursorPixel[i], -1e6, 1e6));
            p.drawLine(l.left, y, l.right - 1, y);
        }
    }
    const ScopeLegendPlan& plan = Plan(l);
    m_readoutTexts = scopetexts::Readouts(plan, frame.cursorValue);
    static const ScopeLayout::Box boxes[6] = {ScopeLayout::X1_VALUE, ScopeLayout::X2_VALUE, ScopeLayout::DX_VALUE,
                                              ScopeLayout::Y1_VALUE, ScopeLayout::Y2_VALUE, ScopeLayout::DY_VALUE};
    p.setPen(LabelColor());
    for (int i = 0; i < 6; ++i) {
        p.fillRect(plan.box[boxes[i]], BackgroundColor());
        p.setFont(m_readoutTexts[i].font);
        p.drawText(m_readoutTexts[i].origin, m_readoutTexts[i].text);
    }
}

void CScopePlotRenderer::Render(QPainter& painter, const ScopePlotFrame& frame)
{
    if (frame.size.isEmpty())
        return;
    const ScopeLayout layout = ScopeLayout::For(frame.size);
    const ScopeMapping map(layout, frame.xMin, frame.xMax, frame.yTop, frame.yBottom);
    const Key key{frame.size, map.XMin(), map.XMax(), map.YTop(), map.YBottom()};
    if (frame.lists && layout.W > 0 && layout.H > 0)
        SettlePreparation(&frame, &key);
    bool colorsSame = true;
    for (int ch = 0; ch < 4; ++ch)
        colorsSame = colorsSame && m_staticColors[ch] == frame.color[ch].rgba();
    bool rebuild = !m_layerValid || m_layer.size() != frame.size || m_layerVisible != frame.visible;
    const bool staticChanged = !m_staticValid || !(m_staticKey == key) || !colorsSame;
    if (staticChanged) {
        m_staticImageCurrent = false;
        rebuild = true;
    }
    std::array<bool, 4> changed{};
    if (frame.lists && layout.W > 0 && layout.H > 0) {
        // Each channel's curve is its own: many new points (a long record restored) are reduced
        // on one thread a usable core, the channels side by side. With more cores than channels
        // each channel's points are cut into twice as many parts as its share of the cores, run by
        // whichever thread is free (the channels' costs differ).
        std::array<CurveChange, 4> changes{};
        std::vector<int> shown;
        for (int ch = 0; ch < 4; ++ch)
            if (frame.visible[ch])
                shown.push_back(ch);
        if (NewPoints(frame, key, layout) >= kParallelPoints && !shown.empty()) {
            CScopeTaskPool& pool = SharedScopeTaskPool();
            const int cores = std::min(platform::UsableCores(), pool.Helpers() + 1);
            const int channels = static_cast<int>(shown.size());
            const int pieces = cores > channels ? (2 * cores + channels - 1) / channels : 1;
            pool.Run(shown.size(), [&](std::size_t k) {
                const int ch = shown[k];
                changes[ch] = UpdateCurve(ch, frame, key, layout, map, pieces, &pool);
            });
        } else {
            for (int ch : shown)
                changes[ch] = UpdateCurve(ch, frame, key, layout, map);
        }
        for (int ch : shown) {
            rebuild = rebuild || changes[ch] == CurveChange::Rebuilt;
            changed[ch] = changes[ch] != CurveChange::None;
        }
    }
    if (rebuild)
        BuildCurveLayer(frame, layout, map, staticChanged);
    else if (std::find(changed.begin(), changed.end(), true) != changed.end())
        UpdateCurveLayer(frame, layout, map, changed);

    if (!frame.cursorsVisible && !frame.zoomRect) {
        m_readoutTexts.clear();
        painter.drawImage(0, 0, m_layer);
        return;
    }
    CursorKey cursors{frame.cursorsVisible, frame.cursorKind, frame.cursorPixel, frame.cursorValue,
                      frame.zoomRect, frame.zoomStart, frame.zoomEnd};
    if (m_composedValid && m_composedVersion == m_layerVersion && m_composedKey == cursors) {
        painter.drawImage(0, 0, m_composed);
        return;
    }
    // The cursors go into an image of their own only once the same picture is painted again (an
    // expose); a picture that changes with every paint (a drag, appends) is drawn straight.
    const bool again = m_paintedVersion == m_layerVersion && m_paintedKey == cursors;
    m_paintedVersion = m_layerVersion;
    m_paintedKey = cursors;
    if (!again) {
        m_composedValid = false;
        painter.drawImage(0, 0, m_layer);
        painter.save();
        DrawOverlay(painter, frame, layout);
        painter.restore();
        return;
    }
    m_composed.Fit(m_layer.size());
    std::memcpy(m_composed.bits(), m_layer.constBits(), static_cast<std::size_t>(m_layer.sizeInBytes()));
    {
        QPainter p(&m_composed);
        DrawOverlay(p, frame, layout);
    }
    m_composedValid = true;
    m_composedKey = cursors;
    m_composedVersion = m_layerVersion;
    painter.drawImage(0, 0, m_composed);
}

void CScopePlotRenderer::DrawOverlay(QPainter& p, const ScopePlotFrame& frame, const ScopeLayout& layout)
{
    DrawCursors(p, frame, layout);
    if (frame.zoomRect) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(scopeplot::ZoomColor(), 0, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(frame.zoomStart, frame.zoomEnd).normalized());
    }
}
