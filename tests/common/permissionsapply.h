#pragma once
// While it lives, file permissions hold for the calling thread also when the tests run as root:
// the capabilities that pass over them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER) are
// taken from the thread's effective set and given back at the end. A file made read-only is then
// read-only to the code under test.
#include <cstdint>

class PermissionsApply {
public:
    PermissionsApply();
    ~PermissionsApply();
    PermissionsApply(const PermissionsApply&) = delete;
    PermissionsApply& operator=(const PermissionsApply&) = delete;

    // False when the capabilities could not be read or changed (permissions may then not hold).
    bool Active() const { return m_active; }

private:
    bool m_active = false;
    bool m_changed = false;
    uint32_t m_effective[2] = {};
};
