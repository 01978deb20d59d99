// The scope acquisition against the drive simulator: configuration and request frames, single and
// continuous runs, the retry limit, stop and the view going away during a run.
#include "common/pump.h"
#include "common/scopesettingscase.h"
#include "common/lineclaim.h"
#include "common/linkfixture.h"
#include "common/processguard.h"

#include "app/mainfrm.h"
#include "app/mainfrm_commands.h"
#include "core/paraeditorprogress.h"
#include "core/programstate.h"
#include "scope/rvscopeview.h"
#include "scope/scopeacquisition.h"
#include "scope/scopestate.h"
#include "scope/scopetuning.h"
#include "scopesim.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace {

using sim::Bytes;

// Copies only the first frameLength bytes of the plan's frame buffer, so whatever lies past the
// built frame in that buffer never takes part in a comparison.
Bytes FrameOf(const ScopeRunPlan& plan) { return Bytes(plan.frame.begin(), plan.frame.begin() + plan.frameLength); }

// Every frame case and every run starts from these settings, with all four channels present but
// disabled until a test enables one; a case edits only the fields it is about.
ScopeSettings BaseSettings()
{
    return SingleModeSettings({"Position Feedback", "Speed Feedback", "Iq Feedback", "Dn_1f"}, 0, "10", "None");
}

// ---- Frames built from the settings --------------------------------------------------------------

struct FrameCase {
    // Suffix of the test's name and what PrintTo shows for a failing case.
    const char* name;
    // Applied to a copy of BaseSettings before the plan is built.
    std::function<void(ScopeSettings&)> edit;
    // Copied into the settings' triggerValue after the edit, so no edit can override it.
    int triggerValue;
    // Passed to BuildScopeRunPlan; the AcqPlan test shows a speed item's level needs this value
    // and a current item's needs the rated current.
    int ratedSpeed;
    double ratedCurrent;
    int station;
    // The whole frame the plan must hold, compared byte for byte.
    Bytes expected;
};

// gtest prints this name for a failing parameter instead of a dump of the struct's bytes.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class Frames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(Frames, ConfigurationBytes)
{
    const FrameCase& c = GetParam();
    ScopeSettings s = BaseSettings();
    c.edit(s);
    s.triggerValue = c.triggerValue;
    // The value travels in the settings, not in the program-wide trigger value.
    g_TriggerValue = c.triggerValue == 0 ? 1 : -c.triggerValue;
    // The third argument is the trigger level of the previous start, as the position case in
    // AcqPlan shows; 0 here, so no case relies on a kept level.
    const ScopeRunPlan plan = BuildScopeRunPlan(s, c.station, 0, c.ratedSpeed, c.ratedCurrent);
    // Restored before the assertions, so a failing ASSERT below still leaves the global at 0 for
    // later tests.
    g_TriggerValue = 0;
    // A refused plan's frame is not compared.
    ASSERT_EQ(plan.result, ScopeRunPlan::Ok);
    EXPECT_EQ(FrameOf(plan), c.expected);
}

// The last argument names each instantiated test after its case, e.g.
// Acq/Frames.ConfigurationBytes/AutoTwoChannels.
INSTANTIATE_TEST_SUITE_P(
    Acq, Frames,
    ::testing::Values(
        FrameCase{"AutoTwoChannels",
                  [](ScopeSettings& s) {
                      // Each entry enables the channel with the item named; channels 0 and 2 here,
                      // so channel 1 stays off.
                      s.channel[0] = {true, "Speed Feedback", {}, true};
                      s.channel[2] = {true, "Iq Feedback", {}, true};
                      // Auto: trigger items and the delay do not reach the frame.
                      s.triggerSource = "通道2";
                      s.triggerDelay = "875us";
                  },
                  100, 3000, 2.5, 1,
                  {0x01, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x02, 0x08, 0x01, 0x0C, 0x01, 0x11, 0xB8}},
        FrameCase{"RisingOnChannel2Speed",
                  [](ScopeSettings& s) {
                      // The second channel carries the speed item the source "通道2" points at, so
                      // the level comes from the rated speed: bytes 4 to 7 of the expected frame,
                      // FF FF FE EF, are the -273 that TriggerLevelFor gives for 100 against 3000.
                      s.channel[1] = {true, "Speed Feedback", {}, true};
                      s.triggerMode = "标准";
                      s.triggerSource = "通道2";
                      s.triggerDelay = "875us";
                      s.samplePeriod = "125us/point";
                  },
                  100, 3000, 2.5, 1, {0x01, 0x41, 0xA1, 0x00, 0xFF, 0xFF, 0xFE, 0xEF, 0x00, 0x07, 0x01, 0x01, 0x08, 0x01, 0xEA, 0x7E}},
        FrameCase{"FallingOnChannel1CurrentFourChannels",
                  [](ScopeSettings& s) {
                      // Four channels, the first an Iq item: bytes 4 to 7 of the expected frame,
                      // 00 05 00 00, are 327680, what TriggerLevelFor gives for 100 on a current
                      // item against 2.5.
                      s.channel[0] = {true, "Iq Feedback", {}, true};
                      s.channel[1] = {true, "Speed Feedback", {}, true};
                      s.channel[2] = {true, "Position Error", {}, true};
                      s.channel[3] = {true, "Dn_1f", {}, true};
                      s.triggerMode = "标准";
                      s.triggerEdge = "下降沿";
                      s.samplePeriod = "10ms/point";
                  },
                  100, 3000, 2.5, 1,
                  {0x01, 0x41, 0x80, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x50, 0x04, 0x0C, 0x01, 0x08, 0x01, 0x04, 0x02, 0x10, 0x1F, 0x2C, 0x76}},
        FrameCase{"ContinuousSineCurrentAxis2",
                  [](ScopeSettings& s) {
                      // Mode 1 is continuous: the expected frame is 8 bytes against 16 to 22 in
                      // the single-mode cases, and the trigger value is 0.
                      s.mode = 1;
                      s.channel[0] = {true, "Iq Feedback", {}, true};
                      s.contType = "弦波";
                      s.contTarget = "电流";
                      s.contAxis = "2#轴";
                  },
                  0, 3000, 2.5, 1, {0x01, 0x41, 0x01, 0x01, 0x01, 0x00, 0x6C, 0x69}},
        FrameCase{"ContinuousDefaults", [](ScopeSettings& s) { s.mode = 1; }, 0, 3000, 2.5, 1,
                  {0x01, 0x41, 0x00, 0x00, 0x00, 0x00, 0x3D, 0xC5}}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

// TriggerLevelFor takes the value, the item's kind, the rated speed and the rated current; a level
// beyond 32 bits clamps to INT32_MAX or INT32_MIN.
TEST(AcqPlan, TriggerLevelSaturatesAndRatedZeroRefuses)
{
    // A positive speed value gives a negative level (100 against 3000 gives -273), which is why
    // 300000 against a rated speed of 1 saturates to the minimum, not the maximum.
    EXPECT_EQ(TriggerLevelFor(100, SCOPE_KIND_SPEED, 3000, 0), -273);
    EXPECT_EQ(TriggerLevelFor(100, SCOPE_KIND_CURRENT, 0, 2.5), 327680);
    // 6000 against 0.01 overflows 32 bits and clamps, upward for a positive value and downward for
    // a negative one.
    EXPECT_EQ(TriggerLevelFor(6000, SCOPE_KIND_CURRENT, 0, 0.01), 2147483647);
    EXPECT_EQ(TriggerLevelFor(-6000, SCOPE_KIND_CURRENT, 0, 0.01), -2147483647 - 1);
    EXPECT_EQ(TriggerLevelFor(300000, SCOPE_KIND_SPEED, 1, 0), -2147483647 - 1);
    // A zero rated value for the item's kind, or a raw item, gives no level at all.
    EXPECT_FALSE(TriggerLevelFor(100, SCOPE_KIND_SPEED, 0, 2.5));
    EXPECT_FALSE(TriggerLevelFor(100, SCOPE_KIND_RAW, 3000, 2.5));

    ScopeSettings s = BaseSettings();
    s.channel[0] = {true, "Speed Feedback", {}, true};
    s.triggerMode = "标准";
    // Under a standard trigger the plan is refused when the rated value its item needs is zero,
    // with a result naming which one.
    EXPECT_EQ(BuildScopeRunPlan(s, 1, 0, 0, 2.5).result, ScopeRunPlan::RatedSpeedZero);
    s.channel[0].item = "Iq Reference";
    EXPECT_EQ(BuildScopeRunPlan(s, 1, 0, 3000, 0).result, ScopeRunPlan::RatedCurrentZero);
    // A position item keeps the level of the previous start.
    s.channel[0].item = "Position Error";
    // The third argument, -273, is the previous start's level; a position item carries it into the
    // plan and into bytes 4 to 7 unchanged.
    const ScopeRunPlan kept = BuildScopeRunPlan(s, 1, -273, 3000, 2.5);
    EXPECT_EQ(kept.triggerLevel, -273);
    EXPECT_EQ(Bytes(kept.frame.begin() + 4, kept.frame.begin() + 8), (Bytes{0xFF, 0xFF, 0xFE, 0xEF}));
}

TEST(AcqPlan, DataRequests)
{
    struct Case {
        int mode, station, index;
        Bytes expected;
    };
    // Single-mode requests are 6 bytes: station, 0x42, the index high byte then low byte (2040
    // gives 07 F8) and two more; continuous ones are 4 bytes with no index, so index 99 leaves no
    // trace.
    const Case cases[] = {
        {0, 1, 0, {0x01, 0x42, 0x00, 0x00, 0xA1, 0xCC}},  {0, 1, 1, {0x01, 0x42, 0x00, 0x01, 0x60, 0x0C}},
        {0, 1, 10, {0x01, 0x42, 0x00, 0x0A, 0x21, 0xCB}}, {0, 1, 2040, {0x01, 0x42, 0x07, 0xF8, 0xA2, 0x7E}},
        {0, 5, 3, {0x05, 0x42, 0x00, 0x03, 0xE0, 0xFD}},  {1, 1, 99, {0x01, 0x42, 0x80, 0x11}},
        {1, 3, 0, {0x03, 0x42, 0x81, 0x71}},
    };
    for (const Case& c : cases) {
        // Sized for the longest request; only the first n bytes the call returns are compared.
        uint8_t out[6] = {};
        const int n = BuildScopeDataRequest(c.mode, c.station, c.index, out);
        EXPECT_EQ(Bytes(out, out + n), c.expected) << "mode " << c.mode << " index " << c.index;
    }
}

// ---- Runs against the simulator ---------------------------------------------------------------------

class ScopeRun : public SimLinkTest {
protected:
    void SetUp() override
    {
        SimLinkTest::SetUp();
        // A start with the flag at 0 is refused (see RefusedStartsKeepTheRecord), so the flag and
        // the simulator's port are set before any run.
        g_SerialConnected = 1;
        g_ComPortNumber = static_cast<int>(kPort);
        g_BaudRate = 115200;
        // Long enough that a reply the simulator sends late on a loaded machine is still taken:
        // the runs below count the requests exactly. A complete reply ends the wait at once.
        g_ReplyWaitBudgetMs = 1000;
        // The Iq expectations below multiply by this rated current of 2.5.
        g_RatedSpeed = 3000;
        g_RatedCurrent = 2.5;
        // Smoothing off on all four channels, so recorded values can equal the drive's samples
        // exactly, as the EXPECT_DOUBLE_EQ checks need.
        for (int ch = 0; ch < 4; ++ch)
            g_SmoothFilter.Enable[ch] = 0;
        // No wait before a run begins; TearDown sets it back to 1.0.
        CScopeAcquisition::s_startDelaySeconds = 0.0;
        // The scope simulator serves the fixture's drive, whose recorded requests the tests count.
        scope = std::make_unique<sim::ScopeSim>(drive);
        settings = BaseSettings();
        // The callback returns a copy of the fixture's member on each call, so edits made to
        // settings before OnScopeStart are what the run uses.
        SetScopeSettingsSource([this] { return settings; });
        view = std::make_unique<CRVScopeView>();
    }
    void TearDown() override
    {
        // The view goes first, reversing SetUp; a view a test already destroyed makes this reset a
        // no-op.
        view.reset();
        SetScopeSettingsSource({});
        scope.reset();
        CScopeAcquisition::s_startDelaySeconds = 1.0;
        g_ScopeMode = 0;
        SimLinkTest::TearDown();
    }
    // Pumps events until the run has ended; false if PumpUntil gives up first, which the callers
    // turn into an assertion failure.
    bool WaitEnded() { return PumpUntil([this] { return !view->IsAcquiring(); }); }
    // Keeps the drive's recorded requests whose second byte equals fc, in sending order, skipping
    // any shorter than two bytes; 0x41 picks the configuration frames and 0x42 the data requests
    // here.
    std::vector<Bytes> RequestsOf(uint8_t fc) const
    {
        std::vector<Bytes> out;
        for (const Bytes& r : drive.Requests())
            if (r.size() >= 2 && r[1] == fc)
                out.push_back(r);
        return out;
    }

    std::unique_ptr<sim::ScopeSim> scope;
    ScopeSettings settings;
    std::unique_ptr<CRVScopeView> view;
};

TEST_F(ScopeRun, SingleRecordAfterNoDataWait)
{
    settings.channel[0].enabled = true;  // "Position Feedback", raw
    settings.channel[3].enabled = true;  // "Dn_1f", raw
    // The first three data requests get a no-data answer, so index 0 is asked four times before
    // its point comes.
    scope->SetNoDataReplies(3);
    ASSERT_TRUE(view->OnScopeStart());
    ASSERT_TRUE(WaitEnded());
    view->ApplyPendingBatches();

    const std::vector<Bytes> configs = RequestsOf(0x41);
    // Exactly one configuration frame: a no-data answer repeats the data request, not the
    // configuration.
    ASSERT_EQ(configs.size(), 1u);
    EXPECT_EQ(configs[0], (Bytes{0x01, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x02, 0x04,
                                 0x01, 0x10, 0x1F, 0x9A, 0x20}));
    const std::vector<Bytes> requests = RequestsOf(0x42);
    // Index 0 asked four times (three "no data yet"), then 10 … 2040.
    ASSERT_EQ(requests.size(), 3u + 205u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(requests[i], (Bytes{0x01, 0x42, 0x00, 0x00, 0xA1, 0xCC}));
    EXPECT_EQ(requests.back(), (Bytes{0x01, 0x42, 0x07, 0xF8, 0xA2, 0x7E}));
    EXPECT_EQ(scope->NoDataCount(), 3);

    const ScopeLists& full = view->Record().Full();
    ASSERT_EQ(full.Value[0].size(), 205u);
    ASSERT_EQ(full.Value[3].size(), 205u);
    // Channel 1 was not enabled and stays empty.
    EXPECT_TRUE(full.Value[1].empty());
    // Every 17th point: index 10k at 1 ms each, so k = 17 sits at 0.17 s; channel 0 follows the
    // drive's sine 0 and channel 3 its sine 1.
    for (int k = 0; k < 205; k += 17) {
        EXPECT_DOUBLE_EQ(full.Time[0][k], 10 * k * 0.001);
        EXPECT_DOUBLE_EQ(full.Value[0][k], sim::ScopeSim::SineSample(0, 10 * k));
        EXPECT_DOUBLE_EQ(full.Value[3][k], sim::ScopeSim::SineSample(1, 10 * k));
    }
    // After the run every busy mark is back: scope and exchange flags 0, the progress count at -1
    // and no port lease held.
    EXPECT_EQ(g_ScopeRunning.load(), 0);
    EXPECT_EQ(g_ExchangeRunning.load(), 0);
    EXPECT_EQ(g_ProgressCount.load(), -1);
    EXPECT_EQ(PortLeaseCount(), 0);
    EXPECT_TRUE(output.LinesOfTab(3).contains(QStringLiteral("========== 示波器开始运行...... ==========")));
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(ScopeRun, FullRecordAfterTheTrigger)
{
    settings.channel[0].enabled = true;  // "Position Feedback", raw
    settings.channel[2].enabled = true;  // "Iq Feedback": scaled by the rated current
    // Index step 1 makes 2048 points, indices 0 to 2047, so the last request carries 07 FF.
    settings.indexStep = "1";
    settings.samplePeriod = "125us/point";
    settings.triggerMode = "标准";
    settings.triggerSource = "通道3";
    settings.triggerValue = 100;
    ASSERT_TRUE(view->OnScopeStart());
    // Until the trigger the drive keeps answering no data: five such answers and not one data
    // reply.
    ASSERT_TRUE(PumpUntil([this] { return scope->NoDataCount() >= 5; }));
    EXPECT_EQ(scope->DataCount(), 0);
    scope->Trigger();
    ASSERT_TRUE(WaitEnded());
    view->ApplyPendingBatches();

    const Bytes config = scope->LastConfig();
    ASSERT_EQ(config.size(), 18u);
    EXPECT_EQ(config[2], 0xA2);  // standard, rising, channel 3
    EXPECT_EQ(Bytes(config.begin() + 4, config.begin() + 8), (Bytes{0x00, 0x05, 0x00, 0x00}));
    const ScopeLists& full = view->Record().Full();
    ASSERT_EQ(full.Value[0].size(), 2048u);
    ASSERT_EQ(full.Value[2].size(), 2048u);
    // 125 us per point: point 2047 sits at 2047 × 0.000125 = 0.255875 s.
    EXPECT_DOUBLE_EQ(full.Time[0][2047], 2047 * 0.000125);
    const int step = sim::ScopeSim::kStepPoint;
    // The raw channel reads 0 just before kStepPoint and 1000 at it.
    EXPECT_EQ(full.Value[0][step - 1], 0.0);
    EXPECT_EQ(full.Value[0][step], 1000.0);
    // The Iq channel's raw 2000 becomes 2000 × 2.5 / 8192 ≈ 0.610 with the rated current of 2.5.
    EXPECT_DOUBLE_EQ(full.Value[2][step], 2000.0 * 2.5 / 8192);
    EXPECT_EQ(RequestsOf(0x42).back(), (Bytes{0x01, 0x42, 0x07, 0xFF, 0xE3, 0xBC}));
    EXPECT_EQ(g_ScopeRunning.load(), 0);
}

TEST_F(ScopeRun, ProgressWindowFollowsTheSingleRun)
{
    settings.channel[0].enabled = true;
    // With the progress bar on, the start opens a progress window the view hands out; the QPointer
    // turns null once that window is deleted.
    settings.progressBar = true;
    ASSERT_TRUE(view->OnScopeStart());
    QPointer<CParaEditorProgress> dlg = view->ProgressDialog();
    ASSERT_TRUE(dlg);
    EXPECT_EQ(ProgressTitle(), QStringLiteral("示波器"));
    ASSERT_TRUE(WaitEnded());
    // The window closes by itself, and no busy flag stays set.
    ASSERT_TRUE(PumpUntil([&dlg] { return dlg.isNull(); }));
    EXPECT_EQ(ProgressText(), QStringLiteral("示波器正在读取数据......"));
    EXPECT_EQ(g_ScopeRunning.load(), 0);
    EXPECT_EQ(g_ExchangeRunning.load(), 0);
    // Nothing is left marked busy, so a new exchange would not be refused.
    EXPECT_FALSE(RefuseIfBusy());
}

TEST_F(ScopeRun, ClosedPortEndsTheRunAndClearsTheBusyFlag)
{
    settings.channel[0].enabled = true;
    g_SerialPort.CloseComPort();  // the connected flag still says 1
    // The start is accepted on the flag alone; the worker then ends without writing one byte and
    // gives its lease back.
    ASSERT_TRUE(view->OnScopeStart());
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(g_ScopeRunning.load(), 0);
    EXPECT_EQ(PortLeaseCount(), 0);
    EXPECT_TRUE(drive.Requests().empty());
}

TEST_F(ScopeRun, RefusedConfigurationIsSentAgain)
{
    settings.channel[1].enabled = true;
    settings.indexStep = "10";
    // With the configuration refused, the run sends it again rather than asking for data or
    // ending.
    scope->SetRefuse(true);
    ASSERT_TRUE(view->OnScopeStart());
    ASSERT_TRUE(PumpUntil([this] { return scope->ConfigCount() >= 3; }));
    EXPECT_TRUE(RequestsOf(0x42).empty());
    scope->SetRefuse(false);
    ASSERT_TRUE(WaitEnded());
    // Once accepted, channel 1 with index step 10 gives the usual 205 requests, and the refusals
    // raised no message box.
    EXPECT_EQ(RequestsOf(0x42).size(), 205u);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(ScopeRun, ContinuousRunStreamsTwoChannels)
{
    // Both the program-wide mode and the settings' mode are 1; TearDown puts the global back to 0.
    g_ScopeMode = 1;
    settings.mode = 1;
    settings.samplePeriod = "4ms/point";
    settings.channel[0].enabled = true;
    settings.channel[1].enabled = true;
    ASSERT_TRUE(view->OnScopeStart());
    // Past the first window of 50 sets.
    ASSERT_TRUE(PumpUntil([this] { return scope->ContinuousCount() >= 60; }));
    // The stop returns with the run ended, so no pumping is needed before checking;
    // ApplyPendingBatches then takes what the worker had posted.
    view->OnScopeStop();
    EXPECT_FALSE(view->IsAcquiring());
    view->ApplyPendingBatches();

    const std::vector<Bytes> configs = RequestsOf(0x41);
    ASSERT_EQ(configs.size(), 1u);
    // The same 8 bytes as the ContinuousDefaults frame case.
    EXPECT_EQ(configs[0], (Bytes{0x01, 0x41, 0x00, 0x00, 0x00, 0x00, 0x3D, 0xC5}));
    // Every data request of a continuous run is the same 4 bytes.
    for (const Bytes& r : RequestsOf(0x42))
        ASSERT_EQ(r, (Bytes{0x01, 0x42, 0x80, 0x11}));
    const ScopeLists& full = view->Record().Full();
    // Each continuous reply brings four words per channel, so 60 replies give at least 240 values,
    // both channels the same length.
    ASSERT_GE(full.Value[0].size(), 240u);
    ASSERT_EQ(full.Value[0].size(), full.Value[1].size());
    for (int k = 0; k < 8; ++k) {
        // Set s, word k of it: point 40·s + 10·k of the drive's sine.
        const int point = 40 * (k / 4) + 10 * (k % 4);
        EXPECT_DOUBLE_EQ(full.Value[0][k], sim::ScopeSim::SineSample(0, point));
        EXPECT_DOUBLE_EQ(full.Value[1][k], sim::ScopeSim::SineSample(1, point));
    }
    // Entry 4 is the first word of set 1, point 40: 40 × 0.004 = 0.16 s.
    EXPECT_DOUBLE_EQ(full.Time[0][4], 40 * 0.004);
    EXPECT_EQ(g_ScopeRunning.load(), 0);
    EXPECT_EQ(PortLeaseCount(), 0);
    EXPECT_TRUE(output.LinesOfTab(3).contains(QStringLiteral("========== 示波器停止运行...... ==========")));
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(ScopeRun, AHungUpLineEndsAContinuousRunWithTheLostLinkBox)
{
    g_ScopeMode = 1;
    settings.mode = 1;
    settings.samplePeriod = "4ms/point";
    settings.channel[0].enabled = true;
    settings.channel[1].enabled = true;
    // The configuration and four data replies, then the drive hangs up: the continuous mode's
    // failed read says nothing of its own, the lost line is said once.
    sim::Fault pass;
    // Pass repeated five times lets five exchanges through unchanged before HangUp takes the line.
    pass.kind = sim::FaultKind::Pass;
    pass.repeat = 5;
    drive.AddFault(pass);
    sim::Fault hangUp;
    hangUp.kind = sim::FaultKind::HangUp;
    drive.AddFault(hangUp);
    ASSERT_TRUE(view->OnScopeStart());
    // Up to 10 s for the lost line to end the run.
    ASSERT_TRUE(PumpUntil([this] { return !view->IsAcquiring(); }, 10000));
    EXPECT_EQ(boxes.Texts(), QStringList{LinkSession::LostLinkText()});
    EXPECT_EQ(g_ScopeRunning.load(), 0);
    EXPECT_EQ(PortLeaseCount(), 0);
    // Five continuous exchanges counted before the hang-up.
    EXPECT_EQ(scope->ContinuousCount(), 5);
}

struct RetryCase {
    const char* name;
    std::vector<bool> bad;  // data replies in order: true for a corrupted one
    // True when the run must end with the check error box instead of finishing its 205 points.
    bool stops;
};

void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

// The ScopeRun fixture with a parameter, so each retry case has the simulator, settings and view
// of the runs above.
class RetryLimit : public ScopeRun, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryLimit, BadRepliesInARow)
{
    const RetryCase& c = GetParam();
    settings.channel[0].enabled = true;
    // Retry limit 3: the run ends at the third corrupted data reply in a row.
    settings.retryLimit = "3";
    drive.AddFault({sim::FaultKind::Delay, 1, {}, 3, 0});  // the configuration's reply goes out as it is
    for (bool bad : c.bad)
        drive.AddFault({bad ? sim::FaultKind::BadCrc : sim::FaultKind::Delay, 1, {}, 3, 0});
    ASSERT_TRUE(view->OnScopeStart());
    ASSERT_TRUE(WaitEnded());
    if (c.stops) {
        EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("0x42指令数据校验出错！")});
        // The run stops at the third corrupted reply, so just three data requests went out.
        EXPECT_EQ(RequestsOf(0x42).size(), c.bad.size());
        EXPECT_EQ(g_ProgressCount.load(), -1);
    } else {
        EXPECT_TRUE(boxes.Texts().isEmpty());
        // Every bad reply costs one more request; on a loaded machine a late good reply may too.
        const size_t badCount = std::count(c.bad.begin(), c.bad.end(), true);
        EXPECT_GE(RequestsOf(0x42).size(), 205u + badCount);
        view->ApplyPendingBatches();
        EXPECT_EQ(view->Record().Full().Value[0].size(), 205u);
    }
    EXPECT_EQ(g_ScopeRunning.load(), 0);
    EXPECT_EQ(PortLeaseCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Acq, RetryLimit,
                         ::testing::Values(RetryCase{"ThreeStop", {true, true, true}, true},
                                           RetryCase{"GoodBetweenDoesNotStop", {true, false, true, true}, false},
                                           RetryCase{"TwoDoNotStop", {true, true}, false}),
                         [](const ::testing::TestParamInfo<RetryCase>& info) { return std::string(info.param.name); });

// The drive answers one data request with a correct reply for another point (the next one, or the
// one before again): the record does not take it, asks for its point again and holds every point
// at its own index.
TEST_F(ScopeRun, AReplyForAnotherPointIsNotTaken)
{
    constexpr int kAsked = 100;
    std::atomic<bool> misanswered{false};  // set on the drive's thread
    // Two rounds answer index 110, then 90, in place of 100; settings and the fixture's view carry
    // over between rounds.
    for (const int answered : {kAsked + 10, kAsked - 10}) {
        SCOPED_TRACE(answered);
        settings.channel[0].enabled = true;  // "Position Feedback", raw; index step 10
        misanswered = false;
        // The handler takes the simulator's place for data requests: it echoes the requested index
        // with the drive's sine 0 sample there, big-endian.
        drive.SetHandler(0x42, [&misanswered, answered](const Bytes& request) -> std::optional<Bytes> {
            int index = (request[2] << 8) | request[3];
            // exchange(true) gives false only for the first request for 100, so only that one is
            // answered for another point; the repeat gets its own.
            if (index == kAsked && !misanswered.exchange(true))
                index = answered;
            const uint16_t v = static_cast<uint16_t>(sim::ScopeSim::SineSample(0, index));
            return Bytes{request[0], 0x42, static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index),
                         static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        });
        // Drops the earlier round's requests so the counts below are per round.
        drive.ClearRequests();
        ASSERT_TRUE(view->OnScopeStart());
        ASSERT_TRUE(WaitEnded());
        view->ApplyPendingBatches();

        EXPECT_TRUE(misanswered);
        const std::vector<Bytes> requests = RequestsOf(0x42);
        const auto askedFor = [&requests](int index) {
            return std::count_if(requests.begin(), requests.end(), [index](const Bytes& r) {
                return ((r[2] << 8) | r[3]) == index;
            });
        };
        // Asked again after the reply for the other point (on a loaded machine a late reply may
        // cost one more request).
        EXPECT_GE(askedFor(kAsked), 2);
        // 205 points plus at least one repeat of index 100.
        EXPECT_GE(requests.size(), 206u);
        const ScopeLists& full = view->Record().Full();
        ASSERT_EQ(full.Value[0].size(), 205u);
        // Had the reply for 110 or 90 been taken for 100, entry 10 would hold another sample or
        // the points after it would shift.
        for (int k = 0; k < 205; ++k) {
            ASSERT_DOUBLE_EQ(full.Time[0][k], 10 * k * 0.001) << k;
            ASSERT_DOUBLE_EQ(full.Value[0][k], sim::ScopeSim::SineSample(0, 10 * k)) << k;
        }
        EXPECT_TRUE(boxes.Texts().isEmpty());
        EXPECT_EQ(g_ScopeRunning.load(), 0);
    }
}

TEST_F(ScopeRun, StopDuringRunJoinsTheWorker)
{
    settings.channel[0].enabled = true;
    scope->SetNoDataTime(600000);  // the trigger never comes
    ASSERT_TRUE(view->OnScopeStart());
    // Three no-data answers show the worker is polling before the stop.
    ASSERT_TRUE(PumpUntil([this] { return scope->NoDataCount() >= 3; }));
    view->OnScopeStop();
    EXPECT_FALSE(view->IsAcquiring());
    EXPECT_EQ(PortLeaseCount(), 0);
    EXPECT_EQ(g_ScopeRunning.load(), 0);
    EXPECT_EQ(g_ProgressCount.load(), -1);
    // The count from RequestsOnceIdle must not grow in the next 30 ms: no worker is left sending.
    const size_t sent = RequestsOnceIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(drive.Requests().size(), sent);
    // Nothing was recorded, and a new start runs again.
    view->ApplyPendingBatches();
    EXPECT_TRUE(view->Record().Full().Value[0].empty());
    // With the no-data time back at 0, a new start on the same view runs to the usual 205 points.
    scope->SetNoDataTime(0);
    ASSERT_TRUE(view->OnScopeStart());
    ASSERT_TRUE(WaitEnded());
    view->ApplyPendingBatches();
    EXPECT_EQ(view->Record().Full().Value[0].size(), 205u);
}

// The ribbon's "暂停示波器" over a run of the frame's own scope view goes through the view's stop:
// the worker has ended when the command returns, even while it waits for a slow reply.
TEST_F(ScopeRun, TheRibbonStopHasEndedTheWorkerWhenItReturns)
{
    const ProfileGuard profileGuard;  // the frame stores its look in the profile
    // The fixture's view goes, so only the frame's scope view runs against the drive.
    view.reset();
    auto frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->SwitchView(IDV_RV_SCOPE));
    CRVScopeView* scopeView = frame->GetWorkView<CRVScopeView>();
    ASSERT_NE(scopeView, nullptr);
    SetScopeSettingsSource([this] { return settings; });  // in place of the frame's pane
    settings.channel[0].enabled = true;
    // Budget 1500 ms, above the 600 ms pause before each reply, so slow replies are still taken
    // and the worker is mid-wait when the stop comes.
    g_ReplyWaitBudgetMs = 1500;
    sim::Fault slow;
    slow.kind = sim::FaultKind::Delay;
    slow.repeat = -1;
    slow.pauseMs = 600;
    drive.AddFault(slow);
    ASSERT_TRUE(frame->OnCommand(ID_CMD_SCOPE_START));
    // Waits until the run has sent its first request; the output is cleared so only lines written
    // after this reach tab 3.
    ASSERT_TRUE(PumpUntil([&] { return scopeView->IsAcquiring() && !drive.Requests().empty(); }));
    output.Clear();

    ASSERT_TRUE(frame->OnCommand(ID_CMD_SCOPE_STOP));
    // Checked right after the command returns, with no pumping: the run has ended and every flag
    // and lease is released.
    EXPECT_FALSE(scopeView->IsAcquiring());
    EXPECT_EQ(PortLeaseCount(), 0);
    EXPECT_EQ(g_ScopeRunning.load(), 0);
    EXPECT_EQ(g_ExchangeRunning.load(), 0);
    EXPECT_EQ(g_ProgressCount.load(), -1);
    // Only the stop's line: the worker wrote nothing more after the clear.
    EXPECT_EQ(output.LinesOfTab(3), QStringList{"========== 示波器停止运行...... =========="});
    frame.reset();
}

TEST_F(ScopeRun, ViewDestroyedDuringRun)
{
    // Continuous mode, so the run would go on until stopped.
    g_ScopeMode = 1;
    settings.mode = 1;
    ASSERT_TRUE(view->OnScopeStart());
    ASSERT_TRUE(PumpUntil([this] { return scope->ContinuousCount() >= 5; }));
    // Destroying the view mid-run ends it: lease and running flag released and g_ScopeViewClosed
    // set to 1; TearDown's reset then finds null.
    view.reset();
    EXPECT_EQ(PortLeaseCount(), 0);
    EXPECT_EQ(g_ScopeRunning.load(), 0);
    EXPECT_EQ(g_ScopeViewClosed.load(), 1);
    const size_t sent = RequestsOnceIdle();
    QCoreApplication::processEvents();  // batches posted to the view that went are dropped
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(drive.Requests().size(), sent);
}

TEST_F(ScopeRun, RefusedStartsKeepTheRecord)
{
    // One point in the record beforehand; every refused start below must leave it.
    view->AddPointCh1(0.0, 5.0);
    // Running already.
    {
        // Holding the scope's line claim makes the start see a run already going; the claim ends
        // at the brace.
        ScopedLineClaim running(LineUser::Scope);
        EXPECT_FALSE(view->OnScopeStart());
    }
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("示波器正在进行数据收发！")});
    // No channel.
    EXPECT_FALSE(view->OnScopeStart());
    // Rated speed 0 under a standard trigger on a speed item.
    settings.channel[1] = {true, "Speed Feedback", {}, true};
    settings.triggerMode = "标准";
    settings.triggerSource = "通道2";
    g_RatedSpeed = 0;
    EXPECT_FALSE(view->OnScopeStart());
    EXPECT_TRUE(boxes.Texts().contains(QStringLiteral("额定转速为0！")));
    g_RatedSpeed = 3000;
    // The serial link down.
    g_SerialConnected = 0;
    EXPECT_FALSE(view->OnScopeStart());
    EXPECT_TRUE(output.LinesOfTab(1).contains(QStringLiteral("========== 串口连接有误，请检查线路和设置！==========")));
    // The Ethernet link selected and up: nothing at all.
    g_LinkType = 1;
    g_EthernetConnected = 1;
    output.Clear();
    EXPECT_FALSE(view->OnScopeStart());
    EXPECT_TRUE(output.Lines().empty());
    g_LinkType = 0;
    g_EthernetConnected = 0;

    // No refused start sent a request, and the record still holds its one point, 5.0.
    EXPECT_TRUE(drive.Requests().empty());
    ASSERT_EQ(view->Record().Full().Value[0].size(), 1u);
    EXPECT_EQ(view->Record().Full().Value[0][0], 5.0);
    EXPECT_FALSE(view->IsAcquiring());
}

// A tuning write asked for while a single-mode record runs goes out between two polls with its
// echo read; of two asked for in quick succession the drive ends with the second, whichever moment
// of the worker's exchange the second one meets.
TEST_F(ScopeRun, TuningWritesDuringARunReachTheDriveAndTheNewerWins)
{
    settings.channel[0].enabled = true;
    // The long no-data time keeps the worker polling through the whole test.
    scope->SetNoDataTime(600000);
    ASSERT_TRUE(view->OnScopeStart());
    ASSERT_TRUE(PumpUntil([this] { return scope->NoDataCount() >= 2; }));
    EXPECT_TRUE(RequestsOf(0x06).empty());

    // Builds a write of value to register 0x33 for station 1, queues it as the tuning frame and
    // asks the view to send it.
    auto tune = [this](int value) {
        ModbusFrame frame;
        ASSERT_TRUE(BuildTuningFrame(1, 0x33, value, frame));
        g_QueuedFrame.SetTuningFrame(frame);
        view->OnSendTuning();
    };
    tune(100);
    ASSERT_TRUE(PumpUntil([this] { return !RequestsOf(0x06).empty(); }));
    EXPECT_EQ(RequestsOf(0x06).front(), (Bytes{0x01, 0x06, 0x00, 0x33, 0x00, 0x64, 0x78, 0x2E}));
    ASSERT_TRUE(PumpUntil([this] { return drive.Register(0x33) == 100; }));

    // Pairs 0 to 12 ms apart, at moments the worker is anywhere in its cycle.
    for (int pair = 0; pair < 12; ++pair) {
        // The second value is always the first plus 1, so a register holding 201 + 2·pair means
        // the newer write won.
        tune(200 + 2 * pair);
        std::this_thread::sleep_for(std::chrono::milliseconds(pair));
        tune(201 + 2 * pair);
        // Waits for the register and for an empty queue, then pumps 30 ms more so an older write
        // arriving late would show.
        ASSERT_TRUE(PumpUntil([this, pair] { return drive.Register(0x33) == 201 + 2 * pair && !g_QueuedFrame.IsPending(); }))
            << "pair " << pair << ": the drive holds " << drive.Register(0x33);
        // Nothing older comes after it.
        PumpFor(30);
        EXPECT_EQ(drive.Register(0x33), 201 + 2 * pair);
    }
    view->OnScopeStop();
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
}

TEST_F(ScopeRun, QueuedFrameDrainedBetweenPolls)
{
    settings.channel[0].enabled = true;
    scope->SetNoDataTime(600000);
    ASSERT_TRUE(view->OnScopeStart());
    ASSERT_TRUE(PumpUntil([this] { return scope->NoDataCount() >= 1; }));
    // A write of 7 to register 0x20 with the CRC appended, put straight on the queue without
    // OnSendTuning.
    const Bytes write = sim::WithCrc({0x01, 0x06, 0x00, 0x20, 0x00, 0x07});
    g_QueuedFrame.Put(write.data(), static_cast<int>(write.size()), 0);
    ASSERT_TRUE(PumpUntil([this] { return !RequestsOf(0x06).empty(); }));
    EXPECT_EQ(RequestsOf(0x06).front(), write);
    view->OnScopeStop();
    // After the stop nothing is left queued and the drive holds the value.
    EXPECT_FALSE(g_QueuedFrame.IsPending());
    EXPECT_EQ(drive.Register(0x20), 7);
}

} // namespace
