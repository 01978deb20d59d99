#pragma once
// The serial link core. Its rooms: the frame and CRC (link/frame.h), the link state
// (link/linkstate.h), the queued frames (link/queuedframes.h), the port leases and waits
// (link/portuse.h), the exchange of one request and its reply (link/exchange.h), and the port
// object below. The link session (link/linksession.h) owns the port; the port workers
// (link/portworkers.h) claim the line from it.
#include "link/exchange.h"
#include "link/frame.h"
#include "link/linkstate.h"
#include "link/portuse.h"
#include "link/queuedframes.h"
#include "platform/serial/posixserial.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// ---- The port --------------------------------------------------------------------------------------

constexpr int SERIAL_RX_CAPACITY = 84;

class CSerialPort {
public:
    CSerialPort();
    ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens and configures COM<port>. On a failed step the box names it and the port stays closed.
    bool OpenComPort(unsigned port, unsigned baud, char parity, unsigned dataBits, unsigned stopBits);
    // The port error box for a failed configuration step.
    void ShowPortError(const char* step, const QString& systemText);
    // Writes one frame. On a failed write: stops every exchange (all busy flags) and says "写串口失败!".
    void SendFrame(const uint8_t* ptr, int len);
    void CloseComPort();
    // The reply parser as the link state describes the request in flight: ReadReply of that
    // expectation, then what the reply carries delivered into the link state.
    void ReceiveReply();

    // One exchange. Send discards stale input, publishes the request's expectation into the link
    // state and writes the frame. ReadReply waits for the reply, lets the matcher search it and
    // keeps the link's bookkeeping (bad replies, limits, reply and scope marks); a failure of the
    // kind's rule goes to the failure handler and the match says what it stopped; what the reply
    // carries is left to the caller. Exchange is Send, a wait of waitSeconds, ReadReply. Features
    // send through the link session, which owns the port.
    void Send(const LinkRequest& request);
    ReplyMatch ReadReply(const ReplyExpectation& expect);
    ReplyMatch Exchange(const LinkRequest& request, double waitSeconds);

    // Replies of the kinds that do not name their request (link/exchange.h, ReplyLedger) given up on
    // while owed, and replies that came beyond those owed. Each may have been taken, or may still
    // be taken, for another request's: a reader that sees one grow cannot vouch for what it read since.
    unsigned UnaccountedReplies() const { return m_ledger.Unaccounted(); }
    unsigned SurplusReplies() const { return m_ledger.Surplus(); }

    // Forgets every reply owed or given up on (a fresh program state).
    void ForgetOwedReplies() { m_ledger.Forget(); }

    // Drops the input queued now; the replies in it pay those owed, the rest count as surplus.
    void DropStaleInput();

    // True while the port is open (what worker loops test).
    bool IsOpen() const { return m_port->IsOpen(); }
    platform::LineSettings GetDeviceControlBlock() const { return m_port->Current(); }
    // Purges both queues (before a request whose reply will be parsed).
    void Purge() { m_port->Purge(); }
    // Drops whatever input is queued.
    void DiscardInput() { m_port->DiscardInput(); }

    // Puts device behind the port in place of the one there, which is closed and dropped; nullptr
    // puts a POSIX port back. Only while no worker uses the port (tests).
    void UseDevice(std::unique_ptr<platform::SerialDevice> device);

    // Where a failed write or read goes (the session that owns the port applies it).
    using FailureHandler = std::function<void(const LinkFailure& failure)>;
    void SetFailureHandler(FailureHandler handler) { m_onFailure = std::move(handler); }
    void Fail(const LinkFailure& failure) const
    {
        if (m_onFailure)
            m_onFailure(failure);
    }

    unsigned m_nPort = 0;                   // port number of the last open attempt
    uint8_t m_RxBuffer[SERIAL_RX_CAPACITY];  // receive buffer of the parser; never more than 84 bytes

private:
    // Reads what the port has into m_RxBuffer[n..) until need bytes are there or the deadline
    // passes; false on a failed read.
    bool ReadUntil(int& n, int need, const ReplyExpectation& expect, int budgetMs);
    // After a read that left missing bytes still to come: waits out the line time of a few of them
    // (never past the earliest the last can arrive), so that a slow line is not read a byte a
    // wake-up.
    void PauseForBytes(int missing) const;
    // The reply to the latest request of a kind the ledger counts, among the n bytes read. While
    // fewer have come than are owed, the late ones are still on their way: it waits for them
    // (bounded), and every one that comes pays. The reply is this one's only when it came alone for
    // this request alone; several (late ones with it, more than owed) or fewer in the end: none is.
    ReplyMatch SettleCountedReply(const ReplyExpectation& expect, int& n);
    // Before a request of the kind while replies of that kind were given up on: they may still come
    // and would be taken for this one's. Drops what arrives until the line has been quiet for ten
    // reply waits (at most twenty in all); those replies are then taken as lost.
    void AwaitQuietLine(ReplyKind kind);

    std::unique_ptr<platform::SerialDevice> m_port;
    ReplyLedger m_ledger;
    FailureHandler m_onFailure;
    std::atomic<bool> m_openFailed{false};  // the last open failed (sends then report a write error)
};

// The port of the link session (link/linksession.h), the one instance.
extern CSerialPort& g_SerialPort;

// Puts the globals declared here back to their start values: the port (closed), the link state, the
// parser's outputs, the pending-frame slot (the scope's tuning write too) and the scope data sink.
void ResetSerialPortGlobals();
