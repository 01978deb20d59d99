/*
 * IPv4 TCP client over POSIX sockets. TcpConnect makes a socket and connects without blocking,
 * waiting by poll under a deadline and an optional stop flag, then hands the descriptor back in
 * blocking mode. TcpSend and TcpReceive each make one send or recv, retried only on EINTR;
 * TcpReceive first polls for readable data with its own timeout. The caller owns each descriptor
 * TcpConnect returns and ends it with TcpClose.
 */
#include "platform/net/tcpclient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {
// How often a connect that may be stopped looks at its flag.
constexpr int kStopCheckMs = 20;
} // namespace

int TcpConnect(const std::string& ipv4, uint16_t port, int timeoutMs, TcpConnectError* error,
               const std::atomic<int>* keepGoing)
{
    // Every failure goes through fail, which sets *error and closes fd when a socket was made, so
    // no descriptor is left open; -1 is passed before one exists.
    auto fail = [&](TcpConnectError e, int fd) {
        if (error)
            *error = e;
        if (fd >= 0)
            ::close(fd);
        return -1;
    };
    if (error)
        *error = TcpConnectError::None;

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return fail(TcpConnectError::Socket, -1);

    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    if (::inet_pton(AF_INET, ipv4.c_str(), &peer.sin_addr) != 1)
        return fail(TcpConnectError::Address, fd);

    // Non-blocking connect with a bound: a blocking one can hang for minutes.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        if (errno != EINPROGRESS)
            return fail(TcpConnectError::Connect, fd);
        // A negative timeout counts as 0: the deadline is now, the loop breaks at once with r at
        // 0, and the connect fails as Connect.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
        int r = 0;
        for (;;) {
            if (keepGoing && keepGoing->load() == 0)
                return fail(TcpConnectError::Stopped, fd);
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                break;
            struct pollfd pfd {fd, POLLOUT, 0};
            // With a stop flag each poll waits at most kStopCheckMs, so with 1000 ms left it waits
            // 20 ms and then looks at the flag again.
            r = ::poll(&pfd, 1, keepGoing ? static_cast<int>(std::min<long long>(left, kStopCheckMs)) : static_cast<int>(left));
            if (r < 0 && errno == EINTR)
                continue;
            if (r != 0)
                break;
        }
        if (r <= 0)
            return fail(TcpConnectError::Connect, fd);
        int soError = 0;
        socklen_t len = sizeof soError;
        // Being writable does not mean connected: SO_ERROR holds the connect's outcome, such as a
        // refused connection.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0)
            return fail(TcpConnectError::Connect, fd);
    }
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // The descriptor comes back in blocking mode, so TcpSend may wait until the kernel takes the
    // bytes.
    return fd;
}

long TcpSend(int fd, const uint8_t* data, size_t length)
{
    if (fd < 0)
        return -1;
    ssize_t n;
    do {
        // MSG_NOSIGNAL turns a send to a closed peer into -1 with EPIPE; a short count is returned
        // as is, not sent again.
        n = ::send(fd, data, length, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
}

long TcpReceive(int fd, uint8_t* buffer, size_t max, int timeoutMs)
{
    if (fd < 0)
        return -1;
    struct pollfd pfd {fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&pfd, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return -1;
    // No data within timeoutMs gives 0, as recv does when the peer has closed.
    if (r == 0)
        return 0;
    ssize_t n;
    do {
        n = ::recv(fd, buffer, max, 0);
    } while (n < 0 && errno == EINTR);
    return n;
}

void TcpClose(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

} // namespace platform
