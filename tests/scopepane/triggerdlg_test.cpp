// The trigger dialogs: the value dialog's reading, range check, keys and storage in row 16 through
// the pane, the pane's "触发值" button, and the never-used trigger settings dialog.
#include "core/settings.h"
#include "scope/customproperties.h"
#include "scope/scopestate.h"
#include "scope/triggersetdlg.h"
#include "scope/triggervaluedlg.h"
#include "common/scopepanefixture.h"
#include "common/propertygridinput.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <climits>
#include <functional>

using namespace gridtest;

namespace {

// Seeds row 16 with "55", so each dialog opens showing 55 and any other value afterwards proves a
// change was taken.
class TriggerValueDlg : public ScopePaneTest {
protected:
    void SetUp() override
    {
        ScopePaneTest::SetUp();
        std::vector<Cell> texts = ScopeSettingsTexts();
        texts[SETTINGS_ROW_TRIGGER_VALUE] = QStringLiteral("55");
        LoadSettings(texts);
        // LoadSettings also sets g_TriggerValue from row 16. The ASSERT stops the setup before
        // MakePane if it did not.
        ASSERT_EQ(g_TriggerValue, 55);
        MakePane();
    }
    // Reads the stored cell; an empty cell reads as "NULL", which differs from any number text.
    QString Row16() { return Stored()[SETTINGS_ROW_TRIGGER_VALUE].value_or("NULL"); }

    // sendEvent delivers synchronously, so the key's effects are visible on return. The result
    // tells whether a handler accepted the event.
    static bool SendKey(QWidget* target, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        return press.isAccepted();
    }
};

// Runs fn on the trigger value dialog once it is the modal window.
void OnModalTriggerDialog(std::function<void(CTriggerValueDlg&)> fn)
{
    // The timer is heap-allocated and polls every 5 ms, because the dialog's modal loop blocks the
    // caller that opens it. At the first tick where the active modal widget is the dialog, it
    // stops, schedules its own deletion and runs fn. fn must close the dialog so that the opening
    // call returns.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        if (auto* dlg = qobject_cast<CTriggerValueDlg*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            fn(*dlg);
        }
    });
    timer->start();
}

} // namespace

TEST_F(TriggerValueDlg, Layout)
{
    CTriggerValueDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "触发值");
    QStringList labels;
    for (QLabel* label : dlg.findChildren<QLabel*>())
        labels << label->text();
    // findChildren must return exactly these two labels, in this order.
    EXPECT_EQ(labels, QStringList({"触发值：", "参数范围："}));
    EXPECT_EQ(dlg.ConfirmButton()->text(), "确定");
    EXPECT_EQ(dlg.CancelButton()->text(), "取消");
    // 确定 is not the default button; what Enter does is checked separately in Keys.
    EXPECT_FALSE(dlg.ConfirmButton()->isDefault());
    // The edit sits right of its label, the buttons under it, 确定 before 取消.
    EXPECT_LT(dlg.ValueEdit()->geometry().bottom(), dlg.ConfirmButton()->geometry().top());
    EXPECT_LT(dlg.ConfirmButton()->geometry().right(), dlg.CancelButton()->geometry().left());
    EXPECT_TRUE(dlg.rect().contains(dlg.CancelButton()->geometry()));
}

TEST_F(TriggerValueDlg, ShowsTheValueInEffect)
{
    CTriggerValueDlg dlg;
    // The dialog reads g_TriggerValue when constructed, so a second dialog made after the value
    // changes shows -6000.
    EXPECT_EQ(dlg.ValueEdit()->text(), "55");
    g_TriggerValue = -6000;
    CTriggerValueDlg second;
    EXPECT_EQ(second.ValueEdit()->text(), "-6000");
}

TEST_F(TriggerValueDlg, ReadsTheNumberAndChecksItsRange)
{
    // The expected values read a leading sign and digits after leading whitespace, stopping at the
    // first other character. So "12abc" gives 12, "1 2" gives 1, "0x10" gives 0, and "", "abc" and
    // "+-3" give 0. Values outside -6000..6000 are refused, including ones beyond int range such
    // as 99999999999.
    const struct {
        const char* text;
        bool accepted;
        int value;
    } cases[] = {
        {"6000", true, 6000},      {"-6000", true, -6000},   {"6001", false, 0},      {"-6001", false, 0},
        {"12abc", true, 12},       {"", true, 0},            {"  -5", true, -5},      {"+7", true, 7},
        {"abc", true, 0},          {"-0", true, 0},          {"0x10", true, 0},       {"99999999999", false, 0},
        {"-99999999999", false, 0}, {"1 2", true, 1},        {"\t300", true, 300},    {"+-3", true, 0},
    };
    // Each case restarts from 55 both in effect and stored: OnTriggerValueChanged writes row 16
    // back (returning 1), and the boxes are cleared.
    for (const auto& c : cases) {
        g_TriggerValue = 55;
        ASSERT_EQ(pane->OnTriggerValueChanged(), 1);
        boxes.Clear();
        CTriggerValueDlg dlg;
        dlg.show();
        dlg.ValueEdit()->setText(QString::fromUtf8(c.text));
        dlg.ConfirmButton()->click();
        const std::string what = std::string("\"") + c.text + "\"";
        if (c.accepted) {
            EXPECT_FALSE(dlg.isVisible()) << what;
            EXPECT_EQ(dlg.result(), QDialog::Accepted) << what;
            EXPECT_EQ(g_TriggerValue, c.value) << what;
            EXPECT_TRUE(boxes.Texts().isEmpty()) << what;
            EXPECT_EQ(Row16(), "55") << what;  // the pane stores it after the dialog
            DrainEvents();
            // After draining, row 16 holds the decimal text of the accepted value, for example
            // "-5" for "  -5".
            EXPECT_EQ(Row16(), QString::number(c.value)) << what;
        } else {
            // A refused number keeps the dialog open for correction and shows the range message
            // once.
            EXPECT_TRUE(dlg.isVisible()) << what;
            EXPECT_EQ(boxes.Texts(), QStringList({"输入数据不在范围内，请重新输入！"})) << what;
            // A refused number is not taken, not even in memory.
            EXPECT_EQ(g_TriggerValue, 55) << what;
            DrainEvents();
            EXPECT_EQ(Row16(), "55") << what;
        }
    }
}

TEST_F(TriggerValueDlg, CancelTakesNothing)
{
    CTriggerValueDlg dlg;
    dlg.show();
    dlg.ValueEdit()->setText("1234");
    dlg.CancelButton()->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    DrainEvents();
    // Even after draining nothing was queued, so neither memory nor row 16 changed.
    EXPECT_EQ(g_TriggerValue, 55);
    EXPECT_EQ(Row16(), "55");

    // Refused, then cancelled: the last accepted value stays in effect.
    CTriggerValueDlg again;
    again.show();
    again.ValueEdit()->setText("7000");
    again.ConfirmButton()->click();
    // 7000 is refused, leaving the dialog open; the cancel that follows takes nothing either.
    ASSERT_TRUE(again.isVisible());
    again.CancelButton()->click();
    DrainEvents();
    EXPECT_EQ(g_TriggerValue, 55);
    EXPECT_EQ(Row16(), "55");
}

TEST_F(TriggerValueDlg, Keys)
{
    // INT_MIN lies outside the accepted range, so it cannot collide with a value a case expects to
    // store.
    constexpr int kNothing = INT_MIN;
    const struct {
        const char* what;
        const char* text;
        int key;
        int focus;  // 0 edit, 1 确定, 2 取消, 3 the dialog itself
        bool closed;
        int result;
        int stored;  // kNothing: nothing taken
    } cases[] = {
        {"Escape in the edit", "10", Qt::Key_Escape, 0, false, QDialog::Rejected, kNothing},
        {"Escape on 取消", "10", Qt::Key_Escape, 2, false, QDialog::Rejected, kNothing},
        {"Escape on the dialog", "10", Qt::Key_Escape, 3, false, QDialog::Rejected, kNothing},
        {"Enter in the edit", "250", Qt::Key_Return, 0, true, QDialog::Accepted, 250},
        {"keypad Enter in the edit", "-250", Qt::Key_Enter, 0, true, QDialog::Accepted, -250},
        {"Enter on 确定", "11", Qt::Key_Return, 1, true, QDialog::Accepted, 11},
        {"Enter on 取消", "300", Qt::Key_Return, 2, true, QDialog::Rejected, 300},
        {"Enter on the dialog", "12", Qt::Key_Return, 3, true, QDialog::Accepted, 12},
        {"Enter out of range", "7000", Qt::Key_Return, 0, false, QDialog::Rejected, kNothing},
        {"Enter out of range on 取消", "-7000", Qt::Key_Return, 2, false, QDialog::Rejected, kNothing},
    };
    // Each case restarts from 55 in memory and in row 16. The result is checked only when the
    // dialog closed.
    for (const auto& c : cases) {
        g_TriggerValue = 55;
        ASSERT_EQ(pane->OnTriggerValueChanged(), 1);
        boxes.Clear();
        CTriggerValueDlg dlg;
        dlg.show();
        dlg.ValueEdit()->setText(QString::fromUtf8(c.text));
        // Picks which widget gets focus and the key, following the focus column of the table.
        QWidget* target = c.focus == 0   ? static_cast<QWidget*>(dlg.ValueEdit())
                          : c.focus == 1 ? static_cast<QWidget*>(dlg.ConfirmButton())
                          : c.focus == 2 ? static_cast<QWidget*>(dlg.CancelButton())
                                         : static_cast<QWidget*>(&dlg);
        target->setFocus();
        SendKey(target, c.key);
        EXPECT_EQ(!dlg.isVisible(), c.closed) << c.what;
        if (c.closed) {
            EXPECT_EQ(dlg.result(), c.result) << c.what;
        }
        DrainEvents();
        // Cases that take nothing must leave both g_TriggerValue and row 16 at the seeded 55.
        const int expected = c.stored == kNothing ? 55 : c.stored;
        EXPECT_EQ(g_TriggerValue, expected) << c.what;
        EXPECT_EQ(Row16(), QString::number(expected)) << c.what;
        // The two out-of-range rows are the only texts containing "7000". Each must show exactly
        // one box, and every other row none.
        const bool refused = QString::fromUtf8(c.text).contains("7000");
        EXPECT_EQ(boxes.Texts().size(), refused ? 1 : 0) << c.what;
    }
}

TEST_F(TriggerValueDlg, WithoutAPaneTheValueStillTakesEffect)
{
    // With the pane destroyed first, the dialog still sets g_TriggerValue, but row 16 stays "55",
    // so storing goes through the pane.
    pane.reset();
    CTriggerValueDlg dlg;
    dlg.show();
    dlg.ValueEdit()->setText("77");
    dlg.ConfirmButton()->click();
    DrainEvents();
    EXPECT_EQ(g_TriggerValue, 77);
    EXPECT_EQ(Row16(), "55");
}

TEST_F(TriggerValueDlg, PaneButtonRunsTheDialogEveryTime)
{
    // Every cell is stamped so the end of the test can prove that only row 16 was written.
    OverwriteStored(QStringLiteral("stale"));
    int gridChanges = 0;
    // Counts grid PropertyChanged signals. The button must not go through the grid's change path.
    QObject::connect(pane->PropGrid(), &CMFCPropertyGridCtrl::PropertyChanged, [&] { ++gridChanges; });
    CMFCPropertyGridCtrl* grid = pane->PropGrid();

    QString shown;
    // Must be armed before the click, because the click blocks in the dialog's modal loop until fn
    // closes it.
    OnModalTriggerDialog([&](CTriggerValueDlg& dlg) {
        shown = dlg.ValueEdit()->text();
        dlg.ValueEdit()->setText("-321");
        dlg.ConfirmButton()->click();
    });
    Click(grid->viewport(), ButtonPoint(g_pPropTriggerValue));
    EXPECT_EQ(shown, "55");
    // The value is in effect as soon as the click returns; row 16 is written only after draining.
    EXPECT_EQ(g_TriggerValue, -321);
    DrainEvents();
    EXPECT_EQ(Row16(), "-321");

    OnModalTriggerDialog([&](CTriggerValueDlg& dlg) {
        shown = dlg.ValueEdit()->text();
        dlg.CancelButton()->click();
    });
    Click(grid->viewport(), ButtonPoint(g_pPropTriggerValue));
    EXPECT_EQ(shown, "-321");
    DrainEvents();

    // Neither accepting nor cancelling replaces the item's own text.
    EXPECT_EQ(g_pPropTriggerValue->GetValue().toString(), "Click here");
    EXPECT_EQ(gridChanges, 0);
    // Only row 16 was written: the grid's rows were not.
    const std::vector<Cell> stored = Stored();
    for (int row = 0; row < 52; ++row)
        EXPECT_EQ(stored[row], row == SETTINGS_ROW_TRIGGER_VALUE ? QString("-321") : QString("stale")) << row;
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

// ---- Trigger settings dialog ------------------------------------------------------------------------

TEST(TriggerSetDlg, ListsInTheirOrderWithTheFirstEntryChosen)
{
    CTriggerSetDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "触发设置");
    const auto entries = [](const QComboBox* combo) {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    };
    // Entries are listed in their fixed order, and the source and delay lists are compared in
    // full.
    EXPECT_EQ(entries(dlg.m_comboTriggerMode), QStringList({"自动", "标准"}));
    EXPECT_EQ(entries(dlg.m_comboTriggerSource),
              QStringList({"Begin Motion", "Current A", "Current B", "Current Command", "DC Bus Voltage", "Position",
                           "Position Command", "Position Error", "Velocity", "Velocity Command"}));
    EXPECT_EQ(entries(dlg.m_comboTriggerDelay),
              QStringList({"125us", "250us", "375us", "500us", "625us", "750us", "875us", "1ms"}));
    EXPECT_EQ(entries(dlg.m_comboTriggerEdge), QStringList({"Rising Edge", "Failing Edge"}));
    for (QComboBox* combo : {dlg.m_comboTriggerMode, dlg.m_comboTriggerSource, dlg.m_comboTriggerDelay,
                             dlg.m_comboTriggerEdge}) {
        // Every list starts on its first entry and accepts no typed text.
        EXPECT_EQ(combo->currentIndex(), 0);
        EXPECT_FALSE(combo->isEditable());
    }
    EXPECT_TRUE(dlg.m_editTriggerValue->text().isEmpty());

    QStringList labels;
    for (QLabel* label : dlg.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_EQ(labels, QStringList({"触发设置包括：触发选项、触发值、触发延时\n\n\n\n"
                                   "触发值只接受数字输入，根据\"参数范围\"输入具体的数值",
                                   "触发模式：", "触发选项：", "触发值：", "参数范围：-6000~6000", "触发延时：",
                                   "触发边沿："}));
    // Filling again does not add entries.
    dlg.OnInitDialog();
    // A second OnInitDialog call leaves 10 source entries, so filling again does not append
    // duplicates.
    EXPECT_EQ(dlg.m_comboTriggerSource->count(), 10);
}

TEST(TriggerSetDlg, ButtonsOnlyClose)
{
    // Both buttons close with the matching result. Neither takes the typed 123 or the changed mode
    // anywhere, so g_TriggerValue keeps its value.
    const int before = g_TriggerValue;
    for (const bool ok : {true, false}) {
        CTriggerSetDlg dlg;
        dlg.show();
        dlg.m_editTriggerValue->setText("123");
        dlg.m_comboTriggerMode->setCurrentIndex(1);
        (ok ? dlg.m_btnConfirm : dlg.m_btnCancel)->click();
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(g_TriggerValue, before);
    }
}
