// The soak: line faults of every kind spread over parameter writes and reads, scope runs and
// monitor polls against the drive simulator, each run checked for what it reported against what
// the drive holds, for how long it took and for what it left behind.
//
// CORVANE_SOAK_FAULTS sets how many faults are injected (default kDefaultFaults, the CI count);
// CORVANE_SOAK_SEED sets the schedule's seed (default: a fresh one, printed).
#include "common/linkfixture.h"
#include "link/linksession.h"
#include "common/pump.h"
#include "common/scopesettingscase.h"

#include "core/programstate.h"
#include "core/settings.h"
#include "link/linksettings.h"
#include "link/serialconnect.h"
#include "params/paramlistmodel.h"
#include "params/paramstate.h"
#include "params/paramtransfer.h"
#include "params/paramtransferrunner.h"
#include "params/writeguard.h"
#include "scope/rvscopeview.h"
#include "scope/scopeacquisition.h"
#include "scope/scopestate.h"
#include "scope/scopetuning.h"
#include "scopesim.h"
#include "tools/datashowviewdlg.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using sim::Fault;
using sim::FaultKind;

constexpr int kDefaultFaults = 100;  // CI runs it over three seeds
constexpr int kReplyWaitMs = 20;  // the reply wait of every run
constexpr int kParamErrorLimit = 20;
constexpr int kMonitorRegs[4] = {0x1000, 0x1002, 0x1004, 0x100B};  // the monitor's default items

long EnvNumber(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end && *end == '\0' ? value : fallback;
}

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Runs the GUI thread's events for ms milliseconds (queued deliveries land).
void ProcessFor(int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// What the schedule injects; Late is a delay past the reply wait, Delay one within it; Surplus a
// second well-formed reply within 10 ms of the real one (for a read, the next register's); Reopen
// is the program closing and reopening the port while a late reply is on its way.
enum Injected {
    kBadCrc, kStray, kSplit, kSilent, kOversize, kDelay, kLate, kSurplus, kHangUp, kReopen, kInjectedKinds
};
const char* const kInjectedNames[kInjectedKinds] = {"bad CRC",    "stray bytes",  "split reply",
                                                    "silence",    "oversize",     "delay within the wait",
                                                    "late reply", "surplus reply", "hang-up",
                                                    "reopen"};

enum RunKind { kWrite, kRead, kScopeSingle, kScopeContinuous, kMonitor, kRunKinds };
const char* const kRunNames[kRunKinds] = {"parameter write", "parameter read", "scope single", "scope continuous",
                                          "monitor poll"};

// How a run ended as the program told it.
enum class Told { Clean, Failed, Partial, Nothing };

struct Tally {
    long faults[kInjectedKinds] = {};
    long runs[kRunKinds] = {};
    long failedRuns[kRunKinds] = {};
    long requests = 0;
    long comparedRows = 0;  // values and registers compared with what the drive holds or held
    long wrongValues = 0;
    long hangs = 0;
    long misreported = 0;
    std::vector<std::string> notes;

    long Faults() const
    {
        long n = 0;
        for (long f : faults)
            n += f;
        return n;
    }
};

class Soak : public SimLinkTest {
protected:
    void SetUp() override
    {
        SimLinkTest::SetUp();
        // The link as the connect command sets it up: COM<kPort>, station 1, 115200 baud.
        g_ComPortIndex = static_cast<int>(kPort) - 1;
        g_StationIndex = 0;
        g_BaudIndex = 5;
        g_ComPortNumber = static_cast<int>(kPort);
        g_StationNumber = 1;
        g_BaudRate = 115200;
        g_SerialConnected = 1;
        g_ReplyWaitBudgetMs = kReplyWaitMs;
        g_ReplyWaitSeconds = 0.005f;
        g_ParamStartPauseSeconds = 0.0;
        g_MonitorViewCreatePauseMs = 0;
        g_MonitorStartPauseMs = 0;
        g_DriveModelGroup = 0;
        g_QueuedFrame.Clear();
        for (int ch = 0; ch < 4; ++ch)
            g_SmoothFilter.Enable[ch] = 0;
        CScopeAcquisition::s_startDelaySeconds = 0.0;
        scope = std::make_unique<sim::ScopeSim>(drive);
        SetScopeSettingsSource([this] { return scopeSettings; });
        LoadParamList();
    }
    void TearDown() override
    {
        scopeView.reset();
        SetScopeSettingsSource({});
        scope.reset();
        CScopeAcquisition::s_startDelaySeconds = 1.0;
        SimLinkTest::TearDown();
    }

    // The first rows of the group-0 table, each with its own limits.
    void LoadParamList()
    {
        std::vector<ParamListRow> rows(kParamRows);
        for (int r = 0; r < kParamRows; ++r) {
            rows[r].cells[PARAM_COLUMN_NAME] = QStringLiteral("Fn_%1").arg(r, 0, 16);
            rows[r].cells[PARAM_COLUMN_VALUE] = QStringLiteral("0");
            const int lo = -static_cast<int>(rng() % 30000);
            const int hi = static_cast<int>(rng() % 30000);
            rows[r].cells[PARAM_COLUMN_MIN] = QString::number(lo);
            rows[r].cells[PARAM_COLUMN_MAX] = QString::number(hi);
            limits[r] = {lo, hi};
        }
        model.Reset(ParamTableFor(0, 0), std::move(rows));
        // The register of every row, as a read of all rows would ask for it.
        model.SetAllChecked(true);
        std::vector<ParamEntry> all;
        ASSERT_TRUE(model.CheckedEntries(&all, false));
        ASSERT_EQ(all.size(), static_cast<size_t>(kParamRows));
        for (const ParamEntry& e : all)
            rowRegister[e.row] = e.reg;
        model.SetAllChecked(false);
    }

    int Random(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool Chance(int percent) { return Random(1, 100) <= percent; }

    // ---- The schedule ----------------------------------------------------------------------------

    // One fault of the run: after gap good replies, kind on repeat replies.
    struct Planned {
        Injected kind;
        int gap;
        int repeat;
    };

    // Faults for a run of the given kind: a few, now and then a burst that reaches the run's limit,
    // a hang-up or a reopen as the last.
    std::vector<Planned> Schedule(RunKind run, int limit, int span)
    {
        std::vector<Planned> plan;
        const int count = Random(1, 3);
        // Kinds that have not reached a reply yet are planned more often, so that a short soak
        // meets every one of them.
        std::vector<Injected> unmet;
        for (int k = kBadCrc; k <= kSurplus; ++k)
            if (tally.faults[k] == 0)
                unmet.push_back(static_cast<Injected>(k));
        for (int i = 0; i < count; ++i) {
            Injected kind = static_cast<Injected>(Random(kBadCrc, kSurplus));
            if (!unmet.empty() && Chance(50))
                kind = unmet[static_cast<size_t>(Random(0, static_cast<int>(unmet.size()) - 1))];
            // Continuous data replies carry no CRC: a flipped byte there is a value no one can check.
            if (run == kScopeContinuous && kind == kBadCrc)
                kind = kSilent;
            int repeat = Random(1, 3);
            if (Chance(8) && (kind == kBadCrc || kind == kSilent || kind == kOversize))
                repeat = limit;  // enough in a row to end the run
            plan.push_back({kind, Random(0, span), repeat});
        }
        // The two endings are rare; while one has not come yet it is planned more often, the more
        // the longer it has not come, and alone and early, so that the run reaches it: a short soak
        // meets both too.
        const int boost = std::min(40, 4 * runNumber);
        const bool hangUpUnmet = tally.faults[kHangUp] == 0;
        const bool reopenUnmet = tally.faults[kReopen] == 0;
        const int hangUp = hangUpUnmet ? 20 + boost / 2 : 7;
        const int reopen = reopenUnmet ? 30 + boost / 2 : 7;
        const int last = Random(1, 100);
        const auto ending = [&](Injected kind, bool unmet) {
            if (unmet)
                plan.clear();
            plan.push_back({kind, Random(0, unmet ? span / 4 : span), 1});
        };
        if (last <= hangUp)
            ending(kHangUp, hangUpUnmet);
        else if (last <= hangUp + reopen)
            ending(kReopen, reopenUnmet);
        return plan;
    }

    Fault ToFault(const Planned& p, RunKind run)
    {
        Fault f;
        f.repeat = p.repeat;
        switch (p.kind) {
        case kBadCrc: f.kind = FaultKind::BadCrc; break;
        case kStray: {
            f.kind = FaultKind::StrayBefore;
            // No 0x01: a continuous reply (no CRC) could start in it.
            static const uint8_t junk[] = {0x00, 0xFF, 0x55, 0xAA, 0x7E, 0x03, 0x06, 0x42, 0x80};
            const int n = Random(1, 6);
            for (int i = 0; i < n; ++i)
                f.stray.push_back(junk[Random(0, static_cast<int>(sizeof junk) - 1)]);
            break;
        }
        case kSplit:
            f.kind = FaultKind::Split;
            f.splitAt = static_cast<size_t>(Random(1, 5));
            f.pauseMs = Random(2, 60);
            break;
        case kSilent: f.kind = FaultKind::Silent; break;
        case kOversize:
            f.kind = FaultKind::Oversize;
            f.junkBytes = static_cast<size_t>(Random(60, 160));
            break;
        case kDelay:
            f.kind = FaultKind::Delay;
            f.pauseMs = Random(1, kReplyWaitMs / 2);
            break;
        case kLate:
            f.kind = FaultKind::Delay;
            // Past the wait; a monitor's own pause comes first.
            f.pauseMs = Random(kReplyWaitMs + (run == kMonitor ? 30 : 10), 200);
            break;
        case kSurplus:
            f.kind = FaultKind::Surplus;
            f.pauseMs = Random(1, 10);
            break;
        case kHangUp: f.kind = FaultKind::HangUp; break;
        case kReopen:
            // The vehicle: a reply on its way while the port is closed and opened again.
            f.kind = FaultKind::Delay;
            f.pauseMs = Random(120, 250);
            break;
        case kInjectedKinds: break;
        }
        return f;
    }

    // Queues the plan; returns the sum of its pauses (the time it may add to the run).
    int Inject(const std::vector<Planned>& plan, RunKind run)
    {
        drive.ClearFaults();
        drive.ClearAppliedFaults();
        currentPlan = PlanText(plan);
        int pauses = 0;
        for (const Planned& p : plan) {
            if (p.gap > 0) {
                Fault pass;
                pass.kind = FaultKind::Pass;
                pass.repeat = p.gap;
                drive.AddFault(pass);
            }
            const Fault f = ToFault(p, run);
            drive.AddFault(f);
            if (f.kind == FaultKind::Delay || f.kind == FaultKind::Split || f.kind == FaultKind::Surplus)
                pauses += f.pauseMs * std::max(1, f.repeat);
        }
        return pauses;
    }

    // The faults that reached a reply, counted by what the plan meant them to be.
    void CountApplied(const std::vector<Planned>& plan, RunKind run)
    {
        const std::vector<Fault> applied = drive.AppliedFaults();
        // Replay the queue: each applied entry belongs to the plan's entries in order.
        size_t at = 0;
        for (const Planned& p : plan) {
            if (p.gap > 0)
                at += static_cast<size_t>(p.gap);
            // A reopen is counted when the port is closed and opened.
            for (int r = 0; r < p.repeat && at < applied.size(); ++r, ++at)
                if (p.kind != kReopen)
                    ++tally.faults[p.kind];
            if (at >= applied.size())
                break;
        }
        (void)run;
    }

    bool ReopenPlanned(const std::vector<Planned>& plan) const
    {
        return !plan.empty() && plan.back().kind == kReopen;
    }
    bool HangUpApplied(const std::vector<Planned>& plan) const
    {
        if (plan.empty() || plan.back().kind != kHangUp)
            return false;
        return drive.FaultsLeft() == 0;
    }

    // ---- The port ----------------------------------------------------------------------------------

    // The program's disconnect and connect, the drive keeping its registers.
    void Reopen()
    {
        DisconnectSerial();
        ConnectSerial();
        if (g_SerialConnected != 1)
            Note("the port did not open again");
    }
    // After a hang-up the drive's line is new (the simulator keeps its registers).
    void ReopenAfterHangUp()
    {
        DisconnectSerial();
        drive.ClearFaults();
        ASSERT_TRUE(drive.Start());
        portMapping.Set(drive.SlavePath());
        ConnectSerial();
        if (g_SerialConnected != 1)
            Note("the port did not open after the hang-up");
        drive.ClearAppliedFaults();  // the hang-up is answered
    }
    // A hang-up reached a reply and the line has not been opened again since.
    bool HungUpUnanswered() const
    {
        for (const Fault& f : drive.AppliedFaults())
            if (f.kind == FaultKind::HangUp)
                return true;
        return false;
    }

    // While a reopen is planned: once its late reply is on the way, close and open the port.
    bool ReopenWhenDue(const std::vector<Planned>& plan, bool& done)
    {
        if (done || !ReopenPlanned(plan) || drive.FaultsLeft() != 0)
            return false;
        done = true;
        Reopen();
        ++tally.faults[kReopen];
        return true;
    }

    void Note(const std::string& text)
    {
        if (tally.notes.size() < 200)
            tally.notes.push_back("run " + std::to_string(runNumber) + ": " + text + " " + currentPlan);
    }

    // ---- After every run -------------------------------------------------------------------------

    void CheckNothingLeft(const char* what)
    {
        PumpEvents();
        const bool flags = g_ExchangeRunning != 0 || g_ScopeRunning != 0 || g_MonitorRunning != 0 ||
                           g_IoMonitorRunning != 0 || AnyExchangeRunning();
        const bool workers = PortLeaseCount() != 0 || runner.Running() || (scopeView && scopeView->IsAcquiring()) ||
                             (monitor && monitor->IsWorkerRunning());
        if (flags || workers) {
            ++tally.hangs;
            Note(std::string(what) + ": left " + (flags ? "a busy flag set " : "") + (workers ? "a worker running" : ""));
            StopPortWorkers(5000);
            runner.Stop(5000);
            if (scopeView)
                scopeView->OnScopeStop();
            if (monitor)
                monitor->StopWorkers();
        }
    }

    void CheckBound(const char* what, long long tookMs, long long boundMs)
    {
        if (tookMs <= boundMs)
            return;
        ++tally.hangs;
        Note(std::string(what) + " took " + std::to_string(tookMs) + " ms, bound " + std::to_string(boundMs) + " ms");
    }

    // The registers the program last reported as written still hold those values.
    void CheckKnownRegisters()
    {
        for (auto it = known.begin(); it != known.end();) {
            if (drive.Register(it->first) != it->second) {
                ++tally.wrongValues;
                Note("register " + std::to_string(it->first) + " reported written as " + std::to_string(it->second) +
                     " holds " + std::to_string(drive.Register(it->first)));
                it = known.erase(it);
            } else {
                ++it;
            }
        }
    }

    Told TransferTold(ParamTransferKind kind) const
    {
        const QStringList lines = output.LinesOfTab(2);
        const bool finished = !lines.isEmpty() && lines.last() == TransferFinishLine(kind);
        const bool partial =
            !lines.isEmpty() && (lines.last() == TransferUnvouchedLine() || lines.last() == TransferSurplusLine());
        const bool boxed = !boxes.Texts().isEmpty();
        if (finished && !boxed)
            return Told::Clean;
        if (partial && !boxed)
            return Told::Partial;
        if (boxed && !finished && !partial)
            return Told::Failed;
        return finished || partial ? Told::Nothing : (boxed ? Told::Failed : Told::Nothing);
    }

    // The boxes shown, each text once.
    std::string Boxes() const
    {
        QStringList texts = boxes.Texts();
        texts.removeDuplicates();
        return texts.join(" | ").toStdString();
    }

    std::string PlanText(const std::vector<Planned>& plan) const
    {
        std::string text;
        for (const Planned& p : plan)
            text += "[+" + std::to_string(p.gap) + " " + kInjectedNames[p.kind] + " x" + std::to_string(p.repeat) + "]";
        return text;
    }

    // Waits for a worker to end; false past the cap.
    bool WaitEnd(const std::function<bool()>& ended, long long capMs, const std::vector<Planned>& plan, bool& reopened)
    {
        const auto start = Clock::now();
        while (!ended()) {
            if (MsSince(start) > capMs)
                return false;
            ReopenWhenDue(plan, reopened);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // ---- Parameter transfers ----------------------------------------------------------------------

    std::vector<int> PickRows(int count)
    {
        std::set<int> rows;
        while (static_cast<int>(rows.size()) < count) {
            const int r = Random(6, kParamRows - 1);  // clear of the rated values at 1 and 5
            rows.insert(r);
        }
        return {rows.begin(), rows.end()};
    }

    void RunTransfer(ParamTransferKind kind)
    {
        const RunKind runKind = kind == ParamTransferKind::Write ? kWrite : kRead;
        model.SetAllChecked(false);
        const std::vector<int> rows = PickRows(Random(1, 6));
        std::map<int, int16_t> readTruth;
        for (int r : rows) {
            model.SetChecked(r, true);
            if (kind == ParamTransferKind::Write) {
                const int v = Random(limits[r].first, limits[r].second);
                model.SetText(r, PARAM_COLUMN_VALUE, QString::number(v));
            } else {
                // Distinct values: a reply taken for another row shows.
                const uint16_t v = static_cast<uint16_t>(Random(-32768, 32767));
                drive.SetRegister(static_cast<uint16_t>(r), v);
                known.erase(static_cast<uint16_t>(r));
                readTruth[r] = static_cast<int16_t>(v);
                model.SetText(r, PARAM_COLUMN_VALUE, QStringLiteral("?"));
            }
        }
        std::vector<ParamEntry> entries;
        const bool built = kind == ParamTransferKind::Write
                               ? model.WriteEntries(&entries, false, WRITE_GUARD_DEFAULT_CODES)
                               : model.CheckedEntries(&entries, false);
        ASSERT_TRUE(built);
        const std::vector<ParamEntry> sent = entries;
        // What every row shows and what its register holds: the rows the run did not pick keep both.
        std::array<QString, kParamRows> textBefore;
        std::array<uint16_t, kParamRows> registerBefore{};
        for (int r = 0; r < kParamRows; ++r) {
            textBefore[r] = model.Text(r, PARAM_COLUMN_VALUE);
            registerBefore[r] = drive.Register(rowRegister[r]);
        }
        // Each value a read delivers, with the link's doubts (replies given up on, surplus replies)
        // as they stood when it was delivered: a value delivered before any doubt arose is vouched for.
        struct Delivered {
            int entry, value;
            unsigned unaccounted, surplus;
        };
        std::mutex deliveredMutex;
        std::vector<Delivered> delivered;
        QObject deliveries;
        QObject::connect(
            CLinkEvents::Instance(), &CLinkEvents::paramValueRead, &deliveries,
            [&](int value, int entry) {
                const std::lock_guard<std::mutex> lock(deliveredMutex);
                delivered.push_back({entry, value, g_SerialPort.UnaccountedReplies(), g_SerialPort.SurplusReplies()});
            },
            Qt::DirectConnection);
        const unsigned unaccountedBefore = g_SerialPort.UnaccountedReplies();
        const unsigned surplusBefore = g_SerialPort.SurplusReplies();

        const std::vector<Planned> plan = Schedule(runKind, kParamErrorLimit, static_cast<int>(entries.size()));
        const int pauses = Inject(plan, runKind);
        boxes.Clear();
        output.Clear();
        const size_t requestsBefore = drive.Requests().size();
        LinkSession::Instance().LimitBadReplies(kParamErrorLimit);
        CParamTransferRunner::PrepareLinkState(kind);
        const auto start = Clock::now();
        ASSERT_TRUE(runner.Start(kind, std::move(entries), 1, 0.0));
        bool reopened = false;
        const bool ended = WaitEnd([this] { return !runner.Running() && g_ExchangeRunning == 0; }, 60000, plan, reopened);
        const long long took = MsSince(start);
        ProcessFor(20);
        if (!ended) {
            ++tally.hangs;
            Note(std::string(kRunNames[runKind]) + " did not end");
            runner.Stop(5000);
        }
        QObject::disconnect(CLinkEvents::Instance(), &CLinkEvents::paramValueRead, &deliveries, nullptr);
        const long requests = static_cast<long>(drive.Requests().size() - requestsBefore);
        tally.requests += requests;
        ++tally.runs[runKind];
        // Per request: the transfer's own waits, the reply wait and, for reads, the wait for replies
        // still owed (ten reply waits).
        const long long perRequest =
            kind == ParamTransferKind::Write ? 10 + 10 + kReplyWaitMs + 5 : 10 + 40 + 11 * (kReplyWaitMs + 1);
        CheckBound(kRunNames[runKind], took, 2000 + requests * (perRequest + 10) + pauses);

        const Told told = TransferTold(kind);
        const bool hungUp = HangUpApplied(plan);
        CountApplied(plan, runKind);
        if (told != Told::Clean)
            ++tally.failedRuns[runKind];

        if (kind == ParamTransferKind::Write) {
            std::map<uint16_t, uint16_t> last;
            for (const ParamEntry& e : sent)
                last[e.reg] = static_cast<uint16_t>(e.value);
            if (told == Told::Clean) {
                bool right = true;
                for (const auto& [reg, value] : last) {
                    ++tally.comparedRows;
                    if (drive.Register(reg) != value) {
                        ++tally.wrongValues;
                        right = false;
                        Note("write reported done, register " + std::to_string(reg) + " holds " +
                             std::to_string(drive.Register(reg)) + " not " + std::to_string(value));
                    }
                    known[reg] = value;
                }
                if (!right)
                    ++tally.misreported;
            } else {
                for (const auto& [reg, value] : last)
                    known.erase(reg);
            }
        } else if (told == Told::Clean) {
            bool right = true;
            for (const auto& [row, truth] : readTruth) {
                ++tally.comparedRows;
                const QString shown = model.Text(row, PARAM_COLUMN_VALUE);
                if (shown != QString::number(truth)) {
                    ++tally.wrongValues;
                    right = false;
                    Note("read reported done, row " + std::to_string(row) + " shows " + shown.toStdString() +
                         ", the drive holds " + std::to_string(truth));
                }
            }
            if (!right)
                ++tally.misreported;
        } else {
            // A read that did not end clean still vouches for what it delivered before any doubt.
            const std::lock_guard<std::mutex> lock(deliveredMutex);
            for (const Delivered& d : delivered) {
                if (d.unaccounted != unaccountedBefore || d.surplus != surplusBefore)
                    continue;
                ++tally.comparedRows;
                const int row = d.entry >= 0 && d.entry < static_cast<int>(sent.size()) ? sent[d.entry].row : -1;
                const auto truth = readTruth.find(row);
                const QString shown = row >= 0 ? model.Text(row, PARAM_COLUMN_VALUE) : QString();
                if (truth == readTruth.end() || d.value != truth->second ||
                    (shown != QStringLiteral("?") && shown != QString::number(d.value))) {
                    ++tally.wrongValues;
                    Note("read delivered " + std::to_string(d.value) + " for entry " + std::to_string(d.entry) +
                         " (row " + std::to_string(row) + ", shows " + shown.toStdString() + ") before any doubt, the drive holds " +
                         (truth == readTruth.end() ? std::string("nothing there") : std::to_string(truth->second)));
                }
            }
        }
        // The rows the run did not pick: their text, and their register unless the run wrote it.
        {
            std::set<int> picked(rows.begin(), rows.end());
            std::set<uint16_t> written;
            if (kind == ParamTransferKind::Write)
                for (const ParamEntry& e : sent)
                    written.insert(e.reg);
            for (int r = 0; r < kParamRows; ++r) {
                if (picked.count(r) != 0)
                    continue;
                ++tally.comparedRows;
                if (model.Text(r, PARAM_COLUMN_VALUE) != textBefore[r]) {
                    ++tally.wrongValues;
                    Note("row " + std::to_string(r) + " was not picked but shows " +
                         model.Text(r, PARAM_COLUMN_VALUE).toStdString() + ", before " + textBefore[r].toStdString());
                }
                if (written.count(rowRegister[r]) == 0 && drive.Register(rowRegister[r]) != registerBefore[r]) {
                    ++tally.wrongValues;
                    Note("register " + std::to_string(rowRegister[r]) + " of row " + std::to_string(r) +
                         " was not picked but holds " + std::to_string(drive.Register(rowRegister[r])) + ", before " +
                         std::to_string(registerBefore[r]));
                    known.erase(rowRegister[r]);
                }
            }
        }
        // A run that did not end clean must have said so, unless the port was closed under it.
        if (told == Told::Nothing && !reopened) {
            ++tally.misreported;
            const QStringList lines = output.LinesOfTab(2);
            Note(std::string(kRunNames[runKind]) + " ended without a word: last line \"" +
                 (lines.isEmpty() ? std::string() : lines.last().toStdString()) + "\", boxes: " + Boxes());
        }
        CheckNothingLeft(kRunNames[runKind]);
        if (hungUp)
            ReopenAfterHangUp();
        CheckKnownRegisters();
    }

    // ---- Scope runs ------------------------------------------------------------------------------

    // Every sample the record holds is the drive's sample of its point.
    long WrongSingleSamples(bool& complete)
    {
        scopeView->ApplyPendingBatches();
        const ScopeLists& full = scopeView->Record().Full();
        long wrong = 0;
        complete = true;
        for (int ch = 0; ch < 2; ++ch) {
            const auto& t = full.Time[ch];
            const auto& v = full.Value[ch];
            if (t.size() != v.size()) {
                ++wrong;
                continue;
            }
            if (v.size() != 205)
                complete = false;
            for (size_t k = 0; k < v.size(); ++k) {
                const int index = static_cast<int>(std::lround(t[k] / 0.001));
                if (v[k] != sim::ScopeSim::SineSample(ch, index))
                    ++wrong;
                if (index != 10 * static_cast<int>(k))
                    complete = false;
            }
        }
        return wrong;
    }

    // Each set of the continuous record is a set the drive sent (point 40·s; sets may be missing).
    long WrongContinuousSets()
    {
        scopeView->ApplyPendingBatches();
        const ScopeLists& full = scopeView->Record().Full();
        const auto& a = full.Value[0];
        const auto& b = full.Value[1];
        if (a.size() != b.size() || a.size() % 4 != 0)
            return 1;
        long wrong = 0;
        for (size_t s = 0; s < a.size() / 4; ++s) {
            bool found = false;
            for (int p = 0; p < 256 && !found; p += 8) {
                bool all = true;
                for (int k = 0; k < 4 && all; ++k)
                    all = a[4 * s + k] == sim::ScopeSim::SineSample(0, p + 10 * k) &&
                          b[4 * s + k] == sim::ScopeSim::SineSample(1, p + 10 * k);
                found = all;
            }
            if (!found)
                ++wrong;
        }
        return wrong;
    }

    void RunScope(bool continuous)
    {
        const RunKind runKind = continuous ? kScopeContinuous : kScopeSingle;
        static const char* const limitsText[] = {"3", "5", "10", "20"};
        const char* retry = limitsText[Random(0, 3)];
        scopeSettings = SingleModeSettings({"Position Feedback", "Dn_1f", "Iq Feedback", "Dn_1f"}, 0x3, "10", "None");
        scopeSettings.retryLimit = QString::fromLatin1(retry);
        if (continuous) {
            scopeSettings.mode = 1;
            scopeSettings.samplePeriod = QStringLiteral("4ms/point");
        }
        scope->SetNoDataReplies(continuous ? 0 : Random(0, 3));
        if (!scopeView)
            scopeView = std::make_unique<CRVScopeView>();

        const int limit = std::atoi(retry);
        const std::vector<Planned> plan = Schedule(runKind, limit, continuous ? 30 : 200);
        const int pauses = Inject(plan, runKind);
        boxes.Clear();
        output.Clear();
        const size_t requestsBefore = drive.Requests().size();
        const int setsBefore = scope->ContinuousCount();
        const auto start = Clock::now();
        if (!scopeView->OnScopeStart()) {
            Note(std::string("scope start refused: ") + Boxes());
            ++tally.misreported;
            return;
        }
        bool reopened = false;
        bool stoppedByUs = false;
        bool ended = false;
        long long stopTook = 0;
        if (continuous) {
            // Until the faults are spent and 20 more sets came, or the run ended by itself.
            int setsAtSpent = -1;
            ended = WaitEnd(
                [&] {
                    if (!scopeView->IsAcquiring())
                        return true;
                    if (drive.FaultsLeft() == 0 && setsAtSpent < 0)
                        setsAtSpent = scope->ContinuousCount();
                    return setsAtSpent >= 0 && scope->ContinuousCount() >= setsAtSpent + 20;
                },
                60000, plan, reopened);
            if (scopeView->IsAcquiring()) {
                stoppedByUs = true;
                const auto stopStart = Clock::now();
                scopeView->OnScopeStop();
                stopTook = MsSince(stopStart);
            }
        } else {
            ended = WaitEnd([&] { return !scopeView->IsAcquiring(); }, 60000, plan, reopened);
        }
        const long long took = MsSince(start);
        ProcessFor(10);
        if (!ended) {
            ++tally.hangs;
            Note(std::string(kRunNames[runKind]) + " did not end");
            scopeView->OnScopeStop();
        }
        const long requests = static_cast<long>(drive.Requests().size() - requestsBefore);
        tally.requests += requests;
        ++tally.runs[runKind];
        // Per request: the worker's own waits (at most 20 ms after a continuous configuration) and
        // the reply wait.
        if (!stoppedByUs)
            CheckBound(kRunNames[runKind], took, 2000 + requests * (25 + kReplyWaitMs + 10) + pauses);
        else
            CheckBound("scope stop", stopTook, 1000 + 25 + kReplyWaitMs + pauses);

        const bool boxed = !boxes.Texts().isEmpty();
        const bool hungUp = HangUpApplied(plan);
        CountApplied(plan, runKind);
        if (continuous) {
            const long wrong = WrongContinuousSets();
            if (wrong > 0) {
                tally.wrongValues += wrong;
                Note("continuous record holds " + std::to_string(wrong) + " sets the drive never sent");
            }
            if (!stoppedByUs) {
                ++tally.failedRuns[runKind];
                if (!boxed && !reopened) {
                    ++tally.misreported;
                    Note("continuous run ended by itself without a word, sets " +
                         std::to_string(scope->ContinuousCount() - setsBefore));
                }
            } else if (boxed) {
                ++tally.misreported;
                Note("continuous run still running after " + Boxes());
            }
        } else {
            bool complete = false;
            const long wrong = WrongSingleSamples(complete);
            if (wrong > 0) {
                tally.wrongValues += wrong;
                Note("single record holds " + std::to_string(wrong) + " wrong samples");
            }
            if (boxed || !complete)
                ++tally.failedRuns[runKind];
            if (!complete && !boxed && !reopened) {
                ++tally.misreported;
                Note("single run ended incomplete without a word");
            } else if (complete && boxed) {
                ++tally.misreported;
                Note("single run complete but said " + Boxes());
            }
        }
        CheckNothingLeft(kRunNames[runKind]);
        if (hungUp)
            ReopenAfterHangUp();
    }

    // ---- Monitor polls ----------------------------------------------------------------------------

    void RunMonitor()
    {
        int16_t truth[4];
        for (int row = 0; row < 4; ++row) {
            truth[row] = static_cast<int16_t>(Random(-32768, 32767));
            drive.SetRegister(static_cast<uint32_t>(kMonitorRegs[row]), static_cast<uint16_t>(truth[row]));
            // The register after it (what a surplus reply carries) holds another value.
            drive.SetRegister(static_cast<uint32_t>(kMonitorRegs[row] + 1), static_cast<uint16_t>(truth[row] ^ 0x2A55));
        }
        const uint8_t inputs = static_cast<uint8_t>(Random(0, 255));
        const uint8_t outputs = static_cast<uint8_t>(Random(0, 15));
        drive.SetInputs(inputs);
        drive.SetOutputs(outputs);

        monitor = std::make_unique<CDataShowViewDlg>();
        monitor->OnInitialUpdate();
        std::vector<std::pair<int, QString>> shown;
        struct Lamps {
            int inputs, outputs;
            bool inputsFailed, outputsFailed;
        };
        std::vector<Lamps> lamps;
        QObject::connect(monitor.get(), &CDataShowViewDlg::valueRead, monitor.get(),
                         [&shown](int, int row, const QString& text) { shown.emplace_back(row, text); });
        QObject::connect(monitor.get(), &CDataShowViewDlg::lampsRead, monitor.get(),
                         [&lamps](int, int in, int out, bool inFailed, bool outFailed) {
                             lamps.push_back({in, out, inFailed, outFailed});
                         });

        // The constructor set the monitor's limit.
        const std::vector<Planned> plan = Schedule(kMonitor, g_ErrorLimit.load(), 24);
        const int pauses = Inject(plan, kMonitor);
        boxes.Clear();
        output.Clear();
        const size_t requestsBefore = drive.Requests().size();
        monitor->OnRefresh();
        bool reopened = false;
        size_t cyclesAtSpent = 0;
        bool spent = false;
        const bool ended = WaitEnd(
            [&] {
                if (!monitor->IsWorkerRunning())
                    return true;
                if (!spent && drive.FaultsLeft() == 0) {
                    spent = true;
                    cyclesAtSpent = lamps.size();
                }
                return spent && lamps.size() >= cyclesAtSpent + 2;
            },
            60000, plan, reopened);
        const bool endedByItself = !monitor->IsWorkerRunning();
        const auto stopStart = Clock::now();
        if (monitor->IsRefreshing())
            monitor->OnRefresh();
        monitor->StopWorkers();
        const long long stopTook = MsSince(stopStart);
        ProcessFor(10);
        if (!ended) {
            ++tally.hangs;
            Note("monitor did not come round");
        }
        const long requests = static_cast<long>(drive.Requests().size() - requestsBefore);
        tally.requests += requests;
        ++tally.runs[kMonitor];
        // A stop waits for the poll in flight: its pause, the reply wait and the wait for replies owed.
        CheckBound("monitor stop", stopTook, 1000 + 25 + 11 * (kReplyWaitMs + 1) + pauses);

        const bool boxed = !boxes.Texts().isEmpty();
        const bool hungUp = HangUpApplied(plan);
        CountApplied(plan, kMonitor);
        long wrong = 0;
        for (const auto& [row, text] : shown) {
            if (text == CDataShowViewDlg::FailedValueText())
                continue;
            ++tally.comparedRows;
            if (text != QString::number(truth[row])) {
                ++wrong;
                Note("monitor row " + std::to_string(row) + " showed " + text.toStdString() + ", the drive holds " +
                     std::to_string(truth[row]));
            }
        }
        for (const Lamps& l : lamps) {
            if (!l.inputsFailed) {
                ++tally.comparedRows;
                if (l.inputs != inputs) {
                    ++wrong;
                    Note("monitor lamps showed inputs " + std::to_string(l.inputs) + ", the drive holds " +
                         std::to_string(inputs));
                }
            }
            if (!l.outputsFailed) {
                ++tally.comparedRows;
                if (l.outputs != outputs) {
                    ++wrong;
                    Note("monitor lamps showed outputs " + std::to_string(l.outputs) + ", the drive holds " +
                         std::to_string(outputs));
                }
            }
        }
        tally.wrongValues += wrong;
        if (endedByItself) {
            ++tally.failedRuns[kMonitor];
            if (!boxed && !reopened) {
                ++tally.misreported;
                Note("monitor ended by itself without a word");
            }
        }
        CheckNothingLeft(kRunNames[kMonitor]);
        monitor.reset();
        if (hungUp)
            ReopenAfterHangUp();
    }

    static constexpr int kParamRows = 64;
    std::mt19937 rng;
    std::string currentPlan;  // the faults of the run in hand, for the notes
    int runNumber = 0;
    Tally tally;
    CParamListModel model;
    CParamTransferRunner runner{&model};
    std::array<std::pair<int, int>, kParamRows> limits{};
    std::array<uint16_t, kParamRows> rowRegister{};
    std::map<uint16_t, uint16_t> known;  // registers as the program last reported them written
    std::unique_ptr<sim::ScopeSim> scope;
    ScopeSettings scopeSettings;
    std::unique_ptr<CRVScopeView> scopeView;
    std::unique_ptr<CDataShowViewDlg> monitor;
};

TEST_F(Soak, FaultsAcrossTransfersScopeRunsAndMonitorPolls)
{
    const long target = EnvNumber("CORVANE_SOAK_FAULTS", kDefaultFaults);
    const unsigned seed = static_cast<unsigned>(EnvNumber("CORVANE_SOAK_SEED", static_cast<long>(std::random_device{}() & 0x7FFFFFFF)));
    rng.seed(seed);
    std::printf("soak: seed %u (CORVANE_SOAK_SEED), %ld faults (CORVANE_SOAK_FAULTS)\n", seed, target);
    std::fflush(stdout);
    LoadParamList();  // the limits from the seeded generator

    const auto start = Clock::now();
    // Past the target while a kind of fault has not reached a reply yet, for a bounded number of
    // runs: a short soak meets every kind.
    const auto unmetKind = [this] {
        return std::any_of(std::begin(tally.faults), std::end(tally.faults), [](long n) { return n == 0; });
    };
    int extraRuns = 0;
    while (tally.Faults() < target || (unmetKind() && extraRuns++ < 40)) {
        ++runNumber;
        // Requests resent while the drive paused are still answered after a run has moved on: the
        // next run sets what the drive holds, and its faults, only once the drive has answered
        // them. The faults the run before did not reach are void: no late answer meets them.
        drive.ClearFaults();
        if (!drive.WaitIdle(10000)) {
            ++tally.hangs;
            Note("the drive was still answering the run before");
        }
        // A hang-up that struck after the run before had ended: a new line, as after any hang-up.
        if (HungUpUnanswered())
            ReopenAfterHangUp();
        const int pick = Random(1, 100);
        if (pick <= 30)
            RunTransfer(ParamTransferKind::Write);
        else if (pick <= 55)
            RunTransfer(ParamTransferKind::Read);
        else if (pick <= 70)
            RunScope(false);
        else if (pick <= 80)
            RunScope(true);
        else
            RunMonitor();
        if (HasFatalFailure())
            break;
    }
    CheckKnownRegisters();

    std::printf("soak: %d runs in %lld s, seed %u\n", runNumber, MsSince(start) / 1000, seed);
    std::printf("soak: faults injected %ld\n", tally.Faults());
    for (int k = 0; k < kInjectedKinds; ++k)
        std::printf("soak:   %-22s %ld\n", kInjectedNames[k], tally.faults[k]);
    std::printf("soak: runs (ended short of clean)\n");
    for (int k = 0; k < kRunKinds; ++k)
        std::printf("soak:   %-22s %ld (%ld)\n", kRunNames[k], tally.runs[k], tally.failedRuns[k]);
    std::printf("soak: requests on the line %ld\n", tally.requests);
    std::printf("soak: values and registers compared %ld\n", tally.comparedRows);
    std::printf("soak: wrong values %ld\n", tally.wrongValues);
    std::printf("soak: hangs %ld\n", tally.hangs);
    std::printf("soak: misreported results %ld\n", tally.misreported);
    for (const std::string& note : tally.notes)
        std::printf("soak: %s\n", note.c_str());
    std::fflush(stdout);

    EXPECT_EQ(tally.wrongValues, 0) << "seed " << seed;
    EXPECT_EQ(tally.hangs, 0) << "seed " << seed;
    EXPECT_EQ(tally.misreported, 0) << "seed " << seed;
    for (int k = 0; k < kInjectedKinds; ++k)
        EXPECT_GT(tally.faults[k], 0) << kInjectedNames[k] << " never reached a reply; seed " << seed;
}

} // namespace
