#pragma once
// The poll worker of the monitors (the monitor view, the D-parameter monitor and the I/O monitor),
// and the poll steps they share.
//
// A poll worker is a port worker (CPortWorker: it owns the thread, holds the port lease while it
// runs, is joined and never let go) whose body polls while the port is open and it has not been
// told to stop, and gives the line back itself however it ends. A start waits for the worker of the previous
// run; the owner stops and joins it before the owner goes. The worker never touches a widget: what
// it reads goes to the GUI thread as queued calls carrying the data, marked with its run number.
#include "link/linksession.h"
#include "link/portworkers.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

class CPollWorker {
public:
    // user: who the worker holds the line for (the monitors, the I/O monitor).
    explicit CPollWorker(LineUser user) : m_worker(user) {}

    // How a run ended: told to stop (a stop, a pause, a disconnect), stopped by a failure (the
    // reply limit, a failed read or write, the lost line), or the port closed under it.
    enum class RunEnd { Stopped, Failed, PortClosed };
    // One run, on the worker thread. poll returns once KeepPolling() fails (or earlier). ended runs
    // after the worker has given the line back.
    struct Body {
        std::function<void(int run)> poll;
        std::function<void(int run, RunEnd end)> ended;
    };
    // Waits for the worker of the previous run, claims the line and starts a new run. False when
    // the thread cannot be created (the line is given back then) or the previous run does not end.
    bool Start(Body body);
    // Tells this worker to stop while it runs, and joins it.
    void Stop() { m_worker.Stop(CPortWorker::kJoinGuardMs); }
    // Tells this worker to stop while it runs, without waiting.
    void RequestStop()
    {
        if (m_worker.Running())
            m_worker.RequestStop();
    }
    // Joins a worker that has been told to stop or has ended (returns at once when there is none).
    void Join() { m_worker.Wait(CPortWorker::kJoinGuardMs); }

    // From the start until the run has ended.
    bool IsRunning() const { return m_worker.Running(); }
    // The number of the latest run (GUI thread); deliveries of earlier runs are stale.
    int Run() const { return m_nRun; }
    // What the poll loops test: the port is open and the worker has not been told to stop.
    bool KeepPolling() const { return m_worker.KeepRunning(); }
    // It has been told to stop (or its busy flag cleared).
    bool StopRequested() const { return m_worker.StopRequested(); }

private:
    CPortWorker m_worker;
    int m_nRun = 0;
};

namespace tools {

// The text of a value whose read failed.
inline QString FailedReadText() { return QStringLiteral("----"); }

// A pause of a poll loop.
void PauseMs(int ms);

// The end of a monitor's run that set the quiet-write-errors flag: the flag goes back to quietBefore.
void EndQuietRun(bool quietBefore);

// One read of one register (0x03): the request exchanged, its reply read after pauseMs. The value when the
// drive answered this request, nullopt otherwise, also when the reply cannot be told to be its own
// (the exchange found it ambiguous). The value is the monitors' value (g_MonitorValue) only while
// the worker has not been told to stop: a stop in between makes it none.
std::optional<int16_t> PollRegister(const LinkRequest& request, int pauseMs, const CPollWorker& worker);

// The drive's digital I/O as a poller sees it: the bits of the last good replies, and whether the
// latest read of each failed.
struct IoPoll {
    uint8_t inputs = 0;   // bit i: Input(i+1)
    uint8_t outputs = 0;  // bit i: Output(i+1), bits 0..3
    bool inputsFailed = false;
    bool outputsFailed = false;
};
// One poll of the inputs (0x02) and then of the outputs (0x01), each sent, followed by pauseMs and
// read. A failed read leaves its bits as they were. False when the worker was told to stop (or the
// port closed) between the two reads: the poll is incomplete then.
bool PollIo(uint8_t station, int pauseMs, IoPoll& io, const CPollWorker& worker);

// The link test of the monitor dialogs' start: true on a connected serial link. Otherwise the
// refusal goes to output tab 1 (brought to the front): a serial link that is not connected, or an
// Ethernet link that is not connected; a connected Ethernet link is refused without a word.
bool MonitorLinkReady();

} // namespace tools
