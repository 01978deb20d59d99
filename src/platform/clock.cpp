#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <sys/prctl.h>

namespace platform {
namespace {
std::atomic<WaitClock*> g_clock{nullptr};

// The last part of a real wait spun instead of slept: at most this, and at most a tenth of the
// wait, so that a worker that mostly waits spends well under a tenth of a core on it.
constexpr long long kSpinNs = 100000;
constexpr long long kSpinShare = 10;

long long MonotonicNs()
{
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

inline void SpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
} // namespace

SteadyClock::time_point ClockNow()
{
    if (WaitClock* clock = g_clock.load(std::memory_order_acquire))
        return clock->Now();
    return SteadyClock::now();
}

void ClockSleepFor(std::chrono::nanoseconds duration)
{
    if (WaitClock* clock = g_clock.load(std::memory_order_acquire)) {
        clock->SleepFor(duration);
        return;
    }
    if (duration.count() <= 0)
        return;
    // Sleeps to a little before the end and spins the rest: a wake-up comes some tens of
    // microseconds late (on a virtual machine often near a hundred), and an exchange makes three
    // waits.
    const long long spin = std::min(kSpinNs, duration.count() / kSpinShare);
    const long long end = MonotonicNs() + duration.count();
    const long long wake = end - spin;
    if (duration.count() > spin) {
        struct timespec until {static_cast<time_t>(wake / 1000000000LL), static_cast<long>(wake % 1000000000LL)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
    }
    while (MonotonicNs() < end)
        SpinPause();
}

void UseFineTimerSlack() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

WaitClock* SetWaitClock(WaitClock* clock) { return g_clock.exchange(clock, std::memory_order_acq_rel); }

} // namespace platform
