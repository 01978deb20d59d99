// The pending-frame queue: a newer frame replaces an older one only for the same target, other
// targets keep their order, and the drain sends all of them by the drain rule.
#include "common/linkfixture.h"
#include "link/linksession.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using sim::Bytes;

// st 06 reg value CRC
Bytes Write06(int reg, int value, uint8_t station = 1)
{
    return sim::WithCrc({station, 0x06, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg),
                         static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
}
// st 46 regA regB value value CRC
Bytes Write46(int a, int b, int value)
{
    return sim::WithCrc({1, 0x46, static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a), static_cast<uint8_t>(b >> 8),
                         static_cast<uint8_t>(b), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value),
                         static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
}

void Put(QueuedFrameSlot& q, const Bytes& f, int axisMode = 0) { q.Put(f.data(), static_cast<int>(f.size()), axisMode); }

Bytes Of(const QueuedFrameSlot::Frame& f) { return Bytes(f.bytes, f.bytes + f.length); }

std::vector<Bytes> TakeAll(QueuedFrameSlot& q)
{
    std::vector<Bytes> out;
    QueuedFrameSlot::Frame f;
    while (q.Take(f))
        out.push_back(Of(f));
    return out;
}

struct QueueCase {
    const char* name;
    std::vector<std::pair<Bytes, int>> puts;  // frame, axis mode
    std::vector<Bytes> taken;                 // in order
};
void PrintTo(const QueueCase& c, std::ostream* os) { *os << c.name; }

class QueuedFrameOrder : public ::testing::TestWithParam<QueueCase> {};

TEST_P(QueuedFrameOrder, TakesInOrderAndReplacesOnlyTheSameTarget)
{
    const QueueCase& c = GetParam();
    QueuedFrameSlot q;
    for (const auto& [frame, mode] : c.puts)
        Put(q, frame, mode);
    EXPECT_EQ(q.Count(), static_cast<int>(c.taken.size()));
    EXPECT_EQ(q.IsPending(), !c.taken.empty());
    EXPECT_EQ(TakeAll(q), c.taken);
    EXPECT_FALSE(q.IsPending());
}

INSTANTIATE_TEST_SUITE_P(
    Link, QueuedFrameOrder,
    ::testing::Values(
        QueueCase{"servoOffThenSliderMoves",
                  {{Write06(0x38, 0), 0}, {Write06(0x15, 300), 0}, {Write06(0x15, 320), 0}, {Write06(0x15, 350), 0}},
                  {Write06(0x38, 0), Write06(0x15, 350)}},
        QueueCase{"sameRegisterReplacedWhereItStands",
                  {{Write06(0x15, 1), 0}, {Write06(0x38, 1), 0}, {Write06(0x15, 2), 0}},
                  {Write06(0x15, 2), Write06(0x38, 1)}},
        QueueCase{"otherAxisModeIsAnotherTarget",
                  {{Write06(0x15, 1), 0}, {Write06(0x15, 2), 2}},
                  {Write06(0x15, 1), Write06(0x15, 2)}},
        QueueCase{"otherStationIsAnotherTarget",
                  {{Write06(0x15, 1, 1), 0}, {Write06(0x15, 2, 2), 0}},
                  {Write06(0x15, 1, 1), Write06(0x15, 2, 2)}},
        QueueCase{"bothAxesFrameKeyedByBothRegisters",
                  {{Write46(0x2400, 0x3400, 5), 2}, {Write46(0x2400, 0x3401, 6), 2}, {Write46(0x2400, 0x3400, 7), 2}},
                  {Write46(0x2400, 0x3400, 7), Write46(0x2400, 0x3401, 6)}},
        QueueCase{"oneAxisAndBothAxesWritesDiffer",
                  {{sim::WithCrc({1, 0x45, 0x21, 0x00, 0x00, 0x01}), 0}, {Write46(0x2100, 0x3100, 0), 2}},
                  {sim::WithCrc({1, 0x45, 0x21, 0x00, 0x00, 0x01}), Write46(0x2100, 0x3100, 0)}},
        QueueCase{"empty", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QueuedFrames, ClearDropsEveryFrame)
{
    QueuedFrameSlot q;
    Put(q, Write06(0x15, 1));
    Put(q, Write06(0x16, 1));
    q.Clear();
    EXPECT_FALSE(q.IsPending());
    EXPECT_EQ(q.Count(), 0);
    QueuedFrameSlot::Frame f;
    EXPECT_FALSE(q.Take(f));
}

TEST(QueuedFrames, NoFrameIsLostOrDuplicatedWhileATakerDrains)
{
    // One writer queues frames for many registers while another thread takes them: every register
    // arrives exactly once, in the order it was put.
    QueuedFrameSlot q;
    constexpr int kFrames = 3000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < kFrames; ++i)
            Put(q, Write06(i, i & 0xFFFF));
        done = true;
    });
    std::vector<int> registers;
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < end) {
        QueuedFrameSlot::Frame f;
        if (q.Take(f)) {
            registers.push_back((f.bytes[2] << 8) | f.bytes[3]);
            continue;
        }
        if (done && !q.IsPending())
            break;
        std::this_thread::yield();
    }
    writer.join();
    ASSERT_EQ(registers.size(), static_cast<size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i)
        ASSERT_EQ(registers[i], i);
}

// What waits goes out when the line is let go with no worker on it, by the drain rule.
TEST_F(PtyLinkTest, DrainSendsTheWholeQueueInOrderByTheDrainRule)
{
    const Bytes a = Write06(0x38, 0);
    const Bytes b = Write46(0x2318, 0x3318, 100);
    const Bytes skipped = Write06(0x15, 1);
    const Bytes c = Write06(0x33, 7);
    Put(g_QueuedFrame, a, 0);
    Put(g_QueuedFrame, b, 2);
    Put(g_QueuedFrame, skipped, 3);  // no such axis mode: taken, not sent
    Put(g_QueuedFrame, c, 1);

    const auto start = Clock::now();
    LinkSession::Instance().Release(LineUser::Transfer);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    // 0.02 s before each of the four frames, and 0.02 s more after the both-axes one.
    EXPECT_GE(took, 0.10);
    EXPECT_FALSE(g_QueuedFrame.IsPending());

    Bytes expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    expected.insert(expected.end(), c.begin(), c.end());
    EXPECT_EQ(pty.ReadAll(30, 500), expected);

    LinkSession::Instance().Release(LineUser::Transfer);
    EXPECT_TRUE(pty.ReadAll(30, 100).empty());
}

} // namespace
