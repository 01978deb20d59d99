// The progress window follows the progress state and its owner's busy flag.
#include "common/qtprint.h"
#include "link/serialport.h"
#include "core/paraeditorprogress.h"
#include "core/programstate.h"
#include "platform/ui/dialogunits.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

void ProcessFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs events until done() holds (or a generous deadline passes, so a loaded machine is no fault).
bool ProcessUntil(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

bool ProcessUntilGone(const QPointer<CParaEditorProgress>& dlg)
{
    QElapsedTimer t;
    t.start();
    while (dlg && t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return !dlg;
}

TEST(ProgressWindow, OpensAtOneTwentyFifthAndFollowsTheCount)
{
    std::atomic<int> busy{1};
    StartProgress("参数编辑器写入", "正在载入参数.......", 100);
    EXPECT_EQ(g_ProgressCount, 4);
    QPointer<CParaEditorProgress> dlg = new CParaEditorProgress(busy);
    dlg->OnInitDialog();
    EXPECT_EQ(dlg->windowTitle(), "参数编辑器写入");
    EXPECT_EQ(dlg->m_staticText->text(), "正在载入参数.......");
    EXPECT_EQ(dlg->m_progress->maximum(), 100);
    EXPECT_EQ(dlg->m_progress->value(), 4);

    g_ProgressCount = 57;
    SetProgressText("0x42指令请求数据.......");
    EXPECT_TRUE(ProcessUntil([&] { return dlg && dlg->m_progress->value() == 57; }));
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->m_staticText->text(), "0x42指令请求数据.......");
    g_ProgressCount = 140;  // counted past the end: the bar stays full
    EXPECT_TRUE(ProcessUntil([&] { return dlg && dlg->m_progress->value() == 100; }));
    ASSERT_TRUE(dlg);

    g_ProgressCount = -1;
    EXPECT_TRUE(ProcessUntilGone(dlg));
    EXPECT_EQ(busy, 1);  // the window writes no shared state
}

// The value the bar shows when the window closes.
class BarAtClose : public QObject {
public:
    explicit BarAtClose(CParaEditorProgress* dlg) : m_dlg(dlg) { dlg->installEventFilter(this); }
    int value = -100;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            value = m_dlg->m_progress->value();
        return false;
    }

private:
    CParaEditorProgress* m_dlg;
};

// The last step and the end come between two looks of the window: it still shows where the
// exchange got to as it closes, a full bar for one that finished.
TEST(ProgressWindow, ShowsWhereTheExchangeGotToAsItCloses)
{
    for (const int last : {100, 37}) {
        SCOPED_TRACE(last);
        std::atomic<int> busy{1};
        StartProgress("参数编辑器写入", "正在载入参数.......", 100);
        QPointer<CParaEditorProgress> dlg = new CParaEditorProgress(busy);
        dlg->OnInitDialog();
        ProcessFor(40);
        BarAtClose bar(dlg);
        g_ProgressCount = last;
        EndProgress();
        EndProgress();  // a second end keeps where the first found the count
        EXPECT_EQ(ProgressCountAtEnd(), last);
        EXPECT_TRUE(ProcessUntilGone(dlg));
        EXPECT_EQ(bar.value, last);
    }
}

// Steps too small to move the bar by one of the style's chunks are taken with a later one; the
// end of the range always is.
TEST(ProgressWindow, TheBarTakesTheStepsThatMoveIt)
{
    std::atomic<int> busy{1};
    StartProgress("参数编辑器写入", "正在载入参数.......", 1000);
    QPointer<CParaEditorProgress> dlg = new CParaEditorProgress(busy);
    dlg->OnInitDialog();
    int changes = 0;
    QObject::connect(dlg->m_progress, &QProgressBar::valueChanged, [&changes] { ++changes; });
    for (int count = 41; count <= 1000; ++count) {
        g_ProgressCount = count;
        dlg->OnTimer();
    }
    EXPECT_EQ(dlg->m_progress->value(), 1000);
    const int chunk = std::max(1, dlg->style()->pixelMetric(QStyle::PM_ProgressBarChunkWidth, nullptr, dlg->m_progress));
    EXPECT_LE(changes, dlg->m_progress->width() / chunk + 2);
    EXPECT_GT(changes, 1);
    g_ProgressCount = -1;
    EXPECT_TRUE(ProcessUntilGone(dlg));
}

// The progress state wakes the window for a step that moves its bar and for the end, by a queued
// call (no look of the window's own is needed), and no sooner after the last picture than the
// screen shows the next.
TEST(ProgressWindow, IsWokenForTheStepsThatMoveTheBarAndForTheEnd)
{
    std::atomic<int> busy{1};
    StartProgress("参数编辑器写入", "正在载入参数.......", 1000);
    QPointer<CParaEditorProgress> dlg = new CParaEditorProgress(busy);
    dlg->OnInitDialog();
    ProcessFor(40);
    const int chunk = std::max(1, dlg->style()->pixelMetric(QStyle::PM_ProgressBarChunkWidth, nullptr, dlg->m_progress));
    const int steps = (chunk * 1000 + dlg->m_progress->width() - 1) / dlg->m_progress->width();
    const int start = dlg->m_progress->value();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));  // a picture or two since the last
    // Too small a step: no call.
    std::thread([] { AdvanceProgress(1); }).join();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_EQ(dlg->m_progress->value(), start);
    // A step that moves the bar: shown at once.
    std::thread([steps] { AdvanceProgress(steps); }).join();
    QElapsedTimer sinceShown;
    sinceShown.start();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_EQ(dlg->m_progress->value(), start + 1 + steps);
    // The next one right after: at the screen's next picture.
    std::thread([steps] { AdvanceProgress(steps); }).join();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    const qreal rate = dlg->screen() ? dlg->screen()->refreshRate() : 0.0;
    if (rate > 0 && sinceShown.elapsed() < 1000 / rate)
        EXPECT_EQ(dlg->m_progress->value(), start + 1 + steps);
    EXPECT_TRUE(ProcessUntil([&] { return dlg && dlg->m_progress->value() == start + 1 + 2 * steps; }));
    // The end: the window goes.
    std::thread([] { EndProgress(); }).join();
    EXPECT_TRUE(ProcessUntilGone(dlg));
}

TEST(ProgressWindow, ClosesWhenItsOwnerStops)
{
    std::atomic<int> busy{1};
    std::atomic<int> other{1};
    StartProgress("示波器", "x", 2048);
    QPointer<CParaEditorProgress> dlg = new CParaEditorProgress(busy);
    dlg->OnInitDialog();
    other = 0;  // another exchange's flag does not matter
    ProcessFor(80);
    EXPECT_TRUE(dlg);
    busy = 0;
    EXPECT_TRUE(ProcessUntilGone(dlg));
    EXPECT_NE(g_ProgressCount, -1);
}

// The writer of the busy flags wakes the window as it clears one: the window closes on that call
// alone, without a look of its own, when the flag is its owner's, and stays for another's.
TEST(ProgressWindow, ClosesOnTheWakeOfItsOwnersFlagBeingCleared)
{
    MirrorBusyFlag(BusyFlag::Exchange, 1);
    MirrorBusyFlag(BusyFlag::Scope, 1);
    StartProgress("参数编辑器写入", "正在载入参数.......", 100);
    QPointer<CParaEditorProgress> dlg = new CParaEditorProgress(g_ExchangeRunning);
    dlg->OnInitDialog();
    ProcessFor(40);  // shown, before its first look at the flag
    ASSERT_TRUE(dlg && dlg->isVisible());
    std::thread([] { MirrorBusyFlag(BusyFlag::Scope, 0); }).join();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_TRUE(dlg && dlg->isVisible());
    std::thread([] { MirrorBusyFlag(BusyFlag::Exchange, 0); }).join();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_TRUE(dlg.isNull() || !dlg->isVisible());
    EXPECT_TRUE(ProcessUntilGone(dlg));
    EXPECT_NE(g_ProgressCount, -1);
}

// A window of work without a busy flag (the parameter text file) follows the progress state alone.
TEST(ProgressWindow, WithoutAnOwnerItClosesAtTheEndOfTheProgress)
{
    StartProgress("参数编辑器导入", "正在导入参数.......", 256);
    ClearProgressCount();
    QPointer<CParaEditorProgress> dlg = new CParaEditorProgress(static_cast<QWidget*>(nullptr));
    dlg->OnInitDialog();
    EXPECT_EQ(dlg->m_progress->value(), 0);
    ProcessFor(250);  // past its looks
    ASSERT_TRUE(dlg && dlg->isVisible());
    AdvanceProgress(256);
    EndProgress();
    EXPECT_TRUE(ProcessUntilGone(dlg));
}

TEST(ProgressWindow, ClosingByHandLeavesTheExchangeRunning)
{
    std::atomic<int> busy{1};
    StartProgress("参数编辑器读取", "正在读取参数.......", 10);
    QPointer<CParaEditorProgress> dlg = new CParaEditorProgress(busy);
    dlg->OnInitDialog();
    dlg->close();  // the close box
    EXPECT_TRUE(ProcessUntilGone(dlg));
    EXPECT_EQ(busy, 1);
}

// The window of template 378: 275 x 51 dialog units, the text at (7, 7) 258 x 9, the bar at
// (6, 21) 261 x 16, in the dialog units of the window's font, at any font size.
TEST(ProgressWindow, IsLaidOutInDialogUnitsOfItsFont)
{
    const QFont before = QApplication::font();
    std::vector<int> widths;
    for (int pixels : {12, 26}) {
        SCOPED_TRACE(pixels);
        QFont font = before;
        font.setPixelSize(pixels);
        QApplication::setFont(font);
        std::atomic<int> busy{1};
        StartProgress("参数编辑器读取", "正在读取参数.......", 200);
        QPointer<CParaEditorProgress> dlg = new CParaEditorProgress(busy);
        const CDialogUnits du(*dlg);
        EXPECT_EQ(dlg->minimumSize(), QSize(du.X(275), du.Y(51)));
        EXPECT_EQ(dlg->maximumSize(), QSize(du.X(275), du.Y(51)));
        EXPECT_EQ(dlg->m_staticText->geometry(), QRect(du.X(7), du.Y(7), du.X(258), du.Y(9)));
        EXPECT_EQ(dlg->m_progress->geometry(), QRect(du.X(6), du.Y(21), du.X(261), du.Y(16)));
        dlg->OnInitDialog();
        QCoreApplication::processEvents();
        // Shown, it keeps that size and layout, and the text line fits its field.
        EXPECT_EQ(dlg->size(), QSize(du.X(275), du.Y(51)));
        EXPECT_EQ(dlg->m_progress->geometry(), QRect(du.X(6), du.Y(21), du.X(261), du.Y(16)));
        EXPECT_GE(dlg->m_staticText->height(), dlg->m_staticText->fontMetrics().height());
        widths.push_back(dlg->width());
        delete dlg.data();
    }
    QApplication::setFont(before);
    // The window grows with its font.
    ASSERT_EQ(widths.size(), 2u);
    EXPECT_GT(widths[1], widths[0] * 3 / 2);
}

} // namespace
