#pragma once
// The clock the link's waits run on: the steady clock and real sleeps, unless a test installs
// a clock of its own (a virtual one, on which a wait costs no real time).
#include <chrono>

namespace platform {

using SteadyClock = std::chrono::steady_clock;

class WaitClock {
public:
    virtual ~WaitClock() = default;
    virtual SteadyClock::time_point Now() = 0;
    virtual void SleepFor(std::chrono::nanoseconds duration) = 0;
};

// The time now on the installed clock (the steady clock by default).
SteadyClock::time_point ClockNow();
// Sleeps for duration on the installed clock; the real one sleeps to an absolute monotonic
// time, so a signal does not lengthen the wait.
void ClockSleepFor(std::chrono::nanoseconds duration);

// Asks the kernel not to stretch this thread's sleeps (its timer slack to 1 ns): for threads
// whose waits are a few milliseconds.
void UseFineTimerSlack();

// Installs clock for every later wait; nullptr restores the real clock. Returns the clock
// installed before. Install only while no wait runs (tests).
WaitClock* SetWaitClock(WaitClock* clock);

} // namespace platform
