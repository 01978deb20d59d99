// Repaint time of the scope view for a record of 4 channels, offscreen at 1000 × 700, side by side
// with the same record drawn by QCustomPlot (2 px pens in the channel colours, grid, axis labels,
// no antialiasing, as the view draws).
//   Repaint:         the record and ranges as they were at the last repaint (a cursor move, an
//                    expose): what the caches keep is reused.
//   RepaintNewRange: the Y range changes before every repaint (a new extreme, auto-scale, zoom):
//                    the static layer and every curve are built again.
#include "scope/rvscopeview.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

#ifdef CORVANE_HAVE_QCUSTOMPLOT
#include <qcustomplot.h>
#endif

namespace {

constexpr double kPeriod = 0.001;

// Four sines with a little noise, n points each.
const ScopeLists& Record(int n)
{
    static std::map<int, ScopeLists> records;
    auto it = records.find(n);
    if (it != records.end())
        return it->second;
    ScopeLists& r = records[n];
    uint32_t seed = 12345;
    for (int ch = 0; ch < 4; ++ch) {
        r.Time[ch].resize(n);
        r.Value[ch].resize(n);
        for (int i = 0; i < n; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = static_cast<double>(seed >> 8) / (1u << 24) * 100.0 - 50.0;
            r.Time[ch][i] = i * kPeriod;
            r.Value[ch][i] = 1000.0 * (ch + 1) * std::sin(2 * M_PI * 8.0 * i / n + ch) + noise;
        }
    }
    return r;
}

struct Ranges {
    double xMax, top, bottom;
};
Ranges RangesOf(int n) { return {(n - 1) * kPeriod, 4800.0, -4800.0}; }

std::unique_ptr<CRVScopeView> MakeView(int n)
{
    auto view = std::make_unique<CRVScopeView>();
    view->resize(1000, 700);
    for (int ch = 0; ch < 4; ++ch)
        g_CurveVisible[ch] = 1;
    view->Record().Load(Record(n));
    const Ranges r = RangesOf(n);
    view->Record().SetXRange(0, r.xMax);
    view->Record().SetYRange(r.top, r.bottom);
    view->show();
    QApplication::processEvents();
    view->repaint();
    return view;
}

void BM_ScopeView_Repaint(benchmark::State& state)
{
    auto view = MakeView(static_cast<int>(state.range(0)));
    for (auto _ : state)
        view->repaint();
}

void BM_ScopeView_RepaintNewRange(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto view = MakeView(n);
    const Ranges r = RangesOf(n);
    int flip = 0;
    for (auto _ : state) {
        flip ^= 1;
        view->Record().SetYRange(r.top + flip, r.bottom - flip);
        view->repaint();
    }
}

// A restored continuous run: windows of 200 points each over the same time span.
const ScopeLists& ContinuousRecord(int n)
{
    static std::map<int, ScopeLists> records;
    auto it = records.find(n);
    if (it != records.end())
        return it->second;
    ScopeLists& r = records[n];
    uint32_t seed = 777;
    for (int ch = 0; ch < 4; ++ch) {
        for (int i = 0; i < n; ++i) {
            const int window = i / 200, k = i % 200;
            const int index = (window == 0 ? 0 : 40) + 10 * k;
            seed = seed * 1664525u + 1013904223u;
            const double noise = static_cast<double>(seed >> 8) / (1u << 24) * 100.0 - 50.0;
            const double t = index * 0.004;
            r.Append(ch, t, 1000.0 * (ch + 1) * std::sin(2 * M_PI * t / 2.0 + ch + window * 0.01) + noise);
        }
    }
    return r;
}

void BM_ScopeView_ContinuousRestore(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto view = std::make_unique<CRVScopeView>();
    view->resize(1000, 700);
    for (int ch = 0; ch < 4; ++ch)
        g_CurveVisible[ch] = 1;
    view->Record().Load(ContinuousRecord(n));
    view->Record().SetSavedXRange(0, 2047 * 0.004);
    for (int ch = 0; ch < 4; ++ch) {
        view->Record().m_ChannelMax[ch] = 4800;
        view->Record().m_ChannelMin[ch] = -4800;
    }
    view->show();
    QApplication::processEvents();
    int flip = 0;
    for (auto _ : state) {
        flip ^= 1;
        view->Record().SetSavedXRange(0, 2047 * 0.004 + flip * 1e-9);
        view->OnZoomRestore();
        view->repaint();
    }
}
BENCHMARK(BM_ScopeView_ContinuousRestore)->Arg(312836)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ScopeView_Repaint)->Arg(2048)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScopeView_RepaintNewRange)->Arg(2048)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMillisecond);

#ifdef CORVANE_HAVE_QCUSTOMPLOT
std::unique_ptr<QCustomPlot> MakePlot(int n)
{
    auto plot = std::make_unique<QCustomPlot>();
    plot->resize(1000, 700);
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
    const ScopeLists& rec = Record(n);
    for (int ch = 0; ch < 4; ++ch) {
        QCPGraph* graph = plot->addGraph();
        graph->setPen(QPen(DefaultChannelColor(ch), 2));
        QVector<QCPGraphData> data(n);
        for (int i = 0; i < n; ++i)
            data[i] = QCPGraphData(rec.Time[ch][i], rec.Value[ch][i]);
        graph->data()->set(data, true);
    }
    const Ranges r = RangesOf(n);
    plot->xAxis->setRange(0, r.xMax);
    plot->yAxis->setRange(r.bottom, r.top);
    plot->show();
    QApplication::processEvents();
    plot->replot(QCustomPlot::rpImmediateRefresh);
    return plot;
}

void BM_QCustomPlot_Replot(benchmark::State& state)
{
    auto plot = MakePlot(static_cast<int>(state.range(0)));
    for (auto _ : state)
        plot->replot(QCustomPlot::rpImmediateRefresh);
}

void BM_QCustomPlot_ReplotNewRange(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto plot = MakePlot(n);
    const Ranges r = RangesOf(n);
    int flip = 0;
    for (auto _ : state) {
        flip ^= 1;
        plot->yAxis->setRange(r.bottom - flip, r.top + flip);
        plot->replot(QCustomPlot::rpImmediateRefresh);
    }
}

BENCHMARK(BM_QCustomPlot_Replot)->Arg(2048)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QCustomPlot_ReplotNewRange)->Arg(2048)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
