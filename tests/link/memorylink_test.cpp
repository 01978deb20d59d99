// The reply parser's tables from bytes, through the in-memory port on a virtual clock: every reply
// kind against good, corrupt, short, stray, split, late, silent and hung-up input.
#include "common/framebytes.h"
#include "common/capture.h"
#include "common/linkfixture.h"
#include "common/memoryserial.h"
#include "core/programstate.h"
#include "link/linksession.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using sim::Bytes;
using sim::WithCrc;
using testing_support::Arrival;
using testing_support::MemoryLink;
using namespace std::chrono_literals;


// One reply kind: the request, the reply that answers it, and what the parser takes from it.
struct KindCase {
    const char* name;
    LinkRequest request;
    Bytes reply;
    bool crcChecked;  // the continuous-mode scope data carries none
};

LinkRequest ScopeConfigRequest(int mode)
{
    const uint8_t header[4] = {0x01, 0x41, 0x00, static_cast<uint8_t>(mode == 1 ? 0x02 : 0x01)};
    return requests::ScopeConfig(frames::WithCrc({0x01, 0x41, 0x00, header[3], 0x00, 0x10}), mode, header);
}

std::vector<KindCase> Kinds()
{
    std::vector<KindCase> kinds;
    kinds.push_back({"0x01", requests::ReadOutputs(1), WithCrc({0x01, 0x01, 0x01, 0x05}), true});
    kinds.push_back({"0x02", requests::ReadInputs(1), WithCrc({0x01, 0x02, 0x01, 0xA5}), true});
    kinds.push_back({"0x03", requests::ReadRegister(1, 0x10), WithCrc({0x01, 0x03, 0x02, 0x0B, 0xB8}), true});
    const LinkRequest write = requests::WriteRegister(1, 0x33, 100);
    kinds.push_back({"0x06", write, Of(write.frame), true});
    kinds.push_back({"0x41 single", ScopeConfigRequest(0), WithCrc({0x01, 0x41, 0x00, 0x01}), true});
    kinds.push_back({"0x41 continuous", ScopeConfigRequest(1), WithCrc({0x01, 0x41, 0x00, 0x02, 0x00, 0x10}), true});
    const LinkRequest data = requests::ScopeData(0, 1, 0x20, 2);
    Bytes dataReply(data.frame.begin(), data.frame.begin() + 4);
    dataReply.insert(dataReply.end(), {0x01, 0x02, 0xFF, 0xFE});
    kinds.push_back({"0x42 single", data, WithCrc(dataReply), true});
    Bytes cont = {0x01, 0x42};
    for (int i = 0; i < 16; ++i)
        cont.push_back(static_cast<uint8_t>(i));
    kinds.push_back({"0x42 continuous", requests::ScopeData(1, 1, 0, 2), cont, false});
    return kinds;
}

// What comes on the line, as a function of the good reply.
struct Scenario {
    const char* name;
    enum Result { Match, Count, ReadFailure } result;
    bool waitsOutTheBudget;  // no complete reply comes in time
    void (*script)(testing_support::MemorySerialPort& port, const Bytes& reply, int budgetMs);
};

const Scenario kScenarios[] = {
    {"good", Scenario::Match, false, [](auto& port, const Bytes& reply, int) { port.AnswerNextWrite({{0ms, reply}}); }},
    {"corrupt last byte", Scenario::Count, false,
     [](auto& port, const Bytes& reply, int) {
         Bytes bad = reply;
         bad.back() ^= 0x5A;
         port.AnswerNextWrite({{1ms, bad}});
     }},
    {"short", Scenario::Count, true,
     [](auto& port, const Bytes& reply, int) { port.AnswerNextWrite({{1ms, Bytes(reply.begin(), reply.end() - 1)}}); }},
    {"stray bytes before", Scenario::Match, false,
     [](auto& port, const Bytes& reply, int) {
         Bytes stream = {0xAA, 0x55, 0x13};
         stream.insert(stream.end(), reply.begin(), reply.end());
         port.AnswerNextWrite({{0ms, stream}});
     }},
    {"split across waits", Scenario::Match, false,
     [](auto& port, const Bytes& reply, int budgetMs) {
         const auto half = reply.begin() + static_cast<std::ptrdiff_t>(reply.size() / 2);
         port.AnswerNextWrite({{1ms, Bytes(reply.begin(), half)},
                               {std::chrono::milliseconds(budgetMs / 2), Bytes(half, reply.end())}});
     }},
    {"late", Scenario::Count, true,
     [](auto& port, const Bytes& reply, int budgetMs) {
         port.AnswerNextWrite({{std::chrono::milliseconds(3 * budgetMs), reply}});
     }},
    {"silent", Scenario::Count, true, [](auto&, const Bytes&, int) {}},
    {"hang-up", Scenario::ReadFailure, false, [](auto& port, const Bytes&, int) { port.HangUp(5ms); }},
    {"hang-up after half", Scenario::ReadFailure, false,
     [](auto& port, const Bytes& reply, int) {
         port.AnswerNextWrite({{1ms, Bytes(reply.begin(), reply.begin() + 3)}});
         port.HangUp(5ms);
     }},
};

class MemoryLinkParser : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLinkState();
        link = std::make_unique<MemoryLink>();
        ASSERT_TRUE(g_SerialPort.IsOpen());
        g_ReplyWaitBudgetMs = kBudgetMs;
        LinkSession::Instance().LimitBadReplies(20);
        g_ScopeMode = 0;
        g_ScopeChannelCount = 2;
        SetScopeDataSink([this](const int16_t* s, int count, int) { delivered.emplace_back(s, s + count); });
        boxes.Clear();
    }
    void TearDown() override
    {
        link.reset();
        ResetLinkState();
    }

    // A fresh port and clock; the one before goes first, so that it cannot take the new one along.
    void Relink()
    {
        link.reset();
        // A new device: no reply owed to the old one can come from it.
        g_SerialPort.ForgetOwedReplies();
        link = std::make_unique<MemoryLink>();
    }

    static constexpr int kBudgetMs = 200;
    MessageBoxCapture boxes;
    OutputCapture output;
    std::unique_ptr<MemoryLink> link;
    std::vector<std::vector<int16_t>> delivered;
};

TEST_F(MemoryLinkParser, EveryReplyKindAgainstEveryScenario)
{
    const auto realStart = std::chrono::steady_clock::now();
    for (const KindCase& kind : Kinds()) {
        for (const Scenario& scenario : kScenarios) {
            SCOPED_TRACE(std::string(kind.name) + ", " + scenario.name);
            Relink();
            LinkSession::Instance().ForgetBadReplies();
            boxes.Clear();
            // Every case starts from what a previous request left behind: a stale byte is dropped.
            link->Port().Deliver({0x01});
            scenario.script(link->Port(), kind.reply, kBudgetMs);

            const ReplyMatch m = LinkSession::Instance().Exchange(kind.request, 0);

            ASSERT_EQ(link->Port().Writes().size(), 1u);
            EXPECT_EQ(link->Port().Writes()[0], Of(kind.request.frame));
            Scenario::Result result = scenario.result;
            if (!kind.crcChecked && std::string(scenario.name) == "corrupt last byte")
                result = Scenario::Match;
            switch (result) {
            case Scenario::Match:
                EXPECT_EQ(m.outcome, ReplyMatch::Matched);
                EXPECT_EQ(g_ErrorCount, 0);
                EXPECT_TRUE(boxes.Texts().isEmpty()) << qPrintable(boxes.Texts().join('|'));
                break;
            case Scenario::Count:
                EXPECT_NE(m.outcome, ReplyMatch::Matched);
                EXPECT_EQ(g_ErrorCount, 1);
                EXPECT_TRUE(boxes.Texts().isEmpty()) << qPrintable(boxes.Texts().join('|'));
                if (scenario.waitsOutTheBudget)
                    EXPECT_GE(link->Clock().Elapsed(), std::chrono::milliseconds(kBudgetMs));
                else
                    EXPECT_LT(link->Clock().Elapsed(), std::chrono::milliseconds(kBudgetMs));
                break;
            case Scenario::ReadFailure: {
                EXPECT_EQ(m.outcome, ReplyMatch::Failed);
                EXPECT_EQ(g_ErrorCount, 0);
                const char* box = FailureRuleFor(kind.request.expect.kind).readFailureBox;
                if (box)
                    EXPECT_EQ(boxes.Texts(), QStringList{QString::fromUtf8(box)});
                else
                    EXPECT_TRUE(boxes.Texts().isEmpty());
                // A hang-up ends the wait when it comes.
                EXPECT_LT(link->Clock().Elapsed(), std::chrono::milliseconds(kBudgetMs));
                break;
            }
            }
        }
    }
    // Several seconds of waits on the virtual clock cost no real time.
    const auto real = std::chrono::steady_clock::now() - realStart;
    EXPECT_LT(real, std::chrono::seconds(3));
}

TEST_F(MemoryLinkParser, AReplyPacedByTheLineIsReadAFewBytesAWakeUpAndTakenWhenItsLastByteIsIn)
{
    // 115200 baud, 8N1: a byte every 86.8 µs. The write's echo comes byte by byte from 100 µs on.
    using namespace std::chrono;
    const LinkRequest request = requests::WriteRegister(1, 0x10, 0x1234);
    const Bytes reply = Of(request.frame);
    const microseconds byteTime(87);
    std::vector<testing_support::Arrival> bytes;  // delays from the end of the write
    for (std::size_t i = 0; i < reply.size(); ++i)
        bytes.push_back({microseconds(100) + static_cast<int>(i) * byteTime, {reply[i]}});
    link->Port().AnswerNextWrite(bytes);
    const nanoseconds last = duration_cast<nanoseconds>(bytes.back().after);

    const ReplyMatch m = LinkSession::Instance().Exchange(request, 0);

    EXPECT_EQ(m.outcome, ReplyMatch::Matched);
    EXPECT_EQ(g_ErrorCount, 0);
    // Not a read for every byte, and taken no later than a byte time after the last came.
    EXPECT_LE(link->Port().Reads(), 4) << link->Port().Reads() << " reads for " << reply.size() << " bytes";
    EXPECT_GE(link->Clock().Elapsed(), last);
    EXPECT_LE(link->Clock().Elapsed(), last + byteTime) << duration_cast<microseconds>(link->Clock().Elapsed()).count();
}

TEST_F(MemoryLinkParser, DeliveredValuesFollowTheKind)
{
    struct Case {
        const char* name;
        LinkRequest request;
        Bytes reply;
        std::function<void(const ReplyMatch&)> check;
    };
    const std::vector<Case> cases = {
        {"0x01 four lamps", requests::ReadOutputs(1), WithCrc({0x01, 0x01, 0x01, 0xF5}),
         [](const ReplyMatch&) { EXPECT_EQ(g_IoOutputs, 0x05); }},
        {"0x02 eight lamps", requests::ReadInputs(1), WithCrc({0x01, 0x02, 0x01, 0xA5}),
         [](const ReplyMatch&) { EXPECT_EQ(g_IoInputs, 0xA5); }},
        {"0x03 negative value", requests::ReadRegister(1, 0x10), WithCrc({0x01, 0x03, 0x02, 0xFF, 0x38}),
         [](const ReplyMatch& m) {
             EXPECT_EQ(m.value, -200);
             EXPECT_EQ(g_LastReadValue, -200);
         }},
        {"0x41 refused", ScopeConfigRequest(0), WithCrc({0x01, 0x43, 0x00, 0x01}),
         [](const ReplyMatch& m) {
             EXPECT_EQ(m.ack, 0);
             EXPECT_EQ(g_ScopeAckCode, 0);
             EXPECT_EQ(g_ScopeConfigured, 0);
         }},
        {"0x42 single, two channels", requests::ScopeData(0, 1, 0x20, 2),
         WithCrc({0x01, 0x42, 0x00, 0x20, 0x01, 0x02, 0xFF, 0xFE}),
         [this](const ReplyMatch&) {
             ASSERT_EQ(delivered.size(), 1u);
             EXPECT_EQ(delivered[0], (std::vector<int16_t>{0x0102, -2, 0, 0}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Relink();
        delivered.clear();
        g_ScopeConfigured = 1;
        g_ScopeAckCode = 1;
        link->Port().AnswerNextWrite({{2ms, c.reply}});
        // The classic path: the expectation goes through the link state.
        g_SerialPort.Send(c.request);
        g_SerialPort.ReceiveReply();
        const ReplyMatch m = MatchReply(c.request.expect, c.reply.data(), static_cast<int>(c.reply.size()));
        ASSERT_EQ(m.outcome, ReplyMatch::Matched);
        c.check(m);
    }
}

TEST_F(MemoryLinkParser, NoDataYetEndsTheWaitWithoutCounting)
{
    const LinkRequest r = requests::ScopeData(0, 1, 0x20, 4);
    link->Port().AnswerNextWrite({{1ms, WithCrc({0x01, 0x44, 0x00, 0x20})}});
    const ReplyMatch m = LinkSession::Instance().Exchange(r, 0);
    EXPECT_EQ(m.outcome, ReplyMatch::NoData);
    EXPECT_TRUE(m.noDataComplete);
    EXPECT_EQ(g_ScopeNoData, 1);
    EXPECT_EQ(g_ErrorCount, 0);
    // The short reply does not wait out the budget of the long one.
    EXPECT_LT(link->Clock().Elapsed(), std::chrono::milliseconds(kBudgetMs));
}

TEST_F(MemoryLinkParser, LateReadRepliesAreSettledOnTheNextExchange)
{
    const LinkRequest r = requests::ReadRegister(1, 0x10);
    const Bytes first = WithCrc({0x01, 0x03, 0x02, 0x00, 0x01});
    const Bytes second = WithCrc({0x01, 0x03, 0x02, 0x00, 0x02});
    // The first reply comes after its wait ended, during the second's, which follows it.
    link->Port().AnswerNextWrite({{std::chrono::milliseconds(kBudgetMs + 50), first}});
    EXPECT_EQ(LinkSession::Instance().Exchange(r, 0).outcome, ReplyMatch::Failed);
    link->Port().AnswerNextWrite({{std::chrono::milliseconds(kBudgetMs / 2), second}});
    const ReplyMatch m = LinkSession::Instance().Exchange(r, 0);
    // The first one cannot be told from the second's: both pay what is owed, neither is a value.
    EXPECT_EQ(m.outcome, ReplyMatch::Ambiguous);
    EXPECT_EQ(m.value, 0);
    EXPECT_EQ(g_SerialPort.UnaccountedReplies(), 0u);
    // The line in step again: the next read is its own.
    link->Port().AnswerNextWrite({{1ms, WithCrc({0x01, 0x03, 0x02, 0x00, 0x03})}});
    const ReplyMatch next = LinkSession::Instance().Exchange(r, 0);
    ASSERT_EQ(next.outcome, ReplyMatch::Matched);
    EXPECT_EQ(next.value, 3);
}

// A reply that never came is not paid by one more than asked for: the newest of two is no value.
TEST_F(MemoryLinkParser, ALostReplyIsNotPaidByASurplusOne)
{
    const LinkRequest r = requests::ReadRegister(1, 0x10);
    auto reply = [](uint8_t value) { return WithCrc({0x01, 0x03, 0x02, 0x00, value}); };
    link->Port().AnswerNextWrite({});
    EXPECT_EQ(LinkSession::Instance().Exchange(r, 0).outcome, ReplyMatch::Failed);
    // The second's reply, and right behind it one of the next register (9).
    link->Port().AnswerNextWrite({{1ms, reply(2)}, {5ms, reply(9)}});
    const ReplyMatch m = LinkSession::Instance().Exchange(r, 0);
    EXPECT_EQ(m.outcome, ReplyMatch::Ambiguous);
    EXPECT_EQ(m.value, 0);
    link->Port().AnswerNextWrite({{1ms, reply(3)}});
    const ReplyMatch next = LinkSession::Instance().Exchange(r, 0);
    ASSERT_EQ(next.outcome, ReplyMatch::Matched);
    EXPECT_EQ(next.value, 3);
}

TEST_F(MemoryLinkParser, LateRepliesBeyondTheBufferAreAllPaid)
{
    const LinkRequest r = requests::ReadRegister(1, 0x10);
    auto reply = [](uint8_t value) { return WithCrc({0x01, 0x03, 0x02, 0x00, value}); };
    auto with = [](Bytes bytes, size_t junk) {
        bytes.insert(bytes.end(), junk, 0x00);
        return bytes;
    };
    // Three requests go unanswered in their time; their replies come with the fourth's, among
    // junk, more than the parser's buffer holds.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(LinkSession::Instance().Exchange(r, 0).outcome, ReplyMatch::Failed);
    link->Port().AnswerNextWrite({{1ms, with(reply(1), 70)},
                                  {5ms, with(reply(2), 30)},
                                  {10ms, with(reply(3), 50)},
                                  {15ms, reply(4)}});
    const ReplyMatch m = LinkSession::Instance().Exchange(r, 0);
    // Each pays what is owed; none of the four is told to be the fourth request's.
    EXPECT_EQ(m.outcome, ReplyMatch::Ambiguous);
    EXPECT_EQ(m.value, 0);
    EXPECT_EQ(g_SerialPort.UnaccountedReplies(), 0u);
    EXPECT_EQ(link->Port().Queued(), 0u);
    link->Port().AnswerNextWrite({{1ms, reply(5)}});
    const ReplyMatch next = LinkSession::Instance().Exchange(r, 0);
    ASSERT_EQ(next.outcome, ReplyMatch::Matched);
    EXPECT_EQ(next.value, 5);
}

TEST_F(MemoryLinkParser, ALateReplyWhoseSuccessorNeverComesGivesNoValue)
{
    const Bytes first = WithCrc({0x01, 0x03, 0x02, 0x00, 0x43});  // 67, the reply to the first request
    link->Port().AnswerNextWrite({{std::chrono::milliseconds(kBudgetMs + 50), first}});
    EXPECT_EQ(LinkSession::Instance().Exchange(requests::ReadRegister(1, 0x14), 0).outcome, ReplyMatch::Failed);
    // The second request's reply never comes; the first one's comes during its wait.
    link->Port().AnswerNextWrite({});
    const unsigned unaccountedBefore = g_SerialPort.UnaccountedReplies();
    const ReplyMatch m = LinkSession::Instance().Exchange(requests::ReadRegister(1, 0x0F), 0);
    EXPECT_EQ(m.outcome, ReplyMatch::Ambiguous);
    EXPECT_EQ(m.value, 0);
    EXPECT_EQ(g_SerialPort.UnaccountedReplies(), unaccountedBefore + 1);
    EXPECT_EQ(g_ErrorCount, 2);
    // The line in step again: the next read is its own.
    link->Port().AnswerNextWrite({{1ms, WithCrc({0x01, 0x03, 0x02, 0x00, 0x07})}});
    const ReplyMatch next = LinkSession::Instance().Exchange(requests::ReadRegister(1, 0xAD), 0);
    ASSERT_EQ(next.outcome, ReplyMatch::Matched);
    EXPECT_EQ(next.value, 7);
}

// More replies than requests owed: none of them can be told to be the request's own.
struct SurplusCase {
    const char* name;
    std::vector<Arrival> answer;  // to the first request (register 0x10, which holds 1)
    ReplyMatch::Outcome first;
    std::vector<Arrival> nextAnswer;  // to the second (register 0x11, which holds 2)
    ReplyMatch::Outcome second;
};

TEST_F(MemoryLinkParser, MoreRepliesThanOwedAreAmbiguous)
{
    auto reply = [](uint8_t value) { return WithCrc({0x01, 0x03, 0x02, 0x00, value}); };
    const auto late = std::chrono::milliseconds(kBudgetMs + 30);
    const std::vector<SurplusCase> cases = {
        {"a second reply right behind the first", {{1ms, reply(1)}, {6ms, reply(9)}}, ReplyMatch::Ambiguous,
         {{1ms, reply(2)}}, ReplyMatch::Matched},
        {"a second reply before the first", {{1ms, reply(9)}, {6ms, reply(1)}}, ReplyMatch::Ambiguous,
         {{1ms, reply(2)}}, ReplyMatch::Matched},
        {"a second reply together with the first", {{1ms, [&] {
              Bytes both = reply(1);
              const Bytes other = reply(9);
              both.insert(both.end(), other.begin(), other.end());
              return both;
          }()}},
         ReplyMatch::Ambiguous, {{1ms, reply(2)}}, ReplyMatch::Matched},
        // Passed over as stale input before the next request goes out: that one is its own.
        {"a surplus reply after the wait", {{1ms, reply(1)}, {late, reply(9)}}, ReplyMatch::Matched,
         {{1ms, reply(2)}}, ReplyMatch::Matched},
        {"a surplus reply in the next request's wait", {{1ms, reply(1)}}, ReplyMatch::Matched,
         {{1ms, reply(9)}, {5ms, reply(2)}}, ReplyMatch::Ambiguous},
    };
    for (const SurplusCase& c : cases) {
        SCOPED_TRACE(c.name);
        Relink();
        LinkSession::Instance().ForgetBadReplies();
        const unsigned surplusBefore = g_SerialPort.SurplusReplies();
        const unsigned unaccountedBefore = g_SerialPort.UnaccountedReplies();
        link->Port().AnswerNextWrite(c.answer);
        const ReplyMatch a = LinkSession::Instance().Exchange(requests::ReadRegister(1, 0x10), 0.02);
        EXPECT_EQ(a.outcome, c.first);
        if (a.outcome == ReplyMatch::Matched) {
            EXPECT_EQ(a.value, 1);
        }
        // A reply that comes after the exchange has ended is input the next request drops.
        BusyWait(static_cast<double>(kBudgetMs + 50) / 1000.0);
        link->Port().AnswerNextWrite(c.nextAnswer);
        const ReplyMatch b = LinkSession::Instance().Exchange(requests::ReadRegister(1, 0x11), 0.02);
        EXPECT_EQ(b.outcome, c.second);
        if (b.outcome == ReplyMatch::Matched) {
            EXPECT_EQ(b.value, 2);
        }
        for (const ReplyMatch& m : {a, b}) {
            if (m.outcome == ReplyMatch::Ambiguous) {
                EXPECT_EQ(m.value, 0);
            }
        }
        EXPECT_EQ(g_SerialPort.SurplusReplies(), surplusBefore + 1);
        EXPECT_EQ(g_SerialPort.UnaccountedReplies(), unaccountedBefore);
    }
}

// Bytes that are no reply of the kind (a scope reply, an echo of a frame sent without reading) do
// not stand for the reply: it is waited for, and when it comes late it is not taken for the next.
TEST_F(MemoryLinkParser, BytesOfAnotherKindAreNoReplyToARead)
{
    Bytes scopeSet = {0x01, 0x42};
    for (int i = 0; i < 16; ++i)
        scopeSet.push_back(static_cast<uint8_t>(0x30 + i));
    const Bytes echo = Of(requests::WriteRegister(1, 0x38, 0).frame);
    const Bytes mine = WithCrc({0x01, 0x03, 0x02, 0x1D, 0xFA});   // 7674
    const Bytes next = WithCrc({0x01, 0x03, 0x02, 0x47, 0x4B});   // 18251
    const unsigned surplusBefore = g_SerialPort.SurplusReplies();
    for (const Bytes& foreign : {scopeSet, echo}) {
        SCOPED_TRACE(foreign.size());
        // The reply comes behind the foreign bytes within its wait: it is taken.
        Relink();
        link->Port().AnswerNextWrite({{1ms, foreign}, {std::chrono::milliseconds(kBudgetMs / 2), mine}});
        link->Port().AnswerNextWrite({{std::chrono::milliseconds(kBudgetMs / 2), next}});
        const ReplyMatch a = LinkSession::Instance().Exchange(requests::ReadRegister(1, 0x1000), 0);
        EXPECT_EQ(a.outcome, ReplyMatch::Matched);
        EXPECT_EQ(a.value, a.outcome == ReplyMatch::Matched ? 7674 : 0);
        // Never the first one's for the second.
        const ReplyMatch b = LinkSession::Instance().Exchange(requests::ReadRegister(1, 0x1002), 0);
        EXPECT_EQ(b.outcome, ReplyMatch::Matched);
        EXPECT_EQ(b.value, 18251);

        // The reply comes after its wait: the next read waits for its own, and with two come
        // takes neither; the one after it is its own.
        Relink();
        link->Port().AnswerNextWrite({{1ms, foreign}, {std::chrono::milliseconds(kBudgetMs + 50), mine}});
        link->Port().AnswerNextWrite({{std::chrono::milliseconds(kBudgetMs / 2), next}});
        EXPECT_NE(LinkSession::Instance().Exchange(requests::ReadRegister(1, 0x1000), 0).outcome, ReplyMatch::Matched);
        const ReplyMatch c = LinkSession::Instance().Exchange(requests::ReadRegister(1, 0x1002), 0);
        EXPECT_EQ(c.outcome, ReplyMatch::Ambiguous);
        EXPECT_EQ(c.value, 0);
        link->Port().AnswerNextWrite({{std::chrono::milliseconds(kBudgetMs / 2), next}});
        const ReplyMatch d = LinkSession::Instance().Exchange(requests::ReadRegister(1, 0x1002), 0);
        ASSERT_EQ(d.outcome, ReplyMatch::Matched);
        EXPECT_EQ(d.value, 18251);
        EXPECT_EQ(g_SerialPort.SurplusReplies(), surplusBefore);
    }
}

TEST_F(MemoryLinkParser, FailedWriteAndFailedOpenSayWhatFailed)
{
    link->Port().FailWrites(true);
    LinkSession::Instance().Claim(LineUser::Transfer);
    LinkSession::Instance().Exchange(requests::WriteRegister(1, 0x33, 1), 0);
    EXPECT_EQ(g_ExchangeRunning, 0);
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("写串口失败!")});

    boxes.Clear();
    g_SerialPort.CloseComPort();
    link->Port().FailOpen(platform::OpenStep::SetCommState);
    EXPECT_FALSE(g_SerialPort.OpenComPort(1, 115200, 'N', 8, 1));
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts()[0].contains(QStringLiteral("SetCommState()")));
    EXPECT_FALSE(g_SerialPort.IsOpen());
}

TEST_F(MemoryLinkParser, WaitsOfTheExchangeRunOnTheVirtualClock)
{
    const auto before = link->Clock().Elapsed();
    const auto realStart = std::chrono::steady_clock::now();
    BusyWait(30.0);
    EXPECT_EQ(link->Clock().Elapsed() - before, 30s);
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, 5s);
    // The link gets the POSIX port and the real clock back when the double goes.
    link.reset();
    EXPECT_FALSE(g_SerialPort.IsOpen());
    const auto t0 = std::chrono::steady_clock::now();
    BusyWait(0.02);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 20ms);
}

} // namespace
