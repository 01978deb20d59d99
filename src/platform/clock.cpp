#include "platform/clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace platform {
namespace {
std::atomic<WaitClock*> g_clock{nullptr};
}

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
    struct timespec until {};
    clock_gettime(CLOCK_MONOTONIC, &until);
    const long long ns = duration.count();
    until.tv_sec += static_cast<time_t>(ns / 1000000000LL);
    until.tv_nsec += static_cast<long>(ns % 1000000000LL);
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

WaitClock* SetWaitClock(WaitClock* clock) { return g_clock.exchange(clock, std::memory_order_acq_rel); }

} // namespace platform
