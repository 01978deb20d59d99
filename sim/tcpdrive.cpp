/*
 * Runs the drive's Ethernet side on one background thread. Start binds a loopback listener and
 * launches Run, which polls with a 5 ms timeout and keeps only the newest client. Run cuts
 * received bytes into 8-byte frames and, while streaming, sends a 9-byte value reply at the set
 * interval. Frames are appended under m_mutex and announced on m_cv, so Frames and WaitForFrames
 * can be called from the test thread. The value, interval, drop request and stop flag are atomics
 * that Run reads, and Stop joins the thread before it closes the listening socket.
 */
#include "tcpdrive.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

TcpDriveSim::~TcpDriveSim() { Stop(); }

// Stop comes first, so a second Start joins the old thread and closes the old listener before a
// new one is made.
bool TcpDriveSim::Start(uint16_t port)
{
    Stop();
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return false;
    // SO_REUSEADDR lets a restarted simulator bind a port that a previous run's connection still
    // holds in TIME_WAIT.
    const int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only
    // getsockname reads the bound address back, so with port 0 m_port becomes the port the system
    // chose.
    socklen_t len = sizeof addr;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 4) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(m_listen);
        m_listen = -1;
        return false;
    }
    m_port = ntohs(addr.sin_port);
    // This is reset before the thread starts, because the Stop at the top left it true.
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void TcpDriveSim::Stop()
{
    // Run checks the flag after every poll of at most 5 ms, so the join below waits about that
    // long.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
    m_listen = -1;
}

std::vector<Bytes> TcpDriveSim::Frames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

bool TcpDriveSim::WaitForFrames(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The wait returns true as soon as at least count frames are stored, counting those that
    // arrived before the call, and false on timeout.
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_frames.size() >= count; });
}

void TcpDriveSim::DropClient() { m_drop = true; }

void TcpDriveSim::Run()
{
    using Clock = std::chrono::steady_clock;
    int client = -1;
    Bytes pending;
    bool streaming = false;
    uint8_t unit = 1;
    auto nextReply = Clock::now();
    while (!m_stop) {
        // exchange clears the request, so each DropClient closes the current connection once.
        if (client >= 0 && m_drop.exchange(false)) {
            ::close(client);
            client = -1;
            streaming = false;
        }
        // revents starts at zero, so the client entry reads as no events when only the listener
        // was polled or the client was just accepted.
        struct pollfd fds[2] = {{m_listen, POLLIN, 0}, {client, POLLIN, 0}};
        ::poll(fds, client >= 0 ? 2 : 1, 5);
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                if (client >= 0)
                    ::close(client);  // one client at a time: the newest wins
                client = fd;
                pending.clear();
                streaming = false;
                ++m_accepted;
            }
        }
        if (client >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            uint8_t buf[256];
            const ssize_t n = ::recv(client, buf, sizeof buf, 0);
            // Zero is the peer's orderly close and a negative value an error; either way the
            // connection ends and streaming stops.
            if (n <= 0) {
                ::close(client);
                client = -1;
                streaming = false;
            } else {
                pending.insert(pending.end(), buf, buf + n);
                // A partial frame waits in pending for the rest; for example, 20 bytes give two
                // frames and leave 4.
                while (pending.size() >= 8) {
                    Bytes frame(pending.begin(), pending.begin() + 8);
                    pending.erase(pending.begin(), pending.begin() + 8);
                    {
                        std::lock_guard<std::mutex> lock(m_mutex);
                        m_frames.push_back(frame);
                    }
                    m_cv.notify_all();
                    // Only a command frame changes the stream: its unit is echoed in the replies,
                    // 0xEE in the last byte starts streaming and any other value stops it, and the
                    // first reply is due at once.
                    if (frame[0] == 0x15 && frame[1] == 0x01 && frame[5] == 0x02) {
                        unit = frame[6];
                        streaming = frame[7] == 0xEE;
                        nextReply = Clock::now();
                    }
                }
            }
        }
        if (client >= 0 && streaming && Clock::now() >= nextReply) {
            // The reply carries the unit of the last command and the value last given to SetValue.
            const uint8_t reply[9] = {0x15, 0x01, 0x00, 0x00, 0x00, 0x03, unit, 0xEE, m_value.load()};
            ::send(client, reply, sizeof reply, MSG_NOSIGNAL);
            // The interval counts from this send, so a new SetReplyIntervalMs value takes effect
            // after the next reply.
            nextReply = Clock::now() + std::chrono::milliseconds(m_intervalMs.load());
        }
    }
    if (client >= 0)
        ::close(client);
}

} // namespace sim
