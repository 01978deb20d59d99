// A single-mode record of 4 channels from the drive simulator over a pseudo-terminal with the scope
// acquisition worker: wall time against the waits every pass must make (0.004 s for the
// configuration, 0.003 s a sample set), the GUI thread's time to apply one processed set to the
// record, and the acquisition worker's CPU time. The simulator runs in the same process; it either
// sleeps until a request comes in or listens without sleeping, as a drive's receiver does.
#include "benchmain.h"
#include "core/programstate.h"
#include "drivesim.h"
#include "link/serialport.h"
#include "platform/ui/messagebox.h"
#include "scope/scopeacquisition.h"
#include "scope/scopedata.h"
#include "scopesim.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

void BM_SingleRecord(benchmark::State& state)
{
    const int step = static_cast<int>(state.range(0));
    const unsigned paced = static_cast<unsigned>(state.range(1));  // 0: the bare pseudo-terminal
    const bool listening = state.range(2) != 0;
    sim::DriveSim drive(1);
    if (!drive.Start()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    drive.SetLinePacing(paced);
    drive.SetBusyListen(listening);
    sim::ScopeSim scope(drive);
    setenv("CORVANE_COM49", drive.SlavePath().c_str(), 1);
    if (!g_SerialPort.OpenComPort(49, paced ? paced : 115200, 'N', 8, 1)) {
        state.SkipWithError("open failed");
        return;
    }
    g_LinkType = 0;
    g_SerialConnected = 1;
    g_StationNumber = 1;
    g_RatedSpeed = 3000;
    g_RatedCurrent = 2.5;
    CScopeAcquisition::s_startDelaySeconds = 0.0;

    ScopeSettings s;
    const char* items[4] = {"Position Feedback", "Speed Feedback", "Iq Feedback", "Dn_1f"};
    for (int ch = 0; ch < 4; ++ch)
        s.channel[ch] = {true, QString::fromLatin1(items[ch]), DefaultChannelColor(ch), true};
    s.samplePeriod = QStringLiteral("1ms/point");
    s.indexStep = QString::number(step);
    s.retryLimit = QStringLiteral("10");
    s.triggerMode = QStringLiteral("自动");
    const ScopeRunPlan plan = BuildScopeRunPlan(s, 1, 0, 3000, 2.5);
    const ScopeRunConfig config = MakeRunConfig(s, ScopeRunConfig{});
    const int pointCount = PointCountForIndexStep(step).value_or(2047);
    const int sets = pointCount / step + 1;
    const double mandated = 0.004 + 0.003 * sets;

    auto handover = std::make_shared<CScopeHandover>();
    auto processor = std::make_shared<CScopeProcessor>(handover);
    CScopeAcquisition acquisition(processor);

    std::vector<double> walls;
    std::size_t requestBytes = 0, replyBytes = 0;
    double wall = 0, applyPerSet = 0, workerCpu = 0;
    bool workerCpuMissing = false;
    int64_t runs = 0, incomplete = 0;
    for (auto _ : state) {
        processor->Reset(config);
        CScopeRecord record;
        record.SetGeneration(processor->Generation());
        record.Begin(config);
        const std::size_t requestsBefore = drive.Requests().size();
        const std::vector<pid_t> threadsBefore = ThreadIds();
        const double w0 = Seconds(CLOCK_MONOTONIC);
        acquisition.Start(plan, pointCount);
        // The worker's thread is the one the start made; its CPU time is read while it runs.
        const std::vector<pid_t> started = NewThreads(threadsBefore, ThreadIds());
        const pid_t worker = started.size() == 1 ? started.front() : 0;
        double workerStart = worker ? ThreadCpuSeconds(worker) : -1, workerLast = workerStart;
        while (acquisition.IsActive()) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (worker)
                if (const double cpu = ThreadCpuSeconds(worker); cpu >= 0)
                    workerLast = cpu;
        }
        const double w1 = Seconds(CLOCK_MONOTONIC);
        if (workerStart >= 0)
            workerCpu += workerLast - workerStart;
        else
            workerCpuMissing = true;
        acquisition.Stop();
        state.SetIterationTime(w1 - w0);
        walls.push_back(w1 - w0);
        wall += w1 - w0;
        if (runs == 0) {
            const std::vector<sim::Bytes> requests = drive.Requests();
            for (std::size_t i = requestsBefore; i < requests.size(); ++i)
                requestBytes += requests[i].size();
        }

        const std::vector<ScopeBatch> batches = handover->TakeAll();
        const double a0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
        for (const ScopeBatch& b : batches)
            record.Apply(b);
        const double a1 = Seconds(CLOCK_THREAD_CPUTIME_ID);
        applyPerSet += batches.empty() ? 0 : (a1 - a0) / static_cast<double>(batches.size());
        incomplete += static_cast<int>(batches.size()) != sets;
        ++runs;
    }
    wall /= static_cast<double>(runs);
    applyPerSet /= static_cast<double>(runs);
    state.counters["sets"] = sets;
    // The line carries the requests and a reply a set: station, function, the index, 4 channels of
    // 2 bytes and the CRC (the configuration reply is left out).
    replyBytes = static_cast<std::size_t>(sets) * (4 + 8 + 2);
    const double lineTime = paced ? static_cast<double>(requestBytes + replyBytes) * 10 / paced : 0.0;
    ReportWalls(state, walls, mandated, lineTime);
    state.counters["gui_apply_us_per_set"] = applyPerSet * 1e6;
    // The acquisition worker's CPU time against the wall time of its runs (-1: not measured).
    state.counters["cpu_worker_pct"] =
        workerCpuMissing ? -1.0 : 100.0 * workerCpu / (wall * static_cast<double>(runs));
    state.counters["incomplete"] = static_cast<double>(incomplete);
    g_SerialPort.CloseComPort();
    drive.Stop();
}
// Index steps 10 (205 sets) and 1 (the full record, 2048 sets).
// On the bare pseudo-terminal and on a line paced at 115200 and 9600 baud, with a simulator that
// sleeps between requests; on the bare pseudo-terminal again with one that listens without sleeping:
// on a virtual machine the wake-up of a sleeping simulator is charged to the program's write.
BENCHMARK(BM_SingleRecord)
    ->ArgNames({"step", "baud", "listening"})
    ->Args({10, 0, 0})
    ->Args({1, 0, 0})
    ->Args({10, 115200, 0})
    ->Args({10, 9600, 0})
    ->Args({10, 0, 1})
    ->Args({1, 0, 1})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) { return RunLinkBenchmarks(argc, argv); }
