// The connection and recordset layer: what an open refuses, row order by the key, quoted names,
// bound values, edits written on leaving a row, and transactions.
#include "common/testfiles.h"
#include "common/unwrittenfifo.h"
#include "common/dbfixture.h"
#include "common/qtprint.h"
#include "platform/db/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <cctype>
#include <sqlite3.h>

namespace {

// Each test gets its own temporary folder, so names like rvdb.mdb never clash between tests.
class DbOpen : public ::testing::Test {
protected:
    TempFolder dir;
};

TEST_F(DbOpen, MissingFileFailsAndIsNotCreated)
{
    const QString path = dir.File("rvdb.mdb");
    db::Connection c;
    db::Error e;
    EXPECT_FALSE(c.Open(path, &e));
    EXPECT_FALSE(c.IsOpen());
    EXPECT_FALSE(e.detail.isEmpty());
    // The journal name is checked as well, so a failed open leaves neither file beside path.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(path + "-journal"));
}

// A file content the connection must refuse, with a label for the test output.
struct NotADatabase {
    const char* what;
    QByteArray bytes;
};

void PrintTo(const NotADatabase& c, std::ostream* os) { *os << c.what; }

class DbOpenRefuses : public ::testing::TestWithParam<NotADatabase> {};

TEST_P(DbOpenRefuses, FileThatIsNotADatabaseFailsAtTheOpenAndStaysAsItWas)
{
    TempFolder dir;
    const QString path = dir.WriteFile("rvdb.mdb", GetParam().bytes);
    db::Connection c;
    db::Error e;
    EXPECT_FALSE(c.Open(path, &e)) << GetParam().what;
    EXPECT_EQ(e.detail, "file is not a database");
    // The refused open must not write to the file, so its bytes are compared with what was
    // written.
    EXPECT_EQ(FileBytes(path), GetParam().bytes);
}

QByteArray JetHeader()
{
    // 4096 zero bytes with the 19-byte header copied over the start; the length is passed because
    // the header begins with a zero byte, which would otherwise end the string.
    QByteArray b(4096, '\0');
    b.replace(0, 19, QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));
    return b;
}

INSTANTIATE_TEST_SUITE_P(Db, DbOpenRefuses,
                         ::testing::Values(NotADatabase{"text", QByteArray(2048, 'x')},
                                           NotADatabase{"Jet file", JetHeader()}));

TEST_F(DbOpen, FolderFails)
{
    db::Connection c;
    // Called without an error object, which the open takes as optional.
    EXPECT_FALSE(c.Open(dir.Path()));
}

// A device would be taken for an empty database, and a write to it would vanish.
TEST_F(DbOpen, AFifoOrADeviceIsNotOpened)
{
    // The FIFO's helper thread writes only when some reader opens the FIFO, so Rescued() staying
    // false at the end shows that no open read from it.
    UnwrittenFifo fifo(dir.File("pipe.mdb"));
    ASSERT_TRUE(fifo.Made());
    for (const QString& path : {fifo.Path(), QStringLiteral("/dev/zero"), QStringLiteral("/dev/null")}) {
        db::Connection c;
        db::Error e;
        EXPECT_FALSE(c.Open(path, &e)) << path.toStdString();
        EXPECT_FALSE(c.IsOpen());
        EXPECT_FALSE(e.detail.isEmpty());
    }
    EXPECT_FALSE(fifo.Rescued());
}

TEST_F(DbOpen, FileLockedByAnotherConnectionFailsWithTheDatabaseText)
{
    const QString path = dir.File("rvdb.mdb");
    RawDb holder(path);
    // BEGIN EXCLUSIVE followed by a write keeps the file locked until COMMIT, so the open under
    // test meets the lock.
    holder.Exec("CREATE TABLE t (RowNo INTEGER PRIMARY KEY, v TEXT)");
    holder.Exec("BEGIN EXCLUSIVE");
    holder.Exec("INSERT INTO t VALUES (0, 'x')");
    db::Connection c;
    db::Error e;
    EXPECT_FALSE(c.Open(path, &e));
    EXPECT_EQ(e.detail, "database is locked");
    holder.Exec("COMMIT");
    // After COMMIT the same Connection object opens the file, so the earlier failure left it
    // reusable.
    EXPECT_TRUE(c.Open(path, &e)) << e.detail.toStdString();
}

TEST_F(DbOpen, PathsWithUriCharactersOpenTheNamedFile)
{
    // A space, ?, # and %20 would change the meaning of a file: URI, so each must stay part of the
    // plain folder name.
    const QString sub = dir.File("a b?c#d%20e");
    ASSERT_TRUE(QDir().mkpath(sub));
    const QString path = sub + "/rvdb.mdb";
    {
        RawDb raw(path);
        raw.Exec("CREATE TABLE t (RowNo INTEGER PRIMARY KEY, v TEXT)");
        raw.Exec("INSERT INTO t VALUES (0, 'here')");
    }
    db::Connection c;
    db::Error e;
    ASSERT_TRUE(c.Open(path, &e)) << e.detail.toStdString();
    EXPECT_EQ(c.Path(), QFileInfo(path).absoluteFilePath());
    db::Recordset rs;
    ASSERT_TRUE(rs.Open(c, "t", &e));
    QVariant v;
    ASSERT_TRUE(rs.GetField("v", &v));
    EXPECT_EQ(v.toString(), "here");
    // Nothing else appeared beside the file's folder.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"a b?c#d%20e"});
}

TEST_F(DbOpen, RelativeNameThatLooksLikeAUriIsAPlainFile)
{
    // The working folder is set for the whole process, so it is put back before any ASSERT can
    // return from the test.
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.Path()));
    {
        // Creates a file literally named file:x.db?mode=memory in the working folder; had the name
        // been read as a URI, the open would give an empty in-memory database with no table t.
        RawDb raw(dir.File("file:x.db?mode=memory"));
        raw.Exec("CREATE TABLE t (RowNo INTEGER PRIMARY KEY, v TEXT)");
        raw.Exec("INSERT INTO t VALUES (0, 'disk')");
    }
    db::Connection c;
    db::Error e;
    const bool opened = c.Open("file:x.db?mode=memory", &e);
    db::Recordset rs;
    const bool read = opened && rs.Open(c, "t", &e);
    QDir::setCurrent(old);
    ASSERT_TRUE(read) << e.detail.toStdString();
    // One row shows that the file on disk was opened.
    EXPECT_EQ(rs.RecordCount(), 1);
}

// A file in write-ahead-log mode, as another SQLite program leaves it.
void MakeWalDatabase(const QString& path)
{
    RawDb raw(path);
    // journal_mode=WAL is stored in the file itself, so it stays in effect after this connection
    // closes.
    raw.Exec("PRAGMA journal_mode=WAL");
    raw.Exec("CREATE TABLE t (RowNo INTEGER PRIMARY KEY, v TEXT)");
    raw.Exec("INSERT INTO t VALUES (0, 'x')");
}

// Opening, reading and a write that is rolled back change nothing in the file; a committed write
// turns it to the rollback journal once no other connection has it open.
TEST_F(DbOpen, AWriteAheadLogDatabaseIsTurnedToARollbackJournalOnlyByACommittedWrite)
{
    const QString path = dir.File("rvdb.mdb");
    MakeWalDatabase(path);
    // The bytes of the whole file, compared after each step to show it was not rewritten.
    const QByteArray before = FileBytes(path);
    {
        db::Connection c;
        db::Error e;
        ASSERT_TRUE(c.Open(path, &e)) << e.detail.toStdString();
        db::Recordset rs;
        ASSERT_TRUE(rs.Open(c, "t", &e)) << e.detail.toStdString();
        EXPECT_EQ(rs.RecordCount(), 1);
    }
    EXPECT_EQ(FileBytes(path), before);
    // Both ways of abandoning a write are tried: a ScopedTransaction leaving scope without Commit,
    // and an explicit RollbackTrans.
    for (bool scoped : {false, true}) {
        SCOPED_TRACE(scoped ? "scoped transaction" : "rollback");
        db::Connection c;
        db::Error e;
        ASSERT_TRUE(c.Open(path, &e)) << e.detail.toStdString();
        if (scoped) {
            db::ScopedTransaction transaction(c);
            ASSERT_TRUE(transaction.Begin(&e)) << e.detail.toStdString();
            ASSERT_TRUE(c.Execute("UPDATE t SET v = 'rolled back'", {}, &e));
        } else {
            ASSERT_TRUE(c.BeginTrans(&e)) << e.detail.toStdString();
            ASSERT_TRUE(c.Execute("UPDATE t SET v = 'rolled back'", {}, &e));
            c.RollbackTrans();
        }
        c.Close();
        EXPECT_EQ(FileBytes(path), before);
        // With no other connection open, closing leaves no -wal file behind.
        EXPECT_FALSE(QFileInfo::exists(path + "-wal"));
    }
    {
        // Another program holds the file open: the write goes into the log and the file keeps its
        // mode; that program reads the new value.
        RawDb other(path);
        EXPECT_EQ(other.Query("PRAGMA journal_mode")[0][0], QString("wal"));
        db::Connection c;
        db::Error e;
        ASSERT_TRUE(c.Open(path, &e)) << e.detail.toStdString();
        ASSERT_TRUE(c.BeginTrans(&e)) << e.detail.toStdString();
        ASSERT_TRUE(c.Execute("UPDATE t SET v = 'y'", {}, &e));
        ASSERT_TRUE(c.CommitTrans(&e)) << e.detail.toStdString();
        c.Close();
        EXPECT_EQ(other.Query("SELECT v FROM t")[0][0], QString("y"));
        EXPECT_EQ(other.Query("PRAGMA journal_mode")[0][0], QString("wal"));
    }
    {
        db::Connection c;
        db::Error e;
        ASSERT_TRUE(c.Open(path, &e)) << e.detail.toStdString();
        ASSERT_TRUE(c.BeginTrans(&e)) << e.detail.toStdString();
        ASSERT_TRUE(c.Execute("UPDATE t SET v = 'z'", {}, &e));
        ASSERT_TRUE(c.CommitTrans(&e)) << e.detail.toStdString();
    }
    RawDb raw(path);
    EXPECT_EQ(raw.Query("PRAGMA journal_mode")[0][0], QString("delete"));
    EXPECT_EQ(raw.Query("SELECT v FROM t")[0][0], QString("z"));
    EXPECT_FALSE(QFileInfo::exists(path + "-wal"));
}

// ---- Exclusive lock ------------------------------------------------------------------------------

// What another program may be doing with the file, and whether the exclusive lock is then free.
struct Holder {
    const char* what;
    std::vector<std::string> statements;  // run on the other connection before the lock is tried
    bool wal;                             // the file is in write-ahead-log mode
    // True when the exclusive lock is expected to be refused while the statements' effects last.
    bool busy;
};

void PrintTo(const Holder& h, std::ostream* os) { *os << h.what; }

class DbExclusiveLock : public ::testing::TestWithParam<Holder> {};

TEST_P(DbExclusiveLock, IsRefusedWhileAnotherConnectionUsesTheFileAndChangesNothing)
{
    TempFolder dir;
    const QString path = dir.File("target.mdb");
    {
        RawDb raw(path);
        // WAL mode is set before the table is made, so the file is already in that mode when the
        // other connection opens it.
        if (GetParam().wal)
            raw.Exec("PRAGMA journal_mode=WAL");
        raw.Exec("CREATE TABLE t (RowNo INTEGER PRIMARY KEY, v TEXT)");
        raw.Exec("INSERT INTO t VALUES (0, 'x')");
    }
    const QByteArray before = FileBytes(path);
    // The other connection stays open for the whole test, and the transactions its statements
    // begin are not ended before the lock is tried.
    RawDb other(path);
    for (const std::string& sql : GetParam().statements)
        other.Query(sql);

    db::ExclusiveFileLock lock;
    db::Error e;
    EXPECT_EQ(lock.Take(path, &e), !GetParam().busy) << e.detail.toStdString();
    EXPECT_EQ(lock.IsHeld(), !GetParam().busy);
    if (GetParam().busy) {
        // The low byte of the code is the primary SQLite result, so an extended busy code still
        // matches SQLITE_BUSY.
        EXPECT_EQ(e.code & 0xFF, SQLITE_BUSY);
    } else {
        // Held: no other connection may begin to read or write.
        EXPECT_EQ(other.TryExec("BEGIN IMMEDIATE") & 0xFF, SQLITE_BUSY);
        lock.Release();
        // Once the lock is released, the same other connection can begin a write again, which
        // shows that Release gave the lock back.
        EXPECT_EQ(other.TryExec("BEGIN IMMEDIATE"), SQLITE_OK);
        other.Exec("ROLLBACK");
    }
    // Taking and releasing the lock must not write to the file in either outcome.
    EXPECT_EQ(FileBytes(path), before);
}

// An idle connection does not block the lock, but an open one on a WAL file does, as do read,
// write and exclusive transactions.
INSTANTIATE_TEST_SUITE_P(
    Db, DbExclusiveLock,
    ::testing::Values(Holder{"nothing", {}, false, false},
                      Holder{"an idle connection", {"SELECT count(*) FROM t"}, false, false},
                      Holder{"a read transaction", {"BEGIN", "SELECT count(*) FROM t"}, false, true},
                      Holder{"a write transaction", {"BEGIN IMMEDIATE"}, false, true},
                      Holder{"an exclusive transaction", {"BEGIN EXCLUSIVE"}, false, true},
                      Holder{"an open write-ahead-log connection", {"SELECT count(*) FROM t"}, true, true}),
    [](const auto& info) {
        // Test names keep only the letters and digits of what, so "a read transaction" becomes
        // "areadtransaction".
        std::string name;
        for (const char* c = info.param.what; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
        return name;
    });

TEST(DbExclusiveLockFile, AFileThatIsNoDatabaseIsLockedAsWellAndAMissingOneIsNotCreated)
{
    TempFolder dir;
    const QString text = dir.WriteFile("old.mdb", "an old file");
    db::ExclusiveFileLock lock;
    EXPECT_TRUE(lock.Take(text));
    lock.Release();
    EXPECT_EQ(FileBytes(text), "an old file");
    EXPECT_FALSE(lock.Take(dir.File("missing.mdb")));
    EXPECT_FALSE(QFileInfo::exists(dir.File("missing.mdb")));
}

// ---- Recordset ---------------------------------------------------------------------------------

class DbRecordset : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.File("rvdb.mdb");
        raw = std::make_unique<RawDb>(path);
        // RowNo is the INTEGER PRIMARY KEY the recordset orders by; n is NULL in row 3 and ten
        // times the row number in the others.
        raw->Exec("CREATE TABLE t (RowNo INTEGER PRIMARY KEY, v TEXT, n INTEGER)");
        // Stored out of order: the rows come back by their number.
        for (int k : {2, 0, 3, 1})
            raw->Exec("INSERT INTO t VALUES (?1, ?2, ?3)",
                      {QString::number(k), QString("row%1").arg(k), k == 3 ? Cell() : Cell(QString::number(10 * k))});
        ASSERT_TRUE(c.Open(path, &e)) << e.detail.toStdString();
    }

    // Reads v from each row until the end, moving with MoveNext; it starts from wherever rs
    // stands, so it gives every row only on a freshly opened recordset.
    QStringList Values(db::Recordset& rs)
    {
        QStringList out;
        QVariant v;
        while (!rs.IsEOF()) {
            EXPECT_TRUE(rs.GetField("v", &v, &e));
            out << v.toString();
            EXPECT_TRUE(rs.MoveNext(&e));
        }
        return out;
    }

    TempFolder dir;
    QString path;
    std::unique_ptr<RawDb> raw;
    db::Connection c;
    db::Error e;
};

TEST_F(DbRecordset, RowsComeInKeyOrder)
{
    // SQLite then returns the rows of a query without ORDER BY in reverse.
    ASSERT_TRUE(c.Execute("PRAGMA reverse_unordered_selects = ON", {}, &e));
    db::Recordset rs;
    ASSERT_TRUE(rs.Open(c, "t", &e));
    EXPECT_EQ(rs.KeyColumn(), "RowNo");
    EXPECT_EQ(rs.Source(), "SELECT * FROM \"t\" ORDER BY \"RowNo\"");
    EXPECT_EQ(rs.RecordCount(), 4);
    // A table with rows is not at BOF once opened: its first row is current.
    EXPECT_FALSE(rs.IsBOF());
    EXPECT_EQ(Values(rs), (QStringList{"row0", "row1", "row2", "row3"}));
    EXPECT_TRUE(rs.IsEOF());
}

TEST_F(DbRecordset, MarksAndMovesAtTheEnds)
{
    db::Recordset rs;
    ASSERT_TRUE(rs.Open(c, "t", &e));
    // Four moves from row 0 pass row 3 and leave the recordset at EOF.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(rs.MoveNext(&e));
    EXPECT_TRUE(rs.IsEOF());
    QVariant v;
    EXPECT_FALSE(rs.GetField("v", &v, &e));
    EXPECT_FALSE(e.detail.isEmpty());
    // The row that is not there: past the last of the table's four.
    EXPECT_EQ(e.kind, db::Error::Kind::NoRow);
    EXPECT_EQ(e.table, "t");
    EXPECT_EQ(e.row, 4);
    EXPECT_EQ(e.rowCount, 4);
    EXPECT_FALSE(rs.PutField("v", "x", &e));
    EXPECT_FALSE(rs.MoveNext(&e));
    EXPECT_EQ(e.kind, db::Error::Kind::NoRow);
    // A failed move past EOF leaves the position at 4, and MoveFirst can still return to row 0.
    EXPECT_EQ(e.row, 4);
    ASSERT_TRUE(rs.MoveFirst(&e));
    ASSERT_TRUE(rs.GetField("v", &v, &e));
    EXPECT_EQ(v.toString(), "row0");

    // The table is made through the other connection after c was opened, yet the recordset finds
    // it.
    raw->Exec("CREATE TABLE empty (RowNo INTEGER PRIMARY KEY, v TEXT)");
    db::Recordset none;
    ASSERT_TRUE(none.Open(c, "empty", &e));
    EXPECT_TRUE(none.IsBOF());
    EXPECT_TRUE(none.IsEOF());
    EXPECT_FALSE(none.MoveFirst(&e));
    EXPECT_EQ(e.kind, db::Error::Kind::NoRow);
    EXPECT_EQ(e.row, 0);
    EXPECT_EQ(e.rowCount, 0);
    EXPECT_FALSE(none.GetField("v", &v, &e));
}

TEST_F(DbRecordset, NullAndIntegerValues)
{
    db::Recordset rs;
    ASSERT_TRUE(rs.Open(c, "t", &e));
    QVariant v;
    ASSERT_TRUE(rs.GetField("n", &v, &e));
    // Row 0 holds n = 10 * 0 = 0, a real integer, unlike the NULL of row 3 checked below.
    EXPECT_EQ(v.toLongLong(), 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(rs.MoveNext(&e));
    ASSERT_TRUE(rs.GetField("N", &v, &e));  // column names match without regard to case
    EXPECT_TRUE(v.isNull());
    EXPECT_EQ(v.toString(), "");
}

TEST_F(DbRecordset, MissingTableColumnOrKeyIsAnErrorWithText)
{
    db::Recordset rs;
    EXPECT_FALSE(rs.Open(c, "nothing", &e));
    // A missing name fails with a text and a kind, and the error carries the table or column, so a
    // caller need not parse the text.
    EXPECT_EQ(e.detail, "no such table: nothing");
    EXPECT_EQ(e.kind, db::Error::Kind::NoTable);
    EXPECT_EQ(e.table, "nothing");
    ASSERT_TRUE(rs.Open(c, "t", &e));
    QVariant v;
    EXPECT_FALSE(rs.GetField("RV示波器设置2", &v, &e));
    EXPECT_EQ(e.detail, "no such column: RV示波器设置2");
    EXPECT_EQ(e.kind, db::Error::Kind::NoColumn);
    EXPECT_EQ(e.table, "t");
    EXPECT_EQ(e.column, "RV示波器设置2");
    EXPECT_FALSE(rs.PutField("absent", "x", &e));
    EXPECT_EQ(e.column, "absent");
    EXPECT_FALSE(rs.HasColumn("absent"));
    EXPECT_TRUE(rs.HasColumn("V"));  // as GetField matches it

    raw->Exec("CREATE TABLE nokey (v TEXT)");
    raw->Exec("CREATE TABLE textkey (k TEXT PRIMARY KEY, v TEXT)");
    raw->Exec("CREATE TABLE twokeys (a INTEGER, b INTEGER, v TEXT, PRIMARY KEY (a, b))");
    // Each of these lacks a single INTEGER key (no key at all, a text key, a key of two columns),
    // and all three are refused the same way.
    for (const char* table : {"nokey", "textkey", "twokeys"}) {
        db::Recordset other;
        EXPECT_FALSE(other.Open(c, table, &e)) << table;
        EXPECT_TRUE(e.detail.contains("row-number key")) << e.detail.toStdString();
        EXPECT_EQ(e.kind, db::Error::Kind::NoRowKey);
        EXPECT_EQ(e.table, table);
    }
}

TEST_F(DbRecordset, NamesThatSqlWouldMisreadAreQuoted)
{
    raw->Exec("CREATE TABLE \"2CommonParametersF1\" (RowNo INTEGER PRIMARY KEY, \"参数\" TEXT)");
    raw->Exec("INSERT INTO \"2CommonParametersF1\" VALUES (0, 'F0.000')");
    // The names start with a digit, are made only of digits, contain a doubled quote or are the
    // keyword select, so each must be quoted; the key here is Register, not RowNo.
    raw->Exec("CREATE TABLE \"Default\"\"s\" (Register INTEGER PRIMARY KEY, \"002\" INTEGER, \"select\" TEXT)");
    raw->Exec("INSERT INTO \"Default\"\"s\" VALUES (1, 3000, 'kw')");

    db::Recordset f1;
    ASSERT_TRUE(f1.Open(c, "2CommonParametersF1", &e)) << e.detail.toStdString();
    QVariant v;
    ASSERT_TRUE(f1.GetField("参数", &v, &e));
    EXPECT_EQ(v.toString(), "F0.000");

    db::Recordset d;
    // The table name is passed unquoted, with its one real quote, and the recordset does the
    // doubling itself.
    ASSERT_TRUE(d.Open(c, "Default\"s", &e)) << e.detail.toStdString();
    EXPECT_EQ(d.KeyColumn(), "Register");
    ASSERT_TRUE(d.GetField("002", &v, &e));
    EXPECT_EQ(v.toLongLong(), 3000);  // the column, not the number 2
    ASSERT_TRUE(d.PutField("002", 1234, &e));
    ASSERT_TRUE(d.PutField("select", "x", &e));
    // Update writes the pending edits without leaving the row.
    ASSERT_TRUE(d.Update(&e)) << e.detail.toStdString();
    EXPECT_EQ(raw->Query("SELECT \"002\", \"select\" FROM \"Default\"\"s\"")[0], (Row{QString("1234"), QString("x")}));
}

TEST_F(DbRecordset, AnEditIsWrittenWhenTheRowIsLeftAndOnlyThen)
{
    db::Recordset rs;
    ASSERT_TRUE(rs.Open(c, "t", &e));
    ASSERT_TRUE(rs.MoveNext(&e));
    ASSERT_TRUE(rs.PutField("v", "new1", &e));
    QVariant v;
    ASSERT_TRUE(rs.GetField("v", &v, &e));
    EXPECT_EQ(v.toString(), "new1");
    // The edit is visible through the recordset but not yet in the file.
    EXPECT_EQ(raw->Query("SELECT v FROM t WHERE RowNo = 1")[0][0], QString("row1"));
    ASSERT_TRUE(rs.MoveNext(&e));
    EXPECT_EQ(raw->Query("SELECT v FROM t WHERE RowNo = 1")[0][0], QString("new1"));

    // An edit the recordset never leaves is not written.
    ASSERT_TRUE(rs.PutField("v", "lost", &e));
    rs.Close();
    EXPECT_EQ(raw->Query("SELECT v FROM t WHERE RowNo = 2")[0][0], QString("row2"));
    // The row count shows that Close neither added nor removed rows.
    EXPECT_EQ(raw->Query("SELECT count(*) FROM t")[0][0], QString("4"));
}

TEST_F(DbRecordset, KeyCannotBeChanged)
{
    db::Recordset rs;
    ASSERT_TRUE(rs.Open(c, "t", &e));
    // Putting the key column is refused outright, so moving on has nothing to write and the keys
    // stay 0 to 3.
    EXPECT_FALSE(rs.PutField("RowNo", 9, &e));
    ASSERT_TRUE(rs.MoveNext(&e));
    // The inner ORDER BY fixes the order in which group_concat joins the keys.
    EXPECT_EQ(raw->Query("SELECT group_concat(RowNo) FROM (SELECT RowNo FROM t ORDER BY RowNo)")[0][0], QString("0,1,2,3"));
}

TEST_F(DbRecordset, HostileTextsAreStoredAsTheyAre)
{
    // A statement-like text with quotes and a comment sign, quotes around a placeholder-like ?1,
    // 2048 copies of one character outside Latin-1 followed by a newline and a tab, and the empty
    // text.
    const QStringList texts = {"'; DROP TABLE t; --", "a\"b'c?1", QString(2048, QChar(0x6C34)) + "\n\t", ""};
    db::Recordset rs;
    ASSERT_TRUE(rs.Open(c, "t", &e));
    for (const QString& text : texts) {
        ASSERT_TRUE(rs.PutField("v", text, &e));
        // Text i goes into row i, and the move is what writes it.
        ASSERT_TRUE(rs.MoveNext(&e)) << e.detail.toStdString();
    }
    const std::vector<Row> rows = raw->Query("SELECT v FROM t ORDER BY RowNo");
    ASSERT_EQ(rows.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rows[i][0], texts[i]);
}

TEST_F(DbRecordset, UpdateThatReachesNoRowIsAnError)
{
    db::Recordset rs;
    ASSERT_TRUE(rs.Open(c, "t", &e));
    // The row under the recordset is deleted through the other connection.
    raw->Exec("DELETE FROM t WHERE RowNo = 0");
    ASSERT_TRUE(rs.PutField("v", "ghost", &e));
    EXPECT_FALSE(rs.MoveNext(&e));
    EXPECT_EQ(e.code, SQLITE_NOTFOUND);
    EXPECT_EQ(e.kind, db::Error::Kind::RowGone);
    EXPECT_EQ(e.row, 0);
    EXPECT_TRUE(e.detail.contains("no longer exists")) << e.detail.toStdString();
    // No row took the value, so the failed update did not insert a new one.
    EXPECT_EQ(raw->Query("SELECT count(*) FROM t WHERE v = 'ghost'")[0][0], QString("0"));
}

TEST_F(DbRecordset, StoredValueIsReadBackAfterAnUpdate)
{
    db::Recordset rs;
    ASSERT_TRUE(rs.Open(c, "t", &e));
    // The column's INTEGER affinity turns the text into a number when it is stored, and the
    // read-back shows the stored type rather than the text that was put.
    ASSERT_TRUE(rs.PutField("n", "42", &e));  // text into an INTEGER column becomes 42
    ASSERT_TRUE(rs.Update(&e));
    QVariant v;
    ASSERT_TRUE(rs.GetField("n", &v, &e));
    EXPECT_EQ(v.typeId(), QMetaType::LongLong);
    EXPECT_EQ(v.toLongLong(), 42);
}

TEST_F(DbRecordset, RolledBackTransactionLeavesTheTableAsItWas)
{
    {
        // Leaving the block without Commit rolls the transaction back, and the edit that MoveNext
        // wrote goes with it.
        db::ScopedTransaction tx(c);
        ASSERT_TRUE(tx.Begin(&e));
        db::Recordset rs;
        ASSERT_TRUE(rs.Open(c, "t", &e));
        ASSERT_TRUE(rs.PutField("v", "changed", &e));
        ASSERT_TRUE(rs.MoveNext(&e));
        EXPECT_TRUE(c.InTransaction());
    }
    EXPECT_FALSE(c.InTransaction());
    EXPECT_EQ(raw->Query("SELECT v FROM t WHERE RowNo = 0")[0][0], QString("row0"));

    db::ScopedTransaction tx(c);
    ASSERT_TRUE(tx.Begin(&e));
    EXPECT_FALSE(c.BeginTrans(&e));  // one at a time
    db::Recordset rs;
    ASSERT_TRUE(rs.Open(c, "t", &e));
    ASSERT_TRUE(rs.PutField("v", "kept", &e));
    ASSERT_TRUE(rs.MoveNext(&e));
    // The edit was written by MoveNext inside the transaction, so it reaches the file only with
    // the commit.
    ASSERT_TRUE(tx.Commit(&e));
    EXPECT_EQ(raw->Query("SELECT v FROM t WHERE RowNo = 0")[0][0], QString("kept"));
}

TEST_F(DbRecordset, ClosingTheConnectionRollsBackAndLaterEditsFail)
{
    db::Recordset rs;
    ASSERT_TRUE(c.BeginTrans(&e));
    ASSERT_TRUE(rs.Open(c, "t", &e));
    ASSERT_TRUE(rs.PutField("v", "x", &e));
    ASSERT_TRUE(rs.MoveNext(&e));
    // Closing with an open transaction rolls it back and undoes the edit that MoveNext already
    // wrote.
    c.Close();
    EXPECT_EQ(raw->Query("SELECT v FROM t WHERE RowNo = 0")[0][0], QString("row0"));
    // PutField still succeeds because it only stores the edit; the failure comes at MoveNext, when
    // the edit would be written over the closed connection.
    ASSERT_TRUE(rs.PutField("v", "y", &e));
    EXPECT_FALSE(rs.MoveNext(&e));
    EXPECT_FALSE(c.Execute("SELECT 1", {}, &e));
}

} // namespace
