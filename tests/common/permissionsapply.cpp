/*
 * Lets file permissions hold for a root test process. It reads the calling thread's capability
 * sets through raw capget and capset calls, saves both effective words, and clears the three
 * override capabilities from the first word. The destructor writes the saved effective words back,
 * but only when the constructor actually changed them.
 */
#include "common/permissionsapply.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool GetCaps(__user_cap_data_struct (&data)[2])
{
    // Version 3 uses two 32-bit data words, and pid 0 means the calling thread. All three
    // overrides are below 32, so they live in data[0].
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool SetCaps(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

constexpr uint32_t kOverrides =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

} // namespace

PermissionsApply::PermissionsApply()
{
    __user_cap_data_struct data[2] = {};
    if (!GetCaps(data))
        return;
    m_effective[0] = data[0].effective;
    m_effective[1] = data[1].effective;
    // With none of the overrides in effect, there is nothing to drop: the object is active, and
    // the destructor has nothing to restore.
    if ((data[0].effective & kOverrides) == 0) {
        m_active = true;
        return;
    }
    data[0].effective &= ~kOverrides;
    // If capset fails, m_active stays false, and the destructor skips the restore because nothing
    // was changed.
    m_changed = SetCaps(data);
    m_active = m_changed;
}

PermissionsApply::~PermissionsApply()
{
    if (!m_changed)
        return;
    __user_cap_data_struct data[2] = {};
    if (!GetCaps(data))
        return;
    // Only the effective words are put back; the permitted and inheritable words are read fresh,
    // as they are now.
    data[0].effective = m_effective[0];
    data[1].effective = m_effective[1];
    SetCaps(data);
}
