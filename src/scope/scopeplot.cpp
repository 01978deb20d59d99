#include "scope/scopeplot.h"
#include "scope/scopetexts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

// ---- Layout -------------------------------------------------------------------------------------

ScopeLayout ScopeLayout::For(QSize client)
{
    ScopeLayout l;
    l.client = client;
    l.left = 80;
    l.top = 40;
    l.right = client.width() - 35;
    l.bottom = client.height() - 100;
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
    return {y0 - 4 * H / 8, y0 - 3 * H / 8, y0 - 2 * H / 8, y0 - H / 8, y0,
            y0 + H / 8,     y0 + 2 * H / 8, y0 + 3 * H / 8, bottom - 1};
}

std::array<int, 9> ScopeLayout::VerticalGridX() const
{
    std::array<int, 9> x{};
    x[0] = left;
    for (int k = 1; k <= 7; ++k)
        x[k] = left + k * W / 8;
    x[8] = right - 1;
    return x;
}

QRect ScopeLayout::LegendBox(Box box) const
{
    // GDI-style rectangle to QRect.
    auto rect = [](int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); };
    const int row1Top = bottom + 30, row1Bottom = bottom + 60;
    const int row2Top = bottom + 60, row2Bottom = bottom + 90;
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
    case BOX_COUNT: break;
    }
    return QRect();
}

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

// ---- Mapping ------------------------------------------------------------------------------------

ScopeMapping::ScopeMapping(const ScopeLayout& layout, double xMin, double xMax, double yTop, double yBottom)
    : m_layout(layout)
{
    const ScopeXRange x = SafeXRange(xMin, xMax);
    const ScopeYRange y = SafeYRange(yTop, yBottom);
    m_xMin = x.min;
    m_xMax = x.max;
    m_yTop = y.top;
    m_yBottom = y.bottom;
}

namespace {
int TruncatePixel(double p)
{
    constexpr double limit = 16777216.0;  // far outside any plot; keeps the conversion defined
    if (!(p > -limit))
        return -16777216;
    if (p > limit)
        return 16777216;
    return static_cast<int>(p);
}
} // namespace

int ScopeMapping::X(double t) const
{
    return TruncatePixel(m_layout.left + m_layout.W * (t - m_xMin) / (m_xMax - m_xMin));
}

int ScopeMapping::Y(double v) const
{
    return TruncatePixel(m_layout.top + m_layout.H * (m_yTop - v) / (m_yTop - m_yBottom));
}

double ScopeMapping::T(double x) const
{
    const double w = m_layout.W > 0 ? m_layout.W : 1;
    return m_xMin + (x - kScopeMarginLeft) / w * (m_xMax - m_xMin);
}

double ScopeMapping::V(double y) const
{
    const double h = m_layout.H > 0 ? m_layout.H : 1;
    return m_yTop - (y - kScopeMarginTop) / h * (m_yTop - m_yBottom);
}

// ---- Renderer -----------------------------------------------------------------------------------

CScopePlotRenderer::CScopePlotRenderer() = default;
CScopePlotRenderer::~CScopePlotRenderer() = default;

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
    m_staticValid = false;
    for (Curve& c : m_curve)
        c.valid = false;
}

void CScopePlotRenderer::BuildStaticLayer(const ScopePlotFrame& frame, const ScopeLayout& l, const ScopeMapping& map)
{
    using namespace scopeplot;
    m_static = QPixmap(frame.size);
    m_static.setDevicePixelRatio(1.0);
    QPainter p(&m_static);
    const QColor background = BackgroundColor();
    p.fillRect(QRect(QPoint(0, 0), frame.size), background);
    p.fillRect(l.Background(), background);
    p.fillRect(l.Plot(), background);

    // Grid: borders, middle line, quarter lines; it does not follow the data.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(GridColor(), 0));
    for (int y : l.HorizontalGridY())
        p.drawLine(l.left, y, l.right - 1, y);
    for (int x : l.VerticalGridX())
        p.drawLine(x, l.top, x, l.bottom - 1);

    // Axis labels and legend.
    p.fillRect(l.ValueLabelBand(), background);
    p.fillRect(l.TimeLabelBand(), background);
    const ScopeLegendPlan& plan = Plan(l);
    for (int b = 0; b < ScopeLayout::BOX_COUNT; ++b)
        p.fillRect(plan.box[b], background);
    m_staticTexts = scopetexts::AxisLabels(l, map);
    const std::size_t labelCount = m_staticTexts.size();
    const std::vector<ScopePlacedText> legend = scopetexts::Legend(l, plan);
    m_staticTexts.insert(m_staticTexts.end(), legend.begin(), legend.end());
    int swatch = 0;
    for (std::size_t i = 0; i < m_staticTexts.size(); ++i) {
        const ScopePlacedText& t = m_staticTexts[i];
        if (t.text.isEmpty()) {
            p.fillRect(t.rect, frame.color[swatch++ % 4]);
            continue;
        }
        p.setFont(t.font);
        p.setPen(i < labelCount ? LabelColor() : t.text == QLatin1String("Time(sec)") ? TimeCaptionColor() : LegendColor());
        p.drawText(t.origin, t.text);
    }
    p.end();

    m_staticKey = Key{frame.size, map.XMin(), map.XMax(), map.YTop(), map.YBottom()};
    for (int ch = 0; ch < 4; ++ch)
        m_staticColors[ch] = frame.color[ch].rgba();
    m_staticValid = true;
}

void CScopePlotRenderer::AddPoint(Curve& c, double t, double v, const ScopeMapping& map)
{
    // Times between the column's first and tSafe, in order, map to the column (the mapping never
    // decreases); any other time is mapped exactly.
    bool same = c.open && t >= c.tPrev && t <= c.tSafe;
    int x = c.column;
    if (!same) {
        x = map.X(t);
        same = c.open && x == c.column;
    }
    c.tPrev = t;
    if (same) {
        c.vLast = v;
        if (v > c.vMax) {
            c.vMax = v;
            c.maxAfterMin = true;
        } else if (v < c.vMin) {
            c.vMin = v;
            c.maxAfterMin = false;
        }
        return;
    }
    if (c.open)
        CloseColumn(c, map, c.poly);
    c.open = true;
    c.column = x;
    c.vFirst = c.vLast = c.vMin = c.vMax = v;
    c.maxAfterMin = false;
    // The last time that still maps to this column, found from the inverse and checked exactly.
    double safe = map.XMin() + (x + 1.0 - map.Left()) * (map.XMax() - map.XMin()) / map.Width();
    for (int attempt = 0; attempt < 4 && map.X(safe) > x; ++attempt)
        safe -= (std::fabs(safe) + 1e-300) * 1e-12;
    c.tSafe = map.X(safe) == x ? safe : t;
}

void CScopePlotRenderer::CloseColumn(const Curve& c, const ScopeMapping& map, QPolygon& out)
{
    // First, the two extremes in the order they came, last: the same pixels as every point.
    auto put = [&out, &c](int y) {
        const QPoint p(c.column, y);
        if (out.isEmpty() || out.last() != p)
            out.append(p);
    };
    put(map.Y(c.vFirst));
    if (c.maxAfterMin) {
        put(map.Y(c.vMin));
        put(map.Y(c.vMax));
    } else {
        put(map.Y(c.vMax));
        put(map.Y(c.vMin));
    }
    put(map.Y(c.vLast));
}

void CScopePlotRenderer::UpdateCurve(int ch, const ScopePlotFrame& frame, const Key& key, const ScopeMapping& map,
                                     int threshold)
{
    Curve& c = m_curve[ch];
    const std::vector<double>& t = frame.lists->Time[ch];
    const std::vector<double>& v = frame.lists->Value[ch];
    const std::size_t n = std::min(t.size(), v.size());
    const bool decimate = m_decimation && n > static_cast<std::size_t>(threshold);
    const bool appendOnly = c.valid && c.key == key && c.revision == frame.revision[ch] && n >= c.consumed &&
                            c.decimated == decimate &&
                            (c.consumed == 0 || (t[c.consumed - 1] == c.lastT && v[c.consumed - 1] == c.lastV));
    if (!appendOnly) {
        c.valid = true;
        c.key = key;
        c.revision = frame.revision[ch];
        c.consumed = 0;
        c.decimated = decimate;
        c.open = false;
        c.poly.clear();
        c.poly.reserve(static_cast<int>(decimate ? std::min<std::size_t>(n, 4 * static_cast<std::size_t>(threshold) + 8) : n));
    }
    if (c.decimated) {
        for (std::size_t i = c.consumed; i < n; ++i)
            AddPoint(c, t[i], v[i], map);
    } else {
        for (std::size_t i = c.consumed; i < n; ++i)
            c.poly.append(QPoint(map.X(t[i]), map.Y(v[i])));
    }
    c.consumed = n;
    if (n > 0) {
        c.lastT = t[n - 1];
        c.lastV = v[n - 1];
    }
}

void CScopePlotRenderer::DrawCurves(QPainter& p, const ScopePlotFrame& frame, const ScopeLayout& l, const ScopeMapping& map)
{
    p.save();
    p.setClipRect(l.Plot());
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int ch = 0; ch < 4; ++ch) {
        if (!frame.visible[ch])
            continue;
        Curve& c = m_curve[ch];
        const int committed = c.poly.size();
        if (c.decimated && c.open)
            CloseColumn(c, map, c.poly);
        if (c.poly.size() >= 2) {
            // Drawn as separate segments: the raster engine fills wide lines without joins far
            // faster, and the square caps close the corners.
            m_segments.resize(2 * (c.poly.size() - 1));
            for (int i = 0; i + 1 < c.poly.size(); ++i) {
                m_segments[2 * i] = c.poly[i];
                m_segments[2 * i + 1] = c.poly[i + 1];
            }
            p.setPen(QPen(frame.color[ch], 2, Qt::SolidLine, Qt::SquareCap));
            p.drawLines(m_segments.constData(), c.poly.size() - 1);
        }
        c.poly.resize(committed);
    }
    p.restore();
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
    bool colorsSame = true;
    for (int ch = 0; ch < 4; ++ch)
        colorsSame = colorsSame && m_staticColors[ch] == frame.color[ch].rgba();
    if (!m_staticValid || !(m_staticKey == key) || !colorsSame)
        BuildStaticLayer(frame, layout, map);
    painter.drawPixmap(0, 0, m_static);

    if (frame.lists && layout.W > 0 && layout.H > 0) {
        for (int ch = 0; ch < 4; ++ch)
            if (frame.visible[ch])
                UpdateCurve(ch, frame, key, map, 2 * layout.W);
        DrawCurves(painter, frame, layout, map);
    }
    DrawCursors(painter, frame, layout);
    if (frame.zoomRect) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(scopeplot::ZoomColor(), 0, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(frame.zoomStart, frame.zoomEnd).normalized());
    }
}
