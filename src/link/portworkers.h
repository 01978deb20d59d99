#pragma once
// The workers that use the port: their leases, the stop of them all, and the wait helper.

// ---- Port users -----------------------------------------------------------------------------------

// A worker that uses the port holds a lease while it runs, so that a close of the port can first
// stop it and wait for it.
class CPortLease {
public:
    CPortLease();
    ~CPortLease();
    CPortLease(const CPortLease&) = delete;
    CPortLease& operator=(const CPortLease&) = delete;
};
int PortLeaseCount();
// Clears every busy flag and waits, at most timeoutMs, until no worker holds a lease (on the GUI
// thread the events go on meanwhile). True when none is left.
bool StopPortWorkers(int timeoutMs);

// ---- Waits ------------------------------------------------------------------------------------------

// Waits at least the given seconds on the monotonic clock, without spinning a core and without
// rounding up to a scheduler tick.
void BusyWait(double seconds);

