#include "demodrive.h"

#include <chrono>
#include <cmath>
#include <map>

namespace sim {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Rows per block of the two-axis drive's tables: F parameters from 0x2000 (axis 1) and 0x3000
// (axis 2), P parameters from 0x4000; block b starts at base + b * 0x100.
constexpr int kFBlockSizes[] = {9, 29, 16, 42, 47, 14, 256};
constexpr int kPBlockSizes[] = {4, 8, 8, 4, 12, 14, 13};
constexpr uint32_t kCommonCount = 560;

bool InBlocks(uint32_t address, uint32_t base, const int* sizes, int blocks)
{
    if (address < base || address >= base + 0x100u * static_cast<uint32_t>(blocks))
        return false;
    const uint32_t block = (address - base) >> 8;
    return (address & 0xFF) < static_cast<uint32_t>(sizes[block]);
}

// Registers whose meaning the program fixes, with the values of a tuned drive (all within the
// limits of the seed database). 0 for the control registers: a drive starts disabled, still
// and unlocked.
const std::map<uint32_t, uint16_t>& KnownValues()
{
    static const std::map<uint32_t, uint16_t> values = [] {
        std::map<uint32_t, uint16_t> v = {
            {0x01, 3000}, // rated speed, rpm
            {0x05, 480},  // rated current, 0.01 A
            {0x09, 250},  // inertia ratio
            {0x12, 450},  // speed loop Kp
            {0x13, 200},  // speed loop Ki
            {0x15, 180},  // current loop Kp
            {0x16, 90},   // current loop Ki
            {0x17, 3200}, // position loop Kp
            {0x33, 0},    // speed command
            {0x38, 0},    // servo enable
            {0x3F, 0},    // write guard
            {0x99, 0},    // save-on-power-off flag
            {0x450A, 0},  // save-on-power-off flag, P parameters
            {0x4600, 0},  // write guard, P parameters
        };
        // The two axes carry different motors, so that a mix-up shows.
        const struct { uint32_t base; uint16_t speed, current; } axes[] = {{0x2000, 3000, 480}, {0x3000, 2000, 650}};
        for (const auto& a : axes) {
            v[a.base + 0x000] = a.speed;
            v[a.base + 0x002] = a.current;
            v[a.base + 0x100] = 0;   // servo enable
            v[a.base + 0x119] = 0;   // write guard
            v[a.base + 0x200] = 40;  // position loop Kp
            v[a.base + 0x300] = 250; // speed loop Kp
            v[a.base + 0x301] = 60;  // speed loop Ki
            v[a.base + 0x310] = 300; // inertia ratio
            v[a.base + 0x318] = 0;   // speed command
            v[a.base + 0x400] = 150; // current loop Kp
            v[a.base + 0x401] = 12;  // current loop Ki
        }
        return v;
    }();
    return values;
}

// The speed profile every live value follows: a sine of 8 s, 1500 rpm peak (axis 2: 900 rpm).
double SpeedRef(double t, double peak) { return peak * std::sin(2.0 * kPi * t / 8.0); }

int16_t Clamp16(double v)
{
    const double r = std::lround(v);
    return static_cast<int16_t>(r > 32767 ? 32767 : r < -32768 ? -32768 : r);
}

} // namespace

DemoDrive::DemoDrive(DriveSim& drive) : m_drive(drive), m_scope(drive)
{
    for (uint32_t a = 0; a < DriveSim::kRegisterCount; ++a)
        if (const uint16_t v = ParameterValue(a))
            m_drive.SetRegister(a, v);
    Tick(0.0);
    m_thread = std::thread([this] { Run(); });
}

DemoDrive::~DemoDrive()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

uint16_t DemoDrive::ParameterValue(uint32_t address)
{
    const bool parameter = address < kCommonCount || InBlocks(address, 0x2000, kFBlockSizes, 7) ||
                           InBlocks(address, 0x3000, kFBlockSizes, 7) || InBlocks(address, 0x4000, kPBlockSizes, 7);
    if (!parameter)
        return 0;
    const auto& known = KnownValues();
    if (const auto it = known.find(address); it != known.end())
        return it->second;
    // Any other parameter: a steady value from 1 to 999 that differs from register to register.
    const uint32_t h = (address * 2654435761u) >> 16;
    return static_cast<uint16_t>(1 + h % 999);
}

bool DemoDrive::IsLiveRegister(uint32_t address)
{
    const uint32_t block = address & ~0xFFu;
    return (block == 0x1000 || block == 0x5000 || block == 0x5100) && (address & 0xFF) < 0x20;
}

int16_t DemoDrive::LiveValue(uint32_t address, double t)
{
    if (!IsLiveRegister(address))
        return 0;
    const bool axis2 = (address & ~0xFFu) == 0x5100;
    const double peak = axis2 ? 900.0 : 1500.0;
    const double ref = SpeedRef(t, peak);
    const double accel = peak * 2.0 * kPi / 8.0 * std::cos(2.0 * kPi * t / 8.0);  // rpm/s
    const double torque = 0.8 * accel + (ref >= 0 ? 40.0 : -40.0);                 // 0.1 % rated
    const int n = static_cast<int>(address & 0xFF);
    switch (n) {
    case 0x00: return Clamp16(SpeedRef(t - 0.03, peak) + 4.0 * std::sin(2.0 * kPi * 37.0 * t)); // speed, rpm
    case 0x01: return Clamp16(ref);                                                              // speed reference
    case 0x02: return Clamp16(torque);                                                           // torque
    case 0x03: return Clamp16(std::fabs(torque) * (axis2 ? 6.5 : 4.8) / 10.0);                   // current, 0.01 A
    case 0x04: return Clamp16(3110.0 + 25.0 * std::sin(2.0 * kPi * 1.3 * t) - std::fabs(torque) / 20.0); // bus, 0.1 V
    case 0x05:
    case 0x06: {
        // Position feedback and command, 10000 pulses per turn, low 16 bits.
        const double turns = peak * 8.0 / (2.0 * kPi * 60.0) * (1.0 - std::cos(2.0 * kPi * t / 8.0));
        const double lead = n == 0x06 ? 0.002 * peak : 0.0;
        return static_cast<int16_t>(static_cast<uint16_t>(static_cast<long long>(std::llround(turns * 10000.0 + lead)) & 0xFFFF));
    }
    case 0x07: return Clamp16(0.002 * ref);                                                      // following error
    case 0x09: return Clamp16(385.0 + 20.0 * std::sin(2.0 * kPi * t / 60.0));                     // temperature, 0.1 °C
    case 0x0A: return Clamp16(std::fabs(torque) / 10.0);                                         // load rate, %
    case 0x0B: return Clamp16(ref * torque / 1000.0);                                            // power, W
    case 0x12: return Clamp16(2000.0 * std::sin(2.0 * kPi * t / 5.0));                           // analogue input, mV
    default: return Clamp16((100.0 + 10.0 * n) * std::sin(2.0 * kPi * t / (3.0 + 0.37 * n)));
    }
}

uint16_t DemoDrive::InputBits(double t)
{
    // Input1 (servo on) and Input3 on; Input6 blinks once a second.
    const bool blink = std::fmod(t, 1.0) < 0.5;
    return static_cast<uint16_t>(0x05 | (blink ? 0x20 : 0));
}

uint16_t DemoDrive::OutputBits(double t)
{
    // Output1 (ready) on; Output3 blinks every two seconds.
    const bool blink = std::fmod(t, 2.0) < 1.0;
    return static_cast<uint16_t>(0x01 | (blink ? 0x04 : 0));
}

void DemoDrive::Tick(double t)
{
    for (uint32_t block : {0x1000u, 0x5000u, 0x5100u})
        for (uint32_t n = 0; n < 0x20; ++n)
            m_drive.SetRegister(block + n, static_cast<uint16_t>(LiveValue(block + n, t)));
    m_drive.SetInputs(InputBits(t));
    m_drive.SetOutputs(OutputBits(t));
}

void DemoDrive::Run()
{
    using clock = std::chrono::steady_clock;
    const clock::time_point start = clock::now();
    int configs = m_scope.ConfigCount();
    clock::time_point configuredAt = start;
    bool triggerDue = false;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_cv.wait_for(lock, std::chrono::milliseconds(kTickMs), [this] { return m_stop; })) {
        const clock::time_point now = clock::now();
        Tick(std::chrono::duration<double>(now - start).count());
        // A recording waiting for its trigger sees the drive's signal cross the level a little later.
        if (const int c = m_scope.ConfigCount(); c != configs) {
            configs = c;
            configuredAt = now;
            triggerDue = true;
        }
        if (triggerDue && now - configuredAt >= std::chrono::milliseconds(kTriggerDelayMs)) {
            m_scope.Trigger();
            triggerDue = false;
        }
    }
}

} // namespace sim
