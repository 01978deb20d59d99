/*
 * Runs a simulated CANopen node whose Qt bus device and heartbeat timer live on a QThread of their
 * own. The public methods reach them only through Impl::InThread, which either runs a function
 * directly on that thread or blocks the caller until the thread has run it. Each valid frame from
 * the device is logged, and unless the node is silent, Handle passes it on to NMT, node guarding,
 * SDO or PDO echo. The dictionary, NMT state, connection flag and frame logs share one mutex with
 * the accessors, and a condition variable wakes waiters on connection changes and new frames.
 */
#include "canopennode.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QCanBusFrame>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace sim {

namespace {

// One dictionary object. value holds up to 32 bits, and size is the byte length an expedited
// download must match. With writable false, a download aborts with kSdoAbortReadOnly.
struct Entry {
    uint32_t value = 0;
    uint8_t size = 4;      // bytes
    bool writable = true;
};

// Puts the index in bits 8..23 above the sub-index, so 0x1018 sub 2 becomes 0x101802 and the map
// orders objects by index, then by sub.
uint32_t Key(uint16_t index, uint8_t sub) { return (uint32_t{index} << 8) | sub; }

// Reads four little-endian bytes starting at at, and the caller must keep at + 3 inside d. Bytes
// 04 03 02 01 give 0x01020304.
uint32_t Le32(const QByteArray& d, int at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t{static_cast<uint8_t>(d.at(at + i))} << (8 * i);
    return v;
}

// Lays out an SDO frame: command byte, index low then high, sub-index, then the value as four
// little-endian bytes. The high bytes of a short value stay zero.
QByteArray SdoReply(uint8_t command, uint16_t index, uint8_t sub, uint32_t value)
{
    QByteArray out(8, '\0');
    out[0] = static_cast<char>(command);
    out[1] = static_cast<char>(index & 0xFF);
    out[2] = static_cast<char>(index >> 8);
    out[3] = static_cast<char>(sub);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

} // namespace

class CanOpenNode::Impl {
public:
    // The dictionary is filled before the thread starts. m_context is moved to the thread so that
    // invokeMethod calls and slots connected to it run there.
    explicit Impl(Options options) : m_options(std::move(options))
    {
        BuildDictionary();
        m_thread.setObjectName(QStringLiteral("canopen-node"));
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        m_thread.start();
    }
    // Drop runs on the device thread before quit because the device and timer belong to that
    // thread. m_context is deleted only after wait, once its event loop has ended.
    ~Impl()
    {
        InThread([this] { Drop(); });
        m_thread.quit();
        m_thread.wait();
        delete m_context;
    }

    // A BlockingQueuedConnection call from the device thread to itself would never return, so a
    // call already on that thread runs fn directly. Otherwise the caller blocks until the event
    // loop has run fn, which lets fn capture the caller's locals by reference.
    template <class F>
    void InThread(F fn)
    {
        if (QThread::currentThread() == &m_thread)
            fn();
        else
            QMetaObject::invokeMethod(m_context, fn, Qt::BlockingQueuedConnection);
    }

    // Sizes are in bytes. The node id enters the default TPDO COB-IDs, so with node 1, 0x1800:01
    // is 0x181 and 0x1801:01 is 0x281. The mapping objects 0x1600..0x1A01 start empty and
    // writable.
    void BuildDictionary()
    {
        const uint8_t n = m_options.nodeId;
        const CanOpenIdentity& id = m_options.identity;
        auto ro = [this](uint16_t index, uint8_t sub, uint8_t size, uint32_t value) {
            m_objects[Key(index, sub)] = Entry{value, size, false};
        };
        auto rw = [this](uint16_t index, uint8_t sub, uint8_t size, uint32_t value) {
            m_objects[Key(index, sub)] = Entry{value, size, true};
        };
        ro(0x1000, 0, 4, 0x00020192);          // device type: drive profile
        ro(0x1001, 0, 1, 0);                   // error register
        rw(0x1017, 0, 2, static_cast<uint32_t>(m_options.heartbeatMs));
        ro(0x1018, 0, 1, 4);
        ro(0x1018, 1, 4, id.vendor);
        ro(0x1018, 2, 4, id.product);
        ro(0x1018, 3, 4, id.revision);
        ro(0x1018, 4, 4, id.serial);
        for (uint16_t base : {0x1600, 0x1601, 0x1A00, 0x1A01}) {
            rw(base, 0, 1, 0);
            for (uint8_t s = 1; s <= 8; ++s)
                rw(base, s, 4, 0);
        }
        for (uint16_t k = 0; k < 2; ++k) {
            ro(0x1800 + k, 0, 1, 5);
            // Handle echoes RPDO k on this same scheme: TPDO k goes out on 0x180 + 0x100 * k +
            // node id.
            rw(0x1800 + k, 1, 4, 0x180u + 0x100u * k + n);
            rw(0x1800 + k, 2, 1, 0xFF);
        }
        rw(0x6040, 0, 2, 0);        // controlword
        ro(0x6041, 0, 2, 0x0250);   // statusword: switch on disabled
        rw(0x6060, 0, 1, 0);        // modes of operation
        ro(0x6061, 0, 1, 0);        // modes of operation display
        ro(0x6063, 0, 4, 0);        // position actual (increments)
        ro(0x6064, 0, 4, 0);        // position actual
        ro(0x6069, 0, 4, 0);        // velocity sensor actual
        ro(0x606C, 0, 4, 0);        // velocity actual
        rw(0x6071, 0, 4, 0);        // target torque (this drive takes 32 bits)
        rw(0x607A, 0, 4, 0);        // target position
        rw(0x6081, 0, 4, 0);        // profile velocity
        rw(0x6083, 0, 4, 0);        // profile acceleration
        rw(0x6084, 0, 4, 0);        // profile deceleration
        rw(0x6087, 0, 4, 0);        // torque slope
        ro(0x6093, 0, 1, 2);        // position factor
        rw(0x6093, 1, 2, 1);
        rw(0x6093, 2, 2, 1);
        rw(0x60FF, 0, 4, 0);        // target velocity
        ro(0x5002, 0, 2, 0);        // the drive's own status values, mapped into TPDO 2
        ro(0x500A, 0, 2, 0);
    }

    // Device thread.
    void Drop()
    {
        // Each pointer is nulled after deletion, so repeated calls do nothing. The device's
        // connections to m_context are cut before it is deleted, so its signals no longer reach
        // OnFrames or the state lambda.
        if (m_timer) {
            delete m_timer;
            m_timer = nullptr;
        }
        if (m_device) {
            QObject::disconnect(m_device, nullptr, m_context, nullptr);
            m_device->disconnectDevice();
            delete m_device;
            m_device = nullptr;
        }
    }

    // Device thread.
    bool Connect(QString* error)
    {
        // Begins with Drop, so a second Start replaces the earlier device. The stateChanged lambda
        // keeps m_connected current and wakes Start's wait. The assignment after connectDevice
        // covers a device that is already connected when the call returns.
        Drop();
        QString why;
        m_device = QCanBus::instance()->createDevice(m_options.plugin, m_options.interface, &why);
        if (!m_device) {
            if (error)
                *error = why;
            return false;
        }
        QObject::connect(m_device, &QCanBusDevice::framesReceived, m_context, [this] { OnFrames(); });
        QObject::connect(m_device, &QCanBusDevice::stateChanged, m_context, [this](QCanBusDevice::CanBusDeviceState s) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_connected = s == QCanBusDevice::ConnectedState;
            m_changed.notify_all();
        });
        if (!m_device->connectDevice()) {
            if (error)
                *error = m_device->errorString();
            Drop();
            return false;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connected = m_device->state() == QCanBusDevice::ConnectedState;
        return true;
    }

    // Device thread.
    void Boot()
    {
        {
            // The lock is scoped, and a fresh one is taken after the boot-up frame, because Write
            // locks the same non-recursive mutex. The frame carries state 0. Afterwards the node
            // is pre-operational and the statusword is back to switch-on-disabled.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_state = kNmtBootUp;
        }
        Write({0x700u + m_options.nodeId, QByteArray(1, static_cast<char>(kNmtBootUp)), false});
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = kNmtPreOperational;
        m_objects[Key(0x6041, 0)].value = 0x0250;
    }

    // Device thread.
    void ArmHeartbeat()
    {
        // The period is read from 0x1017 on each call, so an SDO download changes it. The timer is
        // created once, and each timeout sends the current NMT state on 0x700 + node id. A period
        // of 0 stops the timer; any other value restarts it with that many ms.
        uint32_t period;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            period = m_objects[Key(0x1017, 0)].value;
        }
        if (!m_timer) {
            m_timer = new QTimer;
            m_timer->moveToThread(&m_thread);
            QObject::connect(m_timer, &QTimer::timeout, m_context, [this] {
                Write({0x700u + m_options.nodeId, QByteArray(1, static_cast<char>(NmtState())), false});
            });
        }
        if (period == 0)
            m_timer->stop();
        else
            m_timer->start(static_cast<int>(period));
    }

    // Takes m_mutex, so callers must not hold it already.
    uint8_t NmtState() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_state;
    }

    // Device thread.
    void Write(const CanFrame& f)
    {
        // Without a device the frame is dropped and not logged. A remote frame goes out with an
        // empty payload whatever f.data holds. Only frames the device accepted are added to
        // m_sent, as f was given.
        if (!m_device)
            return;
        QCanBusFrame frame(f.id, f.data);
        if (f.remote) {
            frame.setFrameType(QCanBusFrame::RemoteRequestFrame);
            frame.setPayload(QByteArray());
        }
        if (m_device->writeFrame(frame)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sent.push_back(f);
        }
    }

    // Device thread.
    void OnFrames()
    {
        // Each frame is logged and waiters are woken before it is handled, so a test counting
        // frames sees requests to a silent node too. The lock is released before Handle because
        // the replies Handle writes lock it again.
        if (!m_device)
            return;
        for (const QCanBusFrame& frame : m_device->readAllFrames()) {
            if (!frame.isValid() || frame.frameType() == QCanBusFrame::ErrorFrame)
                continue;
            CanFrame f{frame.frameId(), frame.payload(), frame.frameType() == QCanBusFrame::RemoteRequestFrame};
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_received.push_back(f);
                m_changed.notify_all();
            }
            if (!m_options.silent)
                Handle(f);
        }
    }

    // Device thread.
    void Handle(const CanFrame& f)
    {
        // Byte 0 of an NMT frame is the command and byte 1 the target, where 0 means all nodes.
        // Shorter NMT frames are ignored, and so is a frame whose id matches nothing.
        const uint8_t n = m_options.nodeId;
        const uint8_t state = NmtState();
        if (f.id == 0x000) {
            if (f.data.size() >= 2 && (static_cast<uint8_t>(f.data[1]) == 0 || static_cast<uint8_t>(f.data[1]) == n))
                Nmt(static_cast<uint8_t>(f.data[0]));
            return;
        }
        if (f.id == 0x700u + n && (f.remote || f.data.isEmpty())) {
            // Node guarding: the state, without the toggle bit.
            Write({0x700u + n, QByteArray(1, static_cast<char>(state)), false});
            return;
        }
        // SDO requests are answered in every state but stopped, and only as full eight-byte
        // frames. Sdo relies on this length when it reads bytes 0..7.
        if (f.id == 0x600u + n) {
            if (state != kNmtStopped && f.data.size() == 8)
                Sdo(f.data);
            return;
        }
        // RPDO k (0x200/0x300/0x400/0x500 + node) comes back on TPDO k while operational.
        for (uint32_t k = 0; k < 4; ++k) {
            // With node 1, a frame on 0x301 (k = 1) comes back on 0x281 with the same data.
            // Outside operational it is dropped unanswered.
            if (f.id == 0x200u + 0x100u * k + n) {
                if (state == kNmtOperational)
                    Write({0x180u + 0x100u * k + n, f.data, false});
                return;
            }
        }
    }

    // Device thread.
    void Nmt(uint8_t command)
    {
        // 0x81 and 0x82 both go through boot-up to pre-operational and re-arm the heartbeat.
        // Dictionary values other than the statusword are kept. Unknown commands change nothing.
        switch (command) {
        case 0x01: SetState(kNmtOperational); break;
        case 0x02: SetState(kNmtStopped); break;
        case 0x80: SetState(kNmtPreOperational); break;
        case 0x81:
        case 0x82:
            Boot();
            ArmHeartbeat();
            break;
        default: break;
        }
    }

    void SetState(uint8_t s)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = s;
    }

    // Device thread: one expedited SDO request.
    void Sdo(const QByteArray& req)
    {
        // ccs is the client command specifier in the top three bits. An abort reply uses command
        // 0x80 with the abort code as its value, for the requested index and sub. Every early exit
        // unlocks before writing, since Write locks the mutex itself.
        const uint8_t cmd = static_cast<uint8_t>(req[0]);
        const uint16_t index = static_cast<uint16_t>(static_cast<uint8_t>(req[1]) | (static_cast<uint8_t>(req[2]) << 8));
        const uint8_t sub = static_cast<uint8_t>(req[3]);
        const uint32_t cob = 0x580u + m_options.nodeId;
        auto abort = [&](uint32_t code) { Write({cob, SdoReply(0x80, index, sub, code), false}); };

        const uint8_t ccs = cmd >> 5;
        if (ccs == 4)  // an abort from the client ends nothing here
            return;
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto found = m_objects.find(Key(index, sub));
        if (found == m_objects.end()) {
            // A missing key is told apart by whether sub 0 of the index exists: every index built
            // here has a sub 0, so an unknown sub of a known index aborts with
            // kSdoAbortNoSubIndex.
            const bool indexKnown = m_objects.count(Key(index, 0)) != 0;
            lock.unlock();
            abort(indexKnown ? kSdoAbortNoSubIndex : kSdoAbortNoObject);
            return;
        }
        Entry& e = found->second;
        if (ccs == 2) {  // upload
            const uint32_t value = e.value;
            const uint8_t size = e.size;
            lock.unlock();
            // An expedited reply with the size indicated holds 4 minus size in bits 2..3. A 2-byte
            // object gives 0x43 | 0x08 = 0x4B, and a 4-byte object gives 0x43.
            Write({cob, SdoReply(static_cast<uint8_t>(0x43 | ((4 - size) << 2)), index, sub, value), false});
            return;
        }
        if (ccs != 1 || !(cmd & 0x02)) {  // only expedited downloads
            lock.unlock();
            abort(kSdoAbortCommand);
            return;
        }
        // With the size bit 0x01 set, the length is 4 minus bits 2..3, so command 0x2B gives 4 - 2
        // = 2. Without it the object's own size is assumed, and the length check that follows then
        // passes.
        const int length = (cmd & 0x01) ? 4 - ((cmd >> 2) & 0x03) : e.size;
        if (!e.writable) {
            lock.unlock();
            abort(kSdoAbortReadOnly);
            return;
        }
        if (length != e.size) {
            lock.unlock();
            abort(length > e.size ? kSdoAbortLengthHigh : kSdoAbortLengthLow);
            return;
        }
        // Keeps only the low length bytes, so length 2 gives mask 0xFFFF. Length 4 is handled
        // apart because shifting a 32-bit value by 32 is undefined.
        const uint32_t mask = length == 4 ? 0xFFFFFFFFu : ((1u << (8 * length)) - 1);
        e.value = Le32(req, 4) & mask;
        // AfterWrite edits other entries, so it runs under the lock. The confirmation 0x60 carries
        // zero data and goes out after unlocking. The heartbeat is re-armed only once that reply
        // is sent.
        AfterWrite(index, e.value);
        lock.unlock();
        Write({cob, SdoReply(0x60, index, sub, 0), false});
        if (index == 0x1017)
            ArmHeartbeat();
    }

    // Under m_mutex: what a written object changes besides itself.
    void AfterWrite(uint16_t index, uint32_t value)
    {
        // A controlword write sets the statusword from the bits under mask 0x8F. For example,
        // 0x008F matches no case but has bit 7 set, so the statusword becomes 0x0250. Other
        // unmatched values leave the statusword as it was.
        if (index == 0x6060)
            m_objects[Key(0x6061, 0)].value = value;
        if (index == 0x6040) {
            uint32_t& status = m_objects[Key(0x6041, 0)].value;
            switch (value & 0x8F) {
            case 0x06: status = 0x0231; break;   // ready to switch on
            case 0x07: status = 0x0233; break;   // switched on
            case 0x0F: status = 0x0237; break;   // operation enabled
            default:
                if (value & 0x80)
                    status = 0x0250;             // fault reset
                break;
            }
        }
    }

    Options m_options;
    QThread m_thread;
    // Lives on m_thread. It is the target of every InThread call and the receiver of every device
    // and timer connection, so their slots run on that thread.
    QObject* m_context = nullptr;
    QCanBusDevice* m_device = nullptr;   // device thread only
    QTimer* m_timer = nullptr;           // device thread only

    // Guards m_connected, m_state, m_objects and both logs. It is mutable so that the const
    // accessors can lock it.
    mutable std::mutex m_mutex;
    // Signalled when m_connected changes or a frame is logged.
    mutable std::condition_variable m_changed;
    bool m_connected = false;
    uint8_t m_state = kNmtBootUp;
    std::map<uint32_t, Entry> m_objects;
    std::vector<CanFrame> m_received;
    std::vector<CanFrame> m_sent;
};

CanOpenNode::CanOpenNode(Options options) : d(std::make_unique<Impl>(std::move(options))) {}

CanOpenNode::~CanOpenNode() = default;

// Connects on the device thread, then waits up to 10 s for the connected state. The predicate also
// catches a state set before the wait began. A silent node skips boot-up and heartbeat, so it
// stays in the boot-up NMT state.
bool CanOpenNode::Start(QString* error)
{
    bool ok = false;
    d->InThread([&] { ok = d->Connect(error); });
    if (!ok)
        return false;
    {
        std::unique_lock<std::mutex> lock(d->m_mutex);
        // The lock is released before the blocking InThread call, because the device thread may be
        // running the stateChanged lambda, which needs the same mutex.
        if (!d->m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return d->m_connected; })) {
            lock.unlock();
            if (error)
                *error = QStringLiteral("the bus did not come up");
            d->InThread([&] { d->Drop(); });
            return false;
        }
    }
    d->InThread([&] {
        if (!d->m_options.silent) {
            d->Boot();
            d->ArmHeartbeat();
        }
    });
    return true;
}

// Only the device and timer go. The thread, dictionary and logs stay, so Start can connect again.
void CanOpenNode::Stop()
{
    d->InThread([&] { d->Drop(); });
}

// Returns a copy taken under the lock, so the device thread can keep logging while the caller
// reads it.
std::vector<CanFrame> CanOpenNode::Received() const
{
    std::lock_guard<std::mutex> lock(d->m_mutex);
    return d->m_received;
}

std::vector<CanFrame> CanOpenNode::Sent() const
{
    std::lock_guard<std::mutex> lock(d->m_mutex);
    return d->m_sent;
}

// Wakes on each logged frame, and returns true at once if the count is already reached.
bool CanOpenNode::WaitForReceived(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(d->m_mutex);
    return d->m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return d->m_received.size() >= count; });
}

// After this, WaitForReceived counts from zero again.
void CanOpenNode::ClearLog()
{
    std::lock_guard<std::mutex> lock(d->m_mutex);
    d->m_received.clear();
    d->m_sent.clear();
}

uint8_t CanOpenNode::NmtState() const { return d->NmtState(); }

// Includes values changed by SDO downloads and by AfterWrite.
std::optional<uint32_t> CanOpenNode::Object(uint16_t index, uint8_t sub) const
{
    std::lock_guard<std::mutex> lock(d->m_mutex);
    const auto found = d->m_objects.find(Key(index, sub));
    if (found == d->m_objects.end())
        return std::nullopt;
    return found->second.value;
}

// The frame shows up in Sent() if the device accepts it, but it never passes through Handle.
void CanOpenNode::Send(const CanFrame& frame)
{
    d->InThread([&] { d->Write(frame); });
}

} // namespace sim
