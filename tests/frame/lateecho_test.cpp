// "写入参数" in the real frame while the drive echoes one write a second time, late, when the next
// write has already gone out: that echo is not the next write's, and every write goes out once.
#include "driveframe.h"

#include "app/mainfrm_commands.h"
#include "common/pump.h"
#include "core/settings.h"
#include "link/linksession.h"
#include "link/linkstate.h"
#include "params/paramlistmodel.h"
#include "params/rvparaeditorview.h"

#include <vector>

namespace {

using LateEchoInTheFrame = DriveFrameTest;

TEST_F(LateEchoInTheFrame, EachWriteGoesOutOnceThoughTheEchoBeforeItCameAgainLate)
{
    CRVParaEditorView* view = OpenEditor();
    ASSERT_NE(view, nullptr);
    const int rows[] = {3, 4, 5, 6};
    view->Model()->SetAllChecked(false);
    for (int row : rows) {
        view->Model()->SetText(row, PARAM_COLUMN_VALUE, QString::number(500 + row));
        view->Model()->SetChecked(row, true);
    }
    // The echo of the third write comes again once the fourth is on the line: well after the
    // writes' own waits, well within the reply wait of the write after it.
    const int waitMs = static_cast<int>(g_ReplyWaitSeconds.load() * 1000);
    ASSERT_LE(waitMs, 10);
    // Bytes take their time on the line, as on a cable: a reply is read as it comes in.
    drive.SetLinePacing(115200);
    drive.ClearRequests();
    drive.AddFault(sim::FaultOf(sim::FaultKind::Pass, 2));
    sim::Fault again = sim::FaultOf(sim::FaultKind::Surplus);
    again.pauseMs = 2 * waitMs + 10 + g_ReplyWaitBudgetMs / 2;
    drive.AddFault(again);

    Command(ID_CMD_PARAM_WRITE);
    const QString done = QStringLiteral("========== 参数写入完毕! ==========");
    ASSERT_TRUE(PumpUntil([&] { return !view->TransferRunning() && !AnyExchangeRunning() && Lines(2).contains(done); }));
    ASSERT_TRUE(drive.WaitIdle(2000));

    const auto job = view->LastTransfer();
    ASSERT_NE(job, nullptr);
    ASSERT_GE(job->entries.size(), 6u);
    std::vector<sim::Bytes> expected;
    for (const ParamEntry& e : job->entries)
        expected.push_back(WriteRequest(1, e.reg, static_cast<uint16_t>(e.value)));
    EXPECT_EQ(drive.Requests(), expected);
    for (int row : rows)
        EXPECT_EQ(drive.Register(static_cast<uint32_t>(row)), 500 + row) << row;
    EXPECT_FALSE(Lines(2).contains(QStringLiteral("0x06指令数据校验出错！")));
    EXPECT_TRUE(anyBoxes.Texts().isEmpty()) << anyBoxes.Texts().join('|').toStdString();
}

} // namespace
