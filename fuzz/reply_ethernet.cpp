// The Ethernet link's replies as the LK scope view takes them: the input is what the drive does on
// the TCP connection (a socket pair, no network), step by step, between the view's timer ticks.
//
//   steps: [op] then by op (op % 5):
//     0 raw bytes:    [len] len bytes sent
//     1 value reply:  [unit] [value] [cut] the 9-byte value reply, its first cut % 10 bytes only
//     2 a tick of the view's sample timer (it reads the link), then the GUI thread's events
//     3 the drive closes the connection (a reply it was sending stays cut short)
//     4 a new connection (the old one disconnected first)
//
// A reference written here splits the bytes sent into replies as the drive frames them
// (15 01 00 00, the length of the rest, unit, data) and says which values the link must emit at
// each tick and which points the view must then draw.
#include "core/programstate.h"
#include "fuzzcheck.h"
#include "fuzzinput.h"
#include "link/ethernetlink.h"
#include "link/linkstate.h"
#include "platform/ui/messagebox.h"
#include "scope/lkscopeview.h"

#include <QApplication>
#include <QObject>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// ---- The reference -------------------------------------------------------------------------------

// The drive's bytes on one connection, split into replies as they come.
class RefStream {
public:
    // Adds bytes; returns the values of the replies they complete, in order.
    std::vector<int> Add(const std::vector<uint8_t>& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        std::vector<int> values;
        for (;;) {
            const size_t left = m_bytes.size() - m_at;
            if (left == 0)
                break;
            // A reply starts with 15 01 00 00 and the length of the bytes after the length; it is
            // at most 50 bytes long and holds at least the unit and a command byte.
            static const uint8_t head[4] = {0x15, 0x01, 0x00, 0x00};
            bool startsHere = true;
            for (size_t i = 0; i < 4 && i < left; ++i)
                startsHere = startsHere && m_bytes[m_at + i] == head[i];
            if (!startsHere) {
                ++m_at;
                continue;
            }
            if (left < 6)
                break;
            const size_t length = (static_cast<size_t>(m_bytes[m_at + 4]) << 8) | m_bytes[m_at + 5];
            if (length < 2 || length > 44) {
                ++m_at;
                continue;
            }
            if (left < 6 + length)
                break;
            // A value reply: byte 7 is 0xEE, byte 8 the value, scaled by 0.05 and cut to a whole number.
            if (length >= 3 && m_bytes[m_at + 7] == 0xEE)
                values.push_back(m_bytes[m_at + 8] / 20);
            m_at += 6 + length;
        }
        return values;
    }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
};

// ---- The program's side ----------------------------------------------------------------------------

int g_peer = -1;
std::vector<int> g_emitted;  // what the link emitted since the last look

// A connection: the link's end in g_TcpSocket, the drive's end in g_peer.
void Connect()
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
        std::abort();
    g_TcpSocket = fds[0];
    g_peer = fds[1];
    g_EthernetConnected = 1;
}

void ClosePeer()
{
    if (g_peer >= 0)
        ::close(g_peer);
    g_peer = -1;
}

void Send(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty() || g_peer < 0)
        return;
    if (::send(g_peer, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
        std::abort();
}

CLKScopeView& View()
{
    static int argc = 1;
    static char name[] = "fuzz_reply_ethernet";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QApplication(argc, argv);
        ui::SetMessageBoxHandler([](const ui::MessageBoxRequest&) {});
        QObject::connect(CLinkEvents::Instance(), &CLinkEvents::tcpValueRead, [](int value) { g_emitted.push_back(value); });
        return a;
    }();
    (void)app;
    static CLKScopeView* view = new CLKScopeView;
    return *view;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CLKScopeView& view = View();
    FuzzInput in(data, size);

    // Nothing of an earlier input is left: no value on its way, none waiting for a tick, no point.
    ResetEthernetGlobals();
    ClosePeer();
    QCoreApplication::processEvents();
    g_LinkType = 0;
    view.OnScopeTimer();
    view.ClearCh1();
    g_emitted.clear();
    g_LinkType = 1;
    Connect();

    RefStream stream;
    std::vector<int> due;            // values the reference says the link emits at the next tick
    std::optional<int> waiting;      // the value the view takes at the next tick
    size_t points = view.Chart().Values(0).size();
    Check(points == 0, "a cleared chart holds no points");

    int steps = 0;
    while (!in.Done() && steps++ < 64) {
        switch (in.Byte() % 5) {
        case 0: {
            const std::vector<uint8_t> bytes = in.Bytes(in.Byte() % 64);
            Send(bytes);
            if (g_peer >= 0)
                for (int v : stream.Add(bytes))
                    due.push_back(v);
            break;
        }
        case 1: {
            const uint8_t unit = in.Byte();
            const uint8_t value = in.Byte();
            const size_t cut = in.Byte() % 10;
            const std::vector<uint8_t> reply = {0x15, 0x01, 0x00, 0x00, 0x00, 0x03, unit, 0xEE, value};
            const std::vector<uint8_t> sent(reply.begin(), reply.begin() + static_cast<long>(cut));
            Send(sent);
            if (g_peer >= 0)
                for (int v : stream.Add(sent))
                    due.push_back(v);
            break;
        }
        case 2: {
            view.OnScopeTimer();
            // The sample the view held before this tick became a point; the values read now wait.
            if (waiting) {
                Check(view.Chart().Values(0).size() == points + 1, "one point a tick with a value waiting");
                Check(view.Chart().Values(0).back() == *waiting, "the point is the newest value");
                Check(view.Chart().ValueText(0) == QString::number(*waiting, 'f', 3), "the Value cell shows it");
                ++points;
                waiting.reset();
            } else {
                Check(view.Chart().Values(0).size() == points, "no point without a value");
            }
            Check(g_emitted == due, "the values emitted are those of the whole value replies sent");
            QCoreApplication::processEvents();
            if (!due.empty())
                waiting = due.back();
            due.clear();
            g_emitted.clear();
            break;
        }
        case 3:
            // Whatever was sent is still read; nothing more comes.
            ClosePeer();
            break;
        default:
            // The old connection goes, and what it left unfinished with it.
            DisconnectEthernet();
            Check(g_EthernetConnected == 0 && g_TcpSocket == -1, "disconnected");
            ClosePeer();
            Connect();
            // Bytes the old connection carried and the link had not read are gone; a value already
            // taken still reaches the view.
            stream = RefStream();
            due.clear();
            break;
        }
    }
    ClosePeer();
    ResetEthernetGlobals();
    return 0;
}
