// End to end through the real serial layer: the program's port object talks to the drive
// simulator over a pseudo-terminal, with faults injected on the drive side.
#include "core/programstate.h"
#include "link/linksession.h"
#include "common/linkfixture.h"

#include <gtest/gtest.h>

namespace {

using sim::Bytes;
using sim::Fault;
using sim::FaultKind;
using sim::FaultOf;

// One exchange as the senders make it: frame, expectation, send, parse.
void Write06(uint16_t reg, uint16_t value)
{
    uint8_t frame[8] = {static_cast<uint8_t>(g_StationNumber.load()), 0x06, static_cast<uint8_t>(reg >> 8),
                        static_cast<uint8_t>(reg & 0xFF), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value & 0xFF)};
    AppendCRC16(frame, 6);
    g_LastFunctionCode = 0x06;
    std::copy(std::begin(frame), std::end(frame), g_ExpectedReply);
    g_SerialPort.SendFrame(frame, 8);
    g_SerialPort.ReceiveReply();
}

void Read03(uint16_t reg)
{
    uint8_t frame[8] = {static_cast<uint8_t>(g_StationNumber.load()), 0x03, static_cast<uint8_t>(reg >> 8),
                        static_cast<uint8_t>(reg & 0xFF), 0x00, 0x01};
    AppendCRC16(frame, 6);
    g_LastFunctionCode = 0x03;
    g_ExpectedReply[0] = frame[0];
    g_ExpectedReply[1] = 0x03;
    g_ExpectedReply[2] = 0x01;
    g_ReadRegister = reg;
    g_SerialPort.SendFrame(frame, 8);
    g_SerialPort.ReceiveReply();
}

void ReadBits(uint8_t fc, uint8_t count)
{
    uint8_t frame[8] = {static_cast<uint8_t>(g_StationNumber.load()), fc, 0x00, 0x00, 0x00, count};
    AppendCRC16(frame, 6);
    g_LastFunctionCode = fc;
    g_MonitorExpectedHeader[0] = frame[0];
    g_MonitorExpectedHeader[1] = fc;
    g_SerialPort.SendFrame(frame, 8);
    g_SerialPort.ReceiveReply();
}

class DriveLink : public SimLinkTest {
protected:
    void SetUp() override
    {
        SimLinkTest::SetUp();
        LinkSession::Instance().LimitBadReplies(20);
    }
};

TEST_F(DriveLink, ReadsAndWritesRegistersAndBits)
{
    Read03(1);
    EXPECT_EQ(g_ReplyPending, 0);
    EXPECT_EQ(g_RatedSpeed, 3000);
    Read03(5);
    EXPECT_DOUBLE_EQ(g_RatedCurrent, 2.5);

    Write06(0x0099, 1);
    EXPECT_EQ(g_ReplyPending, 0);
    EXPECT_EQ(drive.Register(0x0099), 1);
    Write06(0x0123, 0xFF38);
    Read03(0x0123);
    EXPECT_EQ(g_LastReadValue, -200);

    drive.SetInputs(0xA5);
    drive.SetOutputs(0x0A);
    ReadBits(0x02, 8);
    ReadBits(0x01, 4);
    EXPECT_EQ(g_IoInputs, 0xA5);
    EXPECT_EQ(g_IoOutputs, 0x0A);
    EXPECT_EQ(g_ErrorCount, 0);
    EXPECT_EQ(g_ParamEntryIndex, 5);
    EXPECT_TRUE(boxes.Texts().isEmpty());

    const std::vector<Bytes> requests = drive.Requests();
    ASSERT_EQ(requests.size(), 7u);
    EXPECT_EQ(requests[0], (Bytes{0x01, 0x03, 0x00, 0x01, 0x00, 0x01, 0xD5, 0xCA}));
    EXPECT_EQ(requests[2], (Bytes{0x01, 0x06, 0x00, 0x99, 0x00, 0x01, 0x98, 0x25}));
    EXPECT_EQ(requests[5], (Bytes{0x01, 0x02, 0x00, 0x00, 0x00, 0x08, 0x79, 0xCC}));
    EXPECT_EQ(requests[6], (Bytes{0x01, 0x01, 0x00, 0x00, 0x00, 0x04, 0x3D, 0xC9}));
}

TEST_F(DriveLink, FaultsThatTheSearchRidesOut)
{
    // Stray bytes before the reply, a reply split with a pause, a late reply within the budget.
    drive.AddFault({FaultKind::StrayBefore, 1, {0x01, 0x06, 0x00, 0x3F, 0x12, 0x34, 0xB4, 0xB1, 0x55}});
    Write06(0x0010, 7);
    EXPECT_EQ(g_ReplyPending, 0);

    Fault split = FaultOf(FaultKind::Split);
    split.splitAt = 3;
    split.pauseMs = 40;
    drive.AddFault(split);
    Read03(1);
    EXPECT_EQ(g_ReplyPending, 0);
    EXPECT_EQ(g_LastReadValue, 3000);

    Fault late = FaultOf(FaultKind::Delay);
    late.pauseMs = 60;
    drive.AddFault(late);
    Write06(0x0011, 8);
    EXPECT_EQ(g_ReplyPending, 0);
    EXPECT_EQ(g_ErrorCount, 0);
}

TEST_F(DriveLink, BadCrcAndSilenceAreCountedThenAGoodReplyResets)
{
    g_ReplyWaitBudgetMs = 30;
    drive.AddFault(FaultOf(FaultKind::BadCrc, 2));
    Read03(1);
    Read03(1);
    EXPECT_EQ(g_ErrorCount, 2);
    EXPECT_EQ(g_ReplyPending, 1);
    drive.AddFault(FaultOf(FaultKind::Silent));
    Write06(0x0020, 1);
    EXPECT_EQ(g_ErrorCount, 3);
    // The silent write still reached the drive; the next good exchange resets the run.
    EXPECT_EQ(drive.Register(0x0020), 1);
    Read03(5);
    EXPECT_EQ(g_ErrorCount, 0);
    EXPECT_DOUBLE_EQ(g_RatedCurrent, 2.5);
}

TEST_F(DriveLink, OversizedReplyIsTakenInBufferSizedBites)
{
    Fault junk = FaultOf(FaultKind::Oversize);
    junk.junkBytes = 120;
    drive.AddFault(junk);
    Write06(0x0030, 5);  // 84 bytes of junk: counted
    EXPECT_EQ(g_ErrorCount, 1);
    g_LastFunctionCode = 0x06;
    g_SerialPort.ReceiveReply();  // the rest of the junk and the echo
    EXPECT_EQ(g_ErrorCount, 0);
    EXPECT_EQ(g_ReplyPending, 0);
}

TEST_F(DriveLink, HangUpStopsTheExchangeWithTheReadFailureBox)
{
    LinkSession::Instance().Claim(LineUser::Transfer);
    drive.AddFault(FaultOf(FaultKind::HangUp));
    Write06(0x0040, 1);
    EXPECT_EQ(g_ExchangeRunning, 0);
    EXPECT_EQ(g_ProgressCount, -1);
    EXPECT_EQ(boxes.Texts(), QStringList{"0x06指令读串口失败！"});
    // The next send meets the dead line: the loss was said once, the write is refused silently.
    boxes.Clear();
    Write06(0x0040, 2);
    EXPECT_TRUE(boxes.Texts().isEmpty());
    EXPECT_EQ(drive.Register(0x0040), 1);
}

// A read reply still on its way when the port is closed and opened again is not taken for the
// first read after it.
TEST_F(DriveLink, AReplyOnItsWayAcrossAReopenIsNotTakenForTheNextRead)
{
    g_ReplyWaitBudgetMs = 20;
    drive.SetRegister(0x20, 111);
    drive.SetRegister(0x21, 222);
    Fault late;
    late.kind = FaultKind::Delay;
    late.pauseMs = 30;  // past the wait, within the next one
    drive.AddFault(late);
    EXPECT_NE(LinkSession::Instance().Exchange(requests::ReadRegister(1, 0x20), 0).outcome, ReplyMatch::Matched);
    g_SerialPort.CloseComPort();
    ASSERT_TRUE(g_SerialPort.OpenComPort(kPort, 115200, 'N', 8, 1));
    const ReplyMatch next = LinkSession::Instance().Exchange(requests::ReadRegister(1, 0x21), 0);
    ASSERT_EQ(next.outcome, ReplyMatch::Matched);
    EXPECT_EQ(next.value, 222);
}

TEST_F(DriveLink, OtherStationsAndBroadcastsGetNoReply)
{
    g_ReplyWaitBudgetMs = 30;
    g_StationNumber = 2;
    Read03(1);
    EXPECT_EQ(g_ErrorCount, 1);
    EXPECT_EQ(g_ReplyPending, 1);
    drive.SetStation(2);
    Read03(1);
    EXPECT_EQ(g_ErrorCount, 0);
    EXPECT_EQ(g_RatedSpeed, 3000);
}

} // namespace
