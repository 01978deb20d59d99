#include "scope/scopeplot.h"
#include "platform/cpu.h"
#include "scope/scopetexts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <latch>
#include <thread>
#include <utility>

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

struct CScopePlotRenderer::Preparation {
    Preparation(const ScopePlotFrame& f, std::shared_ptr<const ScopeLists> shared, const Key& k, const ScopeLayout& l,
                const ScopeMapping& m)
        : frame(f), lists(std::move(shared)), key(k), layout(l), map(m)
    {
        frame.lists = lists.get();
    }
    ScopePlotFrame frame;
    std::shared_ptr<const ScopeLists> lists;  // frame.lists; the record changes only a copy of its own
    Key key;
    ScopeLayout layout;
    ScopeMapping map;
    std::array<bool, 4> wanted{};
    Curve curves[4];
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::thread thread;  // last: joined before the rest goes
};

CScopePlotRenderer::CScopePlotRenderer() = default;
CScopePlotRenderer::~CScopePlotRenderer() { StopPreparing(); }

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

bool CScopePlotRenderer::Continues(const Curve& c, int ch, const ScopePlotFrame& frame, const Key& key,
                                   const ScopeLayout& layout) const
{
    const std::vector<double>& t = frame.lists->Time[ch];
    const std::vector<double>& v = frame.lists->Value[ch];
    const std::size_t n = std::min(t.size(), v.size());
    const bool decimate = m_decimation && n > static_cast<std::size_t>(2 * layout.W);
    return c.valid && c.key == key && c.revision == frame.revision[ch] && n >= c.consumed && c.decimated == decimate &&
           (c.consumed == 0 || (t[c.consumed - 1] == c.lastT && v[c.consumed - 1] == c.lastV));
}

const CScopePlotRenderer::Curve* CScopePlotRenderer::Continued(int ch, const ScopePlotFrame& frame, const Key& key,
                                                               const ScopeLayout& layout) const
{
    if (Continues(m_curve[ch], ch, frame, key, layout))
        return &m_curve[ch];
    // The kept curve serves lists that changed back, and lists whose own curve no longer fits
    // (a curve of lists that were a short start of these, not decimated).
    if (Continues(m_kept[ch], ch, frame, key, layout))
        return &m_kept[ch];
    return nullptr;
}

std::size_t CScopePlotRenderer::NewPoints(const ScopePlotFrame& frame, const Key& key, const ScopeLayout& layout) const
{
    std::size_t total = 0;
    for (int ch = 0; ch < 4; ++ch) {
        if (!frame.visible[ch])
            continue;
        const std::size_t n = std::min(frame.lists->Time[ch].size(), frame.lists->Value[ch].size());
        const Curve* c = Continued(ch, frame, key, layout);
        const std::size_t kept = c ? c->consumed : 0;
        total += n > kept ? n - kept : 0;
    }
    return total;
}

void CScopePlotRenderer::StartCurve(Curve& c, int ch, const ScopePlotFrame& frame, const Key& key,
                                    const ScopeLayout& layout) const
{
    const std::size_t n = std::min(frame.lists->Time[ch].size(), frame.lists->Value[ch].size());
    const bool decimate = m_decimation && n > static_cast<std::size_t>(2 * layout.W);
    c.valid = true;
    c.key = key;
    c.revision = frame.revision[ch];
    c.consumed = 0;
    c.decimated = decimate;
    c.reduction.Reset();
    c.poly.clear();
    if (!decimate)
        c.poly.reserve(static_cast<int>(n));
}

bool CScopePlotRenderer::TakePoints(Curve& c, int ch, const ScopePlotFrame& frame, std::size_t end,
                                    const ScopeLayout& layout, const ScopeMapping& map, int pieces, CScopeTaskPool* pool,
                                    const CScopeSortedIndex* index)
{
    const std::vector<double>& t = frame.lists->Time[ch];
    const std::vector<double>& v = frame.lists->Value[ch];
    bool began = false;
    if (c.decimated) {
        const int threshold = kCoverageFactor * layout.W;
        if (!(c.consumed == 0 && index && c.reduction.AddSorted(t.data(), v.data(), end, map, threshold, *index)))
            began = c.reduction.Add(t.data() + c.consumed, v.data() + c.consumed, end - c.consumed, map, layout,
                                    threshold, pieces, pool);
    } else {
        for (std::size_t i = c.consumed; i < end; ++i)
            c.poly.append(QPoint(map.X(t[i]), map.Y(v[i])));
    }
    m_pointsTaken += end - c.consumed;
    c.consumed = end;
    if (end > 0) {
        c.lastT = t[end - 1];
        c.lastV = v[end - 1];
    }
    return began;
}

CScopePlotRenderer::CurveChange CScopePlotRenderer::UpdateCurve(int ch, const ScopePlotFrame& frame, const Key& key,
                                                                const ScopeLayout& layout, const ScopeMapping& map,
                                                                int pieces, CScopeTaskPool* pool)
{
    Curve& c = m_curve[ch];
    const std::size_t n = std::min(frame.lists->Time[ch].size(), frame.lists->Value[ch].size());
    const Curve* continued = Continued(ch, frame, key, layout);
    const bool listsChanged = !c.valid || c.revision != frame.revision[ch];
    if (continued == &m_kept[ch]) {
        std::swap(c, m_kept[ch]);  // the lists came back; the curve they replaced is kept
    } else if (!continued) {
        // A curve of many points is kept when its lists change (they may come back).
        if (listsChanged && c.valid && c.consumed >= kKeptPoints)
            std::swap(c, m_kept[ch]);
        StartCurve(c, ch, frame, key, layout);
    }
    CurveChange change = !continued || continued != &m_curve[ch] ? CurveChange::Rebuilt
                         : n > c.consumed                        ? CurveChange::Appended
                                                                 : CurveChange::None;
    // A long curve drawn anew finds its columns' extremes in the index of its lists.
    const CScopeSortedIndex* index =
        c.decimated && c.consumed == 0 && n >= kSortedIndexPoints ? SortedIndexOf(ch, frame, n) : nullptr;
    if (TakePoints(c, ch, frame, n, layout, map, pieces, pool, index))
        change = CurveChange::Rebuilt;
    return change;
}

const CScopeSortedIndex* CScopePlotRenderer::SortedIndexOf(int ch, const ScopePlotFrame& frame, std::size_t n)
{
    SortedLists& s = m_sorted[ch];
    const std::vector<double>& t = frame.lists->Time[ch];
    const std::vector<double>& v = frame.lists->Value[ch];
    const bool appended = s.revision == frame.revision[ch] && s.seen <= n &&
                          (s.seen == 0 || (t[s.seen - 1] == s.lastT && v[s.seen - 1] == s.lastV));
    if (!appended) {
        s.index.Reset();
        s.revision = frame.revision[ch];
    }
    s.index.Extend(t.data(), v.data(), n);
    s.seen = n;
    if (n > 0) {
        s.lastT = t[n - 1];
        s.lastV = v[n - 1];
    }
    return s.index.Usable() ? &s.index : nullptr;
}

bool CScopePlotRenderer::PrepareKept(const ScopePlotFrame& frame, std::shared_ptr<const ScopeLists> lists)
{
    SettlePreparation(nullptr, nullptr);  // a finished one hands its curves over
    if (frame.size.isEmpty() || !lists)
        return false;
    const ScopeLayout layout = ScopeLayout::For(frame.size);
    if (layout.W <= 0 || layout.H <= 0)
        return false;
    const ScopeMapping map(layout, frame.xMin, frame.xMax, frame.yTop, frame.yBottom);
    const Key key{frame.size, map.XMin(), map.XMax(), map.YTop(), map.YBottom()};
    ScopePlotFrame f = frame;
    f.lists = lists.get();
    std::array<bool, 4> wanted{};
    for (int ch = 0; ch < 4; ++ch) {
        const std::size_t n = std::min(f.lists->Time[ch].size(), f.lists->Value[ch].size());
        // Short lists are soon reduced; lists the picture shows now need no other curve.
        if (!f.visible[ch] || n < kKeptPoints || Continues(m_curve[ch], ch, f, key, layout))
            continue;
        wanted[ch] = !Continues(m_kept[ch], ch, f, key, layout) || m_kept[ch].consumed < n;
    }
    if (m_preparation) {
        const Preparation& p = *m_preparation;
        if (p.lists == lists && p.key == key && p.frame.revision == f.revision && p.wanted == wanted)
            return true;  // running (a finished one was settled above)
        StopPreparing();
    }
    if (std::find(wanted.begin(), wanted.end(), true) == wanted.end())
        return false;
    m_preparation = std::make_unique<Preparation>(f, std::move(lists), key, layout, map);
    Preparation& p = *m_preparation;
    p.wanted = wanted;
    for (int ch = 0; ch < 4; ++ch) {
        if (!wanted[ch])
            continue;
        if (Continues(m_kept[ch], ch, f, key, layout)) {
            p.curves[ch] = m_kept[ch];  // the rest of lists that grew
        } else {
            // The kept curve is replaced once the reduction is done: its buffers serve it (fresh
            // memory costs a page fault every few kilobytes, on some machines dearly).
            p.curves[ch] = std::exchange(m_kept[ch], Curve{});
            StartCurve(p.curves[ch], ch, p.frame, key, layout);
        }
    }
    p.thread = std::thread([this, &p] { RunPreparation(p); });
    return true;
}

bool CScopePlotRenderer::PreparingKept() const
{
    return m_preparation && !m_preparation->done.load(std::memory_order_acquire);
}

void CScopePlotRenderer::StopPreparing()
{
    if (!m_preparation)
        return;
    m_preparation->stop = true;
    if (m_preparation->thread.joinable())
        m_preparation->thread.join();
    m_preparation.reset();
}

void CScopePlotRenderer::RunPreparation(Preparation& p)
{
    // The channels side by side on a thread a usable core; each takes its points a slice at a
    // time, as a picture would take them when they were appended.
    std::vector<int> channels;
    for (int ch = 0; ch < 4; ++ch)
        if (p.wanted[ch])
            channels.push_back(ch);
    // The pool's helpers are kept from one restore to the next: a thread that ran before wakes on
    // an idle core at once, where a new one often starts beside the thread that made it.
    static CScopeTaskPool pool(std::max(0, platform::UsableCores() - 1));
    pool.Run(channels.size(), [&](std::size_t k) {
        const int ch = channels[k];
        Curve& c = p.curves[ch];
        const std::size_t n = std::min(p.lists->Time[ch].size(), p.lists->Value[ch].size());
        while (c.consumed < n && !p.stop.load(std::memory_order_relaxed))
            TakePoints(c, ch, p.frame, std::min(n, c.consumed + kPrepareSlicePoints), p.layout, p.map);
    });
    p.done.store(true, std::memory_order_release);
}

void CScopePlotRenderer::SettlePreparation(const ScopePlotFrame* frame, const Key* key)
{
    if (!m_preparation)
        return;
    Preparation& p = *m_preparation;
    bool draws = false;
    for (int ch = 0; frame && ch < 4; ++ch)
        draws = draws || (p.wanted[ch] && frame->visible[ch] && p.key == *key && p.frame.revision[ch] == frame->revision[ch]);
    if (!draws && !p.done.load(std::memory_order_acquire))
        return;
    p.thread.join();
    for (int ch = 0; ch < 4; ++ch)
        if (p.wanted[ch])
            m_kept[ch] = std::move(p.curves[ch]);
    m_preparation.reset();
}

void CScopePlotRenderer::CurveVertices(int ch, const ScopeMapping& map, QPolygon& out) const
{
    const Curve& c = m_curve[ch];
    out.clear();
    if (c.decimated)
        c.reduction.AppendLines(out, map);
    else
        out = c.poly;
}

namespace {
constexpr int kRedrawMargin = 8;
// The pixels a 2 px line from a to b may reach.
QRect LineReach(QPoint a, QPoint b)
{
    return QRect(QPoint(std::min(a.x(), b.x()) - 2, std::min(a.y(), b.y()) - 2),
                 QPoint(std::max(a.x(), b.x()) + 2, std::max(a.y(), b.y()) + 2));
}
QRect VerticesReach(const QPolygon& poly, int from)
{
    QRect r;
    for (int i = std::max(0, from); i < poly.size(); ++i)
        r |= LineReach(poly[i], poly[i]);
    return r;
}
// What a 2 px line through each run's rows covers: its column and the one left of it, from a row
// above the first to the last (as filled rectangles x − 1, top − 1, 2 wide), inside clip, straight
// into an RGB32 image.
void FillRuns(QImage& image, const QRect& clip, const std::vector<ScopeColumnRun>& runs, QRgb color)
{
    if (clip.isEmpty())
        return;
    const QRgb pixel = 0xff000000u | color;
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (const ScopeColumnRun& r : runs) {
        const int x0 = std::max(r.x - 1, clip.left()), x1 = std::min(r.x, clip.right());
        const int y0 = std::max(r.top - 1, clip.top()), y1 = std::min(r.bottom, clip.bottom());
        if (x0 > x1 || y0 > y1)
            continue;
        uchar* row = bits + y0 * stride;
        for (int y = y0; y <= y1; ++y, row += stride) {
            QRgb* line = reinterpret_cast<QRgb*>(row);
            for (int x = x0; x <= x1; ++x)
                line[x] = pixel;
        }
    }
}
// The inked pixels of rows clip.top() … clip.bottom() (ink: words bits a row, bit i of word k
// pixel x0 + 64k + i, as CScopeColumnCoverage::InkRows gives them) inside clip, straight into an
// RGB32 image, a row's runs at a time.
void FillInk(QImage& image, const QRect& clip, int x0, const std::vector<uint64_t>& ink, int words, QRgb color)
{
    if (clip.isEmpty() || words == 0)
        return;
    const QRgb pixel = 0xff000000u | color;
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int y = clip.top(); y <= clip.bottom(); ++y) {
        const uint64_t* row = &ink[static_cast<std::size_t>(y - clip.top()) * words];
        QRgb* line = reinterpret_cast<QRgb*>(bits + y * stride);
        for (int k = 0; k < words; ++k) {
            uint64_t w = row[k];
            const int base = x0 + 64 * k;
            if (w == ~uint64_t{0} && base >= clip.left() && base + 63 <= clip.right()) {
                std::fill(line + base, line + base + 64, pixel);  // a run over the whole word
                continue;
            }
            while (w) {
                const int s = std::countr_zero(w);
                const int n = std::countr_one(w >> s);
                const int a = std::max(base + s, clip.left()), b = std::min(base + s + n - 1, clip.right());
                if (a <= b)
                    std::fill(line + a, line + b + 1, pixel);
                w = s + n >= 64 ? 0 : w & (~uint64_t{0} << (s + n));
            }
        }
    }
}
} // namespace

void CScopePlotRenderer::PrepareCurves(const ScopePlotFrame& frame, const ScopeMapping& map)
{
    for (int ch = 0; ch < 4; ++ch) {
        if (!frame.visible[ch])
            continue;
        QPolygon& v = m_vertices[ch];
        CurveVertices(ch, map, v);
        m_drawnFixed[ch] = m_curve[ch].Covered() ? 0 : std::max(0, static_cast<int>(CurvePolyline(ch).size()) - 1);
        m_drawnTail[ch] = VerticesReach(v, m_drawnFixed[ch]);
    }
}

void CScopePlotRenderer::PaintCurves(QPainter& p, QImage& target, const ScopePlotFrame& frame, const ScopeLayout& l,
                                     const QRect& only, bool clipToOnly, CurveBuffers& buffers) const
{
    // Lines are clipped to the plot alone unless told otherwise: a line cut by a clip may come out
    // a pixel apart anywhere along it.
    p.save();
    const QRect within = (only.isNull() ? l.Plot() : (only & l.Plot())) & target.rect();
    const QRect clip = clipToOnly ? within : l.Plot() & target.rect();
    p.setClipRect(clip);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int ch = 0; ch < 4; ++ch) {
        if (!frame.visible[ch])
            continue;
        const Curve& c = m_curve[ch];
        const QPolygon& v = m_vertices[ch];
        if (c.Covered()) {
            // A 2 px line through a column's rows covers that column and the one left of it, from
            // a row above the first to the last.
            const int left = only.isNull() ? l.left - 1 : std::max(l.left - 1, only.left());
            const int right = only.isNull() ? l.right : std::min(l.right, only.right() + 1);
            if (frame.color[ch].alpha() == 255 && target.format() == QImage::Format_RGB32) {
                // Row by row: the rows of pixels one after the other in memory.
                if (!within.isEmpty()) {
                    const int words = c.reduction.Coverage().InkRows(left, right, within.top(), within.bottom(), buffers.ink,
                                                                         buffers.cells);
                    FillInk(target, within, left - 1, buffers.ink, words, frame.color[ch].rgb());
                }
            } else {
                buffers.runs.clear();
                c.reduction.Coverage().AppendRuns(left, right, buffers.runs);
                for (const ScopeColumnRun& r : buffers.runs)
                    p.fillRect(QRect(r.x - 1, r.top - 1, 2, r.bottom - r.top + 2), frame.color[ch]);
            }
        }
        if (v.size() < 2)
            continue;
        // Drawn as separate segments: the raster engine fills wide lines without joins far
        // faster, and the square caps close the corners. The segments that follow each other in
        // one column (a column's extremes) are the rectangle the pen draws over all their rows,
        // filled straight into the image.
        const bool fill = m_fillColumns && frame.color[ch].alpha() == 255 && target.format() == QImage::Format_RGB32;
        QVector<QPoint>& segments = buffers.segments;
        segments.resize(2 * (v.size() - 1));
        buffers.runs.clear();
        int count = 0;
        for (int i = 0; i + 1 < v.size(); ++i) {
            const QPoint a = v[i];
            if (fill && v[i + 1].x() == a.x()) {
                int top = std::min(a.y(), v[i + 1].y()), bottom = std::max(a.y(), v[i + 1].y());
                for (; i + 2 < v.size() && v[i + 2].x() == a.x(); ++i) {
                    top = std::min(top, v[i + 2].y());
                    bottom = std::max(bottom, v[i + 2].y());
                }
                if (only.isNull() || LineReach(QPoint(a.x(), top), QPoint(a.x(), bottom)).intersects(only))
                    buffers.runs.push_back({a.x(), top, bottom});
                continue;
            }
            if (!only.isNull() && !LineReach(a, v[i + 1]).intersects(only))
                continue;
            segments[2 * count] = a;
            segments[2 * count + 1] = v[i + 1];
            ++count;
        }
        FillRuns(target, clip, buffers.runs, frame.color[ch].rgb());
        if (count == 0)
            continue;
        p.setPen(QPen(frame.color[ch], 2, Qt::SolidLine, Qt::SquareCap));
        p.drawLines(segments.constData(), count);
    }
    p.restore();
}

void CScopePlotRenderer::DrawCurves(QPainter& p, QImage& target, const ScopePlotFrame& frame, const ScopeLayout& l,
                                    const ScopeMapping& map, const QRect& only)
{
    PrepareCurves(frame, map);
    PaintCurves(p, target, frame, l, only, true, m_buffers[0]);
}

int CScopePlotRenderer::CurveBands(const ScopePlotFrame& frame, const ScopeLayout& l) const
{
    // Drawn in bands of rows on threads of their own once there are enough segments to share.
    if (m_forcedBands > 0)
        return l.H >= m_forcedBands ? std::min(m_forcedBands, kMaxBands) : 1;
    std::size_t segments = 0;
    for (int ch = 0; ch < 4; ++ch)
        if (frame.visible[ch])
            segments += static_cast<std::size_t>(std::max(0, static_cast<int>(m_vertices[ch].size()) - 1)) +
                        (m_curve[ch].Covered() ? static_cast<std::size_t>(l.W) : 0);
    if (segments < kBandSegments || l.H < 4 * kBandMargin)
        return 1;
    return std::clamp(platform::UsableCores(), 1, kAutoBands);
}

void CScopePlotRenderer::DrawCurvesInBands(const ScopePlotFrame& frame, const ScopeLayout& l, int bands)
{
    // Band b's rows are drawn on an image of the picture's size over a copy of the layer's rows
    // (band 0 straight into the layer), with every segment that may reach them, clipped to the
    // plot as when drawn whole; the bands' rows are then copied into the layer.
    // Only the plot's columns change.
    const qsizetype left = static_cast<qsizetype>(std::max(0, l.left)) * 4;
    const std::size_t bytes = static_cast<std::size_t>(std::max(0, std::min(l.right, frame.size.width()) - std::max(0, l.left))) * 4;
    uchar* const layer = m_layer.bits();  // here, not on the threads (bits() counts a detach)
    const qsizetype layerStride = m_layer.bytesPerLine();
    auto rows = [&](int b) { return std::pair(l.top + l.H * b / bands, l.top + l.H * (b + 1) / bands); };
    auto reach = [&](int b) {
        const auto [y0, y1] = rows(b);
        return QRect(0, y0 - kBandMargin, frame.size.width(), y1 - y0 + 2 * kBandMargin);
    };
    std::array<uchar*, kMaxBands> bits{};
    std::array<qsizetype, kMaxBands> strides{};
    for (int b = 1; b < bands; ++b) {
        CScopeLayerImage& image = m_bandImage[b];
        image.Fit(frame.size);  // only the rows copied in below are read back
        bits[b] = image.bits();
        strides[b] = image.bytesPerLine();
    }
    // The threads take their rows before band 0 is drawn into the layer, and put them back once
    // it is drawn (band 0's lines may reach into their rows).
    std::latch copied(bands - 1), drawn(1);
    std::array<std::thread, kMaxBands> threads;
    for (int b = 1; b < bands; ++b) {
        threads[b] = std::thread([&, b] {
            const QRect r = reach(b) & QRect(QPoint(0, 0), frame.size);
            for (int y = r.top(); y <= r.bottom(); ++y)
                std::memcpy(bits[b] + y * strides[b] + left, layer + y * layerStride + left, bytes);
            copied.count_down();
            {
                QPainter p(&m_bandImage[b]);
                PaintCurves(p, m_bandImage[b], frame, l, reach(b), false, m_buffers[b]);
            }
            drawn.wait();
            const auto [y0, y1] = rows(b);
            for (int y = y0; y < y1; ++y)
                std::memcpy(layer + y * layerStride + left, bits[b] + y * strides[b] + left, bytes);
        });
    }
    copied.wait();
    {
        QPainter p(&m_layer);
        PaintCurves(p, m_layer, frame, l, reach(0), false, m_buffers[0]);
    }
    drawn.count_down();
    for (int b = 1; b < bands; ++b)
        threads[b].join();
}

const QImage& CScopePlotRenderer::StaticImage(const ScopePlotFrame& frame, const ScopeLayout& l, const ScopeMapping& map)
{
    if (!m_staticImageCurrent) {
        BuildStaticLayer(frame, l, map, m_static);
        m_staticImageCurrent = true;
    }
    return m_static;
}

void CScopePlotRenderer::BuildCurveLayer(const ScopePlotFrame& frame, const ScopeLayout& l, const ScopeMapping& map,
                                         bool staticChanged)
{
    m_layer.Fit(frame.size);
    if (staticChanged) {
        // Drawn straight into the layer; the static image follows when a partial redraw needs it.
        BuildStaticLayer(frame, l, map, m_layer);
        m_staticImageCurrent = false;
    } else {
        const QImage& image = StaticImage(frame, l, map);
        std::memcpy(m_layer.bits(), image.constBits(), static_cast<std::size_t>(image.sizeInBytes()));
    }
    for (Curve& c : m_curve)
        if (c.Covered())
            c.reduction.TakeDirty();
    if (frame.lists && l.W > 0 && l.H > 0) {
        PrepareCurves(frame, map);
        const int bands = CurveBands(frame, l);
        if (bands > 1) {
            DrawCurvesInBands(frame, l, bands);
        } else {
            QPainter p(&m_layer);
            PaintCurves(p, m_layer, frame, l, QRect(), true, m_buffers[0]);
        }
    }
    m_layerValid = true;
    m_layerVisible = frame.visible;
    ++m_layerVersion;
    ++m_layerBuilds;
}

void CScopePlotRenderer::UpdateCurveLayer(const ScopePlotFrame& frame, const ScopeLayout& l, const ScopeMapping& map,
                                          const std::array<bool, 4>& changed)
{
    // Where the changed curves were drawn last time and where their new vertices lie; there the
    // static layer and every curve are drawn again, in channel order.
    QRect dirty;
    QPolygon v;
    for (int ch = 0; ch < 4; ++ch) {
        if (!changed[ch] || !frame.visible[ch])
            continue;
        Curve& c = m_curve[ch];
        dirty |= m_drawnTail[ch];
        CurveVertices(ch, map, v);
        if (c.Covered()) {
            const QRect cells = c.reduction.TakeDirty();
            if (!cells.isEmpty())
                dirty |= cells.adjusted(-2, -2, 1, 1);
            dirty |= VerticesReach(v, 0);
        } else {
            dirty |= VerticesReach(v, m_drawnFixed[ch]);
        }
    }
    dirty &= l.Plot();
    if (dirty.isEmpty())
        return;
    // Lines cut by a clip may take a pixel more or less at the cut: the region is drawn with a
    // margin on a scratch image and only its inside copied.
    const QRect wide = dirty.adjusted(-kRedrawMargin, -kRedrawMargin, kRedrawMargin, kRedrawMargin) & l.Plot();
    m_scratch.Fit(m_layer.size());
    {
        QPainter p(&m_scratch);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(wide, StaticImage(frame, l, map), wide);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        DrawCurves(p, m_scratch, frame, l, map, wide);
    }
    QPainter p(&m_layer);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(dirty, m_scratch, dirty);
    ++m_layerVersion;
    ++m_layerUpdates;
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
