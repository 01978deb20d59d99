/*
 * Builds the shared CAN test setup. A global environment opens one virtualcan device on its own
 * thread before any test runs. Every bus URL points at one loopback port chosen once per run.
 * CanTest shortens the session's frame gap, probe timeout and init pause for each test, then puts
 * them back along with the global row counter. Connect sets the channel and target combos, presses
 * connect and returns only the message boxes that the connect raised.
 */
#include "canfixture.h"

#include "link/canframelist.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QThread>
#include <QComboBox>

namespace {

int FreePort();

// The virtualcan bus server of this process lives in the thread of the first device made on it.
// One device made first in a thread that outlives every test keeps the server serving.
class BusEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The context object is moved to the bus thread before the thread starts, so the lambda
        // below runs there and the device is created in, and belongs to, that thread.
        m_thread.setObjectName(QStringLiteral("bus"));
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        m_thread.start();
        // The blocking queued call makes SetUp wait until the device exists. It works only because
        // m_context lives in another thread; aimed at an object of the calling thread it would
        // deadlock.
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                // No parent is given, so m_anchor alone holds the device and TearDown deletes it.
                // If creation fails, m_anchor stays null and no connect is tried.
                m_anchor = QCanBus::instance()->createDevice(QStringLiteral("virtualcan"), BusUrl(), nullptr);
                if (m_anchor)
                    m_anchor->connectDevice();
            },
            Qt::BlockingQueuedConnection);
    }
    void TearDown() override
    {
        // The device is deleted in the bus thread, the thread it was created in, while that thread
        // still runs its event loop.
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                delete m_anchor;
                m_anchor = nullptr;
            },
            Qt::BlockingQueuedConnection);
        // The thread is stopped and joined before m_context is deleted, so the context is never
        // destroyed while its thread could still deliver events to it.
        m_thread.quit();
        m_thread.wait();
        delete m_context;
    }

private:
    QThread m_thread;
    QObject* m_context = nullptr;
    QCanBusDevice* m_anchor = nullptr;
};

// Registering from a namespace-scope initializer adds the environment before main runs the tests;
// gtest takes ownership of it.
[[maybe_unused]] ::testing::Environment* const g_busEnvironment =
    ::testing::AddGlobalTestEnvironment(new BusEnvironment);

int FreePort()
{
    // The static local runs the probe once per process, so every BusUrl call in every test names
    // the same port. Port 0 lets the OS choose; the probe server closes when it goes out of scope,
    // leaving the port free for the bus server.
    static const int port = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return static_cast<int>(probe.serverPort());
    }();
    return port;
}

} // namespace

QString BusUrl(const QString& channel)
{
    return QStringLiteral("tcp://127.0.0.1:%1/%2").arg(FreePort()).arg(channel);
}

platform::CanAdapterConfig VirtualConfig()
{
    platform::CanAdapterConfig config;
    config.plugin = QStringLiteral("virtualcan");
    // CAN1 uses channel can0, the BusUrl default, so a node started with an empty interface shares
    // the console's first channel.
    config.interfaces[0] = BusUrl(QStringLiteral("can0"));
    config.interfaces[1] = BusUrl(QStringLiteral("can1"));
    config.connectTimeoutMs = 10000;
    return config;
}

void Pump()
{
    // Posted events are delivered first, then anything else pending is processed, so queued
    // results from other threads reach the GUI objects.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}


// Spaces are removed before decoding, so "43 18 10 01" and "43181001" give the same four bytes.
QByteArray Hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// Upper-case, space-separated bytes, the same form as the expected strings, e.g. {0x2F, 0x60}
// gives "2F 60".
std::string HexOf(const QByteArray& data) { return data.toHex(' ').toUpper().toStdString(); }

std::string HexOf(const platform::CanFrameRecord& frame)
{
    return HexOf(QByteArray(reinterpret_cast<const char*>(frame.data), frame.dataLen));
}

void CanTest::SetUp()
{
    // exchange installs the quick value and returns the previous one, which TearDown writes back:
    // gap 1 ms, probe timeout 3000 ms, init pause 5 ms.
    m_gap = CanOpenSession::s_frameGapMs.exchange(1);
    m_probe = CanOpenSession::s_probeTimeoutMs.exchange(3000);
    m_pause = CanOpenSession::s_initPauseMs.exchange(5);
    // Appending to any frame list advances the global counter, so its value is kept for TearDown.
    m_rowCounter = g_CanRowCounter;
}

void CanTest::TearDown()
{
    node.reset();
    CanOpenSession::s_frameGapMs = m_gap;
    CanOpenSession::s_probeTimeoutMs = m_probe;
    CanOpenSession::s_initPauseMs = m_pause;
    g_CanRowCounter = m_rowCounter;
}

sim::CanOpenNode& CanTest::StartNode(sim::CanOpenNode::Options options)
{
    // An empty interface becomes the can0 URL, the channel that VirtualConfig gives the console as
    // CAN1.
    if (options.interface.isEmpty())
        options.interface = BusUrl();
    node = std::make_unique<sim::CanOpenNode>(options);
    QString error;
    // EXPECT rather than ASSERT, so a failed start is reported but the node is still returned.
    EXPECT_TRUE(node->Start(&error)) << error.toStdString();
    return *node;
}

std::unique_ptr<CCanOpenDlg> CanTest::MakeConsole(CanIdentity identity)
{
    return std::make_unique<CCanOpenDlg>(VirtualConfig(), identity);
}

QStringList CanTest::Connect(CCanOpenDlg& console, int nodeId)
{
    // Clearing before and after means the result holds only the connect's boxes and the test's
    // next checks start from an empty capture.
    boxes.Clear();
    console.ChannelCombo()->setCurrentIndex(0);
    // Node ids are 1-based and combo indices 0-based: node 1 selects index 0 and node 20 selects
    // index 19. Channel index 0 is CAN1.
    console.TargetCombo()->setCurrentIndex(nodeId - 1);
    console.OnCanConnect();
    const QStringList texts = boxes.Texts();
    boxes.Clear();
    return texts;
}
