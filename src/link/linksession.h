#pragma once
// The link session: the one owner of the serial port, of the frames views hand over to the worker
// that holds the line, and of the busy state (which exchange holds the line). A feature claims the
// line here and sends through it; the busy flags of core/programstate.h are the session's mirrors,
// and the link state a run starts from is set here too.
#include "link/exchange.h"
#include "link/queuedframes.h"
#include "link/portuse.h"
#include "link/serialport.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

enum class BusyFlag;

// Who holds the line. Transfer and PositionRead share the exchange flag, Monitor is the monitor
// view's and the D-parameter monitors' flag.
enum class LineUser { None, Transfer, Scope, Monitor, IoMonitor, PositionRead };

// The scope run's marks as the link state mirrors them (the classic parser's, the acquisition's).
struct ScopeRunMarks {
    int configured = 0;
    int ackCode = 0;
    int16_t frameCount = 0;
    int16_t pointIndex = 0;
};

class LinkSession {
public:
    // The one session of the program.
    static LinkSession& Instance();

    LinkSession();
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    CSerialPort& Port() { return m_port; }
    QueuedFrameSlot& Frames() { return m_frames; }

    // ---- The busy state --------------------------------------------------------------------------

    static BusyFlag FlagOf(LineUser user);
    // The user holds the line from now (its busy flag is set).
    void Claim(LineUser user);
    // True while the user's busy flag is set.
    bool Holds(LineUser user) const;
    // The user that claimed the line last and still holds it; None when none does.
    LineUser Holder() const;
    // The user no longer holds the line: its flag is cleared and the workers that run for it are
    // told to stop. True when it held the line until now.
    bool Release(LineUser user);
    // What a failure stops.
    void Stop(const LineStops& stops);
    // The exchanges of the busy rule (parameter exchange, scope, monitor), and those with the I/O
    // monitor.
    void StopExchanges();
    void StopAll();
    // StopAll, then waits at most timeoutMs until no worker holds a port lease (on the GUI thread
    // the events go on meanwhile). True when none is left.
    bool StopAllAndWait(int timeoutMs);

    // A port worker's stop flag, set when its user is released or stopped while it runs.
    void Enrol(LineUser user, std::shared_ptr<std::atomic<bool>> stop);
    void Leave(const std::shared_ptr<std::atomic<bool>>& stop);

    // ---- The link state a run starts from ---------------------------------------------------------

    // Bad replies tolerated before the running exchange stops (g_ErrorLimit), and the run of bad
    // replies counted so far forgotten (g_ErrorCount).
    void LimitBadReplies(int limit);
    void ForgetBadReplies();
    // A run of entries starts: entry 0, the function code in flight, no reply pending.
    void StartEntries(uint8_t functionCode);
    // While set a bad 0x06 echo is neither logged nor counted (g_QuietWriteErrors).
    void SetQuietWrites(bool quiet);
    bool QuietWrites() const;
    // Position-control views open (g_PosCtrlActive).
    void SetPositionViewsOpen(bool open);
    // Every bad reply logged (g_LogCheckErrors).
    void SetLogBadReplies(bool log);
    // The drive's I/O bits as nothing has been read yet.
    void ForgetIoBits();
    // The rated values the scope scales with: the start-up's, or a value read from a rated register.
    void SetRatedDefaults();
    void TakeRatedValue(uint16_t reg, int16_t value);
    // The scope's inputs of the classic parser: the mode the settings select, the channels a record
    // holds; a run starts with its mode, channels and index step (nothing: the step before stays).
    void SetScopeMode(int mode);
    void SetScopeChannelCount(int channels);
    void StartScopeRun(int mode, int channels, std::optional<int> indexStep);
    // The scope run's marks mirrored into the link state.
    void MirrorScopeRun(const ScopeRunMarks& marks);

    // ---- One way to send ---------------------------------------------------------------------------

    // The one exchange: Send publishes the request's expectation and writes its frame; ReadReply
    // waits for the reply and returns what was found, having kept the link's bookkeeping and
    // applied the failure rule of the kind (see CSerialPort). Exchange is Send, a wait, ReadReply.
    void Send(const LinkRequest& request);
    ReplyMatch ReadReply(const ReplyExpectation& expect);
    ReplyMatch Exchange(const LinkRequest& request, double waitSeconds);

    // A failed exchange (the port hands its failures here): the stops, the progress end, and the
    // line in the output window, in the tab of the exchange it stops while that holds the line, and
    // the box.
    void Fail(const LinkFailure& failure);

    // ---- Frames handed over -------------------------------------------------------------------------

    // Sends every waiting frame by the drain rule (wait 0.02 s; axis mode 0 or 1 send it, 2 send it
    // and wait 0.02 s more, any other send nothing). Reads no reply. Returns the frames taken.
    int DrainQueuedFrames();
    // The scope's form between its polls: each frame sent whatever its axis mode after 0.02 s, and
    // 0.02 s more after the last. Returns the frames taken.
    int DrainQueuedFramesShort();
    // Drops the frames waiting (not the scope's tuning write).
    void DropQueuedFrames();

    // A frame a view writes without reading its reply (the tuning view): handed to the worker that
    // holds the line while the parameter exchange, the scope or a monitor runs (the I/O monitor
    // does not count), or sent now, frames a worker left behind first, between the pauses before
    // and after. pause(ms) takes the view's pauses; first is taken before the decision in either case.
    enum class HandOver { Queued, Sent };
    struct Pauses {
        int first = 0;
        int before = 0;
        int after = 0;
    };
    HandOver SendOrHandOver(const ModbusFrame& frame, int axisMode, const Pauses& pauses,
                            const std::function<void(int ms)>& pause);

private:
    // The output tab of the exchange the stops end (the one that holds the line), else fallbackTab.
    int TabOf(const LineStops& stops, int fallbackTab) const;
    // A worker that has been told to stop may still finish its last request: the port is its until
    // it has ended (at most 500 ms).
    void WaitForPortWorkers();

    CSerialPort m_port;
    QueuedFrameSlot m_frames;
    mutable std::mutex m_mutex;
    LineUser m_exchangeUser;  // which user holds the exchange flag (Transfer or PositionRead)
    LineUser m_lastClaim;
    struct Enrolment {
        LineUser user;
        std::shared_ptr<std::atomic<bool>> stop;
    };
    std::vector<Enrolment> m_enrolled;
};
