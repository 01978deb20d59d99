#include "link/ethernetlink.h"

#include "core/outputlog.h"
#include "link/linksettings.h"
#include "link/portworkers.h"
#include "link/serialport.h"
#include "platform/net/tcpclient.h"
#include "platform/handoff.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <utility>

std::atomic<int> g_TcpSocket{-1};
uint8_t g_EthernetSendBuffer[50] = {};
uint8_t g_EthernetRecvBuffer[50] = {};
std::atomic<int> g_TcpConnectTimeoutMs{5000};
std::atomic<int> g_EthernetConnecting{0};

QString TcpAddressText(const std::array<uint8_t, 4>& octets)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(unsigned{octets[0]})
        .arg(unsigned{octets[1]})
        .arg(unsigned{octets[2]})
        .arg(unsigned{octets[3]});
}

std::array<uint8_t, 8> BuildTcpCommandFrame(uint8_t unit, uint8_t command)
{
    return {0x15, 0x01, 0x00, 0x00, 0x00, 0x02, unit, command};
}

namespace {

// Bytes of g_EthernetRecvBuffer that came and are not taken yet: the start of a reply whose rest is
// still on its way. A new connection, or none, holds nothing.
int g_recvHeld = 0;

void DropHeldReply() { g_recvHeld = 0; }

// What the connect worker found; the GUI thread takes the descriptor out exactly once.
struct ConnectOutcome {
    std::mutex mutex;
    int fd = -1;
    platform::TcpConnectError error = platform::TcpConnectError::None;

    int TakeDescriptor(platform::TcpConnectError* why)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (why)
            *why = error;
        return std::exchange(fd, -1);
    }
};

CPortWorker& ConnectWorker()
{
    static CPortWorker worker(g_EthernetConnecting);
    return worker;
}

// The connect whose outcome is still owed (GUI thread).
std::shared_ptr<ConnectOutcome> g_pendingConnect;
std::function<void(const QString&)> g_statusHandler;

void ShowStatus(const QString& text)
{
    if (g_statusHandler)
        g_statusHandler(text);
}

// The worker has returned: the connection is up, or the failure is reported.
void FinishEthernetConnect(const std::shared_ptr<ConnectOutcome>& outcome)
{
    platform::TcpConnectError error = platform::TcpConnectError::None;
    const int fd = outcome->TakeDescriptor(&error);
    if (outcome != g_pendingConnect) {
        // A connect that was stopped meanwhile: what it found is not used.
        platform::TcpClose(fd);
        return;
    }
    g_pendingConnect.reset();
    ConnectWorker().Wait(CPortWorker::kJoinGuardMs);
    ShowStatus(QString());
    if (fd >= 0) {
        DropHeldReply();
        g_TcpSocket = fd;
        g_EthernetConnected = 1;
        OutputMessage(QStringLiteral("========== 以太网连接成功！=========="), 1);
        return;
    }
    g_TcpSocket = -1;
    g_EthernetConnected = 0;
    switch (error) {
    case platform::TcpConnectError::Socket: OutputMessage(QStringLiteral("------ Socket出错！------"), 1); break;
    case platform::TcpConnectError::Stopped:
        OutputMessage(QStringLiteral("========== 以太网连接已取消！=========="), 1);
        break;
    default: OutputMessage(QStringLiteral("========== 以太网连接失败！=========="), 1); break;
    }
}

// Stops the worker of a connect still owed and drops what it found; false when none was owed.
bool DropPendingConnect()
{
    if (!g_pendingConnect)
        return false;
    const std::shared_ptr<ConnectOutcome> outcome = std::move(g_pendingConnect);
    g_pendingConnect.reset();
    ConnectWorker().Stop(CPortWorker::kJoinGuardMs);
    platform::TcpClose(outcome->TakeDescriptor(nullptr));
    return true;
}

} // namespace

void ConnectEthernet()
{
    if (g_EthernetConnected == 1 || g_pendingConnect)
        return;
    const QString address = TcpAddressText(g_UnicastIp);
    const uint16_t port = static_cast<uint16_t>(g_TcpPort.load() & 0xFFFF);
    const int timeoutMs = g_TcpConnectTimeoutMs;
    auto outcome = std::make_shared<ConnectOutcome>();
    const QString connecting = QStringLiteral("正在连接以太网 %1:%2 ...").arg(address).arg(port);
    OutputMessage(QStringLiteral("------ %1 ------").arg(connecting), 1);
    g_pendingConnect = outcome;
    const bool started = ConnectWorker().Start(
        [outcome, address = address.toStdString(), port, timeoutMs] {
            platform::TcpConnectError error = platform::TcpConnectError::None;
            const int fd = platform::TcpConnect(address, port, timeoutMs, &error, &g_EthernetConnecting);
            {
                std::lock_guard<std::mutex> lock(outcome->mutex);
                outcome->fd = fd;
                outcome->error = error;
            }
            g_EthernetConnecting = 0;
        },
        [outcome] { FinishEthernetConnect(outcome); });
    if (!started) {
        g_pendingConnect.reset();
        OutputMessage(QStringLiteral("========== 以太网连接失败！=========="), 1);
        return;
    }
    ShowStatus(connecting);
}

bool EthernetConnecting() { return g_pendingConnect != nullptr; }

bool StopEthernetConnect()
{
    if (!DropPendingConnect())
        return false;
    ShowStatus(QString());
    OutputMessage(QStringLiteral("========== 以太网连接已取消！=========="), 1);
    return true;
}

void DisconnectEthernet()
{
    if (StopEthernetConnect())
        return;
    if (g_EthernetConnected != 1)
        return;
    platform::TcpClose(g_TcpSocket.exchange(-1));
    DropHeldReply();
    g_EthernetConnected = 0;
    OutputMessage(QStringLiteral("========== 以太网链接断开！=========="), 1);
}

void SetEthernetStatusHandler(std::function<void(const QString& text)> handler) { g_statusHandler = std::move(handler); }

namespace {
long SendCommand(uint8_t unit, uint8_t command)
{
    const std::array<uint8_t, 8> frame = BuildTcpCommandFrame(unit, command);
    std::copy(frame.begin(), frame.end(), g_EthernetSendBuffer);
    return platform::TcpSend(g_TcpSocket, g_EthernetSendBuffer, frame.size());
}
} // namespace

int SendLkScopeCommand(uint8_t command)
{
    if (g_LinkType != 1)
        return 1;
    const long sent = SendCommand(static_cast<uint8_t>(g_StationNumber.load() & 0xFF), command);
    return sent > 0 ? 1 : 0;
}

void SendScopeCommandTcp()
{
    if (SendCommand(6, TCP_SCOPE_START) > 0)
        return;
    // The connection is gone: never send on its descriptor again.
    platform::TcpClose(g_TcpSocket.exchange(-1));
    g_EthernetConnected = 0;
    OutputMessage(QStringLiteral("------ 示波器以太网命令发送错误！------"), 1);
}

namespace {

constexpr uint8_t kReplyHeader[4] = {0x15, 0x01, 0x00, 0x00};

// Takes the whole replies at the start of the buffer, each value one emit, and leaves the start of
// one still arriving; bytes that cannot start a reply are passed over. The values taken.
int TakeHeldReplies()
{
    uint8_t* const b = g_EthernetRecvBuffer;
    int taken = 0;
    int at = 0;
    while (at < g_recvHeld) {
        const int left = g_recvHeld - at;
        if (!std::equal(b + at, b + at + std::min(left, 4), kReplyHeader)) {
            ++at;
            continue;
        }
        if (left < 6)
            break;
        // The length counts the bytes after it: the unit and the data. A reply holds at least the
        // command byte and fits the buffer.
        const int length = (b[at + 4] << 8) | b[at + 5];
        if (length < 2 || 6 + length > static_cast<int>(sizeof g_EthernetRecvBuffer)) {
            ++at;
            continue;
        }
        if (left < 6 + length)
            break;
        // A value reply: byte 7 0xEE, the value in byte 8.
        if (length >= 3 && b[at + 7] == TCP_SCOPE_START) {
            const int value = static_cast<int>(std::trunc(b[at + 8] * 0.05));
            ++taken;
            platform::HandOffScope handOff;
            emit CLinkEvents::Instance()->tcpValueRead(value);
        }
        at += 6 + length;
    }
    std::copy(b + at, b + g_recvHeld, b);
    g_recvHeld -= at;
    return taken;
}

} // namespace

int ReceiveTcpReply(int timeoutMs)
{
    int taken = 0;
    // What is queued already is taken too, a buffer at a time (a bounded number of them).
    for (int round = 0; round < 64; ++round) {
        const int room = static_cast<int>(sizeof g_EthernetRecvBuffer) - g_recvHeld;
        const long got = platform::TcpReceive(g_TcpSocket, g_EthernetRecvBuffer + g_recvHeld,
                                              static_cast<size_t>(room), round == 0 ? timeoutMs : 0);
        if (got < 0) {
            DropHeldReply();  // a failed connection: what was held is no reply
            break;
        }
        if (got == 0)
            break;  // nothing came, or the drive closed the connection (a reply cut short stays unfinished)
        g_recvHeld += static_cast<int>(got);
        taken += TakeHeldReplies();
        if (got < room)
            break;
    }
    return taken;
}

void ResetEthernetGlobals()
{
    DropPendingConnect();
    g_EthernetConnecting = 0;
    const int socket = g_TcpSocket.exchange(-1);
    if (socket >= 0)
        platform::TcpClose(socket);
    std::fill(std::begin(g_EthernetSendBuffer), std::end(g_EthernetSendBuffer), uint8_t{0});
    std::fill(std::begin(g_EthernetRecvBuffer), std::end(g_EthernetRecvBuffer), uint8_t{0});
    DropHeldReply();
    g_TcpConnectTimeoutMs = 5000;
}
