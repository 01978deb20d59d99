// The reply parser against scripted bytes on a pseudo-terminal: every reply kind, the search over
// stray bytes, error counting and limits, read failures and the buffer bound.
#include "core/programstate.h"
#include "link/linksession.h"
#include "common/linkfixture.h"

#include <QObject>
#include <gtest/gtest.h>
#include <vector>

namespace {

using sim::Bytes;
using sim::WithCrc;

// Fixture that sets, before each call to ReceiveReply, the globals a reply is checked against; it
// records every paramValueRead signal as a (value, entry) pair and every scope data set as
// (samples, index), so the tests can count what the parser handed out.
class ReplyParser : public PtyLinkTest {
protected:
    void SetUp() override
    {
        PtyLinkTest::SetUp();
        g_ReplyWaitBudgetMs = 20;  // missing replies cost little here
        // The member receiver is the context of this connection, so Qt drops the connection when
        // the fixture is destroyed and the lambda never runs with a dangling this.
        QObject::connect(CLinkEvents::Instance(), &CLinkEvents::paramValueRead, &receiver,
                         [this](int value, int entry) { values.push_back({value, entry}); });
        // The lambda copies count samples into its own vector, so a recorded set does not point
        // into the parser's buffer after the callback returns.
        SetScopeDataSink([this](const int16_t* s, int count, int index) {
            scopeSets.push_back({std::vector<int16_t>(s, s + count), index});
        });
    }

    // The request bytes themselves become the expected reply: a good 0x06 reply is taken to be an
    // exact echo, as the save0 tests show.
    void Expect06(const Bytes& request)
    {
        g_LastFunctionCode = 0x06;
        std::copy(request.begin(), request.end(), g_ExpectedReply);
    }
    // Only the header bytes are set here; g_ReadRegister is what decides which rated value, if
    // any, a read reply fills in.
    void Expect03(uint16_t reg)
    {
        g_LastFunctionCode = 0x03;
        g_ExpectedReply[0] = 0x01;
        g_ExpectedReply[1] = 0x03;
        g_ExpectedReply[2] = 0x01;
        g_ReadRegister = reg;
    }
    // A monitor reply is checked against just two bytes, the station and the function code.
    void ExpectMonitor(uint8_t fc)
    {
        g_LastFunctionCode = fc;
        g_MonitorExpectedHeader[0] = 0x01;
        g_MonitorExpectedHeader[1] = fc;
    }
    // g_ScopeMode picks single (0) or continuous (1) handling; the header bytes are what a reply
    // must begin with.
    void ExpectScope(uint8_t fc, int mode, Bytes header)
    {
        g_LastFunctionCode = fc;
        g_ScopeMode = mode;
        std::copy(header.begin(), header.end(), g_ScopeExpectedHeader);
    }
    // With empty input nothing is sent, so the single ReceiveReply call sees silence; this is how
    // the tests make a missing reply.
    void Receive(const Bytes& bytes)
    {
        if (!bytes.empty())
            DriveSends(bytes);
        g_SerialPort.ReceiveReply();
    }

    QObject receiver;
    std::vector<std::pair<int, int>> values;
    std::vector<std::pair<std::vector<int16_t>, int>> scopeSets;
    // Both are complete 0x06 frames with their CRCs; unlock writes register 0x3F, the one named in
    // the quiet-writes log line.
    const Bytes save0 = {0x01, 0x06, 0x00, 0x99, 0x00, 0x00, 0x59, 0xE5};
    const Bytes unlock = {0x01, 0x06, 0x00, 0x3F, 0x12, 0x34, 0xB4, 0xB1};
};

// The unlock echo comes first and does not match save0; the search skips it without counting an
// error and then accepts save0, moving the entry index and the progress count on by one.
TEST_F(ReplyParser, WriteEchoIsFoundBehindAStrayEcho)
{
    Expect06(save0);
    g_ReplyPending = 1;
    Bytes stream = unlock;
    stream.insert(stream.end(), save0.begin(), save0.end());
    Receive(stream);
    EXPECT_EQ(g_ReplyPending, 0);
    EXPECT_EQ(g_ParamEntryIndex, 1);
    EXPECT_EQ(g_ProgressCount, 1);
    EXPECT_EQ(g_ErrorCount, 0);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(ReplyParser, ReadValueComesFromTheCorrectReplyAlone)
{
    Expect03(5);
    g_ReplyPending = 1;
    // The first reply (3000) has a bad CRC; the second carries 250.
    Receive({0x01, 0x03, 0x02, 0x0B, 0xB8, 0xBF, 0x07, 0x01, 0x03, 0x02, 0x00, 0xFA, 0x38, 0x07});
    EXPECT_EQ(g_ReplyPending, 0);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], std::make_pair(250, 0));
    EXPECT_EQ(g_LastReadValue, 250);
    EXPECT_DOUBLE_EQ(g_RatedCurrent, 2.5);
    EXPECT_EQ(g_ParamEntryIndex, 1);
}

// One read: the register asked for, the reply bytes, and the rated speed and current expected
// afterwards.
struct RatedCase {
    uint16_t reg;
    Bytes reply;
    int speed;
    double current;
};

TEST_F(ReplyParser, RatedValuesAreCapturedFromTheirRegistersOnly)
{
    // Registers 1, 0x2000 and 0x3000 take the raw value as speed; 5, 0x2002 and 0x3002 take a
    // hundredth of it as current (250 gives 2.5, 0xFF38 = -200 gives -2.0, 300 gives 3.0);
    // register 2 sets neither, yet every case emits one signal.
    const std::vector<RatedCase> cases = {
        {1, {0x01, 0x03, 0x02, 0x0B, 0xB8, 0xBF, 0x06}, 3000, 0.0},
        {0x2000, WithCrc({0x01, 0x03, 0x02, 0x07, 0xD0}), 2000, 0.0},
        {0x3000, WithCrc({0x01, 0x03, 0x02, 0x05, 0xDC}), 1500, 0.0},
        {5, {0x01, 0x03, 0x02, 0x00, 0xFA, 0x38, 0x07}, 0, 2.5},
        {0x2002, {0x01, 0x03, 0x02, 0xFF, 0x38, 0xF8, 0x66}, 0, -2.0},
        {0x3002, WithCrc({0x01, 0x03, 0x02, 0x01, 0x2C}), 0, 3.0},
        {2, WithCrc({0x01, 0x03, 0x02, 0x0B, 0xB8}), 0, 0.0},
    };
    for (const RatedCase& c : cases) {
        // The globals carry over from the case before, so each case starts from zero.
        g_RatedSpeed = 0;
        g_RatedCurrent = 0.0;
        values.clear();
        Expect03(c.reg);
        Receive(c.reply);
        EXPECT_EQ(g_RatedSpeed, c.speed) << c.reg;
        EXPECT_DOUBLE_EQ(g_RatedCurrent, c.current) << c.reg;
        EXPECT_EQ(values.size(), 1u) << c.reg;
    }
}

TEST_F(ReplyParser, WhileAMonitorRunsOnlyTheMonitorValueIsSet)
{
    // With the monitor claimed, 0xFF38 is read as the signed value -200 into g_MonitorValue alone:
    // no signal, no rated value, no last read value.
    LinkSession::Instance().Claim(LineUser::Monitor);
    Expect03(1);
    Receive({0x01, 0x03, 0x02, 0xFF, 0x38, 0xF8, 0x66});
    EXPECT_EQ(g_MonitorValue, -200);
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(g_RatedSpeed, 0);
    EXPECT_EQ(g_LastReadValue, 0);
}

TEST_F(ReplyParser, IoLampsFollowGoodRepliesOnly)
{
    ExpectMonitor(0x02);
    Receive({0x01, 0x02, 0x01, 0xA5, 0x61, 0xF3});
    // 0xA5 is 10100101 in binary; input i is bit i counted from the lowest bit, giving
    // 1,0,1,0,0,1,0,1.
    const int inputs[8] = {1, 0, 1, 0, 0, 1, 0, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(IoInput(i), inputs[i]) << i;

    ExpectMonitor(0x01);
    // 0x05 sets outputs 0 and 2 only.
    Receive({0x01, 0x01, 0x01, 0x05, 0x91, 0x8B});
    EXPECT_EQ(IoOutput(0), 1);
    EXPECT_EQ(IoOutput(1), 0);
    EXPECT_EQ(IoOutput(2), 1);
    EXPECT_EQ(IoOutput(3), 0);

    // Header right, CRC wrong: the lamps keep their last good state.
    Receive({0x01, 0x01, 0x01, 0x0A, 0x91, 0x8B});
    // Still 0x05, not the 0x0A of the broken reply.
    EXPECT_EQ(g_IoOutputs, 0x05);
    EXPECT_EQ(g_ErrorCount, 1);
}

TEST_F(ReplyParser, WrongStationShortAndMissingRepliesAreCounted)
{
    // The limit of 50 keeps these four bad replies from stopping anything, so only the count is
    // checked.
    LinkSession::Instance().LimitBadReplies(50);
    Expect03(1);
    Receive(WithCrc({0x02, 0x03, 0x02, 0x0B, 0xB8}));  // another station
    EXPECT_EQ(g_ErrorCount, 1);
    Receive({0x01, 0x03, 0x02, 0x0B});  // too short
    EXPECT_EQ(g_ErrorCount, 2);
    Receive({});  // silence
    EXPECT_EQ(g_ErrorCount, 3);
    Receive(WithCrc({0x01, 0x03, 0x04, 0x0B, 0xB8}));  // wrong byte count
    EXPECT_EQ(g_ErrorCount, 4);
    Receive({0x01, 0x03, 0x02, 0x0B, 0xB8, 0xBF, 0x06});
    // A good reply resets the count of bad replies in a row to zero.
    EXPECT_EQ(g_ErrorCount, 0);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(ReplyParser, TwentiethBadEchoInARowStopsTheTransfer)
{
    LinkSession::Instance().LimitBadReplies(20);
    LinkSession::Instance().Claim(LineUser::Transfer);
    Expect06(save0);
    Bytes bad = save0;
    bad[5] = 0x01;
    // Nineteen bad echoes, one good one, then nineteen more: the count is 19 and the transfer
    // still runs; the twentieth reaches the limit, stops the transfer, sets progress to -1, clears
    // the count and shows the box.
    for (int i = 0; i < 19; ++i)
        Receive(bad);
    Receive(save0);  // a good echo resets the run
    for (int i = 0; i < 19; ++i)
        Receive(bad);
    EXPECT_EQ(g_ErrorCount, 19);
    EXPECT_EQ(g_ExchangeRunning, 1);
    EXPECT_TRUE(boxes.Texts().isEmpty());
    Receive(bad);
    EXPECT_EQ(g_ExchangeRunning, 0);
    EXPECT_EQ(g_ProgressCount, -1);
    EXPECT_EQ(g_ErrorCount, 0);
    EXPECT_EQ(boxes.Texts(), QStringList{"0x06指令数据校验出错！"});
}

TEST_F(ReplyParser, IoRepliesStopAtTenWhateverTheLimit)
{
    // IO monitor replies with a zeroed CRC stop the IO monitor on the tenth bad reply, under a
    // limit of 0 and of 50 alike, and leave the progress count at 0.
    for (int limit : {0, 50}) {
        LinkSession::Instance().LimitBadReplies(static_cast<int16_t>(limit));
        LinkSession::Instance().Claim(LineUser::IoMonitor);
        boxes.Clear();
        ExpectMonitor(0x02);
        for (int i = 0; i < 9; ++i)
            Receive({0x01, 0x02, 0x01, 0xA5, 0x00, 0x00});
        EXPECT_EQ(g_IoMonitorRunning, 1) << limit;
        Receive({0x01, 0x02, 0x01, 0xA5, 0x00, 0x00});
        EXPECT_EQ(g_IoMonitorRunning, 0) << limit;
        EXPECT_EQ(boxes.Texts(), QStringList{"输入监测0x02指令校验出错！"}) << limit;
        EXPECT_EQ(g_ProgressCount, 0);
    }
}

// A limit of 0 stops both the transfer and the monitor on the first missing reply and shows the
// 0x03 box.
TEST_F(ReplyParser, LimitZeroStopsAtTheFirstBadReply)
{
    LinkSession::Instance().LimitBadReplies(0);
    LinkSession::Instance().Claim(LineUser::Transfer);
    LinkSession::Instance().Claim(LineUser::Monitor);
    Expect03(1);
    Receive({});
    EXPECT_EQ(g_ExchangeRunning, 0);
    EXPECT_EQ(g_MonitorRunning, 0);
    EXPECT_EQ(g_ProgressCount, -1);
    EXPECT_EQ(boxes.Texts(), QStringList{"0x03指令数据校验出错！"});
}

TEST_F(ReplyParser, QuietWritesAreNeitherLoggedCountedNorStopped)
{
    g_LogCheckErrors = 1;
    LinkSession::Instance().LimitBadReplies(0);
    LinkSession::Instance().Claim(LineUser::Transfer);
    Expect06(save0);
    // Each pass turns on just one of quiet writes or open position views; either keeps a missing
    // echo from being counted, stopping the transfer or being logged, even with a limit of 0 and
    // logging on.
    for (int flag = 0; flag < 2; ++flag) {
        LinkSession::Instance().SetQuietWrites(flag == 0);
        LinkSession::Instance().SetPositionViewsOpen(flag == 1);
        Receive({});
        EXPECT_EQ(g_ErrorCount, 0);
        EXPECT_EQ(g_ExchangeRunning, 1);
    }
    EXPECT_TRUE(boxes.Texts().isEmpty());
    EXPECT_TRUE(output.Lines().empty());

    // Not quiet: the line names the register of the request in flight.
    LinkSession::Instance().SetQuietWrites(0);
    LinkSession::Instance().SetPositionViewsOpen(0);
    Expect06(unlock);
    Receive({});
    // The box's text stays in the output window after the line of the bad echo.
    EXPECT_EQ(output.LinesOfTab(2), (QStringList{"写入：Fn_3f校验出错！", "0x06指令数据校验出错！"}));
    EXPECT_EQ(boxes.Texts(), QStringList{"0x06指令数据校验出错！"});
}

// With position views open, a bad read stops the transfer and ends the progress window but shows
// no box.
TEST_F(ReplyParser, PositionControlStopsBadReadsWithoutABox)
{
    LinkSession::Instance().SetPositionViewsOpen(1);
    LinkSession::Instance().Claim(LineUser::Transfer);
    Expect03(1);
    Receive({});
    EXPECT_EQ(g_ExchangeRunning, 0);
    EXPECT_EQ(g_ProgressCount, -1);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

// Check-error lines appear only once g_LogCheckErrors is set: 0x01 and 0x02 lines go to tab 1, and
// 0x03 writes none to tab 2.
TEST_F(ReplyParser, BadReplyLinesOnlyWithLoggingOn)
{
    LinkSession::Instance().LimitBadReplies(50);
    ExpectMonitor(0x01);
    Receive({});
    EXPECT_TRUE(output.Lines().empty());
    g_LogCheckErrors = 1;
    Receive({});
    ExpectMonitor(0x02);
    Receive({});
    Expect03(1);
    Receive({});  // 0x03 has no line
    EXPECT_EQ(output.LinesOfTab(1), (QStringList{"输出监测0x01指令校验出错！", "输入监测0x02指令校验出错！"}));
    EXPECT_TRUE(output.LinesOfTab(2).isEmpty());
}

TEST_F(ReplyParser, ScopeConfigurationAcceptedOrRefused)
{
    g_ReplyPending = 1;
    ExpectScope(0x41, 0, {0x01, 0x41, 0x01, 0x00});
    // A reply matching the 0x41 header marks the scope configured with ack code 1 and clears the
    // pending reply.
    Receive({0x01, 0x41, 0x01, 0x00, 0x50, 0x5C});
    EXPECT_EQ(g_ScopeConfigured, 1);
    EXPECT_EQ(g_ScopeAckCode, 1);
    EXPECT_EQ(g_ReplyPending, 0);

    g_ReplyPending = 1;
    SetBadReplies(3);
    // A 0x43 reply is a refusal: configured and ack fall to 0, the reply is no longer pending, and
    // the count preset to 3 is cleared.
    Receive({0x01, 0x43, 0x01, 0x00, 0xF1, 0x9C});
    EXPECT_EQ(g_ScopeConfigured, 0);
    EXPECT_EQ(g_ScopeAckCode, 0);
    EXPECT_EQ(g_ReplyPending, 0);
    EXPECT_EQ(g_ErrorCount, 0);

    // Continuous mode does not compare bytes 2-5.
    ExpectScope(0x41, 1, {0x01, 0x41, 0x00, 0x00});
    Receive({0x01, 0x41, 0x12, 0x34, 0x56, 0x78, 0x46, 0xF1});
    EXPECT_EQ(g_ScopeConfigured, 1);
    EXPECT_EQ(g_ErrorCount, 0);
}

TEST_F(ReplyParser, SingleModeDataIsDeliveredAndCounted)
{
    // Two channels, an index step of 5 and a point index of 5 before the reply arrives.
    g_ScopeChannelCount = 2;
    g_ScopeIndexStep = 5;
    g_ScopePointIndex = 5;
    ExpectScope(0x42, 0, {0x01, 0x42, 0x00, 0x05});
    // The data words are 0x03E8 = 1000 and 0xFFFF = -1, then the CRC AE 03; the set delivered at
    // index 5 holds four samples, and the point index moves on by the step to 10.
    Receive({0x01, 0x42, 0x00, 0x05, 0x03, 0xE8, 0xFF, 0xFF, 0xAE, 0x03});
    EXPECT_EQ(g_ScopeFrameFound, 1);
    EXPECT_EQ(g_ScopeNoData, 0);
    EXPECT_EQ(g_ScopeFrameCount, 1);
    EXPECT_EQ(g_ScopePointIndex, 10);
    EXPECT_EQ(g_ProgressCount, 5);
    ASSERT_EQ(scopeSets.size(), 1u);
    EXPECT_EQ(scopeSets[0].first, (std::vector<int16_t>{1000, -1, 0, 0}));
    EXPECT_EQ(scopeSets[0].second, 5);
}

TEST_F(ReplyParser, NoDataYetIsNeitherDeliveredNorCounted)
{
    g_ScopeChannelCount = 2;
    SetBadReplies(2);
    LinkSession::Instance().LimitBadReplies(3);
    ExpectScope(0x42, 0, {0x01, 0x42, 0x00, 0x05});
    // A 0x44 reply with a good CRC means no data yet: it is marked found and no-data, leaves the
    // count of 2 untouched, and delivers nothing.
    Receive({0x01, 0x44, 0x00, 0x05, 0x81, 0xCE});
    EXPECT_EQ(g_ScopeNoData, 1);
    EXPECT_EQ(g_ScopeFrameFound, 1);
    EXPECT_EQ(g_ErrorCount, 2);
    EXPECT_TRUE(scopeSets.empty());

    // A broken no-data reply still holds counting off, but is not "found".
    Receive({0x01, 0x44, 0x00, 0x05, 0x81, 0xCF});
    EXPECT_EQ(g_ScopeNoData, 1);
    EXPECT_EQ(g_ScopeFrameFound, 0);
    EXPECT_EQ(g_ErrorCount, 2);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(ReplyParser, ShortSingleModeReplyIsCountedAndLoggedToTheScopeTab)
{
    // A three-byte reply is too short for a single-mode frame: counted each time, and logged to
    // tab 3 with the point index and frame count only once logging is on.
    g_ScopeChannelCount = 1;
    LinkSession::Instance().LimitBadReplies(50);
    g_ScopePointIndex = 12;
    g_ScopeFrameCount = 3;
    ExpectScope(0x42, 0, {0x01, 0x42, 0x00, 0x0C});
    Receive({0x01, 0x42, 0x00});
    EXPECT_EQ(g_ErrorCount, 1);
    EXPECT_TRUE(output.Lines().empty());
    g_LogCheckErrors = 1;
    Receive({0x01, 0x42, 0x00});
    EXPECT_EQ(output.LinesOfTab(3), QStringList{"索引号：12校验出错！    第：3包"});
}

TEST_F(ReplyParser, ContinuousModeTakesEightWordsWithoutCrc)
{
    g_ScopeChannelCount = 2;
    LinkSession::Instance().Claim(LineUser::Scope);
    LinkSession::Instance().LimitBadReplies(50);
    ExpectScope(0x42, 1, {0x01, 0x42, 0x00, 0x00});
    // Continuous replies are the two-byte header and then eight 16-bit words with no CRC; word w
    // is w*100 with the sign flipping, so 100, -200, ... -800.
    Bytes reply = {0x01, 0x42};
    for (int w = 1; w <= 8; ++w) {
        const int16_t v = static_cast<int16_t>(w * (w % 2 ? 100 : -100));
        reply.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
        reply.push_back(static_cast<uint8_t>(v & 0xFF));
    }
    Receive(reply);
    EXPECT_EQ(g_ScopeFrameFound, 1);
    EXPECT_EQ(g_ScopeFrameCount, 4);
    EXPECT_EQ(g_ScopePointIndex, 40);
    ASSERT_EQ(scopeSets.size(), 1u);
    EXPECT_EQ(scopeSets[0].first, (std::vector<int16_t>{100, -200, 300, -400, 500, -600, 700, -800}));

    // One byte short after a good reply: counted, the found mark starts at 0 on every call.
    Receive(Bytes(reply.begin(), reply.end() - 1));
    EXPECT_EQ(g_ScopeFrameFound, 0);
    EXPECT_EQ(g_ErrorCount, 1);
    EXPECT_EQ(g_ContinuousSamples[0], 0);
}

// One awaited reply kind: the function code, scope mode and channel count it is read with, and the
// box text expected when the read fails.
struct ReadFailureCase {
    const char* what;
    uint8_t fc;
    int mode;
    int channels;
    const char* box;  // nullptr: the kind is silent, the lost line is said
};

void PrintTo(const ReadFailureCase& c, std::ostream* os) { *os << c.what; }

class ReadFailure : public ReplyParser, public ::testing::WithParamInterface<ReadFailureCase> {};

// A line that hangs up stops every exchange on it and ends the progress window, whichever kind
// of reply was awaited; it is said once, and what fails on it afterwards is silent.
TEST_P(ReadFailure, AHungUpLineStopsEveryExchangeAndIsSaidOnce)
{
    const ReadFailureCase& c = GetParam();
    // Every line user is claimed so the failure can be seen to stop each of them.
    for (LineUser user : {LineUser::Transfer, LineUser::Scope, LineUser::Monitor, LineUser::IoMonitor})
        LinkSession::Instance().Claim(user);
    SetBadReplies(4);
    LinkSession::Instance().LimitBadReplies(50);
    g_ProgressCount = 7;
    g_LastFunctionCode = c.fc;
    g_ScopeMode = c.mode;
    g_ScopeChannelCount = c.channels;
    // Closing the pty makes the next read fail instead of returning no bytes.
    pty.Close();  // the line hangs up
    g_SerialPort.ReceiveReply();
    const QString box = c.box ? QString::fromUtf8(c.box) : LinkSession::LostLinkText();
    EXPECT_EQ(boxes.Texts(), QStringList{box});
    EXPECT_EQ(g_ExchangeRunning, 0);
    EXPECT_EQ(g_ScopeRunning, 0);
    EXPECT_EQ(g_MonitorRunning, 0);
    EXPECT_EQ(g_IoMonitorRunning, 0);
    EXPECT_EQ(g_ProgressCount, -1);
    EXPECT_EQ(g_ErrorCount, 4);  // a failed read is no bad reply

    // A second failed read with the monitor claimed again stops it again but adds no second box.
    LinkSession::Instance().Claim(LineUser::Monitor);
    g_SerialPort.ReceiveReply();
    EXPECT_EQ(boxes.Texts(), QStringList{box});
    EXPECT_EQ(g_MonitorRunning, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Link, ReadFailure,
    ::testing::Values(ReadFailureCase{"fc01", 0x01, 0, 1, "0x01指令读串口失败！"},
                      ReadFailureCase{"fc02", 0x02, 0, 1, "0x02指令读串口失败！"},
                      ReadFailureCase{"fc03", 0x03, 0, 1, "0x03指令读串口失败！"},
                      ReadFailureCase{"fc06", 0x06, 0, 1, "0x06指令读串口失败！"},
                      ReadFailureCase{"fc41single", 0x41, 0, 1, "单次模式0x41指令读串口失败！"},
                      ReadFailureCase{"fc41continuous", 0x41, 1, 2, "连续模式0x41指令读串口失败！"},
                      ReadFailureCase{"fc42single", 0x42, 0, 2, "0x42指令读串口失败！"},
                      ReadFailureCase{"fc42continuous", 0x42, 1, 2, nullptr}),
    [](const ::testing::TestParamInfo<ReadFailureCase>& info) { return std::string(info.param.what); });

TEST_F(ReplyParser, NeverTakesMoreThanTheBufferHolds)
{
    // 200 bytes of junk and then the echo: each call takes at most 84 bytes; the rest stays queued
    // for the next call, and the echo is found once it is read.
    LinkSession::Instance().LimitBadReplies(50);
    Expect06(save0);
    // 192 junk bytes and the 8-byte echo make 200; two calls of 84 leave 32, that is 24 junk bytes
    // and the echo, for the third call.
    Bytes stream(192, 0xAA);
    stream.insert(stream.end(), save0.begin(), save0.end());
    DriveSends(stream);
    g_SerialPort.ReceiveReply();
    EXPECT_EQ(g_ErrorCount, 1);
    g_SerialPort.ReceiveReply();
    EXPECT_EQ(g_ErrorCount, 2);
    g_SerialPort.ReceiveReply();  // the last 32 bytes hold the echo
    EXPECT_EQ(g_ErrorCount, 0);
    EXPECT_EQ(g_ParamEntryIndex, 1);
}

TEST_F(ReplyParser, ClosedPortAndUnreadFunctionsDoNothing)
{
    LinkSession::Instance().LimitBadReplies(50);
    // None of these function codes has a reply to read, so no reply counts as bad.
    for (uint8_t fc : {uint8_t{0x10}, uint8_t{0x45}, uint8_t{0x46}, uint8_t{0x00}}) {
        g_LastFunctionCode = fc;
        g_SerialPort.ReceiveReply();
    }
    EXPECT_EQ(g_ErrorCount, 0);
    // A 0x42 call with a channel count the mode cannot have only clears its marks.
    g_ScopeFrameFound = 1;
    ExpectScope(0x42, 0, {0x01, 0x42, 0x00, 0x00});
    g_ScopeChannelCount = 5;
    g_SerialPort.ReceiveReply();
    EXPECT_EQ(g_ScopeFrameFound, 0);
    EXPECT_EQ(g_ErrorCount, 0);

    // On a closed port a 0x03 read neither counts an error nor shows a box, unlike the hung-up
    // line above.
    g_SerialPort.CloseComPort();
    Expect03(1);
    g_SerialPort.ReceiveReply();
    EXPECT_EQ(g_ErrorCount, 0);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

} // namespace
