#pragma once
// The drive's Ethernet side: a loopback TCP listener that takes 8-byte command frames
// (15 01 00 00 00 02 unit EE|FF) and, while started, streams value replies
// (15 01 00 00 00 03 unit EE value). Test equipment only.
#include "drivesim.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace sim {

class TcpDriveSim {
public:
    TcpDriveSim() = default;
    ~TcpDriveSim();

    // Listens on 127.0.0.1:port (0 picks a free port).
    bool Start(uint16_t port = 0);
    void Stop();
    uint16_t Port() const { return m_port; }

    // Every 8-byte frame received, in order.
    std::vector<Bytes> Frames() const;
    bool WaitForFrames(size_t count, int timeoutMs) const;
    int Accepted() const { return m_accepted; }

    void SetValue(uint8_t value) { m_value = value; }
    void SetReplyIntervalMs(int ms) { m_intervalMs = ms; }
    // Closes the client's connection at once (the drive goes away).
    void DropClient();

private:
    void Run();

    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_drop{false};
    std::atomic<int> m_accepted{0};
    std::atomic<uint8_t> m_value{100};
    std::atomic<int> m_intervalMs{20};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::vector<Bytes> m_frames;
};

} // namespace sim
