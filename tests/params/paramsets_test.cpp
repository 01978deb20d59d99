// Parameter sets through the real main frame: "保存到数据库" (what is stored and what stays as it
// was), "导出" into copies, "打开" of another database, and the compare and default dialog with the
// default write against the drive simulator and the compare's lines.
#include "common/testfiles.h"
#include "link/linksession.h"
#include "common/clicks.h"
#include "app/mainfrm.h"
#include "app/mainfrm_commands.h"
#include "common/boxtexts.h"
#include "common/capture.h"
#include "common/dbhold.h"
#include "common/linkfixture.h"
#include "common/permissionsapply.h"
#include "common/processguard.h"
#include "common/specialnodes.h"
#include "common/unwrittenfifo.h"
#include "core/programstate.h"
#include "core/settings.h"
#include "link/linksettings.h"
#include "paramdbfixture.h"
#include "params/paramsets.h"
#include "params/paramstate.h"
#include "params/paramlistmodel.h"
#include "params/rvparacompact.h"
#include "params/rvparaeditorview.h"
#include "params/writeguard.h"
#include "platform/files/regularfile.h"
#include "platform/profile.h"
#include "platform/ui/ribbon.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sqlite3.h>

namespace {

using sim::Bytes;

// These codes frame the default write at register 0x3F (see DefaultWrite). They are the built-in
// ones because SetUp removes the profile's WriteGuard group.
constexpr uint16_t kUnlock = WRITE_GUARD_DEFAULT_CODES.unlock;
constexpr uint16_t kLock = WRITE_GUARD_DEFAULT_CODES.lock;
const QString kConnectFailed = QStringLiteral("连接系统数据库失败!");
const QString kSaved = QStringLiteral("参数成功保存到数据库！");
const QString kCopied = QStringLiteral("参数存储完毕！");

// The frame is for station 1 with the Modbus write-single-register function 0x06: register and
// value each high byte first, then sim::WithCrc's CRC. For example, Write06(0x3F, v) begins 1,
// 0x06, 0x00, 0x3F.
Bytes Write06(uint16_t reg, uint16_t value)
{
    return sim::WithCrc({1, 0x06, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg & 0xFF),
                         static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)});
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A fatal failure here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Every row of every table as "table|rowid|column=type:value" lines, read with the SQLite C API.
QStringList Dump(const QString& path)
{
    QStringList out;
    sqlite3* db = nullptr;
    // The open is read-only without create, so a missing file fails here instead of being made.
    // The handle is closed even on failure, since SQLite can hand one back then.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        // A single marker line that no real dump equals, so two unopenable paths do not compare as
        // two matching empty dumps.
        return {"(no database)"};
    }
    QStringList tables;
    sqlite3_stmt* st = nullptr;
    // Tables are sorted by name and rows by rowid, so two dumps of the same content compare equal
    // line by line.
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const QString& t : tables) {
        const QByteArray sql = ("SELECT rowid, * FROM \"" + t + "\" ORDER BY rowid").toUtf8();
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Column 0 is the rowid selected first, so real columns start at 1. With RowNo as
            // INTEGER PRIMARY KEY, the rowid equals RowNo.
            for (int c = 1; c < sqlite3_column_count(st); ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                // The sqlite3_column_type number is part of each line, so the integer 30
                // ("参数值=1:30") and the text "30" ("参数值=3:30") differ, and NULL reads as "NULL".
                out << QStringLiteral("%1|%2|%3=%4:%5")
                           .arg(t)
                           .arg(sqlite3_column_int64(st, 0))
                           .arg(QString::fromUtf8(sqlite3_column_name(st, c)))
                           .arg(sqlite3_column_type(st, c))
                           .arg(text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return out;
}

// The dump without the two stored columns of the first rows of table.
QStringList WithoutStored(const QStringList& dump, const QString& table, int rows)
{
    QStringList out;
    for (const QString& line : dump) {
        const QStringList parts = line.split('|');
        // Only rows below rows and only the 参数值 and 勾选状态 columns are dropped. With rows 256 and a
        // 600-row table, rows 256..599 remain whole and must still match.
        const bool stored = parts[0] == table && parts[1].toInt() < rows &&
                            (parts[2].startsWith("参数值=") || parts[2].startsWith("勾选状态="));
        if (!stored)
            out << line;
    }
    return out;
}

// One column of the first rows of a table.
QStringList Column(const QString& path, const QString& table, const QString& column, int rows)
{
    QStringList out;
    for (const QString& line : Dump(path)) {
        const QStringList parts = line.split('|');
        // section(':', 1) keeps everything after the first colon, so "1:-32768" gives "-32768" and
        // a text that holds a colon stays whole.
        if (parts[0] == table && parts[1].toInt() < rows && parts[2].startsWith(column + "="))
            out << parts[2].section(':', 1);
    }
    return out;
}

// A defaults table: one row per register 0..255, columns "002" and "100" (and "2", which an
// unquoted 002 would name).
void CreateDefaults(const QString& path, const std::function<int(int reg)>& v002, const std::function<int(int reg)>& v100)
{
    // Every row's "2" column holds 7, so a lookup that lands there instead of on "002" gives 7 for
    // each register.
    ParamDb db(path);
    db.Exec("CREATE TABLE \"DefaultParameters\" (\"Register\" INTEGER PRIMARY KEY, \"002\" INTEGER, \"100\" INTEGER, "
            "\"2\" INTEGER)");
    db.Exec("BEGIN");
    // 256 single-row inserts go into one transaction.
    for (int reg = 0; reg < 256; ++reg)
        db.Exec("INSERT INTO \"DefaultParameters\" VALUES (" + std::to_string(reg) + ", " + std::to_string(v002(reg)) +
                ", " + std::to_string(v100(reg)) + ", 7)");
    db.Exec("COMMIT");
}

// What the fixture's list shows in a row after loading: 10 * r % 30000.
int ListValue(int reg) { return 10 * reg % 30000; }

// Runs the real main frame against SimLinkTest's drive simulator with the fixture's database. Each
// test starts with the editor open and its load line cleared.
class ParamSets : public SimLinkTest {
protected:
    void SetUp() override
    {
        SimLinkTest::SetUp();
        {
            QSettings profile = platform::OpenProfile();
            // Removing the stored WriteGuard group keeps settings from an earlier run out of the
            // test.
            profile.remove(QStringLiteral("WriteGuard"));
        }
        // Tests change both globals, and TearDown restores them.
        savedCode = g_DefaultMotorCode;
        savedFolder = g_WorkingFolder;
        // The export tests expect the save dialog to start in this folder.
        g_WorkingFolder = folder.Path();
        g_SerialConnected = 1;
        g_StationNumber = 1;
        g_ReplyWaitSeconds = 0.002f;
        // Column "002" holds reg*3+1, and column "100" holds the list's own loaded values. A
        // compare against "100" therefore finds a row only where a test changed it.
        CreateDefaults(folder.DatabasePath(), [](int reg) { return reg * 3 + 1; }, [](int reg) { return ListValue(reg); });
        // The frame is made after the database is ready, because opening the editor loads from it.
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->IsCreated());
        OpenEditor();
    }
    void TearDown() override
    {
        // The transfer's claim on the line is released and the frame destroyed before the globals
        // are restored and the simulator is torn down.
        LinkSession::Instance().Release(LineUser::Transfer);
        frame.reset();
        g_DefaultMotorCode = savedCode;
        g_WorkingFolder = savedFolder;
        SimLinkTest::TearDown();
    }

    void OpenEditor()
    {
        ASSERT_TRUE(frame->SwitchView(IDV_RV_PARA_EDITOR));
        view = frame->GetWorkView<CRVParaEditorView>();
        ASSERT_TRUE(view && view->IsLoaded());
        // The load names its database; the lines of what a test does come after it.
        ASSERT_EQ(output.LinesOfTab(2).value(output.LinesOfTab(2).size() - 1),
                  QStringLiteral("参数列表载入自数据库 %1").arg(Db()));
        // Cleared so that a test's checks of tab 2 see only its own lines.
        output.Clear();
    }
    void SetValue(int row, const QString& text) { ASSERT_TRUE(view->Model()->SetText(row, PARAM_COLUMN_VALUE, text)); }
    void SetChecked(int row, bool on) { view->Model()->SetChecked(row, on); }
    void Command(int id)
    {
        // A disabled ribbon command stops the test before OnCommand. The 20 ms of events
        // afterwards let queued work and boxes appear.
        ASSERT_TRUE(frame->GetRibbonBar()->IsEnabled(id)) << id;
        ASSERT_TRUE(frame->OnCommand(id));
        ProcessFor(20);
    }
    // Runs act on the compare and default dialog once the frame shows it; act must close it.
    void InDialog(std::function<void(CRVParaCompact*)> act)
    {
        // The parentless timer polls the top-level widgets every 5 ms. The first visible
        // CRVParaCompact stops the timer and schedules its deletion before act runs, and done
        // keeps act to a single run. dialogTimer, a QPointer, turns null once that deletion
        // happens.
        auto* timer = new QTimer;
        timer->setInterval(5);
        auto done = std::make_shared<bool>(false);
        QObject::connect(timer, &QTimer::timeout, [timer, act, done] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<CRVParaCompact*>(w);
                if (dialog && dialog->isVisible() && !*done) {
                    *done = true;
                    timer->stop();
                    timer->deleteLater();
                    act(dialog);
                    return;
                }
            }
        });
        timer->start();
        dialogTimer = timer;
    }
    // Shift+P in the list: the frame opens the dialog, act works it.
    void ShiftPWith(std::function<void(CRVParaCompact*)> act)
    {
        // The poll is armed before the key press, so it is already running whenever the frame
        // shows the dialog.
        InDialog(std::move(act));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_P, Qt::ShiftModifier, QStringLiteral("P"));
        QApplication::sendEvent(view->ListCtrl(), &press);
        // The pointer turns null only after deleteLater runs, which follows act. A dialog that
        // never appears makes this wait time out after 10 s.
        EXPECT_TRUE(ProcessUntil([this] { return dialogTimer.isNull(); })) << "the dialog never showed";
    }
    static void Select(QTableWidget* list, int row)
    {
        // ClearAndSelect with Rows replaces any earlier selection with the whole row, as a click
        // on it would.
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    void WaitForTransfer()
    {
        // Both the view's transfer flag and g_ExchangeRunning must be clear, waiting up to 30 s.
        // The extra 30 ms lets final lines and boxes arrive.
        ASSERT_TRUE(ProcessUntil([this] { return !view->TransferRunning() && g_ExchangeRunning == 0; }, 30000));
        ProcessFor(30);
    }
    QString Db() const { return folder.DatabasePath(); }
    QString InFolder(const QString& name) const { return QDir(folder.Path()).filePath(name); }
    QStringList LeftoverFiles() const
    {
        // Matches any file, hidden ones included, whose name contains ".tmp". A finished or
        // refused export must leave none.
        return QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp"));
    }

    // These members are built in this order before SetUp runs, so profile, program state and
    // database are in place when the frame is made.
    const ProfileGuard profileGuard;
    EditorStateGuard state;
    ParamDbFolder folder;
    FileDialogAnswers files;
    std::unique_ptr<CMainFrame> frame;
    CRVParaEditorView* view = nullptr;
    QPointer<QTimer> dialogTimer;
    QString savedCode, savedFolder;
};

// ---- "保存到数据库" ----------------------------------------------------------------------------------

TEST_F(ParamSets, SaveStoresValuesAndChecksOfTheListsRowsAndNothingElse)
{
    // The whole file is dumped before the edits, so every untouched table and column can be
    // compared afterwards.
    const QStringList before = Dump(Db());
    SetValue(0, "-32768");
    // The surrounding blanks are dropped: the stored value and the reloaded cell are both "1234".
    SetValue(3, " 1234 ");  // blanks around a whole number
    // 65535 is accepted and stored as written, while 70000 and -32769 are refused in
    // UnstorableValue.
    SetValue(200, "65535");
    SetChecked(3, true);
    SetChecked(255, true);
    Command(ID_CMD_PARAM_TO_DATABASE);
    ASSERT_EQ(boxes.Texts(), QStringList{kSaved});
    EXPECT_EQ(boxes.Boxes()[0].owner, view);

    const QStringList after = Dump(Db());
    // The list holds 256 of the 600 CommonParameters rows, and only their two stored columns may
    // differ.
    EXPECT_EQ(WithoutStored(after, "CommonParameters", 256), WithoutStored(before, "CommonParameters", 256));
    QStringList values, checks;
    for (int r = 0; r < 256; ++r) {
        values << QString::number(r == 0 ? -32768 : r == 3 ? 1234 : r == 200 ? 65535 : ListValue(r));
        // A checked row is stored as -1, an unchecked one as 0.
        checks << (r == 3 || r == 255 ? "-1" : "0");
    }
    EXPECT_EQ(Column(Db(), "CommonParameters", "参数值", 256), values);
    EXPECT_EQ(Column(Db(), "CommonParameters", "勾选状态", 256), checks);

    // A new editor shows what was stored.
    OpenEditor();
    EXPECT_EQ(view->CellText(3, PARAM_COLUMN_VALUE), "1234");
    EXPECT_TRUE(view->IsRowChecked(3));
    EXPECT_TRUE(view->IsRowChecked(255));
    EXPECT_FALSE(view->IsRowChecked(4));
}

class UnstorableValue : public ParamSets, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnstorableValue, StopsTheSaveBeforeAnythingIsStoredAndNamesTheParameter)
{
    // Comparing raw bytes shows that not even valid row 2, before the bad row, was written.
    const QByteArray before = FileBytes(Db());
    SetValue(2, "77");  // an earlier row that must not be stored either
    SetChecked(2, true);
    SetValue(7, QString::fromUtf8(GetParam()));
    Command(ID_CMD_PARAM_TO_DATABASE);
    ASSERT_EQ(boxes.Texts().size(), 1);
    // Row 7 of the common table is register 7, hence "Fn_7" in the box.
    EXPECT_TRUE(boxes.Texts()[0].contains("Fn_7")) << boxes.Texts()[0].toStdString();
    EXPECT_TRUE(boxes.Texts()[0].contains(QString::fromUtf8(GetParam()))) << boxes.Texts()[0].toStdString();
    EXPECT_EQ(FileBytes(Db()), before);
    // "导出" refuses the same list before it asks for a file.
    boxes.Clear();
    Command(ID_CMD_PARAM_EXPORT);
    EXPECT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(files.Requests().empty());
}

// Refused: letters, SQL text, values beyond 16 bits on either side, empty text, decimal, hex,
// trailing letters and quoted numbers, unlike " 1234 ".
INSTANTIATE_TEST_SUITE_P(Params, UnstorableValue,
                         ::testing::Values("abc", "1'); DROP TABLE CommonParameters;--", "70000", "-32769", "",
                                           "12.5", "0x10", "100abc", "\"5\""));

TEST_F(ParamSets, ASaveOntoALockedDatabaseStoresNothingAndShowsOneBox)
{
    SetValue(1, "4321");
    SetChecked(1, true);
    const QStringList before = Dump(Db());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(Db()).constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // The other connection keeps its exclusive lock until the rollback after the command, so the
    // save meets the lock.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    Command(ID_CMD_PARAM_TO_DATABASE);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(other);
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_NE(boxes.Texts()[0], kSaved);
    EXPECT_EQ(Dump(Db()), before);
}

// Another program's hold on the database as "保存到数据库" finds it: the box says that the database
// is busy and nothing was saved, and the other program's transaction goes on.
struct OtherLock {
    const char* what;
    bool wal;
    const char* statement;
};
// gtest prints the case's label for a failing parameter.
void PrintTo(const OtherLock& c, std::ostream* os) { *os << c.what; }

class SaveOntoALockedDatabase : public ParamSets, public ::testing::WithParamInterface<OtherLock> {};

TEST_P(SaveOntoALockedDatabase, SaysTheDatabaseIsBusyAndNothingWasSaved)
{
    if (GetParam().wal) {
        ParamDb db(Db());
        // The journal mode is changed through its own connection, closed before the list is
        // edited.
        db.Exec("PRAGMA journal_mode=WAL");
    }
    SetValue(1, "4321");
    const QStringList before = Dump(Db());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(Db()).constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // The statement leaves the other connection inside an open transaction: exclusive, holding the
    // write lock, or holding a read lock from its select.
    ASSERT_EQ(sqlite3_exec(other, GetParam().statement, nullptr, nullptr, nullptr), SQLITE_OK);
    Command(ID_CMD_PARAM_TO_DATABASE);
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("数据库 %1 正被其他程序使用（已锁定），参数未保存！").arg(Db())});
    // After the refused save, the other program's transaction still works: its update of row 2 and
    // its commit both succeed.
    EXPECT_EQ(sqlite3_exec(other, "UPDATE CommonParameters SET \"参数值\" = 77 WHERE RowNo = 2", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(other);
    const QStringList after = Dump(Db());
    EXPECT_EQ(WithoutStored(after, "CommonParameters", 3), WithoutStored(before, "CommonParameters", 3));
    // Rows 0 and 1 keep 0 and 10, so row 1 is not the edited 4321. Row 2 holds the other program's
    // 77.
    EXPECT_EQ(Column(Db(), "CommonParameters", "参数值", 3), (QStringList{"0", "10", "77"}));
}

// The lambda names each instance by its label, such as Reading or WritingInWalMode.
INSTANTIATE_TEST_SUITE_P(Params, SaveOntoALockedDatabase,
                         ::testing::Values(OtherLock{"Exclusive", false, "BEGIN EXCLUSIVE"},
                                           OtherLock{"Writing", false, "BEGIN IMMEDIATE"},
                                           OtherLock{"Reading", false, "BEGIN; SELECT count(*) FROM CommonParameters"},
                                           OtherLock{"WritingInWalMode", true, "BEGIN IMMEDIATE"}),
                         [](const auto& info) { return std::string(info.param.what); });

// A database in write-ahead-log mode that another program only has open is not locked: the save
// lands, and that program reads it.
TEST_F(ParamSets, ASaveOntoAWriteAheadLogDatabaseAnotherProgramHasOpenLands)
{
    {
        ParamDb db(Db());
        db.Exec("PRAGMA journal_mode=WAL");
    }
    SetValue(1, "4321");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(Db()).constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // The select runs outside a transaction and finishes at once. The other connection then has
    // the file open but holds no transaction.
    ASSERT_EQ(sqlite3_exec(other, "SELECT count(*) FROM CommonParameters", nullptr, nullptr, nullptr), SQLITE_OK);
    Command(ID_CMD_PARAM_TO_DATABASE);
    EXPECT_EQ(boxes.Texts(), QStringList{kSaved});
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT \"参数值\" FROM CommonParameters WHERE RowNo = 1", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // The other program reads the committed 4321 through its own open connection.
    EXPECT_EQ(sqlite3_column_int(st, 0), 4321);
    sqlite3_finalize(st);
    sqlite3_close_v2(other);
    // Of the first two rows, the last is row 1.
    EXPECT_EQ(Column(Db(), "CommonParameters", "参数值", 2).last(), "4321");
}

// A database file, or its folder, that may not be written: the box says so in the program's
// language, and nothing was saved.
class SaveOntoAReadOnlyDatabase : public ParamSets, public ::testing::WithParamInterface<bool> {};

TEST_P(SaveOntoAReadOnlyDatabase, SaysTheFileCannotBeWrittenAndNothingWasSaved)
{
    const bool wholeFolder = GetParam();
    const QString locked = wholeFolder ? folder.Path() : Db();
    const QFileDevice::Permissions old = QFile::permissions(locked);
    // The folder keeps read and search rights but loses write, so nothing can be created in it;
    // the file alone becomes read-only for its owner.
    ASSERT_TRUE(QFile::setPermissions(locked, wholeFolder ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                          : QFileDevice::ReadOwner));
    SetValue(1, "4321");
    const QByteArray before = FileBytes(Db());
    {
        const PermissionsApply permissions;
        // The command runs only while PermissionsApply reports itself active.
        ASSERT_TRUE(permissions.Active());
        Command(ID_CMD_PARAM_TO_DATABASE);
    }
    // Old permissions come back before the expectations, so a failing check does not leave the
    // folder or file locked.
    QFile::setPermissions(locked, old);
    EXPECT_EQ(boxes.Texts(),
              QStringList{QStringLiteral("数据库 %1 无法写入（文件或其所在文件夹为只读），参数未保存！").arg(Db())});
    EXPECT_EQ(FileBytes(Db()), before);
}

INSTANTIATE_TEST_SUITE_P(Params, SaveOntoAReadOnlyDatabase, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Folder" : "File"); });

// Also in write-ahead-log mode, as another SQLite program leaves a file: a save refused leaves the
// file as it was.
class ASaveIntoATableShorterThanTheList : public ParamSets, public ::testing::WithParamInterface<bool> {};

TEST_P(ASaveIntoATableShorterThanTheList, StoresNothing)
{
    {
        ParamDb db(Db());
        if (GetParam())
            db.Exec("PRAGMA journal_mode=WAL");
        // Deleting rows 250 and up leaves 250 rows, six fewer than the list's 256.
        db.Exec("DELETE FROM CommonParameters WHERE RowNo >= 250");
    }
    const QByteArray before = FileBytes(Db());
    SetValue(0, "5");
    Command(ID_CMD_PARAM_TO_DATABASE);
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral(
                                 "表 CommonParameters 只有 250 行，少于参数列表的 256 行，未保存任何参数。")});
    EXPECT_EQ(FileBytes(Db()), before);
    // In WAL mode the refused save leaves no -wal file beside the database.
    EXPECT_FALSE(QFileInfo::exists(Db() + "-wal"));
}

INSTANTIATE_TEST_SUITE_P(Params, ASaveIntoATableShorterThanTheList, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "InWalMode" : "InRollbackMode"); });

// A table that another program changed after the list was loaded: the box names what the save
// misses in the program's words and that nothing was saved; the file stays as it was.
struct DamagedTable {
    const char* name;
    const char* damage;
    const char* box;
};
void PrintTo(const DamagedTable& c, std::ostream* os) { *os << c.name; }

class ASaveIntoADamagedTable : public ParamSets, public ::testing::WithParamInterface<DamagedTable> {};

TEST_P(ASaveIntoADamagedTable, NamesWhatIsMissingAndStoresNothing)
{
    {
        ParamDb db(Db());
        // The damage goes through its own connection, closed before the save, so the table changes
        // after the editor loaded its list.
        db.Exec(GetParam().damage);
    }
    const QByteArray before = FileBytes(Db());
    SetValue(0, "5");
    Command(ID_CMD_PARAM_TO_DATABASE);
    EXPECT_EQ(boxes.Texts(), QStringList{QString::fromUtf8(GetParam().box)});
    // Apart from the table's name, the box holds no English.
    EXPECT_TRUE(HoldsNoEnglish(boxes.Texts().value(0), {"CommonParameters"})) << boxes.Texts().value(0).toStdString();
    EXPECT_EQ(FileBytes(Db()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Params, ASaveIntoADamagedTable,
    ::testing::Values(DamagedTable{"NoTable", "DROP TABLE CommonParameters", "数据库中没有表 CommonParameters。参数未保存！"},
                      DamagedTable{"NoCheckColumn", "ALTER TABLE CommonParameters DROP COLUMN \"勾选状态\"",
                                   "表 CommonParameters 中没有列“勾选状态”。参数未保存！"},
                      DamagedTable{"RenamedValueColumn",
                                   "ALTER TABLE CommonParameters RENAME COLUMN \"参数值\" TO \"值\"",
                                   "表 CommonParameters 中没有列“参数值”。参数未保存！"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- "导出" -------------------------------------------------------------------------------------------

TEST_F(ParamSets, ExportOntoTheProgramsOwnDatabaseWritesIntoItWithoutReplacingIt)
{
    const QStringList before = Dump(Db());
    SetValue(4, "999");
    // The answer to the save dialog is the program's own database file.
    files.Queue(Db());
    Command(ID_CMD_PARAM_EXPORT);
    ASSERT_EQ(files.Requests().size(), 1u);
    EXPECT_EQ(files.Requests()[0].kind, ui::FileDialogKind::Save);
    // The dialog opens in the working folder SetUp set.
    EXPECT_EQ(files.Requests()[0].folder, folder.Path());
    EXPECT_EQ(boxes.Texts(), QStringList{kCopied});
    // Row 4, the last of the first five rows, now holds the edited value in the program's own
    // file.
    EXPECT_EQ(Column(Db(), "CommonParameters", "参数值", 5).last(), "999");
    EXPECT_EQ(WithoutStored(Dump(Db()), "CommonParameters", 256), WithoutStored(before, "CommonParameters", 256));
    EXPECT_TRUE(LeftoverFiles().isEmpty()) << LeftoverFiles().join(",").toStdString();
}

TEST_F(ParamSets, ExportReplacesAnExistingFileByACopyHoldingTheList)
{
    const QString target = InFolder("backup.mdb");
    // Before the export, the target holds plain text, not a database.
    WriteFile(target, "an old file");
    const QByteArray source = FileBytes(Db());
    SetValue(6, "-6");
    SetChecked(6, true);
    files.Queue(target);
    Command(ID_CMD_PARAM_EXPORT);
    EXPECT_EQ(boxes.Texts(), QStringList{kCopied});
    EXPECT_TRUE(files.Questions().isEmpty());  // the dialog confirmed this name
    // The copy differs from the source only in the stored columns; the source and the path the
    // list came from stay.
    EXPECT_EQ(WithoutStored(Dump(target), "CommonParameters", 256), WithoutStored(Dump(Db()), "CommonParameters", 256));
    // Row 6, the last of the first seven, carries both its edited value and its check, stored as
    // -1, into the copy.
    EXPECT_EQ(Column(target, "CommonParameters", "参数值", 7).last(), "-6");
    EXPECT_EQ(Column(target, "CommonParameters", "勾选状态", 7).last(), "-1");
    // Byte equality shows that the export wrote nothing into the source.
    EXPECT_EQ(FileBytes(Db()), source);
    EXPECT_EQ(g_ParamDbPath, Db());
    // The list keeps its edit after the export.
    EXPECT_EQ(view->CellText(6, PARAM_COLUMN_VALUE), "-6");
    EXPECT_TRUE(LeftoverFiles().isEmpty());
}

TEST_F(ParamSets, ExportOverAPrivateFileKeepsItPrivate)
{
    const QString target = InFolder("private.mdb");
    WriteFile(target, "an old file");
    const auto kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(target, kPrivate));
    // The mask drops the User bits, which Qt reports for the running user. The precondition makes
    // the source's mode differ from private, so a private target afterwards cannot come from
    // copying the source's mode.
    ASSERT_NE(QFile::permissions(Db()) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser), kPrivate);
    files.Queue(target);
    Command(ID_CMD_PARAM_EXPORT);
    EXPECT_EQ(boxes.Texts(), QStringList{kCopied});
    // Reading five values shows the target is now a parameter database.
    EXPECT_EQ(Column(target, "CommonParameters", "参数值", 5).size(), 5);
    EXPECT_EQ(QFile::permissions(target) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              kPrivate);
}

// Another program's connection to the target as "导出" finds it, and that program's next save.
struct OtherUse {
    const char* what;
    bool wal;
    std::vector<const char*> statements;
    const char* save;
};
void PrintTo(const OtherUse& c, std::ostream* os) { *os << c.what; }

class ExportOntoAFileInUse : public ParamSets, public ::testing::WithParamInterface<OtherUse> {};

TEST_P(ExportOntoAFileInUse, IsRefusedAndTheOtherProgramsSaveLands)
{
    const QString target = InFolder("shared.mdb");
    {
        ParamDb db(target);
        if (GetParam().wal)
            db.Exec("PRAGMA journal_mode=WAL");
        // The target is a real parameter database with 256 default rows.
        db.CreateTable("CommonParameters", DefaultRows(ParamTableKind::Common, 256));
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(target).constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // The statements run in order, leaving the other connection in its transaction or, in WAL
    // mode, just with the file open.
    for (const char* sql : GetParam().statements)
        ASSERT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    const QStringList before = Dump(target);

    SetValue(4, "999");
    files.Queue(target);
    Command(ID_CMD_PARAM_EXPORT);
    ASSERT_EQ(boxes.Texts().size(), 1);
    // The box names the chosen path and says that another program uses it.
    EXPECT_TRUE(boxes.Texts()[0].contains(target)) << boxes.Texts()[0].toStdString();
    EXPECT_TRUE(boxes.Texts()[0].contains(QStringLiteral("正被其他程序使用"))) << boxes.Texts()[0].toStdString();
    EXPECT_TRUE(LeftoverFiles().isEmpty()) << LeftoverFiles().join(",").toStdString();

    // The other program's save goes into the file the name leads to.
    ASSERT_EQ(sqlite3_exec(other, GetParam().save, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
    sqlite3_close_v2(other);
    EXPECT_EQ(Column(target, "CommonParameters", "参数值", 5).last(), "4242");
    // Only the stored columns of rows 0..4 may differ from before, and row 4 now holds the other
    // program's 4242.
    EXPECT_EQ(WithoutStored(Dump(target), "CommonParameters", 5), WithoutStored(before, "CommonParameters", 5));
}

// In WAL mode a connection that merely has the target open is enough for export to refuse, while a
// save onto the program's own database in that state lands (see above). The WAL save has no COMMIT
// because no transaction was opened.
INSTANTIATE_TEST_SUITE_P(
    Params, ExportOntoAFileInUse,
    ::testing::Values(
        OtherUse{"Writing", false, {"BEGIN IMMEDIATE"},
                 "UPDATE CommonParameters SET \"参数值\" = 4242 WHERE RowNo = 4; COMMIT"},
        OtherUse{"Reading", false, {"BEGIN", "SELECT count(*) FROM CommonParameters"},
                 "UPDATE CommonParameters SET \"参数值\" = 4242 WHERE RowNo = 4; COMMIT"},
        OtherUse{"OpenInWalMode", true, {"SELECT count(*) FROM CommonParameters"},
                 "UPDATE CommonParameters SET \"参数值\" = 4242 WHERE RowNo = 4"}),
    [](const auto& info) { return std::string(info.param.what); });

// A program that ended without folding its log into the file leaves "-wal" beside it; the copy that
// replaces the file must not be read through that log.
TEST_F(ParamSets, ExportOverAFileWithALeftoverLogGivesTheCopyAsStored)
{
    const QString target = InFolder("crashed.mdb");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(target).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                  nullptr),
                  SQLITE_OK);
        // The log is kept on close instead of being folded into the file, leaving crashed.mdb with
        // crashed.mdb-wal beside it.
        ASSERT_EQ(sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
        // The table and its row exist only in the log.
        ASSERT_EQ(sqlite3_exec(db,
                               "PRAGMA journal_mode=WAL; CREATE TABLE CommonParameters (RowNo INTEGER PRIMARY KEY, x); "
                               "INSERT INTO CommonParameters VALUES (0, 'old');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close_v2(db);
    }
    ASSERT_TRUE(QFile::exists(target + "-wal"));
    SetValue(4, "999");
    files.Queue(target);
    Command(ID_CMD_PARAM_EXPORT);
    EXPECT_EQ(boxes.Texts(), QStringList{kCopied});
    // No log from before stays beside the replaced file.
    EXPECT_FALSE(QFile::exists(target + "-wal"));
    // As the next program to use it reads it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(target).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*), sum(\"参数值\" = 999) FROM CommonParameters", -1, &st, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // 600 rows show that the copy is the source's full CommonParameters, with exactly one row at
    // 999; the log's single 'old' row is gone.
    EXPECT_EQ(sqlite3_column_int(st, 0), 600);
    EXPECT_EQ(sqlite3_column_int(st, 1), 1);
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
}

struct AppendCase {
    // The name entered in the save dialog.
    const char* chosen;
    // The file the export is expected to write.
    const char* target;
    // Whether that file exists beforehand.
    bool exists;
    // The answer given to the overwrite question.
    bool yes;
    // Whether the copy is expected to land.
    bool replaced;
};
void PrintTo(const AppendCase& c, std::ostream* os) { *os << c.chosen << (c.exists ? " exists" : "") << (c.yes ? " yes" : " no"); }

class ExportName : public ParamSets, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(ExportName, MdbIsAppendedAndAnExistingFileOfThatNameIsReplacedOnlyAfterAYes)
{
    const AppendCase& c = GetParam();
    const QString target = InFolder(c.target);
    if (c.exists)
        WriteFile(target, "keep me");
    files.AnswerQuestions(c.yes);
    files.Queue(InFolder(c.chosen));
    Command(ID_CMD_PARAM_EXPORT);
    // A question comes only when the target exists, and it names the target.
    EXPECT_EQ(files.Questions().size(), c.exists ? 1 : 0);
    if (c.exists) {
        EXPECT_TRUE(files.Questions()[0].contains(target)) << files.Questions()[0].toStdString();
    }
    if (c.replaced) {
        EXPECT_EQ(boxes.Texts(), QStringList{kCopied});
        EXPECT_EQ(WithoutStored(Dump(target), "CommonParameters", 256), WithoutStored(Dump(Db()), "CommonParameters", 256));
    } else {
        EXPECT_TRUE(boxes.Texts().isEmpty());
        EXPECT_EQ(FileBytes(target), "keep me");
    }
    // When ".mdb" was appended, no file is ever created under the name as chosen.
    EXPECT_FALSE(QFile::exists(InFolder(c.chosen)) && QString(c.chosen) != c.target);
}

// ".MDB" in capitals is not taken as the extension, so "backup.MDB" becomes "backup.MDB.mdb". An
// existing target answered no keeps its bytes and brings no box; answered yes, it is replaced.
INSTANTIATE_TEST_SUITE_P(Params, ExportName,
                         ::testing::Values(AppendCase{"backup", "backup.mdb", false, false, true},
                                           AppendCase{"backup.MDB", "backup.MDB.mdb", false, false, true},
                                           AppendCase{"backup", "backup.mdb", true, false, false},
                                           AppendCase{"backup", "backup.mdb", true, true, true}));

// "导出" onto a name that leads to anything but a regular file, chosen with its ".mdb" or without
// it: refused with the box before any question, and the node stays as it was. The copy's own
// check refuses it too.
class ExportOntoANode : public ParamSets, public ::testing::WithParamInterface<SpecialNode> {};

TEST_P(ExportOntoANode, IsRefusedAndTheNodeStays)
{
    const SpecialNodeTarget node(GetParam(), folder.Path(), QStringLiteral("set.mdb"));
    // A node that cannot be made here skips the test with the reason.
    if (!node.Made())
        GTEST_SKIP() << node.Why().toStdString();
    files.AnswerQuestions(true);
    // First the node's own path, then "set", which with ".mdb" appended leads to the same node.
    for (const QString& chosen : {node.Path(), InFolder("set")}) {
        boxes.Clear();
        files.Queue(chosen);
        Command(ID_CMD_PARAM_EXPORT);
        EXPECT_EQ(boxes.Texts(), QStringList{platform::NotARegularFileSaveText(node.Path())}) << chosen.toStdString();
        EXPECT_TRUE(files.Questions().isEmpty());
        EXPECT_TRUE(node.Unchanged()) << chosen.toStdString();
    }
    // ExportParamRows is called directly with one row, without the command's checks, and must
    // refuse the node by itself.
    const ParamDbResult result = ExportParamRows(Db(), node.Path(), "CommonParameters", {{"P0", "1", false}});
    EXPECT_EQ(result.text, platform::NotARegularFileSaveText(node.Path()));
    EXPECT_TRUE(node.Unchanged());
}

INSTANTIATE_TEST_SUITE_P(Params, ExportOntoANode, ::testing::ValuesIn(SpecialNodes()), SpecialNodeName());

// A link (to a link) to a database: the file at the end is replaced by the copy, the links stay.
TEST_F(ParamSets, ExportOntoALinkReplacesTheFileItLeadsToAndTheLinksStay)
{
    const QString file = InFolder("kept.mdb");
    WriteFile(file, "an old file");
    // The link targets are relative, so the chain resolves inside the folder: outer.mdb to
    // inner.mdb to kept.mdb.
    ASSERT_TRUE(QFile::link(QStringLiteral("kept.mdb"), InFolder("inner.mdb")));
    ASSERT_TRUE(QFile::link(QStringLiteral("inner.mdb"), InFolder("outer.mdb")));
    SetValue(4, "999");
    files.Queue(InFolder("outer.mdb"));
    Command(ID_CMD_PARAM_EXPORT);
    EXPECT_EQ(boxes.Texts(), QStringList{kCopied});
    // The chain of links is still in place after the export.
    EXPECT_EQ(NodeAt(InFolder("outer.mdb")), QStringLiteral("link to link to regular"));
    // Row 4 changed in the regular file at the end of the chain.
    EXPECT_EQ(Column(file, "CommonParameters", "参数值", 5).value(4), "999");
    EXPECT_TRUE(LeftoverFiles().isEmpty()) << LeftoverFiles().join(",").toStdString();
}

class FailingExport : public ParamSets, public ::testing::WithParamInterface<int> {};

TEST_P(FailingExport, LeavesTheExistingTargetUntouchedAndSaysSo)
{
    const QString target = InFolder("old.mdb");
    WriteFile(target, "the old set");
    // Case 0 takes the source away, while case 1 leaves it with 100 rows, below the list's 256.
    if (GetParam() == 0) {
        // No program database to copy.
        ASSERT_TRUE(QFile::rename(Db(), InFolder("moved.db")));
    } else {
        // The copy falls short of the list's rows.
        ParamDb db(Db());
        db.Exec("DELETE FROM CommonParameters WHERE RowNo >= 100");
    }
    files.Queue(target);
    Command(ID_CMD_PARAM_EXPORT);
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_NE(boxes.Texts()[0], kCopied);
    // The target's old bytes survive either failure.
    EXPECT_EQ(FileBytes(target), "the old set");
    EXPECT_TRUE(LeftoverFiles().isEmpty()) << LeftoverFiles().join(",").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Params, FailingExport, ::testing::Values(0, 1));

TEST_F(ParamSets, CancellingEitherFileDialogDoesNothing)
{
    const QByteArray before = FileBytes(Db());
    Command(ID_CMD_PARAM_EXPORT);
    Command(ID_CMD_PARAM_OPEN);
    // With no answer queued, both dialogs were shown and came back without a file.
    EXPECT_EQ(files.Requests().size(), 2u);
    EXPECT_TRUE(boxes.Texts().isEmpty());
    EXPECT_EQ(frame->GetWorkView(), view);
    EXPECT_EQ(FileBytes(Db()), before);
}

// ---- "打开" -------------------------------------------------------------------------------------------

TEST_F(ParamSets, OpeningAFileThatIsNoParameterDatabaseKeepsTheList)
{
    const QString text = InFolder("notes.txt");
    WriteFile(text, "no database at all");
    const QString missing = InFolder("missing.mdb");
    // Row 1 holds text that is no number; a refused open must leave it as typed.
    SetValue(1, "edited");
    for (const QString& path : {text, missing}) {
        boxes.Clear();
        files.Queue(path);
        Command(ID_CMD_PARAM_OPEN);
        ProcessFor(20);
        // A text file and a missing path give the same box.
        EXPECT_EQ(boxes.Texts(), QStringList{kConnectFailed}) << path.toStdString();
        EXPECT_EQ(frame->GetWorkView(), view);
        EXPECT_EQ(view->CellText(1, PARAM_COLUMN_VALUE), "edited");
        EXPECT_EQ(g_ParamDbPath, Db());
    }
    // The failed open did not create the missing file.
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(FileBytes(text), "no database at all");
}

// A database that the editor's load could not read, or that another program holds: "打开" refuses it
// with a box that names the file and what is wrong in the program's words (and that the list stays
// with the database in use); the list, its database and the chosen file stay as they were.
struct UnreadableChoice {
    const char* name;
    int group;                       // the drive-model group chosen
    // Builds the chosen file at the given path.
    void (*make)(const QString& path);
    const char* problem;             // what is wrong; empty: the lock
    bool held = false;               // another program holds the file with BEGIN EXCLUSIVE
};
void PrintTo(const UnreadableChoice& c, std::ostream* os) { *os << c.name; }

// Writes 256 default rows after change has altered them, then runs statement, if any, against the
// finished table.
void MakeCommonTable(const QString& path, const std::function<void(std::vector<ParamRow>&)>& change,
                     const char* statement = nullptr)
{
    ParamDb db(path);
    std::vector<ParamRow> rows = DefaultRows(ParamTableKind::Common, 256);
    change(rows);
    db.CreateTable("CommonParameters", rows);
    if (statement)
        db.Exec(statement);
}
// Both F tables of 413 rows each, and no Pn table.
void TwoAxisTablesWithoutPn(const QString& path)
{
    ParamDb db(path);
    db.CreateTable("2CommonParametersF1", DefaultRows(ParamTableKind::F1, 413));
    db.CreateTable("2CommonParametersF2", DefaultRows(ParamTableKind::F2, 413));
}

class OpenUnreadable : public ParamSets, public ::testing::WithParamInterface<UnreadableChoice> {};

TEST_P(OpenUnreadable, IsRefusedAtOpenAndTheListStays)
{
    const UnreadableChoice& c = GetParam();
    // For groups other than 0, the editor is reopened, so the list has that group's length before
    // the file is chosen.
    if (c.group != 0) {
        g_DriveModelGroup = c.group;
        OpenEditor();
    }
    const QString chosen = InFolder("chosen.mdb");
    c.make(chosen);
    const QByteArray before = FileBytes(chosen);
    SetValue(1, "edited");
    // The hold is taken just before the open and released right after it, before the checks.
    std::optional<OtherProgramHold> holder;
    if (c.held) {
        holder.emplace(chosen);
        ASSERT_TRUE(holder->Held());
    }
    files.Queue(chosen);
    Command(ID_CMD_PARAM_OPEN);
    ProcessFor(20);
    holder.reset();

    // The box names the chosen file by its absolute path.
    const QString file = QFileInfo(chosen).absoluteFilePath();
    const QString box = c.held ? QStringLiteral("连接系统数据库失败!\n数据库 %1 正被其他程序使用（已锁定）。").arg(file)
                               : QStringLiteral("数据库 %1 不能作为参数数据库打开：%2\n参数列表仍使用数据库 %3。")
                                     .arg(file, QString::fromUtf8(c.problem), Db());
    EXPECT_EQ(boxes.Texts(), QStringList{box});
    // Besides the names, only the texts the file holds where numbers belong.
    EXPECT_TRUE(HoldsNoEnglish(boxes.Texts().value(0),
                               {file, Db(), "2CommonParametersPn", "CommonParameters", "Fn_64", "Fn_ff", "letters", "max"}))
        << boxes.Texts().value(0).toStdString();
    EXPECT_EQ(g_ParamDbPath, Db());
    // g_UseOpenedParamDb stays 0, as does g_ParamDbPath's choice of the program's database.
    EXPECT_EQ(g_UseOpenedParamDb.load(), 0);
    EXPECT_EQ(FileBytes(chosen), before);
    ASSERT_EQ(frame->GetWorkView(), view);
    EXPECT_EQ(view->CellText(1, PARAM_COLUMN_VALUE), "edited");
    // The refusal wrote no load line to tab 2.
    EXPECT_TRUE(output.LinesOfTab(2).isEmpty()) << output.LinesOfTab(2).join("|").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Params, OpenUnreadable,
    ::testing::Values(
        UnreadableChoice{"NoParameterTable", 0,
                         [](const QString& path) { ParamDb(path).Exec("CREATE TABLE t (x)"); },
                         "数据库中没有表 CommonParameters。"},
        UnreadableChoice{"FewerRowsThanTheList", 0,
                         [](const QString& path) {
                             // 200 rows, 56 fewer than the list's 256.
                             MakeCommonTable(path, [](std::vector<ParamRow>& rows) { rows.resize(200); });
                         },
                         "表 CommonParameters 只有 200 行，少于参数列表的 256 行。"},
        UnreadableChoice{"FewerRowsThanTheInternalPositionList", 1,
                         [](const QString& path) { MakeCommonTable(path, [](std::vector<ParamRow>&) {}); },
                         "表 CommonParameters 只有 256 行，少于参数列表的 560 行。"},
        UnreadableChoice{"RenamedNameColumn", 0,
                         [](const QString& path) {
                             MakeCommonTable(path, [](std::vector<ParamRow>&) {},
                                             "ALTER TABLE CommonParameters RENAME COLUMN \"参数\" TO \"名称\"");
                         },
                         "表 CommonParameters 中没有列“参数”。"},
        UnreadableChoice{"TextInTheValueColumn", 0,
                         [](const QString& path) {
                             // Row index 100 is shown one-based as 第 101 行, and row 100 of the
                             // common table is register 0x64, hence Fn_64.
                             MakeCommonTable(path, [](std::vector<ParamRow>& rows) { rows[100].value = "letters"; });
                         },
                         "表 CommonParameters 第 101 行（参数 Fn_64）的“参数值”不是整数：“letters”。"},
        UnreadableChoice{"TextInTheMaximumColumn", 0,
                         [](const QString& path) {
                             // Row 255, shown as 第 256 行, is register 0xFF, hence Fn_ff.
                             MakeCommonTable(path, [](std::vector<ParamRow>&) {},
                                             "UPDATE CommonParameters SET \"最大值\" = 'max' WHERE RowNo = 255");
                         },
                         "表 CommonParameters 第 256 行（参数 Fn_ff）的“最大值”不是整数：“max”。"},
        UnreadableChoice{"TwoAxisFileWithoutThePTable", 5, TwoAxisTablesWithoutPn,
                         "数据库中没有表 2CommonParametersPn。"},
        UnreadableChoice{"HeldByAnotherProgram", 0,
                         [](const QString& path) { MakeCommonTable(path, [](std::vector<ParamRow>&) {}); }, "",
                         true}),
    [](const auto& info) { return std::string(info.param.name); });

// A FIFO without a writer (also behind a link) or a device chosen in "打开": refused at once, never
// opened and waited on; the list and its database stay.
TEST_F(ParamSets, OpeningAFifoOrADeviceIsRefusedWithoutWaiting)
{
    // A FIFO that no process writes to; opening it for reading would block until a writer appears.
    UnwrittenFifo fifo(InFolder("pipe.mdb"));
    ASSERT_TRUE(fifo.Made());
    ASSERT_TRUE(QFile::link(fifo.Path(), InFolder("link.mdb")));
    SetValue(1, "edited");
    // The FIFO itself, a link to it, and a character device.
    for (const QString& path : {fifo.Path(), InFolder("link.mdb"), QStringLiteral("/dev/zero")}) {
        boxes.Clear();
        files.Queue(path);
        Command(ID_CMD_PARAM_OPEN);
        ProcessFor(20);
        EXPECT_EQ(boxes.Texts(), QStringList{kConnectFailed}) << path.toStdString();
        EXPECT_EQ(frame->GetWorkView(), view);
        EXPECT_EQ(view->CellText(1, PARAM_COLUMN_VALUE), "edited");
        EXPECT_EQ(g_ParamDbPath, Db());
    }
    EXPECT_FALSE(fifo.Rescued()) << "the open waited on the FIFO for a writer";
}

TEST_F(ParamSets, OpeningASecondParameterDatabaseLoadsItAndASaveGoesThere)
{
    const QString second = InFolder("second.mdb");
    {
        ParamDb db(second);
        // 300 rows, more than the list needs. Row 2's value and row 9's check differ from the
        // defaults, so the load can be seen.
        std::vector<ParamRow> rows = DefaultRows(ParamTableKind::Common, 300);
        rows[2].value = "7777";
        rows[9].check = -1;
        db.CreateTable("CommonParameters", rows);
    }
    const QByteArray own = FileBytes(Db());
    files.Queue(second);
    Command(ID_CMD_PARAM_OPEN);
    // The open replaces the work view, so the new view is looked up.
    ASSERT_TRUE(ProcessUntil([&] { return frame->GetWorkView() != view; }));
    view = frame->GetWorkView<CRVParaEditorView>();
    ASSERT_TRUE(view && view->IsLoaded());
    EXPECT_EQ(view->CellText(2, PARAM_COLUMN_VALUE), "7777");
    EXPECT_TRUE(view->IsRowChecked(9));
    // Tab 2 names the opened file.
    EXPECT_TRUE(output.LinesOfTab(2).contains(second));
    EXPECT_EQ(g_ParamDbPath, second);
    EXPECT_EQ(g_UseOpenedParamDb.load(), 1);

    SetValue(2, "8888");
    Command(ID_CMD_PARAM_TO_DATABASE);
    EXPECT_EQ(boxes.Texts(), QStringList{kSaved});
    EXPECT_EQ(Column(second, "CommonParameters", "参数值", 3).last(), "8888");
    // The save went into the opened file, and the program's own database is byte-for-byte
    // unchanged.
    EXPECT_EQ(FileBytes(Db()), own);

    // "参数编辑器" goes back to the program's own database.
    Command(ID_CMD_OPEN_PARA_EDITOR);
    view = frame->GetWorkView<CRVParaEditorView>();
    // Back on the program's database, row 2 shows its loaded 20 (10 * 2).
    EXPECT_EQ(view->CellText(2, PARAM_COLUMN_VALUE), QString::number(ListValue(2)));
}

// Files in write-ahead-log mode, as another SQLite program leaves them: "打开" reads them and
// writes nothing, whether it refuses the file or loads it; only a save writes.
TEST_F(ParamSets, OpeningNeverChangesTheChosenFile)
{
    // ParamDb is local to the lambda, so each file is closed before its path is returned.
    const auto walDatabase = [this](const char* name, const std::function<void(ParamDb&)>& fill) {
        const QString path = InFolder(name);
        ParamDb db(path);
        db.Exec("PRAGMA journal_mode=WAL");
        fill(db);
        return path;
    };
    const QString noTable = walDatabase("notable.mdb", [](ParamDb& db) { db.Exec("CREATE TABLE t (x)"); });
    const QString badValue = walDatabase("badvalue.mdb", [](ParamDb& db) {
        std::vector<ParamRow> rows = DefaultRows(ParamTableKind::Common, 256);
        rows[100].value = "letters";
        db.CreateTable("CommonParameters", rows);
    });
    const QString good = walDatabase("good.mdb", [](ParamDb& db) {
        std::vector<ParamRow> rows = DefaultRows(ParamTableKind::Common, 256);
        rows[2].value = "7777";
        db.CreateTable("CommonParameters", rows);
    });
    // A read-only connection reads the journal mode without setting one.
    const auto journalMode = [](const QString& path) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        QString mode;
        if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            mode = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close_v2(db);
        return mode;
    };

    for (const QString& path : {noTable, badValue, good}) {
        const QByteArray before = FileBytes(path);
        boxes.Clear();
        files.Queue(path);
        Command(ID_CMD_PARAM_OPEN);
        // Waits until a box appears or the work view changes, whichever comes first.
        ProcessUntil([&] { return !boxes.Texts().isEmpty() || frame->GetWorkView() != view; });
        ProcessFor(20);
        view = frame->GetWorkView<CRVParaEditorView>();
        ASSERT_TRUE(view);
        // Refused with a box by the check before the switch, or loaded.
        EXPECT_EQ(boxes.Texts().isEmpty(), path == good) << path.toStdString();
        EXPECT_EQ(g_ParamDbPath == path, path == good) << path.toStdString();
        EXPECT_EQ(FileBytes(path), before) << path.toStdString();
        // Every file, refused or loaded, stays in WAL mode after the open.
        EXPECT_EQ(journalMode(path), "wal") << path.toStdString();
    }
    ASSERT_TRUE(view->IsLoaded());
    EXPECT_EQ(view->CellText(2, PARAM_COLUMN_VALUE), "7777");
    SetValue(2, "8888");
    Command(ID_CMD_PARAM_TO_DATABASE);
    EXPECT_EQ(boxes.Texts(), QStringList{kSaved});
    EXPECT_EQ(Column(good, "CommonParameters", "参数值", 3).last(), "8888");
    // After the save, the opened file is in rollback "delete" mode.
    EXPECT_EQ(journalMode(good), "delete");
}

// "参数编辑器" after "打开" goes back to the program's own database: each load says which file the
// list comes from (or could not come from), so that the user knows where a save goes.
TEST_F(ParamSets, EveryLoadOfTheEditorNamesItsDatabaseFile)
{
    const QString second = InFolder("second.mdb");
    {
        ParamDb db(second);
        db.CreateTable("CommonParameters", DefaultRows(ParamTableKind::Common, 300));
    }
    const auto loaded = [](const QString& path) { return QStringLiteral("参数列表载入自数据库 %1").arg(path); };
    files.Queue(second);
    Command(ID_CMD_PARAM_OPEN);
    ASSERT_TRUE(ProcessUntil([&] { return frame->GetWorkView() != view; }));
    // First the opened path, then the load line naming it.
    EXPECT_EQ(output.LinesOfTab(2), (QStringList{second, loaded(second)}));

    output.Clear();
    Command(ID_CMD_OPEN_PARA_EDITOR);
    view = frame->GetWorkView<CRVParaEditorView>();
    ASSERT_TRUE(view && view->IsLoaded());
    // Going back to the editor loads the program's database and names it.
    EXPECT_EQ(output.LinesOfTab(2), QStringList{loaded(Db())});
    EXPECT_EQ(g_ParamDbPath, Db());

    // Back to the second file, which then goes away: the failed load names it too.
    files.Queue(second);
    Command(ID_CMD_PARAM_OPEN);
    ASSERT_TRUE(ProcessUntil([&] { return frame->GetWorkView() != view; }));
    // The file is removed while the list from it is shown, so the next switch to the editor fails
    // to load it.
    ASSERT_TRUE(QFile::remove(second));
    output.Clear();
    boxes.Clear();
    ASSERT_TRUE(frame->SwitchView(IDV_RV_PARA_EDITOR));
    EXPECT_EQ(output.LinesOfTab(2), QStringList{QStringLiteral("参数列表未能从数据库 %1 载入").arg(second)});
    EXPECT_EQ(boxes.Texts(), QStringList{kConnectFailed});
}

TEST_F(ParamSets, OpenIsRefusedWhileAnExchangeRuns)
{
    // A monitor claim on the line makes "打开" refuse before any file dialog.
    LinkSession::Instance().Claim(LineUser::Monitor);
    Command(ID_CMD_PARAM_OPEN);
    EXPECT_EQ(boxes.Texts(), QStringList{"请先暂停数据交换线程！"});
    EXPECT_TRUE(files.Requests().empty());
    LinkSession::Instance().Release(LineUser::Monitor);
}

// ---- The compare and default dialog --------------------------------------------------------------

TEST_F(ParamSets, TheDialogListsTheMotorCodesAndAsksForASelection)
{
    // "old" must survive the refused clicks.
    g_DefaultMotorCode = "old";
    ShiftPWith([&](CRVParaCompact* d) {
        EXPECT_EQ(d->windowTitle(), "参数对比/默认参数");
        // 69 compare codes and 60 default codes, numbered from 1 in column 0.
        ASSERT_EQ(d->CompareList()->rowCount(), 69);
        ASSERT_EQ(d->DefaultList()->rowCount(), 60);
        EXPECT_EQ(d->CompareList()->item(0, 0)->text(), "1");
        EXPECT_EQ(d->CompareList()->item(68, 0)->text(), "69");
        EXPECT_EQ(d->CompareList()->item(0, 1)->text(), "002");
        EXPECT_EQ(d->CompareList()->item(68, 1)->text(), "352");
        EXPECT_EQ(d->DefaultList()->item(59, 0)->text(), "60");
        // The default codes hold "120" at both index 13 and index 44.
        EXPECT_EQ(CRVParaCompact::DefaultCodes()[13], "120");
        EXPECT_EQ(CRVParaCompact::DefaultCodes()[44], "120");
        EXPECT_EQ(d->EncoderCombo()->count(), 3);
        EXPECT_EQ(d->EncoderCombo()->currentText(), "2500线码盘");
        // Nothing selected: the box for either button, the dialog stays, nothing is asked.
        d->CompareButton()->click();
        d->DefaultButton()->click();
        EXPECT_EQ(boxes.Texts(), (QStringList{"请选择项目！！", "请选择项目！！"}));
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(g_DefaultMotorCode, "old");
        d->CancelButton()->click();
    });
    ProcessFor(50);
    // After Cancel, nothing went to the drive and no line was written.
    EXPECT_TRUE(drive.Requests().empty());
    EXPECT_TRUE(output.LinesOfTab(2).isEmpty());
}

// The motor lists' second column is wider than the list: a click on a row, or "调默认", brings the
// row into view without scrolling the list sideways, so that the numbers, the names and the header
// stay on screen with the chosen motor.
TEST_F(ParamSets, AChosenMotorIsShownWithTheListsColumnsInView)
{
    // With no connection the default click is refused, so only what the dialog shows is exercised.
    g_SerialConnected = 0;  // the default write is refused: only what the dialog shows matters here
    ShiftPWith([&](CRVParaCompact* d) {
        for (QTableWidget* list : {d->CompareList(), d->DefaultList()}) {
            SCOPED_TRACE(list->objectName().toStdString());
            QWidget* viewport = list->viewport();
            // The two columns together are wider than the viewport, so sideways scrolling is
            // possible.
            ASSERT_LT(viewport->width(), list->columnWidth(0) + list->columnWidth(1));
            // In view means: no horizontal scroll, column 0 at the left edge, column 1 right after
            // it, and the row wholly inside the viewport vertically.
            auto inView = [&](int row) {
                const QRect name = list->visualRect(list->model()->index(row, 1));
                return list->horizontalScrollBar()->value() == 0 &&
                       list->horizontalHeader()->sectionViewportPosition(0) == 0 &&
                       name.left() == list->columnWidth(0) && name.top() >= 0 && name.bottom() < viewport->height();
            };
            // A row in view, and the row half under the list's lower edge.
            const int lastInView = list->rowAt(viewport->height() - 1);
            for (int row : {2, lastInView}) {
                SCOPED_TRACE(row);
                const QRect name = list->visualRect(list->model()->index(row, 1));
                // y is kept at least two pixels inside the viewport, so a row cut by the edge is
                // clicked on its visible part.
                LeftClick(viewport, QPointF(name.left() + 20, qMin(name.center().y(), viewport->height() - 2)));
                // A clicked row is brought into view once it is clear that no double click follows.
                ProcessFor(QApplication::doubleClickInterval() + 150);
                ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
                EXPECT_EQ(list->selectionModel()->selectedRows()[0].row(), row);
                EXPECT_TRUE(inView(row));
            }
        }
        // The list scrolled away from the chosen row: "调默认" shows it again as it asks for its defaults.
        QTableWidget* list = d->DefaultList();
        const int chosen = list->selectionModel()->selectedRows()[0].row();
        // The list is scrolled to the bottom and fully to the right before the button is pressed.
        list->scrollToBottom();
        list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
        d->DefaultButton()->click();
        ProcessFor(10);
        // The chosen row's code becomes g_DefaultMotorCode.
        EXPECT_EQ(g_DefaultMotorCode, CRVParaCompact::DefaultCodes()[chosen]);
        const QRect name = list->visualRect(list->model()->index(chosen, 1));
        EXPECT_EQ(list->horizontalScrollBar()->value(), 0);
        EXPECT_TRUE(name.top() >= 0 && name.bottom() < list->viewport()->height());
        d->CancelButton()->click();
    });
}

TEST_F(ParamSets, TheCompareListsEveryRowThatDiffersFromTheMotorsDefault)
{
    {
        ParamDb db(Db());
        // Registers 10 and 32 now differ from the list in column "100", with 101 and -1.
        db.Exec("UPDATE DefaultParameters SET \"100\" = 101 WHERE Register = 10");
        db.Exec("UPDATE DefaultParameters SET \"100\" = -1 WHERE Register = 32");
    }
    // The default is 50, so the line for Fn_5 shows the compare goes by text.
    SetValue(5, " 50");          // the same number with a blank: a different text
    // ListValue(255) is 2550, so this edit equals the default and gives no line.
    SetValue(0xFF, "2550");      // the default of register 255
    // Lines already in tab 2 stay, and the compare appends after them.
    OutputMessage("earlier line", 2);
    ShiftPWith([&](CRVParaCompact* d) {
        Select(d->CompareList(), CRVParaCompact::CompareCodes().indexOf("100"));
        d->CompareButton()->click();
        EXPECT_FALSE(d->isVisible());
    });
    ProcessFor(50);
    EXPECT_EQ(g_DefaultMotorCode, "100");
    // Registers 5, 10 and 32 appear as Fn_5, Fn_a and Fn_20, in row order, then the closing line.
    EXPECT_EQ(output.LinesOfTab(2), (QStringList{"earlier line", "差异参数>>  Fn_5", "差异参数>>  Fn_a",
                                                 "差异参数>>  Fn_20", "========== 参数对比完毕! =========="}));
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("|").toStdString();
    // The compare reads the list only and sends nothing to the drive.
    EXPECT_TRUE(drive.Requests().empty());
}

struct DefaultWriteCase {
    const char* label;
    bool saveOnPowerOff;
    int group;
};
void PrintTo(const DefaultWriteCase& c, std::ostream* os) { *os << c.label; }

class DefaultWrite : public ParamSets, public ::testing::WithParamInterface<DefaultWriteCase> {};

TEST_P(DefaultWrite, SendsTheMotorsDefaultsFramedByTheGuardRegisterOnly)
{
    {
        ParamDb db(Db());
        // Register 16 gets 40000, beyond the signed 16-bit range, so its frame must carry the
        // 16-bit pattern 0x9C40.
        db.Exec("UPDATE DefaultParameters SET \"002\" = 40000 WHERE Register = 16");
    }
    g_SaveOnPowerOff = GetParam().saveOnPowerOff ? 1 : 0;
    // Group 5 reopens the editor with the two-axis list; the expected frames stay the same.
    if (GetParam().group != 0) {
        g_DriveModelGroup = GetParam().group;
        OpenEditor();
    }
    ShiftPWith([&](CRVParaCompact* d) {
        Select(d->DefaultList(), 0);  // "002"
        d->DefaultButton()->click();
        EXPECT_TRUE(d->isVisible());  // the dialog stays for another default
        // Waits up to 2 s for the exchange to start, so that the second click meets it.
        ProcessUntil([] { return g_ExchangeRunning != 0; }, 2000);
        // A second request while the first runs is refused.
        d->DefaultButton()->click();
        ProcessFor(20);
        d->CancelButton()->click();
    });
    WaitForTransfer();
    // The only box is the refusal of the second click.
    EXPECT_EQ(boxes.Texts(), QStringList{"请先暂停数据交换线程！"});

    std::vector<Bytes> expected = {Write06(0x3F, kUnlock)};
    for (int reg = 0; reg < 256; ++reg) {
        // Nine registers are left out: 0x3A, 0x3C..0x3F, 0x54, 0x8B, 0xA0 and 0xA1.
        const bool skipped = reg == 0x3A || (reg >= 0x3C && reg <= 0x3F) || reg == 0x54 || reg == 0x8B || reg == 0xA0 ||
                             reg == 0xA1;
        if (!skipped)
            expected.push_back(Write06(static_cast<uint16_t>(reg), reg == 16 ? 0x9C40 : static_cast<uint16_t>(reg * 3 + 1)));
    }
    expected.push_back(Write06(0x3F, kLock));
    // 1 unlock + (256 - 9) defaults + 1 lock = 249 frames. The count is the same with 断电保存 on or
    // off and in group 5, so no other register is written.
    ASSERT_EQ(expected.size(), 249u);
    const std::vector<Bytes> sent = drive.Requests();
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ(sent[i], expected[i]) << "frame " << i;
    const QStringList lines = output.LinesOfTab(2);
    ASSERT_GE(lines.size(), 3);
    // The default line comes first, then the write log, starting with the guard register.
    EXPECT_EQ(lines.first(), "========== 参数默认完毕! ==========");
    EXPECT_EQ(lines[1], "写入：Fn_3f  >>  23205");
    EXPECT_EQ(lines.last(), "========== 参数写入完毕! ==========");
    // The transfer leaves g_ProgressCount at -1.
    EXPECT_EQ(g_ProgressCount, -1);
}

INSTANTIATE_TEST_SUITE_P(Params, DefaultWrite,
                         ::testing::Values(DefaultWriteCase{"group0_off", false, 0}, DefaultWriteCase{"group0_on", true, 0},
                                           DefaultWriteCase{"two_axis_on", true, 5}));

struct RefusalCase {
    const char* label;
    // Runs before the write to set up the refusal.
    std::function<void()> arrange;
    const char* code;
    const char* box;  // nullptr: a box naming the code
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

class DefaultWriteRefusal : public ParamSets, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(DefaultWriteRefusal, SendsNothing)
{
    const RefusalCase& c = GetParam();
    if (c.arrange)
        c.arrange();
    g_DefaultMotorCode = QString::fromUtf8(c.code);
    // The write is called directly on the view, without the dialog.
    view->OnWriteDefaults();
    ProcessFor(50);
    EXPECT_TRUE(drive.Requests().empty());
    EXPECT_EQ(g_ExchangeRunning.load(), 0);
    // No frame and no default line: each refusal comes before the transfer starts.
    EXPECT_FALSE(output.LinesOfTab(2).contains("========== 参数默认完毕! =========="));
    if (!c.box) {
        ASSERT_EQ(boxes.Texts().size(), 1);
        EXPECT_TRUE(boxes.Texts()[0].contains(QString::fromUtf8(c.code))) << boxes.Texts()[0].toStdString();
    } else if (*c.box) {
        EXPECT_EQ(boxes.Texts(), QStringList{QString::fromUtf8(c.box)});
    } else {
        EXPECT_TRUE(boxes.Texts().isEmpty());
    }
    // Undoes the Scope claim and link type that some cases set.
    LinkSession::Instance().Release(LineUser::Scope);
    g_LinkType = 0;
}

// Codes that are no motor column of the table (unknown, two digits, SQL text, the key column,
// empty) are refused with a box naming the code. An ethernet link is refused without any box.
INSTANTIATE_TEST_SUITE_P(
    Params, DefaultWriteRefusal,
    ::testing::Values(
        RefusalCase{"not_connected", [] { g_SerialConnected = 0; }, "002", "未建立通讯连接！！请连接设备！！"},
        RefusalCase{"ethernet", [] { g_LinkType = 1; }, "002", ""},
        RefusalCase{"scope_running", [] { LinkSession::Instance().Claim(LineUser::Scope); }, "002", "请先暂停数据交换线程！"},
        RefusalCase{"unknown_code", {}, "999", nullptr},
        RefusalCase{"two_digits", {}, "02", nullptr},
        RefusalCase{"code_as_sql", {}, "002\" FROM x; --", nullptr},
        RefusalCase{"key_column", {}, "Register", nullptr},
        RefusalCase{"empty", {}, "", nullptr},
        RefusalCase{"short_table", [] {
                        // Deleting register 200 (0xC8) leaves the defaults one row short; the box
                        // names Fn_c8, and nothing is written.
                        ParamDb db(SettingsDatabasePath());
                        db.Exec("DELETE FROM DefaultParameters WHERE Register = 200");
                    }, "002", "默认参数表缺少 Fn_c8 的默认参数，未写入任何参数。"}));

TEST_F(ParamSets, TheCompareWithACodeTheTableLacksWritesNoLine)
{
    g_DefaultMotorCode = "777";
    // The compare is called directly with a code absent from the defaults table.
    view->OnCompareDefaults();
    ProcessFor(20);
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts()[0].contains("777"));
    EXPECT_TRUE(output.LinesOfTab(2).isEmpty());
}

TEST_F(ParamSets, TheRibbonCommandsOfParameterSetsAreEnabled)
{
    for (int id : {ID_CMD_PARAM_OPEN, ID_CMD_PARAM_TO_DATABASE, ID_CMD_PARAM_EXPORT, ID_CMD_PARAM_COMPARE})
        EXPECT_TRUE(frame->GetRibbonBar()->IsEnabled(id)) << id;
    // "参数对比" opens the dialog too.
    InDialog([](CRVParaCompact* d) { d->CancelButton()->click(); });
    // The dialog poll was armed before the command, which must open the dialog as Shift+P does.
    Command(ID_CMD_PARAM_COMPARE);
    EXPECT_TRUE(ProcessUntil([this] { return dialogTimer.isNull(); }));
}

} // namespace
