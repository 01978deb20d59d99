// The job pool the curve reduction shares out its parts on.
#include "platform/cpu.h"
#include "scope/scopetasks.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <sched.h>
#include <set>
#include <thread>
#include <vector>

// For 0, 1 and 3 helpers, four threads call Run on one pool at once with 37 jobs each. Each job
// must run exactly once, job 0 of each batch on the thread that called Run, and Run returns only
// after its whole batch ends. With no helpers the callers run all their jobs themselves.
TEST(ScopeTaskPool, EveryJobRunsOnceTheFirstOnTheCallerEvenWithCallersSideBySide)
{
    for (const int helpers : {0, 1, 3}) {
        CScopeTaskPool pool(helpers);
        ASSERT_EQ(pool.Helpers(), helpers);
        constexpr int kCallers = 4;
        constexpr std::size_t kJobs = 37;
        // One counter per job per caller. They are atomic because the caller and helpers may
        // increment different slots at the same time.
        std::vector<std::vector<std::atomic<int>>> runs(kCallers);
        std::vector<std::thread::id> firstOn(kCallers), caller(kCallers);
        std::mutex threadsMutex;
        std::set<std::thread::id> threads;
        auto call = [&](int c) {
            runs[c] = std::vector<std::atomic<int>>(kJobs);
            caller[c] = std::this_thread::get_id();
            pool.Run(kJobs, [&, c](std::size_t k) {
                if (k == 0)
                    firstOn[c] = std::this_thread::get_id();
                // The sleep makes jobs overlap, so idle helpers get the chance to take some.
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                ++runs[c][k];
                std::lock_guard<std::mutex> lock(threadsMutex);
                threads.insert(std::this_thread::get_id());
            });
            // Returns only once every job of its batch has run.
            for (std::size_t k = 0; k < kJobs; ++k)
                EXPECT_EQ(runs[c][k].load(), 1) << "helpers " << helpers << ", caller " << c << ", job " << k;
        };
        std::vector<std::thread> callers;
        for (int c = 0; c < kCallers; ++c)
            callers.emplace_back(call, c);
        for (std::thread& t : callers)
            t.join();
        for (int c = 0; c < kCallers; ++c)
            EXPECT_EQ(firstOn[c], caller[c]) << "helpers " << helpers;
        // No more threads than the callers and the helpers.
        EXPECT_LE(static_cast<int>(threads.size()), kCallers + helpers);
    }
}

// A batch of zero jobs calls nothing. A batch of one runs as index 0 on the calling thread, even
// with two helpers available.
TEST(ScopeTaskPool, ABatchOfNoneOrOneRunsOnTheCaller)
{
    CScopeTaskPool pool(2);
    int calls = 0;
    pool.Run(0, [&](std::size_t) { ++calls; });
    EXPECT_EQ(calls, 0);
    std::thread::id on;
    pool.Run(1, [&](std::size_t k) {
        ++calls;
        EXPECT_EQ(k, 0u);
        on = std::this_thread::get_id();
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(on, std::this_thread::get_id());
}

// UsableCores counts the CPUs in the thread's affinity mask, so pinning to a single CPU must give
// 1.
TEST(UsableCores, CountsTheProcessorsTheThreadMayRunOn)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(platform::UsableCores(), CPU_COUNT(&before));
    // Pinned to one of them, it counts one.
    int first = 0;
    // Finds the lowest CPU in the original mask. The mask the kernel returns holds at least one,
    // so the loop ends.
    while (!CPU_ISSET(first, &before))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(platform::UsableCores(), 1);
    // Puts the original mask back; an EXPECT failure above does not return, so this still runs.
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
}
