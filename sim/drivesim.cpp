/*
 * Simulates a serial drive on a pseudo-terminal. A background thread reads the pty master, splits
 * the bytes into frames by candidate length and a matching CRC, logs each request, and answers
 * through per-function-code handlers or built-in register and bit handlers. A queue of faults,
 * taken at most one per reply, can bend the answer with bad CRCs, stray or junk bytes, splits,
 * delays, silence, hang-ups or surplus replies. The pty can pace reads and writes to a serial
 * character time. Registers, faults, rules, handlers and the request log share one mutex with the
 * test accessors, and m_busy and m_rounds let WaitIdle tell when the loop has settled.
 */
#include "drivesim.h"


#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

namespace sim {
namespace {

long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Fractional milliseconds on the same steady clock, so request times are fine enough to measure
// pacing.
double NowMsFine()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// One entry per byte value for a reflected CRC-16 with polynomial 0xA001, each built by eight
// shifts.
std::array<uint16_t, 256> MakeCrcTable()
{
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t r = static_cast<uint16_t>(i);
        for (int b = 0; b < 8; ++b)
            r = (r & 1) ? static_cast<uint16_t>((r >> 1) ^ 0xA001) : static_cast<uint16_t>(r >> 1);
        table[i] = r;
    }
    return table;
}

// Turns off canonical input, echo and character translation. If the attributes cannot be read, the
// terminal is left as it is.
void MakeRaw(int fd)
{
    struct termios tio {};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
}

} // namespace

// Starts at 0xFFFF and folds in one byte per table lookup. WithCrc appends the result low byte
// first, and Consume checks it in the same order.
uint16_t Crc16(const uint8_t* data, size_t length)
{
    static const std::array<uint16_t, 256> table = MakeCrcTable();
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>((crc >> 8) ^ table[(crc ^ data[i]) & 0xFF]);
    return crc;
}

Bytes WithCrc(Bytes frame)
{
    const uint16_t crc = Crc16(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

// ---- Pty -------------------------------------------------------------------------------------------

Pty::~Pty() { Close(); }

// Reopening closes the old pair first. A slave descriptor is kept open in m_slaveKeep, so the line
// stays up while clients open and close m_slavePath.
bool Pty::Open()
{
    Close();
    int master = -1, slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return false;
    // Raw from the start: a fresh slave echoes in canonical mode, which would loop replies back.
    MakeRaw(slave);
    MakeRaw(master);
    // The master is non-blocking, so WriteNow and Read wait in poll rather than in write or read.
    // Close-on-exec keeps both ends out of child processes.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    m_master = master;
    m_slaveKeep = slave;
    m_slavePath = name;
    return true;
}

// Resets both descriptors to -1, so a second call closes nothing.
void Pty::Close()
{
    if (m_slaveKeep >= 0)
        ::close(m_slaveKeep);
    if (m_master >= 0)
        ::close(m_master);
    m_slaveKeep = -1;
    m_master = -1;
}

namespace {
// Sleeps to an absolute monotonic deadline and restarts after a signal. Because the deadline is
// absolute, a restart does not lengthen the total sleep.
void SleepUntilNs(long long ns)
{
    struct timespec until {static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}
long long NowNs()
{
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}
} // namespace

// One character time in ns, rounded. For 9600 baud and 10 bits, 1e10 / 9600 gives 1041667 ns. A
// baud of 0 turns pacing off.
void Pty::SetPacing(unsigned baud, unsigned bitsPerChar)
{
    m_charNs = baud == 0 ? 0 : static_cast<long long>(1e9 * bitsPerChar / baud + 0.5);
}

// Waits as long as bytes characters take on the line, so a paced drive answers no sooner than the
// request could have arrived. 12 bytes at 1041667 ns wait 12.5 ms.
void Pty::WaitIncoming(size_t bytes) const
{
    const long long charNs = m_charNs.load();
    if (charNs > 0 && bytes > 0)
        SleepUntilNs(NowNs() + charNs * static_cast<long long>(bytes));
}

// Byte i goes out at start + (i + 1) character times, so a slow WriteNow does not push back the
// later deadlines. A failed byte stops the rest of the frame.
bool Pty::Write(const Bytes& bytes)
{
    const long long charNs = m_charNs.load();
    if (charNs > 0) {
        // A byte a character time, each after the time its bits take on the line.
        const long long start = NowNs();
        for (size_t i = 0; i < bytes.size(); ++i) {
            SleepUntilNs(start + charNs * static_cast<long long>(i + 1));
            if (!WriteNow(Bytes(bytes.begin() + static_cast<long>(i), bytes.begin() + static_cast<long>(i) + 1)))
                return false;
        }
        return true;
    }
    return WriteNow(bytes);
}

// Loops over partial writes. On EAGAIN or EINTR it waits up to 10 ms for room. It gives up with
// false on a closed pty, any other error, or after 2 s, and part of the bytes may already be out
// by then.
bool Pty::WriteNow(const Bytes& bytes)
{
    size_t done = 0;
    const long long end = NowMs() + 2000;
    while (done < bytes.size()) {
        if (m_master < 0)
            return false;
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (NowMs() > end)
            return false;
        struct pollfd pfd {m_master, POLLOUT, 0};
        ::poll(&pfd, 1, 10);
    }
    return true;
}

// Returns the byte count, or 0 on timeout, interruption, EAGAIN or EIO, or -1 when closed or on
// another error.
int Pty::Read(uint8_t* buffer, size_t max, int timeoutMs)
{
    if (m_master < 0)
        return -1;
    struct pollfd pfd {m_master, POLLIN, 0};
    int r = 0;
    // With m_busyListen set, it spins on zero-timeout polls until the deadline instead of sleeping
    // in poll, spending CPU to notice incoming bytes sooner.
    if (m_busyListen.load()) {
        const long long end = NowNs() + timeoutMs * 1000000LL;
        while ((r = ::poll(&pfd, 1, 0)) == 0 && NowNs() < end) {
        }
    } else {
        r = ::poll(&pfd, 1, timeoutMs);
    }
    if (r <= 0)
        return r < 0 && errno != EINTR ? -1 : 0;
    const ssize_t n = ::read(m_master, buffer, max);
    if (n < 0)
        return (errno == EAGAIN || errno == EINTR || errno == EIO) ? 0 : -1;
    return static_cast<int>(n);
}

// Collects until one read waits idleMs with nothing, the time runs out, or an error occurs. The
// last read can run up to idleMs past totalMs.
Bytes Pty::ReadAll(int idleMs, int totalMs)
{
    Bytes out;
    const long long end = NowMs() + totalMs;
    uint8_t buf[256];
    while (NowMs() < end) {
        const int n = Read(buf, sizeof buf, idleMs);
        if (n <= 0)
            break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

// ---- DriveSim ----------------------------------------------------------------------------------------

DriveSim::DriveSim(uint8_t station) : m_station(station), m_registers(kRegisterCount, 0)
{
    // Only these two registers start nonzero.
    m_registers[1] = 3000;  // rated speed, rpm
    m_registers[5] = 250;   // rated current, 0.01 A
}

DriveSim::~DriveSim() { Stop(); }

// Joins the old thread and reopens the pty, so the slave path may change. The receive buffer and
// busy flag are reset before the new thread reads them, while the request log and fault queue are
// kept.
bool DriveSim::Start()
{
    Stop();
    if (!m_pty.Open())
        return false;
    m_stop = false;
    m_rx.clear();
    m_busy = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

// Run sees m_stop only after its current round. The pty is closed after join, so the thread never
// works on a closed descriptor.
void DriveSim::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    m_pty.Close();
}

uint16_t DriveSim::Register(uint32_t address) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Reading an out-of-range address gives 0, and writes to one are ignored.
    return address < kRegisterCount ? m_registers[address] : 0;
}

void DriveSim::SetRegister(uint32_t address, uint16_t value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (address < kRegisterCount)
        m_registers[address] = value;
}

void DriveSim::AddFault(const Fault& fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.push_back(fault);
}

void DriveSim::ClearFaults()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
}

size_t DriveSim::FaultsLeft() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_faults.size();
}

std::vector<Fault> DriveSim::AppliedFaults() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_applied;
}

void DriveSim::ClearAppliedFaults()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_applied.clear();
}

std::vector<Bytes> DriveSim::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<double> DriveSim::RequestTimes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requestTimes;
}

void DriveSim::ClearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
    m_requestTimes.clear();
}

// Wakes on each logged request, and returns true at once if the log already holds count.
bool DriveSim::WaitForRequests(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_requests.size() >= count; });
}

bool DriveSim::WaitIdle(int timeoutMs) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        // Idle twice, at least two whole rounds of the drive's loop and a moment apart, with no
        // request taken between: the bytes of a request just read cannot slip through, however
        // long the drive's thread waits for a core.
        if (!m_busy) {
            const size_t before = Requests().size();
            const unsigned long long round = m_rounds.load();
            const auto quietEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
            while ((m_rounds.load() < round + 2 || std::chrono::steady_clock::now() < quietEnd) &&
                   std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // All three are checked again after the wait. If a request was logged or a frame begun
            // meanwhile, the outer loop goes round again until the deadline.
            if (m_rounds.load() >= round + 2 && !m_busy && Requests().size() == before)
                return true;
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Replaces any earlier handler for the code. The handler runs on the drive's thread without the
// mutex held, so it may call Register and SetRegister.
void DriveSim::SetHandler(uint8_t functionCode, Handler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handlers[functionCode] = std::move(handler);
}

// Replaces the built-in candidate lengths for the code. The rule sees the bytes received so far.
void DriveSim::SetLengthRule(uint8_t functionCode, LengthRule rule)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lengthRules[functionCode] = std::move(rule);
}

// When the rule returns true for a request, the handler's reply goes out exactly as built, with no
// CRC appended.
void DriveSim::SetReplyWithoutCrc(uint8_t functionCode, std::function<bool(const Bytes& request)> rule)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_noCrcRules[functionCode] = std::move(rule);
}

void DriveSim::Run()
{
    // A drive answers as soon as a request is in, and its paced bytes keep their times: this
    // thread's sleeps and wake-ups are not stretched by the kernel's default timer slack.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    uint8_t buf[512];
    while (!m_stop) {
        // Counts loop turns for WaitIdle, and includes turns where the pty is closed.
        ++m_rounds;
        if (!m_pty.IsOpen()) {
            // A closed line (a hang-up) has nothing left to answer.
            m_rx.clear();
            m_busy = false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // The 5 ms timeout bounds each round, so m_stop and the 50 ms silence check are looked at
        // every few ms while the line is quiet.
        const int n = m_pty.Read(buf, sizeof buf, 5);
        if (n > 0) {
            m_busy = true;
            m_rx.insert(m_rx.end(), buf, buf + n);
            m_lastByteMs = NowMs();
        }
        Consume();
        // A partial frame followed by silence is noise: drop it.
        if (!m_rx.empty() && NowMs() - m_lastByteMs > 50)
            m_rx.clear();
        // Idle once a round finds nothing to read and nothing half received.
        if (n <= 0 && m_rx.empty())
            m_busy = false;
    }
}

// Lengths with the CRC included, tried in order by Consume. A rule set with SetLengthRule wins
// over this table. For 0x10, byte 6 is the data byte count, so 4 bytes give 13. For 0x41, byte 11
// sets the long form, so 3 gives 20, and until 12 bytes are in, the 16 keeps Consume waiting.
std::vector<size_t> DriveSim::CandidateLengths(const uint8_t* data, size_t size) const
{
    const uint8_t fc = data[1];
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_lengthRules.find(fc);
        if (it != m_lengthRules.end())
            return it->second(data, size);
    }
    switch (fc) {
    case 0x41: {
        std::vector<size_t> lengths{8};
        if (size >= 12)
            lengths.push_back(14 + 2 * static_cast<size_t>(data[11]));
        else
            lengths.push_back(16);  // wait for the channel count
        return lengths;
    }
    case 0x42: return {4, 6};
    case 0x46: return {12};
    case 0x10:
        if (size >= 7)
            return {9 + static_cast<size_t>(data[6])};
        return {9};
    default: return {8};
    }
}

// Takes frames from the front while station and function code are present. A candidate longer than
// the buffer means wait. If no candidate fits and none needs more bytes, the first byte is dropped
// and parsing restarts one byte on, which skips noise.
void DriveSim::Consume()
{
    while (m_rx.size() >= 2) {
        const std::vector<size_t> lengths = CandidateLengths(m_rx.data(), m_rx.size());
        bool needMore = false;
        bool found = false;
        for (size_t len : lengths) {
            // A length below 4 cannot hold station, code and CRC.
            if (len < 4)
                continue;
            if (len > m_rx.size()) {
                needMore = true;
                continue;
            }
            const uint16_t crc = Crc16(m_rx.data(), len - 2);
            if (m_rx[len - 2] == (crc & 0xFF) && m_rx[len - 1] == (crc >> 8)) {
                Bytes request(m_rx.begin(), m_rx.begin() + static_cast<long>(len));
                m_rx.erase(m_rx.begin(), m_rx.begin() + static_cast<long>(len));
                {
                    // The request is logged and waiters are woken before the reply is built, so
                    // tests see it even when the reply is faulted away or belongs to another
                    // station.
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_requests.push_back(request);
                    m_requestTimes.push_back(NowMsFine());
                }
                m_cv.notify_all();
                // With pacing, the reply starts only after the request's own line time.
                m_pty.WaitIncoming(request.size());
                Answer(request);
                found = true;
                break;
            }
        }
        if (found)
            continue;
        if (needMore)
            return;
        m_rx.erase(m_rx.begin());  // not a frame here: resynchronise one byte on
    }
}

// Frames for other stations are logged but not answered. A broadcast to station 0 is still
// handled, so its writes take effect, but the reply is thrown away.
void DriveSim::Answer(const Bytes& request)
{
    const uint8_t station = request[0];
    if (station != m_station && station != 0)
        return;
    std::optional<Bytes> reply = ReplyTo(request);
    if (station == 0 || !reply)
        return;  // broadcasts are never answered
    SendReply(std::move(*reply), request);
}

// Copies the handler and no-CRC rule under the lock, then calls them after releasing it, so a
// handler may use the locking accessors. A nullopt from the handler means no reply at all.
std::optional<Bytes> DriveSim::ReplyTo(const Bytes& request)
{
    Handler handler;
    std::function<bool(const Bytes&)> noCrc;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_handlers.find(request[1]);
        if (it != m_handlers.end())
            handler = it->second;
        auto raw = m_noCrcRules.find(request[1]);
        if (raw != m_noCrcRules.end())
            noCrc = raw->second;
    }
    std::optional<Bytes> reply = handler ? handler(request) : DefaultHandler(request);
    if (!reply)
        return std::nullopt;
    if (noCrc && noCrc(request))
        return reply;
    return WithCrc(std::move(*reply));
}

// Exception replies carry the code with bit 7 set plus one code byte, and ReplyTo adds the CRC.
// Every code needs at least 8 bytes, and reads address from bytes 2..3 and word from bytes 4..5,
// big-endian.
std::optional<Bytes> DriveSim::DefaultHandler(const Bytes& request)
{
    const uint8_t st = request[0];
    const uint8_t fc = request[1];
    auto exception = [&](uint8_t code) { return Bytes{st, static_cast<uint8_t>(fc | 0x80), code}; };
    if (request.size() < 8)
        return exception(0x01);
    const uint32_t address = (request[2] << 8) | request[3];
    const uint32_t word = (request[4] << 8) | request[5];
    switch (fc) {
    case 0x01:
    // word is the bit count (1..16), and address is the first bit in the 16-bit outputs or inputs.
    // For example, address 2 and word 3 with inputs 0x25 give 0x25 >> 2 = 0x09, masked to 0x01, in
    // one data byte.
    case 0x02: {
        if (word == 0 || word > 16)
            return exception(0x03);
        const uint16_t bits = static_cast<uint16_t>((fc == 0x01 ? m_outputs.load() : m_inputs.load()) >> address);
        const uint16_t masked = word >= 16 ? bits : static_cast<uint16_t>(bits & ((1u << word) - 1));
        Bytes reply{st, fc, static_cast<uint8_t>((word + 7) / 8), static_cast<uint8_t>(masked & 0xFF)};
        if (word > 8)
            reply.push_back(static_cast<uint8_t>(masked >> 8));
        return reply;
    }
    case 0x03: {
        // Sends word registers from address, high byte first, up to 125 of them within the
        // register file. Address 0x1000 with word 3 gives 6 data bytes.
        if (word == 0 || word > 125 || address + word > kRegisterCount)
            return exception(0x02);
        Bytes reply{st, fc, static_cast<uint8_t>(2 * word)};
        std::lock_guard<std::mutex> lock(m_mutex);
        for (uint32_t i = 0; i < word; ++i) {
            reply.push_back(static_cast<uint8_t>(m_registers[address + i] >> 8));
            reply.push_back(static_cast<uint8_t>(m_registers[address + i] & 0xFF));
        }
        return reply;
    }
    // Writes one register and echoes the request without its CRC. ReplyTo appends a freshly
    // computed CRC, so the same bytes come back.
    case 0x06: {
        if (address >= kRegisterCount)
            return exception(0x02);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_registers[address] = static_cast<uint16_t>(word);
        }
        return Bytes(request.begin(), request.end() - 2);  // the echo
    }
    case 0x45:  // two-axis drive, one axis: st 45 reg value
    case 0x46: { // both axes: st 46 regA regB value value
        // 0x46 holds addresses A and B in bytes 2..5 and values in bytes 6..9, so it needs 12
        // bytes. An out-of-range address is skipped without an exception.
        if (fc == 0x46 && request.size() < 12)
            return exception(0x03);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (fc == 0x45) {
            if (address < kRegisterCount)
                m_registers[address] = static_cast<uint16_t>(word);
        } else {
            const uint32_t addressB = word;
            const uint16_t valueA = static_cast<uint16_t>((request[6] << 8) | request[7]);
            const uint16_t valueB = static_cast<uint16_t>((request[8] << 8) | request[9]);
            if (address < kRegisterCount)
                m_registers[address] = valueA;
            if (addressB < kRegisterCount)
                m_registers[addressB] = valueB;
        }
        return Bytes(request.begin(), request.end() - 2);  // the echo; the program reads none
    }
    // Any other code goes unanswered unless a handler is set for it.
    default: return std::nullopt;
    }
}

// Takes at most one fault per reply from the front of the queue and logs it as applied. A fault
// with repeat 3 bends three replies and is then popped. A fault with repeat 0 is never popped and
// bends every later reply.
void DriveSim::SendReply(Bytes reply, const Bytes& request)
{
    std::optional<Fault> fault;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_faults.empty()) {
            fault = m_faults.front();
            m_applied.push_back(*fault);
            if (m_faults.front().repeat > 0 && --m_faults.front().repeat == 0)
                m_faults.pop_front();
        }
    }
    if (!fault) {
        m_pty.Write(reply);
        return;
    }
    switch (fault->kind) {
    case FaultKind::BadCrc:
        // Flipping the last byte spoils what is normally the CRC's high byte.
        reply.back() ^= 0xFF;
        m_pty.Write(reply);
        break;
    case FaultKind::StrayBefore: {
        Bytes out = fault->stray;
        out.insert(out.end(), reply.begin(), reply.end());
        m_pty.Write(out);
        break;
    }
    case FaultKind::Split: {
        // A splitAt beyond the reply sends it whole, then an empty write after the pause.
        const size_t cut = std::min(fault->splitAt, reply.size());
        m_pty.Write(Bytes(reply.begin(), reply.begin() + static_cast<long>(cut)));
        std::this_thread::sleep_for(std::chrono::milliseconds(fault->pauseMs));
        m_pty.Write(Bytes(reply.begin() + static_cast<long>(cut), reply.end()));
        break;
    }
    // Nothing is written, but the request has already been logged.
    case FaultKind::Silent: break;
    case FaultKind::Oversize: {
        Bytes out(fault->junkBytes, 0xAA);
        out.insert(out.end(), reply.begin(), reply.end());
        m_pty.Write(out);
        break;
    }
    case FaultKind::Delay:
        std::this_thread::sleep_for(std::chrono::milliseconds(fault->pauseMs));
        m_pty.Write(reply);
        break;
    // Closes the pty, and Run then discards input and idles until Start reopens it.
    case FaultKind::HangUp: m_pty.Close(); break;
    case FaultKind::Pass: m_pty.Write(reply); break;
    // For reads, the extra reply answers the same request one address on, so a read at 0x10 adds
    // the reply for 0x11. For other codes the reply is simply repeated. The extra reply goes
    // through ReplyTo, so handlers see it, but it is neither logged nor faulted.
    case FaultKind::Surplus: {
        std::optional<Bytes> second;
        const uint8_t fc = request[1];
        if ((fc == 0x01 || fc == 0x02 || fc == 0x03) && request.size() >= 8) {
            // The same read one register (one bit) on: a reply no request of the program asked for.
            Bytes next = request;
            const uint16_t address = static_cast<uint16_t>(((next[2] << 8) | next[3]) + 1);
            next[2] = static_cast<uint8_t>(address >> 8);
            next[3] = static_cast<uint8_t>(address & 0xFF);
            second = ReplyTo(next);
        }
        const Bytes& surplus = second ? *second : reply;
        if (fault->pauseMs <= 0) {
            Bytes both = reply;
            both.insert(both.end(), surplus.begin(), surplus.end());
            m_pty.Write(both);
            break;
        }
        m_pty.Write(reply);
        std::this_thread::sleep_for(std::chrono::milliseconds(fault->pauseMs));
        m_pty.Write(surplus);
        break;
    }
    }
}

} // namespace sim
