#pragma once
// IPv4 TCP client on POSIX sockets. A descriptor of -1 means "no socket".
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class TcpConnectError { None, Socket, Address, Connect, Stopped };

// Connects to ipv4:port within timeoutMs. The descriptor, or -1 with *error set. With keepGoing,
// the wait also ends (Stopped) soon after *keepGoing becomes 0.
int TcpConnect(const std::string& ipv4, uint16_t port, int timeoutMs, TcpConnectError* error,
               const std::atomic<int>* keepGoing = nullptr);
// One send call; never raises SIGPIPE. Bytes sent, or -1.
long TcpSend(int fd, const uint8_t* data, size_t length);
// Waits at most timeoutMs for data and reads up to max bytes: the count, 0 when the peer closed or
// nothing came, -1 on error.
long TcpReceive(int fd, uint8_t* buffer, size_t max, int timeoutMs);
void TcpClose(int fd);

} // namespace platform
