#pragma once
// What the link benchmarks share: a clock reading, and a main that runs them headless with every
// message box printed instead of shown.
#include "platform/ui/messagebox.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>

inline double Seconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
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
