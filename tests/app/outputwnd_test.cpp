// The output window: lines land on the right tab from any thread, in order, a worker's in batches
// and the GUI thread's at once, and each tab shows its last line; the rows look as the style draws
// them.
#include "common/clicks.h"
#include "app/outputwnd.h"
#include "common/qtprint.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

void ProcessFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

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

namespace {

// ---- Batches ---------------------------------------------------------------------------------------

TEST(OutputWindow, AWorkersLinesComeWholeAndInOrderInBatchesNoCloserThanTheFlushInterval)
{
    COutputWnd wnd;
    wnd.resize(400, 200);
    wnd.show();
    COutputList* list = wnd.m_wndOutputComm;
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> batches;
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, [&] { batches.push_back(clock.elapsed()); });
    std::atomic<bool> done{false};
    std::thread worker([&done] {
        for (int i = 0; i < 60; ++i) {
            OutputMessage(QStringLiteral("帧 %1：写入 >> %2").arg(i).arg(i * 7), 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        done = true;
    });
    ProcessUntil([&] { return done && list->LineCount() == 60; });
    worker.join();
    const QStringList lines = list->Lines();
    ASSERT_EQ(lines.size(), 60);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(lines[i], QStringLiteral("帧 %1：写入 >> %2").arg(i).arg(i * 7));
    // A line every 5 ms: several lines to a batch, the batches about an interval apart. The rows
    // come in at the end of a batch and the interval counts from its start, so a batch that took
    // long to prepare (a sanitized build) brings the next one closer: half an interval at the least.
    EXPECT_LT(batches.size(), 30u);
    for (std::size_t i = 1; i < batches.size(); ++i)
        EXPECT_GE(batches[i] - batches[i - 1], COutputWnd::kFlushIntervalMs / 2) << i;
}

TEST(OutputWindow, ALineOfTheGuiThreadIsShownAtOnceAfterTheWorkersLinesQueuedBeforeIt)
{
    COutputWnd wnd;
    std::thread([] { OutputMessage(QStringLiteral("worker 1"), 2); }).join();
    ProcessUntil([&] { return wnd.m_wndOutputParam->LineCount() == 1; });
    std::thread([] {
        OutputMessage(QStringLiteral("worker 2"), 2);
        OutputMessage(QStringLiteral("worker 3"), 2);
    }).join();
    // No event has run since: the worker's lines are still queued, and go with the GUI's line.
    OutputMessage(QStringLiteral("gui"), 2);
    EXPECT_EQ(wnd.m_wndOutputParam->Lines(), (QStringList{"worker 1", "worker 2", "worker 3", "gui"}));
    ProcessFor(COutputWnd::kFlushIntervalMs + 50);
    EXPECT_EQ(wnd.m_wndOutputParam->LineCount(), 4);
}

TEST(OutputWindow, LinesHeldBackWhenTheWindowGoesDoNotHoldUpTheNextWindow)
{
    {
        COutputWnd first;
        std::thread([] { OutputMessage(QStringLiteral("a"), 1); }).join();
        ProcessUntil([&] { return first.m_wndOutputComm->LineCount() == 1; });
        // Right after a flush: this line waits for the next one, which never comes.
        std::thread([] { OutputMessage(QStringLiteral("b"), 1); }).join();
        QCoreApplication::sendPostedEvents();
    }
    COutputWnd second;
    std::thread([] { OutputMessage(QStringLiteral("c"), 1); }).join();
    ProcessUntil([&] { return second.m_wndOutputComm->LineCount() == 1; });
    EXPECT_EQ(second.m_wndOutputComm->Lines(), QStringList{"c"});
}

TEST(OutputWindow, LinesHeldBackGoToTheWindowThatTakesTheLogWhenTheirTimeComes)
{
    COutputWnd first;
    std::thread([] { OutputMessage(QStringLiteral("a"), 1); }).join();
    ProcessUntil([&] { return first.m_wndOutputComm->LineCount() == 1; });
    std::thread([] { OutputMessage(QStringLiteral("b"), 1); }).join();
    QCoreApplication::sendPostedEvents();
    if (first.m_wndOutputComm->LineCount() != 1)
        GTEST_SKIP() << "the line came a whole interval after the one before: nothing was held back";
    COutputWnd second;  // the newest window takes the log
    ProcessUntil([&] { return second.m_wndOutputComm->LineCount() == 1; });
    EXPECT_EQ(second.m_wndOutputComm->Lines(), QStringList{"b"});
    EXPECT_EQ(first.m_wndOutputComm->Lines(), QStringList{"a"});
}

} // namespace

namespace {

// The lines drawn by the style's own item delegate, with the list's row sizes.
class StyleDrawnRows : public QStyledItemDelegate {
public:
    explicit StyleDrawnRows(QAbstractItemDelegate* sizes) : m_sizes(sizes) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return m_sizes->sizeHint(option, index);
    }

private:
    QAbstractItemDelegate* m_sizes;
};

// The list's rows beside the same rows drawn by the style's own delegate: the same pixels.
void ExpectRowsAsTheStyleDrawsThem(COutputList* list)
{
    QCoreApplication::processEvents();
    const QImage ours = list->viewport()->grab().toImage();
    QAbstractItemDelegate* own = list->itemDelegate();
    StyleDrawnRows style(own);
    list->setItemDelegate(&style);
    const QImage theirs = list->viewport()->grab().toImage();
    list->setItemDelegate(own);
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_TRUE(ours == theirs);
}

TEST_F(OutputLists, RowsLookAsTheStyleDrawsThem)
{
    COutputList* list = wnd.m_wndOutputParam;
    list->AppendLines({QStringLiteral("写入：Fn_1a  >>  -32768"), QStringLiteral("========== 参数写入完毕! =========="),
                       QStringLiteral("tab\there, (brackets) and Wavy AV kerning"), QString(), QStringLiteral("末行")});
    // The current row with the focus frame, another one selected.
    list->setFocus();
    list->setCurrentIndex(list->model()->index(2, 0));
    list->selectionModel()->select(list->model()->index(4, 0), QItemSelectionModel::Select);
    {
        SCOPED_TRACE("lines");
        ExpectRowsAsTheStyleDrawsThem(list);
    }
    // Other lines in the rows drawn before.
    list->Clear();
    list->AppendLines({QStringLiteral("读取：Fn_0  <<  3000"), QStringLiteral("0x03指令读串口失败！")});
    {
        SCOPED_TRACE("after a clear");
        ExpectRowsAsTheStyleDrawsThem(list);
    }
    // Another font, and the list scrolled sideways to a long line.
    QFont larger = list->font();
    larger.setPixelSize(QFontMetrics(larger).height() * 2);
    list->setFont(larger);
    list->AppendLines({QStringLiteral("宽").repeated(60) + QStringLiteral(" end")});
    QCoreApplication::processEvents();
    list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum() / 2);
    {
        SCOPED_TRACE("larger font, scrolled");
        ExpectRowsAsTheStyleDrawsThem(list);
    }
}

// Counts the paint events of a widget.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

TEST_F(OutputLists, TheScrollBarOfALongListAtItsEndIsRepaintedOnlyWhenItsPictureChanges)
{
    COutputList* list = wnd.m_wndOutputParam;
    QScrollBar* bar = list->verticalScrollBar();
    for (int i = 0; i < 400; ++i)
        list->AppendLines({QStringLiteral("line %1").arg(i)});
    ProcessFor(50);
    PaintCount paints(bar);
    // Every flush adds to the range and moves the value to its end: the handle stays where it
    // is, as small as it gets.
    for (int i = 0; i < 20; ++i) {
        list->AppendLines({QStringLiteral("more %1").arg(i)});
        QCoreApplication::processEvents();
    }
    ProcessFor(50);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(list->Lines().last(), "more 19");
    EXPECT_EQ(paints.count, 0);
    // Scrolled up, the handle moves: the bar shows it.
    bar->setValue(bar->maximum() / 2);
    ProcessFor(50);
    EXPECT_GT(paints.count, 0);
    const int before = paints.count;
    // Back at the end by a new line, the handle moves again.
    list->AppendLines({QStringLiteral("last")});
    ProcessFor(50);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_GT(paints.count, before);
}

} // namespace
