#pragma once
// What the benchmarks that measure on a few cores share: pinning the process to them, the
// machine's load average to print beside the figures, and the spread of a case's times.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <string>
#include <vector>

// The least, the median and the greatest of a case's times.
struct Spread {
    double min = 0, median = 0, max = 0;
};
inline Spread SpreadOf(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

// Pins the calling process (and the threads and processes it starts later) to the cores of list
// ("0,1", "2-3"); false when the list is bad or not allowed.
inline bool PinToCores(const std::string& list)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::size_t i = 0;
    while (i < list.size()) {
        char* end = nullptr;
        const long a = std::strtol(list.c_str() + i, &end, 10);
        if (end == list.c_str() + i)
            return false;
        i = static_cast<std::size_t>(end - list.c_str());
        long b = a;
        if (i < list.size() && list[i] == '-') {
            b = std::strtol(list.c_str() + i + 1, &end, 10);
            i = static_cast<std::size_t>(end - list.c_str());
        }
        if (a < 0 || b < a || b >= CPU_SETSIZE)
            return false;
        for (long c = a; c <= b; ++c)
            CPU_SET(static_cast<int>(c), &set);
        if (i < list.size() && list[i] != ',')
            return false;
        ++i;
    }
    return CPU_COUNT(&set) > 0 && sched_setaffinity(0, sizeof set, &set) == 0;
}

// The first line of /proc/loadavg.
inline std::string LoadAverage()
{
    char text[128] = {};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(text, sizeof text, f))
            text[0] = 0;
        std::fclose(f);
    }
    std::string s(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}
