#pragma once
// The serial link core: the one port object, the frame envelope and CRC, the link state that
// senders and the reply parser share, the pending-frame slot, and the wait helper.
//
// Frame envelope, requests and replies alike:
//   [0] station  [1] function code  [2..n-3] body, high byte first  [n-2] CRC low  [n-1] CRC high
#include "core/messageids.h"
#include "core/progressstate.h"  // g_ProgressCount, g_ProgressMax
#include "platform/serial/posixserial.h"

#include <QObject>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

// ---- CRC ---------------------------------------------------------------------------------------

// CRC-16/MODBUS (initial 0xFFFF, reflected polynomial 0xA001, no final XOR). On the line the low
// byte goes first.
uint16_t CalcCRC16(const uint8_t* ptr, int count);

// Appends the CRC of frame[0..bodyLength) at frame[bodyLength], low byte first; returns the length.
int AppendCRC16(uint8_t* frame, int bodyLength);

// ---- Link state --------------------------------------------------------------------------------

extern std::atomic<int> g_LinkType;           // 0 serial, 1 Ethernet
extern std::atomic<int> g_SerialConnected;    // 1 while the COM port is open
extern std::atomic<int> g_EthernetConnected;  // 1 while the TCP link is up
extern std::atomic<int> g_ComPortNumber;      // 1..50
extern std::atomic<int> g_StationNumber;      // station address in byte 0 of every request
extern std::atomic<int> g_BaudRate;           // bits per second

// Written by the sending thread before it sends, read by the parser on that thread.
extern std::atomic<uint8_t> g_LastFunctionCode;  // function code of the request in flight
extern uint8_t g_ExpectedReply[8];               // 0x06: the whole request; 0x03: station, 0x03, count
extern std::atomic<uint16_t> g_ReadRegister;     // register of a 0x03 request in flight
extern uint8_t g_ScopeExpectedHeader[4];         // what a 0x41/0x42 reply must repeat
extern uint8_t g_MonitorExpectedHeader[2];       // station and function of a 0x01/0x02 request

extern std::atomic<int> g_ReplyPending;       // 1 from each send until a matching 0x03/0x06/0x41 reply
extern std::atomic<int> g_ErrorCount;         // bad replies in a row
extern std::atomic<int16_t> g_ErrorLimit;     // bad replies tolerated; 0 until a feature sets it
extern std::atomic<int> g_QuietWriteErrors;   // 1: a bad 0x06 echo is neither logged nor counted
extern std::atomic<int> g_PosCtrlActive;      // 1 while a position-control view exists

// ---- What the parser delivers ------------------------------------------------------------------

extern std::atomic<int> g_ParamEntryIndex;    // +1 per matching 0x03/0x06 reply
extern std::atomic<int16_t> g_MonitorValue;   // 0x03 value while a monitor runs
extern std::atomic<int16_t> g_LastReadValue;  // 0x03 value otherwise
extern std::atomic<int16_t> g_RatedSpeed;     // rpm, from register 1 (0x2000/0x3000)
extern std::atomic<double> g_RatedCurrent;    // amperes, from register 5 (0x2002/0x3002) / 100
extern std::atomic<uint8_t> g_IoOutputs;      // bit i = Output(i+1), from 0x01 replies
extern std::atomic<uint8_t> g_IoInputs;       // bit i = Input(i+1), from 0x02 replies
int IoOutput(int index);                      // 0..3 -> 0 or 1
int IoInput(int index);                       // 0..7 -> 0 or 1

// Scope samples: written by the parser on the acquisition thread and handed on as copies.
extern int16_t g_ScopeSamples[4];
extern int16_t g_ContinuousSamples[8];
extern std::atomic<int> g_ScopeFrameFound;    // the last 0x42 call matched a reply (data or no-data)
extern std::atomic<int> g_ScopeNoData;        // the last single-mode 0x42 call met the 0x44 reply
extern std::atomic<int16_t> g_ScopeFrameCount;
extern std::atomic<int16_t> g_ScopePointIndex;
extern std::atomic<int> g_ScopeAckCode;       // byte 1 of the last 0x41 candidate: 1 0x41, 0 0x43
extern std::atomic<int> g_ScopeConfigured;    // after a matching 0x41 reply: 1 accepted, 0 refused

// Parser inputs owned by the scope and the settings.
extern std::atomic<int> g_ScopeMode;           // 0 single, 1 continuous
extern std::atomic<int> g_ScopeChannelCount;   // 1..4
extern std::atomic<int16_t> g_ScopeIndexStep;
extern std::atomic<int> g_LogCheckErrors;      // 1: a line for every bad reply

// The reply wait: at most this many milliseconds plus the line time of the expected reply.
// One place; tests may shorten it.
extern std::atomic<int> g_ReplyWaitBudgetMs;
constexpr int REPLY_WAIT_BUDGET_DEFAULT_MS = 200;

// ---- Deliveries ---------------------------------------------------------------------------------

// Where the parser's values go. Signals are emitted on the parser's thread; receivers on the GUI
// thread get them queued, carrying their data.
class CLinkEvents : public QObject {
    Q_OBJECT
public:
    static CLinkEvents* Instance();

signals:
    // A matching 0x03 reply outside the monitors (the parameter editor's value message):
    // value sign-extended, entryIndex = g_ParamEntryIndex before it advanced.
    void paramValueRead(int value, int entryIndex);
    // A scope sample set: count 4 (single mode) or 8 (continuous mode); pointIndex before it advanced.
    void scopeData(std::array<int16_t, 8> samples, int count, int pointIndex);
    // A value reply of the Ethernet link (the LK strip chart's value).
    void tcpValueRead(int value);
};


// The scope acquisition can take sample sets on its own thread, at once, instead of through
// CLinkEvents::scopeData. An empty function restores the signal.
using ScopeDataSink = std::function<void(const int16_t* samples, int count, int pointIndex)>;
void SetScopeDataSink(ScopeDataSink sink);

// ---- Pending-frame slot ---------------------------------------------------------------------------

// Frames that a view hands to the worker that owns the port: a small guarded queue, so a frame is
// never sent torn and never lost. A newer frame replaces an older one only when it writes the same
// target (station, function, register(s), axis mode); frames for other targets wait in order.
class QueuedFrameSlot {
public:
    struct Frame {
        uint8_t bytes[12] = {};
        int16_t length = 0;    // 8 or 12
        int16_t axisMode = 0;  // 0 axis A, 1 axis B, 2 both axes
    };

    // Queues a frame. A frame not yet sent for the same target is replaced where it stands.
    void Put(const uint8_t* frame, int length, int axisMode);
    // True while at least one frame waits.
    bool IsPending() const;
    // Takes the oldest frame out; false when none waits.
    bool Take(Frame& out);
    // Drops every waiting frame.
    void Clear();
    // Number of frames waiting.
    int Count() const;
    // The waiting frames, oldest first (a copy).
    std::vector<Frame> Frames() const;

    // True when both frames write the same target.
    static bool SameTarget(const Frame& a, const Frame& b);

private:
    mutable std::mutex m_mutex;
    std::deque<Frame> m_frames;
};
extern QueuedFrameSlot g_QueuedFrame;

// Sends every waiting frame, oldest first, each by the drain rule: wait 0.02 s; axis mode 0 or 1
// send it, mode 2 send it and wait 0.02 s more, any other mode send nothing. Reads no reply.
// Returns the number of frames taken (0: nothing waited, no wait either).
int DrainQueuedFrame();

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
    // Writes one frame. On a failed write: stops the parameter exchange and says "写串口失败!".
    void SendFrame(const uint8_t* ptr, int len);
    void CloseComPort();
    // The reply parser: reads and checks the reply to the request in flight.
    void ReceiveReply();

    // True while the port is open (what worker loops test).
    bool IsOpen() const { return m_port.IsOpen(); }
    platform::LineSettings GetDeviceControlBlock() const { return m_port.Current(); }
    // Purges both queues (before a request whose reply will be parsed).
    void Purge() { m_port.Purge(); }

    unsigned m_nPort = 0;                   // port number of the last open attempt
    uint8_t m_RxBuffer[SERIAL_RX_CAPACITY];  // receive buffer of the parser; never more than 84 bytes

private:
    platform::PosixSerialPort m_port;
    std::atomic<bool> m_openFailed{false};  // the last open failed (sends then report a write error)
};

extern CSerialPort g_SerialPort;

// Puts the globals declared here back to their start values: the port (closed), the link state, the
// parser's outputs, the pending-frame slot and the scope data sink.
void ResetSerialPortGlobals();
