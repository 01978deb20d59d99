/*
 * Simulates a serial line in memory on a virtual clock. Scripted input waits in a time-ordered
 * multimap until the clock reaches its time, then moves into a byte queue that reads consume.
 * Every device call reads the clock first, then takes the port mutex and calls ArriveDue, so the
 * clock's mutex is never taken while the port's is held. Writes are recorded with their time and
 * may schedule the next queued answer. MemoryLink installs the port and the clock behind the
 * program's serial port and wait clock for its lifetime.
 */
#include "common/memoryserial.h"

#include "link/serialport.h"

#include <algorithm>
#include <cerrno>

namespace testing_support {

// ---- VirtualClock ----------------------------------------------------------------------------

namespace {
// Any fixed point will do; far from zero so that deadlines before it stay representable.
const platform::SteadyClock::time_point kEpoch = platform::SteadyClock::time_point{} + std::chrono::hours(24);
} // namespace

platform::SteadyClock::time_point VirtualClock::Now()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Virtual time is the fixed epoch plus the elapsed sum, so two calls with no wait between them
    // return the same point.
    return kEpoch + std::chrono::duration_cast<platform::SteadyClock::duration>(m_elapsed);
}

void VirtualClock::SleepFor(std::chrono::nanoseconds duration)
{
    // Zero or negative sleeps leave the clock unchanged, so virtual time never goes backwards.
    if (duration.count() <= 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_elapsed += duration;
}

void VirtualClock::AdvanceTo(platform::SteadyClock::time_point when)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only moves forward: with 5 ms elapsed, AdvanceTo(kEpoch + 3 ms) keeps 5 ms, and
    // AdvanceTo(kEpoch + 8 ms) makes it 8 ms.
    m_elapsed = std::max(m_elapsed, std::chrono::duration_cast<std::chrono::nanoseconds>(when - kEpoch));
}

std::chrono::nanoseconds VirtualClock::Elapsed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_elapsed;
}

// ---- MemorySerialPort -------------------------------------------------------------------------

MemorySerialPort::MemorySerialPort(VirtualClock& clock) : m_clock(clock) {}

void MemorySerialPort::Deliver(const Bytes& bytes, std::chrono::microseconds after)
{
    // The clock is read before the port mutex is taken, which keeps the clock's lock outside the
    // port's.
    const Time at = m_clock.Now() + after;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The multimap keeps pieces in time order, and keeps pieces with the same time in the order
    // they were scheduled.
    m_scheduled.emplace(at, bytes);
}

void MemorySerialPort::AnswerNextWrite(std::vector<Arrival> answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.push_back(std::move(answer));
}

void MemorySerialPort::HangUp(std::chrono::milliseconds after)
{
    const Time at = m_clock.Now() + after;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the earliest hang-up counts: a later call can bring it forward but not push it back.
    if (!m_hangUp || at < *m_hangUp)
        m_hangUp = at;
}

std::vector<Bytes> MemorySerialPort::Writes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writes;
}

std::vector<platform::SteadyClock::time_point> MemorySerialPort::WriteTimes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writeTimes;
}

size_t MemorySerialPort::Queued()
{
    const Time now = m_clock.Now();
    std::lock_guard<std::mutex> lock(m_mutex);
    ArriveDue(now);
    return m_queue.size();
}

size_t MemorySerialPort::Pending()
{
    const Time now = m_clock.Now();
    std::lock_guard<std::mutex> lock(m_mutex);
    ArriveDue(now);
    size_t count = 0;
    // Counts bytes, not pieces, of what is still scheduled after due pieces have arrived.
    for (const auto& [at, bytes] : m_scheduled)
        count += bytes.size();
    return count;
}

void MemorySerialPort::ArriveDue(Time now)
{
    // Nothing arrives on a line that has hung up.
    const Time until = HungUp(now) ? std::min(now, *m_hangUp) : now;
    // Pieces due at or before the hang-up still arrive. With a hang-up at 10 ms and now at 20 ms,
    // a piece at 10 ms arrives and a piece at 15 ms stays scheduled for good.
    while (!m_scheduled.empty() && m_scheduled.begin()->first <= until) {
        const Bytes& bytes = m_scheduled.begin()->second;
        // Pieces that come due while the port is closed are taken off the schedule and lost.
        if (m_open)
            m_queue.insert(m_queue.end(), bytes.begin(), bytes.end());
        m_scheduled.erase(m_scheduled.begin());
    }
}

bool MemorySerialPort::Open(const QString&, const std::string& definition, platform::OpenError* error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counts every attempt, failed ones included.
    ++m_opens;
    auto fail = [&](platform::OpenStep step, int err) {
        if (error) {
            error->step = step;
            error->err = err;
            error->message = QStringLiteral("memory port: step failed");
        }
        m_open = false;
        return false;
    };
    // A scripted failure is used once: the flag is cleared so that the next Open can succeed.
    if (m_failOpen != platform::OpenStep::None) {
        const platform::OpenStep step = m_failOpen;
        m_failOpen = platform::OpenStep::None;
        return fail(step, EIO);
    }
    platform::LineSettings settings;
    // A definition that does not parse is reported as the BuildCommDCB step with EINVAL, and the
    // port stays closed.
    if (!platform::ParseLineDefinition(definition, settings))
        return fail(platform::OpenStep::BuildCommDCB, EINVAL);
    m_current = settings;
    m_open = true;
    // Only input that has already arrived is dropped; pieces still scheduled keep their times.
    m_queue.clear();
    return true;
}

void MemorySerialPort::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = false;
    // Scheduled pieces stay; any that come due while the port is closed are discarded by
    // ArriveDue.
    m_queue.clear();
}

bool MemorySerialPort::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open;
}

bool MemorySerialPort::Purge() { return DiscardInput(); }

bool MemorySerialPort::DiscardInput()
{
    const Time now = m_clock.Now();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open)
        return false;
    // Due pieces are brought in first so that input whose time has passed is discarded too; later
    // pieces stay scheduled.
    ArriveDue(now);
    m_queue.clear();
    return true;
}

int MemorySerialPort::InputQueueCount()
{
    const Time now = m_clock.Now();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open)
        return -1;
    ArriveDue(now);
    // After a hang-up the count turns to -1 only once the bytes that already arrived have been
    // read.
    if (m_queue.empty() && HungUp(now))
        return -1;
    return static_cast<int>(m_queue.size());
}

int MemorySerialPort::WaitReadable(int timeoutMs)
{
    const Time now = m_clock.Now();
    // Negative time-outs count as zero, which means no wait, only a check of what is due now.
    const Time end = now + std::chrono::milliseconds(std::max(0, timeoutMs));
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_open)
        return -1;
    ArriveDue(now);
    if (!m_queue.empty())
        return 1;
    if (HungUp(now))
        return -1;
    // Sleep to the next event within the time-out, or to its end.
    std::optional<Time> next;
    if (!m_scheduled.empty())
        next = m_scheduled.begin()->first;
    // A hang-up that comes before the next piece is the next event, because it ends the wait with
    // -1.
    if (m_hangUp && (!next || *m_hangUp < *next))
        next = m_hangUp;
    // Example with a 100 ms time-out: if nothing is scheduled, or the next piece is at 150 ms, the
    // clock moves 100 ms and 0 is returned; a piece at 30 ms moves the clock 30 ms and 1 is
    // returned.
    if (!next || *next > end) {
        lock.unlock();
        m_clock.AdvanceTo(end);
        return 0;
    }
    const Time at = *next;
    // The port mutex is released while the clock advances, so the clock's lock is never taken
    // inside it.
    lock.unlock();
    m_clock.AdvanceTo(at);
    lock.lock();
    ArriveDue(at);
    if (!m_queue.empty())
        return 1;
    return HungUp(at) ? -1 : 0;
}

int MemorySerialPort::ReadAvailable(uint8_t* buffer, size_t max)
{
    const Time now = m_clock.Now();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open)
        return -1;
    // A zero-length read returns 0 before anything arrives, even on a hung-up line.
    if (max == 0)
        return 0;
    ArriveDue(now);
    if (m_queue.empty())
        return HungUp(now) ? -1 : 0;
    const size_t n = std::min(max, m_queue.size());
    ++m_reads;
    std::copy_n(m_queue.begin(), n, buffer);
    m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<int>(n);
}

bool MemorySerialPort::Write(const uint8_t* data, size_t length, int)
{
    const Time now = m_clock.Now();
    std::lock_guard<std::mutex> lock(m_mutex);
    // A write at or after the hang-up fails and schedules no answer. The deadline argument is not
    // used.
    if (!m_open || m_failWrites || HungUp(now))
        return false;
    m_writes.emplace_back(data, data + length);
    m_writeTimes.push_back(now);
    // Each successful write consumes at most one answer. Its pieces are timed from the write's
    // moment, because virtual time does not move during the write.
    if (!m_answers.empty()) {
        for (Arrival& piece : m_answers.front())
            m_scheduled.emplace(now + piece.after, std::move(piece.bytes));
        m_answers.pop_front();
    }
    return true;
}

platform::LineSettings MemorySerialPort::Current() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_current;
}

// ---- MemoryLink -----------------------------------------------------------------------------------

MemoryLink::MemoryLink(bool open, unsigned baud)
{
    // The port holds a reference to m_clock, so it must not be used after this MemoryLink ends.
    auto port = std::make_unique<MemorySerialPort>(m_clock);
    m_port = port.get();
    g_SerialPort.UseDevice(std::move(port));
    // The previous wait clock is kept so that the destructor can put it back.
    m_previousClock = platform::SetWaitClock(&m_clock);
    if (open)
        g_SerialPort.OpenComPort(1, baud, 'N', 8, 1);
}

MemoryLink::~MemoryLink()
{
    g_SerialPort.UseDevice(nullptr);
    platform::SetWaitClock(m_previousClock);
}

} // namespace testing_support
