// The online tuning write: the register of every tuning option, the frame bytes the pane builds,
// and what goes on the wire to the drive simulator, when and with which expected echo.
#include "core/programstate.h"
#include "common/linkfixture.h"
#include "link/linksession.h"
#include "link/portworkers.h"
#include "scope/scopetuning.h"
#include "common/scopepanefixture.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

namespace {

// Builds an expected frame by appending the given bytes and advancing length.
ModbusFrame Frame(std::initializer_list<int> bytes)
{
    ModbusFrame out;
    for (int b : bytes)
        out.bytes[out.length++] = static_cast<uint8_t>(b);
    return out;
}

// Copies the frame's bytes from begin to end into the simulator's byte type, so they compare with
// recorded requests.
sim::Bytes ToBytes(const ModbusFrame& frame) { return sim::Bytes(frame.begin(), frame.end()); }

// Snapshot of g_ExpectedReply as a fixed array, so whole echoes compare in one check.
std::array<uint8_t, 8> Expected()
{
    std::array<uint8_t, 8> out{};
    std::copy(std::begin(g_ExpectedReply), std::end(g_ExpectedReply), out.begin());
    return out;
}

// The pane on empty settings rows: enough for building frames, which stores nothing.
class TuningPane : public ::testing::Test {
protected:
    // Fills the expected echo with 0xEE, a marker, so a test can see whether building a frame
    // touched it. The pane is made without loading settings rows.
    void SetUp() override
    {
        ResetScopePaneState();
        std::fill(std::begin(g_ExpectedReply), std::end(g_ExpectedReply), uint8_t{0xEE});
        pane = std::make_unique<CPropertiesWnd>();
        QObject::connect(pane.get(), &CPropertiesWnd::ScopeSendTuning, [this] { ++sendRequests; });
    }
    // Drains pending events before wiping the echo and the pane state, so no late handler runs on
    // the next test's state.
    void TearDown() override
    {
        pane.reset();
        DrainEvents();
        std::fill(std::begin(g_ExpectedReply), std::end(g_ExpectedReply), uint8_t{0});
        ResetScopePaneState();
    }

    std::unique_ptr<CPropertiesWnd> pane;
    MessageBoxCapture boxes;
    int sendRequests = 0;
};

// The pane and g_SerialPort open on the drive simulator.
class TuningLink : public SimLinkTest {
protected:
    // ScopeSendTuning is wired to SendOrQueueTuningFrame, the path that either writes at once or
    // queues behind a worker on the line. The connected flag lets that path send at all.
    void SetUp() override
    {
        SimLinkTest::SetUp();  // the whole program state reset, the port open
        pane = std::make_unique<CPropertiesWnd>();
        QObject::connect(pane.get(), &CPropertiesWnd::ScopeSendTuning, [] { SendOrQueueTuningFrame(); });
        g_SerialConnected = 1;
        g_ReplyWaitBudgetMs = 2000;
    }
    void TearDown() override
    {
        pane.reset();
        DrainEvents();
        SimLinkTest::TearDown();
    }
    // The tuning command as the engineer gives it, with its request handled.
    void Tune(const char* option, int value)
    {
        // Sets both items, then issues the command. The queued ScopeSendTuning handler runs inside
        // DrainEvents, which is where the frame is sent or queued.
        g_pPropTuningParam->SetValue(QString::fromUtf8(option));
        g_pPropTuningValue->SetValue(value);
        pane->OnCommand(ID_SCOPE_ONLINE_TUNING);
        DrainEvents();
    }

    std::unique_ptr<CPropertiesWnd> pane;
};

} // namespace

TEST(TuningFrameBytes, RegisterOfEveryTuningOption)
{
    // Entry i is the register expected for options[i]; the counts must match before comparing.
    const int registers[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11,
                             0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
                             0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x2b, 0x2c, 0x2d,
                             0x2e, 0x2f, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x44, 0xe0};
    const QStringList options = ScopeTuningOptions();
    ASSERT_EQ(options.size(), static_cast<qsizetype>(std::size(registers)));
    for (int i = 0; i < options.size(); ++i)
        EXPECT_EQ(TuningRegisterOf(options[i]), registers[i]) << options[i].toStdString();

    // Parses "Fn_" plus hex digits up to a space: "Fn_a" gives 0x0a and "Fn_ff (0,1)" gives 0xff.
    // It gives -1 for no digits, above 0xff, another prefix or case, a leading space, or a sign.
    const std::pair<const char*, int> others[] = {
        {"Fn_33", 0x33}, {"Fn_a", 0x0a}, {"Fn_ff (0,1)", 0xff}, {"Fn_", -1},   {"Fn_100 (0,1)", -1},
        {"Dn_33 (0,1)", -1}, {"fn_33", -1}, {"Fn_zz", -1},      {"", -1},     {" Fn_33", -1},
        {"Fn_-1", -1},       {"Fn_+1", -1},
    };
    for (const auto& [text, reg] : others)
        EXPECT_EQ(TuningRegisterOf(QString::fromUtf8(text)), reg) << text;
}

TEST(TuningFrameBytes, BuildRefusesWhatTheFrameCannotCarry)
{
    // Prefilled with 9s so that a refused build is seen to leave the frame untouched.
    ModbusFrame frame = Frame({9, 9, 9, 9, 9, 9, 9, 9});
    EXPECT_FALSE(BuildTuningFrame(1, 0x33, 6001, frame));
    EXPECT_FALSE(BuildTuningFrame(1, 0x33, -6001, frame));
    EXPECT_FALSE(BuildTuningFrame(1, 0x33, 65536 + 100, frame));
    EXPECT_FALSE(BuildTuningFrame(1, 0x100, 0, frame));
    EXPECT_FALSE(BuildTuningFrame(1, -1, 0, frame));
    EXPECT_EQ(frame, Frame({9, 9, 9, 9, 9, 9, 9, 9}));
    // -6000 goes into the value bytes as 16-bit two's complement: 65536 - 6000 = 59536 = 0xE890,
    // high byte first. Station 0x105 keeps only 0x05.
    ASSERT_TRUE(BuildTuningFrame(0x105, 0x33, -6000, frame));
    EXPECT_EQ(frame[0], 0x05);  // the station's low byte
    EXPECT_EQ(frame[4], 0xE8);
    EXPECT_EQ(frame[5], 0x90);
}

TEST_F(TuningPane, FrameBytesFromTheItems)
{
    // Each frame is station, 0x06, register high and low, value high and low, then two CRC bytes.
    // For example 300 = 0x012C and -1 = FF FF.
    const struct {
        int station;
        const char* option;
        int value;
        ModbusFrame frame;
    } cases[] = {
        {1, "Fn_0a (200,5000)", 300, Frame({0x01, 0x06, 0x00, 0x0A, 0x01, 0x2C, 0xA9, 0x85})},
        {1, "Fn_33 (-6000,6000)", -1, Frame({0x01, 0x06, 0x00, 0x33, 0xFF, 0xFF, 0x78, 0x75})},
        {1, "Fn_33 (-6000,6000)", 100, Frame({0x01, 0x06, 0x00, 0x33, 0x00, 0x64, 0x78, 0x2E})},
    };
    // The items as created give the last case.
    EXPECT_EQ(g_pPropTuningParam->GetValue().toString(), "Fn_33 (-6000,6000)");
    EXPECT_EQ(g_pPropTuningValue->GetValue().toInt(), 100);
    for (const auto& c : cases) {
        g_StationNumber = c.station;
        g_pPropTuningParam->SetValue(QString::fromUtf8(c.option));
        g_pPropTuningValue->SetValue(c.value);
        const int before = sendRequests;
        // Builds into g_QueuedFrame's tuning frame at once. The send request is queued, so its
        // count rises only after DrainEvents.
        pane->OnOnlineTuning();
        EXPECT_EQ(g_QueuedFrame.TuningFrame(), c.frame) << c.option << " " << c.value;
        // Building is not sending: the echo expected by whatever runs stays as it is.
        EXPECT_EQ(Expected(), (std::array<uint8_t, 8>{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
        EXPECT_EQ(sendRequests, before);
        DrainEvents();
        EXPECT_EQ(sendRequests, before + 1);
    }
    // Here the send request reaches only a counter, so no frame is left waiting to go out.
    EXPECT_FALSE(g_QueuedFrame.IsPending());
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(TuningPane, ValueOutsideTheRangeIsNeverSent)
{
    // A first build from the item defaults (Fn_33, 100) gives the reference frame. Refused values
    // must leave it unchanged.
    pane->OnOnlineTuning();
    const ModbusFrame built = g_QueuedFrame.TuningFrame();
    DrainEvents();
    sendRequests = 0;
    // Values past the range or the 16-bit width are refused rather than wrapped, each with one box
    // and no send request.
    for (const int value : {6001, -6001, 65535, 65636, -65536}) {
        g_pPropTuningValue->SetValue(value);
        pane->OnOnlineTuning();
        DrainEvents();
        EXPECT_EQ(g_QueuedFrame.TuningFrame(), built) << value;
    }
    EXPECT_EQ(sendRequests, 0);
    EXPECT_EQ(boxes.Texts(), QStringList(5, "输入数据不在范围内，请重新输入！"));
}

TEST_F(TuningLink, IdleWriteGoesOutAtOnceAndItsEchoIsRead)
{
    // No worker holds the line, so the write goes out during Tune. The drive stores 300 at 0x0A.
    // The expected echo is the whole request, as for a Modbus single-register write, and matching
    // it clears g_ReplyPending.
    Tune("Fn_0a (200,5000)", 300);
    const sim::Bytes frame = {0x01, 0x06, 0x00, 0x0A, 0x01, 0x2C, 0xA9, 0x85};
    ASSERT_TRUE(drive.WaitForRequests(1, 2000));
    EXPECT_EQ(drive.Requests(), std::vector<sim::Bytes>{frame});
    EXPECT_EQ(drive.Register(0x0A), 300);
    EXPECT_EQ(Expected(), (std::array<uint8_t, 8>{0x01, 0x06, 0x00, 0x0A, 0x01, 0x2C, 0xA9, 0x85}));
    EXPECT_EQ(g_LastFunctionCode, 0x06);
    EXPECT_EQ(g_ReplyPending, 0);  // the echo matched
    EXPECT_EQ(g_ErrorCount, 0);
    EXPECT_FALSE(g_QueuedFrame.IsPending());
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();

    drive.ClearRequests();
    Tune("Fn_33 (-6000,6000)", -1);
    ASSERT_TRUE(drive.WaitForRequests(1, 2000));
    EXPECT_EQ(drive.Requests(), std::vector<sim::Bytes>{ToBytes(Frame({0x01, 0x06, 0x00, 0x33, 0xFF, 0xFF, 0x78, 0x75}))});
    // -1 lands in the drive's register as 0xFFFF.
    EXPECT_EQ(drive.Register(0x33), 0xFFFF);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(TuningLink, OtherStationAndEveryOption)
{
    g_StationNumber = 7;
    drive.SetStation(7);
    const QStringList options = ScopeTuningOptions();
    // Steps by 217 from -6000 over the 56 options; the last value is -6000 + 55 * 217 = 5935,
    // still in range.
    int value = -6000;
    for (const QString& option : options) {
        drive.ClearRequests();
        Tune(option.toUtf8().constData(), value);
        ASSERT_TRUE(drive.WaitForRequests(1, 2000)) << option.toStdString();
        const std::vector<sim::Bytes> requests = drive.Requests();
        ASSERT_EQ(requests.size(), 1u);
        const int reg = TuningRegisterOf(option);
        // The expected request is built from station 7, the option's register, and the value
        // big-endian, with WithCrc adding the checksum.
        EXPECT_EQ(requests[0], sim::WithCrc({0x07, 0x06, 0x00, static_cast<uint8_t>(reg),
                                             static_cast<uint8_t>((value >> 8) & 0xFF), static_cast<uint8_t>(value & 0xFF)}))
            << option.toStdString();
        EXPECT_EQ(drive.Register(static_cast<uint32_t>(reg)), static_cast<uint16_t>(value));
        value += 217;
    }
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
}

// While a worker is on the line the write waits for it; it goes out, its echo read, before the
// worker's next exchange or, as here, when the worker lets go of the line.
TEST_F(TuningLink, WhileAWorkerIsOnTheLineTheWriteWaitsForIt)
{
    // Refilled with the marker so the test can see the echo stays unset while the write waits.
    std::fill(std::begin(g_ExpectedReply), std::end(g_ExpectedReply), uint8_t{0xEE});
    // The worker claims the line for the scope and only idles until asked to stop.
    CPortWorker worker(LineUser::Scope);
    ASSERT_TRUE(worker.Start([&worker] {
        while (!worker.StopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
    Tune("Fn_0a (200,5000)", 300);
    // The write is queued with exactly one entry, the echo is untouched, and nothing reaches the
    // drive within 100 ms.
    EXPECT_EQ(g_QueuedFrame.Count(), 1);
    EXPECT_EQ(Expected(), (std::array<uint8_t, 8>{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_FALSE(drive.WaitForRequests(1, 100));

    // Stopping the worker releases the line, which lets the queued write go out and its echo be
    // read.
    ASSERT_TRUE(worker.Stop(5000));
    ASSERT_TRUE(drive.WaitForRequests(1, 2000));
    EXPECT_EQ(drive.Requests(), std::vector<sim::Bytes>{ToBytes(Frame({0x01, 0x06, 0x00, 0x0A, 0x01, 0x2C, 0xA9, 0x85}))});
    EXPECT_EQ(drive.Register(0x0A), 300);
    EXPECT_EQ(Expected(), (std::array<uint8_t, 8>{0x01, 0x06, 0x00, 0x0A, 0x01, 0x2C, 0xA9, 0x85}));
    EXPECT_EQ(g_ReplyPending, 0);  // the echo was read
    EXPECT_FALSE(g_QueuedFrame.IsPending());
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
}

TEST_F(TuningLink, NothingGoesOutWithoutAConnectedSerialLink)
{
    // None of these combinations of g_LinkType and g_SerialConnected lets the write out.
    // g_LastFunctionCode is set to 0x41 as a marker, so the test can see that no send path touched
    // it.
    const struct {
        int linkType;
        int connected;
    } cases[] = {{0, 0}, {1, 1}, {1, 0}};
    for (const auto& c : cases) {
        std::fill(std::begin(g_ExpectedReply), std::end(g_ExpectedReply), uint8_t{0xEE});
        g_LastFunctionCode = 0x41;
        g_LinkType = c.linkType;
        g_SerialConnected = c.connected;
        Tune("Fn_0a (200,5000)", 300);
        EXPECT_FALSE(g_QueuedFrame.IsPending());
        EXPECT_EQ(g_LastFunctionCode, 0x41);
        EXPECT_EQ(Expected(), (std::array<uint8_t, 8>{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    }
    EXPECT_FALSE(drive.WaitForRequests(1, 100));
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
}
