#include "link/ethernetlink.h"

#include "core/outputlog.h"
#include "link/linksettings.h"
#include "link/serialport.h"
#include "platform/net/tcpclient.h"
#include "platform/handoff.h"

#include <cmath>

std::atomic<int> g_TcpSocket{-1};
uint8_t g_EthernetSendBuffer[50] = {};
uint8_t g_EthernetRecvBuffer[50] = {};
std::atomic<int> g_TcpConnectTimeoutMs{5000};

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

void ConnectEthernet()
{
    if (g_EthernetConnected == 1)
        return;
    const QString address = TcpAddressText(g_UnicastIp);
    const uint16_t port = static_cast<uint16_t>(g_TcpPort.load() & 0xFFFF);
    platform::TcpConnectError error = platform::TcpConnectError::None;
    const int fd = platform::TcpConnect(address.toStdString(), port, g_TcpConnectTimeoutMs, &error);
    if (fd < 0) {
        g_TcpSocket = -1;
        g_EthernetConnected = 0;
        if (error == platform::TcpConnectError::Socket)
            OutputMessage(QStringLiteral("------ Socket出错！------"), 1);
        else
            OutputMessage(QStringLiteral("========== 以太网连接失败！=========="), 1);
        return;
    }
    g_TcpSocket = fd;
    g_EthernetConnected = 1;
    OutputMessage(QStringLiteral("========== 以太网连接成功！=========="), 1);
}

void DisconnectEthernet()
{
    if (g_EthernetConnected != 1)
        return;
    platform::TcpClose(g_TcpSocket.exchange(-1));
    g_EthernetConnected = 0;
    OutputMessage(QStringLiteral("========== 以太网链接断开！=========="), 1);
}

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

void ReceiveTcpReply(int timeoutMs)
{
    const long got = platform::TcpReceive(g_TcpSocket, g_EthernetRecvBuffer, sizeof g_EthernetRecvBuffer, timeoutMs);
    // The value sits in byte 8: a shorter reply carries none.
    if (got < 9 || g_EthernetRecvBuffer[7] != 0xEE)
        return;
    const int value = static_cast<int>(std::trunc(g_EthernetRecvBuffer[8] * 0.05));
    platform::HandOffScope handOff;
    emit CLinkEvents::Instance()->tcpValueRead(value);
}

void ResetEthernetGlobals()
{
    const int socket = g_TcpSocket.exchange(-1);
    if (socket >= 0)
        platform::TcpClose(socket);
    std::fill(std::begin(g_EthernetSendBuffer), std::end(g_EthernetSendBuffer), uint8_t{0});
    std::fill(std::begin(g_EthernetRecvBuffer), std::end(g_EthernetRecvBuffer), uint8_t{0});
    g_TcpConnectTimeoutMs = 5000;
}
