/*
 * Drives up to two CAN channels through Qt's CAN bus API behind a plain call interface: open,
 * init, start, transmit, receive and close. Every device is created, connected, written and
 * deleted in one private thread, reached through InThread, which runs a closure there and hands
 * back its value. Received frames are turned into records in that thread and queued per channel
 * under a mutex, and Receive takes them from there with an optional timed wait. Errors and the
 * bit-rate note are kept as text for LastError and LastNote. DeviceOpen must come first, then
 * ChannelInit before ChannelStart for each channel.
 */
#include "platform/can/canadapter.h"

#include "platform/handoff.h"
#include "platform/profile.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QCanBusFrame>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

namespace platform {

namespace {

// Frames kept per channel for a reader that does not come.
constexpr size_t kQueueLimit = 20000;

// Any channel other than 0 is named "CAN2".
QString ChannelName(int ch) { return ch == 0 ? QStringLiteral("CAN1") : QStringLiteral("CAN2"); }

CanFrameRecord ToRecord(const QCanBusFrame& frame)
{
    CanFrameRecord r;
    r.id = frame.frameId();
    const QCanBusFrame::TimeStamp ts = frame.timeStamp();
    // The time stamp is counted in units of 100 microseconds, so 2 s and 350 µs gives 20003.
    r.timeStamp = static_cast<uint32_t>(ts.seconds() * 10000 + ts.microSeconds() / 100);
    r.timeFlag = 1;
    r.remoteFlag = frame.frameType() == QCanBusFrame::RemoteRequestFrame ? 1 : 0;
    r.externFlag = frame.hasExtendedFrameFormat() ? 1 : 0;
    const QByteArray payload = frame.payload();
    const int n = std::min<int>(8, static_cast<int>(payload.size()));
    // A remote request carries no data, so its length is 0 even when the frame had a payload. At
    // most 8 bytes are copied.
    r.dataLen = static_cast<uint8_t>(r.remoteFlag ? 0 : n);
    std::memcpy(r.data, payload.constData(), static_cast<size_t>(n));
    return r;
}

QCanBusFrame ToFrame(const CanFrameRecord& r)
{
    const int n = std::min<int>(8, r.dataLen);
    // dataLen is capped at 8 bytes, whatever the record holds.
    QCanBusFrame frame(r.id, QByteArray(reinterpret_cast<const char*>(r.data), n));
    frame.setExtendedFrameFormat(r.externFlag != 0);
    if (r.remoteFlag) {
        frame.setFrameType(QCanBusFrame::RemoteRequestFrame);
        // A remote request is sent with an empty payload, so any data bytes in the record are not
        // sent.
        frame.setPayload(QByteArray());
    }
    return frame;
}

} // namespace

// Only three timing pairs are known: 01/1C gives 250 kbit/s, 00/1C gives 500 kbit/s and 00/14
// gives 1 Mbit/s. Any other pair gives no rate, and Init then refuses the channel.
std::optional<int> CanBitRateFromTiming(uint8_t timing0, uint8_t timing1)
{
    if (timing0 == 0x01 && timing1 == 0x1C)
        return 250000;
    if (timing0 == 0x00 && timing1 == 0x1C)
        return 500000;
    if (timing0 == 0x00 && timing1 == 0x14)
        return 1000000;
    return std::nullopt;
}

// Values missing from the profile's "Can" group keep the defaults of CanAdapterConfig. An
// environment variable overrides only when it is set and non-empty.
CanAdapterConfig LoadCanAdapterConfig()
{
    CanAdapterConfig config;
    QSettings profile = OpenProfile();
    profile.beginGroup(QStringLiteral("Can"));
    config.plugin = profile.value(QStringLiteral("Plugin"), config.plugin).toString();
    config.interfaces[0] = profile.value(QStringLiteral("Channel0"), config.interfaces[0]).toString();
    config.interfaces[1] = profile.value(QStringLiteral("Channel1"), config.interfaces[1]).toString();
    profile.endGroup();
    // The environment wins (the simulator's bus in "make run" and in tests).
    const QByteArray plugin = qgetenv("CORVANE_CAN_PLUGIN");
    if (!plugin.isEmpty())
        config.plugin = QString::fromLocal8Bit(plugin);
    for (int ch = 0; ch < 2; ++ch) {
        const QByteArray iface = qgetenv(ch == 0 ? "CORVANE_CAN0" : "CORVANE_CAN1");
        if (!iface.isEmpty())
            config.interfaces[ch] = QString::fromLocal8Bit(iface);
    }
    return config;
}

// ---- the device thread ---------------------------------------------------------------------------

class CanAdapter::Impl {
public:
    // m_context lives in m_thread, so every slot connected with it as context runs in the device
    // thread.
    explicit Impl(const CanAdapterConfig& config) : m_config(config)
    {
        m_thread.setObjectName(QStringLiteral("can"));
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        m_thread.start();
    }
    ~Impl()
    {
        // The devices are deleted in the device thread before it stops. The context object is
        // deleted only after the thread has ended.
        InThread([this] {
            DropDevices();
            return 0;
        });
        m_thread.quit();
        m_thread.wait();
        delete m_context;
    }

    // Runs fn in the device thread and returns its result.
    template <class F>
    auto InThread(F fn) -> decltype(fn())
    {
        // When called from the device thread itself, fn runs directly, so the thread never waits
        // on its own queue. The result starts value-initialized, so fn's return type must be
        // default-constructible.
        if (QThread::currentThread() == &m_thread)
            return fn();
        decltype(fn()) result{};
        platform::BlockingQueuedCall(m_context, [&] { result = fn(); });
        return result;
    }

    void SetError(const QString& text)
    {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        m_lastError = text;
    }
    QString Error() const
    {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        return m_lastError;
    }

    // Device thread.
    void DropDevices()
    {
        for (int ch = 0; ch < 2; ++ch) {
            if (QCanBusDevice* dev = m_devices[ch]) {
                // The device's signals are cut from the context first, so no queued slot reaches a
                // deleted device.
                QObject::disconnect(dev, nullptr, m_context, nullptr);
                if (dev->state() != QCanBusDevice::UnconnectedState)
                    dev->disconnectDevice();
                delete dev;
                m_devices[ch] = nullptr;
            }
            m_started[ch] = false;
        }
        // Queued frames from the dropped devices are discarded. Waiters on m_stateChanged are
        // woken so they look at the state again.
        std::lock_guard<std::mutex> lock(m_queueMutex);
        for (auto& q : m_queues)
            q.clear();
        m_stateChanged.notify_all();
    }

    // Device thread. Why an interface cannot be used, in words an engineer can act on.
    QString DescribeFailure(int ch, const QString& detail) const
    {
        const QString iface = m_config.interfaces[ch];
        // With socketcan, an interface missing from /sys/class/net gets its own message naming the
        // channel, instead of the library's detail.
        if (m_config.plugin == QStringLiteral("socketcan") &&
            !QFileInfo::exists(QStringLiteral("/sys/class/net/") + iface))
            return QStringLiteral("CAN接口 %1 不存在（%2 未接适配器或驱动未加载）").arg(iface, ChannelName(ch));
        QString text = QStringLiteral("CAN接口 %1 无法使用").arg(iface);
        if (!detail.isEmpty())
            text += QStringLiteral("：") + detail;
        if (m_config.plugin == QStringLiteral("socketcan"))
            text += QStringLiteral("（接口未启用或权限不足？）");
        return text;
    }

    int Init(int ch, const CanInitConfig& init)
    {
        // A second Init on a channel replaces its device, which must be started again.
        if (m_devices[ch]) {
            QObject::disconnect(m_devices[ch], nullptr, m_context, nullptr);
            m_devices[ch]->disconnectDevice();
            delete m_devices[ch];
            m_devices[ch] = nullptr;
            m_started[ch] = false;
        }
        const std::optional<int> bitRate = CanBitRateFromTiming(init.timing0, init.timing1);
        if (!bitRate) {
            // The timings appear as two hex digits each, e.g. "01/1c".
            SetError(QStringLiteral("%1: 不支持的总线定时 %2/%3")
                         .arg(m_config.interfaces[ch])
                         .arg(init.timing0, 2, 16, QLatin1Char('0'))
                         .arg(init.timing1, 2, 16, QLatin1Char('0')));
            return 0;
        }
        QString error;
        QCanBusDevice* dev = QCanBus::instance()->createDevice(m_config.plugin, m_config.interfaces[ch], &error);
        if (!dev) {
            SetError(DescribeFailure(ch, error));
            return 0;
        }
        dev->setConfigurationParameter(QCanBusDevice::BitRateKey, QVariant(*bitRate));
        // framesReceived drains the device into the queue. stateChanged wakes ChannelStart's wait.
        // errorOccurred records the error text.
        QObject::connect(dev, &QCanBusDevice::framesReceived, m_context, [this, ch] { TakeFrames(ch); });
        QObject::connect(dev, &QCanBusDevice::stateChanged, m_context, [this](QCanBusDevice::CanBusDeviceState) {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            m_stateChanged.notify_all();
        });
        QObject::connect(dev, &QCanBusDevice::errorOccurred, m_context, [this, ch, dev](QCanBusDevice::CanBusError) {
            SetError(DescribeFailure(ch, dev->errorString()));
        });
        m_devices[ch] = dev;
        // Only configures the device. No connection is made until ChannelStart.
        return 1;
    }

    // Device thread: starts the connection; the state is awaited outside.
    bool BeginConnect(int ch)
    {
        QCanBusDevice* dev = m_devices[ch];
        if (!dev) {
            SetError(QStringLiteral("%1 未初始化").arg(ChannelName(ch)));
            return false;
        }
        if (dev->state() == QCanBusDevice::ConnectedState)
            return true;
        if (dev->connectDevice())
            return true;
        // socketcan sets the bit rate only with libsocketcan and the right to change the link;
        // without them the rate configured with "ip link" holds.
        if (m_config.plugin == QStringLiteral("socketcan") && dev->error() == QCanBusDevice::ConfigurationError) {
            // Clearing the bit-rate key lets the connection use the interface's existing rate. The
            // success is recorded as a note rather than an error.
            dev->setConfigurationParameter(QCanBusDevice::BitRateKey, QVariant());
            if (dev->connectDevice()) {
                std::lock_guard<std::mutex> lock(m_errorMutex);
                m_note = QStringLiteral("%1: 波特率未能设置，沿用接口当前设置").arg(m_config.interfaces[ch]);
                return true;
            }
        }
        SetError(DescribeFailure(ch, dev->errorString()));
        return false;
    }

    QCanBusDevice::CanBusDeviceState State(int ch)
    {
        return m_devices[ch] ? m_devices[ch]->state() : QCanBusDevice::UnconnectedState;
    }

    // Device thread.
    void TakeFrames(int ch)
    {
        QCanBusDevice* dev = m_devices[ch];
        if (!dev)
            return;
        const QList<QCanBusFrame> frames = dev->readAllFrames();
        std::lock_guard<std::mutex> lock(m_queueMutex);
        auto& q = m_queues[ch];
        for (const QCanBusFrame& f : frames) {
            // Invalid frames and error frames are never queued.
            if (!f.isValid() || f.frameType() == QCanBusFrame::ErrorFrame)
                continue;
            q.push_back(ToRecord(f));
            // Beyond kQueueLimit the oldest frame is dropped and counted, so the queue keeps the
            // latest 20000 frames.
            if (q.size() > kQueueLimit) {
                q.pop_front();
                ++m_dropped;
            }
        }
        // Woken after every batch, even one whose frames were all skipped. Receive's predicate
        // then rechecks the queue.
        m_frameArrived.notify_all();
    }

    long Write(int ch, const CanFrameRecord* frames, unsigned long count)
    {
        QCanBusDevice* dev = m_devices[ch];
        if (!dev || dev->state() != QCanBusDevice::ConnectedState) {
            SetError(QStringLiteral("%1 (%2) 未启动").arg(ChannelName(ch), m_config.interfaces[ch]));
            return 0;
        }
        long sent = 0;
        // Stops at the first frame the device refuses and returns how many went out before it. The
        // error text names the failure.
        for (unsigned long i = 0; i < count; ++i) {
            if (!dev->writeFrame(ToFrame(frames[i]))) {
                SetError(DescribeFailure(ch, dev->errorString()));
                break;
            }
            ++sent;
        }
        return sent;
    }

    CanAdapterConfig m_config;
    QThread m_thread;
    QObject* m_context = nullptr;
    QCanBusDevice* m_devices[2] = {nullptr, nullptr};  // device thread only
    // Set when ChannelStart sees the channel connected, and cleared when the device is dropped or
    // replaced.
    bool m_started[2] = {false, false};
    // Guarded by m_errorMutex, like m_lastError.
    QString m_note;

    std::atomic<bool> m_open{false};
    mutable std::mutex m_errorMutex;
    QString m_lastError;

    std::mutex m_queueMutex;
    std::condition_variable m_frameArrived;
    // Shares m_queueMutex with m_frameArrived. m_dropped is guarded by the same mutex.
    std::condition_variable m_stateChanged;
    std::deque<CanFrameRecord> m_queues[2];
    uint64_t m_dropped = 0;
};

// ---- the calls -----------------------------------------------------------------------------------

CanAdapter::CanAdapter(CanAdapterConfig config) : m_config(std::move(config)), d(std::make_unique<Impl>(m_config)) {}

CanAdapter::~CanAdapter() = default;

int CanAdapter::DeviceOpen()
{
    // Opening again drops both channels' devices and queued frames, so both channels need
    // ChannelInit again.
    if (d->m_open.load())
        d->InThread([this] {
            d->DropDevices();
            return 0;
        });
    // m_open is set only when the configured plugin is available.
    if (!QCanBus::instance()->plugins().contains(m_config.plugin)) {
        d->SetError(QStringLiteral("CAN插件 %1 不可用").arg(m_config.plugin));
        return 0;
    }
    d->m_open = true;
    return 1;
}

int CanAdapter::ChannelInit(int ch, const CanInitConfig& config)
{
    if (ch < 0 || ch > 1 || !d->m_open.load()) {
        d->SetError(QStringLiteral("CAN设备未打开"));
        return 0;
    }
    // Returns 1 when the device was created and configured, and 0 with LastError set otherwise.
    return d->InThread([&] { return d->Init(ch, config); });
}

int CanAdapter::ChannelStart(int ch)
{
    if (ch < 0 || ch > 1 || !d->m_open.load()) {
        d->SetError(QStringLiteral("CAN设备未打开"));
        return 0;
    }
    if (!d->InThread([&] { return d->BeginConnect(ch); }))
        return 0;
    // connectTimeoutMs bounds the whole wait for ConnectedState.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_config.connectTimeoutMs);
    for (;;) {
        const auto state = d->InThread([&] { return d->State(ch); });
        if (state == QCanBusDevice::ConnectedState) {
            d->InThread([&] {
                d->m_started[ch] = true;
                return 0;
            });
            return 1;
        }
        // A fall back to UnconnectedState means the connection failed, and the device's own error
        // text is used. A timeout instead reports the elapsed limit and abandons the connection
        // attempt.
        if (state == QCanBusDevice::UnconnectedState || std::chrono::steady_clock::now() >= deadline) {
            d->InThread([&] {
                if (d->m_devices[ch]) {
                    const QString detail = state == QCanBusDevice::UnconnectedState
                                               ? d->m_devices[ch]->errorString()
                                               : QStringLiteral("%1 ms 内未连接").arg(m_config.connectTimeoutMs);
                    d->SetError(d->DescribeFailure(ch, detail));
                    d->m_devices[ch]->disconnectDevice();
                }
                return 0;
            });
            return 0;
        }
        std::unique_lock<std::mutex> lock(d->m_queueMutex);
        // Waits at most 20 ms, or until a state change wakes it, then asks the device thread for
        // the state again.
        d->m_stateChanged.wait_for(lock, std::chrono::milliseconds(20));
    }
}

long CanAdapter::Transmit(int ch, const CanFrameRecord* frames, unsigned long count)
{
    // -1 means the adapter is not open. A bad channel or a null frame pointer gives 0, with no
    // error recorded.
    if (!d->m_open.load())
        return -1;
    if (ch < 0 || ch > 1 || !frames)
        return 0;
    return d->InThread([&] { return d->Write(ch, frames, count); });
}

long CanAdapter::Receive(int ch, CanFrameRecord* buffer, unsigned long capacity, int waitMs)
{
    if (!d->m_open.load())
        return -1;
    // Returns -1 when closed, and 0 for bad arguments or when nothing arrived in time. Otherwise
    // it returns up to capacity records, oldest first, removed from the queue.
    if (ch < 0 || ch > 1 || !buffer || capacity == 0)
        return 0;
    std::unique_lock<std::mutex> lock(d->m_queueMutex);
    auto& q = d->m_queues[ch];
    // waitMs 0 or below never blocks. The predicate rechecks the queue after each wake.
    if (q.empty() && waitMs > 0)
        d->m_frameArrived.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return !q.empty(); });
    const unsigned long n = std::min<unsigned long>(capacity, q.size());
    for (unsigned long i = 0; i < n; ++i) {
        buffer[i] = q.front();
        q.pop_front();
    }
    return static_cast<long>(n);
}

int CanAdapter::DeviceClose()
{
    // exchange makes a second close return 0 without touching the devices.
    if (!d->m_open.exchange(false))
        return 0;
    d->InThread([this] {
        d->DropDevices();
        return 0;
    });
    return 1;
}

bool CanAdapter::IsOpen() const { return d->m_open.load(); }

QString CanAdapter::LastError() const { return d->Error(); }

QString CanAdapter::LastNote() const
{
    std::lock_guard<std::mutex> lock(d->m_errorMutex);
    return d->m_note;
}

uint64_t CanAdapter::DroppedFrames() const
{
    // The total since the adapter was made, across both channels. Dropping the devices does not
    // reset it.
    std::lock_guard<std::mutex> lock(d->m_queueMutex);
    return d->m_dropped;
}

} // namespace platform
