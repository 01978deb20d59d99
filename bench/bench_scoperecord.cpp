// A single-mode record of 4 channels in the real scope view: "示波器运行" starts it, the
// acquisition worker polls the drive simulator over a pseudo-terminal, the batches are applied and
// the plot repainted on the GUI thread as the program does it, all on the program's cores. The
// simulator runs in a process of its own on a core of its own (a drive is a machine of its own),
// listening without sleeping, as a drive's receiver does.
//
// Beside it, round by round in the same run, the floor: the same sequence of waits the worker must
// make (0.002 s twice for the configuration, then 0.001 s and 0.002 s a sample set), made by a
// port worker of the same shape with no I/O, while the GUI thread waits in its event loop. The
// program's time over the floor's is what the link, the processing and the drawing cost on top of
// the waits the drive's protocol sets.
//
//   bench_scoperecord [rounds] [--step=N] [--size=WxH] [--cores=LIST|all] [--sim-cores=LIST|all]
//                     [--hidden] [--progress]
//   (default 5 rounds of index steps 10 and 1 at 1000x700, the program on cores 0,1, the
//   simulator on core 2; --hidden: the view is not shown, so nothing is painted; --progress: the
//   progress window of "进度条" is shown during the record)
#include "benchcores.h"
#include "core/programstate.h"
#include "drivesim.h"
#include "link/portworkers.h"
#include "link/serialport.h"
#include "platform/cpu.h"
#include "platform/ui/messagebox.h"
#include "scope/rvscopeview.h"
#include "scope/scopeacquisition.h"
#include "scope/scopesettings.h"
#include "scopesim.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

double Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}


// The simulator in a child process: its pseudo-terminal's path comes back through a pipe, and it
// ends when the pipe the parent holds open is closed (the parent ended, whatever way).
struct SimProcess {
    pid_t pid = -1;
    int control = -1;  // the parent's end; closing it ends the child
    std::string path;
    bool pinned = false;  // to the cores asked for

    bool Start(const std::string& cores)
    {
        int pathPipe[2], controlPipe[2];
        if (pipe(pathPipe) != 0 || pipe(controlPipe) != 0)
            return false;
        pid = fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            close(pathPipe[0]);
            close(controlPipe[1]);
            const bool pinned = cores != "all" && PinToCores(cores);
            sim::DriveSim drive(1);
            if (!drive.Start())
                _exit(1);
            drive.SetBusyListen(true);
            sim::ScopeSim scope(drive);
            const std::string slave = (pinned ? "P" : "U") + drive.SlavePath() + "\n";
            if (write(pathPipe[1], slave.data(), slave.size()) != static_cast<ssize_t>(slave.size()))
                _exit(1);
            close(pathPipe[1]);
            char c;
            while (read(controlPipe[0], &c, 1) > 0) {
            }
            drive.Stop();
            _exit(0);
        }
        close(pathPipe[1]);
        close(controlPipe[0]);
        control = controlPipe[1];
        char buffer[512] = {};
        std::size_t got = 0;
        while (got + 1 < sizeof buffer) {
            const ssize_t n = read(pathPipe[0], buffer + got, 1);
            if (n <= 0 || buffer[got] == '\n')
                break;
            ++got;
        }
        close(pathPipe[0]);
        if (got < 2)
            return false;
        pinned = buffer[0] == 'P';
        path.assign(buffer + 1, got - 1);
        return true;
    }
    void Stop()
    {
        if (control >= 0)
            close(control);
        control = -1;
        if (pid > 0)
            waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

ScopeSettings RecordSettings(int step, bool progress)
{
    ScopeSettings s = InitialScopeSettings();
    const char* items[4] = {"Position Feedback", "Speed Feedback", "Iq Feedback", "Dn_1f"};
    for (int ch = 0; ch < 4; ++ch)
        s.channel[ch] = {true, QString::fromLatin1(items[ch]), DefaultChannelColor(ch), true};
    s.mode = 0;
    s.samplePeriod = QStringLiteral("1ms/point");
    s.indexStep = QString::number(step);
    s.retryLimit = QStringLiteral("10");
    s.triggerMode = QStringLiteral("自动");
    s.progressBar = progress;
    return s;
}

// Runs the event loop until done() holds (looked at every millisecond).
void RunUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start();
    if (!done())
        loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int rounds = 5;
    std::vector<int> steps = {10, 1};
    QSize size(1000, 700);
    std::string cores = "0,1", simCores = "2";
    bool hidden = false;  // --hidden: the view not shown (the batches applied, nothing painted)
    bool progress = false;  // --progress: with the progress window ("进度条")
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--step=", 0) == 0)
            steps = {std::max(1, std::atoi(a.c_str() + 7))};
        else if (a.rfind("--size=", 0) == 0)
            size = QSize(std::atoi(a.c_str() + 7), std::atoi(a.c_str() + a.find('x') + 1));
        else if (a.rfind("--cores=", 0) == 0)
            cores = a.substr(8);
        else if (a.rfind("--sim-cores=", 0) == 0)
            simCores = a.substr(12);
        else if (a == "--hidden")
            hidden = true;
        else if (a == "--progress")
            progress = true;
        else if (a[0] != '-')
            rounds = std::max(1, std::atoi(argv[i]));
    }
    // The simulator first, before this process has threads to lose in the fork.
    SimProcess simulator;
    if (!simulator.Start(simCores)) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 2;
    }
    if (cores != "all" && !PinToCores(cores)) {
        std::fprintf(stderr, "cannot run on cores %s\n", cores.c_str());
        simulator.Stop();
        return 2;
    }
    QApplication app(argc, argv);
    ui::SetMessageBoxHandler([](const ui::MessageBoxRequest& r) {
        std::fprintf(stderr, "box: %s\n", r.text.toLocal8Bit().constData());
    });
    setenv("CORVANE_COM49", simulator.path.c_str(), 1);
    if (!g_SerialPort.OpenComPort(49, 115200, 'N', 8, 1)) {
        std::fprintf(stderr, "cannot open %s\n", simulator.path.c_str());
        simulator.Stop();
        return 2;
    }
    g_LinkType = 0;
    g_SerialConnected = 1;
    g_StationNumber = 1;
    g_RatedSpeed = 3000;
    g_RatedCurrent = 2.5;
    CScopeAcquisition::s_startDelaySeconds = 0.0;

    std::printf("single-mode record of 4 channels in the scope view (%dx%d) against the simulator in its own process,\n"
                "listening; the floor: the same waits without I/O. %d interleaved rounds, seconds (min / median / max)\n",
                size.width(), size.height(), rounds);
    std::printf("program on cores %s (%d usable), simulator on %s; load average %s\n", cores.c_str(),
                platform::UsableCores(), simulator.pinned ? simCores.c_str() : "any core", LoadAverage().c_str());
    std::printf("%5s %5s %8s %27s %27s %14s %7s %9s\n", "step", "sets", "waits", "program", "floor", "program/floor",
                "paints", "complete");

    CRVScopeView view;
    view.resize(size);
    if (!hidden)
        view.show();
    QApplication::processEvents();
    int status = 0;
    for (const int step : steps) {
        const ScopeSettings settings = RecordSettings(step, progress);
        SetScopeSettingsSource([settings] { return settings; });
        const int pointCount = PointCountForIndexStep(step).value_or(2047);
        const int sets = pointCount / step + 1;
        const double waits = 0.004 + 0.003 * sets;
        std::vector<double> program, floor, ratios;
        int paints = 0, complete = 0;
        std::atomic<int> floorFlag{0};
        for (int r = 0; r < rounds; ++r) {
            // The program: the command, the worker, the batches applied and drawn as they come.
            const int builds0 = view.Renderer().CurveLayerBuilds() + view.Renderer().CurveLayerUpdates();
            const double p0 = Now();
            if (!view.OnScopeStart()) {
                std::fprintf(stderr, "the record did not start\n");
                status = 1;
                break;
            }
            RunUntil([&] { return !view.IsAcquiring(); });
            const double p1 = Now();
            QApplication::processEvents();  // the last batches
            program.push_back(p1 - p0);
            paints += view.Renderer().CurveLayerBuilds() + view.Renderer().CurveLayerUpdates() - builds0;
            complete += static_cast<int>(view.Record().Display().Time[3].size()) == sets;

            // The floor: the worker's waits on a worker of the same shape, the GUI thread in its loop.
            CPortWorker worker(floorFlag);
            const double f0 = Now();
            worker.Start([sets] {
                BusyWait(0.002);
                BusyWait(0.002);
                for (int k = 0; k < sets; ++k) {
                    BusyWait(0.001);
                    BusyWait(0.002);
                }
            });
            RunUntil([&] { return !worker.Running(); });
            const double f1 = Now();
            worker.Stop(CPortWorker::kJoinGuardMs);
            floor.push_back(f1 - f0);
            ratios.push_back((p1 - p0) / (f1 - f0));
        }
        const Spread p = SpreadOf(program), f = SpreadOf(floor), q = SpreadOf(ratios);
        char pText[64], fText[64], ratio[32];
        std::snprintf(pText, sizeof pText, "%.4f / %.4f / %.4f", p.min, p.median, p.max);
        std::snprintf(fText, sizeof fText, "%.4f / %.4f / %.4f", f.min, f.median, f.max);
        std::snprintf(ratio, sizeof ratio, "%.4f", f.median > 0 ? p.median / f.median : 0.0);
        std::printf("%5d %5d %8.3f %27s %27s %14s %7.1f %6d/%d\n", step, sets, waits, pText, fText, ratio,
                    rounds ? static_cast<double>(paints) / rounds : 0.0, complete, rounds);
        std::printf("%5s %5s %8s %27s %27s  rounds' ratios %.4f / %.4f / %.4f\n", "", "", "", "", "", q.min, q.median, q.max);
        std::fflush(stdout);
    }
    std::printf("load average after: %s\n", LoadAverage().c_str());
    g_SerialPort.CloseComPort();
    simulator.Stop();
    return status;
}
