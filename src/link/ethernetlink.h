#pragma once
// The Ethernet link: a TCP client to the drive's address that carries 8-byte command frames
//   15 01 | 00 00 | 00 02 | unit | EE start / FF stop
// (a Modbus-TCP-shaped header, no CRC).
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>

extern std::atomic<int> g_TcpSocket;  // -1: none
extern uint8_t g_EthernetSendBuffer[50];
extern uint8_t g_EthernetRecvBuffer[50];
// Bound of the connect, in milliseconds.
extern std::atomic<int> g_TcpConnectTimeoutMs;

constexpr uint8_t TCP_SCOPE_START = 0xEE;
constexpr uint8_t TCP_SCOPE_STOP = 0xFF;

// The address text of four octets, as unsigned decimals joined by ".".
QString TcpAddressText(const std::array<uint8_t, 4>& octets);
// The 8-byte command frame.
std::array<uint8_t, 8> BuildTcpCommandFrame(uint8_t unit, uint8_t command);

// Connects to g_UnicastIp:g_TcpPort and reports it in output tab 1. Does nothing while connected.
void ConnectEthernet();
// Closes the connection and reports it. Does nothing while disconnected.
void DisconnectEthernet();

// The LK strip chart's start/stop frame with the station as unit: 1 when sent, or when the link
// is not Ethernet (nothing is sent then); 0 when the send failed.
int SendLkScopeCommand(uint8_t command);
// The start frame with unit 6; a failed send drops the connection and says so.
void SendScopeCommandTcp();
// Reads one value reply (at most 50 bytes, waiting at most timeoutMs) and, when it holds a value
// (byte 7 = 0xEE, byte 8 the value), emits CLinkEvents::tcpValueRead with trunc(byte 8 * 0.05).
void ReceiveTcpReply(int timeoutMs = 1000);

// Puts the globals declared here back to their start values: the TCP link (disconnected), its
// buffers and its connect timeout.
void ResetEthernetGlobals();
