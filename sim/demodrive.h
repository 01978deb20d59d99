#pragma once
// What corvane-drive-sim holds for someone trying the program: a drive that looks like a real
// one. Its parameters are plausible and non-zero (within the seed database's limits), the rated
// speed and current are set for the one-axis drives and for both axes of the two-axis drive, the
// oscilloscope answers, the D-parameters the monitors poll move, and some inputs and outputs are
// on. Test equipment only.
#include "drivesim.h"
#include "scopesim.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace sim {

class DemoDrive {
public:
    // Fills drive's registers, installs the scope on it and starts moving the live values.
    // drive must outlive this object.
    explicit DemoDrive(DriveSim& drive);
    // Stops the live values and removes the scope again.
    ~DemoDrive();
    DemoDrive(const DemoDrive&) = delete;
    DemoDrive& operator=(const DemoDrive&) = delete;

    ScopeSim& Scope() { return m_scope; }

    // The value a parameter register starts with (0 for registers that hold no parameter, and
    // for the control registers: servo enable, speed command, write guards, save flags).
    static uint16_t ParameterValue(uint32_t address);
    // Whether address is one of the live registers: the D-parameters 0x1000..0x101F of the
    // one-axis drives and 0x5000..0x501F, 0x5100..0x511F of the two-axis drive.
    static bool IsLiveRegister(uint32_t address);
    // A live register's value seconds after the start: a motor running a slow speed profile.
    static int16_t LiveValue(uint32_t address, double seconds);
    // Inputs and outputs seconds after the start: a few fixed on, one of each blinking.
    static uint16_t InputBits(double seconds);
    static uint16_t OutputBits(double seconds);

    // A standard-trigger recording fires this long after its configuration.
    static constexpr int kTriggerDelayMs = 300;
    // The live values are refreshed this often.
    static constexpr int kTickMs = 20;

private:
    void Run();
    void Tick(double seconds);

    DriveSim& m_drive;
    ScopeSim m_scope;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace sim
