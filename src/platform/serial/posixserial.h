#pragma once
// A serial port on POSIX termios: open and configure, purge, input-queue count,
// bounded waits, non-blocking reads and bounded writes. Every call is serialised by one
// mutex, so a close never races a read or write on a reused descriptor.
#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace platform {

struct LineSettings {
    unsigned baud = 0;
    char parity = 'N';   // N, E, O, M, S
    unsigned dataBits = 8;
    unsigned stopBits = 1;
};

// Parses a definition string "baud=%d parity=%c data=%d stop=%d" and checks every value
// the line can take. False on anything else.
bool ParseLineDefinition(const std::string& definition, LineSettings& out);

// The configuration step that failed, named as the port error box names it.
enum class OpenStep { None, Open, SetCommTimeouts, GetCommState, BuildCommDCB, SetCommState };
const char* OpenStepName(OpenStep step);

struct OpenError {
    OpenStep step = OpenStep::None;
    int err = 0;
    QString message;  // the system's text for err
};

class PosixSerialPort {
public:
    PosixSerialPort() = default;
    ~PosixSerialPort();
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    // Opens path exclusively in raw mode with the definition's line settings, reads them back,
    // and purges both queues. On failure nothing stays open and error says which step failed.
    bool Open(const QString& path, const std::string& definition, OpenError* error);
    void Close();
    bool IsOpen() const { return m_fd.load() >= 0; }

    // Clears both driver queues.
    bool Purge();
    // Clears the input queue.
    bool DiscardInput();
    // Bytes waiting in the input queue; -1 when the port cannot say (closed, hang-up).
    int InputQueueCount();
    // Waits at most timeoutMs for input: 1 readable, 0 time-out, -1 closed, hang-up or error.
    int WaitReadable(int timeoutMs);
    // Reads up to max bytes that are already queued: the count (0 if none), -1 on failure
    // (closed, end of file after a hang-up, I/O error).
    int ReadAvailable(uint8_t* buffer, size_t max);
    // Writes all bytes and waits until they have left the driver, within deadlineMs.
    bool Write(const uint8_t* data, size_t length, int deadlineMs);

    // The line settings read back from the device after the last successful open.
    LineSettings Current() const { return m_current; }

private:
    std::mutex m_mutex;
    std::atomic<int> m_fd{-1};
    LineSettings m_current;
};

} // namespace platform
