// The busy rule: which flags refuse new work, and the box it shows.
#include "core/programstate.h"
#include "common/capture.h"
#include "common/qtprint.h"

#include <gtest/gtest.h>

namespace {

// One setting of the four busy flags, and whether the rule must refuse new work under it.
struct BusyCase {
    int exchange, scope, monitor, ioMonitor;
    bool refused;
};
// Prints the four flags as the case's name in failure output.
void PrintTo(const BusyCase& c, std::ostream* os)
{
    *os << "exchange " << c.exchange << " scope " << c.scope << " monitor " << c.monitor << " io " << c.ioMonitor;
}

class BusyRule : public ::testing::TestWithParam<BusyCase> {
protected:
    // The flags are globals shared by every test in the program, so each case clears all four,
    // including the I/O monitor's, which ClearBusyFlags leaves set.
    void TearDown() override
    {
        g_ExchangeRunning = 0;
        g_ScopeRunning = 0;
        g_MonitorRunning = 0;
        g_IoMonitorRunning = 0;
    }
    // Collects the message boxes shown during one case, so the test can count them and read their
    // text.
    MessageBoxCapture boxes;
};

TEST_P(BusyRule, RefusesWhileAnExchangeScopeOrMonitorRuns)
{
    const BusyCase& c = GetParam();
    g_ExchangeRunning = c.exchange;
    g_ScopeRunning = c.scope;
    g_MonitorRunning = c.monitor;
    g_IoMonitorRunning = c.ioMonitor;
    EXPECT_EQ(AnyExchangeRunning(), c.refused);
    EXPECT_EQ(RefuseIfBusy(), c.refused);
    if (c.refused) {
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, "请先暂停数据交换线程！");
        EXPECT_EQ(boxes.Boxes()[0].caption, "启衡驱动-沃澜");
    } else {
        EXPECT_TRUE(boxes.Boxes().empty());
    }
    // The rule only looks: every flag is as it was.
    EXPECT_EQ(g_ExchangeRunning, c.exchange);
    EXPECT_EQ(g_ScopeRunning, c.scope);
    EXPECT_EQ(g_MonitorRunning, c.monitor);
    EXPECT_EQ(g_IoMonitorRunning, c.ioMonitor);

    // Clearing ends the three flags of the rule; the I/O monitor keeps running.
    ClearBusyFlags();
    EXPECT_FALSE(AnyExchangeRunning());
    EXPECT_EQ(g_ExchangeRunning, 0);
    EXPECT_EQ(g_ScopeRunning, 0);
    EXPECT_EQ(g_MonitorRunning, 0);
    EXPECT_EQ(g_IoMonitorRunning, c.ioMonitor);
}

// The I/O monitor alone does not refuse, while any one of the other three does; case {0,0,0,1}
// checks the first rule and the three single-flag cases check the second.
INSTANTIATE_TEST_SUITE_P(Core, BusyRule,
                         ::testing::Values(BusyCase{0, 0, 0, 0, false}, BusyCase{1, 0, 0, 0, true},
                                           BusyCase{0, 1, 0, 0, true}, BusyCase{0, 0, 1, 0, true},
                                           BusyCase{0, 0, 0, 1, false}, BusyCase{1, 1, 1, 1, true}));

} // namespace
