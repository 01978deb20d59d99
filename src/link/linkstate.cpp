#include "link/linkstate.h"

#include <QCoreApplication>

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

int IoOutput(int index) { return index >= 0 && index < 4 ? (g_IoOutputs.load() >> index) & 1 : 0; }
int IoInput(int index) { return index >= 0 && index < 8 ? (g_IoInputs.load() >> index) & 1 : 0; }

// ---- Deliveries ------------------------------------------------------------------------------------

CLinkEvents* CLinkEvents::Instance()
{
    static CLinkEvents* events = [] {
        auto* e = new CLinkEvents;
        // It may first be asked for on a worker: it belongs to the GUI thread all the same.
        if (QCoreApplication* app = QCoreApplication::instance())
            e->moveToThread(app->thread());
        return e;
    }();
    return events;
}

