#pragma once
// The link session: the one owner of the serial port, of the link's run state (which user holds
// the line, the bad replies counted), of the frames views hand over to the worker that holds the
// line, and of the failures the line meets. A feature claims the line here and exchanges through
// it; the busy flags of core/programstate.h and the run-state globals of link/linkstate.h are the
// session's mirrors.
#include "link/exchange.h"
#include "link/portuse.h"
#include "link/queuedframes.h"
#include "link/runstate.h"
#include "link/serialport.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QWidget;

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
    LinkRunState& RunState() { return m_state; }

    // ---- The busy state --------------------------------------------------------------------------

    static BusyFlag FlagOf(LineUser user);
    // The user holds the line from now (its busy flag is set).
    void Claim(LineUser user);
    // True while the user's busy flag is set.
    bool Holds(LineUser user) const;
    // The flag a window watches to see the user let go (the progress window).
    const std::atomic<int>& HeldFlag(LineUser user) const { return m_state.HeldFlag(FlagOf(user)); }
    // The user that claimed the line last and still holds it; None when none does.
    LineUser Holder() const;
    // The parameter exchange, the scope or a monitor holds the line (the I/O monitor does not count).
    bool AnyExchangeRunning() const { return m_state.AnyExchangeHeld(); }
    // The user no longer holds the line: its flag is cleared and the workers that run for it are
    // told to stop. True when it held the line until now. With no worker left on the line, what
    // was handed over goes out now.
    bool Release(LineUser user);
    // What a failure stops.
    void Stop(const LineStops& stops);
    // The user's line was last let go by a failure (its kind's rule, a failed read or write, the
    // lost line), not by a stop; a claim forgets it.
    bool StoppedByFailure(LineUser user) const;
    // The exchanges of the busy rule (parameter exchange, scope, monitor), and those with the I/O
    // monitor.
    void StopExchanges();
    void StopAll();
    // StopAll, then waits at most timeoutMs until no worker holds a port lease (on the GUI thread
    // the events go on meanwhile). True when none is left.
    bool StopAllAndWait(int timeoutMs);

    // A port worker on the line: its stop flag, set when its user is released or stopped while it
    // runs. Leave is its last step on the line: the last worker to leave sends what was handed
    // over to it before it lets go.
    void Enrol(LineUser user, std::shared_ptr<std::atomic<bool>> stop);
    void Leave(const std::shared_ptr<std::atomic<bool>>& stop);
    // A port worker is on the line now.
    bool WorkerOnLine() const;

    // ---- The run state a feature starts from ------------------------------------------------------

    // Bad replies tolerated before the running exchange stops (g_ErrorLimit), and the run of bad
    // replies counted so far forgotten (g_ErrorCount).
    void LimitBadReplies(int limit) { m_state.LimitBadReplies(limit); }
    void ForgetBadReplies() { m_state.ForgetBadReplies(); }
    int BadReplies() const { return m_state.BadReplies(); }
    // A run of entries starts: entry 0, the function code in flight, no reply pending.
    void StartEntries(uint8_t functionCode);
    // While set a bad 0x06 echo is neither logged nor counted (g_QuietWriteErrors).
    void SetQuietWrites(bool quiet) { m_state.SetQuietWrites(quiet); }
    bool QuietWrites() const { return m_state.QuietWrites(); }
    // Position-control views open (g_PosCtrlActive).
    void SetPositionViewsOpen(bool open) { m_state.SetPositionViewsOpen(open); }
    // Every bad reply logged (g_LogCheckErrors).
    void SetLogBadReplies(bool log);
    // The drive's I/O bits as nothing has been read yet.
    void ForgetIoBits();
    // The rated values the scope scales with: the start-up's.
    void SetRatedDefaults();
    // The scope's inputs of the classic parser: the mode the settings select, the channels a record
    // holds; a run starts with its mode, channels and index step (nothing: the step before stays).
    void SetScopeMode(int mode);
    void SetScopeChannelCount(int channels);
    void StartScopeRun(int mode, int channels, std::optional<int> indexStep);
    // The scope run's marks mirrored into the link state.
    void MirrorScopeRun(const ScopeRunMarks& marks);

    // ---- The exchange ------------------------------------------------------------------------------

    // Sends the request, waits waitSeconds and reads its reply; frames handed over go out first.
    // A failure (a failed write or read, the bad-reply limit) is applied on the way out (the stops,
    // the progress end, the line in the tab of the exchange it stops, the box; a lost link once)
    // and comes back in the match. ReadOnly publishes the request's expectation without writing the
    // frame (the scope over a link that cannot send).
    enum class Sending { Write, ReadOnly };
    ReplyMatch Exchange(const LinkRequest& request, double waitSeconds, Sending sending = Sending::Write);

    // A failed exchange: the stops, the progress end, and the line in the output window, in the tab
    // of the exchange it stops while that holds the line, and the box. A lost link is said once: the
    // first failure it causes on an open port says so, every exchange stops, the frames waiting are
    // dropped and CLinkEvents::serialLinkLost tells the program; what fails after it on that open
    // port is silent.
    void Fail(const LinkFailure& failure);
    // The text of a lost link whose failure has none of its own.
    static QString LostLinkText();

    // ---- Frames handed over -------------------------------------------------------------------------

    // A frame a view writes without reading its reply (the tuning view): handed to the worker on
    // the line, which sends it before its next exchange or when it lets go, or sent now between
    // the pauses before and after (frames still waiting first). pause(ms) takes the view's pauses;
    // first is taken before the decision in either case.
    enum class HandOver { Queued, Sent };
    struct Pauses {
        int first = 0;
        int before = 0;
        int after = 0;
    };
    HandOver SendOrHandOver(const ModbusFrame& frame, int axisMode, const Pauses& pauses,
                            const std::function<void(int ms)>& pause);
    // The scope's online tuning write: handed to the worker on the line, which reads its echo, or
    // exchanged now. A newer one replaces one not yet sent.
    HandOver WriteOrHandOver(const ModbusFrame& frame);
    // Drops the frames waiting, with a line in output tab 1 when there were any (a disconnect, a
    // change of the drive or the port). Returns how many were dropped.
    int DropHandedOver();

    // The run state, the claims and a lost link said forgotten (a fresh program state).
    void ResetRunState();

private:
    // Fail for each, in order.
    void FailAll(const std::vector<LinkFailure>& failures);
    // The failure stops: the flags it clears are marked as stopped by a failure.
    void FailStops(const LineStops& stops);
    // Sends every waiting frame, oldest first, the line held: a frame sent without reading by the
    // drain rule (wait 0.02 s; axis mode 0 or 1 send it, 2 send it and wait 0.02 s more, any other
    // send nothing), a tuning write with its echo read, and 0.02 s more after the last. On a port
    // that is not open they are dropped. What fails is returned, not applied.
    std::vector<LinkFailure> SendHandedOver();
    // The exchange itself, the line held; the failure is in the match, not applied.
    ReplyMatch ExchangeHeld(const LinkRequest& request, double waitSeconds, Sending sending);
    // Sends what waits on a line no worker is on (the line taken here), and applies what failed.
    void SendHandedOverNow();
    // The output tab of the exchange the stops end (the one that holds the line), else fallbackTab.
    int TabOf(const LineStops& stops, int fallbackTab) const;

    LinkRunState m_state;
    CSerialPort m_port;
    QueuedFrameSlot m_frames;
    // One exchange at a time on the line (a request and its reply, or a drain).
    std::mutex m_lineMutex;
    mutable std::mutex m_mutex;
    LineUser m_exchangeUser;  // which user holds the exchange flag (Transfer or PositionRead)
    LineUser m_lastClaim;
    struct Enrolment {
        LineUser user;
        std::shared_ptr<std::atomic<bool>> stop;
    };
    std::vector<Enrolment> m_enrolled;
    // The open of the port on which a lost link was said (OpenCount); none yet.
    std::optional<unsigned> m_lostOnOpen;
};

// The busy rule's test: true while the parameter exchange, the scope or a monitor runs.
bool AnyExchangeRunning();

// The busy rule of every command that would start an exchange, switch the work view, connect or
// disconnect: while AnyExchangeRunning(), shows "请先暂停数据交换线程！" and returns true (the
// caller then does nothing else); otherwise returns false. The box belongs to owner (nullptr: the
// active window).
bool RefuseIfBusy(QWidget* owner = nullptr);
