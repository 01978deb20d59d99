// The scope pane's own grid items: the check-box item's toggle rules, the dialog button item and
// the mode combo that always reports to the scope settings pane.
#include "scope/customproperties.h"
#include "common/propertygridinput.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace gridtest;

namespace {

// A shown grid with one group holding the check-box item and a plain text item below it.
struct CheckGrid {
    CMFCPropertyGridCtrl grid;
    CMFCPropertyGridProperty* pGroup = nullptr;
    CCheckBoxProp* pCheck = nullptr;
    CMFCPropertyGridProperty* pOther = nullptr;

    // Grabbing paints the grid once; only a drawn check-box item has a non-empty check rect, and
    // clicks in the box need it.
    explicit CheckGrid(bool bDraw = true)
    {
        pGroup = new CMFCPropertyGridProperty(QStringLiteral("设置1"));
        // Arguments are name, initial check state, description and item data, as the
        // GetDescription and GetData checks below confirm.
        pCheck = new CCheckBoxProp(QStringLiteral("参数阈值检测"), false, QStringLiteral("检测阈值"), 48);
        pOther = new CMFCPropertyGridProperty(QStringLiteral("备注"), QVariant(QStringLiteral("x")));
        pGroup->AddSubItem(pCheck);
        pGroup->AddSubItem(pOther);
        grid.AddProperty(pGroup);
        grid.resize(320, 240);
        grid.show();
        if (bDraw)
            grid.grab();
    }
    QWidget* vp() const { return grid.viewport(); }
    // Points are in viewport coordinates, where the mouse helpers send their events.
    QPoint InBox() const { return pCheck->GetCheckRect().center(); }
    // In the name text, right of the box.
    QPoint InName() const
    {
        // 25 pixels right of the box keeps the point inside the name cell but off the box.
        return QPoint(pCheck->GetCheckRect().right() + 25, pCheck->GetRect().center().y());
    }
};

} // namespace

TEST(CheckBoxProp, IsAnIntegerZeroOrOneWithoutEditorOrButton)
{
    CCheckBoxProp on(QStringLiteral("a"), true);
    CCheckBoxProp off(QStringLiteral("b"), false, QStringLiteral("descr"), 7);
    // The check state is stored as a QVariant of type int, 1 for checked and 0 for not.
    EXPECT_EQ(on.GetValue().typeId(), QMetaType::Int);
    EXPECT_EQ(on.GetValue().toInt(), 1);
    EXPECT_EQ(off.GetValue().toInt(), 0);
    EXPECT_EQ(off.GetDescription(), "descr");
    EXPECT_EQ(off.GetData(), 7u);
    // No drawing has happened for a lone item, so its check rect is still empty.
    EXPECT_TRUE(on.GetCheckRect().isEmpty());
    EXPECT_FALSE(on.HasButton());
    // Only the low 16 bits count as the check.
    on.SetValue(0x10000);
    EXPECT_FALSE(on.IsChecked());
    on.SetValue(0x10001);
    EXPECT_TRUE(on.IsChecked());

    CheckGrid g;
    // The item refuses in-place editing, and Return on the selected row opens no editor either.
    EXPECT_FALSE(g.grid.EditItem(g.pCheck));
    Key(g.vp(), Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(g.grid.GetInPlaceEditor(), nullptr);
}

TEST(CheckBoxProp, BoxIsASquareAtTheLeftOfTheNameCell)
{
    CheckGrid g;
    const QRect box = g.pCheck->GetCheckRect();
    const QRect row = g.pCheck->GetRect();
    ASSERT_FALSE(box.isEmpty());
    EXPECT_EQ(box.width(), box.height());
    // The name cell of a group's item starts after the gutter (one row height) and spans the
    // row less its bottom line; the box sits one pixel inside it.
    EXPECT_EQ(box.left(), g.grid.GetRowHeight() + 1);
    // Top and height leave one pixel above and below the box inside the row less its bottom line:
    // row height minus 1 minus 2.
    EXPECT_EQ(box.top(), row.top() + 1);
    EXPECT_EQ(box.height(), row.height() - 1 - 2);
    // The whole box stays left of the value column.
    EXPECT_LT(box.right(), g.grid.GetLeftColumnWidth());
}

TEST(CheckBoxProp, ToggleRules)
{
    enum class Act { ClickBox, ClickName, DoubleClickBox, DoubleClickName, DoubleClickValue, Space, Letter };
    const struct {
        Act act;
        const char* what;
        // How many times the action toggles an enabled item; only its parity decides the outcome.
        int toggles;
    } cases[] = {
        {Act::ClickBox, "click in the box", 1},
        {Act::ClickName, "click in the name right of the box", 0},
        {Act::DoubleClickBox, "double-click in the box", 1},
        {Act::DoubleClickName, "double-click in the name", 1},
        {Act::DoubleClickValue, "double-click in the value column", 1},
        {Act::Space, "space", 1},
        {Act::Letter, "a letter", 0},
    };
    // Every action runs on a fresh grid, once enabled and once disabled, so no case sees the state
    // left by another.
    for (bool bEnabled : {true, false}) {
        for (const auto& c : cases) {
            CheckGrid g;
            ChangeLog log(g.grid);
            g.pCheck->Enable(bEnabled);
            // Redrawing after Enable keeps the check rect current before any click lands on it.
            g.grid.grab();
            const int before = g.pCheck->GetValue().toInt();
            switch (c.act) {
            case Act::ClickBox: Click(g.vp(), g.InBox()); break;
            case Act::ClickName: Click(g.vp(), g.InName()); break;
            case Act::DoubleClickBox: DoubleClick(g.vp(), g.InBox()); break;
            case Act::DoubleClickName: DoubleClick(g.vp(), g.InName()); break;
            case Act::DoubleClickValue: DoubleClick(g.vp(), ValuePoint(g.grid, g.pCheck)); break;
            case Act::Space:
                // Keys reach only the selected item, so the row is selected first.
                g.grid.SetCurSel(g.pCheck);
                Key(g.vp(), Qt::Key_Space, QStringLiteral(" "));
                break;
            case Act::Letter:
                g.grid.SetCurSel(g.pCheck);
                Key(g.vp(), Qt::Key_A, QStringLiteral("a"));
                break;
            }
            // Enabled with an odd count flips the value, e.g. 0 becomes 1 after a click in the
            // box; a disabled item never changes.
            const int expected = bEnabled && c.toggles % 2 ? 1 - before : before;
            EXPECT_EQ(g.pCheck->GetValue().toInt(), expected) << c.what << (bEnabled ? "" : " (disabled)");
            EXPECT_EQ(g.pCheck->GetValue().typeId(), QMetaType::Int) << c.what;
            EXPECT_TRUE(log.items.empty()) << c.what;  // toggles are never announced
            EXPECT_EQ(g.grid.GetInPlaceEditor(), nullptr) << c.what;
        }
    }
}

TEST(CheckBoxProp, EveryKeyIsTakenAndOnlySpaceToggles)
{
    // PushChar reports every character as taken, so no other key handling runs; only a space flips
    // the state, and two spaces give it back.
    CCheckBoxProp item(QStringLiteral("a"), false);
    EXPECT_TRUE(item.PushChar(QLatin1Char('x')));
    EXPECT_EQ(item.GetValue().toInt(), 0);
    EXPECT_TRUE(item.PushChar(QLatin1Char(' ')));
    EXPECT_EQ(item.GetValue().toInt(), 1);
    EXPECT_TRUE(item.PushChar(QLatin1Char(' ')));
    EXPECT_EQ(item.GetValue().toInt(), 0);
}

TEST(CheckBoxProp, BeforeTheFirstDrawingOnlyDoubleClicksToggle)
{
    // The grid is never drawn, so the check rect stays empty even after layout.
    CheckGrid g(false);
    ASSERT_TRUE(g.pCheck->GetCheckRect().isEmpty());
    g.grid.AdjustLayout();
    // One row height plus 5 pixels is where the box would be once drawn; a single click there does
    // nothing, while a double click toggles anywhere on the row.
    const QPoint where(g.grid.GetRowHeight() + 5, g.pCheck->GetRect().center().y());
    Click(g.vp(), where);
    EXPECT_EQ(g.pCheck->GetValue().toInt(), 0);
    DoubleClick(g.vp(), where);
    EXPECT_EQ(g.pCheck->GetValue().toInt(), 1);
}

TEST(CheckBoxProp, DrawsItsState)
{
    CheckGrid g;
    const QRect box = g.pCheck->GetCheckRect();
    // The grab image is in grid coordinates and the check rect in viewport coordinates, so the
    // rect is shifted by the viewport's offset.
    const QPoint origin = g.vp()->mapTo(&g.grid, QPoint(0, 0));
    const QImage off = g.grid.grab().toImage().copy(box.translated(origin));
    g.pCheck->SetValue(1);
    const QImage on = g.grid.grab().toImage().copy(box.translated(origin));
    EXPECT_NE(on, off);
    g.pCheck->SetValue(0);
    // Unchecking again gives exactly the pixels of the first drawing, so drawing depends on the
    // state alone.
    EXPECT_EQ(g.grid.grab().toImage().copy(box.translated(origin)), off);
}

TEST(CustomDlgProp, ButtonRunsTheDialogOnEveryClickAndKeepsItsText)
{
    CMFCPropertyGridCtrl grid;
    ChangeLog log(grid);
    int runs = 0;
    auto* pGroup = new CMFCPropertyGridProperty(QStringLiteral("触发"));
    // The dialog callback only counts runs, so each button click can be checked one by one.
    auto* pTrigger = new CCustomDlgProp(QStringLiteral("触发值"), QVariant(QStringLiteral("Click here")), [&] { ++runs; });
    pTrigger->AllowEdit(false);
    pGroup->AddSubItem(pTrigger);
    grid.AddProperty(pGroup);
    grid.resize(320, 200);
    grid.show();
    grid.grab();

    EXPECT_TRUE(pTrigger->HasButton());
    EXPECT_TRUE(pTrigger->GetDescription().isEmpty());
    // Without a description or data argument both stay at their empty and zero defaults.
    EXPECT_EQ(pTrigger->GetData(), 0u);
    Click(grid.viewport(), ButtonPoint(pTrigger));
    EXPECT_EQ(runs, 1);
    Click(grid.viewport(), ButtonPoint(pTrigger));
    EXPECT_EQ(runs, 2);
    // Running the dialog leaves the shown text as it was.
    EXPECT_EQ(pTrigger->GetValue().toString(), "Click here");
    // Not typeable: a click on the text opens no editor.
    Click(grid.viewport(), ValuePoint(grid, pTrigger));
    EXPECT_EQ(grid.GetInPlaceEditor(), nullptr);
    EXPECT_EQ(runs, 2);

    // Without a dialog set the button does nothing.
    pTrigger->SetDialog({});
    Click(grid.viewport(), ButtonPoint(pTrigger));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(pTrigger->GetValue().toString(), "Click here");
    // Neither button clicks nor dialog runs announce a property change.
    EXPECT_TRUE(log.items.empty());
}

TEST(CustomDlgProp, DialogMayRemoveTheItem)
{
    CMFCPropertyGridCtrl grid;
    auto* pGroup = new CMFCPropertyGridProperty(QStringLiteral("触发"));
    int runs = 0;
    auto* pTrigger = new CCustomDlgProp(QStringLiteral("触发值"), QVariant(QStringLiteral("Click here")), [&] {
        ++runs;
        // Removing every item from inside the callback tests that the click handling does not
        // touch the item once the dialog has returned.
        grid.RemoveAll();
    });
    pGroup->AddSubItem(pTrigger);
    grid.AddProperty(pGroup);
    grid.resize(320, 200);
    grid.show();
    grid.grab();
    Click(grid.viewport(), ButtonPoint(pTrigger));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(grid.GetPropertyCount(), 0);
    // Painting again after the removal must not reach the removed item.
    grid.grab();
}

TEST(PropertyWndComboBox, UserPicksReachTheScopePaneLater)
{
    auto pane = std::make_unique<QObject>();
    int modeChanges = 0;
    // One static target and callback serve every combo, whichever pane it sits in.
    CPropertyWndComboBox::SetModeChangedTarget(pane.get(), [&] { ++modeChanges; });

    // One combo in the scope pane, one in another pane.
    QWidget scopePane;
    QWidget editorPane;
    auto* modeCombo = new CPropertyWndComboBox(&scopePane);
    modeCombo->addItems({QStringLiteral("单次模式"), QStringLiteral("连续模式")});
    auto* editorCombo = new CPropertyWndComboBox(&editorPane);
    editorCombo->addItem(QStringLiteral("参数编辑器设置"));
    int ownSignals = 0;
    // SelChange is the combo's own signal, counted apart from the reports to the target.
    QObject::connect(modeCombo, &CPropertyWndComboBox::SelChange, [&] { ++ownSignals; });

    // A Down key is a user pick: the combo moves to index 1 and emits SelChange once.
    Key(modeCombo, Qt::Key_Down);
    EXPECT_EQ(modeCombo->currentIndex(), 1);
    EXPECT_EQ(ownSignals, 1);
    EXPECT_EQ(modeChanges, 0);  // posted, not called from inside the combo
    QCoreApplication::processEvents();
    EXPECT_EQ(modeChanges, 1);

    // Programmatic changes are not the user's.
    modeCombo->setCurrentIndex(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(modeChanges, 1);
    // A programmatic change emits no SelChange either.
    EXPECT_EQ(ownSignals, 1);

    // The other pane's combo reports to the scope pane as well.
    emit editorCombo->activated(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(modeChanges, 2);

    // Once the pane is gone nothing runs, also for a report already posted.
    Key(modeCombo, Qt::Key_Down);
    // The report for this key press is posted but not yet run when the target object is destroyed.
    pane.reset();
    QCoreApplication::processEvents();
    Key(modeCombo, Qt::Key_Up);
    QCoreApplication::processEvents();
    EXPECT_EQ(modeChanges, 2);
    // Clearing the static target keeps later tests from reporting to a callback whose captured
    // counters no longer exist.
    CPropertyWndComboBox::SetModeChangedTarget(nullptr, {});
}
