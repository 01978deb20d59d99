/*
 * Adds a simulated scope to a DriveSim by installing handlers for function codes 0x41 (configure)
 * and 0x42 (data), and removes them again on destruction. An 8-byte configure request starts
 * continuous mode with two sine channels. Any other length arms a triggered capture, whose data
 * requests get 0x44 no-data replies until the set count and time have passed and, for a standard
 * trigger, Trigger() has been called. One mutex guards all state shared between the handlers and
 * the test-facing setters and counters.
 */
#include "scopesim.h"

#include <cmath>

namespace sim {

ScopeSim::ScopeSim(DriveSim& drive) : m_drive(drive)
{
    m_drive.SetHandler(0x41, [this](const Bytes& r) { return OnConfig(r); });
    m_drive.SetHandler(0x42, [this](const Bytes& r) { return OnData(r); });
    // The continuous-mode request is 4 bytes; its reply carries no CRC.
    m_drive.SetReplyWithoutCrc(0x42, [](const Bytes& r) { return r.size() == 4; });
}

ScopeSim::~ScopeSim()
{
    // Clearing the handlers and the CRC rule leaves the drive with nothing that calls into this
    // object once it is gone.
    m_drive.SetHandler(0x41, {});
    m_drive.SetHandler(0x42, {});
    m_drive.SetReplyWithoutCrc(0x42, {});
}

void ScopeSim::SetRefuse(bool refuse)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refuse = refuse;
}

void ScopeSim::SetNoDataTime(int milliseconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_noDataMs = milliseconds;
}

void ScopeSim::SetNoDataReplies(int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_noDataReplies = count;
}

void ScopeSim::Trigger()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_triggered = true;
}

int16_t ScopeSim::StepSample(int channel, int index)
{
    // A step at kStepPoint: 0 before it, 1000 × (channel + 1) from it on, so channel 1 jumps to
    // 2000.
    return static_cast<int16_t>(index < kStepPoint ? 0 : 1000 * (channel + 1));
}

int16_t ScopeSim::SineSample(int channel, int index)
{
    const double pi = 3.14159265358979323846;
    // A period of 256 points with amplitude 1000 × (channel + 1), each channel shifted by π/4. For
    // example, channel 0 at index 64 gives 1000.
    const double v = 1000.0 * (channel + 1) * std::sin(2.0 * pi * (index % 256) / 256.0 + channel * pi / 4.0);
    return static_cast<int16_t>(std::lround(v));
}

int ScopeSim::ConfigCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_configCount;
}

Bytes ScopeSim::LastConfig() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastConfig;
}

int ScopeSim::NoDataCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_noDataCount;
}

int ScopeSim::DataCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dataCount;
}

int ScopeSim::ContinuousCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_contCount;
}

std::optional<Bytes> ScopeSim::OnConfig(const Bytes& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_configCount;
    m_lastConfig = request;
    // A refusal answers with 0x43 and leaves the scope unconfigured, so data requests then get no
    // reply at all.
    const uint8_t fc = m_refuse ? 0x43 : 0x41;
    m_configured = !m_refuse;
    if (request.size() == 8) {
        m_continuous = true;
        m_channels = 2;
        m_contPoint = 0;
        // The acknowledgement repeats the signal settings.
        return Bytes{request[0], fc, request[2], request[3], request[4], request[5]};
    }
    m_continuous = false;
    m_standardTrigger = (request[2] & 0x80) != 0;
    m_triggered = false;
    // The channel count comes from byte 11 when it is present; otherwise it is 0, and data replies
    // carry only the header.
    m_channels = request.size() >= 12 ? request[11] : 0;
    m_configuredAt = std::chrono::steady_clock::now();
    m_noDataLeft = m_noDataReplies;
    return Bytes{request[0], fc, static_cast<uint8_t>(m_channels), 0};
}

std::optional<Bytes> ScopeSim::OnData(const Bytes& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_configured)
        return std::nullopt;
    if (request.size() == 4) {
        if (!m_continuous)
            return std::nullopt;
        Bytes reply{0x01, 0x42};
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 4; ++k) {
                // Each reply carries four points per channel, spaced 10 apart. The next reply
                // starts 40 further on, so successive replies continue the sine without a gap.
                const uint16_t v = static_cast<uint16_t>(SineSample(ch, m_contPoint + 10 * k));
                reply.push_back(static_cast<uint8_t>(v >> 8));
                reply.push_back(static_cast<uint8_t>(v & 0xFF));
            }
        m_contPoint += 40;
        ++m_contCount;
        return reply;
    }
    if (m_continuous)
        return std::nullopt;
    // The sample index is read big-endian from bytes 2–3 and echoed in both the data and the
    // no-data reply.
    const int index = (request[2] << 8) | request[3];
    const auto waited = std::chrono::steady_clock::now() - m_configuredAt;
    // Data comes only once no-data replies are used up, m_noDataMs have passed since configuring,
    // and, when bit 0x80 chose a standard trigger, Trigger() has been called.
    if (m_noDataLeft > 0 || waited < std::chrono::milliseconds(m_noDataMs) || (m_standardTrigger && !m_triggered)) {
        if (m_noDataLeft > 0)
            --m_noDataLeft;
        ++m_noDataCount;
        return Bytes{request[0], 0x44, request[2], request[3]};
    }
    Bytes reply{request[0], 0x42, request[2], request[3]};
    for (int ch = 0; ch < m_channels; ++ch) {
        const int16_t sample = m_standardTrigger ? StepSample(ch, index) : SineSample(ch, index);
        // Samples go out big-endian as two's complement, so −1000 becomes 0xFC 0x18.
        const uint16_t v = static_cast<uint16_t>(sample);
        reply.push_back(static_cast<uint8_t>(v >> 8));
        reply.push_back(static_cast<uint8_t>(v & 0xFF));
    }
    ++m_dataCount;
    return reply;
}

} // namespace sim
