#pragma once
// The scope view's picture: layout of the plot, legend and read-outs, the mapping between data
// and pixels, the number texts, and a renderer that keeps the static layer (background, grid,
// labels, legend) and the curves' pixel polylines cached between repaints.
#include "scope/scopedata.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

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

constexpr int kScopeMarginLeft = 80;
constexpr int kScopeMarginTop = 40;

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

    // A curve with more points than twice the plot width is drawn from the extremes per pixel
    // column. Exposed for tests: the polyline that would be drawn for channel ch.
    const QPolygon& CurvePolyline(int ch) const { return m_curve[ch].poly; }
    bool CurveDecimated(int ch) const { return m_curve[ch].decimated; }
    // Tests and benchmarks: draw every point, never the extremes per column.
    void SetDecimation(bool on) { m_decimation = on; Invalidate(); }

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
        QPolygon poly;
        // The pixel column being collected (decimated curves), kept in data units: times up to
        // tSafe (taken in order) surely fall into this column.
        bool open = false;
        int column = 0;
        double tPrev = 0, tSafe = 0;
        double vFirst = 0, vLast = 0, vMin = 0, vMax = 0;
        bool maxAfterMin = false;
    };

    void BuildStaticLayer(const ScopePlotFrame& frame, const ScopeLayout& layout, const ScopeMapping& map);
    void UpdateCurve(int ch, const ScopePlotFrame& frame, const Key& key, const ScopeMapping& map, int threshold);
    static void AddPoint(Curve& c, double t, double v, const ScopeMapping& map);
    static void CloseColumn(const Curve& c, const ScopeMapping& map, QPolygon& out);
    void DrawCurves(QPainter& painter, const ScopePlotFrame& frame, const ScopeLayout& layout, const ScopeMapping& map);
    void DrawCursors(QPainter& painter, const ScopePlotFrame& frame, const ScopeLayout& layout);

    QPixmap m_static;
    std::vector<ScopePlacedText> m_staticTexts;
    std::vector<ScopePlacedText> m_readoutTexts;
    std::unique_ptr<ScopeLegendPlan> m_plan;  // for the size in m_plan->size
    const ScopeLegendPlan& Plan(const ScopeLayout& layout);
    Key m_staticKey;
    std::array<QRgb, 4> m_staticColors{};
    bool m_staticValid = false;
    Curve m_curve[4];
    bool m_decimation = true;
    QVector<QPoint> m_segments;  // the polyline as point pairs, for drawing
};
