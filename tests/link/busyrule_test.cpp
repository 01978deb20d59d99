// The busy rule: which holders of the line refuse new work, and the box it shows.
#include "common/capture.h"
#include "common/lineclaim.h"
#include "common/linkfixture.h"
#include "common/qtprint.h"
#include "core/programstate.h"
#include "link/linksession.h"

#include <optional>

#include <gtest/gtest.h>

namespace {

// One row of the table: which of the four line users hold a claim, and whether the busy rule
// refuses.
struct BusyCase {
    int exchange, scope, monitor, ioMonitor;
    bool refused;
};
// gtest uses this PrintTo to name a failing case by its four flags.
void PrintTo(const BusyCase& c, std::ostream* os)
{
    *os << "exchange " << c.exchange << " scope " << c.scope << " monitor " << c.monitor << " io " << c.ioMonitor;
}

class BusyRule : public ::testing::TestWithParam<BusyCase> {
protected:
    void SetUp() override { ResetLinkState(); }
    void TearDown() override { ResetLinkState(); }
    MessageBoxCapture boxes;
};

TEST_P(BusyRule, RefusesWhileAnExchangeScopeOrMonitorRuns)
{
    const BusyCase& c = GetParam();
    // Claims are optional, so only the users a row marks hold a ScopedLineClaim. They are released
    // when the array goes out of scope.
    std::optional<ScopedLineClaim> claims[4];
    if (c.exchange)
        claims[0].emplace(LineUser::Transfer);
    if (c.scope)
        claims[1].emplace(LineUser::Scope);
    if (c.monitor)
        claims[2].emplace(LineUser::Monitor);
    if (c.ioMonitor)
        claims[3].emplace(LineUser::IoMonitor);
    // Exchange, scope or monitor refuse. The I/O monitor alone does not, as row {0,0,0,1,false}
    // shows.
    EXPECT_EQ(AnyExchangeRunning(), c.refused);
    EXPECT_EQ(RefuseIfBusy(), c.refused);
    if (c.refused) {
        // A refusal shows exactly one box, with this text and caption.
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, "请先暂停数据交换线程！");
        EXPECT_EQ(boxes.Boxes()[0].caption, "启衡驱动-沃澜");
    } else {
        EXPECT_TRUE(boxes.Boxes().empty());
    }
    // The rule only looks: every flag is as it was, and mirrored.
    EXPECT_EQ(g_ExchangeRunning, c.exchange);
    EXPECT_EQ(g_ScopeRunning, c.scope);
    EXPECT_EQ(g_MonitorRunning, c.monitor);
    EXPECT_EQ(g_IoMonitorRunning, c.ioMonitor);

    // Stopping the exchanges ends the three of the rule; the I/O monitor keeps running.
    LinkSession::Instance().StopExchanges();
    EXPECT_FALSE(AnyExchangeRunning());
    EXPECT_EQ(g_ExchangeRunning, 0);
    EXPECT_EQ(g_ScopeRunning, 0);
    EXPECT_EQ(g_MonitorRunning, 0);
    EXPECT_EQ(g_IoMonitorRunning, c.ioMonitor);
}

// Six rows: none, each user alone, and all four together.
INSTANTIATE_TEST_SUITE_P(Core, BusyRule,
                         ::testing::Values(BusyCase{0, 0, 0, 0, false}, BusyCase{1, 0, 0, 0, true},
                                           BusyCase{0, 1, 0, 0, true}, BusyCase{0, 0, 1, 0, true},
                                           BusyCase{0, 0, 0, 1, false}, BusyCase{1, 1, 1, 1, true}));

} // namespace
