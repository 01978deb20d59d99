#include "common/linkfixture.h"

#include "core/programstate.h"

#include <chrono>
#include <cstdlib>
#include <thread>

void ResetLinkState()
{
    g_SerialPort.CloseComPort();
    g_LinkType = 0;
    g_SerialConnected = 0;
    g_EthernetConnected = 0;
    g_ComPortNumber = 0;
    g_StationNumber = 1;
    g_BaudRate = 0;
    g_LastFunctionCode = 0;
    std::fill(std::begin(g_ExpectedReply), std::end(g_ExpectedReply), uint8_t{0});
    g_ReadRegister = 0;
    std::fill(std::begin(g_ScopeExpectedHeader), std::end(g_ScopeExpectedHeader), uint8_t{0});
    std::fill(std::begin(g_MonitorExpectedHeader), std::end(g_MonitorExpectedHeader), uint8_t{0});
    g_ReplyPending = 0;
    g_ErrorCount = 0;
    g_ErrorLimit = 0;
    g_QuietWriteErrors = 0;
    g_PosCtrlActive = 0;
    g_ParamEntryIndex = 0;
    g_ProgressCount = 0;
    g_ProgressMax = 0;
    g_MonitorValue = 0;
    g_LastReadValue = 0;
    g_RatedSpeed = 0;
    g_RatedCurrent = 0.0;
    g_IoOutputs = 0;
    g_IoInputs = 0;
    std::fill(std::begin(g_ScopeSamples), std::end(g_ScopeSamples), int16_t{0});
    std::fill(std::begin(g_ContinuousSamples), std::end(g_ContinuousSamples), int16_t{0});
    g_ScopeFrameFound = 0;
    g_ScopeNoData = 0;
    g_ScopeFrameCount = 0;
    g_ScopePointIndex = 0;
    g_ScopeAckCode = 0;
    g_ScopeConfigured = 0;
    g_ScopeMode = 0;
    g_ScopeChannelCount = 1;
    g_ScopeIndexStep = 0;
    g_LogCheckErrors = 0;
    g_ReplyWaitBudgetMs = REPLY_WAIT_BUDGET_DEFAULT_MS;
    g_QueuedFrame.Clear();
    SetScopeDataSink({});
    g_ExchangeRunning = 0;
    g_ScopeRunning = 0;
    g_MonitorRunning = 0;
    g_IoMonitorRunning = 0;
}

ScopedEnv MapComPort(unsigned port, const std::string& path)
{
    return ScopedEnv("CORVANE_COM" + std::to_string(port), path);
}

void PtyLinkTest::SetUp()
{
    ResetLinkState();
    ASSERT_TRUE(pty.Open());
    portMapping.Set(pty.SlavePath());
    ASSERT_TRUE(g_SerialPort.OpenComPort(kPort, 115200, 'N', 8, 1));
    boxes.Clear();
}

void PtyLinkTest::TearDown()
{
    ResetLinkState();
    pty.Close();
}

void PtyLinkTest::DriveSends(const sim::Bytes& bytes)
{
    ASSERT_TRUE(pty.Write(bytes));
    // Let the line discipline hand all of it to the port before the parser looks.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void SimLinkTest::SetUp()
{
    ResetLinkState();
    ASSERT_TRUE(drive.Start());
    portMapping.Set(drive.SlavePath());
    ASSERT_TRUE(g_SerialPort.OpenComPort(kPort, 115200, 'N', 8, 1));
    boxes.Clear();
}

void SimLinkTest::TearDown()
{
    ResetLinkState();
    drive.Stop();
}
