// The Ethernet link against the simulator's loopback TCP side.
#include "common/linkfixture.h"
#include "common/pump.h"
#include "link/portworkers.h"
#include "link/ethernetlink.h"
#include "link/linksettings.h"
#include "tcpdrive.h"

#include <QCoreApplication>
#include <QObject>
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using sim::Bytes;

int OpenDescriptors()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

// A loopback port on which nobody listens.
uint16_t ClosedLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

TEST(EthernetFrames, AddressTextAndCommandFrames)
{
    EXPECT_EQ(TcpAddressText({200, 1, 2, 3}), "200.1.2.3");
    EXPECT_EQ(TcpAddressText({127, 0, 0, 1}), "127.0.0.1");
    const auto stop = BuildTcpCommandFrame(1, TCP_SCOPE_STOP);
    EXPECT_EQ(Bytes(stop.begin(), stop.end()), (Bytes{0x15, 0x01, 0x00, 0x00, 0x00, 0x02, 0x01, 0xFF}));
    const auto start = BuildTcpCommandFrame(6, TCP_SCOPE_START);
    EXPECT_EQ(Bytes(start.begin(), start.end()), (Bytes{0x15, 0x01, 0x00, 0x00, 0x00, 0x02, 0x06, 0xEE}));
}

class EthernetLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLinkState();
        DisconnectEthernet();
        ASSERT_TRUE(drive.Start());
        g_UnicastIp = {127, 0, 0, 1};
        g_TcpPort = drive.Port();
        g_LinkType = 1;
        g_StationNumber = 1;
        output.Clear();
    }
    void TearDown() override
    {
        DisconnectEthernet();
        ResetLinkState();
        drive.Stop();
    }

    sim::TcpDriveSim drive;
    OutputCapture output;
};

QString ConnectingLine(uint16_t port) { return QStringLiteral("------ 正在连接以太网 127.0.0.1:%1 ... ------").arg(port); }

TEST_F(EthernetLink, ConnectOnceAndDisconnect)
{
    ASSERT_TRUE(ConnectEthernetAndWait());
    EXPECT_EQ(g_EthernetConnected, 1);
    EXPECT_GE(g_TcpSocket, 0);
    const int socket = g_TcpSocket;
    ConnectEthernet();
    EXPECT_FALSE(EthernetConnecting());
    EXPECT_EQ(g_TcpSocket, socket);
    EXPECT_EQ(output.LinesOfTab(1), (QStringList{ConnectingLine(drive.Port()), "========== 以太网连接成功！=========="}));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(drive.Accepted(), 1);

    DisconnectEthernet();
    EXPECT_EQ(g_EthernetConnected, 0);
    EXPECT_EQ(g_TcpSocket, -1);
    EXPECT_EQ(output.LinesOfTab(1).last(), "========== 以太网链接断开！==========");
    DisconnectEthernet();
    EXPECT_EQ(output.LinesOfTab(1).size(), 3);
}

TEST_F(EthernetLink, RefusedConnectLeavesNothingOpen)
{
    const uint16_t port = ClosedLoopbackPort();
    g_TcpPort = port;
    const int before = OpenDescriptors();
    ASSERT_TRUE(ConnectEthernetAndWait());
    EXPECT_EQ(g_EthernetConnected, 0);
    EXPECT_EQ(g_TcpSocket, -1);
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(output.LinesOfTab(1), (QStringList{ConnectingLine(port), "========== 以太网连接失败！=========="}));
}

// A drive that never answers: the connect waits on its worker while the GUI thread goes on, and
// a disconnect stops it at once.
TEST_F(EthernetLink, AConnectThatIsNotAnsweredWaitsOnAWorkerAndCanBeStopped)
{
    SilentTcpListener silent;
    ASSERT_TRUE(silent.Ready());
    g_TcpPort = silent.Port();
    const int before = OpenDescriptors();
    ConnectEthernet();
    // Back at once, with the outcome still owed.
    EXPECT_TRUE(EthernetConnecting());
    EXPECT_EQ(g_EthernetConnected, 0);
    bool ran = false;
    QMetaObject::invokeMethod(qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(PumpUntil([&ran] { return ran; }, 10000));
    EXPECT_TRUE(EthernetConnecting());
    // A second connect meanwhile starts nothing.
    ConnectEthernet();
    EXPECT_EQ(output.LinesOfTab(1), QStringList{ConnectingLine(silent.Port())});

    DisconnectEthernet();
    EXPECT_FALSE(EthernetConnecting());
    EXPECT_EQ(g_EthernetConnecting, 0);
    EXPECT_EQ(PortLeaseCount(), 0);
    EXPECT_EQ(g_EthernetConnected, 0);
    EXPECT_EQ(g_TcpSocket, -1);
    EXPECT_EQ(output.LinesOfTab(1), (QStringList{ConnectingLine(silent.Port()), "========== 以太网连接已取消！=========="}));
    // The worker's outcome, still queued, changes nothing.
    PumpEvents(5);
    EXPECT_EQ(output.LinesOfTab(1).size(), 2);
    EXPECT_EQ(OpenDescriptors(), before);

    // The bound still holds: an unanswered connect fails once it is over.
    g_TcpConnectTimeoutMs = 150;
    ASSERT_TRUE(ConnectEthernetAndWait());
    EXPECT_EQ(g_EthernetConnected, 0);
    EXPECT_EQ(output.LinesOfTab(1).last(), "========== 以太网连接失败！==========");
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(EthernetLink, OnlyTheLow16BitsOfThePortAreUsed)
{
    g_TcpPort = drive.Port() + 65536;
    ASSERT_TRUE(ConnectEthernetAndWait());
    EXPECT_EQ(g_EthernetConnected, 1);
}

TEST_F(EthernetLink, CommandFramesReachTheDriveByteForByte)
{
    g_LinkType = 0;
    EXPECT_EQ(SendLkScopeCommand(TCP_SCOPE_STOP), 1);  // not Ethernet: nothing sent
    g_LinkType = 1;
    ASSERT_TRUE(ConnectEthernetAndWait());
    EXPECT_EQ(SendLkScopeCommand(TCP_SCOPE_STOP), 1);
    SendScopeCommandTcp();
    ASSERT_TRUE(drive.WaitForFrames(2, 2000));
    const std::vector<Bytes> frames = drive.Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], (Bytes{0x15, 0x01, 0x00, 0x00, 0x00, 0x02, 0x01, 0xFF}));
    EXPECT_EQ(frames[1], (Bytes{0x15, 0x01, 0x00, 0x00, 0x00, 0x02, 0x06, 0xEE}));
}

TEST_F(EthernetLink, ValueRepliesAreDeliveredScaled)
{
    QObject receiver;
    std::vector<int> values;
    QObject::connect(CLinkEvents::Instance(), &CLinkEvents::tcpValueRead, &receiver,
                     [&](int v) { values.push_back(v); });
    drive.SetValue(0xFF);
    ASSERT_TRUE(ConnectEthernetAndWait());
    SendScopeCommandTcp();
    ReceiveTcpReply(2000);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.front(), 12);  // trunc(255 * 0.05)
}

TEST_F(EthernetLink, PeerThatWentAwayIsReportedNotFatal)
{
    ASSERT_TRUE(ConnectEthernetAndWait());
    drive.DropClient();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The first send after the close may still be accepted by the stack; the next ones fail,
    // and no SIGPIPE ends the program.
    int result = 1;
    for (int i = 0; i < 20 && result == 1; ++i) {
        result = SendLkScopeCommand(TCP_SCOPE_STOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(g_EthernetConnected, 1);  // the LK scope reports it; the link stays as it is

    for (int i = 0; i < 20 && g_EthernetConnected == 1; ++i)
        SendScopeCommandTcp();
    EXPECT_EQ(g_EthernetConnected, 0);
    EXPECT_EQ(g_TcpSocket, -1);
    EXPECT_EQ(output.LinesOfTab(1).last(), "------ 示波器以太网命令发送错误！------");
}

TEST(EthernetReceive, ShortReplyCarriesNoValue)
{
    // A peer that sends five bytes only.
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(server, 1), 0);
    getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len);
    std::thread peer([&] {
        const int c = accept(server, nullptr, nullptr);
        const uint8_t five[5] = {0x15, 0x01, 0x00, 0x00, 0xEE};
        send(c, five, 5, MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        close(c);
    });
    ResetLinkState();
    g_UnicastIp = {127, 0, 0, 1};
    g_TcpPort = ntohs(addr.sin_port);
    OutputCapture output;
    ASSERT_TRUE(ConnectEthernetAndWait());
    ASSERT_EQ(g_EthernetConnected, 1);
    QObject receiver;
    int delivered = 0;
    QObject::connect(CLinkEvents::Instance(), &CLinkEvents::tcpValueRead, &receiver, [&](int) { ++delivered; });
    std::fill(std::begin(g_EthernetRecvBuffer), std::end(g_EthernetRecvBuffer), uint8_t{0xEE});
    ReceiveTcpReply(1000);
    EXPECT_EQ(delivered, 0);
    peer.join();
    DisconnectEthernet();
    close(server);
}

// The link connected over a socket pair (no network): the drive's end here, and the values the link
// emits.
class TcpStream {
public:
    TcpStream()
    {
        Connect();
        QObject::connect(CLinkEvents::Instance(), &CLinkEvents::tcpValueRead, &m_receiver,
                         [this](int v) { m_values.push_back(v); });
    }
    ~TcpStream()
    {
        CloseDriveEnd();
        DisconnectEthernet();
    }
    bool Connected() const { return m_peer >= 0; }
    void Send(const Bytes& bytes)
    {
        ASSERT_EQ(::send(m_peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // One receive: the values it emitted, as many as it says it took.
    std::vector<int> Read()
    {
        m_values.clear();
        const int taken = ReceiveTcpReply(0);
        EXPECT_EQ(taken, static_cast<int>(m_values.size()));
        return m_values;
    }
    // The drive closes the connection.
    void CloseDriveEnd()
    {
        if (m_peer >= 0)
            close(m_peer);
        m_peer = -1;
    }
    // The link disconnects and connects again, to a drive end of its own.
    void Reconnect()
    {
        DisconnectEthernet();
        CloseDriveEnd();
        Connect();
    }

private:
    void Connect()
    {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds) != 0)
            return;
        g_TcpSocket = fds[0];
        g_EthernetConnected = 1;
        m_peer = fds[1];
    }

    int m_peer = -1;
    QObject m_receiver;
    std::vector<int> m_values;
};

// The drive's replies come as a stream: cut anywhere, several in one read, among bytes that are
// none, or cut short by a close. Each whole value reply gives its value once, nothing else does.
TEST(EthernetReceive, RepliesAreTakenWholeFromTheStream)
{
    ResetLinkState();
    OutputCapture output;
    TcpStream stream;
    ASSERT_TRUE(stream.Connected());
    using Values = std::vector<int>;
    const Bytes v200 = {0x15, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0xEE, 0xC8};  // 10
    const Bytes v255 = {0x15, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0xEE, 0xFF};  // 12
    const Bytes v40 = {0x15, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0xEE, 0x28};   // 2

    // Cut after five bytes: no value until the rest comes, then the two that are whole.
    stream.Send({0x15, 0x01, 0x00, 0x00, 0x00});
    EXPECT_EQ(stream.Read(), Values{});
    stream.Send({0x03, 0x01, 0xEE, 0xC8, 0x15, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0xEE, 0xFF});
    EXPECT_EQ(stream.Read(), (Values{10, 12}));
    // Bytes that start no reply, and a whole reply that carries no value (a stop frame's echo).
    stream.Send({0xEE, 0x15, 0x01, 0x00, 0x07, 0xEE, 0x28});
    stream.Send({0x15, 0x01, 0x00, 0x00, 0x00, 0x02, 0x01, 0xFF});
    stream.Send(v40);
    EXPECT_EQ(stream.Read(), Values{2});
    // More than the buffer holds at once: every reply is taken.
    Bytes many;
    for (int i = 0; i < 8; ++i)
        many.insert(many.end(), v200.begin(), v200.end());
    stream.Send(many);
    EXPECT_EQ(stream.Read(), Values(8, 10));
    // The drive closes in the middle of a reply: nothing comes of it.
    stream.Send(Bytes(v255.begin(), v255.begin() + 7));
    stream.CloseDriveEnd();
    EXPECT_EQ(stream.Read(), Values{});
    EXPECT_EQ(stream.Read(), Values{});

    // A new connection does not finish what the old one left.
    stream.Reconnect();
    ASSERT_TRUE(stream.Connected());
    stream.Send({0xEE, 0xFF});
    stream.Send(v40);
    EXPECT_EQ(stream.Read(), Values{2});
}

// The length of the rest goes high byte first: with its two bytes swapped a reply is none, in its
// own order its value is taken.
TEST(EthernetReceive, ALengthWithItsBytesSwappedIsNoReply)
{
    ResetLinkState();
    OutputCapture output;
    TcpStream stream;
    ASSERT_TRUE(stream.Connected());
    struct Case {
        const char* name;
        int length;  // bytes after the length: unit, 0xEE, the value, then zeros
        uint8_t value;
        int expected;
    };
    const Case cases[] = {
        {"value reply", 3, 0xC8, 10},
        {"one byte more", 4, 0xFF, 12},
        {"the longest the buffer holds", 44, 0x28, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes reply = {0x15, 0x01, 0x00, 0x00, static_cast<uint8_t>(c.length >> 8), static_cast<uint8_t>(c.length),
                       0x01, 0xEE, c.value};
        reply.resize(6 + static_cast<size_t>(c.length), 0x00);
        Bytes swapped = reply;
        std::swap(swapped[4], swapped[5]);
        stream.Send(swapped);
        EXPECT_EQ(stream.Read(), std::vector<int>{});
        stream.Send(reply);
        EXPECT_EQ(stream.Read(), std::vector<int>{c.expected});
    }
}

} // namespace
