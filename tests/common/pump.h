#pragma once
// Running the GUI thread's events in a test while a worker or a queued call does its part.
#include <functional>

// Runs the posted events and timers of the GUI thread, rounds times.
void PumpEvents(int rounds = 1);
// Runs the GUI thread's events until done() holds, at most timeoutMs; false when time ran out.
// Returns as soon as done() holds: the bound only matters when the test fails.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 30000);
// Runs the GUI thread's events for ms milliseconds.
void PumpFor(int ms);
