// The console's frame list: its columns, the texts of sent and received rows, the row limit and
// the numbering that survives "数据清空".
#include "link/canframelist.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class FrameList : public ::testing::Test {
protected:
    // g_CanRowCounter is global and shared by every model, so each test puts back the value it
    // found.
    void SetUp() override { saved = g_CanRowCounter; }
    void TearDown() override { g_CanRowCounter = saved; }
    int saved = 0;
};

// Every entry gets the same time, so time cells can be compared as fixed text. dataLen is the
// number of bytes given.
CanListEntry Entry(bool received, uint32_t id, std::vector<uint8_t> data, int channel = 0)
{
    CanListEntry e;
    e.time = QTime(9, 5, 7, 42);
    e.received = received;
    e.channel = channel;
    e.frame.id = id;
    e.frame.dataLen = static_cast<uint8_t>(data.size());
    std::copy(data.begin(), data.end(), e.frame.data);
    return e;
}

// Every column's text in header order.
QStringList RowTexts(const CCanFrameListModel& m, int row)
{
    QStringList out;
    for (int c = 0; c < m.columnCount(); ++c)
        out << m.CellText(row, c);
    return out;
}

} // namespace

TEST_F(FrameList, ColumnsAndRowTextsBothWays)
{
    CCanFrameListModel model;
    QStringList headers;
    for (int c = 0; c < model.columnCount(); ++c)
        headers << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    // The ID header carries a space on each side.
    EXPECT_EQ(headers, (QStringList{"Seq", "Time", "CANIndex", "Tx-Rx", " ID ", "Frame", "Type", "DLC", "Data"}));

    // Numbering starts at the counter: the three rows get 7, 8 and 9, and the counter ends at 10.
    g_CanRowCounter = 7;
    CanListEntry remote = Entry(true, 0x1ABCDEF0, {}, 1);
    remote.frame.remoteFlag = 1;
    remote.frame.externFlag = 1;
    CanListEntry odd = Entry(true, 0x181, {1, 2, 3});
    odd.frame.dataLen = 12;  // a length code above 8 shows 8 bytes
    model.Append({Entry(false, 0x601, {0x2F, 0x60, 0x60, 0x00, 0x01, 0x00, 0x00, 0x00}), remote, odd});
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(RowTexts(model, 0), (QStringList{"7", "09:05:07:042", "0", "Send", "00000601", "Data", "Standard", "8",
                                              "2F 60 60 00 01 00 00 00 "}));
    // A remote frame shows DLC 0 and no data; its 29-bit id still fills eight digits.
    EXPECT_EQ(RowTexts(model, 1), (QStringList{"8", "09:05:07:042", "1", "Receive", "1ABCDEF0", "Remote", "Extended",
                                              "0", ""}));
    // Each byte is followed by a space, which leaves a trailing space.
    EXPECT_EQ(model.CellText(2, 8), QStringLiteral("01 02 03 00 00 00 00 00 "));
    EXPECT_EQ(g_CanRowCounter, 10);
    // Colours of row 0, a sent row.
    EXPECT_EQ(model.data(model.index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(200, 200, 250));
    EXPECT_EQ(model.data(model.index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
}

TEST_F(FrameList, AtTheLimitTheNextRowEmptiesTheListAndIsRowZero)
{
    CCanFrameListModel model;
    // The first two entries take numbers limit-2 and limit-1. The third reaches the limit, so the
    // list is emptied and that entry becomes row 0 and the fourth row 1, leaving the counter at 2.
    g_CanRowCounter = kCanListRowLimit - 2;
    // One batch that crosses the limit.
    model.Append({Entry(true, 1, {}), Entry(true, 2, {}), Entry(true, 3, {}), Entry(false, 4, {})});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.SeqAt(0), 0);
    EXPECT_EQ(model.EntryAt(0).frame.id, 3u);
    EXPECT_EQ(model.SeqAt(1), 1);
    EXPECT_EQ(g_CanRowCounter, 2);
}

TEST_F(FrameList, TheListNeverHoldsMoreThanTheLimit)
{
    CCanFrameListModel model;
    g_CanRowCounter = 0;
    // In one batch of limit+5, the list empties when numbering reaches the limit, so only the last
    // five remain, numbered 0 to 4.
    std::vector<CanListEntry> many(kCanListRowLimit + 5, Entry(true, 0x181, {1}));
    model.Append(many);
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.SeqAt(4), 4);
    // Filling to exactly the limit does not empty the list; the last row is numbered limit-1.
    model.Append(std::vector<CanListEntry>(kCanListRowLimit - 5, Entry(true, 0x181, {1})));
    EXPECT_EQ(model.rowCount(), kCanListRowLimit);
    EXPECT_EQ(model.SeqAt(kCanListRowLimit - 1), kCanListRowLimit - 1);
}

TEST_F(FrameList, ClearingKeepsTheNumberingGoing)
{
    CCanFrameListModel model;
    g_CanRowCounter = 0;
    model.Append({Entry(false, 1, {}), Entry(false, 2, {})});
    // Clear empties the rows but leaves the counter, so the next row is numbered 2.
    model.Clear();
    EXPECT_EQ(model.rowCount(), 0);
    model.Append({Entry(true, 3, {})});
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.CellText(0, 0), QStringLiteral("2"));
    // A second list (a new console) goes on from the same counter.
    CCanFrameListModel other;
    // A new model continues from the shared counter, at 3.
    other.Append({Entry(true, 4, {})});
    EXPECT_EQ(other.CellText(0, 0), QStringLiteral("3"));
}
