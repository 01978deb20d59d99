// corvane-drive-sim: a simulated drive on a pseudo-terminal. Prints "pty <path>" and answers
// until it is interrupted.
#include "drivesim.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
} // namespace

int main(int argc, char** argv)
{
    int station = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--station") == 0 && i + 1 < argc) {
            station = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: corvane-drive-sim [--station N]\n");
            return 0;
        } else {
            std::fprintf(stderr, "corvane-drive-sim: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (station < 1 || station > 247) {
        std::fprintf(stderr, "corvane-drive-sim: station must be 1..247\n");
        return 2;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    sim::DriveSim drive(static_cast<uint8_t>(station));
    if (!drive.Start()) {
        std::perror("corvane-drive-sim: openpty");
        return 1;
    }
    std::printf("pty %s\nstation %d\n", drive.SlavePath().c_str(), station);
    std::fflush(stdout);
    while (!g_stop)
        pause();
    drive.Stop();
    return 0;
}
