/*
 * Defines the link-state globals that senders and the reply parser share, and the functions that
 * write parser results into them. Read values go out as CLinkEvents::paramValueRead, then into
 * g_LastReadValue and the rated values. Scope sample sets go to an installed sink, or else as a
 * copied CLinkEvents::scopeData signal. Each scope delivery passes the point index as it was
 * before advancing it.
 */
#include "link/linkstate.h"

#include "link/exchange.h"
#include "platform/handoff.h"

#include <QCoreApplication>
#include <algorithm>
#include <mutex>

// ---- Link state ----------------------------------------------------------------------------------

std::atomic<int> g_LinkType{0};
std::atomic<int> g_SerialConnected{0};
std::atomic<int> g_EthernetConnected{0};
std::atomic<int> g_ComPortNumber{0};
std::atomic<int> g_StationNumber{0};
std::atomic<int> g_BaudRate{0};

std::atomic<uint8_t> g_LastFunctionCode{0};
uint8_t g_ExpectedReply[8] = {};
std::atomic<uint16_t> g_ReadRegister{0};
uint8_t g_ScopeExpectedHeader[4] = {};
uint8_t g_MonitorExpectedHeader[2] = {};

std::atomic<int> g_ReplyPending{0};
std::atomic<int> g_ErrorCount{0};
std::atomic<int16_t> g_ErrorLimit{0};
std::atomic<int> g_QuietWriteErrors{0};
std::atomic<int> g_PosCtrlActive{0};

std::atomic<int> g_ParamEntryIndex{0};
std::atomic<int16_t> g_MonitorValue{0};
std::atomic<int16_t> g_LastReadValue{0};
std::atomic<int16_t> g_RatedSpeed{0};
std::atomic<double> g_RatedCurrent{0.0};
std::atomic<uint8_t> g_IoOutputs{0};
std::atomic<uint8_t> g_IoInputs{0};

int16_t g_ScopeSamples[4] = {};
int16_t g_ContinuousSamples[8] = {};
std::atomic<int> g_ScopeFrameFound{0};
std::atomic<int> g_ScopeNoData{0};
std::atomic<int16_t> g_ScopeFrameCount{0};
std::atomic<int16_t> g_ScopePointIndex{0};
std::atomic<int> g_ScopeAckCode{0};
std::atomic<int> g_ScopeConfigured{0};

std::atomic<int> g_ScopeMode{0};
std::atomic<int> g_ScopeChannelCount{1};
std::atomic<int16_t> g_ScopeIndexStep{0};
std::atomic<int> g_LogCheckErrors{0};

std::atomic<int> g_ReplyWaitBudgetMs{REPLY_WAIT_BUDGET_DEFAULT_MS};

// There are only four output bits. An index outside 0 to 3 gives 0. With g_IoOutputs equal to
// 0b0101, index 2 gives 1.
int IoOutput(int index) { return index >= 0 && index < 4 ? (g_IoOutputs.load() >> index) & 1 : 0; }
int IoInput(int index) { return index >= 0 && index < 8 ? (g_IoInputs.load() >> index) & 1 : 0; }

// ---- Deliveries ------------------------------------------------------------------------------------

CLinkEvents* CLinkEvents::Instance()
{
    // Built once on the first call; static initialisation keeps concurrent first calls from
    // creating two instances. When no application exists yet, the object stays on the thread that
    // created it.
    static CLinkEvents* events = [] {
        auto* e = new CLinkEvents;
        // It may first be asked for on a worker: it belongs to the GUI thread all the same.
        if (QCoreApplication* app = QCoreApplication::instance())
            e->moveToThread(app->thread());
        return e;
    }();
    return events;
}


// ---- Deliveries: the link-state mirrors, written here only ------------------------------------------

namespace {

std::mutex g_sinkMutex;
ScopeDataSink g_scopeSink;

void DeliverScopeData(const int16_t* samples, int count, int pointIndex)
{
    // The sink is copied under the lock and called outside it. A sink can then replace itself
    // through SetScopeDataSink without deadlock, and a concurrent replacement cannot destroy the
    // function mid-call.
    ScopeDataSink sink;
    {
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        sink = g_scopeSink;
    }
    if (sink) {
        sink(samples, count, pointIndex);
        return;
    }
    // The signal carries a fixed array of eight by value, so count must not exceed 8. The callers
    // here pass 4 or 8, and unused slots stay zero.
    std::array<int16_t, 8> copy{};
    std::copy(samples, samples + count, copy.begin());
    platform::HandOffScope handOff;
    emit CLinkEvents::Instance()->scopeData(copy, count, pointIndex);
}

} // namespace

void SetScopeDataSink(ScopeDataSink sink)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_scopeSink = std::move(sink);
}

void MirrorParamAdvance()
{
    // The entry index and the progress count each move by one per matching reply.
    g_ParamEntryIndex.fetch_add(1);
    AdvanceProgress(1);
}

void MirrorMonitorValue(int16_t value) { g_MonitorValue = value; }

void TakeRatedValue(uint16_t reg, int16_t value)
{
    // For example, register 5 with value 250 sets the rated current to 2.5 A. Any other register
    // changes neither value.
    if (reg == 1 || reg == 0x2000 || reg == 0x3000)
        g_RatedSpeed = value;
    if (reg == 5 || reg == 0x2002 || reg == 0x3002)
        g_RatedCurrent = value / 100.0;
}

void DeliverReadValue(int16_t value, int entryIndex, uint16_t reg)
{
    {
        platform::HandOffScope handOff;
        // The signal goes out before g_LastReadValue and the rated values are updated.
        emit CLinkEvents::Instance()->paramValueRead(value, entryIndex);
    }
    g_LastReadValue = value;
    TakeRatedValue(reg, value);
}

void MirrorIoBits(ReplyKind kind, uint8_t bits)
{
    if (kind == ReplyKind::Outputs01)
        g_IoOutputs = static_cast<uint8_t>(bits & 0x0F);
    else if (kind == ReplyKind::Inputs02)
        g_IoInputs = bits;
}

void DeliverScopeReply(ReplyKind kind, const ReplyMatch& m, int channels)
{
    if (kind == ReplyKind::Data42Single) {
        g_ScopeFrameCount.fetch_add(1);
        for (int c = 0; c < 4; ++c)
            g_ScopeSamples[c] = c < channels ? m.samples[c] : 0;
        const int16_t index = g_ScopePointIndex;
        DeliverScopeData(g_ScopeSamples, 4, index);
        // The delivered index comes first, then the index and progress both advance by
        // g_ScopeIndexStep. With index 10 and step 2, 10 is delivered and the next is 12.
        const int16_t step = g_ScopeIndexStep;
        g_ScopePointIndex.fetch_add(step);
        AdvanceProgress(step);
    } else if (kind == ReplyKind::Data42Cont) {
        // A continuous reply counts as four frames of eight samples and moves the point index by
        // 40, without advancing progress. Any other kind changes nothing here.
        g_ScopeFrameCount.fetch_add(4);
        std::copy(m.samples, m.samples + 8, g_ContinuousSamples);
        DeliverScopeData(g_ContinuousSamples, 8, g_ScopePointIndex);
        g_ScopePointIndex.fetch_add(40);
    }
}
