// Storing the pane's settings: every grid change rewrites the scope rows with the texts the
// items show, the mode combo writes row 51 unless the scope runs, and the trigger value row 16.
#include "core/programstate.h"
#include "link/linksession.h"
#include "core/settings.h"
#include "link/serialport.h"
#include "scope/customproperties.h"
#include "scope/scopestate.h"
#include "common/scopepanefixture.h"
#include "common/propertygridinput.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QScrollBar>
#include <QTest>
#include <QFile>
#include <functional>

using namespace gridtest;

namespace {

class PaneSave : public ScopePaneTest {
protected:
    // Counts ScopeSettingsChanged.
    void ConnectSettingsChanged()
    {
        // Call this only after MakePane, because it dereferences pane. The lambda captures this,
        // so the count lives in the fixture. The tests below find the count unchanged until
        // DrainEvents runs, so the emission arrives through the event loop.
        QObject::connect(pane.get(), &CPropertiesWnd::ScopeSettingsChanged, [this] { ++settingsChanged; });
    }
    int settingsChanged = 0;
};

// Same fixture with no additions; its tests count ScopeSettingsChanged locally where they need to.
class PaneMode : public ScopePaneTest {};

// Marker written over every stored cell before a change. Any cell that still holds it afterwards
// was not rewritten by the handler under test.
const QString kStale = QStringLiteral("stale");

} // namespace

TEST_F(PaneSave, EveryChangeRewritesTheScopeRowsAndOnlyThem)
{
    // Seeds the database rows and the text mirrors before the pane exists, so the pane's items
    // start from these texts.
    LoadSettings(ScopeSettingsTexts());
    MakePane();
    ConnectSettingsChanged();
    CMFCPropertyGridCtrl* grid = pane->PropGrid();

    // What rows 0..18 must hold after each change, cumulatively; -1: the item has no row.
    std::vector<QString> expected;
    // Starts from the seeded texts of rows 0 to SETTINGS_ROW_RETRY_LIMIT and is updated
    // cumulatively. After the first two changes, row 0 is expected to be "FALSE" and row 1 "Dn_3",
    // while the other rows keep their seeds. Each handler call rewrites every scope row from the
    // items' current texts, not just the changed row.
    for (int row = 0; row <= SETTINGS_ROW_RETRY_LIMIT; ++row)
        expected.push_back(*ScopeSettingsTexts()[row]);
    // The progress bar item lives in row 0's second column, which Stored("RV示波器设置2") reads. It
    // starts from "FALSE" and changes only at the ProgressBar entry.
    QString expectedProgress = QStringLiteral("FALSE");

    // One entry per item, in grid order, 34 in all. Items with row -1 still trigger a full
    // rewrite, so the scope rows must come back with their unchanged expected texts.
    const struct {
        CMFCPropertyGridProperty* item;
        QVariant value;
        int row;  // -1 none, -2 row 0's second column
        const char* text;
    } changes[] = {
        {g_pPropCh1Enable, false, 0, "FALSE"},
        {g_pPropCh1Item, "Dn_3", 1, "Dn_3"},
        {g_pPropCh1Color, QColor(1, 2, 3), -1, ""},
        {g_pPropCh1Show, false, 2, "FALSE"},
        {g_pPropCh2Enable, true, 3, "TRUE"},
        {g_pPropCh2Item, "Fn_ff", 4, "Fn_ff"},
        {g_pPropCh2Color, QColor(4, 5, 6), -1, ""},
        {g_pPropCh2Show, false, 5, "FALSE"},
        {g_pPropCh3Enable, true, 6, "TRUE"},
        {g_pPropCh3Item, "Position Error", 7, "Position Error"},
        {g_pPropCh3Color, QColor(7, 8, 9), -1, ""},
        {g_pPropCh3Show, false, 8, "FALSE"},
        {g_pPropCh4Enable, true, 9, "TRUE"},
        {g_pPropCh4Item, "Speed Error", 10, "Speed Error"},
        {g_pPropCh4Color, QColor(10, 11, 12), -1, ""},
        {g_pPropCh4Show, false, 11, "FALSE"},
        {g_pPropTuningParam, "Fn_0a (200,5000)", -1, ""},
        {g_pPropTuningValue, 300, -1, ""},
        {g_pPropCursorSelect, "X+Y", -1, ""},
        {g_pPropSamplePeriod, "10ms/point", 12, "10ms/point"},
        {g_pPropIndexStep, "4", 13, "4"},
        {g_pPropTriggerMode, "标准", 14, "标准"},
        {g_pPropTriggerSource, "通道4", 15, "通道4"},
        {g_pPropTriggerDelay, "875us", -1, ""},
        {g_pPropTriggerEdge, "下降沿", 17, "下降沿"},
        {g_pPropRetryLimit, "45", 18, "45"},
        {g_pPropProgressBar, true, -2, "TRUE"},
        {g_pPropContType, "弦波", -1, ""},
        {g_pPropContTarget, "电流", -1, ""},
        {g_pPropContAxis, "2#轴", -1, ""},
        {g_pPropImageFormat, "BMP", -1, ""},
        {g_pPropImagePath, "/tmp/images", -1, ""},
        {g_pPropDataFormat, "XLS", -1, ""},
        {g_pPropDataPath, "/tmp/data", -1, ""},
    };
    // Counts the ScopeSettingsChanged emissions expected so far. Inside the loop the real count
    // lags one behind until DrainEvents runs.
    int posts = 0;
    for (const auto& c : changes) {
        const std::string what = c.item->GetParent()->GetName().toStdString() + "/" + c.item->GetName().toStdString();
        // Restamping before each change means every row outside the scope rows must come back
        // stale. Examples are row 16 (the trigger value) and row 51 (the mode), which this handler
        // never writes.
        OverwriteStored(kStale);
        // The value is set on the item first, so the handler reads the new text from the item
        // itself.
        c.item->SetValue(c.value);
        if (c.row >= 0)
            expected[c.row] = QString::fromUtf8(c.text);
        else if (c.row == -2)
            expectedProgress = QString::fromUtf8(c.text);
        grid->OnPropertyChanged(c.item);  // what the grid does for the user's change

        const std::vector<Cell> stored = Stored();
        const std::vector<Cell> stored2 = Stored("RV示波器设置2");
        // The table read back must have 52 rows; the last one is the mode row 51, which the
        // handler also must not touch.
        ASSERT_EQ(stored.size(), 52u);
        for (int row = 0; row < 52; ++row) {
            // Rows 0..18 except row 16. The trigger value row is written only by
            // OnTriggerValueChanged, so here it must stay stale.
            const bool scopeRow = row <= SETTINGS_ROW_RETRY_LIMIT && row != SETTINGS_ROW_TRIGGER_VALUE;
            EXPECT_EQ(stored[row], scopeRow ? expected[row] : kStale) << what << ", row " << row;
            EXPECT_EQ(stored2[row], row == 0 ? expectedProgress : kStale) << what << ", row " << row << " column 2";
            if (scopeRow) {
                // The in-memory mirror must equal what was written for every scope row after every
                // change, not just for the changed one.
                EXPECT_EQ(g_SettingsRowText[row], expected[row]) << what << ", mirror of row " << row;
            }
        }
        // The trigger value mirror stays at "0" through all 34 changes, so the grid handler
        // touches neither row 16 nor its mirror.
        EXPECT_EQ(g_SettingsRowText[SETTINGS_ROW_TRIGGER_VALUE], "0") << what;
        EXPECT_EQ(g_SettingsRow0Text2, expectedProgress) << what;
        // Announced after the handler, once.
        EXPECT_EQ(settingsChanged, posts) << what;
        // After the queued emission runs, the count rises by exactly one, so no change emits twice
        // or not at all.
        DrainEvents();
        EXPECT_EQ(settingsChanged, ++posts) << what;
    }
    // No message box may appear over the whole run; on failure the joined texts are printed.
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
}

TEST_F(PaneSave, CurveFlagsFollowTheShowItems)
{
    LoadSettings(ScopeSettingsTexts());
    MakePane();
    CMFCPropertyGridProperty* shows[4] = {g_pPropCh1Show, g_pPropCh2Show, g_pPropCh3Show, g_pPropCh4Show};
    // Across the three patterns each channel is seen both on and off, and the last one turns all
    // four off.
    const bool patterns[][4] = {{true, false, true, false}, {false, true, false, true}, {false, false, false, false}};
    for (const auto& pattern : patterns) {
        for (int ch = 0; ch < 4; ++ch)
            shows[ch]->SetValue(pattern[ch]);
        // Whatever item changed, the flags are taken from the four "显示" items.
        pane->PropGrid()->OnPropertyChanged(g_pPropTriggerDelay);
        // Each entry is read with load() and must hold 1 for a checked item and 0 for an unchecked
        // one, whichever item was reported as changed.
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_EQ(g_CurveVisible[ch].load(), pattern[ch] ? 1 : 0) << "channel " << ch + 1;
    }
}

TEST_F(PaneSave, UserEditsReachTheRows)
{
    LoadSettings(ScopeSettingsTexts());
    MakePane();
    ConnectSettingsChanged();
    CMFCPropertyGridCtrl* grid = pane->PropGrid();

    // A double-click flips a bool and steps a pick-only list.
    DoubleClick(grid->viewport(), NamePoint(*grid, g_pPropCh2Enable));
    // The row is readable right after the double-click, so the write happens inside the handler;
    // only the signal waits for the event loop.
    EXPECT_EQ(Stored()[SETTINGS_ROW_CH2_ENABLE], "TRUE");
    // The pick-only list moves to its next entry, "2" here, and both the item and row store that
    // text.
    DoubleClick(grid->viewport(), NamePoint(*grid, g_pPropIndexStep));
    EXPECT_EQ(g_pPropIndexStep->GetValue().toString(), "2");
    EXPECT_EQ(Stored()[SETTINGS_ROW_INDEX_STEP], "2");

    // A pick from the drop-down list.
    ASSERT_TRUE(grid->EditItem(g_pPropSamplePeriod));
    // A list item's in-place editor is a QComboBox. It is not editable, so only listed entries can
    // be chosen.
    auto* combo = qobject_cast<QComboBox*>(grid->GetInPlaceEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    combo->setCurrentIndex(combo->findText("5ms/point"));
    // EndEditItem(true) commits the pick, which runs the change handler and stores the row before
    // returning.
    ASSERT_TRUE(grid->EndEditItem(true));
    EXPECT_EQ(Stored()[SETTINGS_ROW_SAMPLE_PERIOD], "5ms/point");

    // The tuning value takes numbers in its range only.
    QVariant value;
    // Both ends of -6000..6000 are accepted and one past either end is refused. 65535 is refused
    // too, so the text is not read as an unsigned 16-bit value.
    EXPECT_TRUE(g_pPropTuningValue->TextToVar("-6000", value));
    EXPECT_TRUE(g_pPropTuningValue->TextToVar("6000", value));
    EXPECT_FALSE(g_pPropTuningValue->TextToVar("6001", value));
    EXPECT_FALSE(g_pPropTuningValue->TextToVar("-6001", value));
    EXPECT_FALSE(g_pPropTuningValue->TextToVar("65535", value));

    DrainEvents();
    // Three stored changes (enable, index step, sample period) give three emissions. TextToVar
    // only checks text and changes no item, so it emits nothing.
    EXPECT_EQ(settingsChanged, 3);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

// The pane's option lists open as a user opens them, and what is picked there is stored.
TEST_F(PaneSave, OptionListsOpenFromTheArrowAndTheKeysAndPickedEntriesAreStored)
{
    LoadSettings(ScopeSettingsTexts());
    MakePane();
    ConnectSettingsChanged();
    CMFCPropertyGridCtrl* grid = pane->PropGrid();
    // The grid widget that holds the viewport. It takes focus and the keys for the selected item
    // when no editor is open.
    QWidget* list = grid->viewport()->parentWidget();
    // Returns the drop-down view only while it is shown. A null result after a pick confirms the
    // list closed.
    auto openList = [grid]() -> QAbstractItemView* {
        auto* combo = qobject_cast<QComboBox*>(grid->GetInPlaceEditor());
        return combo && combo->view()->isVisible() ? combo->view() : nullptr;
    };

    // Channel 1's "项目": the arrow opens all 296 entries in a list that scrolls; End and Enter
    // pick the last.
    grid->EnsureVisible(g_pPropCh1Item);
    // ButtonPoint is where the item's arrow is drawn. EnsureVisible has scrolled the item into
    // view first, so the point lies inside the viewport.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, ButtonPoint(g_pPropCh1Item));
    QAbstractItemView* view = openList();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->model()->rowCount(), 296);
    // A scroll range above zero shows that the 296 entries do not all fit in the open list.
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
    QTest::keyClick(view, Qt::Key_End);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(openList(), nullptr);
    // End selects the last entry and Return both closes the list and stores it, as "Fn_ff" in the
    // item's row.
    EXPECT_EQ(Stored()[SETTINGS_ROW_CH1_ITEM], "Fn_ff");

    // "触发边沿" from F4, "采样时间" from Alt+Down, channel 2's "项目" by a typed letter.
    grid->SetCurSel(g_pPropTriggerEdge);
    // Focus goes to the grid, not to an editor, so F4 acts on the selected item and opens its
    // list.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F4);
    ASSERT_NE(openList(), nullptr);
    QTest::keyClick(openList(), Qt::Key_End);
    QTest::keyClick(openList(), Qt::Key_Return);
    EXPECT_EQ(Stored()[SETTINGS_ROW_TRIGGER_EDGE], "下降沿");

    grid->SetCurSel(g_pPropSamplePeriod);
    list->setFocus();
    // Alt+Down opens the selected item's list the same way. Home then picks the first entry,
    // "125us/point".
    QTest::keyClick(list, Qt::Key_Down, Qt::AltModifier);
    ASSERT_NE(openList(), nullptr);
    QTest::keyClick(openList(), Qt::Key_Home);
    QTest::keyClick(openList(), Qt::Key_Return);
    EXPECT_EQ(Stored()[SETTINGS_ROW_SAMPLE_PERIOD], "125us/point");

    grid->SetCurSel(g_pPropCh2Item);
    list->setFocus();
    // Typing a letter with no list open selects the first entry starting with it, "Dn_0", and
    // stores it at once.
    QTest::keyClicks(list, QStringLiteral("D"));
    EXPECT_EQ(g_pPropCh2Item->GetValue().toString(), "Dn_0");
    EXPECT_EQ(Stored()[SETTINGS_ROW_CH2_ITEM], "Dn_0");

    DrainEvents();
    // Four picks give exactly four emissions, and none of the openings or key moves adds one.
    EXPECT_EQ(settingsChanged, 4);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(PaneSave, DatabaseMissingKeepsTheMirrorsAndAnnouncesNothing)
{
    LoadSettings(ScopeSettingsTexts());
    MakePane();
    ConnectSettingsChanged();
    // The database file is removed after the pane is built, so the next write cannot reach it.
    ASSERT_TRUE(QFile::remove(path));
    g_pPropCh1Show->SetValue(false);
    g_pPropSamplePeriod->SetValue("3ms/point");
    // The handler returns false and shows the connection failure text.
    EXPECT_FALSE(pane->OnPropertyChanged(g_pPropSamplePeriod));
    EXPECT_EQ(boxes.Texts(), QStringList({"连接系统数据库失败!"}));
    // The mirrors keep their previous texts ("TRUE", "1ms/point", "FALSE") when the write fails,
    // though the items already hold the new values.
    EXPECT_EQ(g_SettingsRowText[SETTINGS_ROW_CH1_SHOW], "TRUE");
    EXPECT_EQ(g_SettingsRowText[SETTINGS_ROW_SAMPLE_PERIOD], "1ms/point");
    EXPECT_EQ(g_SettingsRow0Text2, "FALSE");
    EXPECT_EQ(g_CurveVisible[0].load(), 0);  // taken before the database was tried
    DrainEvents();
    // A failed write emits nothing, even after events are drained.
    EXPECT_EQ(settingsChanged, 0);
    // The failed connection attempt leaves no new file behind.
    EXPECT_FALSE(QFile::exists(path));  // never created
}

TEST_F(PaneSave, TableTooShortWritesNothing)
{
    LoadSettings(ScopeSettingsTexts());
    MakePane();
    ConnectSettingsChanged();
    {
        // RawDb lives in its own block, so it is destroyed before the pane tries to write.
        RawDb raw(path);
        // Rows numbered 10 and above are deleted, so the table lacks rows 10..18 that the scope
        // write needs.
        raw.Exec("DELETE FROM SoftWareSettings WHERE RowNo >= 10");
    }
    const std::vector<Cell> before = Stored();
    g_pPropCh1Item->SetValue("Fn_1");
    EXPECT_FALSE(pane->OnPropertyChanged(g_pPropCh1Item));
    ASSERT_EQ(boxes.Texts().size(), 1);
    // A short table is reported with its own message box, not the connection failure text.
    EXPECT_NE(boxes.Texts().front(), "连接系统数据库失败!");
    // Rows 0..9 still exist but are left exactly as they were, so the write is all or nothing.
    EXPECT_EQ(Stored(), before);
    DrainEvents();
    EXPECT_EQ(settingsChanged, 0);
}

TEST_F(PaneSave, TriggerValueGoesToRow16Only)
{
    LoadSettings(ScopeSettingsTexts());
    MakePane();
    OverwriteStored(kStale);
    // Covers both range ends, zero and a middle value. Each call returns 1 and writes only row 16
    // and its mirror as decimal text, for example -6000 as "-6000".
    for (const int value : {-6000, 0, 42, 6000}) {
        g_TriggerValue = value;
        EXPECT_EQ(pane->OnTriggerValueChanged(), 1);
        const std::vector<Cell> stored = Stored();
        for (int row = 0; row < 52; ++row)
            EXPECT_EQ(stored[row], row == SETTINGS_ROW_TRIGGER_VALUE ? QString::number(value) : kStale) << row;
        EXPECT_EQ(g_SettingsRowText[SETTINGS_ROW_TRIGGER_VALUE], QString::number(value));
    }
    // With the file gone the call returns 0 and shows the connection text. The mirror keeps
    // "6000", the last stored value, not 7.
    ASSERT_TRUE(QFile::remove(path));
    g_TriggerValue = 7;
    EXPECT_EQ(pane->OnTriggerValueChanged(), 0);
    EXPECT_EQ(boxes.Texts(), QStringList({"连接系统数据库失败!"}));
    EXPECT_EQ(g_SettingsRowText[SETTINGS_ROW_TRIGGER_VALUE], "6000");
}

// ---- Mode combo ----------------------------------------------------------------------------------

TEST_F(PaneMode, IdleChangeWritesRow51AndAnnouncesNothing)
{
    LoadSettings(ScopeSettingsTexts());
    MakePane();
    int settingsChanged = 0;
    QObject::connect(pane.get(), &CPropertiesWnd::ScopeSettingsChanged, [&] { ++settingsChanged; });
    OverwriteStored(kStale);
    CPropertyWndComboBox* combo = pane->ModeCombo();

    // Down moves the combo from mode 0 to mode 1.
    Key(combo, Qt::Key_Down);
    EXPECT_EQ(g_ScopeMode, 0);  // the pane handles it after the combo's own handling
    DrainEvents();
    EXPECT_EQ(g_ScopeMode, 1);
    EXPECT_EQ(combo->currentIndex(), 1);
    std::vector<Cell> stored = Stored();
    // Only row 51 is written, as the index text "1"; every other cell stays stale.
    for (int row = 0; row < 52; ++row)
        EXPECT_EQ(stored[row], row == SETTINGS_ROW_SCOPE_MODE ? QString("1") : kStale) << row;
    // Row 51's text entry is the start-up's; nothing reads it later.
    EXPECT_EQ(g_SettingsRowText[SETTINGS_ROW_SCOPE_MODE], "0");

    Key(combo, Qt::Key_Up);
    DrainEvents();
    EXPECT_EQ(g_ScopeMode, 0);
    EXPECT_EQ(Stored()[SETTINGS_ROW_SCOPE_MODE], "0");
    // Mode changes in either direction never emit ScopeSettingsChanged and show no box while the
    // scope is idle.
    EXPECT_EQ(settingsChanged, 0);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(PaneMode, RefusedWhileTheScopeRuns)
{
    // From each mode, the key that moves the combo to the other mode.
    const struct {
        int mode;
        int key;
    } cases[] = {{0, Qt::Key_Down}, {1, Qt::Key_Up}};
    for (const auto& c : cases) {
        std::vector<Cell> texts = ScopeSettingsTexts();
        // Seeding row 51 makes the combo start at c.mode.
        texts[SETTINGS_ROW_SCOPE_MODE] = QString::number(c.mode);
        LoadSettings(texts);
        MakePane();
        ASSERT_EQ(pane->ModeCombo()->currentIndex(), c.mode);
        // Claiming the line for the scope is what marks it as running and makes the pane refuse.
        LinkSession::Instance().Claim(LineUser::Scope);
        Key(pane->ModeCombo(), c.key);
        // The combo itself does move on the key. The refusal comes only when the pane handles it
        // after draining, and it puts the index back.
        ASSERT_EQ(pane->ModeCombo()->currentIndex(), 1 - c.mode);
        DrainEvents();
        EXPECT_EQ(pane->ModeCombo()->currentIndex(), c.mode) << "mode " << c.mode;
        EXPECT_EQ(g_ScopeMode, c.mode);
        EXPECT_EQ(Stored()[SETTINGS_ROW_SCOPE_MODE], QString::number(c.mode));
        EXPECT_EQ(boxes.Texts(), QStringList({"请暂停示波器收发线程后再更改示波器模式选择！"}));
        const std::vector<ui::MessageBoxRequest> shown = boxes.Boxes();
        ASSERT_EQ(shown.size(), 1u);
        // The caption is either empty or one fixed caption text.
        EXPECT_TRUE(shown.front().caption.isEmpty() || shown.front().caption == "启衡驱动-沃澜");
        // Per-case cleanup: clear the boxes, release the line, destroy the pane and remove the
        // file, so the next case's LoadSettings starts fresh.
        boxes.Clear();
        LinkSession::Instance().Release(LineUser::Scope);
        pane.reset();
        QFile::remove(path);
    }
}

TEST_F(PaneMode, AnUnknownStoredModeRefusesAndStoresNothingWhileRunning)
{
    std::vector<Cell> texts = ScopeSettingsTexts();
    // "2" matches no combo entry, so the combo starts with index -1.
    texts[SETTINGS_ROW_SCOPE_MODE] = QStringLiteral("2");
    LoadSettings(texts);
    MakePane();
    ASSERT_EQ(pane->ModeCombo()->currentIndex(), -1);
    LinkSession::Instance().Claim(LineUser::Scope);
    // Setting the index and emitting activated imitates a user pick. Even while the scope runs,
    // this pick is not refused: no box appears, row 51 and g_ScopeMode keep 2, and the combo stays
    // at 1.
    pane->ModeCombo()->setCurrentIndex(1);
    emit pane->ModeCombo()->activated(1);
    DrainEvents();
    EXPECT_EQ(pane->ModeCombo()->currentIndex(), 1);
    EXPECT_EQ(g_ScopeMode, 2);
    EXPECT_EQ(Stored()[SETTINGS_ROW_SCOPE_MODE], "2");
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(PaneMode, DatabaseMissingKeepsTheNewModeInMemory)
{
    LoadSettings(ScopeSettingsTexts());
    MakePane();
    // Unlike the settings handler, which keeps its mirrors on failure, the mode handler takes the
    // new mode in memory and only reports that the database could not be reached.
    ASSERT_TRUE(QFile::remove(path));
    Key(pane->ModeCombo(), Qt::Key_Down);
    DrainEvents();
    EXPECT_EQ(g_ScopeMode, 1);
    EXPECT_EQ(boxes.Texts(), QStringList({"连接系统数据库失败!"}));
}
