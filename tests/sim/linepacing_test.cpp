// The simulator's paced line: a request takes its line time to arrive and the reply goes out a
// byte a character time, so a benchmark sees what a real line would carry.
#include "drivesim.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Arrival {
    std::vector<double> msAfterSend;  // one per byte
    int reads = 0;                    // reads that brought bytes
};

// Sends a 0x03 read of one register on the simulator's line and times each reply byte.
Arrival ReadOne(sim::DriveSim& drive, size_t expect)
{
    Arrival out;
    const int fd = ::open(drive.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0);
    if (fd < 0)
        return out;
    const sim::Bytes request = sim::WithCrc({0x01, 0x03, 0x00, 0x10, 0x00, 0x01});
    const auto sent = Clock::now();
    EXPECT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    const auto end = sent + std::chrono::seconds(2);
    while (out.msAfterSend.size() < expect && Clock::now() < end) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 50) <= 0)
            continue;
        uint8_t b[32];
        const ssize_t n = ::read(fd, b, sizeof b);
        out.reads += n > 0;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        for (ssize_t i = 0; i < n; ++i)
            out.msAfterSend.push_back(ms);
    }
    ::close(fd);
    return out;
}

TEST(LinePacing, RepliesComeNoSoonerThanTheLineCarriesThem)
{
    struct Case {
        unsigned baud;
    };
    for (const Case c : {Case{9600}, Case{4800}}) {
        sim::DriveSim drive(1);
        ASSERT_TRUE(drive.Start());
        drive.SetRegister(0x10, 0x1234);
        drive.SetLinePacing(c.baud);
        const Arrival a = ReadOne(drive, 7);
        ASSERT_EQ(a.msAfterSend.size(), 7u) << c.baud;
        const double charMs = 10.0 * 1000.0 / c.baud;
        // The 8 request bytes arrive, then the reply's bytes follow one a character time.
        for (size_t i = 0; i < a.msAfterSend.size(); ++i)
            EXPECT_GE(a.msAfterSend[i], (8 + i + 1) * charMs - 0.5) << c.baud << " byte " << i;
        drive.Stop();
    }
}

TEST(LinePacing, WithoutPacingTheReplyComesWhole)
{
    sim::DriveSim drive(1);
    ASSERT_TRUE(drive.Start());
    const Arrival a = ReadOne(drive, 7);
    ASSERT_EQ(a.msAfterSend.size(), 7u);
    // All seven bytes go out in one write and come in one read.
    EXPECT_EQ(a.reads, 1);
    drive.Stop();
}

// Milliseconds the process's threads have spent on a core or ready for one, from each thread's
// scheduler figures (/proc/self/task/<tid>/schedstat: time run, time waited on a run queue);
// -1 when they cannot be read. Unlike the CPU time, a thread that never sleeps adds the whole
// wall time to it however many others share the cores.
double RunnableMs()
{
    double ns = 0.0;
    bool read = false;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream stat(task.path() / "schedstat");
        unsigned long long run = 0, wait = 0;
        if (stat >> run >> wait) {
            ns += static_cast<double>(run) + static_cast<double>(wait);
            read = true;
        }
    }
    return read ? ns / 1e6 : -1.0;
}

TEST(LinePacing, AListeningSimulatorAnswersAndStopsButNeverSleeps)
{
    sim::DriveSim drive(1);
    ASSERT_TRUE(drive.Start());
    drive.SetBusyListen(true);
    drive.SetRegister(0x10, 0x1234);
    const Arrival a = ReadOne(drive, 7);
    ASSERT_EQ(a.msAfterSend.size(), 7u);
    EXPECT_EQ(a.reads, 1);
    // Idle, it keeps polling the line: it is on a core or waiting for one all the while (this
    // thread sleeps meanwhile); a sleeping reader would be neither for most of the time.
    const double runnable0 = RunnableMs();
    ASSERT_GE(runnable0, 0.0) << "no scheduler figures in /proc/self/task";
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    EXPECT_GT(RunnableMs() - runnable0, 0.5 * wallMs);
    // Its reads still end on time: the stop is taken within a read's time-out.
    const auto s0 = Clock::now();
    drive.Stop();
    const double stopMs = std::chrono::duration<double, std::milli>(Clock::now() - s0).count();
    EXPECT_LT(stopMs, 1000.0);
}

} // namespace
