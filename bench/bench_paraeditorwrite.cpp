// "写入参数" in the real program: the start-up on the seed database (no wizard), the main window
// shown, the serial link connected from the ribbon to the drive simulator over a pseudo-terminal,
// the parameter editor opened with every row checked ("参数全选"), then the ribbon's "写入参数".
// The write runs as the engineer sees it: the progress window, the log lines in the output
// window, the GUI thread in its event loop throughout.
//
// Per round: the GUI thread's CPU (its thread clock, from just before the click until the progress
// window has gone), the transfer worker's (its thread clock at its last line), their ratio, and the
// wall time from the click to the window's end against the waits the worker must make (entries x
// (0.01 s + 2 x the per-write wait); the start pause is set to 0). The simulator runs in this
// process; its threads' CPU is counted apart, as is what the other threads of the process spend.
// "GUI thread sleeps": how often the GUI thread went to sleep and was woken during the write.
//
//   bench_paraeditorwrite [rounds] [--wait=MS[,MS...]] [--cores=LIST|all] [--size=WxH] [--idle=S]
//   (default 5 rounds at the seed's per-write wait of 20 ms, on cores 0,1, 1600x900; --idle: first
//   the GUI thread's CPU over S seconds with the same windows open and nothing running)
#include "app/corvanerv1.h"
#include "app/mainfrm.h"
#include "app/mainfrm_commands.h"
#include "app/outputwnd.h"
#include "benchcores.h"
#include "benchmain.h"
#include "core/outputlog.h"
#include "core/paraeditorprogress.h"
#include "core/programstate.h"
#include "core/settings.h"
#include "drivesim.h"
#include "link/linksettings.h"
#include "link/serialconnect.h"
#include "link/serialport.h"
#include "params/paramstate.h"
#include "params/paramtransferrunner.h"
#include "params/rvparaeditorview.h"
#include "platform/cpu.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/ribbon.h"
#include "platform/ui/uibridge.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string Text(const Spread& s, const char* format)
{
    char buffer[96];
    const std::string f = std::string(format) + " / " + format + " / " + format;
    std::snprintf(buffer, sizeof buffer, f.c_str(), s.min, s.median, s.max);
    return buffer;
}

// The seed tool beside this program writes a fresh database to file.
bool Seed(const QString& file)
{
    const QByteArray tool = QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/corvane-dbseed"));
    const QByteArray path = QFile::encodeName(file);
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        char* const argv[] = {const_cast<char*>(tool.constData()), const_cast<char*>(path.constData()), nullptr};
        execv(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && QFile::exists(file);
}

void Pump(int rounds = 5)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The calling thread's voluntary context switches so far.
long Switches()
{
    long n = 0;
    if (FILE* f = std::fopen("/proc/thread-self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &n) == 1)
                break;
        std::fclose(f);
    }
    return n;
}

double CpuOf(const std::vector<pid_t>& threads)
{
    double sum = 0;
    for (pid_t t : threads)
        sum += std::max(0.0, ThreadCpuSeconds(t));
    return sum;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int rounds = 5;
    std::vector<int> waitsMs = {20};
    std::string cores = "0,1";
    int width = 1600, height = 900;
    int idleSeconds = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--wait=", 0) == 0) {
            waitsMs.clear();
            for (std::size_t p = 7; p < a.size();) {
                waitsMs.push_back(std::max(1, std::atoi(a.c_str() + p)));
                const std::size_t comma = a.find(',', p);
                p = comma == std::string::npos ? a.size() : comma + 1;
            }
        } else if (a.rfind("--cores=", 0) == 0) {
            cores = a.substr(8);
        } else if (a.rfind("--size=", 0) == 0) {
            width = std::max(200, std::atoi(a.c_str() + 7));
            height = std::max(200, std::atoi(a.c_str() + a.find('x') + 1));
        } else if (a.rfind("--idle=", 0) == 0) {
            idleSeconds = std::max(0, std::atoi(a.c_str() + 7));
        } else if (a[0] != '-') {
            rounds = std::max(1, std::atoi(argv[i]));
        }
    }
    if (cores != "all" && !PinToCores(cores)) {
        std::fprintf(stderr, "cannot run on cores %s\n", cores.c_str());
        return 2;
    }
    // The profile and the database in folders of their own.
    QTemporaryDir profile(QDir::tempPath() + QStringLiteral("/corvane-bench-profile-XXXXXX"));
    setenv("XDG_CONFIG_HOME", profile.path().toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", profile.path().toLocal8Bit().constData(), 1);

    QApplication app(argc, argv);
    ui::SetMessageBoxHandler([](const ui::MessageBoxRequest& r) {
        std::fprintf(stderr, "box: %s\n", r.text.toLocal8Bit().constData());
    });
    QTemporaryDir data;
    if (!data.isValid() || !Seed(data.filePath(QStringLiteral("rvdb.mdb")))) {
        std::fprintf(stderr, "the seed database could not be written (corvane-dbseed beside this program)\n");
        return 2;
    }
    SetDataFolderOverride(data.path());

    // The simulator's threads are the ones its start adds.
    const std::vector<pid_t> beforeSim = ThreadIds();
    sim::DriveSim drive(1);
    if (!drive.Start()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 2;
    }
    const std::vector<pid_t> simThreads = NewThreads(beforeSim, ThreadIds());

    theApp.m_bSkipWizard = true;
    if (!theApp.InitInstance()) {
        std::fprintf(stderr, "the program did not start\n");
        return 2;
    }
    CMainFrame* frame = theApp.GetMainWnd();
    frame->showNormal();
    frame->resize(width, height);
    Pump();
    // The seed's COM port, mapped to the simulator as `make run` maps it.
    const int com = ComPortForIndex(g_ComPortIndex);
    setenv(("CORVANE_COM" + std::to_string(com)).c_str(), drive.SlavePath().c_str(), 1);
    frame->OnCommand(ID_CMD_LINK_CONNECT);
    Pump();
    if (g_SerialConnected != 1) {
        std::fprintf(stderr, "the link did not connect\n");
        return 2;
    }
    frame->OnCommand(ID_CMD_OPEN_PARA_EDITOR);
    Pump();
    CRVParaEditorView* view = frame->GetWorkView<CRVParaEditorView>();
    if (!view || !view->IsLoaded()) {
        std::fprintf(stderr, "the parameter editor did not load\n");
        return 2;
    }
    frame->OnCommand(ID_CMD_PARAM_CHECK_ALL);
    Pump();
    int checked = 0;
    for (int r = 0; r < view->RowCount(); ++r)
        checked += view->IsRowChecked(r);
    g_ParamStartPauseSeconds = 0.0;

    // The worker's thread clock at each of its lines: the last one is read after its finish line.
    std::atomic<double> workerCpu{0};
    SetOutputObserver([&workerCpu](int, const QString&) {
        if (!ui::IsGuiThread())
            workerCpu = Seconds(CLOCK_THREAD_CPUTIME_ID);
    });

    std::printf("\"写入参数\" in the main window (%dx%d, offscreen) with the parameter editor, %d of %d rows checked,\n"
                "the drive simulator in this process over a pseudo-terminal. %d rounds each (min / median / max)\n",
                width, height, checked, view->RowCount(), rounds);
    std::printf("cores %s (%d usable); load average %s\n", cores.c_str(), platform::UsableCores(),
                LoadAverage().c_str());
    if (idleSeconds > 0) {
        // What the GUI thread spends with the same window open and nothing running.
        const double g0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
        QEventLoop loop;
        QTimer::singleShot(idleSeconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        std::printf("idle: GUI thread CPU %.4f s over %d s with nothing running\n", Seconds(CLOCK_THREAD_CPUTIME_ID) - g0,
                    idleSeconds);
    }
    const QString finishLine = QStringLiteral("========== 参数写入完毕! ==========");
    int status = 0;
    for (const int waitMs : waitsMs) {
        g_ReplyWaitSeconds = static_cast<float>(waitMs) / 1000.0f;
        std::vector<double> wakes, gui, worker, ratio, wallRatio, simCpu, other;
        int entries = 0, complete = 0;
        for (int r = 0; r < rounds; ++r) {
            view = frame->GetWorkView<CRVParaEditorView>();
            drive.ClearRequests();
            workerCpu = 0;
            QPointer<CParaEditorProgress> dialog;
            double wEnd = 0, gEnd = 0, pEnd = 0, sEnd = 0;
            bool ended = false;
            const long c0 = Switches();
            long cEnd = 0;
            const double s0 = CpuOf(simThreads);
            const double p0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
            const double g0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
            const double w0 = Seconds(CLOCK_MONOTONIC);
            if (!frame->GetRibbonBar()->Activate(ID_CMD_PARAM_WRITE)) {
                std::fprintf(stderr, "\"写入参数\" is not enabled\n");
                status = 1;
                break;
            }
            // The command posts the write to the view; it opens the progress window as it starts.
            QCoreApplication::sendPostedEvents(view, QEvent::MetaCall);
            dialog = view->ProgressDialog();
            if (!dialog) {
                std::fprintf(stderr, "the write did not start\n");
                status = 1;
                break;
            }
            // The end: the progress window gone (it goes at its first tick after the worker's end).
            // The loop waits for it without looking itself, as the program's own loop does.
            QEventLoop loop;
            QObject::connect(dialog, &QObject::destroyed, &loop, [&] {
                wEnd = Seconds(CLOCK_MONOTONIC);
                gEnd = Seconds(CLOCK_THREAD_CPUTIME_ID);
                pEnd = Seconds(CLOCK_PROCESS_CPUTIME_ID);
                sEnd = CpuOf(simThreads);
                cEnd = Switches();
                ended = true;
                loop.quit();
            });
            QTimer::singleShot(300000, &loop, &QEventLoop::quit);
            loop.exec();
            const bool done = ended;
            if (!done) {
                std::fprintf(stderr, "the write did not end\n");
                status = 1;
                break;
            }
            // The output window shows the worker's lines in batches: the last batch may come later.
            COutputList* log = frame->GetOutputWnd()->m_wndOutputParam;
            QElapsedTimer settle;
            settle.start();
            while (settle.elapsed() < 2000 && log->Lines().value(log->LineCount() - 1) != finishLine)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            const QStringList lines = log->Lines();
            const auto job = view->LastTransfer();
            entries = job ? static_cast<int>(job->entries.size()) : 0;
            complete += !lines.isEmpty() && lines.last() == finishLine &&
                        drive.Requests().size() >= static_cast<std::size_t>(entries);
            const double mandated = entries * (0.01 + 2.0 * g_ReplyWaitSeconds.load());
            gui.push_back(gEnd - g0);
            wakes.push_back(static_cast<double>(cEnd - c0));
            worker.push_back(workerCpu.load());
            ratio.push_back(workerCpu.load() > 0 ? (gEnd - g0) / workerCpu.load() : 0.0);
            wallRatio.push_back((wEnd - w0) / mandated);
            simCpu.push_back(sEnd - s0);
            other.push_back((pEnd - p0) - (gEnd - g0) - workerCpu.load() - (sEnd - s0));
            Pump();
        }
        if (status)
            break;
        const double mandated = entries * (0.01 + 2.0 * waitMs / 1000.0);
        std::printf("per-write wait %d ms, %d entries, mandated %.3f s, complete %d/%d\n", waitMs, entries, mandated,
                    complete, rounds);
        std::printf("  GUI thread CPU s     %s\n", Text(SpreadOf(gui), "%.4f").c_str());
        std::printf("  worker CPU s         %s\n", Text(SpreadOf(worker), "%.4f").c_str());
        std::printf("  GUI / worker         %s\n", Text(SpreadOf(ratio), "%.3f").c_str());
        std::printf("  wall / mandated      %s\n", Text(SpreadOf(wallRatio), "%.4f").c_str());
        std::printf("  GUI thread sleeps    %s\n", Text(SpreadOf(wakes), "%.0f").c_str());
        std::printf("  simulator CPU s      %s\n", Text(SpreadOf(simCpu), "%.4f").c_str());
        std::printf("  other threads CPU s  %s\n", Text(SpreadOf(other), "%.4f").c_str());
        std::fflush(stdout);
    }
    std::printf("load average after: %s\n", LoadAverage().c_str());
    SetOutputObserver({});
    theApp.ExitInstance();
    drive.Stop();
    return status;
}
