#pragma once
// The link state that senders and the reply parser share, and where the parser's values go.
#include "core/messageids.h"
#include "core/progressstate.h"  // g_ProgressCount, g_ProgressMax

#include <QObject>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

// ---- Link state --------------------------------------------------------------------------------
// What features set of it they set through the link session (link/linksession.h), which owns it.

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
// Mirrors of the link session's run state (link/runstate.h), written only there.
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

// Parser inputs owned by the scope and the settings, set through the link session.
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
    // The serial device hung up or went away while it was in use (said once a loss): the link is
    // down, every exchange on it has been stopped.
    void serialLinkLost();
};


// The one place that writes the delivered values into the link state (the parser's classic path
// and the workers that apply an exchange's outcome themselves both go through these).
enum class ReplyKind;
struct ReplyMatch;
void MirrorParamAdvance();                       // g_ParamEntryIndex +1, g_ProgressCount +1
void MirrorMonitorValue(int16_t value);          // g_MonitorValue
// The rated speed of register 1 (two-axis 0x2000, 0x3000) or the rated current of register 5
// (0x2002, 0x3002), a hundredth of an ampere; any other register leaves both.
void TakeRatedValue(uint16_t reg, int16_t value);
// paramValueRead, g_LastReadValue and the rated value of the register (TakeRatedValue).
void DeliverReadValue(int16_t value, int entryIndex, uint16_t reg);
void MirrorIoBits(ReplyKind kind, uint8_t bits);  // g_IoOutputs / g_IoInputs
// A scope data reply of the classic parser: the samples to the sink and the frame count, point
// index and progress.
void DeliverScopeReply(ReplyKind kind, const ReplyMatch& match, int channels);

// Where the classic parser's scope sample sets go (ReceiveReply; the acquisition takes its sets
// from the match): an empty function restores CLinkEvents::scopeData.
using ScopeDataSink = std::function<void(const int16_t* samples, int count, int pointIndex)>;
void SetScopeDataSink(ScopeDataSink sink);

