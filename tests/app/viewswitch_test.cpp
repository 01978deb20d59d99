// The view switch: one fresh view per id, the old one gone, its workers stopped and joined first;
// and finding the work view while a pane holds the focus.
#include "core/corvanerv1doc.h"
#include "link/linksession.h"
#include "app/corvanerv1view.h"
#include "app/mainfrm.h"
#include "core/programstate.h"
#include "app/workview.h"
#include "common/processguard.h"
#include "common/qtprint.h"
#include "params/rvparaeditorview.h"
#include "scope/rvscopeview.h"

#include <QApplication>
#include <QDockWidget>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Exercises the main frame's view switch. Each SwitchView call with an id from the table must
// leave exactly one new view of the expected class as the central work view and delete whatever
// was there before. Ids outside the table must change nothing. The fixture builds a fresh
// CMainFrame for every case, and on teardown destroys it before stopping the link session's
// exchanges, so globals written by one case do not carry into the next. WorkerScopeView logs its
// stop, join and deletion so their order can be checked. PaneView sits in a dock to show that a
// focused pane does not displace the central work view.
class ViewSwitchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the frame exists so every case starts from view kind 0, whatever an earlier
        // case left behind.
        g_CurrentViewIndex = 0;
        frame = std::make_unique<CMainFrame>();
    }
    void TearDown() override
    {
        // The frame is destroyed before the session's exchanges are stopped. The closing-frame
        // case below relies on frame destruction alone stopping and joining the work view's
        // worker.
        frame.reset();
        LinkSession::Instance().StopExchanges();
        g_CurrentViewIndex = 0;
    }
    // findChildren searches all descendants, dock panes included, so a view that was only hidden
    // or reparented, and not deleted, still shows up in the comparison.
    std::vector<CView*> ViewsInFrame() const
    {
        std::vector<CView*> out;
        for (CView* v : frame->findChildren<CView*>())
            out.push_back(v);
        return out;
    }

    const ProfileGuard profileGuard;  // the frame stores its look in the profile
    // Held by pointer so TearDown and individual cases can destroy the frame at a chosen moment
    // with reset().
    std::unique_ptr<CMainFrame> frame;
};

// One row of the id table: the id passed to SwitchView and the Qt class name the built view must
// report.
struct ViewCase {
    unsigned id;
    const char* className;
};
// Lets gtest print a row as its id and class name in failure messages.
void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.id << ' ' << c.className; }

class ViewSwitchTable : public ViewSwitchTest, public ::testing::WithParamInterface<ViewCase> {};

// Each row checks the whole placement. The view must be the work area's child, the work area must
// be the central widget, and the view must be visible, active, and the only view of both the
// active document and the frame. The free GetWorkView must also agree with the frame's.
TEST_P(ViewSwitchTable, BuildsTheViewOfTheIdAsTheOnlyWorkView)
{
    const ViewCase& c = GetParam();
    ASSERT_TRUE(frame->SwitchView(c.id));
    CView* view = frame->GetWorkView();
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view->metaObject()->className(), c.className);
    EXPECT_EQ(view->ViewId(), c.id);
    EXPECT_EQ(frame->centralWidget(), frame->GetWorkArea());
    EXPECT_EQ(view->parentWidget(), frame->GetWorkArea());
    EXPECT_EQ(view->window(), frame.get());
    EXPECT_FALSE(view->isHidden());
    EXPECT_EQ(frame->GetActiveView(), view);
    EXPECT_EQ(view->GetDocument(), frame->GetActiveDocument());
    EXPECT_EQ(frame->GetActiveDocument()->Views(), QList<CView*>{view});
    EXPECT_EQ(ViewsInFrame(), std::vector<CView*>{view});
    EXPECT_EQ(GetWorkView(), view);
}

// Ids 349 and 352 fall in the gaps of this table; the ignored-ids case uses them to show that a
// gap is refused like any unknown id.
INSTANTIATE_TEST_SUITE_P(App, ViewSwitchTable,
                         ::testing::Values(ViewCase{345, "CLKHomeView"}, ViewCase{346, "CRVHomeView"},
                                           ViewCase{347, "CGZHomeView"}, ViewCase{348, "CLKParaEditorView"},
                                           ViewCase{350, "CLKScopeView"}, ViewCase{351, "CRVParaEditorView"},
                                           ViewCase{353, "CRVScopeView"}, ViewCase{368, "CPosCtrlView"},
                                           ViewCase{369, "InnerPosCtrlView"}, ViewCase{600, "CDataShowViewDlg"},
                                           ViewCase{610, "CDebugCurveView"}));

TEST_F(ViewSwitchTest, FirstSwitchTakesTheDocumentAndDeletesTheTemplateView)
{
    // Before any switch, the work view is a CCorvaneRV1View, g_FirstViewSwitch is 1 and
    // g_pDocument is null, so the free GetWorkView finds nothing yet.
    QPointer<CView> templateView = frame->GetWorkView();
    ASSERT_NE(qobject_cast<CCorvaneRV1View*>(templateView), nullptr);
    EXPECT_EQ(frame->GetActiveView(), templateView);
    EXPECT_EQ(g_FirstViewSwitch, 1);
    EXPECT_EQ(g_pDocument, nullptr);
    EXPECT_EQ(GetWorkView(), nullptr);

    // The first switch deletes that view, publishes the active document through g_pDocument and
    // clears g_FirstViewSwitch.
    ASSERT_TRUE(frame->SwitchView(346));
    EXPECT_TRUE(templateView.isNull());
    EXPECT_EQ(g_pDocument, frame->GetActiveDocument());
    EXPECT_EQ(g_FirstViewSwitch, 0);
    EXPECT_TRUE(frame->findChildren<CCorvaneRV1View*>().isEmpty());
    EXPECT_EQ(g_pDocument->GetTitle(), "沃澜");

    // Destroying the frame puts both globals back to their values from before the first switch.
    frame.reset();
    EXPECT_EQ(g_pDocument, nullptr);
    EXPECT_EQ(g_FirstViewSwitch, 1);
}

TEST_F(ViewSwitchTest, IdsOutsideTheTableAreIgnored)
{
    CView* before = frame->GetWorkView();
    // Zero, the two gaps inside the table's range, an id above it and a large value are each
    // refused and leave the starting view in place. After all five, the first-switch state is
    // untouched.
    for (unsigned id : {0u, 349u, 352u, 999u, 0xE900u}) {
        EXPECT_FALSE(frame->SwitchView(id)) << id;
        EXPECT_EQ(frame->GetWorkView(), before);
    }
    EXPECT_EQ(g_FirstViewSwitch, 1);
    EXPECT_EQ(g_pDocument, nullptr);
}

TEST_F(ViewSwitchTest, TheSameIdAgainBuildsAFreshViewAndDeletesTheOldOne)
{
    ASSERT_TRUE(frame->SwitchView(351));
    QPointer<CView> first = frame->GetWorkView();
    // Switching to the id already shown is not a no-op. The first view is deleted, its QPointer
    // goes null, and the document ends with one view, not two.
    ASSERT_TRUE(frame->SwitchView(351));
    QPointer<CView> second = frame->GetWorkView();
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_NE(qobject_cast<CRVParaEditorView*>(second), nullptr);
    EXPECT_EQ(ViewsInFrame(), std::vector<CView*>{second.data()});
    EXPECT_EQ(frame->GetActiveDocument()->Views().size(), 1);
}

TEST_F(ViewSwitchTest, TheSwitchLeavesTheViewKindAsTheCommandSetIt)
{
    // SwitchView does not write g_CurrentViewIndex: a scope view opened while the kind is 0 leaves
    // it at 0.
    g_CurrentViewIndex = 0;
    ASSERT_TRUE(frame->SwitchView(353));
    EXPECT_EQ(g_CurrentViewIndex, 0);
    // The document's fallback still finds its one view.
    EXPECT_NE(GetWorkView<CRVScopeView>(), nullptr);
    // The typed lookup returns null when the work view is of another class.
    EXPECT_EQ(GetWorkView<CRVParaEditorView>(), nullptr);
}

// A scope view with an acquisition worker that touches the view on every pass.
class WorkerScopeView : public CRVScopeView {
public:
    // Claims the scope line, then starts a worker that counts passes while g_ScopeRunning is 1 and
    // once more after leaving the loop. A joined worker has therefore counted at least one pass.
    explicit WorkerScopeView(std::vector<std::string>* log) : m_log(log)
    {
        LinkSession::Instance().Claim(LineUser::Scope);
        m_worker = std::thread([this] {
            while (g_ScopeRunning == 1) {
                m_passes.fetch_add(1);
                std::this_thread::yield();
            }
            m_passes.fetch_add(1);
        });
    }
    // Logs plain "deleted" when StopWorkers already joined. Otherwise it releases the line and
    // joins here, since destroying a joinable std::thread terminates the program.
    ~WorkerScopeView() override
    {
        m_log->push_back(m_worker.joinable() ? "deleted while running" : "deleted");
        if (m_worker.joinable()) {
            LinkSession::Instance().Release(LineUser::Scope);
            m_worker.join();
        }
    }
    // The join can only return once g_ScopeRunning is no longer 1, so the worker must see the flag
    // cleared by the time this runs.
    void StopWorkers() override
    {
        m_log->push_back("stop");
        LinkSession::Instance().Release(LineUser::Scope);
        if (m_worker.joinable())
            m_worker.join();
        m_log->push_back(m_passes.load() > 0 ? "joined" : "joined without a pass");
    }

private:
    std::vector<std::string>* m_log;
    std::thread m_worker;
    // Atomic because the worker increments it while StopWorkers reads it on another thread.
    std::atomic<int> m_passes{0};
};

// The log must read stop, joined, deleted: the frame has to call StopWorkers and finish the join
// before deleting the old view. A "deleted while running" entry would mean the view was destroyed
// with its thread still live.
TEST_F(ViewSwitchTest, TheOldViewsWorkerIsJoinedBeforeTheViewIsDeleted)
{
    std::vector<std::string> log;
    // Replaces the factory for 353, so the switch constructs a WorkerScopeView that writes into
    // log.
    frame->SetViewFactory(353, [&log] { return new WorkerScopeView(&log); });
    ASSERT_TRUE(frame->SwitchView(353));
    QPointer<CView> scope = frame->GetWorkView();
    ASSERT_TRUE(frame->SwitchView(346));
    EXPECT_TRUE(scope.isNull());
    EXPECT_EQ(log, (std::vector<std::string>{"stop", "joined", "deleted"}));
    // After the view's release and join, the scope flag is back at 0.
    EXPECT_EQ(g_ScopeRunning, 0);
}

TEST_F(ViewSwitchTest, ClosingTheFrameJoinsTheWorkViewsWorker)
{
    std::vector<std::string> log;
    frame->SetViewFactory(353, [&log] { return new WorkerScopeView(&log); });
    ASSERT_TRUE(frame->SwitchView(353));
    // Destroying the frame, with no further switch, must run the same stop, join and delete
    // sequence on the current work view.
    frame.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"stop", "joined", "deleted"}));
}

TEST_F(ViewSwitchTest, ViewFactoriesExistOnlyForTableIds)
{
    // The returned value tests false for 352, which has no table entry, and true for 351 even
    // though this factory builds a scope view, not an editor.
    EXPECT_FALSE(static_cast<bool>(frame->SetViewFactory(352, [] { return new CRVScopeView; })));
    EXPECT_FALSE(frame->SwitchView(352));
    EXPECT_TRUE(static_cast<bool>(frame->SetViewFactory(351, [] { return new CRVScopeView; })));
}

// A view living in a docking pane: it has no document.
class PaneView : public CView {
public:
    // The line edit is parented to this view, so focus can be moved into the pane.
    PaneView()
    {
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        layout->addWidget(edit);
    }
    QLineEdit* edit;
};

TEST_F(ViewSwitchTest, WithAPaneViewFocusedTheWorkViewIsStillTheCentralOne)
{
    // Parented to the frame, so the frame deletes the dock and the pane with it.
    auto* dock = new QDockWidget(QStringLiteral("调试窗口"), frame.get());
    auto* pane = new PaneView;
    dock->setWidget(pane);
    frame->addDockWidget(Qt::RightDockWidgetArea, dock);
    // Shown and activated so setFocus below actually moves application focus.
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(frame->SwitchView(351));  // opened from the tree: the kind stays 0
    CView* editor = frame->GetWorkView();

    pane->edit->setFocus();
    QApplication::processEvents();
    // With the pane's edit focused, the frame reports the pane as its active view, and that view
    // has no document.
    ASSERT_EQ(QApplication::focusWidget(), pane->edit);
    EXPECT_EQ(frame->GetActiveView(), pane);
    EXPECT_EQ(pane->GetDocument(), nullptr);

    // For every kind tried, both the untyped and the typed free lookups still return the central
    // editor rather than the focused pane. The scope lookup stays null because no scope view
    // exists.
    for (int kind : {0, 1, 2, 4}) {
        g_CurrentViewIndex = static_cast<int16_t>(kind);
        EXPECT_EQ(GetWorkView(), editor) << kind;
        EXPECT_EQ(GetWorkView<CRVParaEditorView>(), editor) << kind;
        EXPECT_EQ(GetWorkView<CRVScopeView>(), nullptr) << kind;
    }
    EXPECT_EQ(frame->GetWorkView<CRVParaEditorView>(), editor);

    // Moving focus back to the editor makes it the active view again.
    editor->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(frame->GetActiveView(), editor);
}

} // namespace
