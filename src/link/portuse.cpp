/*
 * Counts the live port leases in one process-wide atomic, and waits by sleeping on the platform
 * clock.
 */
#include "link/portuse.h"

#include "platform/clock.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<int> g_portLeases{0};
}

CPortLease::CPortLease() { g_portLeases.fetch_add(1); }
CPortLease::~CPortLease() { g_portLeases.fetch_sub(1); }
int PortLeaseCount() { return g_portLeases.load(); }

void BusyWait(double seconds)
{
    // Also returns at once for NaN, not only for zero or a negative time.
    if (!(seconds > 0))
        return;
    platform::ClockSleepFor(std::chrono::nanoseconds(static_cast<long long>(seconds * 1e9 + 0.5)));
}
