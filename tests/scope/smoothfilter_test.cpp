// The smoothing filter dialog: what it shows of the stored filter, what OK, Enter, Escape and
// Cancel do to the program's values and the settings rows, and the frame opening it.
#include "app/mainfrm.h"
#include "core/messageids.h"
#include "common/settingsdb.h"
#include "core/settings.h"
#include "common/framefixture.h"
#include "link/serialport.h"
#include "scope/rvsmoothfilter.h"
#include "scope/scopestate.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QKeyEvent>
#include <QTimer>
#include <memory>

namespace {

// Fixture that writes a settings database holding known texts and sets the filter globals to known
// loaded values. Both differ from anything the dialog would write, so each test can tell a stored
// row or an applied value from an untouched one. The original globals and row texts are saved
// first and put back in TearDown.
class SmoothFilter : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // Saved before SetUp overwrites the globals, so RestoreGlobals brings back what the
        // process held before this test.
        SaveGlobals();
        std::vector<QString> texts = KnownSettingsTexts();
        // Each of the eight filter rows gets "7". The tests expect no such text after OK, so any
        // row the dialog writes shows up in FilterRows.
        for (int row = SETTINGS_ROW_FILTER_CH1_ENABLE; row <= SETTINGS_ROW_FILTER_CH4_WINDOW; ++row)
            texts[row] = QStringLiteral("7");
        // The stored log row is "0" while g_LogCheckErrors is set to 1 below, so the dialog has to
        // show the global rather than the row.
        texts[SETTINGS_ROW_LOG_CHECK_ERRORS] = QStringLiteral("0");
        WriteSettingsDatabase(DatabasePath(), texts);
        // As loaded: channel 1 on with window 0 (out of range), channel 3 on with 250, others off.
        const int enable[4] = {1, 0, 1, 0};
        // Windows 0 and 250 lie outside the trackbars' 1 to 100. The first test shows them clamped
        // to positions 1 and 100 while the labels keep 0 and 250.
        const int window[4] = {0, 5, 250, 100};
        for (int ch = 0; ch < 4; ++ch) {
            g_SmoothFilter.Enable[ch] = enable[ch];
            g_SmoothFilter.Window[ch] = window[ch];
        }
        g_LogCheckErrors = 1;
    }
    // Undoes SetUp in reverse order: the globals first, then the base fixture.
    void TearDown() override
    {
        RestoreGlobals();
        FrameTest::TearDown();
    }
    void SaveGlobals()
    {
        for (int ch = 0; ch < 4; ++ch) {
            savedEnable[ch] = g_SmoothFilter.Enable[ch].load();
            savedWindow[ch] = g_SmoothFilter.Window[ch].load();
        }
        savedLog = g_LogCheckErrors.load();
        // The row texts are saved too, because OK updates g_SettingsRowText as well as the
        // database file.
        for (int row = 0; row < SETTINGS_ROW_COUNT; ++row)
            savedTexts[row] = g_SettingsRowText[row];
    }
    void RestoreGlobals()
    {
        for (int ch = 0; ch < 4; ++ch) {
            g_SmoothFilter.Enable[ch] = savedEnable[ch];
            g_SmoothFilter.Window[ch] = savedWindow[ch];
        }
        g_LogCheckErrors = savedLog;
        for (int row = 0; row < SETTINGS_ROW_COUNT; ++row)
            g_SettingsRowText[row] = savedTexts[row];
    }
    QString StoredRow(int row) const { return ReadSettingsRow(DatabasePath(), row); }
    // The eight filter rows run from CH1_ENABLE to CH4_WINDOW, then the log row. The OK test's
    // expected list shows the order: enable and window for each channel in turn.
    QStringList FilterRows() const
    {
        QStringList rows;
        for (int row = SETTINGS_ROW_FILTER_CH1_ENABLE; row <= SETTINGS_ROW_FILTER_CH4_WINDOW; ++row)
            rows << StoredRow(row);
        rows << StoredRow(SETTINGS_ROW_LOG_CHECK_ERRORS);
        return rows;
    }
    // The nine texts SetUp wrote, in FilterRows order: eight "7" and the log row's "0".
    QStringList Unchanged() const { return {"7", "7", "7", "7", "7", "7", "7", "7", "0"}; }
    // Repeats SetUp's values, so a passing call proves nothing reached the globals.
    void ExpectGlobalsAsLoaded() const
    {
        const int enable[4] = {1, 0, 1, 0};
        const int window[4] = {0, 5, 250, 100};
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_EQ(g_SmoothFilter.Enable[ch].load(), enable[ch]) << ch;
            EXPECT_EQ(g_SmoothFilter.Window[ch].load(), window[ch]) << ch;
        }
        EXPECT_EQ(g_LogCheckErrors.load(), 1);
    }

    int savedEnable[4] = {};
    int savedWindow[4] = {};
    int savedLog = 0;
    QString savedTexts[SETTINGS_ROW_COUNT];
};

// The checkboxes follow the stored enable flags, and the labels show the stored windows unchanged.
// Only the trackbars are clamped, so 0 becomes position 1 and 250 becomes 100.
TEST_F(SmoothFilter, ShowsTheStoredNumbersWhileTheTrackbarsKeepTo1To100)
{
    CRVSmoothFilter dialog;
    EXPECT_EQ(dialog.windowTitle(), "平滑滤波");
    const bool checked[4] = {true, false, true, false};
    const int position[4] = {1, 5, 100, 100};
    const char* label[4] = {"0", "5", "250", "100"};
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(dialog.ChannelCheck(ch)->text(), "选择");
        EXPECT_EQ(dialog.ChannelCheck(ch)->isChecked(), checked[ch]) << ch;
        EXPECT_EQ(dialog.Trackbar(ch)->minimum(), 1);
        EXPECT_EQ(dialog.Trackbar(ch)->maximum(), 100);
        EXPECT_EQ(dialog.Trackbar(ch)->value(), position[ch]) << ch;
        EXPECT_EQ(dialog.ValueLabel(ch)->text(), label[ch]) << ch;
    }
    EXPECT_EQ(dialog.LogCheck()->text(), "冗余提示");
    EXPECT_TRUE(dialog.LogCheck()->isChecked());
    EXPECT_EQ(dialog.OkButton()->text(), "确定");
    EXPECT_EQ(dialog.CancelButton()->text(), "取消");
    // Every direct child widget must lie inside the dialog's rectangle, so nothing is cut off at
    // the dialog's size.
    for (QWidget* child : dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(dialog.rect().contains(child->geometry())) << child->metaObject()->className();
    QStringList groups;
    // Counts the labels carrying the window caption: one per channel gives four.
    for (QLabel* l : dialog.findChildren<QLabel*>())
        if (l->text() == "滤波窗口")
            groups << l->text();
    EXPECT_EQ(groups.size(), 4);
}

// Moving one trackbar rewrites all four labels from the trackbar positions. Channels 0 and 2 lose
// their stored 0 and 250 and show their clamped 1 and 100.
TEST_F(SmoothFilter, MovingOneTrackbarRefreshesAllFourLabels)
{
    CRVSmoothFilter dialog;
    dialog.Trackbar(1)->setValue(42);
    EXPECT_EQ(dialog.ValueLabel(0)->text(), "1");  // no longer the stored 0
    EXPECT_EQ(dialog.ValueLabel(1)->text(), "42");
    EXPECT_EQ(dialog.ValueLabel(2)->text(), "100");
    EXPECT_EQ(dialog.ValueLabel(3)->text(), "100");
    ExpectGlobalsAsLoaded();  // nothing in effect before OK
    EXPECT_EQ(FilterRows(), Unchanged());
}

// On OK every window is taken from its trackbar. Channels 0 and 2 therefore store 1 and 100
// although they were never moved, and the enable flags come from the checkboxes.
TEST_F(SmoothFilter, OkPutsTheTrackbarPositionsIntoEffectAndStoresTheNineRows)
{
    CRVSmoothFilter dialog;
    dialog.show();
    dialog.ChannelCheck(1)->setChecked(true);
    dialog.ChannelCheck(2)->setChecked(false);
    dialog.Trackbar(3)->setValue(64);
    dialog.LogCheck()->setChecked(false);
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    const int enable[4] = {1, 1, 0, 0};
    const int window[4] = {1, 5, 100, 64};
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(g_SmoothFilter.Enable[ch].load(), enable[ch]);
        EXPECT_EQ(g_SmoothFilter.Window[ch].load(), window[ch]);
    }
    EXPECT_EQ(g_LogCheckErrors.load(), 0);
    // The nine rows are ch1 enable 1 and window 1, ch2 1 and 5, ch3 0 and 100, ch4 0 and 64, then
    // the log row 0.
    EXPECT_EQ(FilterRows(), (QStringList{"1", "1", "1", "5", "0", "100", "0", "64", "0"}));
    EXPECT_EQ(g_SettingsRowText[SETTINGS_ROW_FILTER_CH4_WINDOW], "64");
    // A successful store raises no message box.
    EXPECT_TRUE(anyBoxes.Texts().isEmpty());
}

// One key to send: name becomes the test-name suffix, and saves tells whether the key should
// accept the dialog and store.
struct KeyCase {
    const char* name;
    int key;
    bool saves;
};

class SmoothFilterKeys : public SmoothFilter, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SmoothFilterKeys, EnterSavesAndEscapeDoesNotClose)
{
    CRVSmoothFilter dialog;
    dialog.show();
    dialog.Trackbar(0)->setValue(9);
    // With Cancel focused, Return and Enter still accept, so the keys are handled by the dialog
    // and not by the focused button.
    dialog.CancelButton()->setFocus();  // the key goes to the dialog whichever button has the focus
    QKeyEvent press(QEvent::KeyPress, GetParam().key, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog.CancelButton(), &press);
    // Escape leaves the dialog visible and changes neither the globals nor the rows.
    EXPECT_EQ(dialog.isVisible(), !GetParam().saves);
    if (GetParam().saves) {
        EXPECT_EQ(g_SmoothFilter.Window[0].load(), 9);
        EXPECT_EQ(StoredRow(SETTINGS_ROW_FILTER_CH1_WINDOW), "9");
    } else {
        ExpectGlobalsAsLoaded();
        EXPECT_EQ(FilterRows(), Unchanged());
    }
}

INSTANTIATE_TEST_SUITE_P(SmoothFilter, SmoothFilterKeys,
                         ::testing::Values(KeyCase{"Return", Qt::Key_Return, true},
                                           KeyCase{"Enter", Qt::Key_Enter, true},
                                           KeyCase{"Escape", Qt::Key_Escape, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each pass uses a fresh dialog. Closing the window ends as Rejected just as Cancel does, with the
// trackbar and checkbox edits dropped.
TEST_F(SmoothFilter, CancelAndClosingStoreNothing)
{
    for (bool viaClose : {false, true}) {
        CRVSmoothFilter dialog;
        dialog.show();
        dialog.Trackbar(2)->setValue(3);
        dialog.ChannelCheck(3)->setChecked(true);
        if (viaClose)
            dialog.close();
        else
            dialog.CancelButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(dialog.isVisible());
        ExpectGlobalsAsLoaded();
        EXPECT_EQ(FilterRows(), Unchanged());
    }
}

// With the database file gone, OK still puts the values into effect (window 77 on channel 1). It
// then raises one box, keeps the dialog open and does not create a new database file.
TEST_F(SmoothFilter, WithoutTheDatabaseTheBoxShowsAndTheDialogStaysOpenWithTheValuesInEffect)
{
    ASSERT_TRUE(QFile::remove(DatabasePath()));
    CRVSmoothFilter dialog;
    dialog.show();
    dialog.Trackbar(1)->setValue(77);
    dialog.OkButton()->click();
    EXPECT_EQ(anyBoxes.Texts(), QStringList{"连接系统数据库失败!"});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(g_SmoothFilter.Window[1].load(), 77);
    EXPECT_FALSE(QFile::exists(DatabasePath()));
}

// The frame opens the dialog on a posted message, out of the test's direct reach. A 20 ms timer
// polls the top-level widgets, and once the dialog is visible it stops itself and clicks OK from
// within the event loop that shows the dialog.
TEST_F(SmoothFilter, TheFrameMessageOpensTheDialogAndItsOkStores)
{
    auto frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->IsCreated());
    ASSERT_TRUE(frame->HasDialog(FrameDialog::SmoothFilter));
    bool seen = false;
    QTimer probe;
    probe.setInterval(20);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<CRVSmoothFilter*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            seen = true;
            probe.stop();
            dialog->Trackbar(0)->setValue(12);
            dialog->OkButton()->click();
            return;
        }
    });
    probe.start();
    frame->PostFrameMessage(WM_SHOW_SMOOTH_FILTER);
    // Gives up after 20 seconds so a dialog that never appears fails ASSERT_TRUE(seen) instead of
    // hanging.
    const QDeadlineTimer deadline(20000);
    while (!seen && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // One more pass of the event loop lets the dialog finish closing before the checks.
    QCoreApplication::processEvents();
    ASSERT_TRUE(seen);
    EXPECT_EQ(g_SmoothFilter.Window[0].load(), 12);
    EXPECT_EQ(StoredRow(SETTINGS_ROW_FILTER_CH1_WINDOW), "12");
    // No modal widget may remain once OK has been handled.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
