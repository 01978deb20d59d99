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
#include <QTabWidget>
#include <memory>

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

} // namespace
