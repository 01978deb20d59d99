// The scope view rendered offscreen: layout, grid, labels and legend at the example size, curves at
// their mapped pixels, cursors and their read-outs, dragging, rectangle zoom and restore, clear
// image, collapsed ranges, decimated curves, the context menu and the ways samples come in.
#include "core/programstate.h"
#include "link/linksession.h"
#include "scope/rvscopeview.h"
#include "scope/scopetexts.h"
#include "scopetestutil.h"

#include <QAction>
#include <QCoreApplication>
#include <QLocale>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cmath>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <thread>

namespace {

using scopetest::MakeRun;
using scopetest::ScopeTest;
using Samples = std::array<int16_t, 8>;

const QColor kBackground(25, 25, 25);
const QColor kGrid(100, 100, 100);
const QColor kCursor(255, 153, 51);

class ScopeViewTest : public ScopeTest {
protected:
    void SetUp() override
    {
        ScopeTest::SetUp();
        view = std::make_unique<CRVScopeView>();
        view->resize(1000, 700);
        for (int ch = 0; ch < 4; ++ch)
            g_CurveVisible[ch] = 1;
    }
    void TearDown() override
    {
        view.reset();
        ScopeTest::TearDown();
    }

    // The view's display lists, as a test writes them.
    ScopeLists& Display() { return view->Record().EditDisplay(); }
    // other shows the display lists of the view.
    void ShareDisplay(CRVScopeView& other)
    {
        other.Record().EditDisplay() = view->Record().Display();
        for (int ch = 0; ch < 4; ++ch)
            other.Record().DisplayChanged(ch);
    }
    // The example ranges: X 0 … 2.047 s, Y 120 … 16.
    void ExampleRanges()
    {
        view->Record().SetXRange(0, 2.047);
        view->Record().SetSavedXRange(0, 2.047);
        view->Record().SetYRange(120, 16);
    }
    void ConstantCurve(int ch, double value, int points = 2048)
    {
        Display().ClearChannel(ch);
        for (int i = 0; i < points; ++i)
            Display().Append(ch, i * 2.047 / (points - 1), value);
        view->Record().DisplayChanged(ch);
    }
    // A single-mode record of four sines fed as the hub delivers it.
    void SineRecord(int points = 2048)
    {
        view->BeginRecord(MakeRun(0, {0, 1, 2, 3}));
        for (int i = 0; i < points; ++i) {
            Samples s{};
            for (int ch = 0; ch < 4; ++ch)
                s[ch] = static_cast<int16_t>(1000 * (ch + 1) * std::sin(2 * M_PI * i / 512.0 + ch));
            view->OnScopeData(s, 4, i);
        }
    }
    void Mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(pos), QPointF(view->mapToGlobal(pos)), type == QEvent::MouseMove ? Qt::NoButton : button,
                          buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &event);
    }
    void Drag(QPoint from, std::initializer_list<QPoint> moves)
    {
        Mouse(QEvent::MouseButtonPress, from);
        for (QPoint p : moves)
            Mouse(QEvent::MouseMove, p);
        Mouse(QEvent::MouseButtonRelease, moves.size() ? *(moves.end() - 1) : from);
    }
    static int CountColor(const QImage& img, const QRect& r, const QColor& c)
    {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += img.pixelColor(x, y) == c;
        return n;
    }
    // Pixels of antialiased text or lines in colour c over the background: at least half way from
    // the background to c in every channel, in proportion.
    static int CountInk(const QImage& img, const QRect& r, const QColor& c)
    {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor p = img.pixelColor(x, y);
                const double dr = c.red() - 25.0, dg = c.green() - 25.0, db = c.blue() - 25.0;
                const double big = std::max({std::fabs(dr), std::fabs(dg), std::fabs(db)});
                const double a = big == std::fabs(dr) ? (p.red() - 25) / dr : big == std::fabs(dg) ? (p.green() - 25) / dg
                                                                                                    : (p.blue() - 25) / db;
                if (a < 0.5)
                    continue;
                const bool onLine = std::fabs(p.red() - (25 + a * dr)) < 12 && std::fabs(p.green() - (25 + a * dg)) < 12 &&
                                    std::fabs(p.blue() - (25 + a * db)) < 12;
                n += onLine;
            }
        return n;
    }
    // Bounding box of label-coloured text pixels (light grey, antialiased) in r.
    static QRect LightPixels(const QImage& img, const QRect& r)
    {
        QRect box;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.red() > 110 && c.red() == c.green() && c.green() == c.blue())
                    box |= QRect(x, y, 1, 1);
            }
        return box;
    }

    std::unique_ptr<CRVScopeView> view;
};

// ---- Layout, grid, labels, legend ---------------------------------------------------------------

TEST_F(ScopeViewTest, LayoutOfTheExampleWindow)
{
    const ScopeLayout l = ScopeLayout::For(QSize(1000, 700));
    EXPECT_EQ(l.Plot(), QRect(80, 40, 885, 560));
    EXPECT_EQ(l.right, 965);
    EXPECT_EQ(l.bottom, 600);
    EXPECT_EQ(l.MiddleY(), 320);
    EXPECT_EQ(l.HorizontalGridY(), (std::array<int, 9>{40, 110, 180, 250, 320, 390, 460, 530, 599}));
    EXPECT_EQ(l.VerticalGridX(), (std::array<int, 9>{80, 190, 301, 411, 522, 633, 743, 854, 964}));
    EXPECT_EQ(l.ValueLabelAnchor(0), QPoint(78, 40));
    EXPECT_EQ(l.ValueLabelAnchor(8), QPoint(78, 600));
    EXPECT_EQ(l.TimeLabelAnchor(3), QPoint(80 + 331, 602));
    // Legend offsets for W = 885: 110, 221, 331, 402 (Time), 498, 553, 663, 774.
    EXPECT_EQ(l.LegendBox(ScopeLayout::CH1_CAPTION), QRect(80, 630, 50, 30));
    EXPECT_EQ(l.LegendBox(ScopeLayout::CH1_SWATCH), QRect(140, 638, 14, 14));
    EXPECT_EQ(l.LegendBox(ScopeLayout::CH2_CAPTION).left(), 80 + 110);
    EXPECT_EQ(l.LegendBox(ScopeLayout::CH3_SWATCH).left(), 80 + 221 + 60);
    EXPECT_EQ(l.LegendBox(ScopeLayout::CH4_CAPTION).left(), 80 + 331);
    EXPECT_EQ(l.LegendBox(ScopeLayout::TIME_CAPTION), QRect(80 + 402, 630, 80, 15));
    EXPECT_EQ(l.LegendBox(ScopeLayout::CURSOR_CAPTION), QRect(80 + 498, 630, 55, 30));
    EXPECT_EQ(l.LegendBox(ScopeLayout::X1_VALUE), QRect(80 + 553 + 30, 630, 663 - 553 - 30, 30));
    EXPECT_EQ(l.LegendBox(ScopeLayout::X2_CAPTION).left(), 80 + 663);
    EXPECT_EQ(l.LegendBox(ScopeLayout::DX_VALUE), QRect(80 + 774 + 50, 630, 965 - 80 - 774 - 50, 30));
    EXPECT_EQ(l.LegendBox(ScopeLayout::Y2_VALUE), QRect(80 + 663 + 30, 660, 774 - 663 - 30, 30));
}

TEST_F(ScopeViewTest, GridLinesAreDrawnWhereTheLayoutPutsThem)
{
    ExampleRanges();
    const QImage img = view->RenderImage();
    EXPECT_EQ(img.pixelColor(500, 320), kGrid);
    EXPECT_EQ(img.pixelColor(500, 330), kBackground);
    for (int y : ScopeLayout::For(img.size()).HorizontalGridY())
        EXPECT_EQ(img.pixelColor(500, y), kGrid) << "y " << y;
    for (int x : ScopeLayout::For(img.size()).VerticalGridX())
        EXPECT_EQ(img.pixelColor(x, 330), kGrid) << "x " << x;
    EXPECT_EQ(img.pixelColor(500, 600), kBackground);  // nothing below the plot's last row
    EXPECT_EQ(img.pixelColor(965, 330), kBackground);
    EXPECT_EQ(img.pixelColor(10, 10), kBackground);
}

TEST_F(ScopeViewTest, LabelTexts)
{
    const char* values[] = {"120.0", "107.0", "94.0", "81.0", "68.0", "55.0", "42.0", "29.0", "16.0"};
    for (int k = 0; k <= 8; ++k)
        EXPECT_EQ(scopeplot::ValueLabelText(120 - k * (120.0 - 16) / 8), QString::fromLatin1(values[k])) << k;
    const char* small[] = {"0.600000", "0.500000", "0.400000", "0.300000", "0.200000", "0.100000", nullptr,
                           "-0.100000", "-0.200000"};
    for (int k = 0; k <= 8; ++k) {
        if (small[k]) {
            EXPECT_EQ(scopeplot::ValueLabelText(0.6 - k * 0.8 / 8), QString::fromLatin1(small[k])) << k;
        }
    }
    EXPECT_EQ(scopeplot::ValueLabelText(-1.0), QStringLiteral("-1.0"));
    EXPECT_EQ(scopeplot::ValueLabelText(0.999), QStringLiteral("0.999000"));
    const char* times[] = {"0.000000", "0.255875", "0.511750", "0.767625", "1.023500",
                           "1.279375", "1.535250", "1.791125", "2.047000"};
    for (int k = 0; k <= 8; ++k)
        EXPECT_EQ(scopeplot::TimeLabelText(0 + k * 2.047 / 8), QString::fromLatin1(times[k])) << k;
    EXPECT_EQ(scopeplot::YReadoutText(85.333333), QStringLiteral("85.333"));
}

TEST_F(ScopeViewTest, NumberTextsIgnoreTheDesktopLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::string savedC = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(scopeplot::ValueLabelText(0.5), QStringLiteral("0.500000"));
    EXPECT_EQ(scopeplot::ValueLabelText(1234.5), QStringLiteral("1234.5"));
    EXPECT_EQ(scopeplot::TimeLabelText(1.5), QStringLiteral("1.500000"));
    EXPECT_EQ(scopeplot::YReadoutText(-2.25), QStringLiteral("-2.250"));
    std::setlocale(LC_NUMERIC, savedC.c_str());
    QLocale::setDefault(saved);
}

TEST_F(ScopeViewTest, ValueLabelsEndLeftOfThePlotAndTimeLabelsCentreUnderTheirLines)
{
    ExampleRanges();
    const QImage img = view->RenderImage();
    const ScopeLayout l = ScopeLayout::For(img.size());
    for (int k = 0; k <= 8; ++k) {
        const QPoint a = l.ValueLabelAnchor(k);
        const QRect text = LightPixels(img, QRect(0, a.y() - 24, l.left, 28));
        ASSERT_FALSE(text.isEmpty()) << "value label " << k;
        EXPECT_LE(text.right(), a.x()) << k;
        EXPECT_GE(text.right(), a.x() - 3) << k;
        EXPECT_LE(text.bottom(), a.y() + 1) << k;   // digits sit on the baseline
        EXPECT_GE(text.bottom(), a.y() - 2) << k;
    }
    for (int k = 0; k <= 7; ++k) {
        const QPoint a = l.TimeLabelAnchor(k);
        const QRect text = LightPixels(img, QRect(a.x() - 50, a.y(), 100, 26));
        ASSERT_FALSE(text.isEmpty()) << "time label " << k;
        EXPECT_NEAR(text.center().x(), a.x(), 3) << k;
        EXPECT_GE(text.top(), a.y()) << k;
        EXPECT_LE(text.top(), a.y() + 8) << k;
    }
    // Nothing light inside the plot: labels stay in their bands.
    EXPECT_TRUE(LightPixels(img, l.Plot().adjusted(2, 2, -2, -2)).isEmpty());
}

TEST_F(ScopeViewTest, LegendCaptionsSwatchesAndTimeCaption)
{
    const QImage img = view->RenderImage();
    const ScopeLayout l = ScopeLayout::For(img.size());
    const ScopeLayout::Box captions[] = {ScopeLayout::CH1_CAPTION, ScopeLayout::CH2_CAPTION, ScopeLayout::CH3_CAPTION,
                                         ScopeLayout::CH4_CAPTION, ScopeLayout::CURSOR_CAPTION, ScopeLayout::X1_CAPTION,
                                         ScopeLayout::X2_CAPTION, ScopeLayout::DX_CAPTION, ScopeLayout::Y1_CAPTION,
                                         ScopeLayout::Y2_CAPTION, ScopeLayout::DY_CAPTION};
    for (ScopeLayout::Box b : captions)
        EXPECT_GT(CountInk(img, l.LegendBox(b), scopeplot::LegendColor()), 5) << b;
    const ScopeLayout::Box swatches[] = {ScopeLayout::CH1_SWATCH, ScopeLayout::CH2_SWATCH, ScopeLayout::CH3_SWATCH,
                                         ScopeLayout::CH4_SWATCH};
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ(img.pixelColor(l.LegendBox(swatches[ch]).center()), DefaultChannelColor(ch)) << ch;
    EXPECT_GT(CountInk(img, l.LegendBox(ScopeLayout::TIME_CAPTION), scopeplot::TimeCaptionColor()), 5);
    // The read-out boxes stay empty while the cursors are off.
    EXPECT_EQ(CountColor(img, l.LegendBox(ScopeLayout::X1_VALUE), kBackground), l.LegendBox(ScopeLayout::X1_VALUE).width() * 30);
}

TEST_F(ScopeViewTest, ValueLabelsOfOneAxisShareOneFormat)
{
    struct Case {
        double top, bottom;
        std::array<const char*, 9> labels;
    };
    const Case cases[] = {
        {1000, -1000, {"1000.0", "750.0", "500.0", "250.0", "0.0", "-250.0", "-500.0", "-750.0", "-1000.0"}},
        {120, 16, {"120.0", "107.0", "94.0", "81.0", "68.0", "55.0", "42.0", "29.0", "16.0"}},
        {0.6, -0.2, {"0.600000", "0.500000", "0.400000", "0.300000", "0.200000", "0.100000", "0.000000", "-0.100000",
                     "-0.200000"}},
        {4, -4, {"4.0", "3.0", "2.0", "1.0", "0.0", "-1.0", "-2.0", "-3.0", "-4.0"}},
        {2, -2, {"2.0", "1.5", "1.0", "0.5", "0.0", "-0.5", "-1.0", "-1.5", "-2.0"}},
    };
    for (const Case& c : cases) {
        const std::array<QString, 9> texts = scopeplot::ValueLabelTexts(c.top, c.bottom);
        for (int k = 0; k <= 8; ++k)
            EXPECT_EQ(texts[k], QString::fromLatin1(c.labels[k])) << c.top << " … " << c.bottom << " label " << k;
    }
}

// Every text and swatch of the picture inside the view and clear of every other, with the cursor
// read-outs at their longest (negative differences), for the sizes a user meets and ranges from
// tiny to wide.
TEST_F(ScopeViewTest, TextsStayInsideTheViewAndApart)
{
    struct Range {
        double xMin, xMax, yTop, yBottom;
    };
    const Range ranges[] = {{0, 0.256, 1000, -1000}, {0, 2.047, 120, 16}, {0, 0.256, 0.6, -0.2},
                            {0, 20.47, 30000, -30000}, {12.5, 33.0, -16000.5, -32000.25}};
    // Below about 700 pixels the plot's eighths are too narrow for a caption and its swatch.
    for (const QSize size : {QSize(1000, 700), QSize(800, 500), QSize(700, 500), QSize(640, 450)}) {
        view->resize(size);
        for (const Range& r : ranges) {
            view->Record().SetXRange(r.xMin, r.xMax);
            view->Record().SetYRange(r.yTop, r.yBottom);
            view->OnCursorOn(2);
            const QImage img = view->RenderImage();
            const std::vector<ScopePlacedText> texts = view->Renderer().Texts();
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " range " << r.xMax << " / "
                                            << r.yTop);
            // 9 + 9 labels, 12 captions, 4 swatches, 6 read-outs.
            ASSERT_EQ(texts.size(), 40u);
            const QRect inside(QPoint(0, 0), size);
            for (const ScopePlacedText& t : texts)
                EXPECT_TRUE(inside.contains(t.rect)) << t.text.toStdString() << " at " << t.rect.x() << "," << t.rect.y()
                                                     << " " << t.rect.width() << "x" << t.rect.height();
            for (std::size_t i = 0; i < texts.size(); ++i)
                for (std::size_t j = i + 1; j < texts.size(); ++j)
                    EXPECT_FALSE(texts[i].rect.intersects(texts[j].rect))
                        << "'" << texts[i].text.toStdString() << "' and '" << texts[j].text.toStdString() << "'";
            // The read-outs say what the cursors measure, and X1−X2 is negative: its longest form.
            EXPECT_EQ(texts[34].text, scopeplot::XReadoutText(view->CursorValue(0)));
            EXPECT_TRUE(texts[36].text.startsWith(QLatin1Char('-'))) << texts[36].text.toStdString();
            // The drawing is where the rectangles say: light ink in the last time label, none at the
            // view's left and right edges.
            EXPECT_FALSE(LightPixels(img, texts[17].rect.adjusted(-1, -1, 1, 1)).isEmpty());
            EXPECT_TRUE(LightPixels(img, QRect(0, 0, 1, size.height())).isEmpty());
            EXPECT_TRUE(LightPixels(img, QRect(size.width() - 1, 0, 1, size.height())).isEmpty());
        }
    }
}

// ---- Curves -------------------------------------------------------------------------------------

TEST_F(ScopeViewTest, MappingOfTheExample)
{
    const ScopeMapping map(ScopeLayout::For(QSize(1000, 700)), 0, 2.047, 120, 16);
    EXPECT_EQ(map.X(1.0), 512);
    EXPECT_EQ(map.Y(68), 320);
    EXPECT_EQ(map.Y(100), 147);
    EXPECT_EQ(map.X(0), 80);
    EXPECT_EQ(map.X(2.047), 965);
    EXPECT_NEAR(map.T(512), 1.0, 2.047 / 885);
    EXPECT_DOUBLE_EQ(map.V(320), 68);
    // Far outside: held, never an undefined conversion.
    EXPECT_EQ(map.Y(-1e300), 16777216);
    EXPECT_EQ(map.X(-1e300), -16777216);
}

TEST_F(ScopeViewTest, CurvesAreDrawnAtTheirMappedRowsInTheirColours)
{
    ExampleRanges();
    ConstantCurve(0, 68);
    ConstantCurve(1, 100);
    ConstantCurve(2, 42);
    g_CurveVisible[2] = 0;  // hidden: not drawn
    const QImage img = view->RenderImage();
    EXPECT_EQ(img.pixelColor(512, 320), DefaultChannelColor(0));
    EXPECT_EQ(img.pixelColor(512, 147), DefaultChannelColor(1));
    EXPECT_EQ(img.pixelColor(512, 140), kBackground);
    EXPECT_EQ(img.pixelColor(512, 155), kBackground);
    EXPECT_EQ(CountColor(img, ScopeLayout::For(img.size()).Plot(), DefaultChannelColor(2)), 0);
    // Clipped to the plot.
    EXPECT_EQ(img.pixelColor(975, 147), kBackground);
    EXPECT_EQ(img.pixelColor(70, 147), kBackground);
}

TEST_F(ScopeViewTest, ASampledRecordIsDrawnAsItArrives)
{
    SineRecord(600);
    const ScopeLayout l = ScopeLayout::For(view->size());
    const QImage img = view->RenderImage();
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_GT(CountColor(img, l.Plot(), DefaultChannelColor(ch)), 200) << ch;
    // The last point lies at its mapped pixel.
    const ScopeMapping map(l, view->Record().m_XMin, view->Record().m_XMax, view->Record().m_YTop, view->Record().m_YBottom);
    const int x = map.X(Display().Time[3].back());
    const int y = map.Y(Display().Value[3].back());
    bool found = false;
    for (int dy = -1; dy <= 1 && !found; ++dy)
        for (int dx = -1; dx <= 1 && !found; ++dx)
            found = img.pixelColor(x + dx, y + dy) == DefaultChannelColor(3);
    EXPECT_TRUE(found) << x << "," << y;
}

TEST_F(ScopeViewTest, ChannelColoursOfTheRunAreUsed)
{
    ScopeRunConfig run = MakeRun(0, {0});
    run.color[0] = QColor(10, 200, 30);
    view->BeginRecord(run);
    for (int i = 0; i < 100; ++i)
        view->OnScopeData(Samples{static_cast<int16_t>(i % 2 ? 50 : -50)}, 4, i);
    const QImage img = view->RenderImage();
    EXPECT_GT(CountColor(img, ScopeLayout::For(img.size()).Plot(), QColor(10, 200, 30)), 50);
    EXPECT_EQ(img.pixelColor(ScopeLayout::For(img.size()).LegendBox(ScopeLayout::CH1_SWATCH).center()), QColor(10, 200, 30));
}

TEST_F(ScopeViewTest, ManyPointsAreDrawnFromTheExtremesPerColumnAndLookTheSame)
{
    ExampleRanges();
    struct Case {
        int points;
        bool decimated;
    };
    for (const Case c : {Case{1000, false}, Case{2048, true}, Case{60000, true}}) {
        Display().Clear();
        for (int i = 0; i < c.points; ++i) {
            const double t = i * 2.047 / (c.points - 1);
            Display().Append(0, t, 68 + 40 * std::sin(t * 37) + ((i * 7919) % 13) - 6);
        }
        view->Record().DisplayChanged(0);
        const QImage decimated = view->RenderImage();
        EXPECT_EQ(view->Renderer().CurveDecimated(0), c.decimated) << c.points;
        EXPECT_LE(view->Renderer().CurvePolyline(0).size(), std::max(c.points, 4 * 886)) << c.points;
        view->Renderer().SetDecimation(false);
        const QImage full = view->RenderImage();
        view->Renderer().SetDecimation(true);
        int differing = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x)
                differing += full.pixel(x, y) != decimated.pixel(x, y);
        EXPECT_LE(differing, 40) << c.points << " points";
    }
}

// A long record drawn anew (loaded, another Y range, another size) takes its columns' extremes
// from the index of its lists: the vertices are those of its points reduced one by one, and points
// appended then continue them.
TEST_F(ScopeViewTest, ALongRecordDrawnAnewHasTheVerticesOfItsPointsOneByOne)
{
    ExampleRanges();
    ScopeLists lists;
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 100000; ++i)
            lists.Append(ch, i * 2.047 / 99999, 60 + 50 * std::sin(i * 0.0005 * (ch + 1)) + ((i * 7919 + ch) % 11) - 5);
    view->Record().Load(lists);
    auto expectOnePass = [&](const char* what) {
        view->RenderImage();
        const CScopeRecord& r = view->Record();
        const ScopeMapping map(ScopeLayout::For(view->size()), r.m_XMin, r.m_XMax, r.m_YTop, r.m_YBottom);
        for (int ch = 0; ch < 4; ++ch) {
            ASSERT_TRUE(view->Renderer().CurveDecimated(ch));
            CScopeColumnDecimator d;
            d.Add(r.Display().Time[ch].data(), r.Display().Value[ch].data(), r.Display().Time[ch].size(), map);
            EXPECT_EQ(view->Renderer().CurvePolyline(ch), d.Committed()) << what << ", channel " << ch + 1;
        }
    };
    expectOnePass("loaded");
    view->Record().SetYRange(130, 10);
    expectOnePass("new Y range");
    view->resize(999, 700);
    expectOnePass("resized");
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 3000; ++i)
            view->Record().AddPoint(ch, 2.047 + i * 1e-5, (i * 31 + ch) % 97);
    expectOnePass("appended");
    view->Record().SetYRange(120, 16);
    expectOnePass("appended, new Y range");
}

TEST_F(ScopeViewTest, OverlaidWindowsOfARestoredContinuousRunDrawTheSameDecimated)
{
    ExampleRanges();
    Display().Clear();
    for (int window = 0; window < 40; ++window)
        for (int i = 0; i < 200; ++i) {
            const double t = 0.16 + i * 0.0095;
            Display().Append(0, t, 68 + 30 * std::sin(t * 9 + window));
        }
    view->Record().DisplayChanged(0);
    const QImage decimated = view->RenderImage();
    ASSERT_TRUE(view->Renderer().CurveDecimated(0));
    view->Renderer().SetDecimation(false);
    const QImage full = view->RenderImage();
    int differing = 0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x)
            differing += full.pixel(x, y) != decimated.pixel(x, y);
    EXPECT_LE(differing, 40);
}

TEST_F(ScopeViewTest, ManyOverlaidWindowsAreDrawnFromTheRowsTheyCoverPerColumn)
{
    // A long continuous run restored: 400 windows of 200 points over the same times.
    ExampleRanges();
    ScopeLists lists;
    for (int window = 0; window < 400; ++window)
        for (int i = 0; i < 200; ++i) {
            const double t = 0.16 + i * 0.0095;
            lists.Append(0, t, 68 + 30 * std::sin(t * 9 + window * 0.05) + (window % 5));
        }
    view->Record().Load(lists);
    for (int ch = 1; ch < 4; ++ch)
        g_CurveVisible[ch] = 0;
    const QImage covered = view->RenderImage();
    ASSERT_TRUE(view->Renderer().CurveCovered(0));
    EXPECT_TRUE(view->Renderer().CurvePolyline(0).isEmpty());
    view->Renderer().SetDecimation(false);
    const QImage full = view->RenderImage();
    EXPECT_FALSE(view->Renderer().CurveCovered(0));
    view->Renderer().SetDecimation(true);
    int inked = 0, missing = 0, extra = 0;
    const QColor c = DefaultChannelColor(0);
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x) {
            const bool a = full.pixelColor(x, y) == c, b = covered.pixelColor(x, y) == c;
            inked += a;
            missing += a && !b;
            extra += b && !a;
        }
    ASSERT_GT(inked, 10000);
    EXPECT_LE(missing, 20);
    EXPECT_LT(extra, inked / 5) << extra << " of " << inked;
    // Everything else is the same.
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x)
            if (full.pixelColor(x, y) != c && covered.pixelColor(x, y) != c) {
                ASSERT_EQ(full.pixel(x, y), covered.pixel(x, y)) << x << "," << y;
            }
}

// What each change costs the curve layer: built whole, updated where points were appended, or
// left as it is (only the cursors and read-outs over it are drawn again).
TEST_F(ScopeViewTest, TheCurveLayerIsBuiltOnlyWhenRangesSizeOrCurvesChange)
{
    struct Case {
        const char* name;
        std::function<void()> change;
        int builds, updates;
    };
    const std::vector<Case> cases = {
        {"repaint", [] {}, 0, 0},
        {"cursor on", [this] { view->OnCursorOn(2); }, 0, 0},
        {"cursor drag", [this] {
             view->OnCursorOn(2);
             view->RenderImage();
             Drag(QPoint(385, 500), {QPoint(386, 500), QPoint(450, 500)});
         }, 0, 0},
        {"zoom rectangle", [this] {
             g_ZoomMode = 1;
             Mouse(QEvent::MouseButtonPress, QPoint(200, 200));
             Mouse(QEvent::MouseMove, QPoint(300, 300));
         }, 0, 0},
        {"append", [this] {
             for (int ch = 0; ch < 4; ++ch)
                 Display().Append(ch, 2.0, 50 + ch);
         }, 0, 1},
        {"Y range", [this] { view->Record().SetYRange(121, 16); }, 1, 0},
        {"X range", [this] { view->Record().SetXRange(0, 2.5); }, 1, 0},
        {"size", [this] { view->resize(1001, 700); }, 1, 0},
        {"curve replaced", [this] { ConstantCurve(1, 30); }, 1, 0},
        {"channel hidden", [] { g_CurveVisible[2] = 0; }, 1, 0},
        {"colour", [] { g_ChannelColor[3] = qRgb(1, 2, 3); }, 1, 0},
    };
    for (const Case& c : cases) {
        view = std::make_unique<CRVScopeView>();
        view->resize(1000, 700);
        for (int ch = 0; ch < 4; ++ch)
            g_CurveVisible[ch] = 1;
        g_ZoomMode = 0;
        ExampleRanges();
        for (int ch = 0; ch < 4; ++ch)
            ConstantCurve(ch, 30 + 20 * ch, 3000);
        view->RenderImage();
        view->RenderImage();
        const int builds = view->Renderer().CurveLayerBuilds(), updates = view->Renderer().CurveLayerUpdates();
        ASSERT_EQ(builds, 1) << c.name;
        c.change();
        view->RenderImage();
        EXPECT_EQ(view->Renderer().CurveLayerBuilds() - builds, c.builds) << c.name;
        EXPECT_EQ(view->Renderer().CurveLayerUpdates() - updates, c.updates) << c.name;
        g_ZoomMode = 0;
        scopetest::ResetScopeGlobals();
    }
}

// Points appended while the ranges hold are drawn into the curve layer exactly as a layer built
// from scratch draws them, curves crossing each other included.
TEST_F(ScopeViewTest, AppendedPointsLookAsIfTheLayerWasBuiltWhole)
{
    ExampleRanges();
    struct Case {
        const char* name;
        int points;
        int sweep;  // points a sweep; 0: one monotonic record
        bool decimated, covered;
    };
    for (const Case c : {Case{"every point", 1500, 0, false, false}, Case{"decimated", 12000, 0, true, false},
                         Case{"sweeps", 9000, 300, true, false}, Case{"covered sweeps", 40000, 100, true, true}}) {
        Display().Clear();
        for (int ch = 0; ch < 4; ++ch)
            view->Record().DisplayChanged(ch);
        view->Renderer().Invalidate();
        view->RenderImage();
        int done = 0;
        for (int step = 1; done < c.points; step = step * 4 + 3) {
            const int n = std::min(step, c.points - done);
            for (int i = done; i < done + n; ++i) {
                const int k = c.sweep ? i % c.sweep : i;
                const int length = c.sweep ? c.sweep : c.points;
                const double t = 0.1 + k * 1.9 / length;
                for (int ch = 0; ch < 4; ++ch)
                    Display().Append(ch, t, 68 + 45 * std::sin(t * (5 + ch) + ch + i / 997) + ((i * 7919) % 9) - 4);
            }
            done += n;
            const QImage appended = view->RenderImage();
            view->Renderer().Invalidate();
            const QImage built = view->RenderImage();
            ASSERT_EQ(appended, built) << c.name << " after " << done << " points";
        }
        EXPECT_GT(view->Renderer().CurveLayerUpdates(), 0) << c.name;
        EXPECT_EQ(view->Renderer().CurveDecimated(0), c.decimated) << c.name;
        EXPECT_EQ(view->Renderer().CurveCovered(0), c.covered) << c.name;
    }
}

// A repaint with no new points between appends leaves a covered curve as it was: the points
// appended after it are drawn over the whole curve.
TEST_F(ScopeViewTest, ARepaintBetweenAppendsKeepsACoveredCurve)
{
    ExampleRanges();
    ScopeLists lists;
    for (int window = 0; window < 300; ++window)
        for (int i = 0; i < 200; ++i) {
            const double t = 0.16 + i * 0.0095;
            lists.Append(0, t, 68 + 30 * std::sin(t * 9 + window * 0.05) + (window % 5));
        }
    for (int ch = 1; ch < 4; ++ch)
        g_CurveVisible[ch] = 0;
    view->Record().Load(lists);
    view->RenderImage();
    ASSERT_TRUE(view->Renderer().CurveCovered(0));
    view->RenderImage();
    for (int i = 0; i < 200; ++i)
        Display().Append(0, 0.16 + i * 0.0095, 68 + 45 * std::sin(i * 0.03));
    const QImage appended = view->RenderImage();
    EXPECT_EQ(view->Renderer().CurveLayerUpdates(), 1);
    view->Renderer().Invalidate();
    EXPECT_EQ(appended, view->RenderImage());
}

// The curve layer drawn in bands of rows on threads is the layer drawn whole, pixel for pixel:
// lines crossing the bands' borders, decimated and covered curves included.
TEST_F(ScopeViewTest, CurvesDrawnInBandsLookAsDrawnWhole)
{
    ExampleRanges();
    struct Case {
        const char* name;
        std::function<void(ScopeLists&)> make;
    };
    const std::vector<Case> cases = {
        {"sines", [](ScopeLists& r) {
             for (int ch = 0; ch < 4; ++ch)
                 for (int i = 0; i < 2048; ++i)
                     r.Append(ch, i * 2.047 / 2047, 68 + 50 * std::sin(i * 0.01 * (ch + 1) + ch));
         }},
        {"long lines across the plot", [](ScopeLists& r) {
             uint32_t seed = 3;
             for (int ch = 0; ch < 4; ++ch)
                 for (int i = 0; i < 300; ++i) {
                     seed = seed * 1664525u + 1013904223u;
                     r.Append(ch, (seed >> 8) % 2048 / 1000.0, 10 + (seed >> 20) % 120);
                 }
         }},
        {"decimated", [](ScopeLists& r) {
             for (int ch = 0; ch < 4; ++ch)
                 for (int i = 0; i < 30000; ++i)
                     r.Append(ch, i * 2.047 / 29999, 68 + 40 * std::sin(i * 0.001 + ch) + ((i * 7919) % 13) - 6);
         }},
        {"covered sweeps", [](ScopeLists& r) {
             for (int ch = 0; ch < 4; ++ch)
                 for (int window = 0; window < 300; ++window)
                     for (int i = 0; i < 200; ++i) {
                         const double t = 0.16 + i * 0.0095;
                         r.Append(ch, t, 68 + 30 * std::sin(t * 9 + window * 0.05 + ch) + (window % 5));
                     }
         }},
    };
    for (const Case& c : cases) {
        ScopeLists lists;
        c.make(lists);
        view->Record().Load(lists);
        for (const QSize size : {QSize(1000, 700), QSize(733, 451)}) {
            view->resize(size);
            view->Renderer().SetCurveBands(1);
            const QImage whole = view->RenderImage();
            for (const int bands : {2, 3, 8}) {
                view->Renderer().SetCurveBands(bands);
                EXPECT_EQ(view->RenderImage(), whole) << c.name << ", " << bands << " bands at " << size.width();
            }
        }
        EXPECT_EQ(view->Renderer().CurveCovered(0), std::string(c.name) == "covered sweeps") << c.name;
        view->Renderer().SetCurveBands(0);
    }
}

// The segments within a column (a decimated column's extremes, a step at one time) filled as one
// rectangle give the pixels the pen draws, whole, in bands and where points were appended.
TEST_F(ScopeViewTest, ColumnsFilledLookAsDrawnWithThePen)
{
    ExampleRanges();
    ScopeLists lists;
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 30000; ++i)
            lists.Append(ch, i * 2.047 / 29999, 68 + 45 * std::sin(i * 0.002 * (ch + 1) + ch) + ((i * 7919) % 13) - 6);
    for (int i = 0; i < 400; ++i) {  // steps: two points at each time, at the view's edges too
        const double t = -0.05 + (i / 2) * 2.15 / 199;
        lists.Append(3, t, i % 4 < 2 ? 16 + (i % 7) * 15 : 125 - (i % 5) * 20);
    }
    view->Record().Load(lists);
    for (const QSize size : {QSize(1000, 700), QSize(733, 451)}) {
        view->resize(size);
        for (const int bands : {1, 3}) {
            view->Renderer().SetCurveBands(bands);
            view->Renderer().SetColumnFill(false);
            const QImage pen = view->RenderImage();
            view->Renderer().SetColumnFill(true);
            EXPECT_EQ(view->RenderImage(), pen) << size.width() << ", " << bands << " bands";
        }
    }
    view->Renderer().SetCurveBands(0);
    ASSERT_TRUE(view->Renderer().CurveDecimated(0));
    ASSERT_FALSE(view->Renderer().CurveDecimated(3));
    // Appended points drawn into the layer where they fall.
    std::array<QImage, 2> appended;
    for (const bool fill : {false, true}) {
        view->Record().Load(lists);
        view->Renderer().SetColumnFill(fill);
        view->RenderImage();
        const int updates = view->Renderer().CurveLayerUpdates();
        for (int i = 0; i < 300; ++i)
            Display().Append(i % 4, 2.047 - 0.2 + i * 1e-4, 20 + (i % 3) * 40);
        appended[fill] = view->RenderImage();
        EXPECT_GT(view->Renderer().CurveLayerUpdates(), updates);
    }
    EXPECT_EQ(appended[true], appended[false]);
}

// A long record drawn, zoomed and restored is drawn from the curves kept from before the zoom: no
// point is reduced again, and the picture is the one drawn anew. Points that came since are
// added; new ranges of the same lists are drawn anew.
TEST_F(ScopeViewTest, ARestoreAfterAZoomDrawsTheCurvesKeptFromBefore)
{
    // A continuous record: windows of 200 points over the same times, 2 channels.
    ScopeLists lists;
    for (int ch = 0; ch < 2; ++ch)
        for (int window = 0; window < 400; ++window)
            for (int i = 0; i < 200; ++i) {
                const double t = (window ? 0.16 : 0.0) + i * 0.04;
                lists.Append(ch, t, 1000 * (ch + 1) * std::sin(t * 2 + window * 0.01 + ch) + (window % 7) * 10);
            }
    g_CurveVisible[2] = g_CurveVisible[3] = 0;
    view->Record().Load(lists);
    CScopeRecord& r = view->Record();
    r.SetSavedXRange(0, 8.12);
    for (int ch = 0; ch < 4; ++ch) {
        r.m_ChannelMax[ch] = 2100;
        r.m_ChannelMin[ch] = -2100;
    }
    ASSERT_TRUE(r.Restore());  // at the ranges a restore comes back to
    const QImage whole = view->RenderImage();
    ASSERT_TRUE(view->Renderer().CurveCovered(1));
    const std::size_t taken = view->Renderer().PointsTaken();

    r.Zoom(2.0, 1500, 4.0, -300);
    const QImage zoomed = view->RenderImage();
    EXPECT_NE(zoomed, whole);
    const std::size_t zoomedPoints = Display().Time[0].size() + Display().Time[1].size();
    EXPECT_EQ(view->Renderer().PointsTaken(), taken + zoomedPoints);
    ASSERT_TRUE(r.Restore());
    EXPECT_EQ(view->RenderImage(), whole);
    EXPECT_EQ(view->Renderer().PointsTaken(), taken + zoomedPoints);
    // Zoomed and restored again: the zoomed curves were kept in turn, but they are of lists that
    // never come back.
    r.Zoom(2.0, 1500, 4.0, -300);
    view->RenderImage();
    EXPECT_EQ(view->Renderer().PointsTaken(), taken + 2 * zoomedPoints);
    ASSERT_TRUE(r.Restore());
    EXPECT_EQ(view->RenderImage(), whole);

    // The record grew while zoomed: the kept curves take the new points only.
    r.Zoom(2.0, 1500, 4.0, -300);
    view->RenderImage();
    const std::size_t beforeGrowth = view->Renderer().PointsTaken();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 150; ++i)
            r.AddPoint(ch, 0.16 + i * 0.04, -1500.0 + ch * 200);
    ASSERT_TRUE(r.Restore());
    const QImage grown = view->RenderImage();
    EXPECT_EQ(view->Renderer().PointsTaken(), beforeGrowth + 300);
    EXPECT_NE(grown, whole);
    view->Renderer().Invalidate();
    EXPECT_EQ(view->RenderImage(), grown);

    // A new Y range and back: the same lists drawn anew each time.
    const std::size_t beforeRanges = view->Renderer().PointsTaken();
    const double top = r.m_YTop, bottom = r.m_YBottom;
    r.SetYRange(top + 100, bottom);
    view->RenderImage();
    r.SetYRange(top, bottom);
    EXPECT_EQ(view->RenderImage(), grown);
    EXPECT_EQ(view->Renderer().PointsTaken(), beforeRanges + 2 * (lists.Time[0].size() + lists.Time[1].size() + 300));
}

// A continuous run of channels 1 and 2 fed as the hub delivers it (sets sample sets, 4 points a
// channel each), painted now and then as a run is; the run goes on (g_ScopeRunning) until StopRun.
void FeedContinuousRun(CRVScopeView& view, int sets)
{
    view.BeginRecord(MakeRun(1, {0, 1}, 0.004));
    view.show();
    LinkSession::Instance().Claim(LineUser::Scope);
    for (int set = 0; set < sets; ++set) {
        Samples s{};
        for (int k = 0; k < 4; ++k) {
            const double phase = (set % 50) * 0.2 + k * 0.05 + set / 50 * 0.01;
            s[k] = static_cast<int16_t>(1000 * std::sin(phase));
            s[4 + k] = static_cast<int16_t>(-2000 * std::cos(phase) + (set / 50) % 7 * 10);
        }
        view.OnScopeData(s, 8, 0);
        if (set % 5000 == 4999) {
            view.repaint();
            QCoreApplication::processEvents();
        }
    }
}
void StopRun(CRVScopeView& view)
{
    LinkSession::Instance().Release(LineUser::Scope);  // what the worker's stop leaves
    view.OnScopeStop();
}
bool WaitUntilPrepared(CRVScopeView& view)
{
    QElapsedTimer waited;
    waited.start();
    while (view.PreparingRestore() && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return !view.PreparingRestore();
}
std::vector<ScopeColumnRun> Cells(CRVScopeView& view, int ch)
{
    std::vector<ScopeColumnRun> cells;
    view.Renderer().CurveCoverage(ch).AppendRuns(0, view.width(), cells);
    return cells;
}
// Channels 0 and 1 reduced again from nothing (the renderer's caches forgotten) give the picture
// restored and the cells the view holds now.
void ExpectTheColdReductionAlike(CRVScopeView& view, const QImage& restored)
{
    const std::array<std::vector<ScopeColumnRun>, 2> cells = {Cells(view, 0), Cells(view, 1)};
    view.Renderer().Invalidate();
    EXPECT_EQ(view.RenderImage(), restored);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ(Cells(view, ch), cells[ch]) << ch;
}

// Sets first … first + sets − 1 of a continuous run of channels 1 and 2 begun with
// BeginSteadyRun, fed as the hub delivers them: sines whose windows reach their extremes
// (±amplitude, channel 2 twice as far) in their first set, so that the ranges of a restore hold
// from that set to the window's end.
void FeedSteadyRun(CRVScopeView& view, int first, int sets, int amplitude = 1100)
{
    for (int set = first; set < first + sets; ++set) {
        Samples s{};
        for (int k = 0; k < 4; ++k) {
            const double phase = (set % 50) * 0.2 + k * 0.05 + set / 50 * 0.01;
            s[k] = static_cast<int16_t>(900 * std::sin(phase) + (set / 50) % 5 * 7);
            s[4 + k] = static_cast<int16_t>(-1800 * std::cos(phase) + (set / 50) % 7 * 10);
        }
        if (set % 50 == 0) {
            s[1] = static_cast<int16_t>(amplitude);
            s[2] = static_cast<int16_t>(-amplitude);
            s[5] = static_cast<int16_t>(2 * amplitude);
            s[6] = static_cast<int16_t>(-2 * amplitude);
        }
        view.OnScopeData(s, 8, 0);
        if (set % 5000 == 4999) {
            view.repaint();
            QCoreApplication::processEvents();
        }
    }
}
void BeginSteadyRun(CRVScopeView& view)
{
    view.BeginRecord(MakeRun(1, {0, 1}, 0.004));
    view.show();
    LinkSession::Instance().Claim(LineUser::Scope);
}
// A continuous run: nothing of its restore is reduced while it goes on; from its stop on the view reduces the full lists at the
// ranges of a restore on threads of its own, without a paint. The restore after a zoom then takes
// no point again, and its cells and picture are, byte for byte, those of the full lists reduced in
// one go.
TEST_F(ScopeViewTest, ARunsRestoreIsReducedFromItsStopOnAndDrawnAsInOneGo)
{
    const int sets = 20000;  // 400 windows, 80000 points a channel
    FeedContinuousRun(*view, sets);
    ASSERT_EQ(view->Record().Full().Time[0].size(), 4u * sets);
    ASSERT_EQ(Display().Time[0].size(), 200u);  // the last window
    const std::size_t duringRun = view->Renderer().PointsTaken();
    EXPECT_LT(duringRun, 4u * sets);  // the windows only
    EXPECT_FALSE(view->PreparingRestore());
    StopRun(*view);
    EXPECT_TRUE(view->PreparingRestore());
    ASSERT_TRUE(WaitUntilPrepared(*view));
    EXPECT_EQ(view->Renderer().PointsTaken(), duringRun + 2 * 4u * sets);

    view->Record().Zoom(2.0, 1500, 4.0, -300);
    view->RenderImage();
    const std::size_t zoomed = view->Renderer().PointsTaken();
    view->OnZoomRestore();
    const QImage restored = view->RenderImage();
    EXPECT_EQ(view->Renderer().PointsTaken(), zoomed);
    ASSERT_TRUE(view->Renderer().CurveCovered(0));
    ASSERT_TRUE(view->Renderer().CurveCovered(1));
    ExpectTheColdReductionAlike(*view, restored);
    EXPECT_EQ(view->Renderer().PointsTaken(), zoomed + 2 * 4u * sets);
}

// "显示复原" right at the stop: the paint waits for the curves being reduced and draws them (no
// point is reduced twice), the picture of the full lists reduced in one go. A restore at another
// size than the one reduced for reduces the lists itself.
TEST_F(ScopeViewTest, ARestoreRightAtTheStopWaitsForItsCurves)
{
    const int sets = 20000;
    FeedContinuousRun(*view, sets);
    const std::size_t duringRun = view->Renderer().PointsTaken();
    StopRun(*view);
    ASSERT_TRUE(view->PreparingRestore());
    view->OnZoomRestore();
    const QImage restored = view->RenderImage();
    EXPECT_FALSE(view->PreparingRestore());
    EXPECT_EQ(view->Renderer().PointsTaken(), duringRun + 2 * 4u * sets);
    view->Renderer().Invalidate();
    EXPECT_EQ(view->RenderImage(), restored);

    FeedContinuousRun(*view, sets);
    StopRun(*view);
    ASSERT_TRUE(view->PreparingRestore());
    view->resize(900, 650);
    view->OnZoomRestore();
    const QImage resized = view->RenderImage();
    view->Renderer().Invalidate();
    EXPECT_EQ(view->RenderImage(), resized);
}

// A new run stops the reduction of the restore of the run before; the record it read is the
// record's own copy no more (the new run's lists are new).
TEST_F(ScopeViewTest, ANewRunStopsTheReductionOfTheLastRunsRestore)
{
    FeedContinuousRun(*view, 20000);
    StopRun(*view);
    ASSERT_TRUE(view->PreparingRestore());
    const std::shared_ptr<const ScopeLists> last = view->Record().SharedFull();
    view->BeginRecord(MakeRun(1, {0, 1}, 0.004));
    EXPECT_FALSE(view->PreparingRestore());
    EXPECT_TRUE(view->Record().Full().AllTimesEmpty());
    EXPECT_EQ(last->Time[0].size(), 80000u);
    LinkSession::Instance().Release(LineUser::Scope);
}

// A continuous run whose restore ranges held through it, stopped a few sets into a window: from
// the stop on its restore is reduced on the renderer's threads, each point once, and the restore
// right then draws those curves (no point taken by the picture) with the cells and picture, byte
// for byte, of the record reduced cold in one go.
TEST_F(ScopeViewTest, TheRestoreAtTheStopOfASteadyRunIsTheColdReductionByteForByte)
{
    BeginSteadyRun(*view);
    const int sets = 20020;  // 400 windows and 20 sets of the next
    FeedSteadyRun(*view, 0, sets);
    const std::size_t duringRun = view->Renderer().PointsTaken();
    EXPECT_LT(duringRun, 4u * sets);  // the windows only
    StopRun(*view);
    EXPECT_TRUE(view->PreparingRestore());
    view->OnZoomRestore();
    const QImage restored = view->RenderImage();
    EXPECT_FALSE(view->PreparingRestore());
    const std::size_t atStop = view->Renderer().PointsTaken();
    EXPECT_EQ(atStop, duringRun + 2 * 4u * sets);
    ASSERT_TRUE(view->Renderer().CurveCovered(0));
    ASSERT_TRUE(view->Renderer().CurveCovered(1));
    ASSERT_GT(Cells(*view, 0).size(), 500u);
    ExpectTheColdReductionAlike(*view, restored);
    EXPECT_EQ(view->Renderer().PointsTaken(), atStop + 2 * 4u * sets);
}

// The view resized and the ranges of the restore widened while the run goes on: the restore at
// the stop is reduced at the new size and ranges (each point once) and draws as the record
// reduced cold at that size and those ranges. Stopped right after a window completed (its
// extremes start at 0), the restore comes back to the ranges then.
TEST_F(ScopeViewTest, ARunResizedAndWidenedWhileItGoesOnRestoresToTheNewSizeAndRanges)
{
    BeginSteadyRun(*view);
    FeedSteadyRun(*view, 0, 10000);
    view->resize(900, 650);
    FeedSteadyRun(*view, 10000, 5000);
    FeedSteadyRun(*view, 15000, 5030, 1500);  // windows that reach further: wider ranges
    const std::size_t before = view->Renderer().PointsTaken();
    const CScopeRecord::Ranges ranges = view->Record().RestoreRanges();
    EXPECT_EQ(ranges.yTop, 3600.0);
    StopRun(*view);
    EXPECT_TRUE(view->PreparingRestore());

    view->OnZoomRestore();
    EXPECT_EQ(view->Record().m_YTop, ranges.yTop);
    const QImage restored = view->RenderImage();
    EXPECT_EQ(restored.size(), QSize(900, 650));
    EXPECT_EQ(view->Renderer().PointsTaken(), before + 2 * 4u * 20030);
    ASSERT_TRUE(view->Renderer().CurveCovered(1));
    ExpectTheColdReductionAlike(*view, restored);

    BeginSteadyRun(*view);
    FeedSteadyRun(*view, 0, 20000);
    const std::size_t taken = view->Renderer().PointsTaken();
    StopRun(*view);
    EXPECT_TRUE(view->PreparingRestore());
    ASSERT_TRUE(WaitUntilPrepared(*view));
    EXPECT_EQ(view->Renderer().PointsTaken(), taken + 2 * 4u * 20000);
    view->OnZoomRestore();
    EXPECT_EQ(view->Record().m_YTop, 1.0);
    const QImage atOther = view->RenderImage();
    EXPECT_EQ(view->Renderer().PointsTaken(), taken + 2 * 4u * 20000);
    view->Renderer().Invalidate();
    EXPECT_EQ(view->RenderImage(), atOther);
}

// A renderer's frame for windows of 200 points over 0 … 8.2 s (values within ±1200), at 1000 × 700,
// and its picture of lists.
ScopePlotFrame SweepsFrame(std::array<bool, 4> visible, std::array<uint64_t, 4> revision)
{
    ScopePlotFrame f;
    f.size = QSize(1000, 700);
    f.xMin = 0;
    f.xMax = 8.2;
    f.yTop = 1200;
    f.yBottom = -1200;
    f.visible = visible;
    f.revision = revision;
    for (int ch = 0; ch < 4; ++ch)
        f.color[ch] = DefaultChannelColor(ch);
    return f;
}
QImage RenderLists(CScopePlotRenderer& r, const ScopePlotFrame& frame, const ScopeLists& lists)
{
    ScopePlotFrame g = frame;
    g.lists = &lists;
    QImage image(frame.size, QImage::Format_RGB32);
    QPainter painter(&image);
    r.Render(painter, g);
    return image;
}

// Lists drawn while they were a short start of what they grew to (not decimated then), of the
// same revision: the curve kept for them at those ranges (a restore's, reduced on the renderer's
// threads) draws them; none of their points is reduced again.
TEST_F(ScopeViewTest, ListsThatGrewFromAShortStartAreDrawnFromTheCurveKeptForThem)
{
    auto grown = std::make_shared<ScopeLists>();
    for (int i = 0; i < 100000; ++i) {
        const double t = (i < 200 ? 0.0 : 0.16) + (i % 200) * 0.04;
        grown->Append(0, t, 1000 * std::sin(t * 2 + (i / 200) * 0.03));
    }
    ScopeLists start;
    for (int i = 0; i < 200; ++i)
        start.Append(0, grown->Time[0][i], grown->Value[0][i]);
    const ScopePlotFrame f = SweepsFrame({true, false, false, false}, {2, 0, 0, 0});
    CScopePlotRenderer r;
    auto render = [&](const ScopeLists& lists) { return RenderLists(r, f, lists); };
    render(start);
    ASSERT_FALSE(r.CurveDecimated(0));
    ScopePlotFrame g = f;
    g.lists = grown.get();
    ASSERT_TRUE(r.PrepareKept(g, grown));
    QElapsedTimer waited;
    waited.start();
    while (r.PreparingKept() && waited.elapsed() < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::size_t prepared = r.PointsTaken();
    EXPECT_EQ(prepared, 200u + 100000u);
    const QImage image = render(*grown);
    EXPECT_EQ(r.PointsTaken(), prepared);
    ASSERT_TRUE(r.CurveCovered(0));
    r.Invalidate();
    EXPECT_EQ(render(*grown), image);
    EXPECT_EQ(r.PointsTaken(), prepared + 100000u);
}

// A picture of lists of the revision a restore is being reduced for that hold fewer points (the
// empty display of channels a continuous run shows no window of) does not wait for the reduction,
// whose curves cannot draw them; the picture of the whole lists waits and draws those curves.
TEST_F(ScopeViewTest, APictureOfAnEmptyStartOfTheListsDoesNotWaitForTheirRestore)
{
    auto whole = std::make_shared<ScopeLists>();
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 1 << 20; ++i) {
            const double t = (i < 200 ? 0.0 : 0.16) + (i % 200) * 0.04;
            whole->Append(ch, t, 1000 * std::sin(t * 2 + ch + (i / 200) * 0.03));
        }
    const ScopeLists empty;
    const ScopePlotFrame f = SweepsFrame({true, true, true, true}, {2, 4, 6, 8});
    CScopePlotRenderer r;
    auto render = [&](const ScopeLists& lists) { return RenderLists(r, f, lists); };
    ScopePlotFrame g = f;
    g.lists = whole.get();
    ASSERT_TRUE(r.PrepareKept(g, whole));
    render(empty);
    EXPECT_TRUE(r.PreparingKept());  // 4 × 2^20 points: not reduced while an empty picture is drawn
    const QImage image = render(*whole);
    EXPECT_FALSE(r.PreparingKept());
    EXPECT_EQ(r.PointsTaken(), 4u << 20);
    ASSERT_TRUE(r.CurveCovered(3));
    r.Invalidate();
    EXPECT_EQ(render(*whole), image);
}

// A view resized back and forth (its layers sized anew over the memory they had) draws what a
// new view of that size draws, cursors included.
TEST_F(ScopeViewTest, AViewResizedBackAndForthDrawsAsANewViewOfThatSize)
{
    ExampleRanges();
    SineRecord();
    view->OnCursorOn(0);
    CRVScopeView fresh;
    fresh.OnCursorOn(0);
    ShareDisplay(fresh);  // the same record: the display lists
    fresh.Record().SetXRange(view->Record().m_XMin, view->Record().m_XMax);
    fresh.Record().SetYRange(view->Record().m_YTop, view->Record().m_YBottom);
    for (const QSize size : {QSize(1000, 700), QSize(999, 700), QSize(1000, 700), QSize(640, 480), QSize(1001, 702)}) {
        view->resize(size);
        fresh.resize(size);
        // Twice: the second paint of the same picture goes through the image with the cursors.
        const QImage first = view->RenderImage();
        EXPECT_EQ(first, fresh.RenderImage()) << size.width() << "x" << size.height();
        EXPECT_EQ(view->RenderImage(), first) << size.width() << "x" << size.height();
    }
}

// An image handed out keeps its pixels when the layer it came from is sized anew; the layer
// keeps its memory while that is large enough.
TEST(ScopeLayerImageTest, ACopyKeepsItsPixelsAndTheLayerItsMemory)
{
    CScopeLayerImage layer;
    layer.Fit(QSize(300, 200));
    layer.fill(Qt::red);
    const QImage copy = layer;
    layer.Fit(QSize(299, 200));
    layer.fill(Qt::blue);
    ASSERT_EQ(copy.size(), QSize(300, 200));
    EXPECT_EQ(copy.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(copy.pixelColor(299, 199), QColor(Qt::red));
    EXPECT_EQ(layer.size(), QSize(299, 200));
    EXPECT_EQ(layer.format(), QImage::Format_RGB32);
    const uchar* memory = layer.constBits();
    layer.Fit(QSize(150, 380));
    EXPECT_EQ(layer.constBits(), memory);
    EXPECT_EQ(layer.bytesPerLine(), 150 * 4);
    layer.Fit(QSize(400, 300));
    layer.fill(Qt::green);
    EXPECT_EQ(layer.size(), QSize(400, 300));
    EXPECT_EQ(layer.pixelColor(399, 299), QColor(Qt::green));
    layer.Fit(QSize(0, 0));
    EXPECT_TRUE(layer.isNull());
}

// The grid and legend kept apart from the axis labels give the static layer drawn in one go,
// through new ranges, colours and sizes.
TEST_F(ScopeViewTest, TheGridAndLegendKeptApartLookAsDrawnInOneGo)
{
    ExampleRanges();
    ConstantCurve(0, 68);
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"first", [] {}},
        {"Y range", [this] { view->Record().SetYRange(121, 16); }},
        {"small Y range", [this] { view->Record().SetYRange(0.5, -0.25); }},
        {"X range", [this] { view->Record().SetXRange(0, 250.5); }},
        {"colour", [] { g_ChannelColor[1] = qRgb(1, 200, 3); }},
        {"size", [this] { view->resize(640, 480); }},
        {"Y range at that size", [this] { view->Record().SetYRange(-1000, -3000); }},
    };
    CRVScopeView plain;
    ShareDisplay(plain);
    plain.resize(view->size());
    plain.Renderer().SetBaseCache(false);
    for (const Step& s : steps) {
        s.change();
        plain.resize(view->size());
        // Twice: the second static layer at a size is drawn over the kept grid and legend.
        view->Record().SetYRange(view->Record().m_YTop + 1, view->Record().m_YBottom);
        view->RenderImage();
        view->Record().SetYRange(view->Record().m_YTop - 1, view->Record().m_YBottom);
        plain.Record().SetXRange(view->Record().m_XMin, view->Record().m_XMax);
        plain.Record().SetYRange(view->Record().m_YTop, view->Record().m_YBottom);
        EXPECT_EQ(view->RenderImage(), plain.RenderImage()) << s.name;
    }
}

TEST_F(ScopeViewTest, CurvesFollowAppendsAndRangeChanges)
{
    ExampleRanges();
    ConstantCurve(0, 68, 500);
    view->RenderImage();
    // Appended points extend the cached polyline; a changed range maps everything again.
    for (int i = 0; i < 10; ++i)
        Display().Append(0, 2.0, 100 - i);
    QImage img = view->RenderImage();
    const int x = ScopeMapping(ScopeLayout::For(img.size()), 0, 2.047, 120, 16).X(2.0);
    EXPECT_GT(CountColor(img, QRect(x - 2, 170, 5, 1), DefaultChannelColor(0)), 0);
    view->Record().SetYRange(68 + 52, 68 - 104);  // 68 now sits at a third of the height
    img = view->RenderImage();
    const int y = ScopeMapping(ScopeLayout::For(img.size()), 0, 2.047, 120, -36).Y(68);
    EXPECT_EQ(img.pixelColor(512, y), DefaultChannelColor(0));
    EXPECT_EQ(img.pixelColor(512, 320), kGrid);
}

// ---- Collapsed ranges ---------------------------------------------------------------------------

TEST_F(ScopeViewTest, CollapsedRangesAreDrawnWithTheFallback)
{
    // An all-zero record after a settings change, and a run whose period matched nothing.
    ScopeRunConfig run = MakeRun(0, {0});
    run.period = 0.0;
    view->BeginRecord(run);
    for (int i = 0; i < 50; ++i)
        view->OnScopeData(Samples{}, 4, i);
    view->OnAutoScale();
    EXPECT_EQ(view->Record().m_YTop, 1);
    EXPECT_EQ(view->Record().m_YBottom, -1);
    EXPECT_GT(view->Record().m_XMax, view->Record().m_XMin);
    const QImage img = view->RenderImage();
    EXPECT_EQ(img.pixelColor(500, 110), kGrid);
    view->OnCursorOn(2);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(std::isfinite(view->CursorValue(i))) << i;
}

// ---- Cursors --------------------------------------------------------------------------------------

TEST_F(ScopeViewTest, CursorsOfTheExample)
{
    ExampleRanges();
    view->OnCursorOn(2);
    ASSERT_TRUE(view->IsCursorVisible());
    EXPECT_DOUBLE_EQ(view->CursorPixel(0), 80 + 885 / 3.0);
    EXPECT_DOUBLE_EQ(view->CursorPixel(3), 40 + 2 * 560 / 3.0);
    const char* expected[] = {"0.682333", "1.364667", "-0.682333"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(scopeplot::XReadoutText(view->CursorValue(i)), QString::fromLatin1(expected[i])) << i;
    const char* expectedY[] = {"85.333", "50.667", "34.667"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(scopeplot::YReadoutText(view->CursorValue(3 + i)), QString::fromLatin1(expectedY[i])) << i;
    EXPECT_DOUBLE_EQ(g_CursorX1Value, view->CursorValue(0));
    EXPECT_DOUBLE_EQ(g_CursorX2Value, view->CursorValue(1));

    const QImage img = view->RenderImage();
    const ScopeLayout l = ScopeLayout::For(img.size());
    EXPECT_EQ(img.pixelColor(375, 500), kCursor);
    EXPECT_EQ(img.pixelColor(670, 500), kCursor);
    EXPECT_EQ(img.pixelColor(500, 226), kCursor);
    EXPECT_EQ(img.pixelColor(500, 413), kCursor);
    for (ScopeLayout::Box b : {ScopeLayout::X1_VALUE, ScopeLayout::X2_VALUE, ScopeLayout::DX_VALUE, ScopeLayout::Y1_VALUE,
                               ScopeLayout::Y2_VALUE, ScopeLayout::DY_VALUE})
        EXPECT_FALSE(LightPixels(img, l.LegendBox(b)).isEmpty()) << b;

    // X kind: the Y values read 0 and no Y line is drawn.
    view->OnCursorOn(0);
    EXPECT_EQ(view->CursorValue(3), 0);
    EXPECT_EQ(view->CursorValue(5), 0);
    EXPECT_EQ(view->RenderImage().pixelColor(500, 226), kBackground);
    view->OnCursorOn(7);  // not a kind: nothing changes
    EXPECT_EQ(view->CursorKind(), 0);

    view->OnCursorOff();
    const QImage off = view->RenderImage();
    EXPECT_EQ(off.pixelColor(375, 500), kBackground);
    EXPECT_TRUE(LightPixels(off, l.LegendBox(ScopeLayout::X1_VALUE)).isEmpty());
}

TEST_F(ScopeViewTest, CursorValuesFollowTheRanges)
{
    ExampleRanges();
    view->OnCursorOn(2);
    view->Record().SetXRange(1, 1 + 2.047);
    view->RedrawPlot();
    EXPECT_EQ(scopeplot::XReadoutText(view->CursorValue(0)), QStringLiteral("1.682333"));
    EXPECT_DOUBLE_EQ(g_CursorX1Value, view->CursorValue(0));
}

TEST_F(ScopeViewTest, DraggingACursorLine)
{
    ExampleRanges();
    view->OnCursorOn(2);
    // Grabbed within 15 pixels on the first move, moved by the next.
    Drag(QPoint(385, 500), {QPoint(386, 500), QPoint(450, 500)});
    EXPECT_DOUBLE_EQ(view->CursorPixel(0), 450);
    EXPECT_DOUBLE_EQ(view->CursorValue(0), (450 - 80) / 885.0 * 2.047);
    EXPECT_DOUBLE_EQ(g_CursorX1Value, view->CursorValue(0));
    EXPECT_DOUBLE_EQ(view->CursorValue(2), view->CursorValue(0) - view->CursorValue(1));
    EXPECT_DOUBLE_EQ(view->CursorPixel(1), 80 + 2 * 885 / 3.0);

    // Near a Y line and an X line at once: the Y line wins.
    Drag(QPoint(455, 230), {QPoint(455, 231), QPoint(455, 300)});
    EXPECT_DOUBLE_EQ(view->CursorPixel(2), 300);
    EXPECT_DOUBLE_EQ(view->CursorPixel(0), 450);
    EXPECT_DOUBLE_EQ(view->CursorValue(3), 120 - (300 - 40) / 560.0 * 104);

    // Not more than 15 pixels away: nothing is grabbed.
    Drag(QPoint(690, 500), {QPoint(690, 500), QPoint(720, 500)});
    EXPECT_DOUBLE_EQ(view->CursorPixel(1), 80 + 2 * 885 / 3.0);

    // Outside the plot the line stays; back inside it follows again.
    Mouse(QEvent::MouseButtonPress, QPoint(660, 500));
    Mouse(QEvent::MouseMove, QPoint(661, 500));
    Mouse(QEvent::MouseMove, QPoint(990, 500));
    EXPECT_DOUBLE_EQ(view->CursorPixel(1), 80 + 2 * 885 / 3.0);
    Mouse(QEvent::MouseMove, QPoint(900, 500));
    EXPECT_DOUBLE_EQ(view->CursorPixel(1), 900);
    Mouse(QEvent::MouseButtonRelease, QPoint(900, 500));

    // Without the button nothing moves.
    Mouse(QEvent::MouseMove, QPoint(905, 500));
    Mouse(QEvent::MouseMove, QPoint(800, 500));
    EXPECT_DOUBLE_EQ(view->CursorPixel(1), 900);
}

TEST_F(ScopeViewTest, HiddenCursorLinesCannotBeGrabbed)
{
    ExampleRanges();
    view->OnCursorOn(2);
    view->OnCursorOn(0);  // the Y lines keep their place but are not shown
    Drag(QPoint(200, 230), {QPoint(200, 231), QPoint(200, 320)});
    EXPECT_DOUBLE_EQ(view->CursorPixel(2), 40 + 560 / 3.0);
    view->OnCursorOff();
    Drag(QPoint(376, 500), {QPoint(377, 500), QPoint(420, 500)});
    EXPECT_DOUBLE_EQ(view->CursorPixel(0), 80 + 885 / 3.0);
}

TEST_F(ScopeViewTest, ResizingKeepsTheCursorsAtTheirPlaceInThePlot)
{
    ExampleRanges();
    view->OnCursorOn(2);
    view->resize(1200, 900);
    view->RenderImage();
    const ScopeLayout l = ScopeLayout::For(view->size());
    EXPECT_DOUBLE_EQ(view->CursorPixel(0), 80 + l.W / 3.0);
    EXPECT_DOUBLE_EQ(view->CursorPixel(1), 80 + 2 * l.W / 3.0);
    EXPECT_DOUBLE_EQ(view->CursorPixel(2), 40 + l.H / 3.0);
    EXPECT_EQ(scopeplot::XReadoutText(view->CursorValue(0)), QStringLiteral("0.682333"));
    EXPECT_EQ(scopeplot::YReadoutText(view->CursorValue(3)), QStringLiteral("85.333"));
    // Squeezed to no plot at all and back: the cursors are where they were.
    view->resize(60, 90);
    view->RenderImage();
    view->resize(1000, 700);
    view->RenderImage();
    EXPECT_DOUBLE_EQ(view->CursorPixel(0), 80 + 885 / 3.0);
    EXPECT_NEAR(view->CursorPixel(3), 40 + 2 * 560 / 3.0, 1e-9);
}

TEST_F(ScopeViewTest, CursorCommandTogglesWithTheSelectedKind)
{
    ExampleRanges();
    ScopeSettings settings = InitialScopeSettings();
    settings.cursorSelect = QStringLiteral("Y");
    SetScopeSettingsSource([settings] { return settings; });
    view->OnContextCommand(CRVScopeView::ID_SCOPE_CURSOR);
    EXPECT_EQ(g_CursorOn, 1);
    EXPECT_EQ(g_CursorKind, 1);
    EXPECT_FALSE(view->IsCursorVisible());  // posted
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(view->IsCursorVisible());
    EXPECT_EQ(view->CursorKind(), 1);
    view->OnContextCommand(CRVScopeView::ID_SCOPE_CURSOR);
    EXPECT_EQ(g_CursorOn, 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(view->IsCursorVisible());
    // A text that is not an option keeps the kind.
    settings.cursorSelect = QStringLiteral("Z");
    SetScopeSettingsSource([settings] { return settings; });
    view->OnContextCommand(CRVScopeView::ID_SCOPE_CURSOR);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view->CursorKind(), 1);
}

// ---- Zoom, restore, clear -------------------------------------------------------------------------

TEST_F(ScopeViewTest, ZoomByRectangleAndRestoreByReverseDrag)
{
    SineRecord();
    const double savedTop = view->Record().m_YTop;
    const double savedBottom = view->Record().m_YBottom;
    const ScopeMapping before(ScopeLayout::For(view->size()), view->Record().m_XMin, view->Record().m_XMax, savedTop,
                              savedBottom);
    g_ZoomMode = 1;
    Drag(QPoint(190, 110), {QPoint(300, 300), QPoint(522, 530)});
    ASSERT_EQ(g_ScopeZoomed, 1);
    const double tA = before.T(190), tB = before.T(522);
    EXPECT_DOUBLE_EQ(view->Record().m_XMin, tA);
    EXPECT_DOUBLE_EQ(view->Record().m_XMax, tB);
    EXPECT_DOUBLE_EQ(view->Record().m_YTop, before.V(110));
    EXPECT_DOUBLE_EQ(view->Record().m_YBottom, before.V(530));
    std::size_t inside = 0;
    for (double t : view->Record().Full().Time[0])
        inside += t >= tA && t <= tB;
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(Display().Time[ch].size(), inside) << ch;
        EXPECT_EQ(Display().Value[ch].size(), inside) << ch;
        for (double t : Display().Time[ch])
            ASSERT_TRUE(t >= tA && t <= tB);
    }
    EXPECT_EQ(view->Record().Full().Time[0].size(), 2048u);

    // Right to left: everything back, the Y range from the extremes with its rule.
    Drag(QPoint(600, 200), {QPoint(300, 400)});
    EXPECT_EQ(g_ScopeZoomed, 0);
    EXPECT_DOUBLE_EQ(view->Record().m_XMax, 2047 * 0.001);
    EXPECT_DOUBLE_EQ(view->Record().m_YTop, savedTop);
    EXPECT_DOUBLE_EQ(view->Record().m_YBottom, savedBottom);
    EXPECT_EQ(Display().Time[2].size(), 2048u);
}

TEST_F(ScopeViewTest, SmallZoomRectanglesAreClicks)
{
    SineRecord(300);
    g_ZoomMode = 1;
    const double xMax = view->Record().m_XMax;
    const double yTop = view->Record().m_YTop;
    struct Case {
        QPoint from, to;
    };
    for (const Case& c : {Case{QPoint(300, 300), QPoint(302, 302)},  // under 3 pixels
                          Case{QPoint(300, 300), QPoint(300, 300)},  // a click without a move
                          Case{QPoint(300, 300), QPoint(500, 301)},  // no height
                          Case{QPoint(300, 200), QPoint(302, 500)}}) {  // no width
        Drag(c.from, {c.to});
        EXPECT_EQ(g_ScopeZoomed, 0);
        EXPECT_DOUBLE_EQ(view->Record().m_XMax, xMax);
        EXPECT_DOUBLE_EQ(view->Record().m_YTop, yTop);
        EXPECT_EQ(Display().Time[0].size(), 300u);
    }
    // A press outside the plot starts at its edge.
    Drag(QPoint(10, 10), {QPoint(300, 300)});
    EXPECT_EQ(g_ScopeZoomed, 1);
    EXPECT_DOUBLE_EQ(view->Record().m_XMin, 0);
    EXPECT_DOUBLE_EQ(view->Record().m_YTop, yTop);
}

TEST_F(ScopeViewTest, ZoomRectangleIsDrawnWhileDragging)
{
    ExampleRanges();
    g_ZoomMode = 1;
    Mouse(QEvent::MouseButtonPress, QPoint(200, 150));
    Mouse(QEvent::MouseMove, QPoint(400, 450));
    const QImage img = view->RenderImage();
    EXPECT_GT(CountColor(img, QRect(200, 150, 201, 1), scopeplot::ZoomColor()), 50);
    EXPECT_GT(CountColor(img, QRect(200, 150, 1, 301), scopeplot::ZoomColor()), 50);
    Mouse(QEvent::MouseButtonRelease, QPoint(400, 450));
    EXPECT_EQ(CountColor(view->RenderImage(), QRect(200, 150, 201, 1), scopeplot::ZoomColor()), 0);
}

TEST_F(ScopeViewTest, ZoomWithoutARecordOnlyFiltersTheDisplay)
{
    ExampleRanges();
    g_ZoomMode = 1;
    Drag(QPoint(200, 200), {QPoint(400, 400)});
    EXPECT_EQ(g_ScopeZoomed, 0);
    EXPECT_DOUBLE_EQ(view->Record().m_XMax, 2.047);
    view->OnZoomRestore();
    EXPECT_DOUBLE_EQ(view->Record().m_XMax, 2.047);
}

TEST_F(ScopeViewTest, ClearImageThenRestoreBringsTheRecordBack)
{
    SineRecord();
    const QRect plot = ScopeLayout::For(view->size()).Plot();
    ASSERT_GT(CountColor(view->RenderImage(), plot, DefaultChannelColor(0)), 100);
    view->OnContextCommand(CRVScopeView::ID_SCOPE_CLEAR_IMAGE);
    EXPECT_TRUE(Display().AllTimesEmpty());
    const QImage cleared = view->RenderImage();
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ(CountColor(cleared, plot, DefaultChannelColor(ch)), 0) << ch;
    view->OnZoomRestore();
    const QImage restored = view->RenderImage();
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_GT(CountColor(restored, plot, DefaultChannelColor(ch)), 100) << ch;
}

TEST_F(ScopeViewTest, PointsAddedOneByOneAreDrawnAndRestorable)
{
    ExampleRanges();
    for (int i = 0; i <= 100; ++i) {
        view->AddPointCh2(i * 0.02, 68);
        view->AddPointCh4(i * 0.02, 100);
    }
    EXPECT_EQ(Display().Time[1].size(), 101u);
    EXPECT_EQ(view->Record().Full().Value[3].size(), 101u);
    const QImage img = view->RenderImage();
    EXPECT_EQ(img.pixelColor(512, 320), DefaultChannelColor(1));
    EXPECT_EQ(img.pixelColor(512, 147), DefaultChannelColor(3));
    view->OnClearImage();
    view->OnZoomRestore();
    EXPECT_EQ(Display().Time[3].size(), 101u);
    view->ClearAllLists();
    EXPECT_TRUE(Display().AllTimesEmpty());
    EXPECT_TRUE(view->Record().Full().AllTimesEmpty());
    EXPECT_EQ(CountColor(view->RenderImage(), ScopeLayout::For(img.size()).Plot(), DefaultChannelColor(1)), 0);
}

// ---- Context menu -----------------------------------------------------------------------------

TEST_F(ScopeViewTest, ContextMenuOffersTheCommandsAndRoutesThem)
{
    QMenu* menu = view->ContextMenu();
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{"光标", "数据分析", "显示数据", "导入数据", "导出数据", "清空图像", "运行", "停止"}));
    std::vector<int> requested;
    QObject::connect(view.get(), &CRVScopeView::commandRequested, [&requested](int id) { requested.push_back(id); });
    // The analysis and file dialogs the commands open are cancelled as they appear.
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    closer.start();
    for (QAction* a : menu->actions())
        if (a->data().toInt() != CRVScopeView::ID_SCOPE_CURSOR)
            a->trigger();
    closer.stop();
    EXPECT_EQ(requested, (std::vector<int>{CRVScopeView::ID_SCOPE_ANALYZE, CRVScopeView::ID_SCOPE_SHOW_DATA,
                                           CRVScopeView::ID_SCOPE_IMPORT, CRVScopeView::ID_SCOPE_EXPORT,
                                           CRVScopeView::ID_SCOPE_RUN, CRVScopeView::ID_SCOPE_STOP}));

    view->show();
    Mouse(QEvent::MouseButtonPress, QPoint(300, 300), Qt::RightButton);
    EXPECT_FALSE(menu->isVisible());
    Mouse(QEvent::MouseButtonRelease, QPoint(300, 300), Qt::RightButton);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
}

// Each view draws its own record: another scope view that records, clears and goes leaves it as
// it was (a view switch builds the new scope view before the old one goes).
TEST_F(ScopeViewTest, AnotherScopeViewNeitherSeesNorChangesTheRecord)
{
    SineRecord(300);
    const ScopeLists shown = view->Record().Display();
    {
        CRVScopeView other;
        EXPECT_TRUE(other.Record().Display().AllTimesEmpty());
        other.Record().AddPoint(1, 0.5, 7);
        other.OnClearImage();
        other.ClearAllLists();
    }
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(view->Record().Display().Time[ch], shown.Time[ch]) << ch;
        EXPECT_EQ(view->Record().Display().Value[ch], shown.Value[ch]) << ch;
    }
    EXPECT_EQ(view->Record().Display().Time[0].size(), 300u);
}

// ---- Samples in ---------------------------------------------------------------------------------

TEST_F(ScopeViewTest, SetsFromTheAcquisitionThreadReachTheViewThroughTheEventLoop)
{
    view->BeginRecord(MakeRun(0, {0, 2}));
    std::shared_ptr<CScopeProcessor> processor = view->Processor();
    std::thread worker([processor] {
        for (int i = 0; i < 2048; ++i) {
            const int16_t s[4] = {static_cast<int16_t>(i), static_cast<int16_t>(-i), 0, 0};
            processor->ProcessSet(s, 4, i);
        }
    });
    worker.join();
    EXPECT_TRUE(Display().AllTimesEmpty());  // nothing touched the lists off the GUI thread
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(Display().Time[0].size(), 2048u);
    ASSERT_EQ(Display().Time[2].size(), 2048u);
    EXPECT_DOUBLE_EQ(Display().Value[2].back(), -2047);
    EXPECT_DOUBLE_EQ(view->Record().m_ChannelMax[0], 2047);
}

TEST_F(ScopeViewTest, ClosingTheViewWhileTheProcessorIsFedIsSafe)
{
    view->BeginRecord(MakeRun(0, {0}));
    std::shared_ptr<CScopeProcessor> processor = view->Processor();
    std::atomic<bool> stop{false};
    std::atomic<int> sets{0};
    std::thread worker([&] {
        int16_t s[4] = {1, 0, 0, 0};
        while (!stop) {
            processor->ProcessSet(s, 4, sets.fetch_add(1) % 2048);
            std::this_thread::yield();
        }
    });
    while (sets < 200)
        std::this_thread::yield();
    QCoreApplication::processEvents();
    view.reset();
    view = std::make_unique<CRVScopeView>();  // the scope view opened next
    const int atClose = sets;
    while (sets < atClose + 200)
        std::this_thread::yield();
    stop = true;
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Display().AllTimesEmpty());  // nothing of the closed view's record reaches it
}

} // namespace
