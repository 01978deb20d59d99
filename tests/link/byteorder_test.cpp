// The byte order of the serial replies' CRC: every reply carries it low byte first, and the one
// with its two CRC bytes swapped is refused as a bad reply of its kind.
#include "common/capture.h"
#include "common/linkfixture.h"
#include "common/memoryserial.h"
#include "core/programstate.h"
#include "link/linksession.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using sim::Bytes;
using sim::WithCrc;
using testing_support::MemoryLink;
using namespace std::chrono_literals;

// One reply kind: the request, its correct reply (CRC bytes unequal, so that swapping them changes
// the reply), and what its failure rule says and stops once the bad replies reach its limit.
struct CrcCase {
    const char* name;
    LinkRequest request;
    Bytes reply;
    int limit;  // bad replies in a row that stop
    const char* box;
    LineStops stops;
    int16_t value = 0;  // 0x03
    uint8_t bits = 0;   // 0x01/0x02
    std::vector<int16_t> samples = {};  // single-mode 0x42
};

LinkRequest ConfigRequest(int mode)
{
    const uint8_t header[4] = {0x01, 0x41, 0x02, 0x00};
    return requests::ScopeConfig(frames::WithCrc({0x01, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08,
                                                  0x02, 0x08, 0x01, 0x0C, 0x01}),
                                 mode, header);
}

// The case of a kind; nothing for a kind whose replies carry no CRC.
std::optional<CrcCase> CaseOf(ReplyKind kind)
{
    constexpr int kLimit = 3;  // g_ErrorLimit below
    switch (kind) {
    case ReplyKind::Outputs01:
        return CrcCase{"0x01", requests::ReadOutputs(1), WithCrc({0x01, 0x01, 0x01, 0x05}), 10,
                       "输出监测0x01指令校验出错！", {false, false, false, true}, 0, 0x05};
    case ReplyKind::Inputs02:
        return CrcCase{"0x02", requests::ReadInputs(1), WithCrc({0x01, 0x02, 0x01, 0xA5}), 10,
                       "输入监测0x02指令校验出错！", {false, false, false, true}, 0, 0xA5};
    case ReplyKind::Read03:
        return CrcCase{"0x03", requests::ReadRegister(1, 5), WithCrc({0x01, 0x03, 0x02, 0x0B, 0xB8}), kLimit,
                       "0x03指令数据校验出错！", {true, false, true, false}, 3000};
    case ReplyKind::Write06: {
        const LinkRequest write = requests::WriteRegister(1, 0x3F, 0x1234);
        return CrcCase{"0x06", write, Bytes(write.frame.begin(), write.frame.end()), kLimit,
                       "0x06指令数据校验出错！", {true, false, false, false}};
    }
    case ReplyKind::Config41Single:
        return CrcCase{"0x41 single", ConfigRequest(0), WithCrc({0x01, 0x41, 0x02, 0x00}), kLimit,
                       "单次模式0x41指令数据校验出错！", {false, true, false, false}};
    case ReplyKind::Config41Cont:
        return CrcCase{"0x41 continuous", ConfigRequest(1), WithCrc({0x01, 0x41, 0x02, 0x00, 0x00, 0x00}), kLimit,
                       "单次模式0x41指令数据校验出错！", {false, true, false, false}};
    case ReplyKind::Data42Single:
        return CrcCase{"0x42 single", requests::ScopeData(0, 1, 0x20, 2),
                       WithCrc({0x01, 0x42, 0x00, 0x20, 0x03, 0xE8, 0xFF, 0xFE}), kLimit,
                       "0x42指令数据校验出错！", {false, true, false, false}, 0, 0, {1000, -2}};
    case ReplyKind::Data42Cont:  // 0x01 0x42 and eight samples: no CRC
    case ReplyKind::None:
    case ReplyKind::Count: break;
    }
    return std::nullopt;
}

Bytes Swapped(Bytes reply)
{
    std::swap(reply[reply.size() - 2], reply[reply.size() - 1]);
    return reply;
}

// One exchange through the link session (the failure rule of the kind applied on the way out),
// the drive answering with reply.
ReplyMatch ExchangeAnswered(MemoryLink& link, const LinkRequest& request, const Bytes& reply)
{
    link.Port().AnswerNextWrite({{1ms, reply}});
    return LinkSession::Instance().Exchange(request, 0);
}

TEST(CrcByteOrder, EveryReplyWithItsCrcBytesSwappedIsABadReplyOfItsKind)
{
    ResetLinkState();
    MessageBoxCapture boxes;
    OutputCapture output;
    g_ReplyWaitBudgetMs = 20;
    LinkSession::Instance().LimitBadReplies(3);
    for (int k = 0; k < kReplyKindCount; ++k) {
        const std::optional<CrcCase> c = CaseOf(static_cast<ReplyKind>(k));
        if (!c)
            continue;
        SCOPED_TRACE(c->name);
        ASSERT_NE(c->reply[c->reply.size() - 2], c->reply.back()) << "swapping must change the reply";
        // A fresh port and clock for each kind, nothing owed and no bad reply counted.
        g_SerialPort.ForgetOwedReplies();
        LinkSession::Instance().ForgetBadReplies();
        boxes.Clear();
        MemoryLink link;

        // Refused every time, each counted, until the kind's limit stops what it stops.
        for (int i = 1; i <= c->limit; ++i) {
            const ReplyMatch m = ExchangeAnswered(link, c->request, Swapped(c->reply));
            EXPECT_NE(m.outcome, ReplyMatch::Matched) << i;
            if (i < c->limit) {
                EXPECT_EQ(g_ErrorCount, i);
                EXPECT_TRUE(boxes.Texts().isEmpty()) << qPrintable(boxes.Texts().join('|'));
                EXPECT_FALSE(m.stopped.Any());
            } else {
                EXPECT_EQ(g_ErrorCount, 0);
                EXPECT_EQ(boxes.Texts(), QStringList{QString::fromUtf8(c->box)});
                EXPECT_EQ(m.stopped.exchange, c->stops.exchange);
                EXPECT_EQ(m.stopped.scope, c->stops.scope);
                EXPECT_EQ(m.stopped.monitor, c->stops.monitor);
                EXPECT_EQ(m.stopped.ioMonitor, c->stops.ioMonitor);
            }
        }

        // One more refused, then the same reply in its own byte order is taken, with what it
        // carries, and the run of bad replies ends.
        boxes.Clear();
        const ReplyMatch bad = ExchangeAnswered(link, c->request, Swapped(c->reply));
        ASSERT_NE(bad.outcome, ReplyMatch::Matched);
        ASSERT_EQ(g_ErrorCount, 1);
        const ReplyMatch m = ExchangeAnswered(link, c->request, c->reply);
        ASSERT_EQ(m.outcome, ReplyMatch::Matched);
        EXPECT_EQ(g_ErrorCount, 0);
        EXPECT_TRUE(boxes.Texts().isEmpty());
        EXPECT_EQ(m.value, c->value);
        EXPECT_EQ(m.bits, c->bits);
        for (size_t i = 0; i < c->samples.size(); ++i)
            EXPECT_EQ(m.samples[i], c->samples[i]) << i;
        if (c->request.expect.kind == ReplyKind::Config41Single || c->request.expect.kind == ReplyKind::Config41Cont) {
            EXPECT_EQ(m.ack, 1);
        }
    }
    ResetLinkState();
}

// "No data yet" with its CRC bytes swapped is no complete reply (and, as every no-data reply, not
// counted); in its own order it ends the wait.
TEST(CrcByteOrder, NoDataReplyWithItsCrcBytesSwappedIsNotComplete)
{
    ResetLinkState();
    MessageBoxCapture boxes;
    g_ReplyWaitBudgetMs = 20;
    MemoryLink link;
    const LinkRequest request = requests::ScopeData(0, 1, 0x20, 2);
    const Bytes noData = WithCrc({0x01, 0x44, 0x00, 0x20});
    ASSERT_NE(noData[4], noData[5]);

    const ReplyMatch swapped = ExchangeAnswered(link, request, Swapped(noData));
    EXPECT_EQ(swapped.outcome, ReplyMatch::NoData);
    EXPECT_FALSE(swapped.noDataComplete);
    EXPECT_EQ(g_ScopeFrameFound, 0);

    const ReplyMatch taken = ExchangeAnswered(link, request, noData);
    EXPECT_EQ(taken.outcome, ReplyMatch::NoData);
    EXPECT_TRUE(taken.noDataComplete);
    EXPECT_EQ(g_ScopeFrameFound, 1);
    EXPECT_EQ(g_ErrorCount, 0);
    EXPECT_TRUE(boxes.Texts().isEmpty());
    ResetLinkState();
}

} // namespace
