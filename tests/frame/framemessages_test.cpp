// The frame messages: the tree-select tables with their lParam rule, the dialog requests, the
// ribbon tab by position, the messages that do nothing, and posting from any thread.
#include "app/mainfrm.h"
#include "core/programstate.h"
#include "common/qtprint.h"
#include "common/framefixture.h"
#include "platform/ui/ribbon.h"

#include <QApplication>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each test gets a frame on the RV home view, with runners for the four dialog kinds that only
// record the kind and the owner.
class FrameMessages : public MainFrameTest {
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        ASSERT_TRUE(MakeFrame());
        for (FrameDialog kind : {FrameDialog::CommuSetting, FrameDialog::ContactUs, FrameDialog::SmoothFilter,
                                 FrameDialog::ParaCompact})
            frame->SetDialogRunner(kind, [this, kind](QWidget* owner) {
                dialogs.push_back(kind);
                owners.push_back(owner);
            });
        // Every case starts on the RV home view, so a switch shows up as a new view.
        ASSERT_TRUE(frame->SwitchView(IDV_RV_HOME));
    }

    // Dialog kinds asked for, in order; owners holds the parent passed with each, at the same
    // index.
    std::vector<FrameDialog> dialogs;
    std::vector<QWidget*> owners;
};

struct SelectCase {
    int msg;
    qintptr item;
    qintptr open;
    // A case names the message and its two arguments and the result it must have.
    unsigned view;                       // 0: no view switch
    std::optional<FrameDialog> dialog;   // the dialog asked for, if any
};
// Lets gtest print a failing case as the message's offset from WM_USER and its two arguments.
void PrintTo(const SelectCase& c, std::ostream* os)
{
    *os << "WM_USER+" << (c.msg - WM_USER) << " (" << c.item << ", " << c.open << ")";
}

class TreeSelect : public FrameMessages, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(TreeSelect, SwitchesTheViewOrOpensTheDialogOrDoesNothing)
{
    const SelectCase& c = GetParam();
    // The QPointer turns null if the switch deletes the old view.
    QPointer<CView> before = frame->GetWorkView();
    const int category = frame->GetRibbonBar()->ActiveCategory();

    EXPECT_EQ(frame->SendFrameMessage(c.msg, c.item, c.open), 0);

    if (c.view) {
        // A switch deletes the old view, so before must now be null.
        EXPECT_TRUE(before.isNull());
        ASSERT_NE(frame->GetWorkView(), nullptr);
        EXPECT_EQ(frame->GetWorkView()->ViewId(), c.view);
    } else {
        // Not even a fresh view of the same id.
        EXPECT_EQ(frame->GetWorkView(), before.data());
    }
    if (c.dialog) {
        EXPECT_EQ(dialogs, std::vector<FrameDialog>{*c.dialog});
        EXPECT_EQ(owners, std::vector<QWidget*>{frame.get()});
    } else {
        EXPECT_TRUE(dialogs.empty());
    }
    // No case may change the active ribbon tab.
    EXPECT_EQ(frame->GetRibbonBar()->ActiveCategory(), category);
}

constexpr auto Link = FrameDialog::CommuSetting;
constexpr auto Contact = FrameDialog::ContactUs;

// The rows pin the lParam rule: RV item 5 opens the link dialog only with open 1, while 0 and 2 do
// nothing; item -1 does nothing even with open 1; LK 5 with open 1 does nothing, while LK 6 and GZ
// 4 with open 1 open it.
INSTANTIATE_TEST_SUITE_P(
    Frame, TreeSelect,
    ::testing::Values(
        // RV
        SelectCase{WM_TREE_SELECT_RV, 0, 0, IDV_RV_HOME, {}}, SelectCase{WM_TREE_SELECT_RV, 1, 0, IDV_RV_PARA_EDITOR, {}},
        SelectCase{WM_TREE_SELECT_RV, 2, 0, 0, {}}, SelectCase{WM_TREE_SELECT_RV, 3, 0, IDV_RV_SCOPE, {}},
        SelectCase{WM_TREE_SELECT_RV, 4, 0, 0, {}}, SelectCase{WM_TREE_SELECT_RV, 5, 0, 0, {}},
        SelectCase{WM_TREE_SELECT_RV, 5, 1, 0, Link}, SelectCase{WM_TREE_SELECT_RV, 5, 2, 0, {}},
        SelectCase{WM_TREE_SELECT_RV, 6, 0, IDV_DATA_SHOW, {}}, SelectCase{WM_TREE_SELECT_RV, 7, 0, 0, Contact},
        SelectCase{WM_TREE_SELECT_RV, 8, 0, 0, {}}, SelectCase{WM_TREE_SELECT_RV, -1, 1, 0, {}},
        // LK
        SelectCase{WM_TREE_SELECT_LK, 0, 0, IDV_LK_HOME, {}}, SelectCase{WM_TREE_SELECT_LK, 1, 0, IDV_LK_PARA_EDITOR, {}},
        SelectCase{WM_TREE_SELECT_LK, 4, 0, IDV_LK_SCOPE, {}}, SelectCase{WM_TREE_SELECT_LK, 5, 1, 0, {}},
        SelectCase{WM_TREE_SELECT_LK, 6, 0, 0, {}}, SelectCase{WM_TREE_SELECT_LK, 6, 1, 0, Link},
        SelectCase{WM_TREE_SELECT_LK, 8, 0, 0, Contact}, SelectCase{WM_TREE_SELECT_LK, 3, 0, 0, {}},
        // GZ
        SelectCase{WM_TREE_SELECT_GZ, 0, 0, IDV_GZ_HOME, {}}, SelectCase{WM_TREE_SELECT_GZ, 4, 0, 0, {}},
        SelectCase{WM_TREE_SELECT_GZ, 4, 1, 0, Link}, SelectCase{WM_TREE_SELECT_GZ, 1, 0, 0, {}},
        // the dialogs
        SelectCase{WM_SHOW_SMOOTH_FILTER, 0, 0, 0, FrameDialog::SmoothFilter},
        SelectCase{WM_SHOW_PARA_COMPARE, 0, 0, 0, FrameDialog::ParaCompact},
        // handlers that change nothing, and a message nobody handles
        SelectCase{WM_USER + 114, 0, 0, 0, {}}, SelectCase{WM_USER + 115, 1, 1, 0, {}},
        SelectCase{WM_USER + 116, 3, 0, 0, {}}, SelectCase{WM_USER + 145, 0, 0, 0, {}}),
    [](const ::testing::TestParamInfo<SelectCase>& info) {
        const SelectCase& c = info.param;
        // Test names allow only letters, digits and underscores, so a negative argument is written
        // with an m, giving for item -1 and open 1 the suffix _m1_1.
        auto number = [](qintptr v) { return v < 0 ? "m" + std::to_string(-v) : std::to_string(v); };
        return "WM_USER_" + std::to_string(c.msg - WM_USER) + "_" + number(c.item) + "_" + number(c.open);
    });

TEST_F(FrameMessages, SetRibbonCategoryTakesPositionsZeroToThreeAndIgnoresOthers)
{
    CRibbonBar* ribbon = frame->GetRibbonBar();
    const QStringList names{"General", "Parameter", "Scope", "Mode Control"};
    // Positions are sent out of order, so each check proves the tab follows the position sent.
    for (int position : {3, 1, 2, 0}) {
        frame->SendFrameMessage(WM_SET_RIBBON_CATEGORY, position, 0);
        EXPECT_EQ(ribbon->ActiveCategoryName(), names[position]) << position;
    }
    // Scope is made active first, so an ignored position leaves it visibly unchanged.
    frame->SendFrameMessage(WM_SET_RIBBON_CATEGORY, 2, 0);
    // 4 and 7 lie past the last tab, -1 lies below the first, and 1 << 40 does not fit in 32 bits;
    // all four are ignored.
    for (qintptr position : {qintptr(4), qintptr(7), qintptr(-1), qintptr(1) << 40}) {
        frame->SendFrameMessage(WM_SET_RIBBON_CATEGORY, position, 0);
        EXPECT_EQ(ribbon->ActiveCategoryName(), "Scope") << position;
    }
}

TEST_F(FrameMessages, WithoutADialogRunnerADialogRequestDoesNothing)
{
    frame->SetDialogRunner(FrameDialog::ContactUs, {});
    QPointer<CView> before = frame->GetWorkView();
    // RV item 7 asks for the contact dialog; with the runner cleared nothing opens and the view
    // stays.
    frame->SendFrameMessage(WM_TREE_SELECT_RV, 7, 0);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(frame->GetWorkView(), before.data());
}

TEST_F(FrameMessages, PostedMessagesRunLaterInTheOrderPosted)
{
    frame->PostFrameMessage(WM_TREE_SELECT_RV, 3, 0);
    frame->PostFrameMessage(WM_TREE_SELECT_RV, 7, 0);
    frame->PostFrameMessage(WM_TREE_SELECT_RV, 1, 0);
    // Nothing happens within the posting handler.
    EXPECT_EQ(frame->GetWorkView()->ViewId(), IDV_RV_HOME);
    EXPECT_TRUE(dialogs.empty());

    std::vector<unsigned> seen;
    // The contact runner records the view that is current when it runs, showing that the scope
    // switch posted before it has already run.
    frame->SetDialogRunner(FrameDialog::ContactUs, [&](QWidget*) { seen.push_back(frame->GetWorkView()->ViewId()); });
    // Delivers this frame's queued messages here, in the order they were posted.
    QCoreApplication::sendPostedEvents(frame.get());
    EXPECT_EQ(seen, std::vector<unsigned>{IDV_RV_SCOPE});
    // The last posted switch wins.
    EXPECT_EQ(frame->GetWorkView()->ViewId(), IDV_RV_PARA_EDITOR);
}

TEST_F(FrameMessages, AWorkerThreadCanPostAndTheMessageRunsOnTheGuiThread)
{
    std::thread::id handledOn;
    frame->SetDialogRunner(FrameDialog::SmoothFilter, [&](QWidget*) { handledOn = std::this_thread::get_id(); });
    std::thread worker([this] { frame->PostFrameMessage(WM_SHOW_SMOOTH_FILTER); });
    worker.join();
    QCoreApplication::sendPostedEvents(frame.get());
    // The runner ran on the thread that delivered the events, which is the test's own thread, not
    // the worker.
    EXPECT_EQ(handledOn, std::this_thread::get_id());
}

TEST_F(FrameMessages, AMessagePostedToAFrameThatIsGoneIsDropped)
{
    frame->PostFrameMessage(WM_TREE_SELECT_RV, 1, 0);
    // The pending message must be dropped with the frame, so that processEvents has nothing left
    // to deliver to it.
    frame.reset();
    QCoreApplication::processEvents();  // must not reach the deleted frame
}

} // namespace
