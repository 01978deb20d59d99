#include "common/linkfixture.h"

#include "common/programreset.h"

#include <chrono>
#include <cstdlib>
#include <thread>

void ResetLinkState()
{
    ResetProgramState();
    g_StationNumber = 1;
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
