// The output window: lines land on the right tab from any thread, in order, and each tab shows
// its last line.
#include "app/outputwnd.h"
#include "common/qtprint.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTabWidget>
#include <gtest/gtest.h>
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
