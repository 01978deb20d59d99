// The CAN adapter over Qt SerialBus: the bit rates of the timing pairs, the results on a device not
// open, a missing socketcan interface named in the error, and frames both ways on virtualcan.
#include "canfixture.h"

#include "platform/can/canadapter.h"

#include <QElapsedTimer>

using platform::CanAdapter;
using platform::CanFrameRecord;
using platform::CanInitConfig;

namespace {

// Drives platform::CanAdapter through its timing-to-bit-rate mapping, calls on a device that is
// not open, a plugin and a socketcan interface that do not exist, and real frames exchanged with
// the CanTest fixture's node on virtualcan. Timing builds an init config from a timing pair with a
// fixed acceptance code. ReceiveId polls one channel until a frame with the wanted id arrives, a
// receive reports an error, or the time bound passes. Opening, init, start and close return 1 on
// success and 0 on refusal. On a closed device, Transmit and Receive return -1.
CanInitConfig Timing(uint8_t t0, uint8_t t1)
{
    CanInitConfig init;
    init.accCode = 0x80000008;
    init.timing0 = t0;
    init.timing1 = t1;
    return init;
}

// Receives on ch until a frame with id comes or the bound passes.
std::optional<CanFrameRecord> ReceiveId(CanAdapter& can, int ch, uint32_t id, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    CanFrameRecord buffer[16];
    // Each call reads up to 16 frames and waits at most 50 ms, so a single receive overruns the
    // overall bound by little.
    while (timer.elapsed() < timeoutMs) {
        const long n = can.Receive(ch, buffer, 16, 50);
        for (long i = 0; i < n; ++i)
            if (buffer[i].id == id)
                return buffer[i];
        // The frames already read are scanned first. A negative count skips that loop and ends the
        // wait at once.
        if (n < 0)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

TEST(Adapter, TimingPairsGiveTheThreeBitRatesAndNothingElse)
{
    const struct {
        uint8_t t0, t1;
        std::optional<int> rate;
    } cases[] = {
        {0x01, 0x1C, 250000}, {0x00, 0x1C, 500000}, {0x00, 0x14, 1000000},
        {0x01, 0x14, std::nullopt}, {0x00, 0x00, std::nullopt}, {0x03, 0x1C, std::nullopt},
    };
    // Only the three listed pairs map to a rate. Changing either half, or passing both as zero,
    // yields no rate.
    for (const auto& c : cases)
        EXPECT_EQ(platform::CanBitRateFromTiming(c.t0, c.t1), c.rate) << int(c.t0) << "/" << int(c.t1);
}

TEST(Adapter, ADeviceNotOpenRefusesEveryCall)
{
    CanAdapter can(VirtualConfig());
    CanFrameRecord frame;
    CanFrameRecord buffer[4];
    EXPECT_EQ(can.Transmit(0, &frame, 1), -1);
    EXPECT_EQ(can.Receive(0, buffer, 4, 0), -1);
    // On a device that was never opened, init, start and close return 0, unlike the -1 of Transmit
    // and Receive.
    EXPECT_EQ(can.ChannelInit(0, Timing(0x00, 0x14)), 0);
    EXPECT_EQ(can.ChannelStart(0), 0);
    EXPECT_EQ(can.DeviceClose(), 0);
}

TEST(Adapter, AnUnknownPluginIsNotOpenedAndNamed)
{
    platform::CanAdapterConfig config;
    config.plugin = QStringLiteral("no-such-can");
    CanAdapter can(config);
    // Opening fails with 0, and LastError must carry the plugin name.
    EXPECT_EQ(can.DeviceOpen(), 0);
    EXPECT_TRUE(can.LastError().contains(QStringLiteral("no-such-can"))) << can.LastError().toStdString();
    EXPECT_FALSE(can.IsOpen());
}

TEST(Adapter, AMissingSocketCanInterfaceFailsTheStartAndNamesIt)
{
    platform::CanAdapterConfig config;
    config.plugin = QStringLiteral("socketcan");
    config.interfaces[0] = QStringLiteral("corvanecan9");
    CanAdapter can(config);
    ASSERT_EQ(can.DeviceOpen(), 1);
    // Either step may refuse a missing interface; neither may hang or report success.
    const bool initialised = can.ChannelInit(0, Timing(0x00, 0x14)) == 1;
    if (initialised) {
        EXPECT_EQ(can.ChannelStart(0), 0);
    }
    // Whichever step refused, LastError must name the interface.
    EXPECT_TRUE(can.LastError().contains(QStringLiteral("corvanecan9"))) << can.LastError().toStdString();
    CanFrameRecord frame;
    // With the channel not running, a transmit returns 0, not the -1 of a closed device, and the
    // device itself still closes with 1.
    EXPECT_EQ(can.Transmit(0, &frame, 1), 0);
    EXPECT_EQ(can.DeviceClose(), 1);
}

TEST(Adapter, AnUnknownTimingPairIsRefusedAtInit)
{
    CanAdapter can(VirtualConfig());
    ASSERT_EQ(can.DeviceOpen(), 1);
    // A pair outside the three known rates fails init with 0 and leaves an error text.
    EXPECT_EQ(can.ChannelInit(0, Timing(0x07, 0x07)), 0);
    EXPECT_FALSE(can.LastError().isEmpty());
}

class AdapterOnBus : public CanTest {};

TEST_F(AdapterOnBus, AnSdoUploadIsAnsweredOnItsChannelOnly)
{
    StartNode();
    CanAdapter can(VirtualConfig());
    ASSERT_EQ(can.DeviceOpen(), 1);
    for (int ch = 0; ch < 2; ++ch) {
        // Both channels use the pair that the table maps to 500000.
        ASSERT_EQ(can.ChannelInit(ch, Timing(0x00, 0x1C)), 1);
        ASSERT_EQ(can.ChannelStart(ch), 1) << can.LastError().toStdString();
    }
    CanFrameRecord request;
    request.id = 0x601;
    request.dataLen = 8;
    const uint8_t upload[8] = {0x40, 0x18, 0x10, 0x01, 0, 0, 0, 0};
    std::copy(std::begin(upload), std::end(upload), request.data);

    // CAN2 is another bus: the node on CAN1 never sees the request.
    EXPECT_EQ(can.Transmit(1, &request, 1), 1);
    EXPECT_EQ(can.Transmit(0, &request, 1), 1);
    // The reply must match the node's answer byte for byte and arrive as a standard data frame
    // with timeFlag 1.
    const auto reply = ReceiveId(can, 0, 0x581);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(HexOf(*reply), "43 18 10 01 56 43 52 00");
    EXPECT_EQ(reply->remoteFlag, 0);
    EXPECT_EQ(reply->externFlag, 0);
    EXPECT_EQ(reply->timeFlag, 1);
    // The node logged exactly one request, so the CAN2 transmit never reached it.
    ASSERT_TRUE(node->WaitForReceived(1, 5000));
    EXPECT_EQ(node->Received().size(), 1u);

    CanFrameRecord buffer[8];
    // Channel 1 receives nothing within 20 ms.
    EXPECT_EQ(can.Receive(1, buffer, 8, 20), 0);
    EXPECT_EQ(can.DeviceClose(), 1);
    // After close, Receive and Transmit return -1 again.
    EXPECT_EQ(can.Receive(0, buffer, 8, 0), -1);
    EXPECT_EQ(can.Transmit(0, &request, 1), -1);
}

TEST_F(AdapterOnBus, RemoteAndExtendedFramesKeepTheirFlags)
{
    StartNode();
    CanAdapter can(VirtualConfig());
    ASSERT_EQ(can.DeviceOpen(), 1);
    ASSERT_EQ(can.ChannelInit(0, Timing(0x00, 0x14)), 1);
    ASSERT_EQ(can.ChannelStart(0), 1);
    CanFrameRecord ext;
    // An id beyond the 11-bit range, with externFlag set, must reach the node unchanged, with both
    // data bytes intact.
    ext.id = 0x1234567;
    ext.externFlag = 1;
    ext.dataLen = 2;
    ext.data[0] = 0xAB;
    ext.data[1] = 0xCD;
    ASSERT_EQ(can.Transmit(0, &ext, 1), 1);
    ASSERT_TRUE(node->WaitForReceived(1, 5000));
    EXPECT_EQ(node->Received().front().id, 0x1234567u);
    EXPECT_EQ(HexOf(node->Received().front().data), "AB CD");

    // The bus now knows the adapter: what the node sends reaches it.
    node->Send({0x123, {}, true});
    // The node's remote frame must come back with remoteFlag 1 and no data bytes.
    const auto remote = ReceiveId(can, 0, 0x123);
    ASSERT_TRUE(remote.has_value());
    EXPECT_EQ(remote->remoteFlag, 1);
    EXPECT_EQ(remote->dataLen, 0);
}
