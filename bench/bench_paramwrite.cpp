// Writing 256 parameters (260 frames with the guard entries) to the drive simulator over a
// pseudo-terminal with the parameter transfer worker: wall time against the waits every pass
// must make (0.01 s + 2 x the per-write delay, times the entries), and the CPU time the process
// spends meanwhile. The transfer runs on a port worker, as in the program. The simulator runs in
// the same process, so the process figure includes it; the worker's own thread is counted apart.
#include "benchmain.h"
#include "link/linksession.h"
#include "core/programstate.h"
#include "core/settings.h"
#include "drivesim.h"
#include "link/portworkers.h"
#include "link/serialport.h"
#include "params/paramtables.h"
#include "params/paramtransfer.h"
#include "params/writeguard.h"
#include "platform/ui/messagebox.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

void BM_WriteParameters(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const float wait = static_cast<float>(state.range(1)) / 1000.0f;
    // A paced line (the simulator sends and takes bytes at the baud rate) or the bare
    // pseudo-terminal (baud 0 here: opened at 115200, bytes pass at once).
    const unsigned paced = static_cast<unsigned>(state.range(2));
    const unsigned baud = paced ? paced : 115200;
    sim::DriveSim drive(1);
    if (!drive.Start()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    drive.SetLinePacing(paced);
    setenv("CORVANE_COM48", drive.SlavePath().c_str(), 1);
    if (!g_SerialPort.OpenComPort(48, baud, 'N', 8, 1)) {
        state.SkipWithError("open failed");
        return;
    }
    g_StationNumber = 1;
    LinkSession::Instance().LimitBadReplies(20);
    g_ReplyWaitSeconds = wait;

    std::vector<ParamEntry> checked;
    for (int r = 0; r < rows; ++r)
        checked.push_back({static_cast<uint16_t>(r), static_cast<int16_t>(r * 3), -32768, 32767, r, FnName(r)});
    const std::vector<ParamEntry> entries =
        FramedWriteEntries(checked, ParamTableKind::Common, false, WRITE_GUARD_DEFAULT_CODES);
    const double mandated = static_cast<double>(entries.size()) * (0.01 + 2.0 * wait);
    // 8 bytes out and 8 back per entry, 10 bits a byte.
    const double lineTime = paced ? static_cast<double>(entries.size()) * 16 * 10 / baud : 0.0;

    std::vector<double> walls;
    double wall = 0, processCpu = 0, workerCpu = 0;
    int64_t runs = 0, incomplete = 0;
    for (auto _ : state) {
        ParamTransferJob job;
        job.kind = ParamTransferKind::Write;
        job.entries = entries;
        job.station = 1;
        job.startPauseSeconds = 0;
        g_ParamEntryIndex = 0;
        LinkSession::Instance().ForgetBadReplies();
        g_ReplyPending = 0;
        LinkSession::Instance().SetQuietWrites(0);

        // On a port worker's thread, as the program runs it (the worker's thread settings apply).
        CPortWorker worker(g_ExchangeRunning);
        double t0 = 0, t1 = 0;
        const double w0 = Seconds(CLOCK_MONOTONIC);
        const double p0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        const bool started = worker.Start([&] {
            t0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
            ParamTransferThread(job);
            t1 = Seconds(CLOCK_THREAD_CPUTIME_ID);
        });
        if (!started || !worker.Wait(600000)) {
            state.SkipWithError("the worker did not run");
            break;
        }
        const double p1 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        const double w1 = Seconds(CLOCK_MONOTONIC);

        state.SetIterationTime(w1 - w0);
        walls.push_back(w1 - w0);
        wall += w1 - w0;
        processCpu += p1 - p0;
        workerCpu += t1 - t0;
        incomplete += g_ParamEntryIndex.load() != static_cast<int>(entries.size());
        ++runs;
    }
    wall /= static_cast<double>(runs);
    processCpu /= static_cast<double>(runs);
    workerCpu /= static_cast<double>(runs);
    state.counters["entries"] = static_cast<double>(entries.size());
    ReportWalls(state, walls, mandated, lineTime);
    state.counters["cpu_process_s"] = processCpu;
    state.counters["cpu_process_pct"] = 100.0 * processCpu / wall;
    state.counters["cpu_worker_s"] = workerCpu;
    state.counters["cpu_worker_pct"] = 100.0 * workerCpu / wall;
    state.counters["incomplete"] = static_cast<double>(incomplete);
    g_SerialPort.CloseComPort();
    drive.Stop();
}
// 256 parameters with the start-up delay of "断电保存" off (0.02 s) and of the ribbon toggle (0.03 s),
// on the bare pseudo-terminal and on a line paced at 115200 and 9600 baud.
BENCHMARK(BM_WriteParameters)
    ->Args({256, 20, 0})
    ->Args({256, 30, 0})
    ->Args({256, 20, 115200})
    ->Args({256, 20, 9600})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) { return RunLinkBenchmarks(argc, argv); }
