#pragma once
// The drive's oscilloscope, as an add-on of a DriveSim: the 0x41 configuration (accepted, or
// refused with 0x43 on request), single-mode 0x42 data with 0x44 "no data yet" for a while after
// each accepted configuration, and continuous-mode 18-byte replies (fixed station 0x01, no CRC).
// Every channel carries a sine. Test equipment only.
#include "drivesim.h"

#include <chrono>
#include <cstdint>
#include <mutex>

namespace sim {

class ScopeSim {
public:
    // Installs the 0x41 and 0x42 handlers on drive (which must outlive this object).
    explicit ScopeSim(DriveSim& drive);
    // Removes them again (the drive then answers 0x41/0x42 as before).
    ~ScopeSim();
    ScopeSim(const ScopeSim&) = delete;
    ScopeSim& operator=(const ScopeSim&) = delete;

    // Configurations are refused with 0x43 while set.
    void SetRefuse(bool refuse);
    // After an accepted configuration, data requests get 0x44 for this long ...
    void SetNoDataTime(int milliseconds);
    // ... and for at least this many requests (the trigger the drive waits for).
    void SetNoDataReplies(int count);

    // With a standard trigger configured (byte 2 bit 7), data requests get 0x44 until Trigger().
    void Trigger();

    // The sample of a channel (0..3) at a point index: a sine of 256 points, amplitude 1000·(ch+1).
    static int16_t SineSample(int channel, int index);
    // The record of a triggered run: a step from 0 to 1000·(ch+1) at point kStepPoint.
    static constexpr int kStepPoint = 64;
    static int16_t StepSample(int channel, int index);

    int ConfigCount() const;         // configurations received (accepted or not)
    Bytes LastConfig() const;        // the last configuration frame
    int NoDataCount() const;         // 0x44 replies sent
    int DataCount() const;           // single-mode data replies sent
    int ContinuousCount() const;     // continuous-mode replies sent

private:
    std::optional<Bytes> OnConfig(const Bytes& request);
    std::optional<Bytes> OnData(const Bytes& request);

    DriveSim& m_drive;
    mutable std::mutex m_mutex;
    bool m_refuse = false;
    int m_noDataMs = 0;
    int m_noDataReplies = 0;
    bool m_configured = false;
    bool m_continuous = false;
    bool m_standardTrigger = false;
    bool m_triggered = false;
    int m_channels = 0;
    int m_noDataLeft = 0;
    std::chrono::steady_clock::time_point m_configuredAt;
    int m_configCount = 0;
    Bytes m_lastConfig;
    int m_noDataCount = 0;
    int m_dataCount = 0;
    int m_contCount = 0;
    int m_contPoint = 0;
};

} // namespace sim
