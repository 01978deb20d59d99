#pragma once
// A serial port in memory on a virtual clock, for the link without a pseudo-terminal: input is
// scripted as bytes that arrive at virtual times (or after the next write), a hang-up can be
// scripted too, and every write is recorded. While it is installed, every wait of the link
// (WaitReadable, the deadlines, BusyWait) advances the virtual clock at once.
#include "platform/clock.h"
#include "platform/serial/serialdevice.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace testing_support {

using Bytes = std::vector<uint8_t>;

// Time that moves only when someone waits on it.
class VirtualClock : public platform::WaitClock {
public:
    platform::SteadyClock::time_point Now() override;
    void SleepFor(std::chrono::nanoseconds duration) override;
    void AdvanceTo(platform::SteadyClock::time_point when);
    // Virtual time since the clock was made.
    std::chrono::nanoseconds Elapsed();

private:
    std::mutex m_mutex;
    std::chrono::nanoseconds m_elapsed{0};
};

// One piece of input: bytes that arrive a delay after the moment they are scheduled from.
struct Arrival {
    std::chrono::microseconds after{0};
    Bytes bytes;
};

class MemorySerialPort : public platform::SerialDevice {
public:
    explicit MemorySerialPort(VirtualClock& clock);

    // ---- The script --------------------------------------------------------------------------
    // Bytes that arrive after the given delay from now.
    void Deliver(const Bytes& bytes, std::chrono::microseconds after = std::chrono::microseconds(0));
    // What arrives after a later write: the n-th call answers the n-th write from now on, each
    // piece's delay counted from the end of that write. An empty answer answers nothing.
    void AnswerNextWrite(std::vector<Arrival> answer);
    // The line hangs up after the delay: what arrived before can still be read, then reads fail.
    void HangUp(std::chrono::milliseconds after = std::chrono::milliseconds(0));
    // Writes fail from now on (or work again).
    void FailWrites(bool fail) { m_failWrites = fail; }
    // The next open fails at step.
    void FailOpen(platform::OpenStep step) { m_failOpen = step; }

    // ---- What happened -----------------------------------------------------------------------
    std::vector<Bytes> Writes() const;
    // When each of them went out, on the clock of the port.
    std::vector<platform::SteadyClock::time_point> WriteTimes() const;
    // Bytes that have arrived and not been read or discarded.
    size_t Queued();
    // Bytes scheduled that have not arrived yet.
    size_t Pending();
    int Opens() const { return m_opens; }
    // Reads that took bytes.
    int Reads() const { return m_reads; }

    // ---- SerialDevice ------------------------------------------------------------------------
    bool Open(const QString& path, const std::string& definition, platform::OpenError* error) override;
    void Close() override;
    bool IsOpen() const override;
    bool Purge() override;
    bool DiscardInput() override;
    int InputQueueCount() override;
    int WaitReadable(int timeoutMs) override;
    int ReadAvailable(uint8_t* buffer, size_t max) override;
    bool Write(const uint8_t* data, size_t length, int deadlineMs) override;
    platform::LineSettings Current() const override;

private:
    using Time = platform::SteadyClock::time_point;
    // Moves what is due by now into the queue. Caller holds m_mutex.
    void ArriveDue(Time now);
    bool HungUp(Time now) const { return m_hangUp && *m_hangUp <= now; }

    VirtualClock& m_clock;
    mutable std::mutex m_mutex;
    bool m_open = false;
    platform::LineSettings m_current;
    std::multimap<Time, Bytes> m_scheduled;
    std::deque<uint8_t> m_queue;
    std::deque<std::vector<Arrival>> m_answers;
    std::optional<Time> m_hangUp;
    std::vector<Bytes> m_writes;
    std::vector<Time> m_writeTimes;
    bool m_failWrites = false;
    platform::OpenStep m_failOpen = platform::OpenStep::None;
    int m_opens = 0;
    int m_reads = 0;
};

// Installs a virtual clock and a memory port behind g_SerialPort while it lives; the port is
// open (as COM1, 115200 8N1) unless asked not to. On its end the POSIX port and the real clock
// come back.
class MemoryLink {
public:
    explicit MemoryLink(bool open = true, unsigned baud = 115200);
    ~MemoryLink();
    MemoryLink(const MemoryLink&) = delete;
    MemoryLink& operator=(const MemoryLink&) = delete;

    MemorySerialPort& Port() { return *m_port; }
    VirtualClock& Clock() { return m_clock; }

private:
    VirtualClock m_clock;
    MemorySerialPort* m_port;  // owned by g_SerialPort
    platform::WaitClock* m_previousClock;
};

} // namespace testing_support
