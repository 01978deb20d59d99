// The one shape of a port worker: its flag, its lease, its finished notice and its joins.
#include "common/pump.h"
#include "link/portworkers.h"

#include <QThread>
#include <sys/prctl.h>
#include <atomic>
#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A body that runs until its flag is cleared, noting that it ran with a lease.
struct LoopBody {
    std::atomic<int>& flag;
    std::shared_ptr<std::atomic<int>> leasesSeen = std::make_shared<std::atomic<int>>(-1);
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
    int lingerMs = 0;  // how long it goes on after the flag is cleared
    void operator()() const
    {
        leasesSeen->store(PortLeaseCount());
        while (flag.load() != 0)
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(lingerMs));
        ended->store(true);
    }
};

class PortWorkerTest : public ::testing::Test {
protected:
    void TearDown() override { flag = 0; }
    std::atomic<int> flag{0};
};

TEST_F(PortWorkerTest, RunsWithTheFlagAndALeaseAndTellsItsOwnerOnceOnTheGuiThread)
{
    CPortWorker worker(flag);
    LoopBody body{flag};
    std::vector<Qt::HANDLE> noticeThreads;
    ASSERT_TRUE(worker.Start(body, [&] { noticeThreads.push_back(QThread::currentThreadId()); }));
    EXPECT_EQ(flag.load(), 1);
    EXPECT_TRUE(worker.Running());
    EXPECT_EQ(PortLeaseCount(), 1);  // held from the start, before the thread has run
    ASSERT_TRUE(PumpUntil([&] { return body.leasesSeen->load() >= 0; }));
    EXPECT_EQ(body.leasesSeen->load(), 1);
    EXPECT_EQ(PortLeaseCount(), 1);

    EXPECT_TRUE(worker.Stop(10000));
    EXPECT_EQ(flag.load(), 0);
    EXPECT_TRUE(*body.ended);
    EXPECT_FALSE(worker.Running());
    EXPECT_EQ(PortLeaseCount(), 0);
    ASSERT_TRUE(PumpUntil([&] { return !noticeThreads.empty(); }));
    PumpEvents();
    ASSERT_EQ(noticeThreads.size(), 1u);
    EXPECT_EQ(noticeThreads[0], QThread::currentThreadId());
}

TEST_F(PortWorkerTest, AWorkerStillMeantToRunIsNotReplaced)
{
    CPortWorker worker(flag);
    LoopBody first{flag};
    ASSERT_TRUE(worker.Start(first));
    bool secondRan = false;
    EXPECT_FALSE(worker.Start([&] { secondRan = true; }));
    EXPECT_EQ(flag.load(), 1);  // the first goes on
    EXPECT_FALSE(*first.ended);
    EXPECT_TRUE(worker.Stop(10000));
    EXPECT_FALSE(secondRan);
}

TEST_F(PortWorkerTest, AStartAfterAStopWaitsForTheWorkerBefore)
{
    CPortWorker worker(flag);
    LoopBody first{flag};
    first.lingerMs = 150;
    ASSERT_TRUE(worker.Start(first));
    ASSERT_TRUE(PumpUntil([&] { return first.leasesSeen->load() >= 0; }));
    EXPECT_FALSE(worker.Stop(0));  // told to stop, not ended yet
    EXPECT_TRUE(worker.Running());
    auto firstEndedBeforeSecond = std::make_shared<std::atomic<int>>(-1);
    auto ended = first.ended;
    ASSERT_TRUE(worker.Start([firstEndedBeforeSecond, ended] { firstEndedBeforeSecond->store(ended->load() ? 1 : 0); }));
    EXPECT_TRUE(worker.Wait(10000));
    EXPECT_EQ(firstEndedBeforeSecond->load(), 1);
}

TEST_F(PortWorkerTest, ABodyThatOutlastsTheStopIsJoinedLaterNeverLetGo)
{
    CPortWorker worker(flag);
    LoopBody body{flag};
    body.lingerMs = 200;
    ASSERT_TRUE(worker.Start(body));
    ASSERT_TRUE(PumpUntil([&] { return body.leasesSeen->load() >= 0; }));
    EXPECT_FALSE(worker.Stop(20));
    EXPECT_TRUE(worker.Running());
    EXPECT_EQ(PortLeaseCount(), 1);
    EXPECT_TRUE(worker.Wait(10000));
    EXPECT_TRUE(*body.ended);
    EXPECT_EQ(PortLeaseCount(), 0);
}

TEST_F(PortWorkerTest, AWorkerThatGoesStopsAndJoinsItsBodyAndTellsNobody)
{
    int notices = 0;
    LoopBody body{flag};
    {
        CPortWorker worker(flag);
        ASSERT_TRUE(worker.Start(body, [&] { ++notices; }));
        ASSERT_TRUE(PumpUntil([&] { return body.leasesSeen->load() >= 0; }));
    }
    EXPECT_TRUE(*body.ended);
    EXPECT_EQ(flag.load(), 0);
    EXPECT_EQ(PortLeaseCount(), 0);
    PumpEvents();
    PumpEvents();
    EXPECT_EQ(notices, 0);
}

TEST_F(PortWorkerTest, TheNoticeOfAnEarlierBodyDoesNotReachTheOwnerOfTheNextRun)
{
    CPortWorker worker(flag);
    std::vector<int> notices;
    ASSERT_TRUE(worker.Start([] {}, [&] { notices.push_back(1); }));
    ASSERT_TRUE(worker.Wait(10000));
    // The first notice is still queued when the second run starts.
    ASSERT_TRUE(worker.Start([] {}, [&] { notices.push_back(2); }));
    ASSERT_TRUE(worker.Wait(10000));
    ASSERT_TRUE(PumpUntil([&] { return !notices.empty(); }));
    PumpEvents();
    EXPECT_EQ(notices, std::vector<int>{2});
}

} // namespace

namespace {

TEST_F(PortWorkerTest, ItsThreadSleepsWithFineTimerSlack)
{
    // A thread's slack starts at the creating thread's (50 us by default): the worker sets its own.
    auto slack = std::make_shared<std::atomic<long>>(-1);
    CPortWorker worker(flag);
    flag = 1;
    ASSERT_TRUE(worker.Start([slack] { slack->store(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)); }));
    ASSERT_TRUE(worker.Wait(2000));
    EXPECT_EQ(slack->load(), 1);
}

TEST(BusyWaitTest, AWaitNeverEndsBeforeItsTime)
{
    using Clock = std::chrono::steady_clock;
    for (const double seconds : {0.00002, 0.0001, 0.001, 0.003, 0.02}) {
        for (int round = 0; round < 5; ++round) {
            const auto start = Clock::now();
            BusyWait(seconds);
            const double took = std::chrono::duration<double>(Clock::now() - start).count();
            EXPECT_GE(took, seconds) << seconds;
        }
    }
    const auto start = Clock::now();
    BusyWait(-1.0);  // nothing to wait for
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 0.5);
}

TEST(BusyWaitTest, AWaitSleepsMostOfItsTime)
{
    // Only its last part (at most a tenth) is spun: a worker that waits most of the time does not
    // keep a core busy.
    timespec cpu0{}, cpu1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i)
        BusyWait(0.001);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
    const double cpu = (cpu1.tv_sec - cpu0.tv_sec) + (cpu1.tv_nsec - cpu0.tv_nsec) * 1e-9;
    EXPECT_LT(cpu, 0.3 * wall) << cpu << " s of CPU in " << wall << " s";
}

} // namespace
