// The port object on real pseudo-terminals: COM mapping, open and configuration, send, the
// pending-frame slot and the wait helper.
#include "core/programstate.h"
#include "common/lineclaim.h"
#include "common/linkfixture.h"
#include "link/linksession.h"
#include "platform/profile.h"
#include "platform/serial/portdirectory.h"
#include "platform/serial/posixserial.h"

#include <QTemporaryFile>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using sim::Bytes;

// The default table, traced from these checks: COM 1–16 map to ttyUSB0–15, 17–32 to ttyACM0–15 and
// 33–50 to ttyS0–17. For example COM 50 gives 50 − 33 = 17, so ttyS17. COM 0 and COM 51 fall
// outside every range and give an empty path.
TEST(PortDirectory, EnvironmentWinsOverProfileOverDefaultTable)
{
    // The test starts with the variable unset and the profile entry cleared, so the first checks
    // see only the default table.
    ScopedEnv com3("CORVANE_COM3");
    com3.Unset();
    const ProfileGuard profile;
    platform::SetComPortMapping(3, QString());
    EXPECT_EQ(platform::ComPortPath(1), "/dev/ttyUSB0");
    EXPECT_EQ(platform::ComPortPath(3), "/dev/ttyUSB2");
    EXPECT_EQ(platform::ComPortPath(16), "/dev/ttyUSB15");
    EXPECT_EQ(platform::ComPortPath(17), "/dev/ttyACM0");
    EXPECT_EQ(platform::ComPortPath(32), "/dev/ttyACM15");
    EXPECT_EQ(platform::ComPortPath(33), "/dev/ttyS0");
    EXPECT_EQ(platform::ComPortPath(50), "/dev/ttyS17");
    EXPECT_TRUE(platform::ComPortPath(51).isEmpty());
    EXPECT_TRUE(platform::ComPortPath(0).isEmpty());

    // A profile mapping takes the place of the table entry, and the environment variable then
    // takes the place of the profile mapping.
    platform::SetComPortMapping(3, "/dev/serial/by-id/usb-adapter");
    EXPECT_EQ(platform::ComPortPath(3), "/dev/serial/by-id/usb-adapter");
    com3.Set("/dev/pts/77");
    EXPECT_EQ(platform::ComPortPath(3), "/dev/pts/77");
    // Once both are cleared, COM3 falls back to the table's ttyUSB2.
    com3.Unset();
    platform::SetComPortMapping(3, QString());
    EXPECT_EQ(platform::ComPortPath(3), "/dev/ttyUSB2");
    // The name has no zero padding: 9 gives COM9 and 10 gives COM10.
    EXPECT_EQ(platform::ComPortName(9), "COM9");
    EXPECT_EQ(platform::ComPortName(10), "COM10");
}

TEST(LineDefinition, ParsesAndChecksEveryField)
{
    platform::LineSettings s;
    ASSERT_TRUE(platform::ParseLineDefinition("baud=512000 parity=N data=8 stop=1", s));
    EXPECT_EQ(s.baud, 512000u);
    EXPECT_EQ(s.parity, 'N');
    EXPECT_TRUE(platform::ParseLineDefinition("baud=9600 parity=E data=7 stop=2", s));
    // Each rejected definition breaks one rule: parity X, 9 data bits, 3 stop bits, a zero baud
    // rate, or a trailing token that is not a field.
    EXPECT_FALSE(platform::ParseLineDefinition("baud=9600 parity=X data=8 stop=1", s));
    EXPECT_FALSE(platform::ParseLineDefinition("baud=9600 parity=N data=9 stop=1", s));
    EXPECT_FALSE(platform::ParseLineDefinition("baud=9600 parity=N data=8 stop=3", s));
    EXPECT_FALSE(platform::ParseLineDefinition("baud=0 parity=N data=8 stop=1", s));
    EXPECT_FALSE(platform::ParseLineDefinition("baud=9600 parity=N data=8 stop=1 extra", s));
}

// A send that cannot be written stops whichever exchange runs, says so, and leaves the reply pending.
// Each failed send stops whichever exchange holds the line and says so; on a line that has gone
// (a hang-up) only the first says so: the link is lost, once.
void ExpectSendFailsAndStopsTheExchange(MessageBoxCapture& boxes, bool lineGone = false)
{
    bool first = true;
    // Each pass claims the line for one user, sends, and checks that the failure released that
    // user's claim.
    for (LineUser user : {LineUser::Transfer, LineUser::Scope, LineUser::Monitor, LineUser::IoMonitor}) {
        boxes.Clear();
        ScopedLineClaim claim(user);
        const uint8_t frame[] = {0x01, 0x06, 0x00, 0x99, 0x00, 0x00, 0x59, 0xE5};
        g_SerialPort.SendFrame(frame, 8);
        // With lineGone, only the first pass expects the box, and every later pass expects none.
        EXPECT_EQ(boxes.Texts(), lineGone && !first ? QStringList{} : QStringList{"写串口失败!"});
        // The reply stays pending after each failed send.
        EXPECT_EQ(g_ReplyPending, 1);
        EXPECT_FALSE(LinkSession::Instance().Holds(user));
        first = false;
    }
}

// Link state is reset both before and after each test, so an open port or a claim cannot carry
// over into the next test.
class SerialOpen : public ::testing::Test {
protected:
    void SetUp() override { ResetLinkState(); }
    void TearDown() override { ResetLinkState(); }
    MessageBoxCapture boxes;
};

TEST_F(SerialOpen, ConfiguresRaw8N1WithoutFlowControlAndReadsItBack)
{
    sim::Pty pty;
    ASSERT_TRUE(pty.Open());
    // Undo the simulator's raw mode: the port must set it itself.
    {
        int fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
        struct termios t {};
        tcgetattr(fd, &t);
        t.c_lflag |= ICANON | ECHO;
        t.c_iflag |= IXON;
        tcsetattr(fd, TCSANOW, &t);
        ::close(fd);
    }
    const ScopedEnv com43 = MapComPort(43, pty.SlavePath());
    // 512000 is included, and each baud rate gets its own open and close.
    for (unsigned baud : {9600u, 115200u, 512000u}) {
        ASSERT_TRUE(g_SerialPort.OpenComPort(43, baud, 'N', 8, 1)) << baud;
        EXPECT_TRUE(g_SerialPort.IsOpen());
        EXPECT_EQ(g_SerialPort.GetDeviceControlBlock().baud, baud);
        // A second descriptor on the slave reads back the termios settings the port applied.
        int fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
        struct termios t {};
        ASSERT_EQ(tcgetattr(fd, &t), 0);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        // These bits must be clear: no parity, one stop bit, no hardware flow control.
        EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
        ::close(fd);
        g_SerialPort.CloseComPort();
    }
    // None of the three opens may show a box.
    EXPECT_TRUE(boxes.Texts().isEmpty());
    // The port works in raw mode: bytes arrive without a line end.
    ASSERT_TRUE(g_SerialPort.OpenComPort(43, 115200, 'N', 8, 1));
    const uint8_t frame[] = {0x01, 0x03, 0x00, 0x01, 0x00, 0x01, 0xD5, 0xCA};
    g_SerialPort.SendFrame(frame, 8);
    // The eight bytes reach the master side unchanged, with no line end needed to release them.
    EXPECT_EQ(pty.ReadAll(50, 1000), Bytes(frame, frame + 8));
}

// The same box appears whether the path does not exist or the device is already held.
TEST_F(SerialOpen, MissingOrBusyPortFailsWithTheOpenBox)
{
    ScopedEnv com44 = MapComPort(44, "/nonexistent/tty-corvane");
    EXPECT_FALSE(g_SerialPort.OpenComPort(44, 115200, 'N', 8, 1));
    EXPECT_FALSE(g_SerialPort.IsOpen());
    EXPECT_EQ(boxes.Texts(), QStringList{"COM端口启动失败!"});

    sim::Pty pty;
    ASSERT_TRUE(pty.Open());
    com44.Set(pty.SlavePath());
    // A second port object opens the slave first, and while it holds the device, OpenComPort on
    // the same device fails.
    platform::PosixSerialPort holder;
    ASSERT_TRUE(holder.Open(QString::fromStdString(pty.SlavePath()), "baud=115200 parity=N data=8 stop=1", nullptr));
    boxes.Clear();
    EXPECT_FALSE(g_SerialPort.OpenComPort(44, 115200, 'N', 8, 1));
    EXPECT_FALSE(g_SerialPort.IsOpen());
    EXPECT_EQ(boxes.Texts(), QStringList{"COM端口启动失败!"});
    // After the holder closes, the same mapping opens without trouble.
    holder.Close();
    EXPECT_TRUE(g_SerialPort.OpenComPort(44, 115200, 'N', 8, 1));
}

TEST_F(SerialOpen, DeviceThatIsNoTerminalNamesTheFailedStepAndStaysClosed)
{
    // A wrong mapping to a regular file: nothing may be written into it.
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write("keep");
    file.flush();
    const ScopedEnv com45 = MapComPort(45, file.fileName().toStdString());
    EXPECT_FALSE(g_SerialPort.OpenComPort(45, 115200, 'N', 8, 1));
    EXPECT_FALSE(g_SerialPort.IsOpen());
    // Exactly one box is shown, and it names the failed step and the port number, not the path.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const ui::MessageBoxRequest box = boxes.Boxes().front();
    EXPECT_EQ(box.caption, "Application Error");
    EXPECT_EQ(box.icon, ui::BoxIcon::Error);
    EXPECT_TRUE(box.text.startsWith("WARNING:  GetCommState() Failed with the following error: \n")) << box.text.toStdString();
    EXPECT_TRUE(box.text.endsWith("\nPort: 45\n"));

    // A send after the failed open reports the write error, and the file is untouched.
    ExpectSendFailsAndStopsTheExchange(boxes);
    // The regular file still holds only its own four bytes.
    file.seek(0);
    EXPECT_EQ(file.readAll(), QByteArray("keep"));
}

// No open was ever attempted, so the send leaves the reply flag at 0, keeps the Transfer claim and
// shows no box.
TEST_F(SerialOpen, SendOnANeverOpenedPortDoesNothing)
{
    ScopedLineClaim transfer(LineUser::Transfer);
    const uint8_t frame[] = {0x01, 0x03, 0x00, 0x01, 0x00, 0x01, 0xD5, 0xCA};
    g_SerialPort.SendFrame(frame, 8);
    EXPECT_EQ(g_ReplyPending, 0);
    EXPECT_TRUE(LinkSession::Instance().Holds(LineUser::Transfer));
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(PtyLinkTest, WriteAfterHangUpStopsTheExchangeAndSaysSo)
{
    // Closing the master side hangs up the line under the open port.
    pty.Close();
    ExpectSendFailsAndStopsTheExchange(boxes, true);
}

// A read takes what is queued at once; an empty queue reads 0 and only a hang-up fails, also when
// the line's settings were changed behind the port (an empty queue then reads as end of file).
TEST(PosixSerialRead, TellsAnEmptyQueueFromAHangUp)
{
    sim::Pty pty;
    ASSERT_TRUE(pty.Open());
    platform::PosixSerialPort port;
    platform::OpenError error;
    ASSERT_TRUE(port.Open(QString::fromStdString(pty.SlavePath()), "baud=115200 parity=N data=8 stop=1", &error));
    // The buffer is larger than any chunk written here, so each read returns the whole chunk.
    uint8_t buffer[84] = {};
    // The helper writes from the master, waits up to 1000 for the port to report readable, and
    // then expects exactly the bytes sent.
    auto readArrived = [&](const Bytes& sent) {
        ASSERT_TRUE(pty.Write(sent));
        ASSERT_EQ(port.WaitReadable(1000), 1);
        EXPECT_EQ(port.ReadAvailable(buffer, sizeof buffer), static_cast<int>(sent.size()));
        EXPECT_EQ(Bytes(buffer, buffer + sent.size()), sent);
    };
    // An empty queue reads 0, not −1.
    EXPECT_EQ(port.ReadAvailable(buffer, sizeof buffer), 0);
    readArrived({0x01, 0x06, 0x00, 0x10});
    EXPECT_EQ(port.ReadAvailable(buffer, sizeof buffer), 0);

    {
        const int fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        struct termios t {};
        ASSERT_EQ(tcgetattr(fd, &t), 0);
        // VMIN and VTIME are set to 0 behind the port's back. The reads below must still give 0 on
        // an empty queue.
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
        ::close(fd);
    }
    EXPECT_EQ(port.ReadAvailable(buffer, sizeof buffer), 0);
    readArrived({0x02, 0x03});
    EXPECT_EQ(port.ReadAvailable(buffer, sizeof buffer), 0);

    // After the hang-up, a read fails with −1.
    pty.Close();
    EXPECT_EQ(port.ReadAvailable(buffer, sizeof buffer), -1);
    port.Close();
    // A read after Close also gives −1.
    EXPECT_EQ(port.ReadAvailable(buffer, sizeof buffer), -1);
}

TEST_F(PtyLinkTest, DrainSendsThePendingFrameByAxisMode)
{
    const uint8_t one[] = {0x01, 0x06, 0x00, 0x10, 0x00, 0x64, 0x00, 0x00};
    const uint8_t both[] = {0x01, 0x46, 0x21, 0x00, 0x31, 0x00, 0x00, 0x64, 0x00, 0x64, 0xBC, 0x60};

    // Modes 0 and 1 each send the eight-byte frame once, when Transfer releases the line, and
    // leave the slot empty.
    for (int mode : {0, 1}) {
        g_QueuedFrame.Put(one, 8, mode);
        LinkSession::Instance().Release(LineUser::Transfer);
        EXPECT_FALSE(g_QueuedFrame.IsPending());
        EXPECT_EQ(pty.ReadAll(30, 500), Bytes(one, one + 8)) << mode;
    }

    // In mode 2, the release itself takes at least 0.04 s before the twelve-byte frame is seen.
    g_QueuedFrame.Put(both, 12, 2);
    const auto start = Clock::now();
    LinkSession::Instance().Release(LineUser::Transfer);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GE(took, 0.04);
    EXPECT_FALSE(g_QueuedFrame.IsPending());
    EXPECT_EQ(pty.ReadAll(30, 500), Bytes(both, both + 12));

    // In mode 3, the slot is cleared but nothing goes out on the line.
    g_QueuedFrame.Put(one, 8, 3);
    LinkSession::Instance().Release(LineUser::Transfer);
    EXPECT_FALSE(g_QueuedFrame.IsPending());
    EXPECT_TRUE(pty.ReadAll(30, 200).empty());

    // Nothing pending: nothing sent, no wait.
    LinkSession::Instance().Release(LineUser::Transfer);
    EXPECT_TRUE(pty.ReadAll(30, 100).empty());
}

TEST(QueuedFrameSlot, AFrameIsNeverTakenTorn)
{
    // A writer keeps replacing the frame while a taker drains it: every frame taken must be one
    // of the frames put, byte for byte.
    QueuedFrameSlot slot;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // Frame i is twelve copies of the low byte of i. Odd i puts 12 bytes and even i puts 8,
        // with mode i % 3.
        uint8_t frame[12];
        for (int i = 0; !stop; ++i) {
            const uint8_t b = static_cast<uint8_t>(i);
            std::fill(std::begin(frame), std::end(frame), b);
            slot.Put(frame, (i % 2) ? 12 : 8, i % 3);
        }
    });
    int taken = 0;
    const auto end = Clock::now() + std::chrono::seconds(10);
    // The loop stops after 2000 takes or 10 seconds, whichever comes first.
    while (taken < 2000 && Clock::now() < end) {
        QueuedFrameSlot::Frame f;
        // Take returns false while nothing is pending; the taker then yields to the writer.
        if (!slot.Take(f)) {
            std::this_thread::yield();
            continue;
        }
        ++taken;
        ASSERT_TRUE(f.length == 8 || f.length == 12);
        for (int k = 1; k < f.length; ++k)
            ASSERT_EQ(f.bytes[k], f.bytes[0]);
        // Bytes past the frame's length must come back as zero, so a shorter frame never carries
        // the tail of a longer one.
        for (int k = f.length; k < 12; ++k)
            ASSERT_EQ(f.bytes[k], 0);
        // Because 256 is even, the byte keeps the parity of i. For example, i = 257 gives byte 1,
        // which is odd, so the length is 12.
        ASSERT_EQ(f.length == 12, (f.bytes[0] % 2) == 1);
    }
    stop = true;
    writer.join();
    // The writer may outrun the taker, but at least one frame must be taken.
    EXPECT_GT(taken, 0);
}

} // namespace
