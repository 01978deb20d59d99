/*
 * Draws the LK strip chart in a widget and feeds it samples. The constructor connects a 20 ms
 * precise timer to OnScopeTimer, and the link's tcpValueRead signal, queued, to OnSampleArrived.
 * OnSampleArrived only stores the value and raises a flag; the next tick turns it into a channel 1
 * point stamped with the steady-clock time, sets that channel's Value and schedules a repaint.
 * paintEvent then draws background, grid, both curves, axis labels and the measure table, all
 * placed relative to the plot rectangle the chart derives from the widget's current size.
 */
#include "scope/lkscopeview.h"

#include "core/outputlog.h"
#include "link/ethernetlink.h"
#include "link/linkstate.h"

#include <QPainter>
#include <QTimer>
#include <chrono>

namespace {

const QColor kBackground(255, 255, 240);
// Indexed by channel; the same colour draws the curve and the swatch beside the channel name in
// the table.
const QColor kCurve[LKStripChart::kChannels] = {QColor(229, 229, 0), QColor(50, 255, 0)};
const QColor kGrid(100, 100, 100);
const QColor kValueText(0, 119, 238);

// A cell's text, its left edge moved 3 pixels right.
void CellText(QPainter& dc, const QRect& cell, const QString& text, Qt::Alignment align)
{
    // The single-line flag keeps a long text from wrapping inside a cell.
    dc.drawText(cell.adjusted(3, 0, 0, 0), int(align | Qt::AlignVCenter | Qt::TextSingleLine), text);
}

} // namespace

CLKScopeView::CLKScopeView(QWidget* parent) : CView(parent)
{
    // paintEvent fills the whole widget itself, so Qt's automatic background fill is turned off.
    setAutoFillBackground(false);
    m_pTimer = new QTimer(this);
    m_pTimer->setTimerType(Qt::PreciseTimer);
    // 20 ms gives about 50 ticks a second, which caps the sample rate at one point per tick.
    m_pTimer->setInterval(kSamplePeriodMs);
    connect(m_pTimer, &QTimer::timeout, this, &CLKScopeView::OnScopeTimer);
    // The link's value replies reach the view on its own thread.
    connect(CLinkEvents::Instance(), &CLinkEvents::tcpValueRead, this, &CLKScopeView::OnSampleArrived,
            Qt::QueuedConnection);
}

CLKScopeView::~CLKScopeView() { m_pTimer->stop(); }

bool CLKScopeView::OnScopeRun()
{
    m_pTimer->start();
    // Reports whether the timer really started.
    return m_pTimer->isActive();
}

bool CLKScopeView::IsTimerRunning() const { return m_pTimer->isActive(); }

void CLKScopeView::OnScopePause()
{
    // With another link nothing goes out; on an Ethernet link without a connection neither.
    int sent = 1;
    if (g_LinkType == 1)
        sent = g_EthernetConnected == 1 ? SendLkScopeCommand(TCP_SCOPE_STOP) : 0;
    // sent is 0 only on link type 1, when it is unconnected or SendLkScopeCommand returned 0; the
    // message is written in every case and the timer then stops regardless.
    OutputMessage(sent ? QStringLiteral("Scope is Stopped...") : QStringLiteral("Scope Stop Command Send Error!"), 1);
    m_pTimer->stop();
}

void CLKScopeView::StopWorkers() { m_pTimer->stop(); }

void CLKScopeView::OnSampleArrived(int value)
{
    // Only the newest value is kept: when two replies arrive between ticks, the second overwrites
    // the first, and only the second becomes a point.
    m_nSample = value;
    m_bSampleReady = true;
}

void CLKScopeView::OnScopeTimer()
{
    // Over a connected Ethernet link the drive's value replies are taken here; they reach the
    // view queued, for the next tick.
    if (g_LinkType == 1 && g_EthernetConnected == 1)
        ReceiveTcpReply(0);
    // With no new value since the last tick there is no point and no repaint, so the curve grows
    // only when the link delivers samples.
    if (!m_bSampleReady)
        return;
    m_bSampleReady = false;
    // Seconds from the steady clock's epoch; only differences matter, because CurvePoints measures
    // from the oldest point and AddPoint trims by span.
    const double t =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // The int is read as an unsigned 16-bit value: -1 plots as 65535, and 70000 plots as 4464.
    const double v = static_cast<uint16_t>(m_nSample);
    AddPointCh1(t, v);
    m_chart.SetValue(0, v);
    update();
}

void CLKScopeView::ClearCh1()
{
    // Clear also sets the channel's Value to 0 and marks it set, so after a clear the cell shows
    // 0.000, not ----.
    m_chart.Clear(0);
    update();
}

void CLKScopeView::ClearCh2()
{
    m_chart.Clear(1);
    update();
}

void CLKScopeView::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    dc.fillRect(rect(), kBackground);
    // The plot rectangle of the size now, also for the curves' clip.
    const QRect plot = PlotRect();
    // A widget 95 pixels wide or less, or 185 tall or less, leaves an empty plot, and only the
    // background is drawn.
    if (plot.width() <= 0 || plot.height() <= 0)
        return;
    DrawGrid(dc, plot);
    for (int ch = 0; ch < LKStripChart::kChannels; ++ch)
        DrawCurve(dc, plot, ch);
    DrawAxisLabels(dc, plot);
    DrawMeasureTable(dc, plot);
}

void CLKScopeView::DrawGrid(QPainter& dc, const QRect& plot) const
{
    dc.fillRect(plot, kBackground);
    const int left = plot.left();
    const int right = plot.left() + plot.width();
    const int top = plot.top();
    const int bottom = plot.top() + plot.height();
    const int w = plot.width();
    const int h = plot.height();
    // The grid is anchored on the zero line rather than on the plot's top edge.
    const int y0 = LKStripChart::ZeroY(plot);
    dc.setPen(QPen(Qt::white, 1));
    dc.drawLine(left, top, left, bottom);
    dc.drawLine(left, top, right, top);
    dc.drawLine(right, top, right, bottom);
    dc.drawLine(left, bottom, right, bottom);
    dc.setPen(QPen(kGrid, 1));
    dc.drawLine(left, y0, right, y0);
    // 100 small ticks along the zero line; with a width of 800, tick i sits at left + 8i and the
    // last one lands on the right border.
    for (int i = 1; i <= 100; ++i) {
        const int x = w * i / 100 + left;
        dc.drawLine(x, static_cast<int>(y0 - 1.5), x, static_cast<int>(y0 + 3.5));
    }
    // Quarter-height lines below zero, then above. Worked with h 400 and zero at top + 200: top +
    // 300 and top + 100 are drawn, while bottom, top and points outside are skipped because the
    // border covers them. i = 0 in the second loop redraws the zero line.
    for (int i = 1; i <= 3; ++i) {
        const int y = (h / 4) * i + y0;
        if (y < bottom)
            dc.drawLine(left, y, right, y);
    }
    for (int i = 3; i >= 0; --i) {
        const int y = y0 - (h / 4) * i;
        if (y > top)
            dc.drawLine(left, y, right, y);
    }
    // Seven vertical lines split the plot into eight columns.
    for (int i = 1; i <= 7; ++i) {
        const int x = w * i / 8 + left;
        dc.drawLine(x, top, x, bottom);
    }
    // 39 short ticks across the vertical centre line, one every fortieth of the height.
    for (int i = 1; i <= 39; ++i) {
        const int y = h * i / 40 + top;
        dc.drawLine(left + w / 2 - 2, y, left + w / 2 + 3, y);
    }
}

void CLKScopeView::DrawCurve(QPainter& dc, const QRect& plot, int ch) const
{
    const std::vector<QPoint> points = m_chart.CurvePoints(ch, plot);
    // A polyline needs two points; a single sample draws nothing.
    if (points.size() < 2)
        return;
    dc.save();
    // Values beyond two divisions from zero map outside the plot, so the clip keeps the curve
    // inside the border.
    dc.setClipRect(plot);
    dc.setPen(QPen(kCurve[ch], 2));
    dc.drawPolyline(points.data(), static_cast<int>(points.size()));
    dc.restore();
}

void CLKScopeView::DrawAxisLabels(QPainter& dc, const QRect& plot) const
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(18);
    font.setWeight(QFont::Thin);
    dc.setFont(font);
    dc.setPen(Qt::black);
    const int left = plot.left();
    const int top = plot.top();
    const int bottom = plot.top() + plot.height();
    const int y0 = LKStripChart::ZeroY(plot);
    // The label at i quarter-heights from zero reads i * u, which matches ValueToY. With u 3 and h
    // 400, "3" sits 100 pixels above zero and "-3" sits 100 pixels below it.
    const double u = m_chart.m_dUnitsPerDiv;
    const auto valueLabel = [&](int y, const QString& text) {
        dc.drawText(QRect(0, y - 20, left - 2, 20), int(Qt::AlignRight | Qt::AlignBottom), text);
    };
    // Labels are bottom-aligned to y inside a box 20 pixels tall above y; one near the top edge is
    // pushed 10 pixels down so it stays inside the widget.
    valueLabel(y0 <= top + 10 ? y0 + 10 : y0, m_chart.ZeroLabel());
    for (int i = 1; i <= 4; ++i) {
        const int below = plot.height() * i / 4 + y0;
        // With zero at mid-height only i = 1 and 2 pass on each side, and i = 2 lands on the
        // plot's edge.
        if (below <= bottom)
            valueLabel(below, m_chart.ValueLabel(-i * u));
        const int above = y0 - plot.height() * i / 4;
        if (above >= top)
            valueLabel(above <= top + 10 ? above + 10 : above, m_chart.ValueLabel(i * u));
    }
    // Each quarter of the width is one division, because the window is four divisions; at 1 s per
    // division the labels read 0.0, 1.0, 2.0, 3.0 and 4.0.
    const int y = bottom + 2;
    dc.drawText(QRect(left, y, 100, 24), int(Qt::AlignLeft | Qt::AlignTop), m_chart.TimeLabel(0));
    for (int i = 1; i <= 3; ++i) {
        const int x = plot.width() * i / 4 + left;
        dc.drawText(QRect(x - 50, y, 100, 24), int(Qt::AlignHCenter | Qt::AlignTop), m_chart.TimeLabel(i));
    }
    dc.drawText(QRect(plot.left() + plot.width() - 100, y, 100, 24), int(Qt::AlignRight | Qt::AlignTop),
                m_chart.TimeLabel(4));
}

void CLKScopeView::DrawMeasureTable(QPainter& dc, const QRect& plot) const
{
    QFont font(QStringLiteral("Kartika"));
    font.setPointSize(12);
    dc.setFont(font);
    const int l = plot.left();
    const int b = plot.top() + plot.height();
    // Tops of the CH-1 and CH-2 rows, 40 pixels apart, under a header row at b + 30.
    const int rowTop[2] = {b + 70, b + 110};
    const auto cell = [&](int x0, int x1, int y0, int y1, const QString& text, Qt::Alignment align,
                          const QColor& colour = Qt::black) {
        const QRect r(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
        dc.fillRect(r, kBackground);
        dc.setPen(colour);
        CellText(dc, r, text, align);
    };
    cell(l, l + 100, b + 30, b + 60, QStringLiteral("Measure"), Qt::AlignLeft);
    for (int ch = 0; ch < LKStripChart::kChannels; ++ch) {
        const int y = rowTop[ch];
        cell(l, l + 60, y, y + 30, ch == 0 ? QStringLiteral("CH-1") : QStringLiteral("CH-2"), Qt::AlignLeft);
        dc.fillRect(QRect(QPoint(l + 70, y + 8), QPoint(l + 83, y + 21)), kCurve[ch]);
    }
    const struct {
        int x;
        const char* caption;
    } columns[] = {{160, "Value"}, {310, "Mean"}, {440, "Max"}, {570, "Min"}, {700, "Sde"}, {850, "Status"}};
    for (const auto& c : columns) {
        cell(l + c.x, l + c.x + 80, b + 30, b + 60, QString::fromLatin1(c.caption), Qt::AlignRight);
        for (int ch = 0; ch < LKStripChart::kChannels; ++ch) {
            // Only the Value cells have a producer; the Status cells stay empty. A value is drawn in
            // the value colour, the "----" of a cell without one in the table's black.
            const bool value = c.x == 160;
            const bool status = c.x == 850;
            const bool shown = value && m_chart.HasValue(ch);
            // ValueText gives "----" until the channel's Value is set, and shown picks the colour
            // for that case.
            const QString text = value ? m_chart.ValueText(ch) : status ? QString() : QStringLiteral("----");
            cell(l + c.x, l + c.x + 80, rowTop[ch], rowTop[ch] + 30, text, Qt::AlignRight,
                 shown ? kValueText : QColor(Qt::black));
        }
    }
    // Cursor-X and Cursor-Y cells hold captions only.
    cell(l + 1080, l + 1200, b + 30, b + 60, QStringLiteral("Cursor-X"), Qt::AlignLeft);
    cell(l + 1285, l + 1405, b + 30, b + 60, QStringLiteral("Cursor-Y"), Qt::AlignLeft);
    for (int ch = 0; ch < LKStripChart::kChannels; ++ch) {
        const int y = rowTop[ch];
        cell(l + 1080, l + 1120, y, y + 30, ch == 0 ? QStringLiteral("X1:") : QStringLiteral("X2:"), Qt::AlignLeft);
        cell(l + 1285, l + 1325, y, y + 30, ch == 0 ? QStringLiteral("Y1:") : QStringLiteral("Y2:"), Qt::AlignLeft);
    }
}
