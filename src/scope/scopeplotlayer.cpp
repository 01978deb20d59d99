// The curve layer: the static layer with the curves drawn over it, whole (in bands of rows on
// threads of their own once there is enough to share) or where appended points fall.
#include "scope/scopeplot.h"
#include "platform/cpu.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <bit>
#include <cstring>
#include <latch>
#include <thread>
#include <utility>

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
