#pragma once
// Shared by the CAN tests: a virtualcan bus of this test program's own, a simulated CANopen node
// on it, and helpers to pump the GUI thread until a condition holds.
#include "common/pump.h"
#include "canopennode.h"
#include "common/capture.h"
#include "link/canopendlg.h"
#include "platform/can/canadapter.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

// "tcp://127.0.0.1:<port>/<channel>" on a port free when the program started; the first device
// on it starts the bus server in this process.
QString BusUrl(const QString& channel = QStringLiteral("can0"));
platform::CanAdapterConfig VirtualConfig();

void Pump();

// "43 18 10 01" → bytes.
QByteArray Hex(const char* text);
// A frame's data as "43 18 10 01".
std::string HexOf(const QByteArray& data);
std::string HexOf(const platform::CanFrameRecord& frame);

// A node on the test bus, quick pauses for the console, boxes and output lines taken.
class CanTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts a node with these options (interface filled in when empty).
    sim::CanOpenNode& StartNode(sim::CanOpenNode::Options options = {});
    // A console on the test bus that expects the simulator's default identity.
    std::unique_ptr<CCanOpenDlg> MakeConsole(CanIdentity identity = {});
    // Connects console to target node (1..20) on CAN1; the boxes of the connect.
    QStringList Connect(CCanOpenDlg& console, int node = 1);

    std::unique_ptr<sim::CanOpenNode> node;
    MessageBoxCapture boxes;
    OutputCapture output;

private:
    int m_gap = 0;
    int m_probe = 0;
    int m_pause = 0;
    int m_rowCounter = 0;
};
