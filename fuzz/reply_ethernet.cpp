// The Ethernet value reply: the input is what the drive sends on the TCP connection, read through
// a socket pair (no network).
#include "core/programstate.h"
#include "link/ethernetlink.h"
#include "link/linkstate.h"

#include <QObject>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_peer = -1;
int g_lastValue = -1;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds) != 0)
            std::abort();
        g_TcpSocket = fds[0];
        g_peer = fds[1];
        QObject::connect(CLinkEvents::Instance(), &CLinkEvents::tcpValueRead, [](int value) { g_lastValue = value; });
        return true;
    }();
    (void)ready;
    g_lastValue = -1;
    if (size > 0 && ::send(g_peer, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    ReceiveTcpReply(0);
    // A value comes only from a reply long enough to hold it, and within the byte's range.
    const bool holds = size >= 9 && data[7] == 0xEE;
    if ((g_lastValue >= 0) != holds || g_lastValue > 12)
        std::abort();
    // What the reader left behind is not the next input's.
    uint8_t drain[4096];
    while (::recv(g_TcpSocket, drain, sizeof drain, 0) > 0) {
    }
    return 0;
}
