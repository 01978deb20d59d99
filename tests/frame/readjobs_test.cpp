// The values of a parameter read belong to the read that asked for them: a read paused while a
// request is on the line and followed at once by a read of other rows never shows a value of the
// first read in a row of the second, in the real frame against the drive simulator.
#include "driveframe.h"

#include "app/mainfrm_commands.h"
#include "common/pump.h"
#include "link/linksession.h"
#include "params/paramlistmodel.h"
#include "params/rvparaeditorview.h"

#include <vector>

namespace {

class ReadJobs : public DriveFrameTest {
protected:
    // Every row's register holds 10000 + row, a value that names its row; the texts shown before
    // any read are kept.
    void NameEveryRow(CRVParaEditorView* view)
    {
        for (int row = 0; row < view->RowCount(); ++row) {
            drive.SetRegister(view->RegisterOfRow(row), static_cast<uint16_t>(kNamed + row));
            before.push_back(view->CellText(row, PARAM_COLUMN_VALUE));
            ASSERT_NE(before.back(), Named(row)) << row;
        }
    }
    static QString Named(int row) { return QString::number(kNamed + row); }
    // Each row shows its text from before, nothing, or its own value; anything else is noted.
    bool EveryRowShowsItsOwn(CRVParaEditorView* view)
    {
        for (int row = 0; row < view->RowCount(); ++row) {
            const QString text = view->CellText(row, PARAM_COLUMN_VALUE);
            const QString seen = QStringLiteral("row %1 shows %2").arg(row).arg(text);
            if (!text.isEmpty() && text != before[static_cast<size_t>(row)] && text != Named(row) && !wrong.contains(seen))
                wrong << seen;
        }
        return wrong.isEmpty();
    }

    static constexpr int kNamed = 10000;
    std::vector<QString> before;
    QStringList wrong;
};

TEST_F(ReadJobs, APausedReadLeavesNoValueInTheRowsOfTheReadStartedRightAfterIt)
{
    CRVParaEditorView* view = OpenEditor();
    ASSERT_NE(view, nullptr);
    const int rows = view->RowCount();
    ASSERT_GE(rows, 60);
    NameEveryRow(view);
    Command(ID_CMD_PARAM_CHECK_ALL);
    drive.ClearRequests();
    Command(ID_CMD_PARAM_READ);
    // Some rows come in and are shown.
    ASSERT_TRUE(PumpUntil([&] { return EveryRowShowsItsOwn(view) && view->CellText(10, PARAM_COLUMN_VALUE) == Named(10); }));
    // With the next row's request on the line: pause, only the last 30 rows, read again, back to back.
    const size_t sent = drive.Requests().size();
    ASSERT_TRUE(WaitUnpumped([&] { return drive.Requests().size() > sent; }));
    ASSERT_TRUE(frame->OnCommand(ID_CMD_PARAM_PAUSE));
    for (int row = 0; row < rows; ++row)
        view->Model()->SetChecked(row, row >= rows - 30);
    ASSERT_TRUE(frame->OnCommand(ID_CMD_PARAM_READ));

    // Watched while it runs: a value of the first read would show until the second reached its row.
    const QString done = QStringLiteral("========== 参数读取完毕! ==========");
    ASSERT_TRUE(PumpUntil([&] {
        return !EveryRowShowsItsOwn(view) ||
               (!view->TransferRunning() && !AnyExchangeRunning() && Lines(2).contains(done));
    }));
    EXPECT_TRUE(EveryRowShowsItsOwn(view)) << wrong.join('|').toStdString();
    for (int row = rows - 30; row < rows; ++row)
        EXPECT_EQ(view->CellText(row, PARAM_COLUMN_VALUE), Named(row)) << row;
    for (int row = 0; row <= 10; ++row)
        EXPECT_EQ(view->CellText(row, PARAM_COLUMN_VALUE), Named(row)) << row;
    EXPECT_TRUE(anyBoxes.Texts().isEmpty()) << anyBoxes.Texts().join('|').toStdString();
}

} // namespace
