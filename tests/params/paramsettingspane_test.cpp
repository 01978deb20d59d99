// The parameter editor's settings pane in the real main frame: shown with the editor, its switch
// "参数阈值检测" in settings row 48, and its toolbar running the editor's commands with the ribbon's
// busy rule, the parameter text file among them.
#include "common/seeddb.h"
#include "common/lineclaim.h"
#include "link/linksession.h"
#include "common/boxtexts.h"
#include "app/corvanerv1.h"
#include "app/mainfrm.h"
#include "common/capture.h"
#include "common/specialnodes.h"
#include "common/testfiles.h"
#include "common/processguard.h"
#include "common/unwrittenfifo.h"
#include "common/programreset.h"
#include "common/pump.h"
#include "core/paraeditorprogress.h"
#include "core/progressstate.h"
#include "core/programstate.h"
#include "core/settings.h"
#include "link/linksettings.h"
#include "params/paramlistmodel.h"
#include "params/paramstate.h"
#include "scope/scopesettingspane.h"
#include "params/editorsettingspane.h"
#include "params/rvparaeditorview.h"
#include "platform/files/regularfile.h"
#include "platform/profile.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

namespace {

// The progress windows that open while it lives: title, line, range and owner as each was shown,
// and the bar as it closed.
class ProgressWindowsSeen : public QObject {
public:
    // One record per progress window shown; atClose stays at its marker until a Close event for
    // that window arrives, which is how AllClosed tells open windows from closed ones.
    struct Seen {
        QString title, text;
        int max = -1;
        QWidget* parent = nullptr;
        int atClose = -100;  // -100: not closed
    };
    // The filter goes on the application object, so every event sent to any object passes
    // eventFilter first. The destructor takes it off again, so the filter never outlives this
    // object.
    ProgressWindowsSeen() { QCoreApplication::instance()->installEventFilter(this); }
    ~ProgressWindowsSeen() override { QCoreApplication::instance()->removeEventFilter(this); }
    std::vector<Seen> seen;
    // True for an empty list as well, since all_of over no records holds. A caller waiting on this
    // must check the count separately, as expectOneWindow does.
    bool AllClosed() const
    {
        return std::all_of(seen.begin(), seen.end(), [](const Seen& s) { return s.atClose != -100; });
    }

protected:
    // Only CParaEditorProgress windows are recorded. Returning false lets every event go on to its
    // window unchanged. A Close is credited to the last record, so two overlapping windows would
    // share it. A Close with nothing recorded is ignored.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<CParaEditorProgress*>(watched);
        if (!window)
            return false;
        if (event->type() == QEvent::Show)
            seen.push_back({window->windowTitle(), window->m_staticText->text(), window->m_progress->maximum(),
                            window->parentWidget()});
        else if (event->type() == QEvent::Close && !seen.empty())
            seen.back().atClose = window->m_progress->value();
        return false;
    }
};


// Each test starts from reset program state, an empty profile, a freshly seeded database in its
// own temporary folder, and a main frame already switched to the parameter editor.
class ParamSettingsPane : public ::testing::Test {
protected:
    // State is reset before anything reads it. The data folder override and working folder are set
    // before NewFrame, so the frame is built against the temporary folder. A failed ASSERT here
    // ends the test before the body runs.
    void SetUp() override
    {
        ResetProgramState();
        platform::OpenProfile().clear();
        ASSERT_TRUE(dataDir.isValid());
        ASSERT_TRUE(SeedDatabase(DatabasePath()));
        SetDataFolderOverride(dataDir.path());
        g_WorkingFolder = dataDir.path();
        NewFrame();
    }
    // The frame goes before ExitInstance and the state reset. The override is cleared last, so no
    // later test points at this fixture's folder, which is deleted with the fixture.
    void TearDown() override
    {
        frame.reset();
        theApp.ExitInstance();
        ResetProgramState();
        SetDataFolderOverride(QString());
    }

    // The old frame is destroyed before the new one is made, so only one frame exists at a time.
    // The ParaCompact runner only counts its calls instead of opening a dialog. Boxes shown while
    // the frame is built are cleared, so each test sees only its own.
    void NewFrame()
    {
        frame.reset();
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->IsCreated());
        frame->SetDialogRunner(FrameDialog::ParaCompact, [this](QWidget*) { ++compareDialogs; });
        ASSERT_TRUE(frame->SwitchView(IDV_RV_PARA_EDITOR));
        Pump();
        boxes.Clear();
    }
    // Three rounds deliver events posted by the handlers of earlier events too, up to three levels
    // deep, before a test asserts.
    static void Pump()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    // The same file SetUp seeds and StoredRows reads. It is independent of the data folder
    // override, so it still points at the seeded database while a test redirects the override.
    QString DatabasePath() const { return dataDir.filePath(QStringLiteral("rvdb.mdb")); }
    // The settings table's value column, all rows.
    std::vector<QString> StoredRows() const
    {
        // A separate read-only connection, so the rows are what is on disk, not what the app
        // holds. Rows come in RowNo order so the tests can index the vector with the settings row
        // constants. A failed open or prepare yields an empty vector. A NULL cell becomes an empty
        // QString.
        std::vector<QString> rows;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(DatabasePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT \"RV示波器设置\" FROM SoftWareSettings ORDER BY RowNo", -1, &stmt,
                                   nullptr) == SQLITE_OK)
                while (sqlite3_step(stmt) == SQLITE_ROW)
                    rows.push_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))));
            // Reached even when prepare failed; sqlite3_finalize on a null statement does nothing.
            sqlite3_finalize(stmt);
        }
        // Called even when the open failed, because sqlite3_open_v2 may still hand back a handle
        // that must be closed; with a null handle it does nothing.
        sqlite3_close_v2(db);
        return rows;
    }
    CPropertiesWnd2* Pane() const { return frame->GetParamSettingsPane(); }
    // Looked up on each call, so it returns whatever work view is current at that moment.
    CRVParaEditorView* Editor() const { return frame->GetWorkView<CRVParaEditorView>(); }
    // Presses a button of the pane's toolbar (or of the "另存为" menu); false when it is disabled.
    bool Press(int id)
    {
        // The "另存为" menu's actions are searched after the toolbar's, and actions are matched by
        // the command id in their data; the first match wins. A disabled match returns false
        // without triggering. The pump after triggering lets posted work finish before the caller
        // asserts. An unknown id records a failure but does not stop the test.
        QList<QAction*> actions = Pane()->ToolBar()->actions();
        actions += Pane()->SaveAsMenu()->actions();
        for (QAction* a : actions)
            if (a->data().toInt() == id) {
                if (!a->isEnabled())
                    return false;
                a->trigger();
                Pump();
                return true;
            }
        ADD_FAILURE() << "no button " << id;
        return false;
    }
    // What the user's toggle of the switch does in the grid.
    void Toggle()
    {
        // An ASSERT inside a void helper returns only from Toggle; the calling test keeps running.
        ASSERT_NE(g_pPropParamLimitCheck, nullptr);
        g_pPropParamLimitCheck->SetValue(!g_pPropParamLimitCheck->GetValue().toBool());
        // Flipping the value alone changes nothing stored; the property-changed call is what
        // starts the pane's handling, as when the grid reports a user edit.
        Pane()->PropGrid()->OnPropertyChanged(g_pPropParamLimitCheck);
        Pump();
    }

    // Declared first, so it is built before and destroyed after every other member, around the
    // frame's whole life.
    const ProfileGuard profileGuard;
    QTemporaryDir dataDir;
    MessageBoxCapture boxes;
    // Answers the file dialogs in the order paths are queued and records each request. The tests
    // rely on a request with nothing queued acting as a cancelled dialog.
    FileDialogAnswers files;
    std::unique_ptr<CMainFrame> frame;
    int compareDialogs = 0;
};

// The pane shows its title in its only mode entry and eight tooltips in toolbar order. It hides on
// the home and scope views and returns with the editor.
TEST_F(ParamSettingsPane, ComesWithTheEditorAndGoesWithIt)
{
    ASSERT_NE(Pane(), nullptr);
    EXPECT_FALSE(Pane()->isHidden());
    EXPECT_EQ(Pane()->windowTitle(), QStringLiteral("参数编辑器设置"));
    ASSERT_EQ(Pane()->ModeCombo()->count(), 1);
    EXPECT_EQ(Pane()->ModeCombo()->currentText(), QStringLiteral("参数编辑器设置"));
    const QStringList tips = {QStringLiteral("打开"),     QStringLiteral("保存"),     QStringLiteral("另存为"),
                              QStringLiteral("写入参数"), QStringLiteral("读取参数"), QStringLiteral("全部选择"),
                              QStringLiteral("全部取消选择"), QStringLiteral("参数对比")};
    QStringList shown;
    for (QAction* a : Pane()->ToolBar()->actions())
        shown << a->toolTip();
    EXPECT_EQ(shown, tips);
    EXPECT_EQ(Pane()->ToolBar()->CommandAction(ID_PARAM_PANE_SAVE_AS)->statusTip(), QStringLiteral("另存为.dat文本"));

    ASSERT_TRUE(frame->SwitchView(IDV_RV_HOME));
    EXPECT_TRUE(Pane()->isHidden());
    ASSERT_TRUE(frame->SwitchView(IDV_RV_SCOPE));
    EXPECT_TRUE(Pane()->isHidden());
    ASSERT_TRUE(frame->SwitchView(IDV_RV_PARA_EDITOR));
    EXPECT_FALSE(Pane()->isHidden());
    // Beside the scope settings pane, which stays.
    EXPECT_EQ(frame->dockWidgetArea(Pane()), Qt::RightDockWidgetArea);
    EXPECT_FALSE(frame->GetPropertiesWnd()->isHidden());
}

TEST_F(ParamSettingsPane, SwitchStartsTrueOnlyForExactlyTRUE)
{
    // Each case stores the row text and then builds a new frame, so the switch takes its start
    // value from that text. Only the exact upper-case word turns it on; lower case, mixed case,
    // empty text and a trailing space all leave it off.
    for (const auto& [text, on] : std::vector<std::pair<QString, bool>>{
             {QStringLiteral("TRUE"), true}, {QStringLiteral("true"), false}, {QStringLiteral("True"), false},
             {QString(), false}, {QStringLiteral("FALSE"), false}, {QStringLiteral("TRUE "), false}}) {
        g_SettingsRowText[SETTINGS_ROW_PARAM_LIMIT_CHECK] = text;
        NewFrame();
        ASSERT_NE(g_pPropParamLimitCheck, nullptr);
        EXPECT_EQ(g_pPropParamLimitCheck->GetValue().toBool(), on) << text.toStdString();
        EXPECT_EQ(g_pPropParamLimitCheck->GetName(), QStringLiteral("参数阈值检测"));
        EXPECT_EQ(g_pPropParamLimitCheck->GetDescription(),
                  QStringLiteral("参数阈值检测选择  True:检测阈值  False:不检测阈值"));
    }
}

TEST_F(ParamSettingsPane, EachToggleWritesRow48AndNothingElse)
{
    std::vector<QString> before = StoredRows();
    // The seeded table has 52 rows. The switch must start off so that the first toggle is expected
    // to store TRUE.
    ASSERT_EQ(before.size(), 52u);
    const bool start = g_pPropParamLimitCheck->GetValue().toBool();
    ASSERT_FALSE(start);

    Toggle();
    std::vector<QString> after = StoredRows();
    EXPECT_EQ(after[SETTINGS_ROW_PARAM_LIMIT_CHECK], QStringLiteral("TRUE"));
    EXPECT_EQ(g_SettingsRowText[SETTINGS_ROW_PARAM_LIMIT_CHECK], QStringLiteral("TRUE"));
    // The old value is copied back into the changed slot, so the comparison of whole vectors
    // proves every other row is untouched.
    after[SETTINGS_ROW_PARAM_LIMIT_CHECK] = before[SETTINGS_ROW_PARAM_LIMIT_CHECK];
    EXPECT_EQ(after, before);

    Toggle();
    EXPECT_EQ(StoredRows()[SETTINGS_ROW_PARAM_LIMIT_CHECK], QStringLiteral("FALSE"));
    EXPECT_EQ(g_SettingsRowText[SETTINGS_ROW_PARAM_LIMIT_CHECK], QStringLiteral("FALSE"));
    EXPECT_TRUE(boxes.Texts().isEmpty());
    // The ribbon's "数值检查" stays what the write path uses.
    EXPECT_EQ(g_RangeCheckEnabled.load(), 0);
}

TEST_F(ParamSettingsPane, ToggleWithoutTheDatabaseShowsTheBoxAndKeepsTheRow)
{
    const std::vector<QString> before = StoredRows();
    QTemporaryDir empty;
    // An empty folder holds no database, so the write must fail.
    SetDataFolderOverride(empty.path());
    Toggle();
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("连接系统数据库失败!")});
    EXPECT_TRUE(g_pPropParamLimitCheck->GetValue().toBool());  // the grid keeps the new value
    // After the failure the cached row text is left empty rather than set to the new value.
    EXPECT_EQ(g_SettingsRowText[SETTINGS_ROW_PARAM_LIMIT_CHECK], QString());
    // Restored so the rest of the test and TearDown use the seeded folder. StoredRows reads that
    // file directly either way.
    SetDataFolderOverride(dataDir.path());
    EXPECT_EQ(StoredRows(), before);
}

TEST_F(ParamSettingsPane, ToolbarRunsTheEditorsCommands)
{
    CRVParaEditorView* editor = Editor();
    ASSERT_NE(editor, nullptr);
    // The editor lists 256 parameter rows.
    ASSERT_EQ(editor->RowCount(), 256);

    ASSERT_TRUE(Press(ID_PARAM_PANE_CHECK_ALL));
    for (int r = 0; r < editor->RowCount(); ++r)
        ASSERT_TRUE(editor->IsRowChecked(r)) << r;
    ASSERT_TRUE(Press(ID_PARAM_PANE_UNCHECK_ALL));
    for (int r = 0; r < editor->RowCount(); ++r)
        ASSERT_FALSE(editor->IsRowChecked(r)) << r;

    ASSERT_TRUE(Press(ID_PARAM_PANE_COMPARE));
    EXPECT_EQ(compareDialogs, 1);

    ASSERT_TRUE(Press(ID_PARAM_PANE_SAVE));
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("参数成功保存到数据库！")});
    boxes.Clear();

    // Write and read need the link; "打开" asks for a file (cancelled here).
    ASSERT_TRUE(Press(ID_PARAM_PANE_WRITE));
    ASSERT_TRUE(Press(ID_PARAM_PANE_READ));
    EXPECT_EQ(boxes.Texts(), (QStringList{QStringLiteral("通讯未连接，请先连接设备！！"),
                                          QStringLiteral("通讯未连接，请先连接设备！！")}));
    // Nothing is queued, so the open dialog is cancelled and the editor view is still the same
    // object afterwards.
    ASSERT_TRUE(Press(ID_PARAM_PANE_OPEN));
    ASSERT_EQ(files.Requests().size(), 1u);
    EXPECT_EQ(files.Requests()[0].kind, ui::FileDialogKind::Open);
    EXPECT_EQ(Editor(), editor);

    // Without its dialog the compare button is disabled.
    frame->SetDialogRunner(FrameDialog::ParaCompact, {});
    EXPECT_FALSE(Press(ID_PARAM_PANE_COMPARE));
    EXPECT_EQ(compareDialogs, 1);
}

TEST_F(ParamSettingsPane, WhileAnExchangeRunsTheBusyRuleOfTheRibbonHolds)
{
    CRVParaEditorView* editor = Editor();
    // Claiming the line as Transfer stands for an exchange in progress.
    LinkSession::Instance().Claim(LineUser::Transfer);
    for (int id : {ID_PARAM_PANE_WRITE, ID_PARAM_PANE_READ, ID_PARAM_PANE_IMPORT_TEXT})
        ASSERT_TRUE(Press(id)) << id;
    // Write, read and text import each show the busy box. The import is refused before it asks for
    // a file, since no request was recorded.
    EXPECT_EQ(boxes.Texts(), (QStringList{kBusy, kBusy, kBusy}));
    EXPECT_TRUE(files.Requests().empty());
    boxes.Clear();

    // Checking rows and exporting do not start an exchange: they run.
    ASSERT_TRUE(Press(ID_PARAM_PANE_CHECK_ALL));
    EXPECT_TRUE(editor->IsRowChecked(7));
    files.Queue(dataDir.filePath(QStringLiteral("busy.dat")));
    ASSERT_TRUE(Press(ID_PARAM_PANE_SAVE_AS));
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("参数保存完毕！")});
    EXPECT_TRUE(QFile::exists(dataDir.filePath(QStringLiteral("busy.dat"))));
    LinkSession::Instance().Release(LineUser::Transfer);
}

TEST_F(ParamSettingsPane, SaveAsWritesTheTextFileAndItsMenuReadsItBack)
{
    CRVParaEditorView* editor = Editor();
    CParamListModel* model = editor->Model();
    // Each value is r*11-700, so row 0 holds -700, row 1 holds -689 and row 255 holds 2105.
    for (int r = 0; r < 256; ++r)
        model->SetText(r, PARAM_COLUMN_VALUE, QString::number(r * 11 - 700));

    // "另存为" itself: a name without extension.
    files.Queue(dataDir.filePath(QStringLiteral("set1")));
    ASSERT_TRUE(Press(ID_PARAM_PANE_SAVE_AS));
    ASSERT_EQ(files.Requests().size(), 1u);
    EXPECT_EQ(files.Requests()[0].kind, ui::FileDialogKind::Save);
    EXPECT_EQ(files.Requests()[0].defaultSuffix, QStringLiteral("dat"));
    EXPECT_EQ(files.Requests()[0].folder, g_WorkingFolder);
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("参数保存完毕！")});
    const QString path = dataDir.filePath(QStringLiteral("set1.dat"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    EXPECT_TRUE(bytes.contains("\r\r\n0\r\r\n\r\r\nFn_0    -700\r\r\nFn_1    -689\r\r\n"));

    // Changed values come back from the file by the menu's import.
    for (int r = 0; r < 256; ++r)
        model->SetText(r, PARAM_COLUMN_VALUE, QStringLiteral("5"));
    boxes.Clear();
    files.Queue(path);
    ASSERT_TRUE(Press(ID_PARAM_PANE_IMPORT_TEXT));
    EXPECT_TRUE(boxes.Texts().isEmpty());
    EXPECT_EQ(files.Requests().back().kind, ui::FileDialogKind::Open);
    for (int r = 0; r < 256; ++r)
        ASSERT_EQ(editor->CellText(r, PARAM_COLUMN_VALUE), QString::number(r * 11 - 700)) << r;

    // A file with a wrong check line: the box, and the list as it was.
    QByteArray edited = bytes;
    // The first byte always changes: '9' becomes '1' and any other byte goes up by one, e.g. '3'
    // becomes '4'. The file then fails its check while keeping its length.
    edited[0] = edited[0] == '9' ? '1' : char(edited[0] + 1);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(edited);
    file.close();
    // Row 3 is changed before the refused import, so its unchanged 42 shows the list was not
    // touched. Row 4 keeps the value from the earlier good import.
    model->SetText(3, PARAM_COLUMN_VALUE, QStringLiteral("42"));
    files.Queue(path);
    ASSERT_TRUE(Press(ID_PARAM_PANE_IMPORT_TEXT));
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("校验值出错！无法导入数据！请检查数据正误！")});
    EXPECT_EQ(editor->CellText(3, PARAM_COLUMN_VALUE), QStringLiteral("42"));
    EXPECT_EQ(editor->CellText(4, PARAM_COLUMN_VALUE), QString::number(4 * 11 - 700));

    // Cancelled dialogs do nothing.
    boxes.Clear();
    // No path is queued, so both dialogs are cancelled, and neither shows a box.
    ASSERT_TRUE(Press(ID_PARAM_PANE_SAVE_AS));
    ASSERT_TRUE(Press(ID_PARAM_PANE_IMPORT_TEXT));
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

// Export and import show the progress window "参数编辑器导入" over the editor while they take the
// rows, and it closes at their end with a full bar. A file refused, or a list whose values may not
// be exported, opens none; nor does an export while an exchange runs, whose window and progress
// stay its own.
TEST_F(ParamSettingsPane, TheTextFileShowsItsProgressWindowOverTheRowsItTakes)
{
    CRVParaEditorView* editor = Editor();
    const QString path = dataDir.filePath(QStringLiteral("progress.dat"));
    ProgressWindowsSeen windows;
    // Pumps until every recorded window has closed, then requires exactly one window, parented to
    // the editor, with a full bar at close. The records are cleared for the next step.
    const auto expectOneWindow = [&](int max) {
        ASSERT_TRUE(PumpUntil([&] { return windows.AllClosed(); }));
        ASSERT_EQ(windows.seen.size(), 1u);
        const ProgressWindowsSeen::Seen& w = windows.seen[0];
        EXPECT_EQ(w.title, QStringLiteral("参数编辑器导入"));
        EXPECT_EQ(w.text, QStringLiteral("正在导入参数......."));
        EXPECT_EQ(w.max, max);
        EXPECT_EQ(w.parent, editor);
        EXPECT_EQ(w.atClose, max);
        windows.seen.clear();
    };

    files.Queue(path);
    ASSERT_TRUE(Press(ID_PARAM_PANE_SAVE_AS));
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("参数保存完毕！")});
    {
        SCOPED_TRACE("export");
        expectOneWindow(256);  // the rows written
    }
    boxes.Clear();
    files.Queue(path);
    ASSERT_TRUE(Press(ID_PARAM_PANE_IMPORT_TEXT));
    EXPECT_TRUE(boxes.Texts().isEmpty());
    {
        SCOPED_TRACE("import");
        expectOneWindow(255);  // the last row read
    }

    QFile file(path);
    // Opened ReadWrite and written back from offset 0 with the same number of bytes, so only the
    // check byte differs.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    bytes[0] = bytes[0] == '9' ? '1' : char(bytes[0] + 1);
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    files.Queue(path);
    ASSERT_TRUE(Press(ID_PARAM_PANE_IMPORT_TEXT));
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("校验值出错！无法导入数据！请检查数据正误！")});
    // A value that is no number makes the export refuse; it is put back right after so later steps
    // export a valid list.
    editor->Model()->SetText(9, PARAM_COLUMN_VALUE, QStringLiteral("abc"));
    files.Queue(dataDir.filePath(QStringLiteral("refused.dat")));
    ASSERT_TRUE(Press(ID_PARAM_PANE_SAVE_AS));
    editor->Model()->SetText(9, PARAM_COLUMN_VALUE, QStringLiteral("9"));
    Pump();
    // Neither the refused import nor the refused export opened a progress window.
    EXPECT_TRUE(windows.seen.empty());

    // An exchange holds the line and owns a progress at 100 with 7 advanced. The export still
    // runs, but the title and maximum afterwards are still the exchange's.
    ScopedLineClaim transfer(LineUser::Transfer);
    StartProgress(QStringLiteral("参数编辑器写入"), QStringLiteral("正在载入参数......."), 100);
    AdvanceProgress(7);
    files.Queue(path);
    ASSERT_TRUE(Press(ID_PARAM_PANE_SAVE_AS));
    Pump();
    EXPECT_TRUE(windows.seen.empty());
    EXPECT_EQ(ProgressTitle(), QStringLiteral("参数编辑器写入"));
    EXPECT_EQ(g_ProgressMax, 100);
    EXPECT_EQ(g_ProgressCount, 11);
}

// The menu's import given a FIFO without a writer, a device or a folder: refused before it is
// opened, with the box naming it, and the list keeps its values.
TEST_F(ParamSettingsPane, ImportOfAnythingButARegularFileIsRefusedAtOnce)
{
    CParamListModel* model = Editor()->Model();
    for (int r = 0; r < 256; ++r)
        model->SetText(r, PARAM_COLUMN_VALUE, QString::number(r + 3));
    // Opening a FIFO with no writer for reading would block, so a refusal has to come before any
    // open.
    UnwrittenFifo fifo(dataDir.filePath(QStringLiteral("pipe.dat")));
    ASSERT_TRUE(fifo.Made());
    ASSERT_TRUE(QDir(dataDir.path()).mkdir(QStringLiteral("folder.dat")));
    // A link to the FIFO must be refused as well, so the check follows the link to its target.
    // /dev/zero never ends and /dev/null is empty; both are refused too.
    ASSERT_TRUE(QFile::link(fifo.Path(), dataDir.filePath(QStringLiteral("link.dat"))));
    for (const QString& path : {fifo.Path(), dataDir.filePath(QStringLiteral("link.dat")),
                                dataDir.filePath(QStringLiteral("folder.dat")), QStringLiteral("/dev/zero"),
                                QStringLiteral("/dev/null")}) {
        boxes.Clear();
        files.Queue(path);
        ASSERT_TRUE(Press(ID_PARAM_PANE_IMPORT_TEXT));
        EXPECT_EQ(boxes.Texts(), QStringList{platform::NotARegularFileText(path)}) << path.toStdString();
        for (int r = 0; r < 256; ++r)
            ASSERT_EQ(Editor()->CellText(r, PARAM_COLUMN_VALUE), QString::number(r + 3)) << path.toStdString();
    }
    // Rescued reports whether the FIFO had to release a reader stuck waiting on it.
    EXPECT_FALSE(fifo.Rescued()) << "the import opened the FIFO and waited for a writer";
}

// "另存为" onto a name that leads to anything but a regular file: refused with the box, and the
// node stays as it was.
class ParamTextExportOntoANode : public ParamSettingsPane, public ::testing::WithParamInterface<SpecialNode> {};

TEST_P(ParamTextExportOntoANode, IsRefusedAndTheNodeStays)
{
    // Builds a node of the given kind under the name set.dat. When this platform cannot make it,
    // the test is skipped with the reason given.
    const SpecialNodeTarget node(GetParam(), dataDir.path(), QStringLiteral("set.dat"));
    if (!node.Made())
        GTEST_SKIP() << node.Why().toStdString();
    files.Queue(node.Path());
    ASSERT_TRUE(Press(ID_PARAM_PANE_SAVE_AS));
    EXPECT_EQ(boxes.Texts(), QStringList{platform::NotARegularFileSaveText(node.Path())});
    // The node must be neither replaced nor written to.
    EXPECT_TRUE(node.Unchanged());
}

// One test instance per entry of SpecialNodes(), each named by SpecialNodeName.
INSTANTIATE_TEST_SUITE_P(Params, ParamTextExportOntoANode, ::testing::ValuesIn(SpecialNodes()), SpecialNodeName());

TEST_F(ParamSettingsPane, SaveAsOntoALinkWritesTheFileItLeadsToAndTheLinkStays)
{
    // kept.dat holds "old" and link.dat points at it. After the export the link is still a link to
    // a regular file, and the target now carries row 0's new value.
    ASSERT_TRUE(MakeLinkedFile(dataDir.path(), QStringLiteral("kept.dat"), QStringLiteral("link.dat"), "old"));
    const QString file = dataDir.filePath(QStringLiteral("kept.dat"));
    const QString link = dataDir.filePath(QStringLiteral("link.dat"));
    Editor()->Model()->SetText(0, PARAM_COLUMN_VALUE, QStringLiteral("-700"));
    files.Queue(link);
    ASSERT_TRUE(Press(ID_PARAM_PANE_SAVE_AS));
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("参数保存完毕！")});
    EXPECT_EQ(NodeAt(link), QStringLiteral("link to regular"));
    EXPECT_TRUE(FileBytes(file).contains("\r\r\nFn_0    -700\r\r\n"));
}

TEST_F(ParamSettingsPane, ExportRefusesAValueThatIsNoNumber)
{
    // The box names the bad value, and no file is created at the chosen path.
    Editor()->Model()->SetText(9, PARAM_COLUMN_VALUE, QStringLiteral("abc"));
    files.Queue(dataDir.filePath(QStringLiteral("bad.dat")));
    ASSERT_TRUE(Press(ID_PARAM_PANE_SAVE_AS));
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts()[0].contains(QStringLiteral("abc")));
    EXPECT_FALSE(QFile::exists(dataDir.filePath(QStringLiteral("bad.dat"))));
}

} // namespace
