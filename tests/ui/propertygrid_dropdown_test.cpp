// The property grid's option lists as a user opens them: a click on the drop-down arrow, F4 and
// Alt+Down show the list, a click or Enter picks an entry, Escape leaves the value, a typed letter
// jumps to the first entry with it, and a list of hundreds of entries scrolls inside the screen.
// Driven with QTest's key and mouse events on the real widgets.
#include "platform/ui/propertygrid.h"
#include "common/propertygridinput.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace gridtest;

namespace {

// The channel items of the scope pane's "项目" list: 8 + 32 + 256 entries.
QStringList ChannelItems()
{
    QStringList items = {"Position Reference", "Position Feedback", "Position Error", "Speed Reference",
                         "Speed Feedback",     "Speed Error",       "Iq Reference",   "Iq Feedback"};
    for (int i = 0; i < 0x20; ++i)
        items << QStringLiteral("Dn_%1").arg(i, 0, 16);
    for (int i = 0; i < 0x100; ++i)
        items << QStringLiteral("Fn_%1").arg(i, 0, 16);
    return items;
}

struct ListGrid {
    CMFCPropertyGridCtrl grid;
    CMFCPropertyGridProperty* pItem = nullptr;   // 296 options, pick only
    CMFCPropertyGridProperty* pEdge = nullptr;   // two options, pick only
    CMFCPropertyGridProperty* pShow = nullptr;   // bool
    CMFCPropertyGridProperty* pOff = nullptr;    // disabled list
    std::unique_ptr<ChangeLog> log;

    ListGrid()
    {
        grid.EnableHeaderCtrl(false);
        auto* group = new CMFCPropertyGridProperty(QStringLiteral("通道1"));
        pItem = new CMFCPropertyGridProperty(QStringLiteral("项目"), QVariant(QStringLiteral("Speed Feedback")));
        for (const QString& option : ChannelItems())
            pItem->AddOption(option);
        pItem->AllowEdit(false);
        pEdge = new CMFCPropertyGridProperty(QStringLiteral("触发边沿"), QVariant(QStringLiteral("上升沿")));
        pEdge->AddOption(QStringLiteral("上升沿"));
        pEdge->AddOption(QStringLiteral("下降沿"));
        pEdge->AllowEdit(false);
        pShow = new CMFCPropertyGridProperty(QStringLiteral("显示"), QVariant(true));
        pOff = new CMFCPropertyGridProperty(QStringLiteral("触发模式"), QVariant(QStringLiteral("自动")));
        pOff->AddOption(QStringLiteral("自动"));
        pOff->AddOption(QStringLiteral("标准"));
        pOff->AllowEdit(false);
        pOff->Enable(false);
        for (auto* p : {pItem, pEdge, pShow, pOff})
            group->AddSubItem(p);
        grid.AddProperty(group);
        grid.resize(320, 300);
        grid.show();
        grid.activateWindow();
        QCoreApplication::processEvents();
        grid.grab();
        log = std::make_unique<ChangeLog>(grid);
    }
    ~ListGrid()
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }

    QComboBox* Combo() const { return qobject_cast<QComboBox*>(grid.GetInPlaceEditor()); }
    // The open list of the item being edited, or null.
    QAbstractItemView* OpenList() const
    {
        QComboBox* combo = Combo();
        return combo && combo->view()->isVisible() ? combo->view() : nullptr;
    }
    void SelectWithKeys(CMFCPropertyGridProperty* p)
    {
        grid.SetCurSel(p);
        grid.viewport()->parentWidget()->setFocus();
    }
    QWidget* List() const { return grid.viewport()->parentWidget(); }
};

// Clicks entry row of an open list as a user would: press and release on it.
void ClickEntry(QAbstractItemView* view, int row)
{
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    const QPoint pt = view->visualRect(index).center();
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, pt);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, pt);
}

TEST(PropertyGridDropDown, ClickOnTheArrowOpensTheListAndAClickPicks)
{
    for (bool selectedFirst : {false, true}) {
        SCOPED_TRACE(selectedFirst ? "row selected before" : "row not selected");
        ListGrid g;
        if (selectedFirst)
            QTest::mouseClick(g.grid.viewport(), Qt::LeftButton, Qt::NoModifier, NamePoint(g.grid, g.pEdge));
        QTest::mouseClick(g.grid.viewport(), Qt::LeftButton, Qt::NoModifier, ButtonPoint(g.pEdge));
        QAbstractItemView* list = g.OpenList();
        ASSERT_NE(list, nullptr) << "the arrow did not open the list";
        EXPECT_EQ(list->model()->rowCount(), 2);
        EXPECT_EQ(list->currentIndex().row(), 0);  // the list opens at the item's value
        EXPECT_TRUE(g.log->items.empty());

        ClickEntry(list, 1);
        EXPECT_EQ(g.OpenList(), nullptr);
        EXPECT_EQ(g.grid.GetInPlaceEditor(), nullptr);
        EXPECT_EQ(g.pEdge->GetValue().toString(), QStringLiteral("下降沿"));
        ASSERT_EQ(g.log->items.size(), 1u);
        EXPECT_EQ(g.log->items[0], g.pEdge);
    }
}

// Keys that open the list of the selected row, and what the list does with the next keys.
struct KeyCase {
    const char* name;
    int openKey;
    Qt::KeyboardModifiers openMods;
};
class PropertyGridOpenKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(PropertyGridOpenKeys, OpenTheListOfTheSelectedRow)
{
    const KeyCase& c = GetParam();
    ListGrid g;
    g.SelectWithKeys(g.pEdge);
    QTest::keyClick(g.List(), static_cast<Qt::Key>(c.openKey), c.openMods);
    QAbstractItemView* list = g.OpenList();
    ASSERT_NE(list, nullptr);
    // Down and Enter in the list pick the next entry.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(g.OpenList(), nullptr);
    EXPECT_EQ(g.pEdge->GetValue().toString(), QStringLiteral("下降沿"));
    EXPECT_EQ(g.log->items.size(), 1u);

    // Escape closes a list without a change.
    QTest::keyClick(g.List(), static_cast<Qt::Key>(c.openKey), c.openMods);
    list = g.OpenList();
    ASSERT_NE(list, nullptr);
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_EQ(g.OpenList(), nullptr);
    EXPECT_EQ(g.pEdge->GetValue().toString(), QStringLiteral("下降沿"));
    EXPECT_EQ(g.log->items.size(), 1u);

    // The same key on a bool row; nothing on a disabled row.
    g.SelectWithKeys(g.pShow);
    QTest::keyClick(g.List(), static_cast<Qt::Key>(c.openKey), c.openMods);
    ASSERT_NE(g.OpenList(), nullptr);
    EXPECT_EQ(g.OpenList()->model()->rowCount(), 2);
    QTest::keyClick(g.OpenList(), Qt::Key_Escape);
    g.SelectWithKeys(g.pOff);
    QTest::keyClick(g.List(), static_cast<Qt::Key>(c.openKey), c.openMods);
    EXPECT_EQ(g.OpenList(), nullptr);
    EXPECT_EQ(g.grid.GetInPlaceEditor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Keys, PropertyGridOpenKeys,
                         testing::Values(KeyCase{"F4", Qt::Key_F4, Qt::NoModifier},
                                         KeyCase{"AltDown", Qt::Key_Down, Qt::AltModifier}),
                         [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(PropertyGridDropDown, ALongListScrollsInsideTheScreen)
{
    ListGrid g;
    QTest::mouseClick(g.grid.viewport(), Qt::LeftButton, Qt::NoModifier, ButtonPoint(g.pItem));
    QAbstractItemView* list = g.OpenList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->model()->rowCount(), 296);
    // A window of entries with a scroll bar, not a list taller than the screen.
    const QRect screen = g.grid.screen()->availableGeometry();
    const QRect popup = list->window()->frameGeometry();
    EXPECT_LE(popup.height(), screen.height());
    EXPECT_LT(list->viewport()->height(), 296 * list->visualRect(list->model()->index(0, 0)).height() / 4);
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);

    // End scrolls to the last entry, the wheel scrolls back up, a click picks what is shown.
    QTest::keyClick(list, Qt::Key_End);
    const QModelIndex last = list->model()->index(295, 0);
    EXPECT_EQ(list->currentIndex(), last);
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(last)));
    const int bottom = list->verticalScrollBar()->value();
    EXPECT_GT(bottom, 0);
    QWheelEvent wheel(QPointF(list->viewport()->rect().center()), QPointF(list->viewport()->mapToGlobal(list->viewport()->rect().center())),
                      QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
    EXPECT_LT(list->verticalScrollBar()->value(), bottom);
    ClickEntry(list, 290);
    EXPECT_EQ(g.pItem->GetValue().toString(), QStringLiteral("Fn_fa"));
    EXPECT_EQ(g.log->items.size(), 1u);
}

// A letter typed on a selected list row jumps to the first entry from the current one that starts
// with it; typed into an open list it moves the list's current entry.
TEST(PropertyGridDropDown, ATypedLetterJumpsToItsEntry)
{
    struct Case {
        const char* from;
        const char* letter;
        const char* to;
    };
    const Case cases[] = {
        {"Speed Feedback", "F", "Fn_0"},
        {"Speed Feedback", "d", "Dn_0"},
        {"Fn_3", "I", "Iq Reference"},
        {"Speed Feedback", "P", "Position Reference"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " + " + c.letter);
        ListGrid g;
        g.pItem->SetValue(QString::fromLatin1(c.from));
        g.SelectWithKeys(g.pItem);
        QTest::keyClicks(g.List(), QString::fromLatin1(c.letter));
        EXPECT_EQ(g.pItem->GetValue().toString(), QString::fromLatin1(c.to));
        EXPECT_EQ(g.log->items.size(), 1u);
        EXPECT_EQ(g.OpenList(), nullptr);
    }
    ListGrid g;
    g.SelectWithKeys(g.pItem);
    QTest::keyClick(g.List(), Qt::Key_F4);
    QAbstractItemView* list = g.OpenList();
    ASSERT_NE(list, nullptr);
    QTest::keyClicks(list, QStringLiteral("D"));
    EXPECT_EQ(list->currentIndex().data().toString(), QStringLiteral("Dn_0"));
    EXPECT_TRUE(g.log->items.empty());  // moving in the open list changes nothing yet
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(g.pItem->GetValue().toString(), QStringLiteral("Dn_0"));
    EXPECT_EQ(g.log->items.size(), 1u);
}

} // namespace
