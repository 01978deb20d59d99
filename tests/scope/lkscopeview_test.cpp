// The LK strip chart: its time window, mapping and label texts, and the view in the real main
// frame taking the Ethernet link's values and sending its stop frame only over a connected link.
#include "app/mainfrm.h"
#include "app/mainfrm_commands.h"
#include "common/capture.h"
#include "common/linkfixture.h"
#include "common/processguard.h"
#include "common/programreset.h"
#include "common/pump.h"
#include "link/ethernetlink.h"
#include "link/linksettings.h"
#include "link/linkstate.h"
#include "scope/lkscopeview.h"
#include "tcpdrive.h"

#include <QCoreApplication>
#include <QImage>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

using sim::Bytes;

TEST(LKStripChart, WindowKeepsASpanOfExactlyFourDivisions)
{
    LKStripChart chart;
    for (int t = 0; t <= 4; ++t)
        chart.AddPoint(0, t, t * 10.0);
    EXPECT_EQ(chart.Times(0), (std::vector<double>{0, 1, 2, 3, 4}));  // 4 s span: all kept
    chart.AddPoint(0, 4.5, 45.0);
    EXPECT_EQ(chart.Times(0), (std::vector<double>{1, 2, 3, 4, 4.5}));
    EXPECT_EQ(chart.Values(0), (std::vector<double>{10, 20, 30, 40, 45}));
    // A jump beyond the window keeps only the newest point; the other channel is untouched.
    chart.AddPoint(1, 0.0, 1.0);
    chart.AddPoint(0, 20.0, 7.0);
    EXPECT_EQ(chart.Times(0), (std::vector<double>{20}));
    EXPECT_EQ(chart.Times(1), (std::vector<double>{0}));
    // Half a second per division: a window of 2 s.
    chart.m_dSecondsPerDiv = 0.5;
    chart.Clear(0);
    for (double t : {0.0, 1.0, 2.0, 2.25})
        chart.AddPoint(0, t, 0);
    EXPECT_EQ(chart.Times(0), (std::vector<double>{1.0, 2.0, 2.25}));
    EXPECT_EQ(chart.ValueText(0), QStringLiteral("0.000"));  // Clear sets the Value cell to 0
}

TEST(LKStripChart, MappingAndTexts)
{
    LKStripChart chart;
    const QRect plot = LKStripChart::PlotRect(QRect(0, 0, 1000, 700));
    EXPECT_EQ(plot, QRect(60, 35, 905, 515));
    EXPECT_EQ(LKStripChart::ZeroY(plot), 35 + 257);
    EXPECT_EQ(chart.TimeToX(plot, 0.0), 60);
    EXPECT_EQ(chart.TimeToX(plot, 2.0), 512);
    EXPECT_EQ(chart.ValueToY(plot, 0.0), 292);
    EXPECT_EQ(chart.ValueToY(plot, 3.0), 163);   // 292 - 128.75
    EXPECT_EQ(chart.ValueToY(plot, -6.0), 549);  // 292 + 257.5
    chart.AddPoint(0, 10.0, 3.0);
    chart.AddPoint(0, 12.0, 0.0);
    EXPECT_EQ(chart.CurvePoints(0, plot), (std::vector<QPoint>{{60, 163}, {512, 292}}));
    EXPECT_TRUE(chart.CurvePoints(1, plot).empty());

    EXPECT_EQ(chart.ValueText(0), QStringLiteral("----"));
    chart.SetValue(0, 7);
    EXPECT_EQ(chart.ValueText(0), QStringLiteral("7.000"));
    EXPECT_EQ(chart.ValueText(1), QStringLiteral("----"));

    EXPECT_EQ(chart.ZeroLabel(), QStringLiteral("0"));
    EXPECT_EQ(chart.ValueLabel(-6.0), QStringLiteral("-6"));
    EXPECT_EQ(chart.TimeLabel(0), QStringLiteral("0.0"));
    EXPECT_EQ(chart.TimeLabel(3), QStringLiteral("3.0"));
    EXPECT_EQ(chart.TimeLabel(4), QStringLiteral("4.0"));
    chart.m_dUnitsPerDiv = 0.5;
    EXPECT_EQ(chart.ZeroLabel(), QStringLiteral("0.0"));
    EXPECT_EQ(chart.ValueLabel(1.5), QStringLiteral("1.5"));
    chart.m_dUnitsPerDiv = 1000.0;
    EXPECT_EQ(chart.ValueLabel(3000.0), QStringLiteral("3K"));
    chart.m_dSecondsPerDiv = 0.25;
    EXPECT_EQ(chart.TimeLabel(1), QStringLiteral("0.3"));
}

class LKScopeInFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        ASSERT_TRUE(drive.Start());
        g_UnicastIp = {127, 0, 0, 1};
        g_TcpPort = drive.Port();
        g_StationNumber = 3;
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->IsCreated());
        // The frame's LK scope command opens the view.
        ASSERT_TRUE(frame->OnCommand(32778));
        ASSERT_TRUE(PumpUntil([this] { return View() != nullptr; }, 10000));
        output.Clear();
    }
    void TearDown() override
    {
        frame.reset();
        DisconnectEthernet();
        drive.Stop();
        ResetProgramState();
    }
    CLKScopeView* View() const { return frame->GetWorkView<CLKScopeView>(); }
    void Stop()
    {
        ASSERT_TRUE(frame->OnCommand(32814));
        ASSERT_TRUE(PumpUntil([this] { return !output.LinesOfTab(1).isEmpty(); }, 10000));
    }

    const ProfileGuard profileGuard;
    MessageBoxCapture boxes;
    OutputCapture output;
    sim::TcpDriveSim drive;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(LKScopeInFrame, RunTakesTheLinksValuesAsChannelOnePoints)
{
    CLKScopeView* view = View();
    view->resize(1200, 800);
    EXPECT_FALSE(view->IsTimerRunning());
    // Before the run a value is kept but not drawn.
    emit CLinkEvents::Instance()->tcpValueRead(5);
    PumpEvents();
    EXPECT_TRUE(view->Chart().Times(0).empty());

    ASSERT_TRUE(frame->OnCommand(32813));
    ASSERT_TRUE(PumpUntil([view] { return view->IsTimerRunning(); }, 10000));
    ASSERT_TRUE(PumpUntil([view] { return view->Chart().Times(0).size() == 1; }, 10000));
    EXPECT_EQ(view->Chart().Values(0), std::vector<double>{5.0});

    // From another thread, as the link delivers it.
    std::thread([] { emit CLinkEvents::Instance()->tcpValueRead(12); }).join();
    ASSERT_TRUE(PumpUntil([view] { return view->Chart().Times(0).size() == 2; }, 10000));
    EXPECT_EQ(view->Chart().Values(0).back(), 12.0);
    EXPECT_EQ(view->Chart().ValueText(0), QStringLiteral("12.000"));
    EXPECT_EQ(view->Chart().ValueText(1), QStringLiteral("----"));
    // One value is one point: no new sample, no new point.
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(view->Chart().Times(0).size(), 2u);
    EXPECT_FALSE(view->grab().isNull());

    Stop();
    EXPECT_FALSE(view->IsTimerRunning());
}

// What the view draws: the curve of channel 1 through its points, a measure cell without a value
// with its "----" in black, and the Value cell of channel 1 in the value colour.
TEST_F(LKScopeInFrame, DrawsTheCurveAndTheMeasureCellsInTheirColours)
{
    CLKScopeView* view = View();
    // The frame on a screen wide enough that the view holds the plot and the first table columns.
    frame->setWindowState(Qt::WindowNoState);
    frame->resize(1600, 1000);
    frame->show();
    ASSERT_TRUE(PumpUntil([view] { return view->width() >= 600 && view->height() >= 450; }, 10000)) << view->width();
    ASSERT_TRUE(frame->OnCommand(32813));
    ASSERT_TRUE(PumpUntil([view] { return view->IsTimerRunning(); }, 10000));
    // Three samples, each taken by a tick of its own: 0, one division (3 units) and two up.
    for (int sample : {0, 3, 6}) {
        const size_t before = view->Chart().Times(0).size();
        emit CLinkEvents::Instance()->tcpValueRead(sample);
        ASSERT_TRUE(PumpUntil([view, before] { return view->Chart().Times(0).size() == before + 1; }, 10000));
    }
    const QImage image = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), view->size());
    const QRect plot = view->PlotRect();
    const QColor curve(229, 229, 0);

    // Where the three points lie by the plot's geometry: 60 pixels off the left, 35 off the top, 35
    // off the right and 150 off the bottom; the zero line at half the height, 3 units a quarter of
    // the height, 4 s across the width, times from the oldest point.
    const int w = view->width() - 95;
    const int h = view->height() - 185;
    ASSERT_EQ(plot, QRect(60, 35, w, h));
    const int y0 = 35 + static_cast<int>(h * 6.0 / 12.0);
    const std::vector<double>& times = view->Chart().Times(0);
    ASSERT_EQ(times.size(), 3u);
    std::vector<QPoint> points;
    for (size_t i = 0; i < 3; ++i) {
        const double value = 3.0 * static_cast<double>(i);
        points.emplace_back(static_cast<int>(w * (times[i] - times[0]) / 4.0 + 60),
                            static_cast<int>(y0 - h * value / 12.0));
    }
    EXPECT_EQ(points[0], QPoint(60, y0));
    // The polyline runs through its three points and along the segments between them.
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(image.pixelColor(points[i]), curve) << i;
        if (i > 0) {
            // The pen is 2 pixels wide: at the middle of the segment, on it or beside it.
            const QPoint middle = (points[i - 1] + points[i]) / 2;
            const bool onCurve = image.pixelColor(middle) == curve || image.pixelColor(middle - QPoint(1, 0)) == curve ||
                                 image.pixelColor(middle + QPoint(1, 0)) == curve;
            EXPECT_TRUE(onCurve) << i;
        }
    }
    // Nothing of the curve beyond its last point.
    EXPECT_NE(image.pixelColor(plot.left() + plot.width() * 3 / 4, y0 - 5), curve);

    // A cell's ink: the pixels that differ from the cell background, split into the blue of the
    // value colour and dark neutral grey (black text, smoothed).
    const auto ink = [&image](const QRect& cell, int* blue, int* black) {
        *blue = *black = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c == QColor(255, 255, 240))
                    continue;
                if (c.blue() - c.red() > 60)
                    ++*blue;
                else if (qMax(c.red(), qMax(c.green(), c.blue())) < 110 && qAbs(c.red() - c.blue()) < 30)
                    ++*black;
            }
    };
    const int l = plot.left();
    const int b = plot.top() + plot.height();
    int blue = 0;
    int black = 0;
    ink(QRect(QPoint(l + 310, b + 70), QPoint(l + 389, b + 99)), &blue, &black);  // Mean CH-1: "----"
    EXPECT_GT(black, 0);
    EXPECT_EQ(blue, 0);
    ink(QRect(QPoint(l + 160, b + 70), QPoint(l + 239, b + 99)), &blue, &black);  // Value CH-1: "6.000"
    EXPECT_EQ(view->Chart().ValueText(0), QStringLiteral("6.000"));
    EXPECT_GT(blue, 0);
    EXPECT_EQ(black, 0);
    ink(QRect(QPoint(l + 160, b + 110), QPoint(l + 239, b + 139)), &blue, &black);  // Value CH-2: "----"
    EXPECT_GT(black, 0);
    EXPECT_EQ(blue, 0);
}

// Over a connected Ethernet link the run reads the drive's value replies: its ticks draw them.
TEST_F(LKScopeInFrame, RunOverAConnectedEthernetLinkDrawsTheDrivesValues)
{
    g_LinkType = 1;
    ASSERT_TRUE(ConnectEthernetAndWait());
    ASSERT_EQ(g_EthernetConnected, 1);
    drive.SetValue(200);  // 10 after scaling
    ASSERT_EQ(SendLkScopeCommand(TCP_SCOPE_START), 1);
    CLKScopeView* view = View();
    ASSERT_TRUE(frame->OnCommand(32813));
    ASSERT_TRUE(PumpUntil([view] { return view->Chart().Values(0).size() >= 3; }, 10000));
    for (double v : view->Chart().Values(0))
        EXPECT_EQ(v, 10.0);
    EXPECT_EQ(view->Chart().ValueText(0), QStringLiteral("10.000"));
    drive.SetValue(40);  // 2
    ASSERT_TRUE(PumpUntil([view] { return view->Chart().Values(0).back() == 2.0; }, 10000));
    Stop();
    EXPECT_FALSE(view->IsTimerRunning());
}

TEST_F(LKScopeInFrame, StopOverTheSerialLinkSendsNothing)
{
    g_LinkType = 0;
    ASSERT_TRUE(frame->OnCommand(32813));
    Stop();
    EXPECT_EQ(output.LinesOfTab(1), QStringList{QStringLiteral("Scope is Stopped...")});
    EXPECT_FALSE(View()->IsTimerRunning());
    EXPECT_EQ(drive.Accepted(), 0);
}

TEST_F(LKScopeInFrame, StopOverAnEthernetLinkNotConnectedSendsNothingAndSaysSo)
{
    g_LinkType = 1;
    Stop();
    EXPECT_EQ(output.LinesOfTab(1), QStringList{QStringLiteral("Scope Stop Command Send Error!")});
    EXPECT_EQ(drive.Accepted(), 0);
    EXPECT_TRUE(drive.Frames().empty());
}

// While the frame's connect still waits for the drive the link is not up: the stop sends nothing and
// says so, and leaves the connect waiting; the connection that comes up carries the next stop.
TEST_F(LKScopeInFrame, StopWhileTheConnectWaitsSendsNothingAndTheLinkThatComesUpCarriesTheNext)
{
    g_LinkType = 1;
    SilentTcpListener silent;
    ASSERT_TRUE(silent.Ready());
    g_TcpPort = silent.Port();
    ASSERT_TRUE(frame->OnCommand(ID_CMD_LINK_CONNECT));
    ASSERT_TRUE(EthernetConnecting());
    output.Clear();
    Stop();
    EXPECT_EQ(output.LinesOfTab(1), QStringList{QStringLiteral("Scope Stop Command Send Error!")});
    EXPECT_TRUE(EthernetConnecting());
    EXPECT_EQ(g_TcpSocket, -1);

    ASSERT_TRUE(frame->OnCommand(ID_CMD_LINK_DISCONNECT));
    ASSERT_FALSE(EthernetConnecting());
    g_TcpPort = drive.Port();
    ASSERT_TRUE(frame->OnCommand(ID_CMD_LINK_CONNECT));
    ASSERT_TRUE(PumpUntil([] { return !EthernetConnecting(); }, 10000));
    ASSERT_EQ(g_EthernetConnected, 1);
    output.Clear();
    Stop();
    EXPECT_EQ(output.LinesOfTab(1), QStringList{QStringLiteral("Scope is Stopped...")});
    ASSERT_TRUE(drive.WaitForFrames(1, 5000));
    EXPECT_EQ(drive.Frames(), (std::vector<Bytes>{{0x15, 0x01, 0x00, 0x00, 0x00, 0x02, 0x03, 0xFF}}));
    EXPECT_EQ(drive.Accepted(), 1);
}

TEST_F(LKScopeInFrame, StopOverAConnectedEthernetLinkSendsTheStopFrame)
{
    g_LinkType = 1;
    ASSERT_TRUE(ConnectEthernetAndWait());
    ASSERT_EQ(g_EthernetConnected, 1);
    output.Clear();
    Stop();
    EXPECT_EQ(output.LinesOfTab(1), QStringList{QStringLiteral("Scope is Stopped...")});
    ASSERT_TRUE(drive.WaitForFrames(1, 5000));
    EXPECT_EQ(drive.Frames(), (std::vector<Bytes>{{0x15, 0x01, 0x00, 0x00, 0x00, 0x02, 0x03, 0xFF}}));
}

} // namespace
