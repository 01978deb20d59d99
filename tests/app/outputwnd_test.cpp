// The output window: lines land on the right tab from any thread, in order, and each tab shows
// its last line.
#include "common/clicks.h"
#include "app/outputwnd.h"
#include "common/qtprint.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

void ProcessUntil(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(OutputWindow, HasThreeTabsInOrder)
{
    COutputWnd wnd;
    EXPECT_EQ(wnd.windowTitle(), "输出窗口");
    ASSERT_EQ(wnd.m_wndTabs->count(), 3);
    EXPECT_EQ(wnd.m_wndTabs->tabText(0), "通讯状态");
    EXPECT_EQ(wnd.m_wndTabs->tabText(1), "参数编辑器");
    EXPECT_EQ(wnd.m_wndTabs->tabText(2), "示波器");
    EXPECT_EQ(wnd.ListForTab(1), wnd.m_wndOutputComm);
    EXPECT_EQ(wnd.ListForTab(2), wnd.m_wndOutputParam);
    EXPECT_EQ(wnd.ListForTab(3), wnd.m_wndOutputScope);
    EXPECT_EQ(wnd.ListForTab(0), nullptr);
    EXPECT_EQ(wnd.ListForTab(4), nullptr);
}

TEST(OutputWindow, WorkerLinesReachTheirTabInOrder)
{
    COutputWnd wnd;
    wnd.resize(400, 200);
    wnd.show();
    std::thread worker([] {
        for (int i = 0; i < 300; ++i)
            OutputMessage(QStringLiteral("帧 %1").arg(i), 1 + i % 3);
        OutputMessage(QStringLiteral("ignored"), 0);
        OutputMessage(QStringLiteral("ignored"), 4);
    });
    worker.join();
    OutputMessage(QStringLiteral("gui line"), 2);
    ProcessUntil([&] { return wnd.m_wndOutputScope->LineCount() == 100; });

    for (int tab = 1; tab <= 3; ++tab) {
        const QStringList lines = wnd.ListForTab(tab)->Lines();
        const int expected = tab == 2 ? 101 : 100;
        ASSERT_EQ(lines.size(), expected) << tab;
        for (int k = 0; k < 100; ++k)
            EXPECT_EQ(lines[k], QStringLiteral("帧 %1").arg(3 * k + tab - 1));
    }
    EXPECT_EQ(wnd.m_wndOutputParam->Lines().last(), "gui line");
    EXPECT_FALSE(wnd.m_wndOutputComm->Lines().contains("ignored"));
}

TEST(OutputWindow, EveryTabShowsItsLastLineEvenWhenBehind)
{
    COutputWnd wnd;
    wnd.resize(400, 150);
    wnd.show();
    wnd.SetActiveTab(0);
    for (int i = 0; i < 500; ++i)
        OutputMessage(QStringLiteral("scope %1").arg(i), 3);
    ProcessUntil([&] { return wnd.m_wndOutputScope->LineCount() == 500; });
    wnd.SetActiveTab(2);
    QCoreApplication::processEvents();
    QScrollBar* bar = wnd.m_wndOutputScope->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(OutputWindow, ClearEmptiesOnlyTheTabInFront)
{
    COutputWnd wnd;
    OutputMessage("a", 1);
    OutputMessage("b", 3);
    ProcessUntil([&] { return wnd.m_wndOutputScope->LineCount() == 1; });
    wnd.SetActiveTab(2);
    wnd.OnClearWindow();
    EXPECT_EQ(wnd.m_wndOutputScope->LineCount(), 0);
    EXPECT_TRUE(wnd.m_wndOutputScope->Lines().isEmpty());
    EXPECT_EQ(wnd.m_wndOutputComm->Lines(), QStringList{"a"});

    // A clear asked for from a worker keeps its place among the lines.
    std::thread worker([] {
        OutputMessage("old", 2);
        ClearOutputTab(2);
        OutputMessage("new", 2);
    });
    worker.join();
    ProcessUntil([&] { return wnd.m_wndOutputParam->LineCount() == 1; });
    EXPECT_EQ(wnd.m_wndOutputParam->Lines(), QStringList{"new"});
}

TEST(OutputWindow, SelectTabFromAWorker)
{
    COutputWnd wnd;
    std::thread worker([] { SelectOutputTab(1); });
    worker.join();
    ProcessUntil([&] { return wnd.m_wndTabs->currentIndex() == 1; });
    EXPECT_EQ(wnd.m_wndTabs->currentIndex(), 1);
    SelectOutputTab(7);  // no such tab
    QCoreApplication::processEvents();
    EXPECT_EQ(wnd.m_wndTabs->currentIndex(), 1);
}

} // namespace

// ---- Copy, clear and the font ----------------------------------------------------------------------

namespace {

// A pane shown with lines in each tab, the parameter editor's tab in front.
class OutputLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        wnd.resize(500, 240);
        wnd.show();
        for (int tab = 1; tab <= 3; ++tab)
            for (int i = 0; i < 6; ++i)
                OutputMessage(QStringLiteral("tab %1 line %2").arg(tab).arg(i), tab);
        ProcessUntil([&] { return wnd.m_wndOutputScope->LineCount() == 6; });
        wnd.SetActiveTab(1);
        QCoreApplication::processEvents();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }

    // A click on a line as the engineer makes it, with the keys held.
    static void ClickLine(COutputList* list, int row, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        LeftClick(list->viewport(), list->visualRect(list->model()->index(row, 0)).center(), keys);
    }
    static void PressCopyKeys(COutputList* list)
    {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
        QCoreApplication::sendEvent(list, &key);
    }
    static QAction* MenuAction(QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    COutputWnd wnd;
};

TEST_F(OutputLists, CtrlCCopiesTheLinesSelectedWithCtrlAndShiftInListOrder)
{
    COutputList* list = wnd.m_wndOutputParam;
    ClickLine(list, 4);
    ClickLine(list, 1, Qt::ControlModifier);
    ClickLine(list, 2, Qt::ControlModifier);
    EXPECT_EQ(list->SelectedLines(), (QStringList{"tab 2 line 1", "tab 2 line 2", "tab 2 line 4"}));
    PressCopyKeys(list);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "tab 2 line 1\ntab 2 line 2\ntab 2 line 4");

    // Shift extends from the line clicked last.
    ClickLine(list, 5);
    ClickLine(list, 3, Qt::ShiftModifier);
    PressCopyKeys(list);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "tab 2 line 3\ntab 2 line 4\ntab 2 line 5");
    // The other tabs' lists were not touched.
    EXPECT_TRUE(wnd.m_wndOutputComm->SelectedLines().isEmpty());
    EXPECT_EQ(wnd.m_wndOutputComm->LineCount(), 6);
}

TEST_F(OutputLists, TheMenuCopiesTheSelectionAndIsGreyWithoutOne)
{
    COutputList* list = wnd.m_wndOutputParam;
    {
        std::unique_ptr<QMenu> menu(list->CreateContextMenu());
        QAction* copy = MenuAction(menu.get(), QStringLiteral("复制"));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->shortcut(), QKeySequence(QKeySequence::Copy));
        EXPECT_FALSE(copy->isEnabled());
        copy->trigger();  // nothing selected: the clipboard keeps what it had
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
        PressCopyKeys(list);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    }
    ClickLine(list, 0);
    ClickLine(list, 1, Qt::ShiftModifier);
    ClickLine(list, 2, Qt::ShiftModifier);
    std::unique_ptr<QMenu> menu(list->CreateContextMenu());
    QAction* copy = MenuAction(menu.get(), QStringLiteral("复制"));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "tab 2 line 0\ntab 2 line 1\ntab 2 line 2");
}

TEST_F(OutputLists, ClearEmptiesTheListInFrontAndLeavesTheOthers)
{
    COutputList* list = wnd.m_wndOutputParam;
    // A worker's line still queued for the tab goes with it.
    std::thread([] { OutputMessage(QStringLiteral("queued"), 2); }).join();
    std::unique_ptr<QMenu> menu(list->CreateContextMenu());
    QAction* clear = MenuAction(menu.get(), QStringLiteral("清空窗口内容"));
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->data().toInt(), 32841);
    clear->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(list->LineCount(), 0);
    EXPECT_EQ(wnd.m_wndOutputComm->LineCount(), 6);
    EXPECT_EQ(wnd.m_wndOutputScope->LineCount(), 6);

    // The list's own clear empties that list, in front or not.
    wnd.m_wndOutputScope->OnEditClear();
    EXPECT_EQ(wnd.m_wndOutputScope->LineCount(), 0);
    EXPECT_EQ(wnd.m_wndOutputComm->Lines().first(), "tab 1 line 0");
    // New lines come after a clear as usual.
    OutputMessage(QStringLiteral("after"), 2);
    ProcessUntil([&] { return list->LineCount() == 1; });
    EXPECT_EQ(list->Lines(), QStringList{"after"});
}

TEST_F(OutputLists, ALongLineScrollsSidewaysAndAClearTakesTheWidthAway)
{
    COutputList* list = wnd.m_wndOutputParam;
    QCoreApplication::processEvents();
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    const QString wide = QStringLiteral("宽").repeated(120);
    list->AppendLines({wide});
    QCoreApplication::processEvents();
    const int beyond = list->fontMetrics().horizontalAdvance(wide) - list->viewport()->width();
    ASSERT_GT(beyond, 0);
    EXPECT_GE(list->horizontalScrollBar()->maximum(), beyond);
    list->Clear();
    list->AppendLines({QStringLiteral("short")});
    QCoreApplication::processEvents();
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
}

TEST_F(OutputLists, TheListsTakeTheRegularFontAgainWhenTheSystemFontChanges)
{
    const QFont regular = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const QFont stale(QStringLiteral("Serif"), 31);
    ASSERT_NE(stale, regular);
    const COutputList* lists[] = {wnd.m_wndOutputComm, wnd.m_wndOutputParam, wnd.m_wndOutputScope};
    for (const COutputList* list : lists)
        EXPECT_EQ(list->font(), regular);
    // The system font or settings changed: the application tells the windows (a floating pane is
    // one), and the widgets whose font follows the application's hear of their own change.
    for (QEvent::Type type : {QEvent::ApplicationFontChange, QEvent::FontChange}) {
        SCOPED_TRACE(type);
        for (COutputList* list : {wnd.m_wndOutputComm, wnd.m_wndOutputParam, wnd.m_wndOutputScope})
            list->setFont(stale);
        QEvent change(type);
        QCoreApplication::sendEvent(&wnd, &change);
        for (const COutputList* list : lists)
            EXPECT_EQ(list->font(), regular);
    }
    // The pane given a font of its own: the lists keep the regular one.
    wnd.m_wndOutputParam->setFont(stale);
    QFont larger = regular;
    larger.setPixelSize(QFontMetrics(regular).height() * 2);
    wnd.setFont(larger);
    EXPECT_EQ(wnd.m_wndOutputParam->font(), regular);
}

TEST_F(OutputLists, TheRowsFollowTheListsFont)
{
    COutputList* list = wnd.m_wndOutputParam;
    const int regular = list->LineHeight();
    EXPECT_EQ(list->sizeHintForRow(0), regular);
    QFont larger = list->font();
    larger.setPixelSize(QFontMetrics(larger).height() * 2);
    list->setFont(larger);
    QCoreApplication::processEvents();
    EXPECT_GT(list->LineHeight(), regular * 3 / 2);
    EXPECT_EQ(list->sizeHintForRow(0), list->LineHeight());
    EXPECT_EQ(list->visualRect(list->model()->index(1, 0)).top(), list->LineHeight());
}

} // namespace
