// The start-up sequence: settings from the database, the hidden main window, the home view while
// the setup wizard is open, then the window shown; and the database faults that end it first.
#include "app/corvanerv1.h"
#include "link/linksession.h"
#include "app/corvanerv1view.h"
#include "app/mainfrm.h"
#include "app/outputwnd.h"
#include "app/panes/rvhomeview.h"
#include "app/panes/rvpaneview.h"
#include "core/programstate.h"
#include "core/settings.h"
#include "app/setupwizard.h"
#include "common/boxtexts.h"
#include "common/capture.h"
#include "common/dbhold.h"
#include "common/testfiles.h"
#include "params/paramstate.h"
#include "common/qtprint.h"
#include "common/framefixture.h"
#include "link/linksettings.h"
#include "link/serialport.h"
#include "platform/profile.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/ribbon.h"
#include "platform/ui/statusbar.h"
#include "scope/scopesettingspane.h"
#include "scope/rvscopewatchview.h"
#include "scope/scopestate.h"
#include "tools/debugpane.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWizard>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

// Fixture for the start-up tests. RecordWizard swaps the wizard step for a recorder, and the
// fields below keep what the recorder saw.
class Startup : public FrameTest {
protected:
    // A wizard that notes what the program looks like while it is open, then lets the posted
    // messages run as a modal loop would.
    void RecordWizard()
    {
        // The recorder counts its runs, then stops if there is no main window. Otherwise it notes
        // whether the window is visible, the text of row SETTINGS_ROW_CH1_ITEM and the work view's
        // class. It then runs processEvents, as a modal loop would, so the events posted by
        // start-up take effect, and it notes the view and the visibility again.
        SetSetupWizardRunner([this] {
            ++wizardRuns;
            CMainFrame* frame = theApp.GetMainWnd();
            frameDuringWizard = frame != nullptr;
            if (!frame)
                return;
            visibleDuringWizard = frame->isVisible();
            settingsDuringWizard = g_SettingsRowText[SETTINGS_ROW_CH1_ITEM];
            viewBeforeLoop = frame->GetWorkView() ? frame->GetWorkView()->metaObject()->className() : "";
            QCoreApplication::processEvents();
            viewInLoop = frame->GetWorkView() ? frame->GetWorkView()->metaObject()->className() : "";
            visibleAfterLoop = frame->isVisible();
        });
    }

    static bool AnyMainFrame()
    {
        // Top-level widgets are scanned, so a main frame counts even if theApp no longer refers to
        // it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<CMainFrame*>(w))
                return true;
        return false;
    }

    int wizardRuns = 0;
    bool frameDuringWizard = false;
    // These start true, so if the recorder never ran, a check for a hidden window fails.
    bool visibleDuringWizard = true;
    bool visibleAfterLoop = true;
    QString settingsDuringWizard;
    std::string viewBeforeLoop, viewInLoop;
};

TEST_F(Startup, WithAGoodDatabaseTheHomeViewComesWhileTheWizardIsOpenAndTheWindowShowsAfterIt)
{
    WriteSettingsDatabase(DatabasePath(), KnownSettingsTexts());
    RecordWizard();
    MessageBoxCapture boxes;
    OutputCapture output;
    // What a drive reported in an earlier run, and flags a view left behind.
    g_RatedSpeed = 1234;
    g_RatedCurrent = 7.5;
    g_UseOpenedParamDb = 1;
    LinkSession::Instance().SetPositionViewsOpen(1);
    g_ScopeViewActive = 1;
    g_CurrentViewIndex = 2;

    ASSERT_TRUE(theApp.InitInstance());
    // On failure the message shows every box text, joined by bars.
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();

    EXPECT_EQ(wizardRuns, 1);
    EXPECT_TRUE(frameDuringWizard);
    EXPECT_FALSE(visibleDuringWizard);
    EXPECT_FALSE(visibleAfterLoop);
    // The settings are loaded before the wizard opens, so the row already holds its text from the
    // database.
    EXPECT_EQ(settingsDuringWizard, "Speed Feedback");
    // Before the posted events run, the work view is still CCorvaneRV1View. The switch to the home
    // view is posted and takes place inside the loop, and the window stays hidden through it.
    EXPECT_EQ(viewBeforeLoop, "CCorvaneRV1View");
    EXPECT_EQ(viewInLoop, "CRVHomeView");

    CMainFrame* frame = theApp.GetMainWnd();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->windowState().testFlag(Qt::WindowMaximized));
    EXPECT_EQ(frame->windowTitle(), "启衡驱动 - 沃澜");
    EXPECT_EQ(frame->GetWorkView()->ViewId(), IDV_RV_HOME);
    EXPECT_TRUE(frame->findChildren<CCorvaneRV1View*>().isEmpty());
    // The view index goes back to 0 together with the switch to the home view.
    EXPECT_EQ(g_CurrentViewIndex, 0);

    // The settings are in the program state; the database is closed again.
    EXPECT_EQ(g_SettingsRowText[SETTINGS_ROW_WORKING_FOLDER], "/tmp/工作");
    EXPECT_EQ(g_WorkingFolder, "/tmp/工作");
    EXPECT_EQ(g_LinkType, 1);
    EXPECT_EQ(g_ComPortIndex, 3);
    EXPECT_EQ(g_TcpPort, 502);
    EXPECT_EQ(g_TriggerValue, -120);
    EXPECT_EQ(g_DriveModelGroup, 5);
    EXPECT_EQ(g_SaveOnPowerOff, 1);
    // The reply wait is atomic, so its value is read with load() before it is compared.
    EXPECT_FLOAT_EQ(g_ReplyWaitSeconds.load(), 0.03f);
    EXPECT_EQ(g_ScopeMode, 1);
    EXPECT_EQ(g_SettingsRow0Text2, "FALSE");
    // The connection pointer is null again once the settings are read.
    EXPECT_EQ(theApp.m_pConnection, nullptr);

    EXPECT_EQ(g_RatedSpeed, 3000);
    EXPECT_DOUBLE_EQ(g_RatedCurrent.load(), 2.5);
    EXPECT_EQ(g_UseOpenedParamDb, 0);
    EXPECT_EQ(g_PosCtrlActive, 0);
    EXPECT_EQ(g_ScopeViewActive, 0);

    // The window's parts.
    EXPECT_EQ(frame->menuWidget(), frame->GetRibbonBar());
    EXPECT_EQ(frame->GetRibbonBar()->CategoryNames(),
              (QStringList{"General", "Parameter", "Scope", "Mode Control"}));
    EXPECT_EQ(frame->GetRibbonBar()->ActiveCategoryName(), "General");
    EXPECT_EQ(frame->GetParamSelectCombo()->currentText(), "F参数(1#轴)");
    const std::vector<QDockWidget*> panes = frame->Panes();
    // There are five panes, in this order: the navigation pane, output, scope watch and two
    // properties panes. Each one must be visible.
    ASSERT_EQ(panes.size(), 5u);
    EXPECT_NE(qobject_cast<CRVPaneView*>(panes[0]), nullptr);
    EXPECT_NE(qobject_cast<COutputWnd*>(panes[1]), nullptr);
    EXPECT_NE(qobject_cast<CRVScopeWatchView*>(panes[2]), nullptr);
    EXPECT_NE(qobject_cast<CPropertiesWnd*>(panes[3]), nullptr);
    EXPECT_NE(qobject_cast<CPropertiesWnd3*>(panes[4]), nullptr);
    for (QDockWidget* pane : panes)
        EXPECT_TRUE(pane->isVisible()) << pane->windowTitle().toStdString();
    CStatusBar* status = frame->GetStatusBar();
    // Comparing cache keys shows that the status panes hold these very pixmaps. The isNull checks
    // rule out two null pixmaps matching by accident.
    EXPECT_EQ(status->GetPaneIcon(STATUS_PANE_LINK).cacheKey(), g_bmpLinkDown.cacheKey());
    EXPECT_EQ(status->GetPaneIcon(STATUS_PANE_SERVO).cacheKey(), g_bmpServoOff.cacheKey());
    EXPECT_FALSE(g_bmpLinkDown.isNull());
    EXPECT_FALSE(g_bmpServoOff.isNull());

    // Nothing was logged by the start-up.
    EXPECT_TRUE(output.Lines().empty());
}

TEST_F(Startup, TheRealWizardRunsModallyAndCancellingItStillShowsTheHomeView)
{
    WriteSettingsDatabase(DatabasePath(), KnownSettingsTexts());
    QString caption = QStringLiteral("unset");
    bool hadParent = true;
    std::string viewInWizard;
    bool wizardFound = false;
    bool visibleInWizard = true;
    // Runs inside the wizard's modal loop; the queued check comes after what the start-up posted.
    QTimer::singleShot(0, [&] {
        auto* wizard = qobject_cast<QWizard*>(QApplication::activeModalWidget());
        if (!wizard)
            return;
        wizardFound = true;
        QMetaObject::invokeMethod(
            wizard,
            [&, wizard] {
                caption = wizard->windowTitle();
                hadParent = wizard->parentWidget() != nullptr;
                if (CMainFrame* frame = theApp.GetMainWnd(); frame && frame->GetWorkView()) {
                    viewInWizard = frame->GetWorkView()->metaObject()->className();
                    visibleInWizard = frame->isVisible();
                }
                // Rejecting ends the modal loop, so InitInstance can go on to show the window.
                wizard->reject();
            },
            Qt::QueuedConnection);
    });
    ASSERT_TRUE(theApp.InitInstance());
    ASSERT_TRUE(wizardFound);
    // The wizard has an empty caption and no parent widget, so it does not depend on the hidden
    // main window.
    EXPECT_EQ(caption, "");
    EXPECT_FALSE(hadParent);
    EXPECT_EQ(viewInWizard, "CRVHomeView");
    EXPECT_FALSE(visibleInWizard);
    CMainFrame* frame = theApp.GetMainWnd();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_NE(frame->GetWorkView<CRVHomeView>(), nullptr);
}

TEST_F(Startup, WithoutTheWizardTheHomeViewIsThereWhenTheWindowShows)
{
    WriteSettingsDatabase(DatabasePath(), KnownSettingsTexts());
    RecordWizard();
    // With the skip flag set, the recorder never runs. The flag is cleared before the assertion,
    // so a failed start cannot leave it set.
    theApp.m_bSkipWizard = true;
    const bool started = theApp.InitInstance();
    theApp.m_bSkipWizard = false;
    ASSERT_TRUE(started);
    EXPECT_EQ(wizardRuns, 0);
    CMainFrame* frame = theApp.GetMainWnd();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_NE(frame->GetWorkView<CRVHomeView>(), nullptr);
}

// ---- Qt's own texts --------------------------------------------------------------------------------

bool QtChineseInstalled()
{
    // The check looks for Qt's Chinese qtbase file in the translations folder.
    return QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm"));
}
// QPlatformTheme's text for OK. Without a Qt translator loaded, it reads "OK".
QString QtOk() { return QCoreApplication::translate("QPlatformTheme", "OK"); }

// The standard dialogs and buttons read Chinese from the start-up on, as the program's own texts
// around them, whatever the machine's locale; the program's own texts stay as they are.
TEST_F(Startup, QtsOwnDialogsAndButtonsReadChineseAfterTheStartUp)
{
    if (!QtChineseInstalled())
        GTEST_SKIP() << "Qt's Chinese translations are not installed (qt6-translations-l10n)";
    // Before start-up, no Qt translator is loaded, so the text is still the English source.
    ASSERT_EQ(QtOk(), "OK");
    WriteSettingsDatabase(DatabasePath(), KnownSettingsTexts());
    theApp.m_bSkipWizard = true;
    const bool started = theApp.InitInstance();
    theApp.m_bSkipWizard = false;
    ASSERT_TRUE(started);

    // The box's Ok button takes Qt's translation, while the message text is the program's own and
    // stays as given.
    QMessageBox box(QMessageBox::Warning, platform::AppTitle(), QStringLiteral("请先暂停数据交换线程！"), QMessageBox::Ok);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), "确定");
    EXPECT_EQ(box.text(), "请先暂停数据交换线程！");

    QFileDialog files;
    // Qt's own dialog is used instead of the native one, so its labels and buttons are child
    // widgets that findChildren can read.
    files.setOption(QFileDialog::DontUseNativeDialog, true);
    files.setAcceptMode(QFileDialog::AcceptSave);
    QStringList labels;
    for (QLabel* label : files.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains("查找范围：")) << labels.join('|').toStdString();
    EXPECT_TRUE(labels.contains("文件名称(&N)：")) << labels.join('|').toStdString();
    QStringList buttons;
    for (QPushButton* button : files.findChildren<QPushButton*>())
        buttons << button->text();
    EXPECT_TRUE(buttons.contains("保存(&S)")) << buttons.join('|').toStdString();
    EXPECT_TRUE(buttons.contains("取消")) << buttons.join('|').toStdString();
    EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print"), "打印");

    // The program's own texts, English ones among them, are not Qt's.
    CMainFrame* frame = theApp.GetMainWnd();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetRibbonBar()->CategoryNames().value(0), "General");

    // After ExitInstance, OK reads in English again, so the translator lasts only as long as the
    // run.
    theApp.ExitInstance();
    EXPECT_EQ(QtOk(), "OK");
}

// A start-up that ends on a missing database says so in a box whose button reads Chinese too.
TEST_F(Startup, TheBoxOfAFailingStartUpHasItsButtonInChinese)
{
    if (!QtChineseInstalled())
        GTEST_SKIP() << "Qt's Chinese translations are not installed (qt6-translations-l10n)";
    QStringList seen;
    // The handler records each box with the OK text current when it is shown. This proves the
    // translator is loaded before the box of the failing start-up.
    const ui::MessageBoxHandler previous =
        ui::SetMessageBoxHandler([&](const ui::MessageBoxRequest& box) { seen << box.text + "|" + QtOk(); });
    EXPECT_FALSE(theApp.InitInstance());
    // The earlier handler is restored before the check, so a failed expectation cannot leave this
    // handler in place.
    ui::SetMessageBoxHandler(previous);
    EXPECT_EQ(seen, QStringList{"连接系统数据库失败!|确定"});
}

// As another SQLite program leaves a file: in write-ahead-log mode.
void ToWriteAheadLog(const QString& path)
{
    sqlite3* db = nullptr;
    // The file is opened read-write without the create flag, so a missing path fails here instead
    // of creating an empty database. WAL mode is stored in the file and stays set after close.
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(db);
}

// The start-up only reads: a file in write-ahead-log mode loads and stays as it was.
TEST_F(Startup, ADatabaseInWriteAheadLogModeLoadsAndIsLeftAsItWas)
{
    WriteSettingsDatabase(DatabasePath(), KnownSettingsTexts());
    ToWriteAheadLog(DatabasePath());
    // Comparing the bytes before and after shows that start-up wrote nothing to the file.
    const QByteArray before = FileBytes(DatabasePath());
    theApp.m_bSkipWizard = true;
    const bool started = theApp.InitInstance();
    theApp.m_bSkipWizard = false;
    ASSERT_TRUE(started);
    EXPECT_EQ(g_SettingsRowText[SETTINGS_ROW_CH1_ITEM], "Speed Feedback");
    EXPECT_EQ(FileBytes(DatabasePath()), before);
}

// Every box names what is wrong in the program's words (the table, column or row, or another
// program's lock on the file); none shows the database's own English.
struct BadDatabase {
    // The case name names the test through the suite's name generator and appears in failure
    // output.
    const char* name;
    void (*make)(const QString& path);  // puts the faulty file (or none) at path
    std::vector<const char*> boxes;     // the texts of the boxes, in order; %1: the file
    bool held = false;                  // another program holds the file with BEGIN EXCLUSIVE
};
void PrintTo(const BadDatabase& c, std::ostream* os) { *os << c.name; }

class StartupFault : public Startup, public ::testing::WithParamInterface<BadDatabase> {};

TEST_P(StartupFault, EndsWithItsBoxesBeforeAnyWindow)
{
    const BadDatabase& c = GetParam();
    c.make(DatabasePath());
    const bool existed = QFileInfo::exists(DatabasePath());
    const QByteArray before = FileBytes(DatabasePath());
    RecordWizard();
    MessageBoxCapture boxes;
    // The lock exists only in the held case. It is released right after InitInstance, so the
    // checks below see the file free.
    std::optional<OtherProgramHold> holder;
    if (c.held) {
        holder.emplace(DatabasePath());
        ASSERT_TRUE(holder->Held());
    }

    EXPECT_FALSE(theApp.InitInstance());
    holder.reset();

    const QString file = QFileInfo(DatabasePath()).absoluteFilePath();
    QStringList expected;
    // %1 becomes the file's absolute path, so the held case's second line names the exact file.
    for (const char* text : c.boxes)
        expected << QString::fromUtf8(text).replace("%1", file);
    const QStringList texts = boxes.Texts();
    EXPECT_EQ(texts, expected);
    for (const QString& text : texts)
        EXPECT_TRUE(HoldsNoEnglish(text, {file, "SoftWareSettings", "RV示波器设置"})) << text.toStdString();
    for (const ui::MessageBoxRequest& box : boxes.Boxes())
        EXPECT_EQ(box.caption, "启衡驱动-沃澜");
    EXPECT_EQ(theApp.GetMainWnd(), nullptr);
    EXPECT_FALSE(AnyMainFrame());
    EXPECT_EQ(wizardRuns, 0);
    EXPECT_EQ(theApp.m_pConnection, nullptr);
    // A file that did not exist must not be created, and an existing file must not change.
    EXPECT_EQ(QFileInfo::exists(DatabasePath()), existed);  // nothing created
    // A file the start-up refuses is left as it was.
    EXPECT_EQ(FileBytes(DatabasePath()), before);
    // No -wal or -journal file is left beside the database, which a write would leave.
    EXPECT_FALSE(QFileInfo::exists(DatabasePath() + "-wal"));
    EXPECT_FALSE(QFileInfo::exists(DatabasePath() + "-journal"));
}

void NoFile(const QString&) {}
void NotADatabase(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' lack the SQLite header, so the file cannot be opened as a database.
    file.write(QByteArray(4096, 'x'));
}
void FiftyOneRows(const QString& path)
{
    std::vector<QString> texts = KnownSettingsTexts();
    // Dropping the last known text leaves 51 rows, so the read of row 52 fails.
    texts.pop_back();
    WriteSettingsDatabase(path, texts);
}
// The table exists but has no rows, so the first row read fails, as the case for row 1 expects.
void EmptyTable(const QString& path) { WriteSettingsDatabase(path, {}); }
void FiftyOneRowsInWalMode(const QString& path)
{
    FiftyOneRows(path);
    ToWriteAheadLog(path);
}
void EmptyTableInWalMode(const QString& path)
{
    EmptyTable(path);
    ToWriteAheadLog(path);
}

void Exec(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    // Opens without the create flag, so the helper changes an existing file only.
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close_v2(db);
}
void NoSettingsTable(const QString& path)
{
    WriteSettingsDatabase(path, KnownSettingsTexts());
    // After the rename the file is still a valid database, but it lacks the table start-up reads.
    Exec(path, "ALTER TABLE SoftWareSettings RENAME TO Settings");
}
void RenamedValueColumn(const QString& path)
{
    WriteSettingsDatabase(path, KnownSettingsTexts());
    // The table remains, but the value column start-up reads is gone.
    Exec(path, "ALTER TABLE SoftWareSettings RENAME COLUMN \"RV示波器设置\" TO \"RV示波器设置1\"");
}
void GoodDatabase(const QString& path) { WriteSettingsDatabase(path, KnownSettingsTexts()); }

// A fault in the table, column or rows is followed by this second box.
const char* const kConfigFailed = "数据库初始信息配置出错！";
const char* const kShortOf52 = "表 SoftWareSettings 只有 51 行，没有第 52 行。";

// Nine cases. Missing, unreadable and held files fail at connecting, with one box. The others fail
// at reading, showing their own box and then the config box. The WAL variants show that the
// journal mode changes neither.
INSTANTIATE_TEST_SUITE_P(
    Frame, StartupFault,
    ::testing::Values(
        BadDatabase{"MissingFile", NoFile, {"连接系统数据库失败!"}},
        BadDatabase{"NotADatabase", NotADatabase, {"连接系统数据库失败!"}},
        BadDatabase{"HeldByAnotherProgram", GoodDatabase, {"连接系统数据库失败!\n数据库 %1 正被其他程序使用（已锁定）。"},
                    true},
        BadDatabase{"NoSettingsTable", NoSettingsTable, {"数据库中没有表 SoftWareSettings。", kConfigFailed}},
        BadDatabase{"RenamedValueColumn", RenamedValueColumn,
                    {"表 SoftWareSettings 中没有列“RV示波器设置”。", kConfigFailed}},
        BadDatabase{"FiftyOneRows", FiftyOneRows, {kShortOf52, kConfigFailed}},
        BadDatabase{"EmptyTable", EmptyTable, {"表 SoftWareSettings 只有 0 行，没有第 1 行。", kConfigFailed}},
        BadDatabase{"FiftyOneRowsInWalMode", FiftyOneRowsInWalMode, {kShortOf52, kConfigFailed}},
        BadDatabase{"EmptyTableInWalMode", EmptyTableInWalMode,
                    {"表 SoftWareSettings 只有 0 行，没有第 1 行。", kConfigFailed}}),
    [](const ::testing::TestParamInfo<BadDatabase>& info) { return std::string(info.param.name); });

} // namespace
