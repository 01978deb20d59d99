#pragma once
// A simulated drive's CANopen node on a Qt SerialBus CAN bus (virtualcan in the tests): NMT,
// boot-up and heartbeat, node guarding, expedited SDO upload and download with abort codes, the
// identity object 0x1018, the drive objects the console writes, and PDO echo (an RPDO comes
// back on the matching TPDO while operational). The bus device lives in a thread of its own.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace sim {

struct CanOpenIdentity {
    uint32_t vendor = 0x00524356;    // 0x1018:01
    uint32_t product = 0x00000620;   // 0x1018:02
    uint32_t revision = 0x00010002;  // 0x1018:03
    uint32_t serial = 0x00000001;    // 0x1018:04
};

// SDO abort codes the node answers with.
constexpr uint32_t kSdoAbortCommand = 0x05040001;      // command specifier not valid
constexpr uint32_t kSdoAbortReadOnly = 0x06010002;     // attempt to write a read-only object
constexpr uint32_t kSdoAbortNoObject = 0x06020000;     // object does not exist
constexpr uint32_t kSdoAbortLengthHigh = 0x06070012;   // data type does not match, length too high
constexpr uint32_t kSdoAbortLengthLow = 0x06070013;    // data type does not match, length too low
constexpr uint32_t kSdoAbortNoSubIndex = 0x06090011;   // sub-index does not exist

// NMT states as the heartbeat carries them.
constexpr uint8_t kNmtBootUp = 0x00;
constexpr uint8_t kNmtStopped = 0x04;
constexpr uint8_t kNmtOperational = 0x05;
constexpr uint8_t kNmtPreOperational = 0x7F;

struct CanFrame {
    uint32_t id = 0;
    QByteArray data;
    bool remote = false;
    bool operator==(const CanFrame&) const = default;
};

class CanOpenNode {
public:
    struct Options {
        QString plugin = QStringLiteral("virtualcan");
        QString interface;            // e.g. "tcp://127.0.0.1:35468/can0"
        uint8_t nodeId = 1;
        CanOpenIdentity identity;
        int heartbeatMs = 0;          // 0x1017; 0: none
        bool silent = false;          // listens and logs, never answers
    };
    explicit CanOpenNode(Options options);
    ~CanOpenNode();
    CanOpenNode(const CanOpenNode&) = delete;
    CanOpenNode& operator=(const CanOpenNode&) = delete;

    // Connects to the bus and sends the boot-up message. False with *error set when it cannot.
    bool Start(QString* error = nullptr);
    void Stop();

    // Every frame the node has seen, in order, and every frame it has sent.
    std::vector<CanFrame> Received() const;
    std::vector<CanFrame> Sent() const;
    // Waits until at least count frames were seen; false after timeoutMs.
    bool WaitForReceived(size_t count, int timeoutMs) const;
    void ClearLog();

    uint8_t NmtState() const;
    // The value of an object in the dictionary (nothing for an unknown one).
    std::optional<uint32_t> Object(uint16_t index, uint8_t sub) const;
    // Sends a frame of the node's own (tests: traffic the console has to list).
    void Send(const CanFrame& frame);

    class Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace sim
