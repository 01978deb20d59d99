#pragma once
// Shared fixtures for tests that use the serial link: a clean link state, and g_SerialPort opened
// on a pseudo-terminal (raw, for scripted bytes) or on the drive simulator.
#include "common/capture.h"
#include "common/processguard.h"
#include "drivesim.h"
#include "link/serialport.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The whole program state back to its start values (ResetProgramState), with station 1.
void ResetLinkState();

// The run of bad replies counted so far set to count, as a run that has met them would leave it.
void SetBadReplies(int count);

// Maps COM<port> to path through the environment, as tests and `make run` do, until the returned
// guard goes.
ScopedEnv MapComPort(unsigned port, const std::string& path);

// ConnectEthernet, then the GUI thread's events until its outcome is in (at most timeoutMs);
// false when it was not.
bool ConnectEthernetAndWait(int timeoutMs = 10000);

// A loopback TCP port that never answers a connect: it listens, but its queue of connections not
// yet accepted is full, so a new connect's handshake is dropped and it waits until its bound.
class SilentTcpListener {
public:
    SilentTcpListener();
    ~SilentTcpListener();
    SilentTcpListener(const SilentTcpListener&) = delete;
    SilentTcpListener& operator=(const SilentTcpListener&) = delete;
    // False when the queue could not be filled here.
    bool Ready() const { return m_ready; }
    uint16_t Port() const { return m_port; }

private:
    int m_listener = -1;
    std::vector<int> m_fillers;
    uint16_t m_port = 0;
    bool m_ready = false;
};

// g_SerialPort open on a raw pty whose master side the test writes to.
class PtyLinkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes bytes as the drive would.
    void DriveSends(const sim::Bytes& bytes);

    static constexpr unsigned kPort = 41;
    sim::Pty pty;
    ScopedEnv portMapping{"CORVANE_COM" + std::to_string(kPort)};
    MessageBoxCapture boxes;
    OutputCapture output;
};

// g_SerialPort open on the drive simulator.
class SimLinkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The count of requests the drive has received, once it has at least count and has taken in
    // every byte sent so far: its thread may take the last requests in after the program has
    // given up on them (a silent drive, a loaded host).
    size_t RequestsOnceIdle(size_t count = 0);

    static constexpr unsigned kPort = 42;
    sim::DriveSim drive{1};
    ScopedEnv portMapping{"CORVANE_COM" + std::to_string(kPort)};
    MessageBoxCapture boxes;
    OutputCapture output;
};
