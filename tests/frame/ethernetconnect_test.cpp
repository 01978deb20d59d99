// The main frame's connect command over Ethernet: the window goes on while the connect waits for
// the drive, shows that it is connecting, and a disconnect or closing the window stops the wait.
#include "app/mainfrm.h"
#include "link/linksession.h"
#include "app/mainfrm_commands.h"
#include "common/linkfixture.h"
#include "common/pump.h"
#include "common/framefixture.h"
#include "core/programstate.h"
#include "link/ethernetlink.h"
#include "link/linksettings.h"
#include "link/portworkers.h"
#include "platform/ui/ribbon.h"
#include "platform/ui/statusbar.h"
#include "tcpdrive.h"

#include <QCoreApplication>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <memory>

namespace {

// The sockets this process has open (the window's own files come and go with what it shows).
int OpenSocketCount()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(d)) {
            char target[64] = {};
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            if (readlink(link.c_str(), target, sizeof target - 1) > 0 && std::strncmp(target, "socket:", 7) == 0)
                ++n;
        }
        closedir(d);
    }
    return n;
}

class EthernetConnectFromFrame : public MainFrameTest {
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        ASSERT_TRUE(MakeFrame(true));
        g_LinkType = 1;
        g_UnicastIp = {127, 0, 0, 1};
        output.Clear();
    }
    void TearDown() override
    {
        frame.reset();
        DisconnectEthernet();
        MainFrameTest::TearDown();
    }
    QString StatusText() const { return frame->GetStatusBar()->GetPaneText(0); }

    OutputCapture output;
};

TEST_F(EthernetConnectFromFrame, AnUnansweredConnectLeavesTheWindowGoingAndShowsItIsConnecting)
{
    SilentTcpListener silent;
    ASSERT_TRUE(silent.Ready());
    g_TcpPort = silent.Port();
    const int before = OpenSocketCount();
    const QString connecting = QStringLiteral("正在连接以太网 127.0.0.1:%1 ...").arg(silent.Port());

    ASSERT_TRUE(RibbonActivate(ID_CMD_LINK_CONNECT));
    // The command is back while the drive has not answered: nothing is decided yet.
    EXPECT_TRUE(EthernetConnecting());
    EXPECT_EQ(g_EthernetConnected, 0);
    EXPECT_EQ(output.LinesOfTab(1), QStringList{"------ " + connecting + " ------"});
    EXPECT_EQ(StatusText(), connecting);
    // The window's events go on meanwhile.
    bool ran = false;
    QMetaObject::invokeMethod(frame.get(), [&ran] { ran = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(PumpUntil([&ran] { return ran; }, 10000));
    EXPECT_TRUE(EthernetConnecting());
    EXPECT_EQ(StatusText(), connecting);

    // Disconnect stops the wait.
    ASSERT_TRUE(RibbonActivate(ID_CMD_LINK_DISCONNECT));
    EXPECT_FALSE(EthernetConnecting());
    EXPECT_EQ(PortLeaseCount(), 0);
    EXPECT_EQ(g_EthernetConnected, 0);
    EXPECT_TRUE(StatusText().isEmpty()) << StatusText().toStdString();
    EXPECT_EQ(output.LinesOfTab(1).last(), "========== 以太网连接已取消！==========");
    PumpEvents(5);
    EXPECT_EQ(OpenSocketCount(), before);

    // With the bound over, the failure is reported and the status text goes.
    g_TcpConnectTimeoutMs = 150;
    output.Clear();
    ASSERT_TRUE(RibbonActivate(ID_CMD_LINK_CONNECT));
    ASSERT_TRUE(PumpUntil([] { return !EthernetConnecting(); }, 10000));
    EXPECT_EQ(output.LinesOfTab(1), (QStringList{"------ " + connecting + " ------", "========== 以太网连接失败！=========="}));
    EXPECT_TRUE(StatusText().isEmpty()) << StatusText().toStdString();
    EXPECT_EQ(OpenSocketCount(), before);
}

// A second "网络链接" while the first connect waits starts no other: one socket, one line, one outcome.
TEST_F(EthernetConnectFromFrame, ASecondConnectWhileOneWaitsStartsNoOther)
{
    SilentTcpListener silent;
    ASSERT_TRUE(silent.Ready());
    g_TcpPort = silent.Port();
    g_TcpConnectTimeoutMs = 400;
    const int before = OpenSocketCount();
    const QString connecting = QStringLiteral("正在连接以太网 127.0.0.1:%1 ...").arg(silent.Port());

    ASSERT_TRUE(RibbonActivate(ID_CMD_LINK_CONNECT));
    ASSERT_TRUE(EthernetConnecting());
    // The worker's socket, once it has made it.
    ASSERT_TRUE(PumpUntil([before] { return OpenSocketCount() == before + 1; }, 5000)) << OpenSocketCount();
    ASSERT_TRUE(RibbonActivate(ID_CMD_LINK_CONNECT));
    EXPECT_TRUE(EthernetConnecting());
    PumpEvents(5);
    EXPECT_EQ(OpenSocketCount(), before + 1);
    EXPECT_EQ(StatusText(), connecting);
    EXPECT_TRUE(anyBoxes.Texts().isEmpty()) << anyBoxes.Texts().join("|").toStdString();

    ASSERT_TRUE(PumpUntil([] { return !EthernetConnecting(); }, 10000));
    PumpEvents(5);
    EXPECT_EQ(output.LinesOfTab(1), (QStringList{"------ " + connecting + " ------", "========== 以太网连接失败！=========="}));
    EXPECT_EQ(g_EthernetConnected, 0);
    EXPECT_EQ(PortLeaseCount(), 0);
    EXPECT_EQ(OpenSocketCount(), before);
}

// "网络链接" and "网络断开" keep the busy rule: while an exchange runs, neither starts nor stops a
// connect; the connect that waits is not an exchange, so the rule does not stand in its way.
TEST_F(EthernetConnectFromFrame, TheBusyRuleRefusesConnectAndDisconnectWhileAnExchangeRuns)
{
    SilentTcpListener silent;
    ASSERT_TRUE(silent.Ready());
    g_TcpPort = silent.Port();
    LinkSession::Instance().Claim(LineUser::Monitor);
    ASSERT_TRUE(RibbonActivate(ID_CMD_LINK_CONNECT));
    EXPECT_EQ(anyBoxes.Texts(), QStringList{"请先暂停数据交换线程！"});
    EXPECT_FALSE(EthernetConnecting());
    EXPECT_TRUE(output.LinesOfTab(1).isEmpty());
    EXPECT_TRUE(StatusText().isEmpty());
    LinkSession::Instance().Release(LineUser::Monitor);

    anyBoxes.Clear();
    ASSERT_TRUE(RibbonActivate(ID_CMD_LINK_CONNECT));
    ASSERT_TRUE(EthernetConnecting());
    EXPECT_TRUE(anyBoxes.Texts().isEmpty());
    LinkSession::Instance().Claim(LineUser::Scope);
    ASSERT_TRUE(RibbonActivate(ID_CMD_LINK_DISCONNECT));
    EXPECT_EQ(anyBoxes.Texts(), QStringList{"请先暂停数据交换线程！"});
    EXPECT_TRUE(EthernetConnecting());
    LinkSession::Instance().Release(LineUser::Scope);
    ASSERT_TRUE(RibbonActivate(ID_CMD_LINK_DISCONNECT));
    EXPECT_FALSE(EthernetConnecting());
    EXPECT_EQ(output.LinesOfTab(1).last(), "========== 以太网连接已取消！==========");
    EXPECT_EQ(PortLeaseCount(), 0);
}

TEST_F(EthernetConnectFromFrame, AnAnsweredConnectComesUpOnTheGuiThread)
{
    sim::TcpDriveSim drive;
    ASSERT_TRUE(drive.Start());
    g_TcpPort = drive.Port();
    ASSERT_TRUE(RibbonActivate(ID_CMD_LINK_CONNECT));
    ASSERT_TRUE(PumpUntil([] { return !EthernetConnecting(); }, 10000));
    EXPECT_EQ(g_EthernetConnected, 1);
    EXPECT_EQ(output.LinesOfTab(1).last(), "========== 以太网连接成功！==========");
    EXPECT_TRUE(StatusText().isEmpty());
    ASSERT_TRUE(RibbonActivate(ID_CMD_LINK_DISCONNECT));
    EXPECT_EQ(g_EthernetConnected, 0);
    EXPECT_EQ(output.LinesOfTab(1).last(), "========== 以太网链接断开！==========");
    drive.Stop();
}

TEST_F(EthernetConnectFromFrame, ClosingOrDeletingTheWindowMidConnectStopsAndJoinsTheWorker)
{
    SilentTcpListener silent;
    ASSERT_TRUE(silent.Ready());
    g_TcpPort = silent.Port();
    const int before = OpenSocketCount();

    ASSERT_TRUE(RibbonActivate(ID_CMD_LINK_CONNECT));
    ASSERT_TRUE(EthernetConnecting());
    frame->close();
    EXPECT_FALSE(EthernetConnecting());
    EXPECT_EQ(PortLeaseCount(), 0);
    EXPECT_EQ(g_EthernetConnected, 0);

    // A new window, and one deleted while its connect waits.
    frame.reset();
    ASSERT_TRUE(MakeFrame());
    ASSERT_TRUE(RibbonActivate(ID_CMD_LINK_CONNECT));
    ASSERT_TRUE(EthernetConnecting());
    frame.reset();
    EXPECT_FALSE(EthernetConnecting());
    EXPECT_EQ(PortLeaseCount(), 0);
    PumpEvents(5);
    EXPECT_EQ(g_EthernetConnected, 0);
    EXPECT_EQ(OpenSocketCount(), before);
}

} // namespace
