// Serial connect and disconnect with the stored indices, through the real serial layer.
#include "app/outputwnd.h"
#include "link/linksession.h"
#include "core/programstate.h"
#include "common/linkfixture.h"
#include "link/linksettings.h"
#include "link/serialconnect.h"

#include <QCoreApplication>
#include <QTabWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Index getters checked at the ends of their ranges. Baud indices 0 to 6 pick from the table,
// while 7 and -1 fall back to 115200. Port index i gives COM i+1 (49 gives 50). Station index i
// gives i+1 (19 gives 20). A port index of 50, the station indices 25 and -3, and any negative
// index tried give 1.
TEST(SerialIndices, MapToPortStationAndBaud)
{
    const int bauds[] = {2400, 9600, 19200, 38400, 57600, 115200, 512000};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(BaudRateForIndex(i), bauds[i]);
    EXPECT_EQ(BaudRateForIndex(7), 115200);
    EXPECT_EQ(BaudRateForIndex(-1), 115200);
    EXPECT_EQ(ComPortForIndex(0), 1);
    EXPECT_EQ(ComPortForIndex(9), 10);
    EXPECT_EQ(ComPortForIndex(49), 50);
    EXPECT_EQ(ComPortForIndex(50), 1);
    EXPECT_EQ(ComPortForIndex(-1), 1);
    EXPECT_EQ(StationForIndex(0), 1);
    EXPECT_EQ(StationForIndex(19), 20);
    EXPECT_EQ(StationForIndex(25), 1);
    EXPECT_EQ(StationForIndex(-3), 1);
}

// Each test starts from a reset link state with the icon down and a drive simulator running.
// TearDown undoes SetUp in reverse: it disconnects, resets the state, then stops the simulator.
class SerialConnect : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLinkState();
        SetSerialLinkIcon(false);
        ASSERT_TRUE(drive.Start());
        // COM12 is pointed at the simulator's slave path through the scoped environment variable,
        // so opening COM12 reaches the simulator.
        com12.Set(drive.SlavePath());
        // Index 11 selects COM12 because ComPortForIndex(11) is 12.
        g_ComPortIndex = 11;  // COM12
        g_StationIndex = 0;
        // Baud index 5 is 115200 by the table checked above, and station index 0 is station 1.
        g_BaudIndex = 5;
        // Another tab is made current so a test can see whether a connect brings tab 0 forward.
        wnd.SetActiveTab(2);
    }
    void TearDown() override
    {
        DisconnectSerial();
        ResetLinkState();
        drive.Stop();
    }

    sim::DriveSim drive{1};
    ScopedEnv com12{"CORVANE_COM12"};
    COutputWnd wnd;
    // The captures record message-box texts and output lines for the checks, and they live as long
    // as the fixture.
    MessageBoxCapture boxes;
    OutputCapture output;
};

// The connect turns the indices from SetUp into port 12, station 1 and 115200. It writes a
// settings line and a success line to tab 1, and raises the icon through the handler.
TEST_F(SerialConnect, ConnectOpensThePortAndReportsIt)
{
    std::vector<bool> icons;
    SetSerialLinkIconHandler([&](bool up) { icons.push_back(up); });
    ConnectSerial();
    EXPECT_EQ(g_SerialConnected, 1);
    EXPECT_TRUE(g_SerialPort.IsOpen());
    EXPECT_EQ(g_ComPortNumber, 12);
    EXPECT_EQ(g_StationNumber, 1);
    EXPECT_EQ(g_BaudRate, 115200);
    EXPECT_EQ(output.LinesOfTab(1),
              (QStringList{"-------- 端口号：12，  站号：1，  波特率：115200，  奇偶校验：无，  数据位：8，  停止位：1 --------",
                           "========== 串口链接成功！=========="}));
    EXPECT_TRUE(SerialLinkIconUp());
    EXPECT_EQ(icons.back(), true);
    // The current tab is checked only after pending events run.
    QCoreApplication::processEvents();
    EXPECT_EQ(wnd.m_wndTabs->currentIndex(), 0);
    EXPECT_TRUE(boxes.Texts().isEmpty());
    // Clearing the handler keeps the lambda, which refers to a local vector, from being called
    // after the test returns.
    SetSerialLinkIconHandler({});
}

// A second connect while connected writes nothing and does not read the changed indices.
TEST_F(SerialConnect, ConnectWhileConnectedChangesNothing)
{
    ConnectSerial();
    output.Clear();
    g_ComPortIndex = 3;
    g_BaudIndex = 0;
    ConnectSerial();
    EXPECT_TRUE(output.Lines().empty());
    // The numbers still describe the port that is open.
    EXPECT_EQ(g_ComPortNumber, 12);
    EXPECT_EQ(g_BaudRate, 115200);
    EXPECT_TRUE(g_SerialPort.IsOpen());
}

// Index 49 is COM50, mapped here to a path that does not exist, so the open fails. The test
// expects one box, one not-found line, and the icon (raised beforehand) brought down.
TEST_F(SerialConnect, MissingPortGivesTheBoxAndTheNotFoundLine)
{
    g_ComPortIndex = 49;
    const ScopedEnv com50 = MapComPort(50, "/nonexistent/corvane-tty");
    SetSerialLinkIcon(true);
    ConnectSerial();
    EXPECT_EQ(g_SerialConnected, 0);
    EXPECT_EQ(boxes.Texts(), QStringList{"COM端口启动失败!"});
    EXPECT_EQ(output.LinesOfTab(1), QStringList{"========== 没有发现串口！=========="});
    EXPECT_FALSE(SerialLinkIconUp());
}

TEST_F(SerialConnect, DisconnectWhileDisconnectedDoesNothing)
{
    DisconnectSerial();
    EXPECT_TRUE(output.Lines().empty());
}

// All four line users are claimed and a worker holding a CPortLease loops while g_MonitorRunning
// is 1. The lease count of zero right after DisconnectSerial shows the disconnect cleared the
// flags and waited for the lease to end before closing.
TEST_F(SerialConnect, DisconnectStopsRunningWorkersBeforeItCloses)
{
    ConnectSerial();
    LinkSession::Instance().LimitBadReplies(50);
    LinkSession::Instance().Claim(LineUser::Monitor);
    LinkSession::Instance().Claim(LineUser::Scope);
    LinkSession::Instance().Claim(LineUser::Transfer);
    LinkSession::Instance().Claim(LineUser::IoMonitor);
    std::atomic<int> exchanges{0};
    std::atomic<bool> started{false};
    // A monitor-like worker: reads while its flag is set and the port is open.
    std::thread worker([&] {
        CPortLease lease;
        started = true;
        while (g_MonitorRunning == 1 && g_SerialPort.IsOpen()) {
            // Six bytes of request; AppendCRC16 fills the last two of the eight.
            uint8_t frame[8] = {0x01, 0x03, 0x00, 0x01, 0x00, 0x01};
            AppendCRC16(frame, 6);
            g_LastFunctionCode = 0x03;
            g_ExpectedReply[0] = 0x01;
            g_ExpectedReply[1] = 0x03;
            g_ExpectedReply[2] = 0x01;
            g_SerialPort.SendFrame(frame, 8);
            g_SerialPort.ReceiveReply();
            ++exchanges;
        }
    });
    // Waiting for three exchanges puts the worker in the middle of its loop when the disconnect
    // comes.
    while (!started || exchanges < 3)
        std::this_thread::yield();
    output.Clear();
    DisconnectSerial();
    EXPECT_EQ(PortLeaseCount(), 0);  // the worker had ended before the port closed
    worker.join();
    EXPECT_EQ(g_SerialConnected, 0);
    EXPECT_FALSE(g_SerialPort.IsOpen());
    EXPECT_EQ(g_ExchangeRunning, 0);
    EXPECT_EQ(g_ScopeRunning, 0);
    EXPECT_EQ(g_MonitorRunning, 0);
    EXPECT_EQ(g_IoMonitorRunning, 0);
    EXPECT_EQ(output.LinesOfTab(1), QStringList{"========== 串口链接已经断开！=========="});
    EXPECT_FALSE(SerialLinkIconUp());
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

} // namespace
