/*
 * Builds parameter databases for the editor's tests directly through the SQLite C API, and
 * supplies per-test program state and event-loop helpers. DefaultRows makes the rows, and
 * ParamDb::CreateTable writes them in one transaction. ParamDbFolder uses both to fill rvdb.mdb in
 * a temporary folder, then points the data-folder override at that folder while it lives.
 * EditorStateGuard resets program state around a test. ProcessUntil and ProcessFor turn the Qt
 * event loop so that queued work can finish.
 */
#include "paramdbfixture.h"

#include "common/programreset.h"

#include "core/programstate.h"
#include "core/settings.h"
#include "link/linksettings.h"
#include "link/serialport.h"
#include "params/paramstate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <sqlite3.h>

// Each name comes from RegisterOfRow's register: in the F2 table, register 0x3005 gives "F1.005",
// the offset printed as three upper-case hex digits.
std::vector<ParamRow> DefaultRows(ParamTableKind kind, int count)
{
    std::vector<ParamRow> rows;
    for (int r = 0; r < count; ++r) {
        ParamRow row;
        row.rowNo = r;
        const int reg = RegisterOfRow(kind, r);
        switch (kind) {
        case ParamTableKind::Common: row.name = FnName(static_cast<uint16_t>(reg)); break;
        case ParamTableKind::F1: row.name = QString::asprintf("F0.%03X", reg - 0x2000); break;
        case ParamTableKind::F2: row.name = QString::asprintf("F1.%03X", reg - 0x3000); break;
        case ParamTableKind::Pn: row.name = QString::asprintf("P0.%03X", reg - 0x4000); break;
        }
        // Multiplication binds first, so row 3 holds "30" and row 3000 wraps to "0".
        row.value = QString::number(10 * r % 30000);
        // Rows 3, 10, 17 and so on get a NULL unit, so a load meets both NULL and text in that
        // column.
        if (r % 7 != 3)
            row.unit = QStringLiteral("u%1").arg(r);
        else
            row.unit = std::nullopt;
        row.description = QStringLiteral("说明%1").arg(r);
        rows.push_back(row);
    }
    return rows;
}

ParamDb::ParamDb(const QString& path)
{
    // A failed open is only a non-fatal expectation, so construction completes and the destructor
    // still closes whatever handle SQLite returned.
    EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr),
              SQLITE_OK);
}

ParamDb::~ParamDb() { sqlite3_close_v2(m_db); }

void ParamDb::Exec(const std::string& sql)
{
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << sql << ": "
                                                                                      << (message ? message : "");
    sqlite3_free(message);
}

void ParamDb::CreateTable(const QString& table, const std::vector<ParamRow>& rows)
{
    // Double quotes let names that begin with a digit, such as "2CommonParametersF1", serve as
    // identifiers.
    const std::string quoted = "\"" + table.toStdString() + "\"";
    Exec("CREATE TABLE " + quoted +
         " (\"RowNo\" INTEGER PRIMARY KEY, \"参数\" TEXT, \"参数值\" INTEGER, \"单位\" TEXT, "
         "\"最小值\" INTEGER, \"最大值\" INTEGER, \"属性\" TEXT, \"关联模式\" TEXT, \"说明\" TEXT, "
         "\"勾选状态\" INTEGER)");
    Exec("BEGIN");
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = "INSERT INTO " + quoted + " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
    ASSERT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed when
    // the lambda returns.
    auto text = [stmt](int index, const QString& s) {
        const QByteArray utf8 = s.toUtf8();
        sqlite3_bind_text(stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    };
    for (const ParamRow& row : rows) {
        sqlite3_bind_int64(stmt, 1, row.rowNo);
        text(2, row.name);
        // A value that parses as a whole number is bound as INTEGER and anything else as text, so
        // a test can place "letters" in the integer column to model a damaged table.
        bool number = false;
        const qlonglong value = row.value.toLongLong(&number);
        if (number)
            sqlite3_bind_int64(stmt, 3, value);
        else
            text(3, row.value);
        if (row.unit)
            text(4, *row.unit);
        else
            sqlite3_bind_null(stmt, 4);
        sqlite3_bind_int(stmt, 5, row.min);
        sqlite3_bind_int(stmt, 6, row.max);
        text(7, row.attribute);
        text(8, row.mode);
        text(9, row.description);
        if (row.check)
            sqlite3_bind_int64(stmt, 10, *row.check);
        else
            sqlite3_bind_null(stmt, 10);
        // reset lets the one prepared statement take the next row; all ten parameters are bound
        // again for each row.
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sqlite3_errmsg(m_db);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    Exec("COMMIT");
}

ParamDbFolder::ParamDbFolder()
{
    EXPECT_TRUE(m_dir.isValid());
    {
        ParamDb db(DatabasePath());
        db.CreateTable(QStringLiteral("CommonParameters"), DefaultRows(ParamTableKind::Common, 600));
        db.CreateTable(QStringLiteral("2CommonParametersF1"), DefaultRows(ParamTableKind::F1, 420));
        db.CreateTable(QStringLiteral("2CommonParametersF2"), DefaultRows(ParamTableKind::F2, 420));
        db.CreateTable(QStringLiteral("2CommonParametersPn"), DefaultRows(ParamTableKind::Pn, 70));
    }
    SetDataFolderOverride(m_dir.path());
}

// The override is cleared in the body, before the m_dir member is destroyed and removes the
// folder.
ParamDbFolder::~ParamDbFolder() { SetDataFolderOverride(QString()); }


EditorStateGuard::EditorStateGuard()
{
    ResetProgramState();
    // These shortened waits hold until ResetProgramState in the destructor.
    g_ReplyWaitSeconds = 0.02f;
    g_ParamStartPauseSeconds = 0.0;
}

EditorStateGuard::~EditorStateGuard() { ResetProgramState(); }

bool ProcessUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // pred is tested before each pass, and each pass handles events for at most 5 ms. The last
    // call gives pred's value at the end, so a condition met on the final pass still counts.
    while (!pred() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return pred();
}

void ProcessFor(int ms)
{
    QElapsedTimer t;
    t.start();
    // Unlike ProcessUntil, this always runs for the full time, for work that has no condition to
    // wait on.
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
