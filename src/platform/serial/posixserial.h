#pragma once
// A serial port on POSIX termios: open and configure, purge, input-queue count,
// bounded waits, non-blocking reads and bounded writes. Every call is serialised by one
// mutex, so a close never races a read or write on a reused descriptor.
#include "platform/serial/serialdevice.h"

#include <atomic>
#include <mutex>

namespace platform {

class PosixSerialPort final : public SerialDevice {
public:
    PosixSerialPort() = default;
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    // Opens path exclusively in raw mode with the definition's line settings, reads them back,
    // and purges both queues. On failure nothing stays open and error says which step failed.
    bool Open(const QString& path, const std::string& definition, OpenError* error) override;
    void Close() override;
    bool IsOpen() const override { return m_fd.load() >= 0; }

    // Clears both driver queues.
    bool Purge() override;
    // Clears the input queue.
    bool DiscardInput() override;
    // Bytes waiting in the input queue; -1 when the port cannot say (closed, hang-up).
    int InputQueueCount() override;
    // Waits at most timeoutMs for input: 1 readable, 0 time-out, -1 closed, hang-up or error.
    int WaitReadable(int timeoutMs) override;
    // Reads up to max bytes that are already queued: the count (0 if none), -1 on failure
    // (closed, end of file after a hang-up, I/O error).
    int ReadAvailable(uint8_t* buffer, size_t max) override;
    // Writes all bytes and waits until they have left the driver, within deadlineMs.
    bool Write(const uint8_t* data, size_t length, int deadlineMs) override;

    // The line settings read back from the device after the last successful open.
    LineSettings Current() const override { return m_current; }

    bool Gone() const override { return m_gone.load(); }

private:
    // A poll's events or a call's errno that say the device hung up or went away: the port is gone.
    void NoteGone(short revents);
    void NoteGoneErrno(int err);

    std::mutex m_mutex;
    std::atomic<bool> m_gone{false};
    std::atomic<int> m_fd{-1};
    LineSettings m_current;
};

} // namespace platform
