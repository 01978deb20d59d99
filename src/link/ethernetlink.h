#pragma once
// The Ethernet link: a TCP client to the drive's address that carries 8-byte command frames
//   15 01 | 00 00 | 00 02 | unit | EE start / FF stop
// (a Modbus-TCP-shaped header, no CRC).
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

extern std::atomic<int> g_TcpSocket;  // -1: none
extern uint8_t g_EthernetSendBuffer[50];
extern uint8_t g_EthernetRecvBuffer[50];
// Bound of the connect, in milliseconds.
extern std::atomic<int> g_TcpConnectTimeoutMs;
// The busy flag of the connect worker: 1 while it waits for the drive to answer.
extern std::atomic<int> g_EthernetConnecting;

constexpr uint8_t TCP_SCOPE_START = 0xEE;
constexpr uint8_t TCP_SCOPE_STOP = 0xFF;

// The address text of four octets, as unsigned decimals joined by ".".
QString TcpAddressText(const std::array<uint8_t, 4>& octets);
// The 8-byte command frame.
std::array<uint8_t, 8> BuildTcpCommandFrame(uint8_t unit, uint8_t command);

// Starts connecting to g_UnicastIp:g_TcpPort on a worker and says so in output tab 1 and in the
// status text; returns at once. The outcome is taken on the GUI thread and reported in output tab
// 1. Does nothing while connected or connecting. GUI thread.
void ConnectEthernet();
// True from ConnectEthernet until its outcome has been taken (or the connect was stopped).
bool EthernetConnecting();
// Stops a connect still waiting, joins its worker and says so in output tab 1; false when none
// was waiting. GUI thread.
bool StopEthernetConnect();
// Closes the connection and reports it; a connect still waiting is stopped instead. Does nothing
// while disconnected.
void DisconnectEthernet();
// Where the link's status text goes (the main frame's status bar): the text while connecting,
// an empty text once that is over. GUI thread.
void SetEthernetStatusHandler(std::function<void(const QString& text)> handler);

// The LK strip chart's start/stop frame with the station as unit: 1 when sent, or when the link
// is not Ethernet (nothing is sent then); 0 when the send failed.
int SendLkScopeCommand(uint8_t command);
// The start frame with unit 6; a failed send drops the connection and says so.
void SendScopeCommandTcp();
// Reads the drive's replies that have come (waiting at most timeoutMs for the first bytes) into
// g_EthernetRecvBuffer and takes each whole one: 15 01 00 00, the length of the rest (2 bytes),
// the unit and the data. A value reply (byte 7 = 0xEE, byte 8 the value) emits
// CLinkEvents::tcpValueRead with trunc(byte 8 * 0.05). A reply still arriving is kept for the
// next call; bytes that cannot start a reply are passed over. Returns the values emitted.
int ReceiveTcpReply(int timeoutMs = 1000);

// Puts the globals declared here back to their start values: the TCP link (disconnected, a
// connect still waiting stopped), its buffers and its connect timeout.
void ResetEthernetGlobals();
