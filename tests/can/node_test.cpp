// The simulator's CANopen node as a peer on the bus: boot-up, heartbeat with the NMT state, NMT
// commands, node guarding and PDO echo only while operational.
#include "canfixture.h"

#include "platform/can/canadapter.h"

#include <QElapsedTimer>

using platform::CanAdapter;
using platform::CanFrameRecord;

namespace {

class NodeOnBus : public CanTest {
protected:
    void SetUp() override
    {
        CanTest::SetUp();
        can = std::make_unique<CanAdapter>(VirtualConfig());
        ASSERT_EQ(can->DeviceOpen(), 1);
        platform::CanInitConfig init;
        init.timing0 = 0x00;
        init.timing1 = 0x14;
        ASSERT_EQ(can->ChannelInit(0, init), 1);
        ASSERT_EQ(can->ChannelStart(0), 1);
    }
    void TearDown() override
    {
        can.reset();
        CanTest::TearDown();
    }
    void Send(uint32_t id, const char* data)
    {
        const QByteArray bytes = Hex(data);
        CanFrameRecord f;
        f.id = id;
        f.dataLen = static_cast<uint8_t>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), f.data);
        ASSERT_EQ(can->Transmit(0, &f, 1), 1);
    }
    // The next frame with id, as "id: data"; empty after the bound.
    std::string Next(uint32_t id, int timeoutMs = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        CanFrameRecord f;
        while (timer.elapsed() < timeoutMs) {
            if (can->Receive(0, &f, 1, 20) == 1 && f.id == id)
                return HexOf(f);
        }
        return "none";
    }
    // True once a frame id with data comes; heartbeats sent before it are passed over.
    bool Comes(uint32_t id, const char* data, int timeoutMs = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        CanFrameRecord f;
        while (timer.elapsed() < timeoutMs) {
            if (can->Receive(0, &f, 1, 20) == 1 && f.id == id && HexOf(f) == data)
                return true;
        }
        return false;
    }
    // Drops what has arrived so far.
    void Drain()
    {
        CanFrameRecord buffer[64];
        while (can->Receive(0, buffer, 64, 0) > 0) {
        }
    }
    std::unique_ptr<CanAdapter> can;
};

} // namespace

TEST_F(NodeOnBus, BootsUpBeatsWithItsStateAndFollowsNmt)
{
    sim::CanOpenNode::Options options;
    options.heartbeatMs = 20;
    StartNode(options);
    EXPECT_EQ(Next(0x701), "00");         // boot-up
    EXPECT_EQ(Next(0x701), "7F");         // heartbeat, pre-operational
    Send(0x000, "01 01");
    ASSERT_TRUE(PumpUntil([&] { return node->NmtState() == sim::kNmtOperational; }));
    Drain();
    EXPECT_TRUE(Comes(0x701, "05"));
    Send(0x000, "02 00");                 // stop, to all nodes
    ASSERT_TRUE(PumpUntil([&] { return node->NmtState() == sim::kNmtStopped; }));
    Drain();
    EXPECT_TRUE(Comes(0x701, "04"));
    Send(0x000, "01 02");                 // another node: ignored
    Send(0x000, "81 01");                 // reset node: boot-up again
    EXPECT_TRUE(Comes(0x701, "00"));
    EXPECT_TRUE(PumpUntil([&] { return node->NmtState() == sim::kNmtPreOperational; }));
    EXPECT_TRUE(Comes(0x701, "7F"));
}

TEST_F(NodeOnBus, AnswersGuardingAndEchoesPdosOnlyWhileOperational)
{
    StartNode();
    EXPECT_EQ(Next(0x701), "00");
    Send(0x701, "");
    EXPECT_EQ(Next(0x701), "7F");
    Send(0x201, "11 22");                 // pre-operational: no echo
    Send(0x000, "01 01");
    ASSERT_TRUE(PumpUntil([&] { return node->NmtState() == sim::kNmtOperational; }));
    Send(0x201, "E8 03 00 00");
    EXPECT_EQ(Next(0x181), "E8 03 00 00");
    Send(0x301, "01 02 03");
    EXPECT_EQ(Next(0x281), "01 02 03");
    // The heartbeat period is an object like the others.
    Send(0x601, "2B 17 10 00 0A 00 00 00");
    EXPECT_EQ(Next(0x581), "60 17 10 00 00 00 00 00");
    EXPECT_TRUE(Comes(0x701, "05"));
}
