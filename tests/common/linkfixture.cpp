/*
 * Shared link-test plumbing: state resets, COM-port mapping through environment variables, an
 * Ethernet connect that waits on the GUI event loop, and a listener with a filled backlog so that
 * connects hang. Both fixtures open g_SerialPort on a mapped path in SetUp, either a raw pty or
 * the drive simulator, and clear the boxes the opening left. TearDown resets the state before
 * closing the far side.
 */
#include "common/linkfixture.h"

#include "link/linksession.h"

#include "common/programreset.h"
#include "common/pump.h"
#include "link/ethernetlink.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

void ResetLinkState()
{
    ResetProgramState();
    g_StationNumber = 1;
}

ScopedEnv MapComPort(unsigned port, const std::string& path)
{
    // Port 3 with path /dev/pts/5 sets CORVANE_COM3 to /dev/pts/5 while the guard lives.
    return ScopedEnv("CORVANE_COM" + std::to_string(port), path);
}

bool ConnectEthernetAndWait(int timeoutMs)
{
    ConnectEthernet();
    // Returns false when the connect attempt is still running after timeoutMs.
    return PumpUntil([] { return !EthernetConnecting(); }, timeoutMs);
}

SilentTcpListener::SilentTcpListener()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Binding with port 0 lets the system choose a free port, which getsockname reads back; if any
    // step fails, m_port stays 0 and m_ready stays false.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listener, 0) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return;
    m_port = ntohs(addr.sin_port);
    // Connections that nobody accepts, until one is no longer answered: the queue is full then.
    for (int i = 0; i < 16 && !m_ready; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        m_fillers.push_back(fd);
        // An immediate connect means the backlog still had room, so the loop tries another filler.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            continue;
        if (errno != EINPROGRESS)
            return;
        pollfd pfd{fd, POLLOUT, 0};
        // A poll that times out after 300 ms without the socket becoming writable shows the
        // handshake went unanswered, which marks the queue as full; at most 16 fillers are tried.
        m_ready = ::poll(&pfd, 1, 300) == 0;
    }
}

SilentTcpListener::~SilentTcpListener()
{
    for (int fd : m_fillers)
        ::close(fd);
    if (m_listener >= 0)
        ::close(m_listener);
}

void PtyLinkTest::SetUp()
{
    ResetLinkState();
    ASSERT_TRUE(pty.Open());
    portMapping.Set(pty.SlavePath());
    ASSERT_TRUE(g_SerialPort.OpenComPort(kPort, 115200, 'N', 8, 1));
    // Clears the boxes that opening the port may have shown, so the test sees only its own.
    boxes.Clear();
}

void PtyLinkTest::TearDown()
{
    ResetLinkState();
    pty.Close();
}

void PtyLinkTest::DriveSends(const sim::Bytes& bytes)
{
    ASSERT_TRUE(pty.Write(bytes));
    // Let the line discipline hand all of it to the port before the parser looks.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void SimLinkTest::SetUp()
{
    ResetLinkState();
    ASSERT_TRUE(drive.Start());
    portMapping.Set(drive.SlavePath());
    ASSERT_TRUE(g_SerialPort.OpenComPort(kPort, 115200, 'N', 8, 1));
    boxes.Clear();
}

size_t SimLinkTest::RequestsOnceIdle(size_t count)
{
    EXPECT_TRUE(drive.WaitForRequests(count, 10000)) << drive.Requests().size() << " of " << count;
    EXPECT_TRUE(drive.WaitIdle(10000));
    return drive.Requests().size();
}

void SimLinkTest::TearDown()
{
    ResetLinkState();
    drive.Stop();
}

void SetBadReplies(int count)
{
    LinkRunState& state = LinkSession::Instance().RunState();
    state.ForgetBadReplies();
    for (int i = 0; i < count; ++i)
        state.CountBadReply();
}
