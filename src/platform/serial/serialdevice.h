#pragma once
// What the serial link needs of a port. The POSIX port is the one the program uses; tests put
// a port of their own behind the link.
#include <QString>
#include <cstddef>
#include <cstdint>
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

class SerialDevice {
public:
    virtual ~SerialDevice() = default;

    // Opens path with the definition's line settings and purges both queues. On failure nothing
    // stays open and error says which step failed.
    virtual bool Open(const QString& path, const std::string& definition, OpenError* error) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // Clears both queues.
    virtual bool Purge() = 0;
    // Clears the input queue.
    virtual bool DiscardInput() = 0;
    // Bytes waiting in the input queue; -1 when the port cannot say (closed, hang-up).
    virtual int InputQueueCount() = 0;
    // Waits at most timeoutMs for input: 1 readable, 0 time-out, -1 closed, hang-up or error.
    virtual int WaitReadable(int timeoutMs) = 0;
    // Reads up to max bytes that are already queued: the count (0 if none), -1 on failure
    // (closed, end of file after a hang-up, I/O error).
    virtual int ReadAvailable(uint8_t* buffer, size_t max) = 0;
    // Writes all bytes and waits until they have left, within deadlineMs.
    virtual bool Write(const uint8_t* data, size_t length, int deadlineMs) = 0;

    // The line settings in force since the last successful open.
    virtual LineSettings Current() const = 0;

    // The device hung up or went away since it was opened (a hang-up, an I/O error, no such device,
    // end of file after a hang-up): nothing comes through it until it is opened again. A port that
    // was merely closed is not gone.
    virtual bool Gone() const { return false; }
};

} // namespace platform
