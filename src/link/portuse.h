#pragma once
// What every user of the port shares: the lease a worker holds while it uses the port, and the
// wait between a request and its reply.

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

// Waits at least the given seconds on the monotonic clock, without spinning a core and without
// rounding up to a scheduler tick.
void BusyWait(double seconds);
