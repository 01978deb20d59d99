#pragma once
// The LK strip-chart scope (view id 350): two channels against time in a window of four
// divisions, axis labels and a measure table under the plot. While it runs, a sample timer on
// the GUI thread reads the drive's value replies over a connected Ethernet link, takes the newest
// value the link delivered and appends it to channel 1;
// the plot is drawn in the paint handler only. Its stop sends the Ethernet stop frame, over a
// connected Ethernet link only.
#include "core/view.h"
#include "scope/lkstripchart.h"

#include <QColor>
#include <cstdint>

class QPainter;
class QTimer;

class CLKScopeView : public CView {
    Q_OBJECT
public:
    explicit CLKScopeView(QWidget* parent = nullptr);
    ~CLKScopeView() override;

    // Command 32813: starts the sample timer (kSamplePeriodMs); true once running.
    bool OnScopeRun();
    // Command 32814: the stop frame (Ethernet link only) and its line in output tab 1, then the
    // timer stops.
    void OnScopePause();
    void StopWorkers() override;

    // A value the link delivered: taken by the next timer tick.
    void OnSampleArrived(int value);
    // One timer tick: the replies that came over a connected Ethernet link are read (their values
    // arrive queued), and a waiting sample becomes a point of channel 1 and its Value cell.
    void OnScopeTimer();

    void AddPointCh1(double t, double v) { m_chart.AddPoint(0, t, v); }
    void AddPointCh2(double t, double v) { m_chart.AddPoint(1, t, v); }
    void ClearCh1();
    void ClearCh2();

    bool IsTimerRunning() const;
    const LKStripChart& Chart() const { return m_chart; }
    LKStripChart& Chart() { return m_chart; }
    // The plot rectangle of the view's size now.
    QRect PlotRect() const { return LKStripChart::PlotRect(rect()); }

    static constexpr int kSamplePeriodMs = 20;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawGrid(QPainter& dc, const QRect& plot) const;
    void DrawCurve(QPainter& dc, const QRect& plot, int ch) const;
    void DrawAxisLabels(QPainter& dc, const QRect& plot) const;
    void DrawMeasureTable(QPainter& dc, const QRect& plot) const;

    LKStripChart m_chart;
    QTimer* m_pTimer = nullptr;
    int m_nSample = 0;
    bool m_bSampleReady = false;
};
