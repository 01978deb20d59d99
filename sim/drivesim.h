#pragma once
// A simulated drive on a pseudo-terminal: answers the drive side of the serial protocol over a
// register map, with faults that tests switch on. Test equipment only.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;

// CRC-16/MODBUS, table-driven (kept apart from the program's own routine on purpose).
uint16_t Crc16(const uint8_t* data, size_t length);
// Appends the CRC, low byte first.
Bytes WithCrc(Bytes frame);

// A raw pseudo-terminal pair. The master side stays here; the program opens SlavePath().
class Pty {
public:
    Pty() = default;
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool Open();
    // Closes both sides: the program's next read sees a hang-up.
    void Close();
    bool IsOpen() const { return m_master >= 0; }
    const std::string& SlavePath() const { return m_slavePath; }
    int MasterFd() const { return m_master; }

    bool Write(const Bytes& bytes);
    // Paces the line at baud (bitsPerChar a byte, start and stop bits included): Write sends a
    // byte a character time, and WaitIncoming waits as long as bytes take to arrive. 0: no pacing.
    void SetPacing(unsigned baud, unsigned bitsPerChar = 10);
    void WaitIncoming(size_t bytes) const;
    // Reads what arrives within timeoutMs (0 bytes on time-out); -1 on error.
    int Read(uint8_t* buffer, size_t max, int timeoutMs);
    // Listening without sleeping, as a drive's receiver does: Read polls the line until its time
    // is up and takes one core meanwhile. A reader asleep in poll is woken by the program's write,
    // and on a virtual machine that wake-up is paid inside the program's write call.
    void SetBusyListen(bool busy) { m_busyListen = busy; }
    // Reads until idleMs pass with no byte or totalMs are over.
    Bytes ReadAll(int idleMs, int totalMs);

private:
    bool WriteNow(const Bytes& bytes);
    int m_master = -1;
    int m_slaveKeep = -1;  // keeps the pty alive while the program reopens it
    std::atomic<long long> m_charNs{0};  // a character time when paced
    std::atomic<bool> m_busyListen{false};
    std::string m_slavePath;
};

enum class FaultKind {
    BadCrc,       // the reply's last CRC byte is wrong
    StrayBefore,  // stray bytes go out before the reply
    Split,        // the reply goes out in two parts with a pause between them
    Silent,       // no reply at all
    Oversize,     // more than the program's buffer holds: junk before the reply
    Delay,        // the reply goes out after a pause (past the program's wait: a late reply)
    HangUp,       // the line is closed instead of answering
    Pass,         // the reply goes out as it is (spaces the faults queued after it)
    Surplus,      // a second well-formed reply follows the reply after a pause (none: in the same
                  // write): for a read the reply of the next register (or the next bits), for any
                  // other request the same reply again
};

struct Fault {
    FaultKind kind = FaultKind::Silent;
    int repeat = 1;         // replies it applies to; -1 for every reply from now on
    Bytes stray;            // StrayBefore
    size_t splitAt = 3;     // Split: bytes in the first part
    int pauseMs = 30;       // Split, Delay, Surplus (0 from FaultOf)
    size_t junkBytes = 120; // Oversize
};

// A fault of kind for repeat replies, its other fields as they stand above.
inline Fault FaultOf(FaultKind kind, int repeat = 1)
{
    Fault fault;
    fault.kind = kind;
    fault.repeat = repeat;
    if (kind == FaultKind::Surplus)
        fault.pauseMs = 0;  // within the reply wait of the request answered, however loaded the host
    return fault;
}

class DriveSim {
public:
    // A request handler returns the reply without CRC, or nothing for no reply.
    using Handler = std::function<std::optional<Bytes>(const Bytes& request)>;
    // Candidate lengths of a request, given the bytes received so far (at least two).
    using LengthRule = std::function<std::vector<size_t>(const uint8_t* data, size_t size)>;

    explicit DriveSim(uint8_t station = 1);
    ~DriveSim();

    bool Start();
    void Stop();
    const std::string& SlavePath() const { return m_pty.SlavePath(); }

    void SetStation(uint8_t station) { m_station = station; }
    uint8_t Station() const { return m_station; }

    uint16_t Register(uint32_t address) const;
    void SetRegister(uint32_t address, uint16_t value);
    void SetInputs(uint16_t bits) { m_inputs = bits; }
    void SetOutputs(uint16_t bits) { m_outputs = bits; }

    // Faults apply to the next replies, in the order they were added.
    void AddFault(const Fault& fault);
    // Answers as a line at that baud rate would carry the bytes (requests take their line time to
    // arrive, replies go out a byte a character time); 0 turns it off.
    void SetLinePacing(unsigned baud) { m_pty.SetPacing(baud); }
    void SetBusyListen(bool busy) { m_pty.SetBusyListen(busy); }
    void ClearFaults();
    // Entries still queued (a fault with repeats left counts once).
    size_t FaultsLeft() const;
    // The fault applied to each reply since the last clear, in order (Pass included).
    std::vector<Fault> AppliedFaults() const;
    void ClearAppliedFaults();

    // Every well-formed request received, in order (any station).
    std::vector<Bytes> Requests() const;
    // When each of them was received, in milliseconds on the monotonic clock (fractions included).
    std::vector<double> RequestTimes() const;
    void ClearRequests();
    // Waits until at least count requests have arrived.
    bool WaitForRequests(size_t count, int timeoutMs) const;
    // Waits until the drive has answered all it was sent (a fault's pause included) and the line
    // has stayed quiet a moment; false after timeoutMs. Requests the program resends while the
    // drive pauses are still answered after the program has moved on.
    bool WaitIdle(int timeoutMs) const;

    // Extension points for later protocol features.
    void SetHandler(uint8_t functionCode, Handler handler);
    void SetLengthRule(uint8_t functionCode, LengthRule rule);
    // Replies to the requests the rule picks go out as the handler returns them, without a CRC.
    void SetReplyWithoutCrc(uint8_t functionCode, std::function<bool(const Bytes& request)> rule);

    static constexpr uint32_t kRegisterCount = 0x8000;

private:
    void Run();
    void Consume();
    std::vector<size_t> CandidateLengths(const uint8_t* data, size_t size) const;
    void Answer(const Bytes& request);
    // The reply to request as the drive puts it on the line (CRC appended unless a rule says no);
    // nothing for no reply.
    std::optional<Bytes> ReplyTo(const Bytes& request);
    void SendReply(Bytes reply, const Bytes& request);
    // 0x01/0x02 from the output/input bits, 0x03/0x06 over the registers, and the two-axis
    // writes 0x45 (one register) and 0x46 (registers A and B), which are stored and echoed.
    std::optional<Bytes> DefaultHandler(const Bytes& request);

    Pty m_pty;
    std::atomic<uint8_t> m_station;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::vector<uint16_t> m_registers;
    std::deque<Fault> m_faults;
    std::vector<Fault> m_applied;
    std::vector<Bytes> m_requests;
    std::vector<double> m_requestTimes;
    std::map<uint8_t, Handler> m_handlers;
    std::map<uint8_t, LengthRule> m_lengthRules;
    std::map<uint8_t, std::function<bool(const Bytes&)>> m_noCrcRules;
    std::atomic<uint16_t> m_inputs{0};
    std::atomic<uint16_t> m_outputs{0};

    Bytes m_rx;
    long long m_lastByteMs = 0;
    std::atomic<bool> m_busy{false};  // bytes came in the last round, or a request is incomplete
    std::atomic<unsigned long long> m_rounds{0};  // rounds of the loop begun
};

} // namespace sim
