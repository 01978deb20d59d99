// The exchange's matcher from bytes alone, and the requests with their expectations.
#include "common/framebytes.h"
#include "link/exchange.h"
#include "link/linkstate.h"
#include "link/serialport.h"

#include "drivesim.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using sim::Bytes;
using sim::WithCrc;

// Joins byte vectors in order, to build a receive buffer with several replies back to back.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Runs the matcher on the request's expectation alone, as a received buffer is searched.
ReplyMatch Match(const LinkRequest& r, const Bytes& bytes)
{
    return MatchReply(r.expect, bytes.data(), static_cast<int>(bytes.size()));
}


// Two 8-byte write echoes that stand for replies of other requests ahead of the one sought.
const Bytes kEcho1 = Of(frames::WriteRegister(1, 0x33, 100));
const Bytes kEcho2 = Of(frames::WriteRegister(1, 0x34, 7));

// The buffer is an 8-byte echo, a 7-byte read reply with its CRC flipped, then the good reply. So
// the match lands at 8+7=15, with 0x0B,0xB8 giving 3000.
TEST(Matcher, ReadReplyTakesItsValueFromTheFirstCorrectPosition)
{
    const LinkRequest r = requests::ReadRegister(1, 0x10);
    Bytes bad = WithCrc({0x01, 0x03, 0x02, 0x11, 0x11});
    bad.back() ^= 0xFF;
    const ReplyMatch m = Match(r, Cat({kEcho1, bad, WithCrc({0x01, 0x03, 0x02, 0x0B, 0xB8})}));
    ASSERT_EQ(m.outcome, ReplyMatch::Matched);
    EXPECT_EQ(m.value, 3000);
    EXPECT_EQ(m.position, 15);
    // The example of the wire: 3000 from station 1.
    EXPECT_EQ(WithCrc({0x01, 0x03, 0x02, 0x0B, 0xB8}), (Bytes{0x01, 0x03, 0x02, 0x0B, 0xB8, 0xBF, 0x06}));
}

struct RefusedCase {
    const char* label;
    Bytes bytes;
};
// Names each parameter by its label in test output.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.label; }

// Each buffer must fail against a one-register read at station 1, with position -1 for no reply
// found.
class MatcherRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(MatcherRefuses, ARegisterReadThatIsNotItsReply)
{
    const ReplyMatch m = Match(requests::ReadRegister(1, 0x10), GetParam().bytes);
    EXPECT_EQ(m.outcome, ReplyMatch::Failed);
    EXPECT_EQ(m.position, -1);
}

// Flipping one bit of the first CRC byte leaves station, function, count and data right, so only
// the check fails.
Bytes BadCrc()
{
    Bytes b = WithCrc({0x01, 0x03, 0x02, 0x00, 0x05});
    b[5] ^= 0x01;
    return b;
}

// Cases: an empty buffer, six bytes (one short of the seven a read reply needs), another station,
// a byte count of 4 instead of 2, the exception function 0x83, a bad CRC, and echoes alone.
INSTANTIATE_TEST_SUITE_P(
    Exchange, MatcherRefuses,
    ::testing::Values(RefusedCase{"nothing", {}}, RefusedCase{"short", {0x01, 0x03, 0x02, 0x00, 0x05, 0x00}},
                      RefusedCase{"wrong station", WithCrc({0x02, 0x03, 0x02, 0x00, 0x05})},
                      RefusedCase{"wrong count", WithCrc({0x01, 0x03, 0x04, 0x00, 0x05})},
                      RefusedCase{"exception", WithCrc({0x01, 0x83, 0x02})}, RefusedCase{"bad crc", BadCrc()},
                      RefusedCase{"only echoes", Cat({kEcho1, kEcho2})}));

// An echo matches only when all eight bytes equal the request. With kEcho2 in front the match is
// at 8, and changing the value byte to 101 fails.
TEST(Matcher, WriteEchoMustRepeatTheWholeRequest)
{
    const LinkRequest r = requests::Echoed(frames::WriteRegister(1, 0x33, 100));
    EXPECT_EQ(Match(r, Cat({kEcho2, kEcho1})).outcome, ReplyMatch::Matched);
    EXPECT_EQ(Match(r, Cat({kEcho2, kEcho1})).position, 8);
    EXPECT_EQ(Match(r, kEcho2).outcome, ReplyMatch::Failed);
    Bytes wrongValue = kEcho1;
    wrongValue[5] = 101;
    EXPECT_EQ(Match(r, wrongValue).outcome, ReplyMatch::Failed);
}

// A request for inputs expects function 0x02, so the 0x01 reply ahead is skipped. A lone 0x02
// reply is refused for a read of outputs.
TEST(Matcher, InputAndOutputBitsOnlyFromACorrectReply)
{
    const LinkRequest in = requests::ReadInputs(1);
    const ReplyMatch m = Match(in, Cat({WithCrc({0x01, 0x01, 0x01, 0x0F}), WithCrc({0x01, 0x02, 0x01, 0x81})}));
    ASSERT_EQ(m.outcome, ReplyMatch::Matched);
    EXPECT_EQ(m.bits, 0x81);  // the 0x01 reply in front is another request's
    EXPECT_EQ(Match(requests::ReadOutputs(1), WithCrc({0x01, 0x02, 0x01, 0x81})).outcome, ReplyMatch::Failed);
}

// The single-mode data request of 4 channels expects 14 bytes; its "no data yet" reply is 6.
LinkRequest Data4(int index) { return requests::ScopeData(0, 1, index, 4); }

// For 0 to 5 leading echoes, the complete 6-byte no-data reply for index 40 (0x0028) is found at 8
// times the echo count.
TEST(Matcher, NoDataReplyIsFoundBehindEchoesOfDrainedFrames)
{
    const Bytes noData = WithCrc({0x01, 0x44, 0x00, 0x28});
    for (int echoes = 0; echoes <= 5; ++echoes) {
        Bytes bytes;
        for (int i = 0; i < echoes; ++i)
            bytes = Cat({bytes, i % 2 ? kEcho2 : kEcho1});
        bytes = Cat({bytes, noData});
        const ReplyMatch m = Match(Data4(40), bytes);
        EXPECT_EQ(m.outcome, ReplyMatch::NoData) << echoes;
        EXPECT_TRUE(m.noDataComplete) << echoes;
        EXPECT_EQ(m.position, 8 * echoes) << echoes;
    }
}

// Two echoes put the data reply at 16. Samples are signed big-endian 16-bit words, so 0xFFFE is -2
// and 0x8000 is -32768.
TEST(Matcher, DataReplyBehindEchoesCarriesItsSamples)
{
    const Bytes data = WithCrc({0x01, 0x42, 0x00, 0x28, 0x00, 0x01, 0xFF, 0xFE, 0x00, 0x03, 0x80, 0x00});
    const ReplyMatch m = Match(Data4(40), Cat({kEcho1, kEcho2, data}));
    ASSERT_EQ(m.outcome, ReplyMatch::Matched);
    EXPECT_EQ(m.position, 16);
    EXPECT_EQ(std::vector<int16_t>(m.samples, m.samples + 4), (std::vector<int16_t>{1, -2, 3, -32768}));
}

TEST(Matcher, NoDataForAnotherIndexOrWithABadCrcIsNoCompleteReply)
{
    // A 0x44 for another point index or with a damaged CRC still marks "no data" (nothing is
    // counted), but it is no complete reply.
    Bytes damaged = WithCrc({0x01, 0x44, 0x00, 0x28});
    // One CRC bit flipped, so only the check tells this reply from a good one.
    damaged.back() ^= 0x10;
    for (const Bytes& bad : {WithCrc({0x01, 0x44, 0x00, 0x29}), damaged}) {
        const ReplyMatch m = Match(Data4(40), Cat({kEcho1, bad}));
        EXPECT_EQ(m.outcome, ReplyMatch::NoData);
        EXPECT_FALSE(m.noDataComplete);
        EXPECT_EQ(m.position, -1);
    }
    // A data reply after a no-data candidate clears the mark.
    const Bytes data = WithCrc({0x01, 0x42, 0x00, 0x28, 0, 1, 0, 2, 0, 3, 0, 4});
    // The damaged no-data reply sits in front, yet the data reply after it still gives Matched.
    EXPECT_EQ(Match(Data4(40), Cat({damaged, data})).outcome, ReplyMatch::Matched);
}

// Function 0x41 back means accepted (ack 1) and 0x43 means refused (ack 0). The last buffer has a
// wrong count and no valid CRC, so it fails, but ackSeen still holds 0 from the 0x43 it reached.
TEST(Matcher, ScopeConfigurationAcceptedOrRefused)
{
    const uint8_t header[4] = {0x01, 0x41, 0x02, 0x00};
    const LinkRequest r = requests::ScopeConfig(frames::WithCrc({0x01, 0x41}), 0, header);
    ReplyMatch m = Match(r, WithCrc({0x01, 0x41, 0x02, 0x00}));
    EXPECT_EQ(m.outcome, ReplyMatch::Matched);
    EXPECT_EQ(m.ack, 1);
    m = Match(r, WithCrc({0x01, 0x43, 0x02, 0x00}));
    EXPECT_EQ(m.outcome, ReplyMatch::Matched);
    EXPECT_EQ(m.ack, 0);
    // A candidate that reached byte 1 and then failed leaves its mark all the same.
    m = Match(r, Bytes{0x01, 0x43, 0x07, 0x00, 0x00, 0x00});
    EXPECT_EQ(m.outcome, ReplyMatch::Failed);
    EXPECT_EQ(m.ackSeen, 0);
}

// Continuous mode (first argument 1) with 2 channels expects two header bytes and 16 sample bytes
// with no CRC, 18 in all; one byte fewer fails.
TEST(Matcher, ContinuousDataHasNoCrc)
{
    Bytes reply{0x01, 0x42};
    for (int i = 0; i < 8; ++i) {
        reply.push_back(0x00);
        reply.push_back(static_cast<uint8_t>(i));
    }
    const ReplyMatch m = Match(requests::ScopeData(1, 1, 0, 2), Cat({kEcho1, reply}));
    ASSERT_EQ(m.outcome, ReplyMatch::Matched);
    EXPECT_EQ(m.samples[7], 7);
    EXPECT_EQ(Match(requests::ScopeData(1, 1, 0, 2), Bytes(reply.begin(), reply.end() - 1)).outcome,
              ReplyMatch::Failed);
}

// Expected lengths: a read reply is 7 (station, function, count, two data bytes, CRC). Single-mode
// data for 3 channels is 12 (four header bytes, six sample bytes, CRC). Continuous data for 2
// channels is 18. An unanswered frame expects 0.
TEST(Requests, FramesAndExpectations)
{
    const LinkRequest read = requests::ReadRegister(1, 1);
    EXPECT_EQ(Of(read.frame), (Bytes{0x01, 0x03, 0x00, 0x01, 0x00, 0x01, 0xD5, 0xCA}));
    EXPECT_EQ(read.functionCode, 0x03);
    EXPECT_EQ(ReplyLength(read.expect), 7);
    EXPECT_EQ(Of(requests::ScopeData(0, 1, 0x0128, 3).frame), WithCrc({0x01, 0x42, 0x01, 0x28}));
    EXPECT_EQ(ReplyLength(requests::ScopeData(0, 1, 0, 3).expect), 12);
    EXPECT_EQ(Of(requests::ScopeData(1, 1, 0x0128, 2).frame), WithCrc({0x01, 0x42}));
    EXPECT_EQ(ReplyLength(requests::ScopeData(1, 1, 0, 2).expect), 18);
    EXPECT_EQ(ReplyLength(requests::Unanswered(frames::AxisWrite(1, 0x2400, 5)).expect), 0);
    // The both-axes write carries the value twice, once after each register pair.
    EXPECT_EQ(Of(frames::BothAxesWrite(1, 0x2400, 0x3400, 0x0102)),
              WithCrc({0x01, 0x46, 0x24, 0x00, 0x34, 0x00, 0x01, 0x02, 0x01, 0x02}));
}

// Each reply kind's rule names the running flags a failure clears and the box text shown.
// Continuous data (0x42) has no box and does not mark progress aborted.
TEST(Requests, FailureRulesNameWhatStops)
{
    EXPECT_TRUE(FailureRuleFor(ReplyKind::Read03).stopsMonitor);
    EXPECT_TRUE(FailureRuleFor(ReplyKind::Read03).stopsExchange);
    EXPECT_TRUE(FailureRuleFor(ReplyKind::Inputs02).stopsIoMonitor);
    EXPECT_STREQ(FailureRuleFor(ReplyKind::Config41Cont).readFailureBox, "连续模式0x41指令读串口失败！");
    EXPECT_EQ(FailureRuleFor(ReplyKind::Data42Cont).readFailureBox, nullptr);
    EXPECT_FALSE(FailureRuleFor(ReplyKind::Data42Cont).progressAborted);
}

// The classic parser reads a request's expectation back from the link state by the table's row:
// every kind comes back as itself, with its length, header and register.
TEST(ReplyKinds, APublishedRequestIsReadBackAsItsOwnKind)
{
    const uint8_t header[4] = {3, 0x41, 2, 0};
    const ModbusFrame config = frames::WithCrc({3, 0x41, 0x00, 0x01});
    const struct {
        LinkRequest request;
        int mode;
        int channels;
    } cases[] = {
        {requests::ReadOutputs(3), 0, 1},          {requests::ReadInputs(3), 1, 2},
        {requests::ReadRegister(3, 0x2002), 0, 1}, {requests::WriteRegister(3, 0x33, 7), 0, 1},
        {requests::ScopeConfig(config, 0, header), 0, 2}, {requests::ScopeConfig(config, 1, header), 1, 2},
        {requests::ScopeData(0, 3, 0x0128, 3), 0, 3}, {requests::ScopeData(1, 3, 0, 2), 1, 2},
    };
    for (const auto& c : cases) {
        const ReplyExpectation& sent = c.request.expect;
        SCOPED_TRACE(KindIndex(sent.kind));
        // State is reset per case so a field left by the previous case cannot pass for a read-back
        // value.
        ResetSerialPortGlobals();
        g_ScopeMode = c.mode;
        g_ScopeChannelCount = c.channels;
        // Publishing stores the function code and expectation in the link state. The read-back
        // uses g_LastFunctionCode together with g_ScopeMode and g_ScopeChannelCount, which is why
        // each case sets mode and channels first.
        PublishExpectation(c.request);
        EXPECT_EQ(g_LastFunctionCode, c.request.functionCode);
        const ReplyExpectation read = ExpectationFromLinkState();
        EXPECT_EQ(read.kind, sent.kind);
        EXPECT_EQ(ReplyLength(read), ReplyLength(sent));
        EXPECT_EQ(read.reg, sent.reg);
        const int headerBytes = ReplyKindInfoOf(sent.kind).headerBytes;
        EXPECT_TRUE(std::equal(read.header, read.header + headerBytes, sent.header));
    }
    // A function or a channel count without a row reads nothing.
    ResetSerialPortGlobals();
    // Function 0x45 has no row, so the kind is None.
    g_LastFunctionCode = 0x45;
    EXPECT_EQ(ExpectationFromLinkState().kind, ReplyKind::None);
    // 0x42 in mode 1 with 3 channels also has no row, unlike the 2-channel continuous case above.
    g_LastFunctionCode = 0x42;
    g_ScopeMode = 1;
    g_ScopeChannelCount = 3;
    EXPECT_EQ(ExpectationFromLinkState().kind, ReplyKind::None);
    // Cleared again so the values set here do not reach later tests.
    ResetSerialPortGlobals();
}

} // namespace
