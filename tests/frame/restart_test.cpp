// Starting again with the profile a normal close left: the kept layout comes back while the window
// is hidden, and the view switches of the next start work on it. Also the first sizes of the
// panes with a fresh profile.
#include "app/corvanerv1.h"
#include "app/mainfrm.h"
#include "app/outputwnd.h"
#include "app/panes/rvhomeview.h"
#include "app/panes/rvpaneview.h"
#include "params/editorsettingspane.h"
#include "common/framefixture.h"
#include "common/pump.h"
#include "platform/profile.h"
#include "platform/ui/propertygrid.h"
#include "scope/scopesettingspane.h"
#include "scope/rvscopeview.h"
#include "scope/rvscopewatchview.h"
#include "tools/debugpane.h"

#include <QApplication>
#include <QDockWidget>
#include <QScreen>
#include <QPointer>
#include <QSlider>
#include <QTabWidget>
#include <functional>
#include <string>
#include <vector>

namespace {

class Restart : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        WriteSettingsDatabase(DatabasePath(), KnownSettingsTexts());
        theApp.m_bSkipWizard = true;
    }
    void TearDown() override
    {
        theApp.m_bSkipWizard = false;
        FrameTest::TearDown();
    }
    // One start of the program as the engineer makes it, ended by closing the window.
    void Run(const std::function<void(CMainFrame*)>& whileOpen)
    {
        ASSERT_TRUE(theApp.InitInstance());
        CMainFrame* frame = theApp.GetMainWnd();
        ASSERT_NE(frame, nullptr);
        PumpEvents(5);
        ASSERT_TRUE(frame->isVisible());
        ASSERT_NE(frame->GetWorkView<CRVHomeView>(), nullptr);
        whileOpen(frame);
        frame->close();
        theApp.ExitInstance();
        PumpEvents(5);
    }
    // Switches through the views the engineer opens first; the central widget stays.
    static void SwitchAround(CMainFrame* frame)
    {
        QWidget* area = frame->centralWidget();
        ASSERT_NE(area, nullptr);
        for (unsigned id : {IDV_RV_PARA_EDITOR, IDV_RV_SCOPE, IDV_RV_HOME, IDV_RV_SCOPE}) {
            ASSERT_TRUE(frame->SwitchView(id)) << id;
            PumpEvents(5);
            EXPECT_EQ(frame->centralWidget(), area) << id;
            ASSERT_NE(frame->GetWorkView(), nullptr);
            EXPECT_EQ(frame->GetWorkView()->parentWidget(), area) << id;
            EXPECT_TRUE(frame->GetWorkView()->isVisible()) << id;
        }
        // Shown again after the switches, as a restore from the task bar does.
        frame->showNormal();
        frame->showMaximized();
        PumpEvents(5);
        EXPECT_FALSE(frame->GetWorkView()->geometry().isEmpty());
    }
};

TEST_F(Restart, EveryLaterStartRestoresTheClosedLayoutAndSwitchesViewsSoundly)
{
    Run([](CMainFrame* frame) {
        frame->GetDebugPane()->hide();
        frame->addDockWidget(Qt::LeftDockWidgetArea, frame->GetScopeWatch());
        SwitchAround(frame);
    });
    ASSERT_FALSE(platform::OpenProfile().value(QStringLiteral("Workspace/State")).toByteArray().isEmpty());

    for (int start = 2; start <= 3; ++start) {
        SCOPED_TRACE(start);
        Run([](CMainFrame* frame) {
            EXPECT_TRUE(frame->GetDebugPane()->isHidden());
            EXPECT_EQ(frame->dockWidgetArea(frame->GetScopeWatch()), Qt::LeftDockWidgetArea);
            EXPECT_FALSE(frame->GetNavPane()->isHidden());
            SwitchAround(frame);
        });
    }
}

// ---- First pane sizes -----------------------------------------------------------------------------

using FreshProfile = Restart;

TEST_F(FreshProfile, PanesOpenWideEnoughForTheirCaptionsItemsAndSliders)
{
    Run([](CMainFrame* frame) {
        EXPECT_NEAR(frame->GetNavPane()->width(), 200, 30);
        for (QDockWidget* pane : {static_cast<QDockWidget*>(frame->GetPropertiesWnd()),
                                  static_cast<QDockWidget*>(frame->GetDebugPane())}) {
            SCOPED_TRACE(pane->windowTitle().toStdString());
            EXPECT_NEAR(pane->width(), 320, 40);
        }
        // Every caption fits its pane with room for the icon and the buttons.
        for (QDockWidget* pane : frame->Panes()) {
            SCOPED_TRACE(pane->windowTitle().toStdString());
            EXPECT_LE(pane->fontMetrics().horizontalAdvance(pane->windowTitle()) + 60, pane->width());
        }

        // At least eight lines of the output tab in front.
        COutputWnd* output = frame->GetOutputWnd();
        auto* list = qobject_cast<COutputList*>(output->m_wndTabs->currentWidget());
        ASSERT_NE(list, nullptr);
        EXPECT_GE(list->viewport()->height(), 8 * list->LineHeight());

        // The scope settings grid shows its longest item name whole.
        CMFCPropertyGridCtrl* grid = frame->GetPropertiesWnd()->PropGrid();
        ASSERT_NE(grid, nullptr);
        std::function<void(CMFCPropertyGridProperty*, int)> check = [&](CMFCPropertyGridProperty* p, int depth) {
            if (!p->IsGroup()) {
                const int room = grid->GetLeftColumnWidth() - qMax(1, depth) * grid->GetRowHeight();
                EXPECT_GE(room, grid->fontMetrics().horizontalAdvance(p->GetName()) + 4) << p->GetName().toStdString();
            }
            for (int i = 0; i < p->GetSubItemsCount(); ++i)
                check(p->GetSubItem(i), depth + 1);
        };
        ASSERT_GT(grid->GetPropertyCount(), 0);
        for (int i = 0; i < grid->GetPropertyCount(); ++i)
            check(grid->GetProperty(i), 0);

        // The debug pane's sliders can be moved in fine steps.
        const QList<QSlider*> sliders = frame->GetDebugPane()->findChildren<QSlider*>();
        ASSERT_FALSE(sliders.isEmpty());
        for (QSlider* slider : sliders) {
            if (slider->isVisibleTo(frame->GetDebugPane())) {
                EXPECT_GE(slider->width(), 120) << slider->objectName().toStdString();
            }
        }
    });
}

// ---- A screen smaller than the layout ---------------------------------------------------------------

using SmallerScreen = Restart;

std::string Describe(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// The kept layout stacks most panes in the right column, and the parameter editor adds its
// settings pane to them: together they need more height than the screen has. The window, frame
// included, stays within the screen's available area and maximized, and keeps the layout.
TEST_F(SmallerScreen, TheWindowStaysWithinTheScreenWithAKeptLayoutAndTheEditorsPane)
{
    Run([](CMainFrame* frame) {
        for (QDockWidget* pane : std::initializer_list<QDockWidget*>{frame->GetOutputWnd(), frame->GetScopeWatch(),
                                                                     frame->GetNavPane()})
            frame->addDockWidget(Qt::RightDockWidgetArea, pane, Qt::Vertical);
        PumpEvents(5);
    });
    Run([](CMainFrame* frame) {
        const QRect area = frame->screen()->availableGeometry();
        EXPECT_EQ(frame->dockWidgetArea(frame->GetOutputWnd()), Qt::RightDockWidgetArea);
        EXPECT_TRUE(frame->windowState().testFlag(Qt::WindowMaximized));
        EXPECT_TRUE(area.contains(frame->frameGeometry()))
            << Describe(frame->frameGeometry()) << " on " << Describe(area);

        ASSERT_TRUE(frame->SwitchView(IDV_RV_PARA_EDITOR));
        PumpEvents(5);
        ASSERT_TRUE(frame->GetParamSettingsPane()->isVisible());
        int asked = frame->menuWidget()->height();
        for (QDockWidget* pane : frame->findChildren<QDockWidget*>())
            if (pane->isVisible() && frame->dockWidgetArea(pane) == Qt::RightDockWidgetArea)
                asked += pane->titleBarWidget()->height() + pane->widget()->minimumSizeHint().height();
        ASSERT_GT(asked, area.height());
        EXPECT_TRUE(frame->windowState().testFlag(Qt::WindowMaximized));
        EXPECT_TRUE(area.contains(frame->frameGeometry()))
            << Describe(frame->frameGeometry()) << " on " << Describe(area);
        // The panes share the height there is: each keeps its caption in view, none covers another.
        std::vector<QDockWidget*> docked;
        for (QDockWidget* pane : frame->findChildren<QDockWidget*>())
            if (pane->isVisible() && !pane->isFloating())
                docked.push_back(pane);
        for (QDockWidget* pane : docked) {
            SCOPED_TRACE(pane->objectName().toStdString());
            EXPECT_GE(pane->height(), pane->titleBarWidget()->height());
            EXPECT_TRUE(frame->rect().contains(pane->geometry())) << Describe(pane->geometry());
            for (QDockWidget* other : docked)
                if (other != pane)
                    EXPECT_FALSE(pane->geometry().intersects(other->geometry()))
                        << Describe(pane->geometry()) << " and " << other->objectName().toStdString() << " "
                        << Describe(other->geometry());
        }
    });
}

} // namespace
