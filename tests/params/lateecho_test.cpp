// A write's wait ends on its own echo: an echo of the entry before that comes late, after the
// next write has gone out, makes no write count as bad and go out again. The transfer worker on
// the drive simulator, with the drive's echoes delayed or repeated late.
#include "common/lineclaim.h"
#include "common/linkfixture.h"
#include "core/programstate.h"
#include "core/settings.h"
#include "link/linksession.h"
#include "link/linkstate.h"
#include "params/paramstate.h"
#include "params/paramtransfer.h"
#include "params/paramtransferrunner.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

namespace {

using sim::Bytes;

// Reply waits of the case: each write waits 5 ms before and after its echo is read, and reads
// for at most 400 ms.
constexpr int kWaitMs = 5;
constexpr int kBudgetMs = 400;
// The write whose echo comes late.
constexpr size_t kLateEntry = 2;

Bytes LateEchoWrite(uint16_t reg, uint16_t value)
{
    return sim::WithCrc({0x01, 0x06, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg & 0xFF),
                         static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)});
}

sim::Fault LateFault(sim::FaultKind kind, int pauseMs, int repeat = 1)
{
    sim::Fault fault = sim::FaultOf(kind, repeat);
    fault.pauseMs = pauseMs;
    return fault;
}

struct LateEchoCase {
    const char* name;
    std::vector<sim::Fault> faults;  // from the late entry's echo on
    bool lateEntryResent;            // its first echo came after its wait: it went out again
};
void PrintTo(const LateEchoCase& c, std::ostream* os) { *os << c.name; }

class LateEchoWrites : public SimLinkTest, public ::testing::WithParamInterface<LateEchoCase> {
protected:
    void SetUp() override
    {
        SimLinkTest::SetUp();
        g_SerialConnected = 1;
        g_StationNumber = 1;
        g_ReplyWaitSeconds = kWaitMs / 1000.0f;
        g_ReplyWaitBudgetMs = kBudgetMs;
        LinkSession::Instance().LimitBadReplies(20);
        // Bytes take their time on the line, as on a cable: a reply is read as it comes in.
        drive.SetLinePacing(115200);
    }
};

TEST_P(LateEchoWrites, EveryOtherWriteGoesOutOnceAndEveryRegisterGetsItsValue)
{
    ParamTransferJob job;
    job.kind = ParamTransferKind::Write;
    job.station = 1;
    job.startPauseSeconds = 0;
    std::vector<Bytes> frames;
    for (uint16_t i = 0; i < 6; ++i) {
        ParamEntry e;
        e.reg = static_cast<uint16_t>(0x20 + i);
        e.value = static_cast<int16_t>(1000 + i);
        e.name = QStringLiteral("Fn_%1").arg(e.reg, 0, 16);
        job.entries.push_back(e);
        frames.push_back(LateEchoWrite(e.reg, static_cast<uint16_t>(e.value)));
    }
    drive.AddFault(sim::FaultOf(sim::FaultKind::Pass, static_cast<int>(kLateEntry)));
    for (const sim::Fault& fault : GetParam().faults)
        drive.AddFault(fault);

    CParamTransferRunner::PrepareLinkState(ParamTransferKind::Write);
    ScopedLineClaim line(LineUser::Transfer);
    ParamTransferThread(job);
    ASSERT_TRUE(drive.WaitIdle(5000));

    // The late entry's resends are its own; any other write went out once, in order.
    std::vector<Bytes> sent = drive.Requests();
    const Bytes& late = frames[kLateEntry];
    const long lateCount = std::count(sent.begin(), sent.end(), late);
    if (GetParam().lateEntryResent)
        EXPECT_GE(lateCount, 2);
    else
        EXPECT_EQ(lateCount, 1);
    sent.erase(std::unique(sent.begin(), sent.end(), [&late](const Bytes& a, const Bytes& b) { return a == late && b == late; }),
               sent.end());
    EXPECT_EQ(sent, frames);
    for (const ParamEntry& e : job.entries)
        EXPECT_EQ(drive.Register(e.reg), static_cast<uint16_t>(e.value)) << e.name.toStdString();
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
    EXPECT_FALSE(output.LinesOfTab(2).contains(QStringLiteral("0x06指令数据校验出错！")));
    EXPECT_EQ(output.LinesOfTab(2).last(), QStringLiteral("========== 参数写入完毕! =========="));
}

// Where the late echoes land: a write goes out waitMs + 10 ms after the echo before it was read, and
// reads for kBudgetMs after its own wait.
INSTANTIATE_TEST_SUITE_P(
    Params, LateEchoWrites,
    ::testing::Values(
        // The echo again, once the next write has gone out.
        LateEchoCase{"echoRepeatedLate", {LateFault(sim::FaultKind::Surplus, 2 * kWaitMs + 10 + kBudgetMs / 2)}, false},
        // Every echo again, each one during the next write's wait.
        LateEchoCase{"everyEchoRepeatedLate", {LateFault(sim::FaultKind::Surplus, 2 * kWaitMs + 10 + kBudgetMs / 2, -1)}, false},
        // The first echo after the write's whole wait: taken by its resend, whose own echo comes late
        // in turn, while the next write waits.
        LateEchoCase{"lateEchoTakenByTheResend",
                     {LateFault(sim::FaultKind::Delay, 3 * kWaitMs + kBudgetMs + 10 + kBudgetMs / 2),
                      LateFault(sim::FaultKind::Delay, 2 * kWaitMs + 10 + kBudgetMs / 2)},
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
