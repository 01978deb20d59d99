#pragma once
// The drive's write guard: every parameter write is framed by an unlock code written to the
// guard register before the parameters and a lock code after them; the two-axis drive's P table
// has a pair of its own. The codes live here and nowhere else.
//
// They are read from the profile (section "WriteGuard", keys "Unlock", "Lock", "PUnlock",
// "PLock"; decimal or 0x-prefixed hexadecimal, 0..65535). A key that is missing or not such a
// number gives the built-in code.
#include <cstdint>

struct WriteGuardCodes {
    uint16_t unlock;
    uint16_t lock;
    uint16_t pUnlock;
    uint16_t pLock;
};

constexpr WriteGuardCodes WRITE_GUARD_DEFAULT_CODES{0x5AA5, 0xA55A, 0x6BB6, 0xB66B};

// Guard registers and save-flag registers.
constexpr uint16_t WRITE_GUARD_REGISTER = 0x3F;         // single-axis drives
constexpr uint16_t WRITE_GUARD_REGISTER_F1 = 0x2119;    // two-axis drive, axis 1
constexpr uint16_t WRITE_GUARD_REGISTER_F2 = 0x3119;    // two-axis drive, axis 2
constexpr uint16_t WRITE_GUARD_REGISTER_P = 0x4600;     // two-axis drive, P parameters
constexpr uint16_t SAVE_FLAG_REGISTER = 0x99;           // single-axis: 0 before, 1 after
constexpr uint16_t SAVE_FLAG_REGISTER_TWO_AXIS = 0x450A; // two-axis: 1 before, 0 after

// The codes in force: the profile's, else the built-in ones. GUI thread.
WriteGuardCodes CurrentWriteGuardCodes();
