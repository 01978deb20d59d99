// The output pane of the real frame: copying the selected lines and clearing a tab through the
// lists' own menu and keys, and the lists' font after a change of the application's font.
#include "common/clicks.h"
#include "app/mainfrm.h"
#include "app/outputwnd.h"
#include "common/framefixture.h"
#include "common/pump.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <memory>
#include <thread>

namespace {

class OutputPane : public MainFrameTest {
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        ASSERT_TRUE(MakeFrame(true));
        output = frame->GetOutputWnd();
        ASSERT_NE(output, nullptr);
        for (int tab = 1; tab <= 3; ++tab)
            for (int i = 0; i < 5; ++i)
                OutputMessage(QStringLiteral("tab %1 line %2").arg(tab).arg(i), tab);
        ASSERT_TRUE(PumpUntil([this] { return output->m_wndOutputScope->Lines().contains("tab 3 line 4"); }));
        output->SetActiveTab(1);
        PumpEvents(5);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    static void ClickLine(COutputList* list, int row, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        LeftClick(list->viewport(), list->visualRect(list->model()->index(row, 0)).center(), keys);
    }
    // The right button over the list, and the entry of the menu that comes up chosen.
    static bool ChooseFromMenu(COutputList* list, const QString& entry)
    {
        const QPoint at = list->viewport()->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return false;
        for (QAction* action : menu->actions()) {
            if (action->text() == entry && action->isEnabled()) {
                action->trigger();
                menu->close();
                return true;
            }
        }
        menu->close();
        return false;
    }
    QStringList TabTexts() const
    {
        QStringList texts;
        for (int i = 0; i < output->m_wndTabs->count(); ++i)
            texts << output->m_wndTabs->tabText(i);
        return texts;
    }
    // The middle of tab index on the bar it is on, on the screen.
    static QPointF TabCentre(QTabBar* bar, int index) { return QPointF(bar->tabRect(index).center()); }
    // A screen point well above the output pane, over the work view.
    QPointF AbovePane(int dy = 0) const
    {
        return QPointF(output->mapToGlobal(QPoint(output->width() / 2, -150 + dy)));
    }

    COutputWnd* output = nullptr;
};

TEST_F(OutputPane, CopyTakesTheSelectedLinesOfTabTwoAndClearEmptiesOnlyThatTab)
{
    COutputList* list = output->m_wndOutputParam;
    ClickLine(list, 3);
    ClickLine(list, 0, Qt::ControlModifier);
    ClickLine(list, 1, Qt::ControlModifier);
    QKeyEvent copyKeys(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
    QCoreApplication::sendEvent(list, &copyKeys);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "tab 2 line 0\ntab 2 line 1\ntab 2 line 3");

    ClickLine(list, 2);
    ClickLine(list, 4, Qt::ShiftModifier);
    ASSERT_TRUE(ChooseFromMenu(list, QStringLiteral("复制")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "tab 2 line 2\ntab 2 line 3\ntab 2 line 4");

    ASSERT_TRUE(ChooseFromMenu(list, QStringLiteral("清空窗口内容")));
    PumpEvents(5);
    EXPECT_TRUE(Lines(2).isEmpty());
    EXPECT_EQ(Lines(1).size(), 5);
    EXPECT_EQ(Lines(3).size(), 5);
    EXPECT_EQ(output->m_wndTabs->currentIndex(), 1);
}

TEST_F(OutputPane, TheListsTakeTheRegularFontAgainWhenTheApplicationsFontChanges)
{
    const QFont regular = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    COutputList* lists[] = {output->m_wndOutputComm, output->m_wndOutputParam, output->m_wndOutputScope};
    for (COutputList* list : lists) {
        EXPECT_EQ(list->font(), regular);
        list->setFont(QFont(QStringLiteral("Serif"), 31));
    }
    // The application tells every widget of the change, the frame's panes among them.
    const QFont before = QApplication::font();
    QFont other = before;
    other.setPointSize(before.pointSize() + 5);
    QApplication::setFont(other);
    PumpEvents(5);
    for (const COutputList* list : lists)
        EXPECT_EQ(list->font(), regular);
    QApplication::setFont(before);
}

// ---- Tabs taken out --------------------------------------------------------------------------------

TEST_F(OutputPane, ATabDraggedOutGetsItsLinesInAWindowOfItsOwnAndDraggedBackIsInItsPlaceAgain)
{
    QTabBar* bar = output->m_wndTabs->tabBar();
    ASSERT_EQ(TabTexts(), (QStringList{"通讯状态", "参数编辑器", "示波器"}));
    // Moving along the bar, past its end too, takes nothing out.
    LeftDrag(bar, TabCentre(bar, 1),
             {bar->mapToGlobal(TabCentre(bar, 2)), bar->mapToGlobal(TabCentre(bar, 2) + QPointF(400, 0))});
    ASSERT_EQ(output->m_wndTabs->count(), 3);

    // "参数编辑器" dragged up out of the bar and let go over the work view.
    LeftDrag(bar, TabCentre(bar, 1), {AbovePane(100), AbovePane(50), AbovePane()});
    PumpEvents(3);
    EXPECT_EQ(TabTexts(), (QStringList{"通讯状态", "示波器"}));
    COutputTabWindow* window = output->TabWindow(2);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowTitle(), "参数编辑器");
    EXPECT_TRUE(window->isAncestorOf(output->m_wndOutputParam));
    EXPECT_TRUE(output->m_wndOutputParam->isVisible());
    // It followed the cursor to where the button was let go, and lies on the screen.
    EXPECT_TRUE(window->frameGeometry().adjusted(-60, -60, 60, 60).contains(AbovePane().toPoint()));
    EXPECT_TRUE(window->screen()->availableGeometry().contains(window->frameGeometry()));

    // Lines for tab 2 land in the window, from the GUI thread and from a worker.
    output->SetActiveTab(0);
    OutputMessage(QStringLiteral("gui line"), 2);
    std::thread worker([] {
        SelectOutputTab(1);  // tab index 1: "参数编辑器"
        OutputMessage(QStringLiteral("worker line"), 2);
        OutputMessage(QStringLiteral("comm line"), 1);
    });
    worker.join();
    ASSERT_TRUE(PumpUntil([this] { return Lines(2).contains("worker line") && Lines(1).contains("comm line"); }));
    EXPECT_EQ(Lines(2).mid(5), (QStringList{"gui line", "worker line"}));
    // Asking for tab 2 in front left the pane's tabs as they were.
    EXPECT_EQ(output->m_wndTabs->currentWidget(), output->m_wndOutputComm);

    // Dragged by its own tab onto the pane's tabs, it goes back between the other two, in front.
    QTabBar* own = window->TabBar();
    const QPointF onTabs = output->m_wndTabs->mapToGlobal(QPointF(output->m_wndTabs->rect().center()));
    LeftDrag(own, TabCentre(own, 0), {AbovePane(-40), onTabs});
    PumpEvents(3);
    EXPECT_EQ(TabTexts(), (QStringList{"通讯状态", "参数编辑器", "示波器"}));
    EXPECT_EQ(output->m_wndTabs->currentWidget(), output->m_wndOutputParam);
    EXPECT_EQ(output->TabWindow(2), nullptr);
    EXPECT_EQ(Lines(2).mid(5), (QStringList{"gui line", "worker line"}));
    OutputMessage(QStringLiteral("after"), 2);
    ASSERT_TRUE(PumpUntil([this] { return Lines(2).contains("after"); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(output->findChildren<COutputTabWindow*>().isEmpty());
}

TEST_F(OutputPane, ADraggedTabLetGoOverTheTabsStaysAndAClosedWindowGivesItsTabBack)
{
    QTabBar* bar = output->m_wndTabs->tabBar();
    const QPointF onTabs = output->m_wndTabs->mapToGlobal(QPointF(output->m_wndTabs->rect().center()));
    // Out of the bar and back over the tabs before the button is let go: no window is left.
    LeftDrag(bar, TabCentre(bar, 2), {AbovePane(), onTabs});
    PumpEvents(3);
    EXPECT_EQ(TabTexts(), (QStringList{"通讯状态", "参数编辑器", "示波器"}));
    EXPECT_EQ(output->TabWindow(3), nullptr);

    // Taken out at the screen's lower right corner, then its window closed: back in its place.
    const QRect area = output->screen()->availableGeometry();
    COutputTabWindow* window = output->DetachTab(2, area.bottomRight() - QPoint(10, 10));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(area.contains(window->frameGeometry()));
    EXPECT_EQ(TabTexts(), (QStringList{"通讯状态", "参数编辑器"}));
    window->close();
    PumpEvents(3);
    EXPECT_EQ(TabTexts(), (QStringList{"通讯状态", "参数编辑器", "示波器"}));
    EXPECT_EQ(output->TabWindow(3), nullptr);
    EXPECT_EQ(Lines(3).size(), 5);
}

// Two tabs out, put back in either order: the tabs stand in their first order again. While
// they are out, the pane's tab numbers still reach their own lists.
TEST_F(OutputPane, TabsPutBackInAnyOrderStandInTheirOrderAndTheNumbersKeepTheirLists)
{
    struct Order {
        int first, second;
    };
    for (const Order order : {Order{1, 2}, Order{2, 1}}) {
        SCOPED_TRACE(order.first);
        ASSERT_NE(output->DetachTab(0, AbovePane().toPoint()), nullptr);  // "通讯状态"
        EXPECT_EQ(TabTexts(), (QStringList{"参数编辑器", "示波器"}));
        // Tab index 1 is "参数编辑器" wherever it stands now.
        output->SetActiveTab(2);
        output->SetActiveTab(1);
        EXPECT_EQ(output->m_wndTabs->currentWidget(), output->m_wndOutputParam);
        // "清空窗口内容" of the pane empties the tab in front, "参数编辑器", not the one taken out.
        output->OnClearWindow();
        EXPECT_TRUE(Lines(2).isEmpty());
        EXPECT_EQ(Lines(1).size(), 5);
        // The window's own list: its menu empties it, not the pane's tab in front.
        COutputTabWindow* window = output->TabWindow(1);
        ASSERT_NE(window, nullptr);
        OutputMessage(QStringLiteral("in the window"), 1);
        ASSERT_TRUE(PumpUntil([this] { return Lines(1).contains("in the window"); }));
        ASSERT_TRUE(ChooseFromMenu(output->m_wndOutputComm, QStringLiteral("清空窗口内容")));
        EXPECT_TRUE(Lines(1).isEmpty());
        EXPECT_EQ(Lines(3).size(), 5);

        ASSERT_NE(output->DetachTab(1, AbovePane(40).toPoint()), nullptr);  // "示波器"
        EXPECT_EQ(TabTexts(), QStringList{"参数编辑器"});
        const int back[] = {order.first == 1 ? 1 : 3, order.first == 1 ? 3 : 1};
        output->AttachTab(back[0]);
        output->AttachTab(back[1]);
        PumpEvents(3);
        EXPECT_EQ(TabTexts(), (QStringList{"通讯状态", "参数编辑器", "示波器"}));
        for (int tab = 1; tab <= 3; ++tab)
            EXPECT_EQ(output->m_wndTabs->widget(tab - 1), output->ListForTab(tab));
        // Put the lines back for the next round.
        for (int i = 0; i < 5; ++i) {
            OutputMessage(QStringLiteral("tab 1 line %1").arg(i), 1);
            OutputMessage(QStringLiteral("tab 2 line %1").arg(i), 2);
        }
        ASSERT_TRUE(PumpUntil([this] { return Lines(1).size() == 5 && Lines(2).size() == 5; }));
    }
}

} // namespace
