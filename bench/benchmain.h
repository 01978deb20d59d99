#pragma once
// What the link benchmarks share: a clock reading, and a main that runs them headless with every
// message box printed instead of shown.
#include "platform/ui/messagebox.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <string>
#include <sys/types.h>
#include <vector>

inline double Seconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// The ids of this process's threads now.
inline std::vector<pid_t> ThreadIds()
{
    std::vector<pid_t> ids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                ids.push_back(static_cast<pid_t>(std::atoi(entry->d_name)));
        closedir(dir);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The threads in after that were not in before (both sorted).
inline std::vector<pid_t> NewThreads(const std::vector<pid_t>& before, const std::vector<pid_t>& after)
{
    std::vector<pid_t> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    return added;
}

// The CPU time another thread of this process has used, in seconds; a negative value once it has
// ended. (The kernel's per-thread CPU clock, as pthread_getcpuclockid makes it.)
inline double ThreadCpuSeconds(pid_t tid)
{
    const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u);
    timespec ts{};
    if (clock_gettime(clock, &ts) != 0)
        return -1;
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Wall times of the runs against the waits they must make (and the bits the line carries, when the
// simulator paces them): median, spread and ratios as counters.
inline void ReportWalls(benchmark::State& state, std::vector<double> walls, double mandated, double lineSeconds)
{
    if (walls.empty())
        return;
    std::sort(walls.begin(), walls.end());
    const double median = walls[walls.size() / 2];
    state.counters["runs"] = static_cast<double>(walls.size());
    state.counters["mandated_s"] = mandated;
    state.counters["wall_median_s"] = median;
    state.counters["wall_min_s"] = walls.front();
    state.counters["wall_max_s"] = walls.back();
    state.counters["ratio_median"] = median / mandated;
    state.counters["ratio_max"] = walls.back() / mandated;
    if (lineSeconds > 0) {
        state.counters["line_s"] = lineSeconds;
        state.counters["ratio_to_mandated_and_line"] = median / (mandated + lineSeconds);
    }
}

inline int RunLinkBenchmarks(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ui::SetMessageBoxHandler([](const ui::MessageBoxRequest& r) {
        std::fprintf(stderr, "box: %s\n", r.text.toLocal8Bit().constData());
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
