// Drawing time of the scope view side by side with QCustomPlot (Debian's Qt 6 build), offscreen,
// 4 channels, the same data, size and pens (2 px in the channel colours, no antialiasing). Each
// peer is used as its API intends: the library with its fast-polyline hint and a buffered layer
// of its own for the cursors. The two are measured in turns, round by round; min, median and max
// of each side are printed with the ratio of the medians, library / ours (above 1: ours is
// faster). The process runs on cores 0 and 1 unless told otherwise (a small machine; the other
// cores may be busy), and prints the load average before and after.
//
// Cases: expose (a repaint with nothing changed), cursor move, append 5 points to every channel
// with the ranges held, new Y range and resize (each side one replot a step; notes: whole
// pictures a step, ours/the library's) with 2,048, 65,536 and 1,000,000 points a channel, and the
// restore of a continuous record (windows of 200 points lying over each other) with its first
// paint: after a zoom of the record drawn whole before; right at the stop of the run that
// recorded it (the view showed the run's last window), the same in a view whose lists never held
// the whole record ("first": a session's first restore, the lists' memory is fresh), and 300 ms
// after that stop (notes: how many ms after the stop the restore was prepared, median); after a zoom of a record never drawn
// whole ("cold"); and a cursor move right at the stop, while the restore is being prepared. The
// run grows the record set by set through the view's hand-over; its sets carry the record's
// extremes (±4800: the ranges of the restore hold through the run), except in "restore at the
// stop (w)", where they carry the extremes of the window being collected, as the processor's do
// (the ranges of the restore change with every set; the library's restore keeps ±4800). The
// library keeps every point: its restore is the ranges back and a replot.
//
//   bench_scopedraw [rounds] [--case=TEXT] [--size=WxH] [--points=N] [--cores=LIST|all] [--ours]
//   (default 7 rounds, cores 0,1)
#include "benchcores.h"
#include "link/linksession.h"
#include "core/programstate.h"
#include "platform/cpu.h"
#include "scope/rvscopeview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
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

// The X span, the Y range drawn and the channels' extremes. A continuous record is drawn at the
// ranges its restore comes back to (the extremes ±4800 through the Y range rule).
struct Ranges {
    double xMax, top, bottom, extreme;
};
Ranges RangesOf(const ScopeLists& r, int sweep)
{
    if (sweep) {
        const ScopeYRange y = YRangeRule(4800.0, -4800.0, true);
        return {2047 * 0.004, y.top, y.bottom, 4800.0};
    }
    return {r.Time[0].back(), 4800.0, -4800.0, 4800.0};
}

// One peer: what each case does to it, then the drawing it causes, all timed. Prepare runs before
// each timed call, untimed (what a user did before).
struct Peer {
    virtual ~Peer() = default;
    virtual void Prepare(int) {}
    virtual void Expose() = 0;
    virtual void MoveCursor(int step) = 0;
    virtual void Append(int step) = 0;
    virtual void NewYRange(int step) = 0;
    virtual void Resize(int step) = 0;
    virtual void Restore(int step) = 0;
    // Whole pictures drawn so far (the library's replots, our curve layers built).
    virtual int Replots() const = 0;
};

// The zoom a restore comes back from: the middle third of the times, the upper half of the values.
struct ZoomBox {
    double tA, vA, tB, vB;
};
ZoomBox ZoomOf(double xMax, double top) { return {xMax / 3, top / 2, 2 * xMax / 3, 0.0}; }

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
            m_view->Record().m_ChannelMax[ch] = m_ranges.extreme;
            m_view->Record().m_ChannelMin[ch] = -m_ranges.extreme;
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
                m_view->Record().EditDisplay().Append(ch, m_full.Time[ch][i], m_full.Value[ch][i]);
            }
        m_view->repaint();
    }
    void NewYRange(int step) override
    {
        const int flip = (step + 1) & 1;  // the first step changes it too
        m_view->Record().SetYRange(m_ranges.top + flip, m_ranges.bottom - flip);
        m_view->repaint();
    }
    void Resize(int step) override
    {
        m_view->resize(m_size.width() - ((step + 1) & 1), m_size.height());
        QApplication::processEvents();  // the resize event, where the platform sends it later
        m_view->repaint();
    }
    // What a restore follows (untimed):
    // - Drawn: a zoom of a record drawn whole before it;
    // - AtOnce, Later: a continuous run that ended with the user's stop (the view showed the run's
    //   last window, the full lists held every window); the restore comes at once, or kLaterMs
    //   after the stop (the view idle in between, as while the user moves to "显示复原");
    //   AtOnceWindows as AtOnce, the sets carrying the extremes of the window being collected;
    //   AtOnceFirst as AtOnce in a view whose display lists never held the record whole;
    // - Cold: a zoom of a record never drawn whole (loaded, zoomed), restored at once;
    // - Preparing: as AtOnce, but what is timed is a cursor move (the restore still being
    //   prepared on the view's threads).
    void Prepare(int) override
    {
        m_readyMs = -1;
        if (m_restore == RestoreOf::None)
            return;
        if (m_restore == RestoreOf::AtOnce || m_restore == RestoreOf::AtOnceWindows || m_restore == RestoreOf::AtOnceFirst ||
            m_restore == RestoreOf::Later || m_restore == RestoreOf::Preparing) {
            EndRun(m_restore == RestoreOf::AtOnceWindows, m_restore == RestoreOf::AtOnceFirst);
            if (m_restore == RestoreOf::Later) {
                // The event loop waits as an idle GUI does (it does not spin), looking every
                // millisecond whether the restore is prepared.
                QEventLoop loop;
                QElapsedTimer idle;
                idle.start();
                QTimer look;
                QObject::connect(&look, &QTimer::timeout, &loop, [&] {
                    if (m_readyMs < 0 && !m_view->PreparingRestore())
                        m_readyMs = static_cast<double>(idle.nsecsElapsed()) / 1e6;
                    if (idle.elapsed() >= kLaterMs)
                        loop.quit();
                });
                look.start(1);
                loop.exec();
            }
            return;
        }
        if (m_restore == RestoreOf::Cold)
            m_view->Record().Load(m_record);
        const ZoomBox z = ZoomOf(m_ranges.xMax, m_ranges.top);
        m_view->Record().Zoom(z.tA, z.vA, z.tB, z.vB);
        m_view->repaint();
        if (m_restore != RestoreOf::Cold)
            QApplication::processEvents();
    }
    void Restore(int) override
    {
        m_view->OnZoomRestore();
        m_view->repaint();
    }
    // Milliseconds from the stop until the restore was prepared (Later; -1: not within kLaterMs).
    double ReadyMs() const { return m_readyMs; }
    int Replots() const override { return m_view->Renderer().CurveLayerBuilds(); }
    enum class RestoreOf { None, Drawn, AtOnce, AtOnceWindows, AtOnceFirst, Later, Cold, Preparing };
    void SetRestore(RestoreOf what) { m_restore = what; }
    static constexpr int kLaterMs = 300;

private:
    // A continuous run of the record, seen by the view, then the user's stop. The record's sets
    // (4 points a channel, a window of 200 points every 50) go through the view's hand-over as the
    // acquisition hands them over, kPollSets at a time; the view applies each group in its event
    // loop and is painted (its last window), then the next group comes. The stop comes right
    // after the last group was handed over, before the view applied it. windowExtremes: the sets
    // carry the extremes of the window being collected (0 again after each window) instead of the
    // record's. fresh: the display lists give their memory back when the run begins.
    void EndRun(bool windowExtremes, bool fresh)
    {
        ScopeRunConfig config;
        config.mode = 1;
        config.period = 0.004;
        config.indexStep = 1;
        config.pointCount = 2047;
        for (int ch = 0; ch < 4; ++ch) {
            config.enabled[ch] = config.visible[ch] = true;
            config.color[ch] = DefaultChannelColor(ch);
        }
        m_view->BeginRecord(config);
        for (int ch = 0; fresh && ch < 4; ++ch) {
            m_view->Record().EditDisplay().Time[ch].shrink_to_fit();
            m_view->Record().EditDisplay().Value[ch].shrink_to_fit();
        }
        LinkSession::Instance().Claim(LineUser::Scope);
        CScopeHandover& handover = *m_view->Processor()->Handover();
        const uint32_t generation = m_view->Processor()->Generation();
        const std::size_t n = m_record.Time[0].size(), sets = (n + 3) / 4;
        double max[4] = {}, min[4] = {};
        for (std::size_t set = 0; set < sets; ++set) {
            ScopeBatch b;
            b.generation = generation;
            b.mode = 1;
            b.windowEnd = set % 50 == 49;
            for (int ch = 0; ch < 4; ++ch) {
                for (std::size_t k = 0; k < 4 && 4 * set + k < n; ++k) {
                    b.time[ch][k] = m_record.Time[ch][4 * set + k];
                    b.value[ch][k] = m_record.Value[ch][4 * set + k];
                    max[ch] = std::max(max[ch], b.value[ch][k]);
                    min[ch] = std::min(min[ch], b.value[ch][k]);
                    b.pointCount[ch] = static_cast<int>(k) + 1;
                }
                b.channelMax[ch] = windowExtremes ? max[ch] : m_ranges.extreme;
                b.channelMin[ch] = windowExtremes ? min[ch] : -m_ranges.extreme;
            }
            b.rangeMax = *std::max_element(std::begin(b.channelMax), std::end(b.channelMax));
            b.rangeMin = *std::min_element(std::begin(b.channelMin), std::end(b.channelMin));
            if (b.windowEnd) {
                // The window is shown at the range of its extremes; the next one's start at 0.
                const ScopeYRange y = YRangeRule(b.rangeMax, b.rangeMin, true);
                b.hasYRange = b.redraw = true;
                b.yTop = y.top;
                b.yBottom = y.bottom;
                std::fill(std::begin(max), std::end(max), 0.0);
                std::fill(std::begin(min), std::end(min), 0.0);
                if (windowExtremes) {
                    std::fill(std::begin(b.channelMax), std::end(b.channelMax), 0.0);
                    std::fill(std::begin(b.channelMin), std::end(b.channelMin), 0.0);
                    b.rangeMax = b.rangeMin = 0.0;
                }
            }
            handover.Push(b);
            if ((set + 1) % kPollSets != 0 || set + 1 == sets)
                continue;
            QApplication::processEvents();  // the view applies the sets handed over
            m_view->repaint();
        }
        LinkSession::Instance().Release(LineUser::Scope);  // the worker's line flag, as the stop leaves it
        m_view->OnScopeStop();
    }
    static constexpr std::size_t kPollSets = 500;

    QSize m_size;
    const ScopeLists& m_record;
    const ScopeLists& m_full;  // where appended points come from
    int m_sweep;
    Ranges m_ranges{};
    int m_cursorX = 0;
    RestoreOf m_restore = RestoreOf::None;
    double m_readyMs = -1;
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
        QObject::connect(plot, &QCustomPlot::afterReplot, plot, [this] { ++m_replots; });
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
        const int flip = (step + 1) & 1;  // the first step changes it too
        m_plot->yAxis->setRange(m_ranges.bottom - flip, m_ranges.top + flip);
        m_plot->replot(QCustomPlot::rpImmediateRefresh);
    }
    // The library replots in its resize event and queues the repaint: one replot, then the paint.
    void Resize(int step) override
    {
        const int before = m_replots;
        m_plot->resize(m_size.width() - ((step + 1) & 1), m_size.height());
        QApplication::processEvents();
        if (m_replots == before)
            m_plot->replot(QCustomPlot::rpImmediateRefresh);
        else
            m_plot->repaint();
    }
    // The library keeps every point through a zoom: a restore is the ranges back and a replot.
    void Prepare(int) override
    {
        if (!m_zoomFirst)
            return;
        const ZoomBox z = ZoomOf(m_ranges.xMax, m_ranges.top);
        m_plot->xAxis->setRange(z.tA, z.tB);
        m_plot->yAxis->setRange(z.vB, z.vA);
        m_plot->replot(QCustomPlot::rpImmediateRefresh);
        QApplication::processEvents();
    }
    void Restore(int) override
    {
        m_plot->xAxis->setRange(0, m_ranges.xMax);
        m_plot->yAxis->setRange(m_ranges.bottom, m_ranges.top);
        m_plot->replot(QCustomPlot::rpImmediateRefresh);
    }
    int Replots() const override { return m_replots; }
    void SetZoomFirst(bool on) { m_zoomFirst = on; }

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
    int m_replots = 0;
    bool m_zoomFirst = false;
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
    int points;      // a channel; 0: the continuous record
    OurPeer::RestoreOf restore = OurPeer::RestoreOf::None;
    bool countReplots = false;
};


// Milliseconds a call of one round of the case (Prepare untimed).
double TimeRound(Peer& peer, const Case& c, int& step)
{
    qint64 ns = 0;
    for (int i = 0; i < c.iterations; ++i) {
        peer.Prepare(step);
        QElapsedTimer timer;
        timer.start();
        c.run(peer, step++);
        ns += timer.nsecsElapsed();
    }
    return ns / 1e6 / c.iterations;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int rounds = 7;
    std::string only;   // --case=TEXT: only the cases whose name holds TEXT
    std::string sizeOnly;  // --size=WxH
    int pointsOnly = -1;   // --points=N: only the cases of N points a channel (0: the sweeps)
    std::string cores = "0,1";
    bool oursOnly = false;  // --ours: the view alone (for profiling)
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--case=", 0) == 0)
            only = a.substr(7);
        else if (a.rfind("--size=", 0) == 0)
            sizeOnly = a.substr(7);
        else if (a.rfind("--cores=", 0) == 0)
            cores = a.substr(8);
        else if (a.rfind("--points=", 0) == 0)
            pointsOnly = std::atoi(a.c_str() + 9);
        else if (a == "--ours")
            oursOnly = true;
        else if (a[0] != '-')
            rounds = std::max(1, std::atoi(argv[i]));
    }
    // Before any thread starts: Qt's and the view's threads follow the process's cores.
    if (cores != "all" && !PinToCores(cores)) {
        std::fprintf(stderr, "cannot run on cores %s\n", cores.c_str());
        return 2;
    }
    QApplication app(argc, argv);

    const std::vector<Case> cases = {
        {"expose", [](Peer& p, int) { p.Expose(); }, 40, 2048},
        {"cursor move", [](Peer& p, int s) { p.MoveCursor(s); }, 40, 2048},
        {"append 5 points", [](Peer& p, int s) { p.Append(s); }, 30, 2048},
        {"new Y range", [](Peer& p, int s) { p.NewYRange(s); }, 10, 2048, OurPeer::RestoreOf::None, true},
        {"new Y range", [](Peer& p, int s) { p.NewYRange(s); }, 6, 65536, OurPeer::RestoreOf::None, true},
        {"new Y range", [](Peer& p, int s) { p.NewYRange(s); }, 2, 1000000, OurPeer::RestoreOf::None, true},
        {"resize", [](Peer& p, int s) { p.Resize(s); }, 10, 2048, OurPeer::RestoreOf::None, true},
        {"resize", [](Peer& p, int s) { p.Resize(s); }, 6, 65536, OurPeer::RestoreOf::None, true},
        {"resize", [](Peer& p, int s) { p.Resize(s); }, 2, 1000000, OurPeer::RestoreOf::None, true},
        {"restore, drawn before", [](Peer& p, int s) { p.Restore(s); }, 1, 0, OurPeer::RestoreOf::Drawn},
        {"restore at the stop", [](Peer& p, int s) { p.Restore(s); }, 1, 0, OurPeer::RestoreOf::AtOnce},
        {"restore at the stop (w)", [](Peer& p, int s) { p.Restore(s); }, 1, 0, OurPeer::RestoreOf::AtOnceWindows},
        {"restore at the stop, first", [](Peer& p, int s) { p.Restore(s); }, 1, 0, OurPeer::RestoreOf::AtOnceFirst},
        {"restore 300 ms later", [](Peer& p, int s) { p.Restore(s); }, 1, 0, OurPeer::RestoreOf::Later},
        {"restore, cold", [](Peer& p, int s) { p.Restore(s); }, 1, 0, OurPeer::RestoreOf::Cold},
        {"cursor move at the stop", [](Peer& p, int s) { p.MoveCursor(s); }, 1, 0, OurPeer::RestoreOf::Preparing},
        {"expose after restore", [](Peer& p, int) { p.Expose(); }, 20, 0},
    };
    const QSize sizes[] = {QSize(1000, 700), QSize(1920, 1080), QSize(3840, 2160)};
    std::vector<std::pair<int, ScopeLists>> monotonic;
    for (int n : {2048, 65536, 1000000})
        monotonic.emplace_back(n, MakeRecord(n, 0));
    auto recordOf = [&](int n) -> const ScopeLists& {
        for (const auto& [points, lists] : monotonic)
            if (points == n)
                return lists;
        return monotonic.front().second;
    };
    // Appends: a record a quarter full, the rest arriving in time order.
    ScopeLists quarter;
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 512; ++i)
            quarter.Append(ch, recordOf(2048).Time[ch][i], recordOf(2048).Value[ch][i]);
    const ScopeLists sweeps = MakeRecord(312836, 200);

    std::printf("scope view vs QCustomPlot, 4 channels, %d interleaved rounds, ms per call (min / median / max)\n", rounds);
    std::printf("cores %s (%d usable), load average %s\n", cores.c_str(), platform::UsableCores(), LoadAverage().c_str());
    std::printf("%-10s %-27s %-17s %26s %26s %7s  %s\n", "size", "case", "data", "ours", "library", "ratio", "notes");
    for (const QSize size : sizes) {
        const std::string sizeText = std::to_string(size.width()) + "x" + std::to_string(size.height());
        if (!sizeOnly.empty() && sizeOnly != sizeText)
            continue;
        for (const Case& c : cases) {
            if (!only.empty() && std::string(c.name).find(only) == std::string::npos)
                continue;
            if (pointsOnly >= 0 && c.points != pointsOnly)
                continue;
            const ScopeLists& full = c.points == 0 ? sweeps : recordOf(c.points);
            const ScopeLists& record = std::string(c.name) == "append 5 points" ? quarter : full;
            const int sweep = c.points == 0 ? 200 : 0;
            OurPeer ours(size, record, sweep, full);
            ours.SetRestore(c.restore);
            std::vector<double> ourTimes, libTimes;
            int ourStep = 0;
            int ourReplots = 0, libReplots = 0;
#ifdef CORVANE_HAVE_QCUSTOMPLOT
            std::unique_ptr<LibraryPeer> library;
            if (!oursOnly) {
                library = std::make_unique<LibraryPeer>(size, record, sweep, full);
                library->SetZoomFirst(c.restore != OurPeer::RestoreOf::None && c.restore != OurPeer::RestoreOf::Preparing);
            }
            int libStep = 0;
#endif
            std::vector<double> ready;
            for (int r = 0; r < rounds; ++r) {
                const int o0 = ours.Replots();
                ourTimes.push_back(TimeRound(ours, c, ourStep));
                ourReplots += ours.Replots() - o0;
                if (c.restore == OurPeer::RestoreOf::Later)
                    ready.push_back(ours.ReadyMs() < 0 ? 1e9 : ours.ReadyMs());
#ifdef CORVANE_HAVE_QCUSTOMPLOT
                if (library) {
                    const int l0 = library->Replots();
                    libTimes.push_back(TimeRound(*library, c, libStep));
                    libReplots += library->Replots() - l0;
                }
#endif
            }
            const Spread a = SpreadOf(ourTimes), b = SpreadOf(libTimes);
            const std::string data = c.points == 0 ? "4 x 312836 sweeps" : "4 x " + std::to_string(c.points);
            char ourText[64], libText[64] = "-", ratio[32] = "-", notes[48] = "";
            std::snprintf(ourText, sizeof ourText, "%.3f / %.3f / %.3f", a.min, a.median, a.max);
            if (!libTimes.empty()) {
                std::snprintf(libText, sizeof libText, "%.3f / %.3f / %.3f", b.min, b.median, b.max);
                std::snprintf(ratio, sizeof ratio, "%.2f", a.median > 0 ? b.median / a.median : 0.0);
            }
            // Whole pictures a step, ours / the library's (outside the timed calls too).
            if (c.countReplots) {
                const double steps = static_cast<double>(rounds) * c.iterations;
                std::snprintf(notes, sizeof notes, "%.2f/%.2f", ourReplots / steps, libTimes.empty() ? 0.0 : libReplots / steps);
            }
            // How long after the stop the restore was prepared (median; "-": not within the wait).
            if (!ready.empty()) {
                const double m = SpreadOf(ready).median;
                if (m < 1e9)
                    std::snprintf(notes, sizeof notes, "ready %.0f", m);
                else
                    std::snprintf(notes, sizeof notes, "ready -");
            }
            std::printf("%-10s %-27s %-17s %26s %26s %7s  %s\n", sizeText.c_str(), c.name, data.c_str(), ourText, libText, ratio, notes);
            std::fflush(stdout);
        }
    }
    std::printf("load average after: %s\n", LoadAverage().c_str());
    return 0;
}
