// The property grid: rows of groups and items, user edits announced and programmatic ones not,
// option lists, number ranges, enabled and shown state, keys, buttons, colours, the description
// area and the rendered look.
#include "platform/ui/propertygrid.h"
#include "common/propertygridinput.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace gridtest;

namespace {

// The grid most tests use: two groups as the scope pane builds them, plus a plain text item.
struct SampleGrid {
    // The item pointers below are handles to objects created with new in the constructor and
    // passed to the grid through AddSubItem and AddProperty; nothing in the tests deletes them
    // directly.
    CMFCPropertyGridCtrl grid;
    CMFCPropertyGridProperty* pGroup1 = nullptr;
    CMFCPropertyGridProperty* pEnable = nullptr;
    CMFCPropertyGridProperty* pItem = nullptr;
    CMFCPropertyGridColorProperty* pColor = nullptr;
    CMFCPropertyGridProperty* pShow = nullptr;
    CMFCPropertyGridProperty* pGroup2 = nullptr;
    CMFCPropertyGridProperty* pValue = nullptr;
    CMFCPropertyGridProperty* pStep = nullptr;
    CMFCPropertyGridProperty* pNote = nullptr;

    // Builds nine rows in a fixed order: group 1 with four items (data 11 to 14), then group 2
    // with three items (data 21 to 23). Tests that count rows, such as 5 * h for pValue, rely on
    // this order.
    SampleGrid()
    {
        grid.EnableHeaderCtrl(false);
        // The description area is switched on here so that the description and rendering tests
        // find it under the list.
        grid.EnableDescriptionArea();
        pGroup1 = new CMFCPropertyGridProperty(QStringLiteral("通道1"));
        // The fourth argument is the item data that FindItemByData searches. For example, 22 later
        // finds pStep.
        pEnable = new CMFCPropertyGridProperty(QStringLiteral("启动"), QVariant(true),
                                               QStringLiteral("通道1启动选择  True:启动  False:不启动"), 11);
        pItem = new CMFCPropertyGridProperty(QStringLiteral("项目"), QVariant(QStringLiteral("Speed Feedback")),
                                             QStringLiteral("示波器通道1监视的项目选择"), 12);
        // Four options. The starting value "Speed Feedback" is the third of them, so the list
        // editor opens with that entry current.
        for (const char* option : {"Position Reference", "Speed Reference", "Speed Feedback", "Iq Feedback"})
            pItem->AddOption(QString::fromLatin1(option));
        // AllowEdit(false) makes this a pick-only list. Its editor is a non-editable QComboBox,
        // and TextToVar accepts only option texts, as the pStep tests show.
        pItem->AllowEdit(false);
        // The yellow 255, 255, 0 is the exact pixel colour that the rendering test expects in the
        // swatch.
        pColor = new CMFCPropertyGridColorProperty(QStringLiteral("颜色"), QColor(255, 255, 0),
                                                   QStringLiteral("指定示波器通道1的曲线颜色"), 13);
        pShow = new CMFCPropertyGridProperty(QStringLiteral("显示"), QVariant(false),
                                             QStringLiteral("通道1曲线显示与否"), 14);
        pGroup1->AddSubItem(pEnable);
        pGroup1->AddSubItem(pItem);
        pGroup1->AddSubItem(pColor);
        pGroup1->AddSubItem(pShow);
        grid.AddProperty(pGroup1);

        pGroup2 = new CMFCPropertyGridProperty(QStringLiteral("在线调参"));
        pValue = new CMFCPropertyGridProperty(QStringLiteral("参数值"), QVariant(100), QStringLiteral("设定参数的值"), 21);
        // With the spin control on, the editor is a QSpinBox limited to -6000 to 6000. The range
        // test reads these limits back from the editor.
        pValue->EnableSpinControl(true, -6000, 6000);
        pStep = new CMFCPropertyGridProperty(QStringLiteral("索引间隔"), QVariant(QStringLiteral("1")),
                                             QStringLiteral("每帧数据包的索引增量"), 22);
        // Six options starting at "1". A double-click on the last one, "10", wraps back to "1".
        for (const char* option : {"1", "2", "3", "4", "5", "10"})
            pStep->AddOption(QString::fromLatin1(option));
        pStep->AllowEdit(false);
        // A text item with no options and no spin control, so its in-place editor is a plain
        // QLineEdit.
        pNote = new CMFCPropertyGridProperty(QStringLiteral("备注"), QVariant(QStringLiteral("abc")),
                                             QStringLiteral("自由文本"), 23);
        pGroup2->AddSubItem(pValue);
        pGroup2->AddSubItem(pStep);
        pGroup2->AddSubItem(pNote);
        grid.AddProperty(pGroup2);

        // The widget is given a size and shown before processing and grabbing, so that every
        // GetRect the tests read is already laid out.
        grid.resize(360, 420);
        grid.show();
        QCoreApplication::processEvents();  // the list shows or hides its scroll bar
        grid.grab();                        // lays out and draws once
    }

    // Every click and key target used by the tests is this viewport, and the item rects from
    // GetRect are in its coordinates.
    QWidget* vp() const { return grid.viewport(); }
};

// Finds the text field of any editor kind: a QLineEdit editor itself, otherwise the first
// QLineEdit child, such as the one inside a QSpinBox or an editable QComboBox.
QLineEdit* EditorLine(QWidget* editor)
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        return edit;
    // Returns null for a null editor or for an editor with no QLineEdit child.
    return editor ? editor->findChild<QLineEdit*>() : nullptr;
}

// Types text into the open editor and presses Enter there.
void TypeAndEnter(CMFCPropertyGridCtrl& grid, const QString& text)
{
    // An ASSERT failure inside a void helper returns only from this helper; the calling test keeps
    // running after the failure is recorded.
    QWidget* editor = grid.GetInPlaceEditor();
    ASSERT_NE(editor, nullptr);
    QLineEdit* line = EditorLine(editor);
    ASSERT_NE(line, nullptr);
    // setText places the text without any per-keystroke validation, so out-of-range or non-numeric
    // text still reaches the commit on Return. The range tests need this to check refusal.
    line->setText(text);
    Key(line, Qt::Key_Return, QStringLiteral("\r"));
}

} // namespace

// Checks the tree structure, row geometry, hit testing and refusal of re-insertion on the sample
// grid.
TEST(PropertyGrid, BuildsGroupsAndItemsInRowOrder)
{
    SampleGrid s;
    CMFCPropertyGridCtrl& grid = s.grid;
    // GetPropertyCount counts only top-level entries: two groups, not the nine rows.
    ASSERT_EQ(grid.GetPropertyCount(), 2);
    EXPECT_EQ(grid.GetProperty(0), s.pGroup1);
    EXPECT_EQ(grid.GetProperty(1), s.pGroup2);
    // An index past the end gives null rather than failing.
    EXPECT_EQ(grid.GetProperty(2), nullptr);
    EXPECT_TRUE(s.pGroup1->IsGroup());
    EXPECT_FALSE(s.pEnable->IsGroup());
    EXPECT_EQ(s.pGroup1->GetSubItemsCount(), 4);
    EXPECT_EQ(s.pGroup1->GetSubItem(2), s.pColor);
    EXPECT_EQ(s.pColor->GetParent(), s.pGroup1);
    EXPECT_EQ(s.pColor->GetGridCtrl(), &grid);
    EXPECT_EQ(grid.FindItemByData(22), s.pStep);
    // With false as the second argument, an item nested inside a group is not found, so 22 gives
    // null here while the default search finds pStep.
    EXPECT_EQ(grid.FindItemByData(22, false), nullptr);
    EXPECT_EQ(grid.FindItemByData(99), nullptr);

    // One row each, in order, the groups over the full width.
    const std::vector<CMFCPropertyGridProperty*> order = {s.pGroup1, s.pEnable, s.pItem, s.pColor, s.pShow,
                                                          s.pGroup2, s.pValue, s.pStep, s.pNote};
    // Rows are stacked with no gaps. For example, pStep at index 7 must start at 7 * h and fill
    // the whole viewport width.
    const int h = grid.GetRowHeight();
    for (size_t i = 0; i < order.size(); ++i) {
        const QRect r = order[i]->GetRect();
        EXPECT_EQ(r.top(), static_cast<int>(i) * h) << i;
        EXPECT_EQ(r.height(), h) << i;
        EXPECT_EQ(r.width(), s.vp()->width()) << i;
        EXPECT_EQ(grid.HitTest(r.center()), order[i]) << i;
    }
    // A point five pixels below the last row hits no item.
    EXPECT_EQ(grid.HitTest(QPoint(5, static_cast<int>(order.size()) * h + 5)), nullptr);

    // An item already placed is not taken twice.
    EXPECT_EQ(grid.AddProperty(s.pEnable), -1);
    // Re-adding an item that is already in place fails: AddProperty returned -1 just above,
    // AddSubItem returns false for an item owned by another group and for a group added into
    // itself, and the child count stays at four.
    EXPECT_FALSE(s.pGroup2->AddSubItem(s.pEnable));
    EXPECT_FALSE(s.pGroup1->AddSubItem(s.pGroup1));
    EXPECT_EQ(s.pGroup1->GetSubItemsCount(), 4);
}

TEST(PropertyGrid, OptionListAccessors)
{
    // A standalone item with no grid, so only the option-list bookkeeping is involved.
    CMFCPropertyGridProperty item(QStringLiteral("冗余度"), QVariant(QStringLiteral("50")));
    EXPECT_TRUE(item.AddOption(QStringLiteral("1")));
    EXPECT_TRUE(item.AddOption(QStringLiteral("50")));
    // A duplicate option is refused by default. Passing false as the second argument allows it,
    // which gives three entries: "1", "50", "50".
    EXPECT_FALSE(item.AddOption(QStringLiteral("50")));
    EXPECT_TRUE(item.AddOption(QStringLiteral("50"), false));
    EXPECT_EQ(item.GetOptionCount(), 3);
    EXPECT_EQ(item.GetOption(1), "50");
    // Indexes below zero or at the count return an empty QString instead of failing.
    EXPECT_EQ(item.GetOption(-1), QString());
    EXPECT_EQ(item.GetOption(3), QString());
    item.RemoveAllOptions();
    EXPECT_EQ(item.GetOptionCount(), 0);
}

TEST(PropertyGrid, UserEditIsAnnouncedAndSetValueIsNot)
{
    SampleGrid s;
    // log.items lists, in order, the items the grid announced through its change notification. The
    // tests compare its size and entries.
    ChangeLog log(s.grid);

    // Values set from code are stored and converted but never announced, so the log stays empty.
    s.pNote->SetValue(QStringLiteral("程序设定"));
    s.pValue->SetValue(7);
    EXPECT_EQ(s.pNote->GetValue().toString(), "程序设定");
    EXPECT_EQ(s.pValue->GetValue().toInt(), 7);
    EXPECT_TRUE(log.items.empty());

    // A click into the value cell opens a line editor there; Enter takes the text.
    Click(s.vp(), ValuePoint(s.grid, s.pNote));
    // The click on the value cell opened a QLineEdit. It holds the current text, sits inside the
    // item's row, and lies right of the name column.
    QWidget* editor = s.grid.GetInPlaceEditor();
    ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr);
    EXPECT_EQ(s.grid.GetEditedProperty(), s.pNote);
    EXPECT_EQ(qobject_cast<QLineEdit*>(editor)->text(), "程序设定");
    EXPECT_TRUE(s.pNote->GetRect().contains(editor->geometry().center()));
    EXPECT_GE(editor->geometry().left(), s.grid.GetLeftColumnWidth());
    TypeAndEnter(s.grid, QStringLiteral("用户输入"));
    EXPECT_EQ(s.grid.GetInPlaceEditor(), nullptr);
    EXPECT_EQ(s.pNote->GetValue().toString(), "用户输入");
    ASSERT_EQ(log.items.size(), 1u);
    EXPECT_EQ(log.items[0], s.pNote);

    // Committing the same text is no change.
    ASSERT_TRUE(s.grid.EditItem(s.pNote));
    // Committing text equal to the stored value is no change and adds nothing to the log.
    TypeAndEnter(s.grid, QStringLiteral("用户输入"));
    EXPECT_EQ(log.items.size(), 1u);

    // Escape drops the typed text.
    ASSERT_TRUE(s.grid.EditItem(s.pNote));
    // Escape closes the editor and discards the typed text, leaving the value committed earlier.
    EditorLine(s.grid.GetInPlaceEditor())->setText(QStringLiteral("作废"));
    Key(EditorLine(s.grid.GetInPlaceEditor()), Qt::Key_Escape);
    EXPECT_EQ(s.grid.GetInPlaceEditor(), nullptr);
    EXPECT_EQ(s.pNote->GetValue().toString(), "用户输入");
    EXPECT_EQ(log.items.size(), 1u);
}

// A SetValue from code while an editor is open closes that editor, drops its typed text and
// announces nothing.
TEST(PropertyGrid, SetValueWhileEditingDropsTheEditor)
{
    SampleGrid s;
    ChangeLog log(s.grid);
    ASSERT_TRUE(s.grid.EditItem(s.pNote));
    EditorLine(s.grid.GetInPlaceEditor())->setText(QStringLiteral("typed"));
    s.pNote->SetValue(QStringLiteral("from code"));
    EXPECT_EQ(s.grid.GetInPlaceEditor(), nullptr);
    EXPECT_EQ(s.pNote->GetValue().toString(), "from code");
    EXPECT_TRUE(log.items.empty());
}

// SetValue converts the new value to the item's existing type: "42" becomes int 42 in an int item,
// and 17 becomes "17" in a text item.
TEST(PropertyGrid, SetValueKeepsTheItemsType)
{
    CMFCPropertyGridProperty number(QStringLiteral("n"), QVariant(5));
    number.SetValue(QStringLiteral("42"));
    EXPECT_EQ(number.GetValue().typeId(), QMetaType::Int);
    EXPECT_EQ(number.GetValue().toInt(), 42);
    CMFCPropertyGridProperty text(QStringLiteral("t"), QVariant(QStringLiteral("x")));
    text.SetValue(17);
    EXPECT_EQ(text.GetValue().typeId(), QMetaType::QString);
    EXPECT_EQ(text.GetValue().toString(), "17");
}

// A pick-only list refuses any text that is not an option: "7" and free text both fail, while "10"
// converts.
TEST(PropertyGrid, PickOnlyListRefusesFreeText)
{
    SampleGrid s;
    ChangeLog log(s.grid);

    QVariant v;
    EXPECT_FALSE(s.pStep->TextToVar(QStringLiteral("7"), v));
    EXPECT_FALSE(s.pStep->TextToVar(QStringLiteral("自由"), v));
    EXPECT_TRUE(s.pStep->TextToVar(QStringLiteral("10"), v));
    EXPECT_EQ(v.toString(), "10");

    // The editor is a list to pick from, not a text field.
    Click(s.vp(), ValuePoint(s.grid, s.pStep));
    // The editor opens with "1" current, which is the stored value.
    auto* combo = qobject_cast<QComboBox*>(s.grid.GetInPlaceEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->count(), 6);
    EXPECT_EQ(combo->currentText(), "1");

    // Typing a letter that starts no option picks nothing.
    Key(combo, 0, QStringLiteral("x"));
    // A key event with key code 0 carries only the text "x". No option starts with x, so the
    // keyboard search picks nothing and the value stays "1".
    EXPECT_EQ(s.pStep->GetValue().toString(), "1");
    EXPECT_TRUE(log.items.empty());

    Key(combo, Qt::Key_Escape);
    EXPECT_EQ(s.grid.GetInPlaceEditor(), nullptr);

    // Picking an option (keyboard search) takes it at once.
    ASSERT_TRUE(s.grid.EditItem(s.pStep));
    combo = qobject_cast<QComboBox*>(s.grid.GetInPlaceEditor());
    ASSERT_NE(combo, nullptr);
    // "4" matches an option. On a pick-only list, the search pick commits at once, closes the
    // editor and is announced.
    Key(combo, 0, QStringLiteral("4"));
    EXPECT_EQ(s.grid.GetInPlaceEditor(), nullptr);
    EXPECT_EQ(s.pStep->GetValue().toString(), "4");
    ASSERT_EQ(log.items.size(), 1u);
    EXPECT_EQ(log.items[0], s.pStep);
}

// A stored value that is not among the options is still displayed and kept.
TEST(PropertyGrid, StoredTextOutsideTheListIsShownAndKept)
{
    SampleGrid s;
    ChangeLog log(s.grid);
    s.pItem->SetValue(QStringLiteral("Iu Wide Range"));
    EXPECT_EQ(s.pItem->FormatProperty(), "Iu Wide Range");
    ASSERT_TRUE(s.grid.EditItem(s.pItem));
    auto* combo = qobject_cast<QComboBox*>(s.grid.GetInPlaceEditor());
    ASSERT_NE(combo, nullptr);
    // No entry matches the stored text, so the combo has no current entry (-1). The Enter below
    // therefore commits nothing.
    EXPECT_EQ(combo->currentIndex(), -1);
    // Enter without a pick leaves the stored text alone.
    Key(combo, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(s.grid.GetInPlaceEditor(), nullptr);
    EXPECT_EQ(s.pItem->GetValue().toString(), "Iu Wide Range");
    EXPECT_TRUE(log.items.empty());
}

// Allowing edit turns the list into an editable QComboBox whose line edit accepts text outside the
// options, such as "7".
TEST(PropertyGrid, EditableListTakesFreeText)
{
    SampleGrid s;
    ChangeLog log(s.grid);
    s.pStep->AllowEdit(true);
    ASSERT_TRUE(s.grid.EditItem(s.pStep));
    auto* combo = qobject_cast<QComboBox*>(s.grid.GetInPlaceEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->isEditable());
    TypeAndEnter(s.grid, QStringLiteral("7"));
    EXPECT_EQ(s.pStep->GetValue().toString(), "7");
    EXPECT_EQ(log.items.size(), 1u);
}

TEST(PropertyGrid, NumberEntryOutsideItsRangeIsRefused)
{
    struct Case {
        const char* text;
        bool accepted;
        int value;
    };
    // The bounds ±6000 are inclusive. The refused cases cover one past each bound, larger numbers,
    // trailing letters and empty text. Surrounding spaces and a leading plus sign are accepted.
    const Case cases[] = {
        {"6000", true, 6000},  {"-6000", true, -6000}, {"6001", false, 0}, {"-6001", false, 0},
        {"7000", false, 0},    {"65636", false, 0},    {"12abc", false, 0}, {"", false, 0},
        {" 42 ", true, 42},    {"+8", true, 8},
    };
    for (const Case& c : cases) {
        // A fresh grid for each case, so every case starts at the value 100 with an empty log.
        SampleGrid s;
        ChangeLog log(s.grid);
        ASSERT_TRUE(s.grid.EditItem(s.pValue));
        auto* spin = qobject_cast<QSpinBox*>(s.grid.GetInPlaceEditor());
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->minimum(), -6000);
        EXPECT_EQ(spin->maximum(), 6000);
        // Refused text leaves the editor open, so the else branch has to close it itself.
        TypeAndEnter(s.grid, QString::fromLatin1(c.text));
        if (c.accepted) {
            EXPECT_EQ(s.grid.GetInPlaceEditor(), nullptr) << c.text;
            EXPECT_EQ(s.pValue->GetValue().toInt(), c.value) << c.text;
            EXPECT_EQ(log.items.size(), 1u) << c.text;
        } else {
            // Refused: the value stays, nothing is announced, the edit stays open for a fix.
            EXPECT_EQ(s.pValue->GetValue().toInt(), 100) << c.text;
            EXPECT_TRUE(log.items.empty()) << c.text;
            EXPECT_NE(s.grid.GetInPlaceEditor(), nullptr) << c.text;
            // EndEditItem(false) cancels the edit, so a refused entry never reaches the value.
            s.grid.EndEditItem(false);
            EXPECT_EQ(s.grid.GetInPlaceEditor(), nullptr);
        }
    }
}

TEST(PropertyGrid, PlainIntegerEntryMustBeANumberOfItsType)
{
    // An int item without a spin control accepts any text that parses as an int. 2147483647 is the
    // largest int and passes, 2147483648 is one past it and fails, and decimals and letters fail.
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {{"-5", true}, {"2147483647", true}, {"2147483648", false}, {"1.5", false}, {"abc", false}};
    for (const auto& c : cases) {
        CMFCPropertyGridProperty item(QStringLiteral("n"), QVariant(3));
        QVariant v;
        EXPECT_EQ(item.TextToVar(QString::fromLatin1(c.text), v), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(v.typeId(), QMetaType::Int) << c.text;
            // The accepted value converts back to the same text, so "-5" stays "-5".
            EXPECT_EQ(v.toString(), QString::fromLatin1(c.text)) << c.text;
        }
    }
}

TEST(PropertyGrid, DisabledItemTakesNoInput)
{
    SampleGrid s;
    ChangeLog log(s.grid);
    // Covers the three editor kinds: a text line, a bool list and a pick-only list. Each route in
    // is tried while the item is disabled: EditItem, a value click, a name double-click (which
    // would otherwise flip or step the value), Enter and a typed character.
    for (CMFCPropertyGridProperty* p : {s.pNote, s.pShow, s.pStep}) {
        const QVariant before = p->GetValue();
        p->Enable(false);
        EXPECT_FALSE(p->IsEnabled());
        EXPECT_FALSE(s.grid.EditItem(p));
        Click(s.vp(), ValuePoint(s.grid, p));
        EXPECT_EQ(s.grid.GetInPlaceEditor(), nullptr);
        DoubleClick(s.vp(), NamePoint(s.grid, p));
        s.grid.SetCurSel(p);
        Key(s.vp(), Qt::Key_Return, QStringLiteral("\r"));
        Key(s.vp(), Qt::Key_1, QStringLiteral("1"));
        EXPECT_EQ(s.grid.GetInPlaceEditor(), nullptr);
        EXPECT_EQ(p->GetValue(), before);
        // Re-enabling makes the item editable again. EndEditItem(false) closes that editor before
        // the next item is tried.
        p->Enable(true);
        EXPECT_TRUE(s.grid.EditItem(p));
        s.grid.EndEditItem(false);
    }
    EXPECT_TRUE(log.items.empty());

    // Disabling an item under edit ends the edit without taking the text.
    ASSERT_TRUE(s.grid.EditItem(s.pNote));
    EditorLine(s.grid.GetInPlaceEditor())->setText(QStringLiteral("typed"));
    // Disabling the item under edit closes its editor without committing "typed".
    s.pNote->Enable(false);
    EXPECT_EQ(s.grid.GetInPlaceEditor(), nullptr);
    EXPECT_EQ(s.pNote->GetValue().toString(), "abc");
    EXPECT_TRUE(log.items.empty());
}

// Hidden items and collapsed children get empty rects, and the rows below them move up.
TEST(PropertyGrid, HiddenItemsAndCollapsedGroupsHaveNoRows)
{
    SampleGrid s;
    const int h = s.grid.GetRowHeight();
    const QRect colorRow = s.pColor->GetRect();

    // Hiding pColor frees its row, so pShow takes over the same top position and the same hit
    // point.
    s.pColor->Show(false);
    EXPECT_FALSE(s.pColor->IsVisible());
    EXPECT_TRUE(s.pColor->GetRect().isEmpty());
    EXPECT_EQ(s.grid.HitTest(colorRow.center()), s.pShow);  // the next row moved up
    EXPECT_EQ(s.pShow->GetRect().top(), colorRow.top());
    EXPECT_FALSE(s.grid.EditItem(s.pColor));

    // Arrow keys step over it.
    s.grid.SetCurSel(s.pItem);
    // Down from pItem skips the hidden pColor and lands on pShow.
    Key(s.vp(), Qt::Key_Down);
    EXPECT_EQ(s.grid.GetCurSel(), s.pShow);

    // A hidden group takes its items along; a selected item hands the selection to its group.
    s.grid.SetCurSel(s.pValue);
    // The selected pValue lies inside the group being hidden, and the group row is hidden too, so
    // the selection ends up empty.
    s.pGroup2->Show(false);
    EXPECT_TRUE(s.pValue->GetRect().isEmpty());
    EXPECT_TRUE(s.pNote->GetRect().isEmpty());
    EXPECT_EQ(s.grid.GetCurSel(), nullptr);
    s.pGroup2->Show(true);
    // pColor is still hidden, so group 1 shows four rows (0 to 3). pGroup2 then sits at 4 * h and
    // pValue at 5 * h.
    EXPECT_EQ(s.pValue->GetRect().top(), 5 * h);

    s.pColor->Show(true);
    // Showing pColor again restores exactly its old rect.
    EXPECT_EQ(s.pColor->GetRect(), colorRow);

    // Collapsing a group hides its items; the selection moves up to the group.
    s.grid.SetCurSel(s.pShow);
    // Collapsing moves the selection from pShow up to its group. Only the group 1 row stays above
    // pGroup2, which therefore starts at h.
    s.pGroup1->Expand(false);
    EXPECT_FALSE(s.pGroup1->IsExpanded());
    EXPECT_TRUE(s.pShow->GetRect().isEmpty());
    EXPECT_EQ(s.grid.GetCurSel(), s.pGroup1);
    EXPECT_EQ(s.pGroup2->GetRect().top(), h);
    // A click on the group's expand box opens it again.
    Click(s.vp(), QPoint(h / 2, s.pGroup1->GetRect().center().y()));
    // The click at x = h / 2 lands in the square expand box at the left of the group row, one row
    // height wide.
    EXPECT_TRUE(s.pGroup1->IsExpanded());
    EXPECT_FALSE(s.pShow->GetRect().isEmpty());
    // So does a double-click on its caption, twice.
    DoubleClick(s.vp(), NamePoint(s.grid, s.pGroup1));
    EXPECT_FALSE(s.pGroup1->IsExpanded());
    DoubleClick(s.vp(), NamePoint(s.grid, s.pGroup1));
    EXPECT_TRUE(s.pGroup1->IsExpanded());
}

// Down and Up follow the visible row order, including group rows. End goes to the last row, pNote,
// and Home goes to the first, pGroup1.
TEST(PropertyGrid, KeysMoveSelectionAndEdit)
{
    SampleGrid s;
    ChangeLog log(s.grid);
    s.grid.SetCurSel(s.pGroup1);
    Key(s.vp(), Qt::Key_Down);
    EXPECT_EQ(s.grid.GetCurSel(), s.pEnable);
    Key(s.vp(), Qt::Key_Down);
    Key(s.vp(), Qt::Key_Down);
    EXPECT_EQ(s.grid.GetCurSel(), s.pColor);
    Key(s.vp(), Qt::Key_Up);
    EXPECT_EQ(s.grid.GetCurSel(), s.pItem);
    Key(s.vp(), Qt::Key_End);
    EXPECT_EQ(s.grid.GetCurSel(), s.pNote);
    Key(s.vp(), Qt::Key_Home);
    EXPECT_EQ(s.grid.GetCurSel(), s.pGroup1);

    // Left folds a group, Right opens it.
    Key(s.vp(), Qt::Key_Left);
    EXPECT_FALSE(s.pGroup1->IsExpanded());
    Key(s.vp(), Qt::Key_Right);
    EXPECT_TRUE(s.pGroup1->IsExpanded());
    // Left on an item goes to its group.
    s.grid.SetCurSel(s.pShow);
    Key(s.vp(), Qt::Key_Left);
    EXPECT_EQ(s.grid.GetCurSel(), s.pGroup1);

    // Tab steps over group rows to the next item.
    s.grid.SetCurSel(s.pShow);
    // Tab from pShow passes over the pGroup2 row to pValue, and Backtab goes back.
    Key(s.vp(), Qt::Key_Tab, QStringLiteral("\t"));
    EXPECT_EQ(s.grid.GetCurSel(), s.pValue);
    Key(s.vp(), Qt::Key_Backtab, {}, Qt::ShiftModifier);
    EXPECT_EQ(s.grid.GetCurSel(), s.pShow);

    // Enter opens the editor; Tab there takes the text and edits the next item.
    s.grid.SetCurSel(s.pValue);
    Key(s.vp(), Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_NE(qobject_cast<QSpinBox*>(s.grid.GetInPlaceEditor()), nullptr);
    QLineEdit* line = EditorLine(s.grid.GetInPlaceEditor());
    line->setText(QStringLiteral("-42"));
    // Tab in an open editor commits -42, announces it, and then opens the editor of the next item,
    // pStep.
    Key(line, Qt::Key_Tab, QStringLiteral("\t"));
    EXPECT_EQ(s.pValue->GetValue().toInt(), -42);
    ASSERT_EQ(log.items.size(), 1u);
    EXPECT_EQ(log.items[0], s.pValue);
    EXPECT_EQ(s.grid.GetCurSel(), s.pStep);
    EXPECT_EQ(s.grid.GetEditedProperty(), s.pStep);
    // Down in a list editor moves on without changing the pick.
    Key(s.grid.GetInPlaceEditor(), Qt::Key_Down);
    EXPECT_EQ(s.grid.GetCurSel(), s.pNote);
    EXPECT_EQ(s.pStep->GetValue().toString(), "1");
    EXPECT_EQ(log.items.size(), 1u);

    // A typed character starts the edit with it.
    Key(s.vp(), Qt::Key_Z, QStringLiteral("z"));
    // A printable key on a selected text row opens the editor with that character as its text.
    ASSERT_NE(EditorLine(s.grid.GetInPlaceEditor()), nullptr);
    EXPECT_EQ(EditorLine(s.grid.GetInPlaceEditor())->text(), "z");
    // Key_Enter commits just as Key_Return does.
    Key(EditorLine(s.grid.GetInPlaceEditor()), Qt::Key_Enter, QStringLiteral("\r"));
    EXPECT_EQ(s.pNote->GetValue().toString(), "z");
    EXPECT_EQ(log.items.size(), 2u);
}

// Bool items show two labels, "True" then "False" by default; a true value opens at index 0.
TEST(PropertyGrid, BoolItemPicksFromItsLabelsAndFlipsOnDoubleClick)
{
    SampleGrid s;
    ChangeLog log(s.grid);
    EXPECT_EQ(s.pEnable->FormatProperty(), "True");
    ASSERT_TRUE(s.grid.EditItem(s.pEnable));
    auto* combo = qobject_cast<QComboBox*>(s.grid.GetInPlaceEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), "True");
    EXPECT_EQ(combo->itemText(1), "False");
    EXPECT_EQ(combo->currentIndex(), 0);
    s.grid.EndEditItem(false);

    // A double-click on the name flips the bool, keeps the Bool type and announces each flip.
    DoubleClick(s.vp(), NamePoint(s.grid, s.pEnable));
    EXPECT_FALSE(s.pEnable->GetValue().toBool());
    EXPECT_EQ(s.pEnable->GetValue().typeId(), QMetaType::Bool);
    ASSERT_EQ(log.items.size(), 1u);
    DoubleClick(s.vp(), NamePoint(s.grid, s.pEnable));
    EXPECT_TRUE(s.pEnable->GetValue().toBool());
    EXPECT_EQ(log.items.size(), 2u);

    // A double-click on a pick-only list steps to the next option, wrapping round.
    s.pStep->SetValue(QStringLiteral("10"));
    // "10" is the last of six options, so the step wraps to the first, "1".
    DoubleClick(s.vp(), NamePoint(s.grid, s.pStep));
    EXPECT_EQ(s.pStep->GetValue().toString(), "1");
    EXPECT_EQ(log.items.size(), 3u);

    QVariant v;
    // Bool text must match a label exactly, so "TRUE" is refused.
    EXPECT_FALSE(s.pEnable->TextToVar(QStringLiteral("TRUE"), v));
    // SetBoolLabels replaces both the displayed labels and the accepted texts. The first label
    // stands for true and the second for false.
    s.grid.SetBoolLabels(QStringLiteral("是"), QStringLiteral("否"));
    EXPECT_EQ(s.pEnable->FormatProperty(), "是");
    EXPECT_TRUE(s.pEnable->TextToVar(QStringLiteral("否"), v));
    EXPECT_FALSE(v.toBool());
}

namespace {

// An item with a button that counts its clicks.
class CountingButtonProp : public CMFCPropertyGridProperty {
public:
    using CMFCPropertyGridProperty::CMFCPropertyGridProperty;
    // Returning true gives the item a button; clicks on it go to OnClickButton.
    bool HasButton() const override { return true; }
    // The point received is compared below with the click point, so it is in viewport coordinates.
    void OnClickButton(const QPoint& pt) override
    {
        ++clicks;
        lastPoint = pt;
    }
    int clicks = 0;
    QPoint lastPoint;
};

class FixedColorProp : public CMFCPropertyGridColorProperty {
public:
    using CMFCPropertyGridColorProperty::CMFCPropertyGridColorProperty;
    // Counts each request and treats an invalid answer as a cancelled pick, returning false and
    // leaving colorResult alone.
    bool ChooseColor(QColor& colorResult) override
    {
        ++asked;
        if (!answer.isValid())
            return false;
        colorResult = answer;
        return true;
    }
    QColor answer;
    int asked = 0;
};

} // namespace

// A click on the button, or Enter on the selected row, calls OnClickButton once each. A click on
// the value cell does neither, and a disabled item ignores its button.
TEST(PropertyGrid, ButtonItemCallsOnClickButtonForEveryClick)
{
    CMFCPropertyGridCtrl grid;
    ChangeLog log(grid);
    auto* pGroup = new CMFCPropertyGridProperty(QStringLiteral("触发"));
    auto* pButton = new CountingButtonProp(QStringLiteral("触发值"), QVariant(QStringLiteral("Click here")));
    pButton->AllowEdit(false);
    pGroup->AddSubItem(pButton);
    grid.AddProperty(pGroup);
    grid.resize(300, 200);
    grid.show();
    grid.grab();

    // ButtonPoint locates the button inside the row after the grab has laid the grid out.
    const QPoint button = ButtonPoint(pButton);
    Click(grid.viewport(), button);
    Click(grid.viewport(), button);
    EXPECT_EQ(pButton->clicks, 2);
    EXPECT_EQ(pButton->lastPoint, button);
    // Enter on the selected item presses the button too; a click beside it opens nothing.
    Key(grid.viewport(), Qt::Key_Return, QStringLiteral("\r"));
    // Enter on the row selected by the earlier clicks presses the button as well.
    EXPECT_EQ(pButton->clicks, 3);
    // The item is not editable and has no options, so a value click opens no editor.
    Click(grid.viewport(), ValuePoint(grid, pButton));
    EXPECT_EQ(grid.GetInPlaceEditor(), nullptr);
    EXPECT_EQ(pButton->clicks, 3);
    // Disabled: no call.
    pButton->Enable(false);
    // Disabled, the item ignores clicks on its button and its value stays unchanged.
    Click(grid.viewport(), button);
    EXPECT_EQ(pButton->clicks, 3);
    EXPECT_EQ(pButton->GetValue().toString(), "Click here");
    EXPECT_TRUE(log.items.empty());
}

TEST(PropertyGrid, ColorItemAnnouncesAPickedColour)
{
    CMFCPropertyGridCtrl grid;
    ChangeLog log(grid);
    auto* pGroup = new CMFCPropertyGridProperty(QStringLiteral("通道2"));
    auto* pColor = new FixedColorProp(QStringLiteral("颜色"), QColor(0, 128, 255));
    // Both extra colour-picker buttons are enabled here; only the automatic colour is read back
    // below.
    pColor->EnableOtherButton(QStringLiteral("Other..."));
    pColor->EnableAutomaticButton(QStringLiteral("Default"), QColor(240, 240, 240));
    pGroup->AddSubItem(pColor);
    grid.AddProperty(pGroup);
    grid.resize(300, 200);
    grid.show();
    grid.grab();

    // A colour is displayed as "r, g, b", but no text converts back and the item cannot be typed
    // into.
    EXPECT_EQ(pColor->FormatProperty(), "0, 128, 255");
    EXPECT_EQ(pColor->GetAutomaticColor(), QColor(240, 240, 240));
    QVariant v;
    EXPECT_FALSE(pColor->TextToVar(QStringLiteral("1, 2, 3"), v));
    EXPECT_FALSE(grid.EditItem(pColor));  // not typeable

    // The button asks ChooseColor. A valid answer becomes the colour and is announced once.
    pColor->answer = QColor(255, 0, 0);
    Click(grid.viewport(), ButtonPoint(pColor));
    EXPECT_EQ(pColor->asked, 1);
    EXPECT_EQ(pColor->GetColor(), QColor(255, 0, 0));
    ASSERT_EQ(log.items.size(), 1u);
    EXPECT_EQ(log.items[0], pColor);
    // The same colour again, or a cancelled pick, is no change.
    Click(grid.viewport(), ButtonPoint(pColor));
    pColor->answer = QColor();
    Click(grid.viewport(), ButtonPoint(pColor));
    // Three calls in all: the same red again and a cancelled pick both leave the colour and the
    // log unchanged.
    EXPECT_EQ(pColor->asked, 3);
    EXPECT_EQ(pColor->GetColor(), QColor(255, 0, 0));
    EXPECT_EQ(log.items.size(), 1u);
    // From code: no announcement.
    pColor->SetColor(QColor(1, 2, 3));
    // SetColor from code changes the colour without an announcement.
    EXPECT_EQ(pColor->GetColor(), QColor(1, 2, 3));
    EXPECT_EQ(log.items.size(), 1u);
}

// The change handler runs only after the editor is closed. Emptying the grid inside it must leave
// no selection, no editor and no items, and painting, clicking and keys afterwards must all work
// on the empty grid.
TEST(PropertyGrid, ChangeHandlerMayEmptyTheGrid)
{
    SampleGrid s;
    int calls = 0;
    // Using the grid as the context object ties the connection to the grid's lifetime.
    QObject::connect(&s.grid, &CMFCPropertyGridCtrl::PropertyChanged, &s.grid, [&](CMFCPropertyGridProperty* p) {
        ++calls;
        // The edit is over when the handler runs (it may show a box or rebuild the grid).
        EXPECT_EQ(s.grid.GetInPlaceEditor(), nullptr);
        EXPECT_EQ(p->GetValue().toString(), "neu");
        s.grid.RemoveAll();
    });
    ASSERT_TRUE(s.grid.EditItem(s.pNote));
    TypeAndEnter(s.grid, QStringLiteral("neu"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(s.grid.GetPropertyCount(), 0);
    EXPECT_EQ(s.grid.GetCurSel(), nullptr);
    EXPECT_EQ(s.grid.GetInPlaceEditor(), nullptr);
    // Painting, clicking and a key on the now-empty grid must run without reaching the removed
    // items.
    s.grid.grab();
    Click(s.vp(), QPoint(10, 10));
    Key(s.vp(), Qt::Key_Down);
}

// Deleting a group whose child is being edited closes the editor, clears the selection and removes
// the group's data from FindItemByData.
TEST(PropertyGrid, DeletingItemsClearsSelectionAndEdit)
{
    SampleGrid s;
    ASSERT_TRUE(s.grid.EditItem(s.pNote));
    CMFCPropertyGridProperty* pGroup = s.pGroup2;
    EXPECT_TRUE(s.grid.DeleteProperty(pGroup));
    // DeleteProperty takes the pointer variable by reference and sets it to null on success;
    // s.pGroup2 itself is not touched.
    EXPECT_EQ(pGroup, nullptr);
    EXPECT_EQ(s.grid.GetPropertyCount(), 1);
    EXPECT_EQ(s.grid.GetInPlaceEditor(), nullptr);
    EXPECT_EQ(s.grid.GetCurSel(), nullptr);
    EXPECT_EQ(s.grid.FindItemByData(22), nullptr);

    // Deleting the selected item clears the selection and closes the gap: pShow moves up to row 3
    // (group, pEnable, pItem, pShow).
    s.grid.SetCurSel(s.pColor);
    CMFCPropertyGridProperty* pColor = s.pColor;
    EXPECT_TRUE(s.grid.DeleteProperty(pColor));
    EXPECT_EQ(s.grid.GetCurSel(), nullptr);
    EXPECT_EQ(s.pGroup1->GetSubItemsCount(), 3);
    EXPECT_EQ(s.pShow->GetRect().top(), 3 * s.grid.GetRowHeight());
    s.grid.grab();
}

// With modification tracking on, a committed change marks the item and keeps the value it had
// before as the original.
TEST(PropertyGrid, ModifiedValuesAreTracked)
{
    SampleGrid s;
    s.grid.MarkModifiedProperties();
    EXPECT_FALSE(s.pNote->IsModified());
    ASSERT_TRUE(s.grid.EditItem(s.pNote));
    TypeAndEnter(s.grid, QStringLiteral("changed"));
    EXPECT_TRUE(s.pNote->IsModified());
    EXPECT_EQ(s.pNote->GetOriginalValue().toString(), "abc");
    // The grab taken while the item is modified serves as the reference image.
    const QImage bold = s.grid.grab().toImage();
    s.pNote->ResetOriginalValue();
    EXPECT_FALSE(s.pNote->IsModified());
    // After ResetOriginalValue the item is no longer modified, and its rendering differs from the
    // marked one.
    EXPECT_NE(s.grid.grab().toImage(), bold);  // drawn in the normal weight again
}

// The description area sits under the list at the full grid width, and its image changes with the
// selected item and with that item's description.
TEST(PropertyGrid, DescriptionAreaShowsTheSelectedItem)
{
    SampleGrid s;
    QWidget* descr = s.grid.GetDescriptionArea();
    ASSERT_NE(descr, nullptr);
    EXPECT_TRUE(descr->isVisible());
    // The mapTo call gives the viewport's bottom edge in grid coordinates; the area must start at
    // or below it.
    EXPECT_GE(descr->geometry().top(), s.vp()->mapTo(&s.grid, QPoint(0, s.vp()->height())).y());
    EXPECT_EQ(descr->width(), s.grid.width());

    // A snapshot with no selection, used as the baseline that the selection has to change.
    const QImage empty = descr->grab().toImage();
    s.grid.SetCurSel(s.pItem);
    const QImage withItem = descr->grab().toImage();
    EXPECT_NE(withItem, empty);
    s.pItem->SetDescription(QStringLiteral("另一段说明"));
    EXPECT_NE(descr->grab().toImage(), withItem);

    // Turning the area off hides the same widget rather than removing it.
    s.grid.EnableDescriptionArea(false);
    EXPECT_FALSE(descr->isVisible());
}

namespace {

// How many pixels of rect differ clearly from colour c.
int PixelsUnlike(const QImage& image, const QRect& rect, QColor c)
{
    // A pixel counts when the summed red, green and blue distance from c exceeds 120. Black on
    // white (765) counts, while slight anti-aliasing near the background does not. right() and
    // bottom() are inclusive, so every pixel of rect is visited.
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) > 120)
                ++n;
        }
    return n;
}

} // namespace

// Checks the look with samples from one grab: shading of group rows and the gutter, the column
// divider, that text is drawn, the colour swatch, and the description area.
TEST(PropertyGrid, RendersGroupRowsTwoColumnsAndChineseText)
{
    SampleGrid s;
    s.grid.SetCurSel(s.pItem);
    const QImage image = s.grid.grab().toImage();
    // If the environment variable is set, the image is also saved to that path for inspection.
    if (const char* path = std::getenv("CORVANE_GRID_SNAPSHOT"))
        image.save(QString::fromLocal8Bit(path));

    // Item rects are in viewport coordinates while the image covers the whole grid, so every
    // sample is shifted by the viewport's offset.
    const QPoint origin = s.vp()->mapTo(&s.grid, QPoint(0, 0));
    auto at = [&](QPoint p) { return image.pixelColor(p + origin); };
    // Item cells are expected in the palette's Base colour, and group rows and the gutter in its
    // Window colour.
    const QColor base = s.grid.palette().color(QPalette::Base);
    const QColor groupBack = s.grid.palette().color(QPalette::Window);
    const int divider = s.grid.GetLeftColumnWidth();

    // Group rows are shaded over the full width; item value cells are not.
    const QRect g = s.pGroup1->GetRect();
    // Samples are taken near the top-right corner of a row, away from any text.
    EXPECT_EQ(at(QPoint(g.right() - 3, g.top() + 2)), groupBack);
    const QRect n = s.pNote->GetRect();
    EXPECT_EQ(at(QPoint(n.right() - 3, n.top() + 2)), base);
    // The gutter left of the items is shaded like the groups.
    EXPECT_EQ(at(QPoint(3, n.top() + 2)), groupBack);
    // A divider line between the name and value columns.
    EXPECT_NE(at(QPoint(divider, n.center().y())), base);
    // Text is drawn: the Chinese names, the group caption, the values.
    const QRect noteName(s.grid.GetRowHeight() + 2, n.top() + 2, 40, n.height() - 4);
    // The name text begins after the gutter, which is one row height wide. More than ten strongly
    // differing pixels show that glyphs were drawn.
    EXPECT_GT(PixelsUnlike(image, noteName.translated(origin), base), 10);
    const QRect groupCaption(s.grid.GetRowHeight() + 2, g.top() + 2, 40, g.height() - 4);
    EXPECT_GT(PixelsUnlike(image, groupCaption.translated(origin), groupBack), 10);
    const QRect noteValue(divider + 3, n.top() + 2, 30, n.height() - 4);
    EXPECT_GT(PixelsUnlike(image, noteValue.translated(origin), base), 5);
    // The colour item shows its swatch.
    const QRect c = s.pColor->GetRect();
    // The swatch starts just right of the divider and shows the item's yellow unchanged.
    EXPECT_EQ(at(QPoint(divider + 10, c.center().y())), QColor(255, 255, 0));
    // The description area under the list carries the selected item's name and text.
    const QRect descr = s.grid.GetDescriptionArea()->geometry().adjusted(4, 4, -4, -4);
    // The description area's geometry is already in grid coordinates, so it is not shifted. The
    // 4-pixel inset keeps its border out of the count.
    EXPECT_GT(PixelsUnlike(image, descr, groupBack), 30);
}

// Moving the focus to another widget ends the edit. Valid text is committed, and refused text is
// dropped silently, unlike Enter, which keeps the editor open.
TEST(PropertyGrid, FocusLeavingTheEditorTakesValidTextAndDropsRefusedText)
{
    // The grid shares a window with a second focusable QLineEdit, so the focus has somewhere to
    // go.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* grid = new CMFCPropertyGridCtrl(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(grid);
    layout->addWidget(other);
    auto* pGroup = new CMFCPropertyGridProperty(QStringLiteral("在线调参"));
    auto* pValue = new CMFCPropertyGridProperty(QStringLiteral("参数值"), QVariant(100));
    pValue->EnableSpinControl(true, -6000, 6000);
    pGroup->AddSubItem(pValue);
    grid->AddProperty(pGroup);
    ChangeLog log(*grid);
    window.resize(300, 300);
    window.show();
    window.activateWindow();
    QCoreApplication::processEvents();
    // Focus changes only happen in an active window, so the test stops here if the window did not
    // become active.
    ASSERT_TRUE(window.isActiveWindow());

    ASSERT_TRUE(grid->EditItem(pValue));
    QCoreApplication::processEvents();
    // The focus must be inside the editor first; otherwise there would be no focus-out to test.
    ASSERT_TRUE(grid->GetInPlaceEditor()->isAncestorOf(QApplication::focusWidget()));
    EditorLine(grid->GetInPlaceEditor())->setText(QStringLiteral("250"));
    // processEvents delivers the focus change that makes the grid end the edit.
    other->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    // 250 is inside the range, so it is committed, announced and the focus stays on the other
    // widget.
    EXPECT_EQ(grid->GetInPlaceEditor(), nullptr);
    EXPECT_EQ(pValue->GetValue().toInt(), 250);
    EXPECT_EQ(log.items.size(), 1u);
    EXPECT_EQ(QApplication::focusWidget(), other);

    ASSERT_TRUE(grid->EditItem(pValue));
    QCoreApplication::processEvents();
    EditorLine(grid->GetInPlaceEditor())->setText(QStringLiteral("9000"));
    other->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    // 9000 is outside the range: the editor closes, 250 stays, and nothing new is logged.
    EXPECT_EQ(grid->GetInPlaceEditor(), nullptr);
    EXPECT_EQ(pValue->GetValue().toInt(), 250);
    EXPECT_EQ(log.items.size(), 1u);
    EXPECT_EQ(QApplication::focusWidget(), other);
}

namespace {

// A folder item whose chooser is replaced with a fixed answer, so no dialog is shown.
class FixedFolderProp : public CMFCPropertyGridFileProperty {
public:
    using CMFCPropertyGridFileProperty::CMFCPropertyGridFileProperty;
    bool ChooseFolder(QString& strFolder) override
    {
        // The chooser is handed the current value as its starting folder, which is recorded here
        // for the check.
        started = strFolder;
        // An empty answer stands for a cancelled pick and leaves strFolder unchanged.
        if (answer.isEmpty())
            return false;
        strFolder = answer;
        return true;
    }
    QString answer;
    QString started;
};

} // namespace

// A picked folder is committed and announced, a cancelled pick changes nothing, and a typed path
// is committed the same way as a pick.
TEST(PropertyGrid, FolderItemTakesAPickedOrTypedFolder)
{
    CMFCPropertyGridCtrl grid;
    ChangeLog log(grid);
    auto* pGroup = new CMFCPropertyGridProperty(QStringLiteral("图像保存"));
    auto* pPath = new FixedFolderProp(QStringLiteral("路径"), QStringLiteral("c:\\"));
    pGroup->AddSubItem(pPath);
    grid.AddProperty(pGroup);
    grid.resize(300, 200);
    grid.show();
    grid.grab();

    pPath->answer = QStringLiteral("/tmp/图像");
    // The click on the button passes the value "c:\\" as the starting folder and takes "/tmp/图像"
    // as the new value.
    Click(grid.viewport(), ButtonPoint(pPath));
    EXPECT_EQ(pPath->started, "c:\\");
    EXPECT_EQ(pPath->GetValue().toString(), "/tmp/图像");
    ASSERT_EQ(log.items.size(), 1u);
    // With the answer cleared, the next click counts as cancelled, so the value and the log stay
    // as they are.
    pPath->answer.clear();  // cancelled
    Click(grid.viewport(), ButtonPoint(pPath));
    EXPECT_EQ(log.items.size(), 1u);

    // The path can be typed too; the editor leaves the button free.
    Click(grid.viewport(), ValuePoint(grid, pPath));
    QWidget* editor = grid.GetInPlaceEditor();
    ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr);
    // The line editor is narrower than the row, so the button stays clickable while typing.
    EXPECT_FALSE(editor->geometry().contains(ButtonPoint(pPath)));
    TypeAndEnter(grid, QStringLiteral("/srv"));
    EXPECT_EQ(pPath->GetValue().toString(), "/srv");
    EXPECT_EQ(log.items.size(), 2u);
}
