// The link session: who holds the line and how its busy flags mirror it, the stop a worker takes
// from its CPortWorker, what a failure rule stopped, and the scope's tuning write in the one slot.
#include "common/capture.h"
#include "common/lineclaim.h"
#include "common/linkfixture.h"
#include "common/memoryserial.h"
#include "common/pump.h"
#include "core/programstate.h"
#include "link/linksession.h"
#include "link/portworkers.h"

#include <gtest/gtest.h>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testing_support::MemoryLink;

class LinkSessionTest : public ::testing::Test {
protected:
    void SetUp() override { ResetLinkState(); }
    void TearDown() override { ResetLinkState(); }

    LinkSession& link = LinkSession::Instance();
};

TEST_F(LinkSessionTest, AClaimSetsItsUsersFlagAndTheHolderNamesIt)
{
    const struct {
        LineUser user;
        const std::atomic<int>& flag;
    } cases[] = {
        {LineUser::Transfer, g_ExchangeRunning}, {LineUser::PositionRead, g_ExchangeRunning},
        {LineUser::Scope, g_ScopeRunning},       {LineUser::Monitor, g_MonitorRunning},
        {LineUser::IoMonitor, g_IoMonitorRunning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.user));
        EXPECT_EQ(link.Holder(), LineUser::None);
        link.Claim(c.user);
        EXPECT_EQ(c.flag.load(), 1);
        EXPECT_TRUE(link.Holds(c.user));
        EXPECT_EQ(link.Holder(), c.user);
        EXPECT_TRUE(link.Release(c.user));
        EXPECT_EQ(c.flag.load(), 0);
        EXPECT_FALSE(link.Release(c.user));  // it no longer held the line
    }
    // The busy rule's three, and all four.
    for (LineUser user : {LineUser::Transfer, LineUser::Scope, LineUser::Monitor, LineUser::IoMonitor})
        link.Claim(user);
    link.StopExchanges();
    EXPECT_FALSE(AnyExchangeRunning());
    EXPECT_EQ(g_IoMonitorRunning.load(), 1);
    EXPECT_EQ(link.Holder(), LineUser::IoMonitor);
    link.StopAll();
    EXPECT_EQ(link.Holder(), LineUser::None);
}

// A worker the session stopped stays stopped, also when another claimant sets the flag again
// before the worker looks: its stop flag is its own.
TEST_F(LinkSessionTest, AStoppedWorkerStaysStoppedWhenTheLineIsClaimedAgain)
{
    CPortWorker worker(LineUser::Monitor);
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto passes = std::make_shared<std::atomic<int>>(0);
    ASSERT_TRUE(worker.Start([&worker, started, passes] {
        started->store(true);
        while (!worker.StopRequested()) {
            passes->fetch_add(1);
            std::this_thread::sleep_for(1ms);
        }
    }));
    EXPECT_EQ(g_MonitorRunning.load(), 1);
    ASSERT_TRUE(PumpUntil([&] { return started->load(); }));
    link.Release(LineUser::Monitor);  // as a failure rule or a disconnect does
    link.Claim(LineUser::Monitor);    // another monitor starts at once
    EXPECT_TRUE(worker.Wait(5000));
    EXPECT_EQ(PortLeaseCount(), 0);
}

// The failure rule of the kind hands what it stops back: the match says so, and the session has
// cleared the flags of the exchange that held the line.
TEST_F(LinkSessionTest, TheFailureRuleSaysWhatItStopped)
{
    MessageBoxCapture boxes;
    OutputCapture output;
    MemoryLink memory;
    g_ReplyWaitBudgetMs = 5;
    link.LimitBadReplies(2);
    link.Claim(LineUser::Transfer);
    link.Claim(LineUser::Scope);
    const LinkRequest read = requests::ReadRegister(1, 0x10);
    const ReplyMatch first = link.Exchange(read, 0);
    EXPECT_EQ(first.outcome, ReplyMatch::Failed);
    EXPECT_FALSE(first.stopped.Any());
    EXPECT_EQ(g_ExchangeRunning.load(), 1);
    const ReplyMatch second = link.Exchange(read, 0);
    EXPECT_TRUE(second.stopped.exchange);
    EXPECT_TRUE(second.stopped.monitor);
    EXPECT_FALSE(second.stopped.scope);
    EXPECT_FALSE(link.Holds(LineUser::Transfer));
    EXPECT_TRUE(link.Holds(LineUser::Scope));  // not the 0x03 rule's
    EXPECT_EQ(g_ProgressCount.load(), -1);
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("0x03指令数据校验出错！")});
    EXPECT_TRUE(output.LinesOfTab(2).contains(QStringLiteral("0x03指令数据校验出错！")));
}

TEST_F(LinkSessionTest, TheTuningWriteWaitsInTheQueueBesideTheHandedOverFrames)
{
    QueuedFrameSlot& slot = link.Frames();
    const ModbusFrame tuning = frames::WriteRegister(1, 0x33, 100);
    const ModbusFrame newer = frames::WriteRegister(1, 0x33, 120);
    slot.SetTuningFrame(tuning);
    EXPECT_FALSE(slot.IsPending());  // built, not asked for
    slot.PutEchoed(tuning);
    slot.Put(frames::WriteRegister(1, 0x33, 7), 0);  // the tuning view's write of the same register
    slot.PutEchoed(newer);                            // replaces the tuning write not yet sent
    ASSERT_EQ(slot.Count(), 2);
    EXPECT_EQ(slot.DropUnechoed(), 1);  // the tuning view's frames only
    QueuedFrameSlot::Frame taken;
    ASSERT_TRUE(slot.Take(taken));
    EXPECT_TRUE(taken.echoed);
    EXPECT_TRUE(std::equal(newer.begin(), newer.end(), taken.bytes));
    EXPECT_FALSE(slot.Take(taken));
    EXPECT_EQ(slot.TuningFrame(), tuning);  // the frame built last stays
}

} // namespace
