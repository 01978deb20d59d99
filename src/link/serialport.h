#pragma once
// The serial link core. Its rooms: the frame and CRC (link/frame.h), the link state
// (link/linkstate.h), the queued frames (link/queuedframes.h), the port leases and waits
// (link/portuse.h), the reply kinds and the search of one reply (link/exchange.h), the exchange of
// a request and its reply on the device (link/serialexchange.h), and the port object below. The
// link session (link/linksession.h) owns the port and its run state; the port workers
// (link/portworkers.h) claim the line from it.
#include "link/exchange.h"
#include "link/frame.h"
#include "link/linkstate.h"
#include "link/portuse.h"
#include "link/queuedframes.h"
#include "link/serialexchange.h"
#include "platform/serial/posixserial.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class LinkRunState;

// ---- The port --------------------------------------------------------------------------------------

class CSerialPort {
public:
    // state: the run state the exchange keeps its bad replies in (the link session's).
    explicit CSerialPort(LinkRunState& state);
    ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens and configures COM<port>. On a failed step the box names it and the port stays closed.
    bool OpenComPort(unsigned port, unsigned baud, char parity, unsigned dataBits, unsigned stopBits);
    // The port error box for a failed configuration step.
    void ShowPortError(const char* step, const QString& systemText);
    // Writes one frame. On a failed write the failure handler hears "写串口失败!" (every exchange stops).
    void SendFrame(const uint8_t* ptr, int len);
    void CloseComPort();
    // The reply parser as the link state describes the request in flight: ReadReply of that
    // expectation, a failure handed to the failure handler, then what the reply carries delivered
    // into the link state.
    void ReceiveReply();

    // One exchange. Send discards stale input, publishes the request's expectation into the link
    // state and writes the frame; a failed write comes back. ReadReply waits for the reply and
    // returns what was found, the failure of the kind's rule in it (not applied). Features exchange
    // through the link session, which owns the port and applies the failures.
    std::optional<LinkFailure> Send(const LinkRequest& request);
    ReplyMatch ReadReply(const ReplyExpectation& expect) { return m_exchange.ReadReply(*m_port, expect); }
    // Writes a frame whose reply nobody reads; a failed write comes back.
    std::optional<LinkFailure> Write(const uint8_t* ptr, int len);

    // Replies of the kinds that do not name their request (link/exchange.h, ReplyLedger) given up on
    // while owed, and replies that came beyond those owed. Each may have been taken, or may still
    // be taken, for another request's: a reader that sees one grow cannot vouch for what it read since.
    unsigned UnaccountedReplies() const { return m_exchange.UnaccountedReplies(); }
    unsigned SurplusReplies() const { return m_exchange.SurplusReplies(); }
    // Forgets every reply owed or given up on (a fresh program state).
    void ForgetOwedReplies() { m_exchange.ForgetOwedReplies(); }
    // Drops the input queued now; the replies in it pay those owed, the rest count as surplus.
    void DropStaleInput() { m_exchange.DropStaleInput(*m_port); }

    // True while the port is open (what worker loops test).
    bool IsOpen() const { return m_port->IsOpen(); }
    // The device hung up or went away since the port was opened: the link is lost.
    bool Gone() const { return m_port->Gone(); }
    // Counts the successful opens: a loss belongs to the open it was met on.
    unsigned OpenCount() const { return m_openCount.load(); }
    platform::LineSettings GetDeviceControlBlock() const { return m_port->Current(); }
    // Purges both queues (before a request whose reply will be parsed).
    void Purge() { m_port->Purge(); }
    // Drops whatever input is queued.
    void DiscardInput() { m_port->DiscardInput(); }

    // Puts device behind the port in place of the one there, which is closed and dropped; nullptr
    // puts a POSIX port back. Only while no worker uses the port (tests).
    void UseDevice(std::unique_ptr<platform::SerialDevice> device);

    // Where the classic calls (SendFrame, ReceiveReply) hand a failure (the session applies it).
    using FailureHandler = std::function<void(const LinkFailure& failure)>;
    void SetFailureHandler(FailureHandler handler) { m_onFailure = std::move(handler); }

    unsigned m_nPort = 0;  // port number of the last open attempt

private:
    void Fail(const std::optional<LinkFailure>& failure) const
    {
        if (failure && m_onFailure)
            m_onFailure(*failure);
    }

    LinkRunState& m_state;
    std::unique_ptr<platform::SerialDevice> m_port;
    CSerialExchange m_exchange;
    FailureHandler m_onFailure;
    std::atomic<bool> m_openFailed{false};  // the last open failed (sends then report a write error)
    std::atomic<unsigned> m_openCount{0};
};

// The port of the link session (link/linksession.h), the one instance.
extern CSerialPort& g_SerialPort;

// Puts the globals declared here back to their start values: the port (closed), the link state, the
// parser's outputs, the link session's run state and queue, and the scope data sink.
void ResetSerialPortGlobals();
