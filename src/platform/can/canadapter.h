#pragma once
// The CAN adapter: the calls a USB-CAN adapter library offers (open the device, init and start a
// channel, transmit, receive, close), over Qt SerialBus. Plugin "socketcan" drives real adapters
// (interfaces can0/can1 for CAN1/CAN2), "virtualcan" a loopback bus for tests. The bus devices
// live in a thread of the adapter's own; every call may come from any thread and never waits
// longer than its bound.
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

// One frame, in the adapter library's layout (24 bytes).
struct CanFrameRecord {
    uint32_t id = 0;
    uint32_t timeStamp = 0;   // receive time in 0.1 ms units, when timeFlag is 1
    uint8_t timeFlag = 0;
    uint8_t sendType = 0;
    uint8_t remoteFlag = 0;   // 1: remote frame
    uint8_t externFlag = 0;   // 1: 29-bit identifier
    uint8_t dataLen = 0;      // 0..8
    uint8_t data[8] = {};
    uint8_t reserved[3] = {};
};
static_assert(sizeof(CanFrameRecord) == 24);

// Channel initialisation, in the adapter library's layout (16 bytes).
struct CanInitConfig {
    uint32_t accCode = 0;
    uint32_t accMask = 0xFFFFFFFF;  // all ones: accept every frame
    uint32_t reserved = 0;
    uint8_t filter = 0;
    uint8_t timing0 = 0;
    uint8_t timing1 = 0;
    uint8_t mode = 0;               // 0 normal
};
static_assert(sizeof(CanInitConfig) == 16);

// The bit rate of a bus timing pair: 01/1C 250 kbit/s, 00/1C 500 kbit/s, 00/14 1 Mbit/s.
std::optional<int> CanBitRateFromTiming(uint8_t timing0, uint8_t timing1);

struct CanAdapterConfig {
    QString plugin = QStringLiteral("socketcan");
    QString interfaces[2] = {QStringLiteral("can0"), QStringLiteral("can1")};
    int connectTimeoutMs = 1000;     // how long a start waits for the bus to come up
};
// The environment variables CORVANE_CAN_PLUGIN, CORVANE_CAN0 and CORVANE_CAN1 win; then the
// profile, group "Can": Plugin, Channel0, Channel1; then the defaults.
CanAdapterConfig LoadCanAdapterConfig();

class CanAdapter {
public:
    explicit CanAdapter(CanAdapterConfig config);
    ~CanAdapter();  // closes the device and ends the thread
    CanAdapter(const CanAdapter&) = delete;
    CanAdapter& operator=(const CanAdapter&) = delete;

    const CanAdapterConfig& Config() const { return m_config; }

    // 1 when the configured plugin is there (the device counts as open), else 0. Opening an open
    // device drops its channels first.
    int DeviceOpen();
    // Makes channel ch (0, 1) with the bit rate of the timing pair. 1 / 0.
    int ChannelInit(int ch, const CanInitConfig& config);
    // Connects channel ch and waits for the bus, at most connectTimeoutMs. 1 / 0.
    int ChannelStart(int ch);
    // Sends count frames on ch: the number sent (0 on a send error), -1 when the device is not open.
    long Transmit(int ch, const CanFrameRecord* frames, unsigned long count);
    // Moves up to capacity received frames of ch into buffer, waiting at most waitMs for the first:
    // the number moved (0 none, also on a channel not started), -1 when the device is not open.
    long Receive(int ch, CanFrameRecord* buffer, unsigned long capacity, int waitMs);
    // 1 when an open device was closed, else 0.
    int DeviceClose();

    bool IsOpen() const;
    // The last failure, naming the interface it concerns.
    QString LastError() const;
    // A note on a start that worked with less than asked for (the bit rate left as it was).
    QString LastNote() const;
    // Frames dropped because nobody read them (the receive queue is bounded).
    uint64_t DroppedFrames() const;

    class Impl;

private:
    CanAdapterConfig m_config;
    std::unique_ptr<Impl> d;
};

} // namespace platform
