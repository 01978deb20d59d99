// Drawing time of the scope view side by side with QCustomPlot (Debian's Qt 6 build), offscreen,
// 4 channels, the same data, size and pens (2 px in the channel colours, no antialiasing). Each
// peer is used as its API intends: the library with its fast-polyline hint and a buffered layer
// of its own for the cursors. The two are measured in turns, round by round, and the median time
// of each case is printed with the ratio library / ours (above 1: ours is faster).
//
// Cases: expose (a repaint with nothing changed), cursor move, append 5 points to every channel
// with the ranges held, new Y range, resize, and the restore of a continuous record (windows of
// 200 points lying over each other).
//
//   bench_scopedraw [rounds]       (default 7)
#include "scope/rvscopeview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#ifdef CORVANE_HAVE_QCUSTOMPLOT
#include <qcustomplot.h>
#endif

namespace {

constexpr double kPeriod = 0.001;

// Four sines with a little noise, n points each (sweep 0), or windows of sweep points over the
// same times (a continuous run restored).
ScopeLists MakeRecord(int n, int sweep)
{
    ScopeLists r;
    uint32_t seed = 12345;
    for (int ch = 0; ch < 4; ++ch) {
        for (int i = 0; i < n; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = static_cast<double>(seed >> 8) / (1u << 24) * 100.0 - 50.0;
            if (sweep == 0) {
                r.Append(ch, i * kPeriod, 1000.0 * (ch + 1) * std::sin(2 * M_PI * 8.0 * i / n + ch) + noise);
            } else {
                const int window = i / sweep, k = i % sweep;
                const double t = ((window == 0 ? 0 : 40) + 10 * k) * 0.004;
                r.Append(ch, t, 1000.0 * (ch + 1) * std::sin(2 * M_PI * t / 2.0 + ch + window * 0.01) + noise);
            }
        }
    }
    return r;
}

struct Ranges {
    double xMax, top, bottom;
};
Ranges RangesOf(const ScopeLists& r, int sweep)
{
    return {sweep ? 2047 * 0.004 : r.Time[0].back(), 4800.0, -4800.0};
}

// One peer: what each case does to it, then the drawing it causes, all timed.
struct Peer {
    virtual ~Peer() = default;
    virtual void Expose() = 0;
    virtual void MoveCursor(int step) = 0;
    virtual void Append(int step) = 0;
    virtual void NewYRange(int step) = 0;
    virtual void Resize(int step) = 0;
    virtual void Restore(int step) = 0;
};

// The record's appended point number k (after what the peer was given, in time order).
std::size_t NextPoint(const ScopeLists& given, const ScopeLists& full, int k)
{
    const std::size_t start = given.Time[0].size();
    const std::size_t room = std::max<std::size_t>(1, full.Time[0].size() - start);
    return std::min(full.Time[0].size() - 1, start + static_cast<std::size_t>(k) % room);
}

void SendMouse(QWidget* w, QEvent::Type type, QPoint pos)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

class OurPeer : public Peer {
public:
    OurPeer(QSize size, const ScopeLists& record, int sweep, const ScopeLists& full)
        : m_size(size), m_record(record), m_full(full), m_sweep(sweep)
    {
        m_view = std::make_unique<CRVScopeView>();
        m_view->resize(size);
        for (int ch = 0; ch < 4; ++ch)
            g_CurveVisible[ch] = 1;
        m_view->Record().Load(record);
        m_ranges = RangesOf(full, sweep);
        m_view->Record().SetXRange(0, m_ranges.xMax);
        m_view->Record().SetSavedXRange(0, m_ranges.xMax);
        m_view->Record().SetYRange(m_ranges.top, m_ranges.bottom);
        for (int ch = 0; ch < 4; ++ch) {
            m_view->Record().m_ChannelMax[ch] = m_ranges.top;
            m_view->Record().m_ChannelMin[ch] = m_ranges.bottom;
        }
        m_view->show();
        QApplication::processEvents();
        m_view->OnCursorOn(0);
        m_view->repaint();
        // The X1 line is grabbed once and then dragged.
        const int x = static_cast<int>(m_view->CursorPixel(0));
        SendMouse(m_view.get(), QEvent::MouseButtonPress, QPoint(x, size.height() / 2));
        SendMouse(m_view.get(), QEvent::MouseMove, QPoint(x + 1, size.height() / 2));
        m_cursorX = x;
        m_view->repaint();
    }
    ~OurPeer() override { SendMouse(m_view.get(), QEvent::MouseButtonRelease, QPoint(m_cursorX, m_size.height() / 2)); }

    void Expose() override { m_view->repaint(); }
    void MoveCursor(int step) override
    {
        SendMouse(m_view.get(), QEvent::MouseMove, QPoint(m_cursorX + 1 + step % 50, m_size.height() / 2));
        m_view->repaint();
    }
    void Append(int step) override
    {
        for (int k = 0; k < 5; ++k)
            for (int ch = 0; ch < 4; ++ch) {
                const std::size_t i = NextPoint(m_record, m_full, step * 5 + k);
                g_ScopeDisplay.Append(ch, m_full.Time[ch][i], m_full.Value[ch][i]);
            }
        m_view->repaint();
    }
    void NewYRange(int step) override
    {
        const int flip = step & 1;
        m_view->Record().SetYRange(m_ranges.top + flip, m_ranges.bottom - flip);
        m_view->repaint();
    }
    void Resize(int step) override
    {
        m_view->resize(m_size.width() - (step & 1), m_size.height());
        m_view->repaint();
    }
    void Restore(int step) override
    {
        m_view->Record().SetSavedXRange(0, m_ranges.xMax + (step & 1) * 1e-9);
        m_view->OnZoomRestore();
        m_view->repaint();
    }

private:
    QSize m_size;
    const ScopeLists& m_record;
    const ScopeLists& m_full;  // where appended points come from
    int m_sweep;
    Ranges m_ranges{};
    int m_cursorX = 0;
    std::unique_ptr<CRVScopeView> m_view;
};

#ifdef CORVANE_HAVE_QCUSTOMPLOT
class LibraryPeer : public Peer {
public:
    LibraryPeer(QSize size, const ScopeLists& record, int sweep, const ScopeLists& full)
        : m_size(size), m_record(record), m_full(full), m_sweep(sweep)
    {
        m_plot = std::make_unique<QCustomPlot>();
        QCustomPlot* plot = m_plot.get();
        plot->resize(size);
        plot->setPlottingHint(QCP::phFastPolylines, true);
        const QColor background(25, 25, 25), grid(100, 100, 100), label(192, 192, 192);
        plot->setBackground(background);
        plot->axisRect()->setBackground(background);
        plot->setNotAntialiasedElements(QCP::aeAll);
        for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
            axis->setBasePen(QPen(grid, 0));
            axis->setTickPen(QPen(grid, 0));
            axis->setSubTickPen(QPen(grid, 0));
            axis->setTickLabelColor(label);
            axis->setLabelColor(QColor(255, 0, 0));
            axis->grid()->setPen(QPen(grid, 0));
            axis->ticker()->setTickCount(8);
            axis->setTickLabelFont(scopeplot::LabelFont());
        }
        plot->xAxis->setLabel(QStringLiteral("Time(sec)"));
        // Sweeps keep their order only in a curve; a graph sorts by time.
        for (int ch = 0; ch < 4; ++ch) {
            const QPen pen(DefaultChannelColor(ch), 2);
            if (sweep) {
                auto* curve = new QCPCurve(plot->xAxis, plot->yAxis);
                curve->setPen(pen);
                m_curves.push_back(curve);
            } else {
                QCPGraph* graph = plot->addGraph();
                graph->setPen(pen);
                m_graphs.push_back(graph);
            }
        }
        SetData();
        m_ranges = RangesOf(full, sweep);
        plot->xAxis->setRange(0, m_ranges.xMax);
        plot->yAxis->setRange(m_ranges.bottom, m_ranges.top);
        // The cursors on a buffered layer of their own.
        plot->addLayer(QStringLiteral("cursors"), plot->layer(QStringLiteral("main")), QCustomPlot::limAbove);
        plot->layer(QStringLiteral("cursors"))->setMode(QCPLayer::lmBuffered);
        for (int i = 0; i < 2; ++i) {
            auto* line = new QCPItemStraightLine(plot);
            line->setLayer(QStringLiteral("cursors"));
            line->setPen(QPen(QColor(255, 153, 51), 2));
            m_cursor[i] = line;
        }
        PlaceCursors(0);
        plot->show();
        QApplication::processEvents();
        plot->replot(QCustomPlot::rpImmediateRefresh);
    }

    void Expose() override { m_plot->repaint(); }
    void MoveCursor(int step) override
    {
        PlaceCursors(1 + step % 50);
        m_plot->layer(QStringLiteral("cursors"))->replot();
        m_plot->repaint();
    }
    void Append(int step) override
    {
        for (int k = 0; k < 5; ++k)
            for (int ch = 0; ch < 4; ++ch) {
                const std::size_t i = NextPoint(m_record, m_full, step * 5 + k);
                m_graphs[ch]->addData(m_full.Time[ch][i], m_full.Value[ch][i]);
            }
        m_plot->replot(QCustomPlot::rpImmediateRefresh);
    }
    void NewYRange(int step) override
    {
        const int flip = step & 1;
        m_plot->yAxis->setRange(m_ranges.bottom - flip, m_ranges.top + flip);
        m_plot->replot(QCustomPlot::rpImmediateRefresh);
    }
    void Resize(int step) override
    {
        m_plot->resize(m_size.width() - (step & 1), m_size.height());
        m_plot->replot(QCustomPlot::rpImmediateRefresh);
    }
    void Restore(int) override
    {
        SetData();
        m_plot->replot(QCustomPlot::rpImmediateRefresh);
    }

private:
    void SetData()
    {
        for (int ch = 0; ch < 4; ++ch) {
            const std::size_t n = m_record.Time[ch].size();
            if (m_sweep) {
                QVector<QCPCurveData> data(static_cast<int>(n));
                for (std::size_t i = 0; i < n; ++i)
                    data[static_cast<int>(i)] = QCPCurveData(static_cast<double>(i), m_record.Time[ch][i], m_record.Value[ch][i]);
                m_curves[ch]->data()->set(data, true);
            } else {
                QVector<QCPGraphData> data(static_cast<int>(n));
                for (std::size_t i = 0; i < n; ++i)
                    data[static_cast<int>(i)] = QCPGraphData(m_record.Time[ch][i], m_record.Value[ch][i]);
                m_graphs[ch]->data()->set(data, true);
            }
        }
    }
    void PlaceCursors(int offset)
    {
        for (int i = 0; i < 2; ++i) {
            const double x = m_ranges.xMax * (i + 1) / 3.0 + offset * m_ranges.xMax / m_size.width();
            m_cursor[i]->point1->setCoords(x, 0);
            m_cursor[i]->point2->setCoords(x, 1);
        }
    }

    QSize m_size;
    const ScopeLists& m_record;
    const ScopeLists& m_full;  // where appended points come from
    int m_sweep;
    Ranges m_ranges{};
    std::unique_ptr<QCustomPlot> m_plot;
    std::vector<QCPGraph*> m_graphs;
    std::vector<QCPCurve*> m_curves;
    QCPItemStraightLine* m_cursor[2] = {};
};
#endif

struct Case {
    const char* name;
    std::function<void(Peer&, int)> run;
    int iterations;  // a round
    bool sweep;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Milliseconds a call of one round of the case.
double TimeRound(Peer& peer, const Case& c, int& step)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < c.iterations; ++i)
        c.run(peer, step++);
    return timer.nsecsElapsed() / 1e6 / c.iterations;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    int rounds = 7;
    std::string only;   // --case=TEXT: only the cases whose name holds TEXT
    bool oursOnly = false;  // --ours: the view alone (for profiling)
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--case=", 0) == 0)
            only = a.substr(7);
        else if (a == "--ours")
            oursOnly = true;
        else if (a[0] != '-')
            rounds = std::max(1, std::atoi(argv[i]));
    }

    const std::vector<Case> cases = {
        {"expose", [](Peer& p, int) { p.Expose(); }, 40, false},
        {"cursor move", [](Peer& p, int s) { p.MoveCursor(s); }, 40, false},
        {"append 5 points", [](Peer& p, int s) { p.Append(s); }, 30, false},
        {"new Y range", [](Peer& p, int s) { p.NewYRange(s); }, 10, false},
        {"resize", [](Peer& p, int s) { p.Resize(s); }, 10, false},
        {"continuous restore", [](Peer& p, int s) { p.Restore(s); }, 1, true},
        {"expose after restore", [](Peer& p, int) { p.Expose(); }, 20, true},
    };
    const QSize sizes[] = {QSize(1000, 700), QSize(1920, 1080)};
    const ScopeLists monotonic = MakeRecord(2048, 0);
    // Appends: a record a quarter full, the rest arriving in time order.
    ScopeLists quarter;
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 512; ++i)
            quarter.Append(ch, monotonic.Time[ch][i], monotonic.Value[ch][i]);
    const ScopeLists sweeps = MakeRecord(312836, 200);

    std::printf("scope view vs QCustomPlot, 4 channels, %d interleaved rounds, median ms per call\n", rounds);
    std::printf("%-11s %-22s %-18s %10s %10s %8s\n", "size", "case", "data", "ours", "library", "ratio");
    for (const QSize size : sizes) {
        for (const Case& c : cases) {
            if (!only.empty() && std::string(c.name).find(only) == std::string::npos)
                continue;
            const ScopeLists& full = c.sweep ? sweeps : monotonic;
            const ScopeLists& record = std::string(c.name) == "append 5 points" ? quarter : full;
            const int sweep = c.sweep ? 200 : 0;
            OurPeer ours(size, record, sweep, full);
            std::vector<double> ourTimes, libTimes;
            int ourStep = 0;
#ifdef CORVANE_HAVE_QCUSTOMPLOT
            std::unique_ptr<LibraryPeer> library;
            if (!oursOnly)
                library = std::make_unique<LibraryPeer>(size, record, sweep, full);
            int libStep = 0;
#endif
            for (int r = 0; r < rounds; ++r) {
                ourTimes.push_back(TimeRound(ours, c, ourStep));
#ifdef CORVANE_HAVE_QCUSTOMPLOT
                if (library)
                    libTimes.push_back(TimeRound(*library, c, libStep));
#endif
            }
            const double a = Median(ourTimes), b = Median(libTimes);
            const std::string sizeText = std::to_string(size.width()) + "x" + std::to_string(size.height());
            const std::string data = c.sweep ? "4 x 312836 sweeps" : "4 x 2048";
            if (libTimes.empty())
                std::printf("%-11s %-22s %-18s %10.3f %10s %8s\n", sizeText.c_str(), c.name, data.c_str(), a, "-", "-");
            else
                std::printf("%-11s %-22s %-18s %10.3f %10.3f %8.2f\n", sizeText.c_str(), c.name, data.c_str(), a, b, a > 0 ? b / a : 0.0);
            std::fflush(stdout);
        }
    }
    return 0;
}
