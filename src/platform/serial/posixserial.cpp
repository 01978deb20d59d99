/*
 * Drives a termios serial device through a descriptor held in an atomic, with every call guarded
 * by one mutex. Open takes an exclusive flock, puts the line in raw mode with the settings parsed
 * from the definition, reads them back and purges the queues before it stores the descriptor.
 * Waits and writes take the lock in slices of at most about 10 ms and re-poll between them, so
 * Close can get in between slices. Hang-ups and fatal errnos set the gone flag, which only the
 * next successful Open clears.
 */
#include "platform/serial/posixserial.h"

#include "platform/serial/termios2.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

speed_t StandardSpeed(unsigned baud)
{
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    // B0 marks a rate that has no constant here; Open then sets that rate through SetCustomBaud.
    default: return B0;
    }
}

tcflag_t SizeFlag(unsigned dataBits)
{
    switch (dataBits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    // ParseLineDefinition has already limited the count to 5..8, so the default case here is 8.
    default: return CS8;
    }
}

tcflag_t ParityFlags(char parity)
{
    switch (parity) {
    case 'E': return PARENB;
    case 'O': return PARENB | PARODD;
    // Mark and space parity use CMSPAR: with it, PARODD fixes the parity bit at 1 (mark), and
    // without PARODD it is 0 (space).
    case 'M': return PARENB | PARODD | CMSPAR;
    case 'S': return PARENB | CMSPAR;
    default: return 0;
    }
}

// These are the control bits that Open compares after reading the settings back; bits outside this
// mask may differ.
constexpr tcflag_t kCheckedCflags = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CREAD | CLOCAL;

QString ErrorText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

} // namespace

bool ParseLineDefinition(const std::string& definition, LineSettings& out)
{
    unsigned baud = 0, data = 0, stop = 0;
    char parity = 0;
    int used = 0;
    // %n records how many characters were consumed, so any text after the stop bits makes the size
    // check below fail; %n does not count toward the return value of 4.
    if (std::sscanf(definition.c_str(), "baud=%u parity=%c data=%u stop=%u%n", &baud, &parity, &data, &stop,
                    &used) != 4)
        return false;
    if (static_cast<size_t>(used) != definition.size())
        return false;
    if (baud == 0 || baud > 4000000)
        return false;
    // Lower-case parity is accepted, so "parity=e" becomes 'E'.
    parity = static_cast<char>(std::toupper(static_cast<unsigned char>(parity)));
    if (std::strchr("NEOMS", parity) == nullptr)
        return false;
    if (data < 5 || data > 8 || (stop != 1 && stop != 2))
        return false;
    out = LineSettings{baud, parity, data, stop};
    return true;
}

const char* OpenStepName(OpenStep step)
{
    switch (step) {
    case OpenStep::SetCommTimeouts: return "SetCommTimeouts()";
    case OpenStep::GetCommState: return "GetCommState()";
    case OpenStep::BuildCommDCB: return "BuildCommDCB()";
    case OpenStep::SetCommState: return "SetCommState()";
    case OpenStep::Open: return "CreateFile()";
    case OpenStep::None: break;
    }
    return "";
}

PosixSerialPort::~PosixSerialPort() { Close(); }

void PosixSerialPort::NoteGone(short revents)
{
    if (revents & (POLLHUP | POLLERR))
        m_gone = true;
}

void PosixSerialPort::NoteGoneErrno(int err)
{
    // EAGAIN and EINTR are not in this list: they mean try again, not a lost device.
    if (err == EIO || err == ENXIO || err == ENODEV || err == EPIPE)
        m_gone = true;
}

bool PosixSerialPort::Open(const QString& path, const std::string& definition, OpenError* error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Fills error when one is given and closes the half-opened descriptor, so a failure leaves
    // nothing open.
    auto fail = [&](OpenStep step, int err, int fd) {
        if (error) {
            error->step = step;
            error->err = err;
            error->message = ErrorText(err);
        }
        if (fd >= 0)
            ::close(fd);
        return false;
    };

    // Reopening first closes the descriptor in use, so after a failure the port stays closed;
    // m_gone keeps its value until an open succeeds.
    if (m_fd.load() >= 0) {
        ::close(m_fd.load());
        m_fd.store(-1);
    }
    if (path.isEmpty())
        return fail(OpenStep::Open, ENOENT, -1);

    // Never O_CREAT: a wrong mapping must not make a file.
    const QByteArray native = path.toLocal8Bit();
    int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(OpenStep::Open, errno, -1);
    // No sharing: flock also stops a second open by root, which TIOCEXCL does not.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(OpenStep::Open, errno == EWOULDBLOCK ? EBUSY : errno, fd);
    ::ioctl(fd, TIOCEXCL);

    // The time-outs are not device state here: reads and writes are non-blocking and bounded
    // by the callers' deadlines.
    int flags = ::fcntl(fd, F_GETFL);
    // Sets O_NONBLOCK again on top of the flags it read back; a failure here is reported under the
    // time-outs step.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail(OpenStep::SetCommTimeouts, errno, fd);

    struct termios tio {};
    // A file that is not a terminal fails here and is reported under GetCommState, with ENOTTY
    // when errno is 0.
    if (!::isatty(fd) || ::tcgetattr(fd, &tio) != 0)
        return fail(OpenStep::GetCommState, errno ? errno : ENOTTY, fd);

    LineSettings want;
    // The definition is parsed only after the device is open, so a bad definition is reported
    // under BuildCommDCB with EINVAL.
    if (!ParseLineDefinition(definition, want))
        return fail(OpenStep::BuildCommDCB, EINVAL, fd);

    // Raw 8-bit line, no flow control, no echo; reads return what is queued.
    ::cfmakeraw(&tio);
    // cfmakeraw leaves the stop-bit and RTS/CTS bits alone, so they are cleared here with the
    // framing. Example: 9600 E 7 1 gives CS7 | PARENB | CREAD | CLOCAL.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= SizeFlag(want.dataBits) | ParityFlags(want.parity) | (want.stopBits == 2 ? CSTOPB : 0) | CREAD |
                   CLOCAL;
    // With software flow control and input parity checking off, received bytes pass through
    // whatever their parity.
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    // With O_NONBLOCK a read returns at once: what is queued, EAGAIN when nothing is, 0 only
    // after a hang-up (VMIN 0 would return 0 for an empty queue too).
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    const speed_t speed = StandardSpeed(want.baud);
    // Example: 9600 has a constant and is set here, while 250000 returns B0 and is set after
    // tcsetattr by SetCustomBaud.
    if (speed != B0) {
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
    }
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        return fail(OpenStep::SetCommState, errno, fd);
    if (speed == B0 && !SetCustomBaud(fd, want.baud))
        return fail(OpenStep::SetCommState, errno ? errno : EINVAL, fd);

    // tcsetattr succeeds when any change applied: read back and compare.
    struct termios got {};
    if (::tcgetattr(fd, &got) != 0)
        return fail(OpenStep::SetCommState, errno, fd);
    // Only the masked control bits, the canonical, echo and signal local bits, and the XON/XOFF
    // input bits are compared.
    const bool flagsOk = (got.c_cflag & kCheckedCflags) == (tio.c_cflag & kCheckedCflags) &&
                         (got.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (got.c_iflag & (IXON | IXOFF)) == 0;
    unsigned ispeed = 0, ospeed = 0;
    bool speedOk;
    if (speed != B0)
        speedOk = ::cfgetospeed(&got) == speed && ::cfgetispeed(&got) == speed;
    else
        speedOk = ReadBaud2(fd, &ispeed, &ospeed) && ispeed == want.baud && ospeed == want.baud;
    if (!flagsOk || !speedOk)
        return fail(OpenStep::SetCommState, EINVAL, fd);

    ::tcflush(fd, TCIOFLUSH);
    // m_fd is stored last, after the flush and the settings, so IsOpen turns true only for a fully
    // configured port.
    m_current = want;
    m_gone = false;
    m_fd.store(fd);
    return true;
}

void PosixSerialPort::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // exchange takes the descriptor and marks the port closed in one step; m_gone keeps its value.
    const int fd = m_fd.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

bool PosixSerialPort::Purge()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int fd = m_fd.load();
    return fd >= 0 && ::tcflush(fd, TCIOFLUSH) == 0;
}

bool PosixSerialPort::DiscardInput()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int fd = m_fd.load();
    return fd >= 0 && ::tcflush(fd, TCIFLUSH) == 0;
}

int PosixSerialPort::InputQueueCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int fd = m_fd.load();
    if (fd < 0)
        return -1;
    int queued = 0;
    // A failing FIONREAD reports -1, the same as a closed port.
    if (::ioctl(fd, FIONREAD, &queued) != 0)
        return -1;
    return queued;
}

int PosixSerialPort::WaitReadable(int timeoutMs)
{
    // Hold the lock for short slices only, so that a close waits at most one slice.
    constexpr int kSliceMs = 10;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto now = Clock::now();
        // The count is rounded up, so 0.3 ms left still polls for 1 ms rather than 0.
        const int left = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(end - now).count());
        // Example: with timeoutMs 25, the slices are 10, 10, 5 and then 0 before it returns 0. A
        // zero or negative timeout polls once with 0, because left is checked only after the poll.
        const int slice = std::max(0, std::min(left, kSliceMs));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const int fd = m_fd.load();
            if (fd < 0)
                return -1;
            struct pollfd pfd {fd, POLLIN, 0};
            const int r = ::poll(&pfd, 1, slice);
            // EINTR only ends the slice, and the loop polls again with the time left.
            if (r < 0 && errno != EINTR)
                return -1;
            if (r > 0) {
                if (pfd.revents & POLLIN)
                    return 1;
                // POLLNVAL also ends the wait with -1, but NoteGone marks the port gone only for
                // POLLHUP or POLLERR.
                if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
                    NoteGone(pfd.revents);
                    return -1;
                }
            }
        }
        if (left <= 0)
            return 0;
    }
}

int PosixSerialPort::ReadAvailable(uint8_t* buffer, size_t max)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int fd = m_fd.load();
    if (fd < 0)
        return -1;
    if (max == 0)
        return 0;
    // One read, no poll first: the port is non-blocking and its reads wait for no byte.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, max);
        if (n > 0)
            return static_cast<int>(n);
        if (n == 0) {
            // End of file after a hang-up; should the line's settings have been changed behind
            // the port, an empty queue reads 0 as well: ask which it is.
            struct pollfd pfd {fd, POLLIN, 0};
            // The zero-timeout poll only reads the events; if it fails with EINTR, the result
            // reads as an empty queue.
            if (::poll(&pfd, 1, 0) < 0)
                return errno == EINTR ? 0 : -1;
            if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
                NoteGone(pfd.revents);
                return -1;
            }
            return 0;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        // Any other errno ends the read with -1; EIO, ENXIO, ENODEV and EPIPE also mark the port
        // gone.
        NoteGoneErrno(errno);
        return -1;
    }
}

bool PosixSerialPort::Write(const uint8_t* data, size_t length, int deadlineMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(deadlineMs);
    size_t done = 0;
    while (done < length) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const int fd = m_fd.load();
            if (fd < 0)
                return false;
            // The lock covers one write and at most one 10 ms poll, and is released before the
            // next round so that Close can get in.
            const ssize_t n = ::write(fd, data + done, length - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                // After a partial write the loop goes straight on to the rest without waiting.
                continue;
            }
            // A write that returns 0 is treated like EAGAIN: the loop waits for room and tries
            // again.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                NoteGoneErrno(errno);
                return false;
            }
            struct pollfd pfd {fd, POLLOUT, 0};
            const int left = static_cast<int>(
                std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count());
            // One deadline covers the whole call; once it passes with bytes unsent, Write fails
            // even though part of the data was written.
            if (left <= 0)
                return false;
            if (::poll(&pfd, 1, std::min(left, 10)) < 0 && errno != EINTR)
                return false;
            if (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) {
                NoteGone(pfd.revents);
                return false;
            }
        }
    }
    // Wait until the bytes have left, so that the sender's waits start after transmission.
    for (;;) {
        int pending = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const int fd = m_fd.load();
            if (fd < 0)
                return false;
            // TIOCOUTQ reports the bytes still in the driver's output queue, checked every 20
            // microseconds against the same deadline as the writes.
            if (::ioctl(fd, TIOCOUTQ, &pending) != 0)
                return true;  // the device cannot say; the bytes were accepted
        }
        if (pending <= 0)
            return true;
        // Example: with deadlineMs 100 and writes that took 30 ms, about 70 ms are left for the
        // queue to drain before Write returns false.
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

} // namespace platform
