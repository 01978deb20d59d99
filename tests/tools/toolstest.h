#pragma once
// Helpers of the monitor and tuning tests.
#include "drivesim.h"

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace toolstest {

// Runs the GUI thread's events until pred holds or timeoutMs pass; returns pred().
inline bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs the GUI thread's events for ms milliseconds.
inline void RunEventsFor(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

inline sim::Bytes Frame(std::initializer_list<uint8_t> body) { return sim::WithCrc(sim::Bytes(body)); }

// The requests of one function code, in order.
inline std::vector<sim::Bytes> OfFunction(const std::vector<sim::Bytes>& requests, uint8_t fc)
{
    std::vector<sim::Bytes> out;
    for (const sim::Bytes& r : requests)
        if (r.size() > 1 && r[1] == fc)
            out.push_back(r);
    return out;
}

// Requests other than the monitor's polls (0x01, 0x02, 0x03).
inline std::vector<sim::Bytes> Writes(const std::vector<sim::Bytes>& requests)
{
    std::vector<sim::Bytes> out;
    for (const sim::Bytes& r : requests)
        if (r.size() > 1 && r[1] != 0x01 && r[1] != 0x02 && r[1] != 0x03)
            out.push_back(r);
    return out;
}

} // namespace toolstest
