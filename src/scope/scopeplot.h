#pragma once
// The scope view's picture: layout of the plot, legend and read-outs, the mapping between data
// and pixels, the number texts, and a renderer that keeps the static layer (background, grid,
// labels, legend) and the curves' pixel polylines cached between repaints.
#include "scope/scopedata.h"
#include "scope/scopedecimate.h"
#include "scope/scopegeometry.h"

#include <QColor>
#include <QImage>
#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

// The colours, pens and fonts of the picture.
namespace scopeplot {
inline QColor BackgroundColor() { return QColor(25, 25, 25); }
inline QColor GridColor() { return QColor(100, 100, 100); }
inline QColor LabelColor() { return QColor(192, 192, 192); }
inline QColor LegendColor() { return QColor(255, 153, 51); }
inline QColor CursorColor() { return QColor(255, 153, 51); }
inline QColor TimeCaptionColor() { return QColor(255, 0, 0); }
inline QColor ZoomColor() { return QColor(255, 0, 0); }
// "Calibri" with a cell height of 22 pixels (axis labels); "Calibri" 12 pt (legend, read-outs,
// "Time(sec)"). A machine without Calibri uses Carlito, then the nearest font it has.
QFont LabelFont();
QFont LegendFont();

// Number texts, always with a "." whatever the locale: a value label is "%.6f" below 1 in
// magnitude, else "%.1f"; time labels and X read-outs "%.6f"; Y read-outs "%.3f".
QString ValueLabelText(double value);
// The nine value labels from top to bottom, all in one format: "%.6f" when every label is below 1
// in magnitude, else "%.1f" (the zero label of a wide range is "0.0", never "0.000000" or "-0.0").
std::array<QString, 9> ValueLabelTexts(double top, double bottom);
QString TimeLabelText(double time);
QString XReadoutText(double value);
QString YReadoutText(double value);
} // namespace scopeplot

// One picture's inputs.
struct ScopePlotFrame {
    QSize size;
    double xMin = 0.0, xMax = 1.0, yTop = 1.0, yBottom = -1.0;
    const ScopeLists* lists = nullptr;
    std::array<uint64_t, 4> revision{};
    std::array<bool, 4> visible{};
    std::array<QColor, 4> color;
    bool cursorsVisible = false;
    int cursorKind = 0;                       // 0 X, 1 Y, 2 both
    std::array<double, 4> cursorPixel{};      // X1, X2 (x), Y1, Y2 (y)
    std::array<double, 6> cursorValue{};      // X1, X2, X1−X2, Y1, Y2, Y1−Y2
    bool zoomRect = false;
    QPoint zoomStart, zoomEnd;
};

struct ScopePlacedText;
struct ScopeLegendPlan;

// An RGB32 image sized anew over the same memory while that is large enough and no copy of the
// image is still about: a window resized by a few pixels then takes no fresh pages. Its pixels
// are undefined after a change of size.
class CScopeLayerImage : public QImage {
public:
    void Fit(QSize size);

private:
    std::shared_ptr<std::vector<quint32>> m_pixels;
};

class CScopePlotRenderer {
public:
    CScopePlotRenderer();
    ~CScopePlotRenderer();
    void Render(QPainter& painter, const ScopePlotFrame& frame);
    // Every text and swatch of the last picture with the pixels it covers (labels, legend,
    // read-outs while the cursors are shown).
    std::vector<ScopePlacedText> Texts() const;
    // Forgets the caches (the next picture builds everything again).
    void Invalidate();
    // Starts reducing, on threads of its own, the curves a restore to frame will draw (frame: the
    // revisions of the record's full lists, lists, and the ranges a restore comes back to, at the
    // picture's size) for the channels shown whose curves are not kept already; one running for
    // other lists, ranges or size is stopped first, one that finished hands its curves over.
    // Nothing is drawn. The next picture of that frame waits for the reduction and draws its
    // curves; any other picture takes them over once it finished. Returns whether it runs.
    bool PrepareKept(const ScopePlotFrame& frame, std::shared_ptr<const ScopeLists> lists);
    // True while a reduction started by PrepareKept runs.
    bool PreparingKept() const;
    // Stops a running reduction and forgets it (and its curves).
    void StopPreparing();

    // The picture is kept in layers: the static one (background, grid, labels, legend), the curve
    // layer over it (rebuilt when the size, a range, the colours, the channels shown or a curve
    // other than by appending change; appended points are drawn into it where they fall) and the
    // cursors, read-outs and zoom rectangle over that. A repaint with nothing changed is one copy.
    // Counts for tests: curve layers built whole, and updated where points were appended.
    int CurveLayerBuilds() const { return m_layerBuilds; }
    int CurveLayerUpdates() const { return m_layerUpdates; }
    // Points the curves took from the lists since the renderer was made.
    std::size_t PointsTaken() const { return m_pointsTaken; }

    // A curve with more points than twice the plot width is drawn from the extremes per pixel
    // column and run; when that still leaves more than kCoverageFactor vertices per column (sweeps
    // lying over each other), from the rows its segments cross per column. Exposed for tests:
    // the polyline of the closed columns for channel ch (empty once it went into the coverage).
    static constexpr int kCoverageFactor = 16;
    const QPolygon& CurvePolyline(int ch) const
    {
        return m_curve[ch].decimated ? m_curve[ch].reduction.Committed() : m_curve[ch].poly;
    }
    bool CurveDecimated(int ch) const { return m_curve[ch].decimated; }
    bool CurveCovered(int ch) const { return m_curve[ch].decimated && m_curve[ch].reduction.Covered(); }
    const CScopeColumnCoverage& CurveCoverage(int ch) const { return m_curve[ch].reduction.Coverage(); }
    // Tests and benchmarks: draw every point, never the extremes per column.
    void SetDecimation(bool on) { m_decimation = on; Invalidate(); }
    // Tests: the grid and legend drawn anew with every static layer, never kept apart.
    void SetBaseCache(bool on) { m_baseCache = on; Invalidate(); }
    // Tests: the curve layer drawn in bands of rows, one a thread, whatever the number of
    // segments (0: as many bands as threads once there are enough segments to share).
    void SetCurveBands(int bands) { m_forcedBands = bands; Invalidate(); }
    // Tests: every segment drawn with the pen, none filled as a column's rectangle.
    void SetColumnFill(bool on) { m_fillColumns = on; Invalidate(); }

private:
    struct Key {
        QSize size;
        double xMin = 0, xMax = 0, yTop = 0, yBottom = 0;
        bool operator==(const Key& o) const
        {
            return size == o.size && xMin == o.xMin && xMax == o.xMax && yTop == o.yTop && yBottom == o.yBottom;
        }
    };
    struct Curve {
        bool valid = false;
        Key key;
        uint64_t revision = 0;
        std::size_t consumed = 0;
        double lastT = 0, lastV = 0;
        bool decimated = false;
        QPolygon poly;                  // every point, when not decimated
        CScopeCurveReduction reduction;  // when decimated
        bool Covered() const { return decimated && reduction.Covered(); }
    };

    // Draws the background, grid, label bands and legend into target (sized to the frame) and
    // keeps the legend's texts.
    void BuildBaseLayer(const ScopePlotFrame& frame, const ScopeLayout& layout, CScopeLayerImage& target);
    // Draws the static layer into target (sized to the frame) and keeps its texts and key.
    void BuildStaticLayer(const ScopePlotFrame& frame, const ScopeLayout& layout, const ScopeMapping& map,
                          CScopeLayerImage& target);
    // The static layer as an image of its own (drawn when it is not current).
    const QImage& StaticImage(const ScopePlotFrame& frame, const ScopeLayout& layout, const ScopeMapping& map);
    enum class CurveChange { None, Appended, Rebuilt };
    // Points the curves shown have not taken yet; from kParallelPoints on, each channel's curve is
    // updated on a thread of its own.
    static constexpr std::size_t kParallelPoints = 65536;
    std::size_t NewPoints(const ScopePlotFrame& frame, const Key& key, const ScopeLayout& layout) const;
    // Whether c holds a start of channel ch's lists as the frame has them (what follows is
    // appended), drawn at key.
    bool Continues(const Curve& c, int ch, const ScopePlotFrame& frame, const Key& key, const ScopeLayout& layout) const;
    // The curve channel ch continues: its own, or the one kept from before its lists last changed
    // (nullptr: neither).
    const Curve* Continued(int ch, const ScopePlotFrame& frame, const Key& key, const ScopeLayout& layout) const;
    // Takes channel ch's new points; a long run of them is reduced in up to pieces parts on
    // pool's threads.
    CurveChange UpdateCurve(int ch, const ScopePlotFrame& frame, const Key& key, const ScopeLayout& layout,
                            const ScopeMapping& map, int pieces = 1, CScopeTaskPool* pool = nullptr);
    // c anew for channel ch's lists of frame at key (no point taken).
    void StartCurve(Curve& c, int ch, const ScopePlotFrame& frame, const Key& key, const ScopeLayout& layout) const;
    // c takes channel ch's points up to end (a curve that took none from index, when it has one
    // and the points stay vertices); true when its coverage began with them.
    bool TakePoints(Curve& c, int ch, const ScopePlotFrame& frame, std::size_t end, const ScopeLayout& layout,
                    const ScopeMapping& map, int pieces = 1, CScopeTaskPool* pool = nullptr,
                    const CScopeSortedIndex* index = nullptr);
    // Each channel's lists indexed while their times never fall (kept while only appended to): a
    // curve drawn anew (new ranges, a new size) finds its columns' extremes there.
    struct SortedLists {
        uint64_t revision = 0;
        std::size_t seen = 0;
        double lastT = 0, lastV = 0;
        CScopeSortedIndex index;
    };
    static constexpr std::size_t kSortedIndexPoints = 16384;
    SortedLists m_sorted[4];
    // Channel ch's index over its n points of frame; nullptr when the times fall somewhere.
    const CScopeSortedIndex* SortedIndexOf(int ch, const ScopePlotFrame& frame, std::size_t n);
    // The vertices drawn as lines for channel ch (all of them, or what follows the coverage).
    void CurveVertices(int ch, const ScopeMapping& map, QPolygon& out) const;
    // Draws the visible curves; with a non-empty only, just what may reach into it.
    // painter paints on target (an RGB32 image).
    void DrawCurves(QPainter& painter, QImage& target, const ScopePlotFrame& frame, const ScopeLayout& layout,
                    const ScopeMapping& map, const QRect& only);
    struct CurveBuffers {
        QVector<QPoint> segments;  // the polyline as point pairs, for drawing
        std::vector<ScopeColumnRun> runs;
        std::vector<uint64_t> ink, cells;  // a coverage's inked pixels and its cells, rows of bits
    };
    // The vertices drawn of each visible channel and what they reach (m_vertices, m_drawnFixed,
    // m_drawnTail).
    void PrepareCurves(const ScopePlotFrame& frame, const ScopeMapping& map);
    // Paints the prepared curves on target (painter paints on it); with a non-empty only, just
    // what may reach into it, and clipped to it when clipToOnly (else to the plot). Safe on
    // several threads at once, each with a target and buffers of its own.
    void PaintCurves(QPainter& painter, QImage& target, const ScopePlotFrame& frame, const ScopeLayout& layout,
                     const QRect& only, bool clipToOnly, CurveBuffers& buffers) const;
    // The prepared curves drawn into the curve layer in bands of rows, one a thread.
    static constexpr int kMaxBands = 8;
    static constexpr int kAutoBands = 4;  // at most, unless a test asks for more
    static constexpr int kBandMargin = 8;
    static constexpr std::size_t kBandSegments = 2048;
    int CurveBands(const ScopePlotFrame& frame, const ScopeLayout& layout) const;
    void DrawCurvesInBands(const ScopePlotFrame& frame, const ScopeLayout& layout, int bands);
    std::array<CurveBuffers, kMaxBands> m_buffers;
    int m_forcedBands = 0;
    bool m_fillColumns = true;
    std::array<CScopeLayerImage, kMaxBands> m_bandImage;
    // staticChanged: the static layer is drawn anew, straight into the curve layer.
    void BuildCurveLayer(const ScopePlotFrame& frame, const ScopeLayout& layout, const ScopeMapping& map,
                         bool staticChanged);
    // The part of the curve layer that the channels in changed reach since the last drawing.
    void UpdateCurveLayer(const ScopePlotFrame& frame, const ScopeLayout& layout, const ScopeMapping& map,
                          const std::array<bool, 4>& changed);
    void DrawCursors(QPainter& painter, const ScopePlotFrame& frame, const ScopeLayout& layout);
    // Cursors, read-outs and the zoom rectangle.
    void DrawOverlay(QPainter& painter, const ScopePlotFrame& frame, const ScopeLayout& layout);

    CScopeLayerImage m_static;
    CScopeLayerImage m_base;  // the static layer without the axis labels
    bool m_baseValid = false;
    bool m_baseCache = true;
    std::array<QRgb, 4> m_baseColors{};
    QSize m_baseWanted;  // of the last static layer drawn
    std::array<QRgb, 4> m_baseWantedColors{};
    std::vector<ScopePlacedText> m_legendTexts;
    std::vector<ScopePlacedText> m_staticTexts;
    std::vector<ScopePlacedText> m_readoutTexts;
    std::unique_ptr<ScopeLegendPlan> m_plan;  // for the size in m_plan->size
    const ScopeLegendPlan& Plan(const ScopeLayout& layout);
    Key m_staticKey;
    std::array<QRgb, 4> m_staticColors{};
    bool m_staticValid = false;         // m_staticKey and the texts are those of the current frame
    bool m_staticImageCurrent = false;  // m_static holds that picture
    Curve m_curve[4];
    // Each channel's curve from before its lists last changed, when it took many points: lists
    // that come back (a restore after a zoom) are drawn from it without reducing them again.
    static constexpr std::size_t kKeptPoints = 65536;
    Curve m_kept[4];
    // The curves of a restore reduced on threads of their own (PrepareKept), a slice of a
    // channel's points at a time (a stop waits for one slice at most).
    struct Preparation;
    static constexpr std::size_t kPrepareSlicePoints = 32768;
    std::unique_ptr<Preparation> m_preparation;
    void RunPreparation(Preparation& p);
    // A finished reduction hands its curves to m_kept; a running one is waited for first when the
    // picture of frame at key draws its curves (never without a frame).
    void SettlePreparation(const ScopePlotFrame* frame, const Key* key);
    bool m_decimation = true;
    // What the curve layer holds of each channel: the vertices drawn, of which the first
    // m_drawnFixed stay as they are while points are appended; the rest (an open column, the
    // newest points) lie in m_drawnTail.
    QPolygon m_vertices[4];
    int m_drawnFixed[4] = {};
    QRect m_drawnTail[4];

    CScopeLayerImage m_layer;  // static layer and curves
    CScopeLayerImage m_scratch;  // where appended parts of the curve layer are drawn first
    bool m_layerValid = false;
    std::array<bool, 4> m_layerVisible{};
    uint64_t m_layerVersion = 0;
    int m_layerBuilds = 0;
    int m_layerUpdates = 0;
    std::atomic<std::size_t> m_pointsTaken{0};  // the channels are taken side by side

    // The curve layer with cursors, read-outs and zoom rectangle.
    struct CursorKey {
        bool cursorsVisible = false;
        int cursorKind = 0;
        std::array<double, 4> cursorPixel{};
        std::array<double, 6> cursorValue{};
        bool zoomRect = false;
        QPoint zoomStart, zoomEnd;
        bool operator==(const CursorKey&) const = default;
    };
    CScopeLayerImage m_composed;
    bool m_composedValid = false;
    CursorKey m_composedKey;
    uint64_t m_composedVersion = 0;
    // What the last paint showed (layer version and cursors), to tell an expose from a change.
    uint64_t m_paintedVersion = ~uint64_t{0};
    CursorKey m_paintedKey;
};
