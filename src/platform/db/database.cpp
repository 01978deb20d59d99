/*
 * Wraps SQLite in four pieces (a connection, a recordset, an exclusive file lock and a scoped
 * transaction), each reporting failures through an optional Error that Report fills. Connection
 * opens only an existing regular file read-write and reads its schema at once; Execute prepares,
 * binds and steps one statement to its end. Recordset loads a whole table into memory, ordered by
 * its single INTEGER PRIMARY KEY column, and keeps edits to the current row aside. Before each
 * move it writes those edits with one UPDATE keyed by that column. ExclusiveFileLock takes
 * SQLite's own file lock through a handle of its own, and ScopedTransaction rolls back on
 * destruction unless Commit succeeded.
 */
#include "platform/db/database.h"

#include "platform/files/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace db {
namespace {

// Fills *error (when given) with a failure and the table, column and row it concerns.
void Report(Error* error, Error::Kind kind, int code, const QString& detail, const QString& table = QString(),
            const QString& column = QString(), int row = -1, int rowCount = -1)
{
    // A null error means the caller wants no details, so every reporter below may be given
    // nullptr.
    if (!error)
        return;
    error->kind = kind;
    error->code = code;
    error->table = table;
    error->column = column;
    error->row = row;
    error->rowCount = rowCount;
    error->detail = detail;
}

// With a handle the text comes from sqlite3_errmsg, the latest error on that connection; without
// one it is the generic text of code.
void SetDbError(Error* error, sqlite3* handle, int code)
{
    Report(error, Error::Kind::Sqlite, code, QString::fromUtf8(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(code)));
}

void SetCodeError(Error* error, int code) { SetDbError(error, nullptr, code); }

// Not-open and transaction-state failures carry SQLITE_MISUSE, so Error::Busy and Error::ReadOnly
// stay false for them.
void SetNotOpen(Error* error, const char* what)
{
    Report(error, Error::Kind::NotOpen, SQLITE_MISUSE, QString::fromUtf8(what));
}

void SetTransactionError(Error* error, const char* what)
{
    Report(error, Error::Kind::Transaction, SQLITE_MISUSE, QString::fromUtf8(what));
}

// One prepared statement, finalized when it goes out of scope.
class Statement {
public:
    // The result of preparing is kept in m_rc and only checked when Prepared is called; the SQL is
    // passed with its byte length.
    Statement(sqlite3* handle, const QString& sql) : m_handle(handle)
    {
        const QByteArray text = sql.toUtf8();
        m_rc = sqlite3_prepare_v2(handle, text.constData(), static_cast<int>(text.size()), &m_stmt, nullptr);
    }
    // sqlite3_finalize accepts a null statement, so a statement that failed to prepare is
    // finalized harmlessly.
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Prepared(Error* error) const
    {
        // SQLITE_OK with no statement happens for SQL that is empty or only a comment; it is
        // reported as SQLITE_MISUSE.
        if (m_rc == SQLITE_OK && m_stmt)
            return true;
        SetDbError(error, m_handle, m_rc == SQLITE_OK ? SQLITE_MISUSE : m_rc);
        return false;
    }

    bool Bind(const QVariantList& values, Error* error)
    {
        // Parameters are bound by position: values[0] goes to ?1, values[1] to ?2, and so on; an
        // invalid or null QVariant becomes SQL NULL.
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& v = values[i];
            const int index = i + 1;
            int rc = SQLITE_OK;
            if (!v.isValid() || v.isNull()) {
                rc = sqlite3_bind_null(m_stmt, index);
            } else {
                switch (v.typeId()) {
                case QMetaType::Bool:
                case QMetaType::Short:
                case QMetaType::UShort:
                case QMetaType::Int:
                case QMetaType::UInt:
                case QMetaType::Long:
                case QMetaType::LongLong:
                case QMetaType::ULong:
                case QMetaType::ULongLong:
                    // Every integer type, bool included (as 0 or 1), is bound as a 64-bit integer.
                    rc = sqlite3_bind_int64(m_stmt, index, v.toLongLong());
                    break;
                case QMetaType::Float:
                case QMetaType::Double:
                    rc = sqlite3_bind_double(m_stmt, index, v.toDouble());
                    break;
                case QMetaType::QByteArray: {
                    const QByteArray bytes = v.toByteArray();
                    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the
                    // local array is destroyed at the end of this case.
                    rc = sqlite3_bind_blob64(m_stmt, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                                             SQLITE_TRANSIENT);
                    break;
                }
                default: {
                    // Every other type, such as QString, is bound as the UTF-8 text of its
                    // toString.
                    const QByteArray text = v.toString().toUtf8();
                    rc = sqlite3_bind_text64(m_stmt, index, text.constData(), static_cast<sqlite3_uint64>(text.size()),
                                             SQLITE_TRANSIENT, SQLITE_UTF8);
                    break;
                }
                }
            }
            if (rc != SQLITE_OK) {
                SetDbError(error, m_handle, rc);
                return false;
            }
        }
        return true;
    }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return sqlite3_step(m_stmt); }

    QVariant Column(int index) const
    {
        // SQLITE_NULL falls to the default and gives an invalid QVariant, which Bind turns back
        // into NULL.
        switch (sqlite3_column_type(m_stmt, index)) {
        case SQLITE_INTEGER: return QVariant(static_cast<qlonglong>(sqlite3_column_int64(m_stmt, index)));
        case SQLITE_FLOAT: return QVariant(sqlite3_column_double(m_stmt, index));
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
            // The byte count is read after sqlite3_column_text, so it is the length of the UTF-8
            // text just fetched.
            return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, index)));
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, index));
            return QVariant(QByteArray(data, sqlite3_column_bytes(m_stmt, index)));
        }
        default: return QVariant();
        }
    }

    int ColumnCount() const { return sqlite3_column_count(m_stmt); }
    QString ColumnName(int index) const { return QString::fromUtf8(sqlite3_column_name(m_stmt, index)); }

private:
    sqlite3* m_handle;
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

// Runs a statement that returns at most one row and gives its first column.
bool QueryValue(sqlite3* handle, const QString& sql, QVariant* value, Error* error)
{
    Statement stmt(handle, sql);
    if (!stmt.Prepared(error))
        return false;
    // Only the first row is read; the statement is finalized when stmt leaves scope.
    const int rc = stmt.Step();
    if (rc == SQLITE_ROW) {
        *value = stmt.Column(0);
        return true;
    }
    if (rc == SQLITE_DONE) {
        *value = QVariant();
        return true;
    }
    SetDbError(error, handle, rc);
    return false;
}

} // namespace

bool Error::Busy() const
{
    // With extended result codes on (see Open) the primary code sits in the low 8 bits:
    // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF is 5, SQLITE_BUSY.
    const int primary = code & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool Error::ReadOnly() const { return (code & 0xFF) == SQLITE_READONLY; }

QString QuoteIdentifier(const QString& name)
{
    // Each double quote is doubled and the whole wrapped in quotes: a"b becomes "a""b".
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// ---- Connection ---------------------------------------------------------------------------------

Connection::~Connection() { Close(); }

bool Connection::Open(const QString& path, Error* error)
{
    // Opening again first closes the previous handle, which rolls back any transaction left open
    // on it.
    Close();
    if (path.isEmpty()) {
        SetCodeError(error, SQLITE_CANTOPEN);
        return false;
    }
    // An absolute path is never read as a URI or as a special name such as ":memory:".
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // A FIFO or a device is never opened as a database.
    if (platform::IsOtherThanRegularFile(absolute)) {
        Report(error, Error::Kind::NotRegularFile, SQLITE_CANTOPEN,
               QStringLiteral("not a regular file: %1").arg(absolute));
        return false;
    }
    sqlite3* handle = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file fails instead of becoming a new empty database;
    // NOMUTEX means the handle must not be used by two threads at once.
    const int rc = sqlite3_open_v2(QFile::encodeName(absolute).constData(), &handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        SetDbError(error, handle, rc);
        // sqlite3_open_v2 can return a handle even when it fails, and that handle still has to be
        // closed.
        sqlite3_close_v2(handle);
        return false;
    }
    sqlite3_extended_result_codes(handle, 1);
    // Extended codes are what Error::Busy masks; the busy timeout lets a locked file be retried
    // for kBusyTimeoutMs before SQLITE_BUSY is returned.
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);

    // SQLite reads the file lazily: read the schema now, so that a file that is not a database,
    // or one that another program holds locked, fails here. Nothing is written.
    QVariant value;
    const bool ok = QueryValue(handle, QStringLiteral("SELECT count(*) FROM sqlite_master"), &value, error);
    if (!ok) {
        sqlite3_close_v2(handle);
        return false;
    }
    m_db = handle;
    m_path = absolute;
    return true;
}

void Connection::Close()
{
    if (!m_db)
        return;
    // Closing discards uncommitted work rather than committing it.
    RollbackTrans();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_path.clear();
}

bool Connection::IsReadOnly() const { return m_db && sqlite3_db_readonly(m_db, "main") == 1; }

// Autocommit off means a BEGIN has run without its COMMIT or ROLLBACK.
bool Connection::InTransaction() const { return m_db && sqlite3_get_autocommit(m_db) == 0; }

bool Connection::BeginTrans(Error* error)
{
    if (InTransaction()) {
        SetTransactionError(error, "a transaction is already open");
        return false;
    }
    // IMMEDIATE takes the write lock at BEGIN, so a competing writer shows up as busy here and not
    // at the first write inside the transaction.
    return Execute(QStringLiteral("BEGIN IMMEDIATE"), {}, error);
}

bool Connection::CommitTrans(Error* error)
{
    if (!InTransaction()) {
        SetTransactionError(error, "no transaction is open");
        return false;
    }
    if (!Execute(QStringLiteral("COMMIT"), {}, error))
        return false;
    // A write-ahead-log database that has taken a write goes back to the rollback journal, so that
    // the file is whole by itself again. Only a committed write does it: a write that is rolled
    // back leaves the file as it was. While another connection has the file open the switch
    // cannot be made; the committed rows are in the log then, and the file stays as it is.
    QVariant mode;
    // Errors of the journal switch go to nullptr: the commit has already succeeded and the call
    // still returns true.
    if (QueryValue(m_db, QStringLiteral("PRAGMA journal_mode"), &mode, nullptr) &&
        mode.toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
        QueryValue(m_db, QStringLiteral("PRAGMA journal_mode=DELETE"), &mode, nullptr);
    return true;
}

void Connection::RollbackTrans()
{
    // The result of ROLLBACK is not checked; Close and ScopedTransaction rely on this call.
    if (InTransaction())
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool Connection::Execute(const QString& sql, const QVariantList& values, Error* error)
{
    if (!m_db) {
        SetNotOpen(error, "the database is not open");
        return false;
    }
    Statement stmt(m_db, sql);
    if (!stmt.Prepared(error) || !stmt.Bind(values, error))
        return false;
    int rc;
    // Result rows are stepped over and discarded, so a SELECT runs but yields nothing to the
    // caller.
    while ((rc = stmt.Step()) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        SetDbError(error, m_db, rc);
        return false;
    }
    return true;
}

// The count of rows changed by the latest INSERT, UPDATE or DELETE on this connection;
// Recordset::Update checks it.
int Connection::Changes() const { return m_db ? sqlite3_changes(m_db) : 0; }

// ---- Recordset ----------------------------------------------------------------------------------

Recordset::~Recordset() { Close(); }

bool Recordset::Open(Connection& connection, const QString& table, Error* error)
{
    // Close comes first, so a failed Open leaves the recordset closed and any pending edits
    // dropped.
    Close();
    if (!connection.IsOpen()) {
        SetNotOpen(error, "the database is not open");
        return false;
    }
    sqlite3* handle = connection.Handle();

    // The row-number key: the table's one INTEGER PRIMARY KEY column.
    QString key;
    int keyColumns = 0;
    int tableColumns = 0;
    {
        // The table name is bound, not spliced into the SQL; pk is a column's position in the
        // primary key, 0 for columns outside it.
        Statement info(handle, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?1)"));
        if (!info.Prepared(error) || !info.Bind({table}, error))
            return false;
        int rc;
        while ((rc = info.Step()) == SQLITE_ROW) {
            ++tableColumns;
            if (info.Column(2).toInt() > 0) {
                ++keyColumns;
                // Only a declared type of exactly INTEGER qualifies, and a key of two columns
                // fails below (keyColumns 2) even when one of them is INTEGER.
                if (info.Column(1).toString().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                    key = info.Column(0).toString();
            }
        }
        if (rc != SQLITE_DONE) {
            SetDbError(error, handle, rc);
            return false;
        }
    }
    if (tableColumns == 0) {
        Report(error, Error::Kind::NoTable, SQLITE_ERROR, QStringLiteral("no such table: %1").arg(table), table);
        return false;
    }
    if (keyColumns != 1 || key.isEmpty()) {
        Report(error, Error::Kind::NoRowKey, SQLITE_ERROR, QStringLiteral("table %1 has no row-number key").arg(table),
               table);
        return false;
    }

    // Ordering by the key makes the row numbers follow key order.
    const QString source =
        QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(QuoteIdentifier(table), QuoteIdentifier(key));
    Statement query(handle, source);
    if (!query.Prepared(error))
        return false;
    QStringList columns;
    for (int i = 0; i < query.ColumnCount(); ++i)
        columns << query.ColumnName(i);
    // Every row is loaded into memory at once; later moves read only this copy.
    std::vector<std::vector<QVariant>> rows;
    int rc;
    while ((rc = query.Step()) == SQLITE_ROW) {
        std::vector<QVariant> row;
        row.reserve(columns.size());
        for (int i = 0; i < columns.size(); ++i)
            row.push_back(query.Column(i));
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        SetDbError(error, handle, rc);
        return false;
    }

    // The members change only after every step succeeded, so on failure the recordset stays
    // closed.
    m_connection = &connection;
    m_table = table;
    m_key = key;
    m_source = source;
    m_columns = columns;
    m_rows = std::move(rows);
    m_current = 0;
    m_keyIndex = ColumnIndex(key);
    return true;
}

void Recordset::Close()
{
    m_connection = nullptr;
    m_table.clear();
    m_key.clear();
    m_keyIndex = -1;
    m_source.clear();
    m_columns.clear();
    m_rows.clear();
    m_current = 0;
    m_edit.clear();
}

int Recordset::ColumnIndex(const QString& column) const
{
    // An exact match wins; otherwise the first case-insensitive one, so "ID" finds a column named
    // "id".
    int index = m_columns.indexOf(column);
    if (index < 0) {
        // SQLite matches column names without regard to ASCII case.
        for (int i = 0; i < m_columns.size(); ++i) {
            if (m_columns[i].compare(column, Qt::CaseInsensitive) == 0)
                return i;
        }
    }
    return index;
}

void Recordset::ReportNoRow(Error* error, int row) const
{
    Report(error, Error::Kind::NoRow, SQLITE_ERROR,
           QStringLiteral("no current row: the recordset is at its beginning or end"), m_table, QString(), row,
           RecordCount());
}

bool Recordset::MoveFirst(Error* error)
{
    if (!IsOpen()) {
        SetNotOpen(error, "the recordset is not open");
        return false;
    }
    // An empty table has no first row, and pending edits are not written in that case.
    if (m_rows.empty()) {
        ReportNoRow(error, 0);
        return false;
    }
    // Pending edits are written before the move; when writing fails the position stays where it
    // was.
    if (!Update(error))
        return false;
    m_current = 0;
    return true;
}

bool Recordset::MoveNext(Error* error)
{
    if (!IsOpen()) {
        SetNotOpen(error, "the recordset is not open");
        return false;
    }
    if (IsEOF()) {
        ReportNoRow(error, m_current);
        return false;
    }
    if (!Update(error))
        return false;
    // Stepping past the last row reaches the end position, where CurrentColumn refuses access to
    // fields.
    ++m_current;
    return true;
}

int Recordset::CurrentColumn(const QString& column, Error* error) const
{
    if (!IsOpen()) {
        SetNotOpen(error, "the recordset is not open");
        return -1;
    }
    if (IsEOF()) {
        ReportNoRow(error, m_current);
        return -1;
    }
    const int index = ColumnIndex(column);
    if (index < 0)
        Report(error, Error::Kind::NoColumn, SQLITE_ERROR, QStringLiteral("no such column: %1").arg(column), m_table,
               column);
    return index;
}

bool Recordset::GetField(const QString& column, QVariant* value, Error* error) const
{
    const int index = CurrentColumn(column, error);
    if (index < 0)
        return false;
    // A pending edit wins over the loaded value, so GetField returns what PutField stored even
    // before Update.
    const auto edited = m_edit.find(index);
    *value = edited != m_edit.end() ? edited->second : m_rows[m_current][index];
    return true;
}

bool Recordset::PutField(const QString& column, const QVariant& value, Error* error)
{
    const int index = CurrentColumn(column, error);
    if (index < 0)
        return false;
    // The key cannot be edited because Update finds the row by the key value as loaded.
    if (index == m_keyIndex) {
        Report(error, Error::Kind::KeyColumn, SQLITE_ERROR,
               QStringLiteral("the row-number key %1 cannot be changed").arg(column), m_table, column);
        return false;
    }
    // Putting the same column twice keeps only the later value.
    m_edit[index] = value;
    return true;
}

bool Recordset::Update(Error* error)
{
    // Without edits nothing is written and the call succeeds, so moving over unedited rows costs
    // no query.
    if (m_edit.empty())
        return true;
    if (!IsOpen() || !m_connection->IsOpen()) {
        SetNotOpen(error, "the database is not open");
        return false;
    }
    QStringList assignments;
    QVariantList values;
    // Parameter numbers follow the count of values so far: edits to name and size give SET "name"
    // = ?1, "size" = ?2, and the key becomes WHERE "id" = ?3.
    for (const auto& [index, value] : m_edit) {
        values << value;
        assignments << QStringLiteral("%1 = ?%2").arg(QuoteIdentifier(m_columns[index])).arg(values.size());
    }
    const QVariant keyValue = m_rows[m_current][m_keyIndex];
    values << keyValue;
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?%4")
                            .arg(QuoteIdentifier(m_table), assignments.join(QStringLiteral(", ")),
                                 QuoteIdentifier(m_key))
                            .arg(values.size());
    if (!m_connection->Execute(sql, values, error))
        return false;
    // Zero changed rows means the row with the loaded key is gone; the edits stay pending, since
    // they are cleared only after this check.
    if (m_connection->Changes() != 1) {
        Report(error, Error::Kind::RowGone, SQLITE_NOTFOUND,
               QStringLiteral("row %1 = %2 of table %3 no longer exists; nothing was written")
                   .arg(m_key, keyValue.toString(), m_table),
               m_table, m_key, m_current, RecordCount());
        return false;
    }
    m_edit.clear();
    // Read the row back: the stored values are what the column types made of the new ones.
    Statement reread(m_connection->Handle(), QStringLiteral("SELECT * FROM %1 WHERE %2 = ?1")
                                                 .arg(QuoteIdentifier(m_table), QuoteIdentifier(m_key)));
    if (!reread.Prepared(error) || !reread.Bind({keyValue}, error))
        return false;
    const int rc = reread.Step();
    if (rc != SQLITE_ROW) {
        SetDbError(error, m_connection->Handle(), rc);
        return false;
    }
    // The loop is bounded by both column counts, in case the table's columns differ from those
    // loaded at Open.
    for (int i = 0; i < m_columns.size() && i < reread.ColumnCount(); ++i)
        m_rows[m_current][i] = reread.Column(i);
    return true;
}

// ---- ExclusiveFileLock --------------------------------------------------------------------------

ExclusiveFileLock::~ExclusiveFileLock() { Release(); }

bool ExclusiveFileLock::Take(const QString& path, Error* error)
{
    // Taking a lock first releases any lock this object held.
    Release();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (path.isEmpty() || platform::IsOtherThanRegularFile(absolute)) {
        SetCodeError(error, SQLITE_CANTOPEN);
        return false;
    }
    // The open does not read the file; the locks go through SQLite's own file, so that they meet
    // those of every connection, in this process as in others.
    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(absolute).constData(), &handle,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_file* file = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_file_control(handle, "main", SQLITE_FCNTL_FILE_POINTER, &file);
    // A file without methods was never opened, so there is nothing to lock.
    if (rc == SQLITE_OK && (!file || !file->pMethods))
        rc = SQLITE_CANTOPEN;
    // A read-only open is refused with SQLITE_READONLY, which Error::ReadOnly recognizes.
    if (rc == SQLITE_OK && sqlite3_db_readonly(handle, "main") == 1)
        rc = SQLITE_READONLY;
    if (rc == SQLITE_OK) {
        // SQLite file locks climb from SHARED; the lock cannot go from none to EXCLUSIVE in one
        // step.
        rc = file->pMethods->xLock(file, SQLITE_LOCK_SHARED);
        if (rc == SQLITE_OK)
            rc = file->pMethods->xLock(file, SQLITE_LOCK_EXCLUSIVE);
        // When EXCLUSIVE fails, the SHARED lock taken just before is dropped again.
        if (rc != SQLITE_OK)
            file->pMethods->xUnlock(file, SQLITE_LOCK_NONE);
    }
    if (rc != SQLITE_OK) {
        SetCodeError(error, rc);
        sqlite3_close_v2(handle);
        return false;
    }
    m_db = handle;
    m_file = file;
    return true;
}

void ExclusiveFileLock::Release()
{
    if (!m_db)
        return;
    // The lock is dropped before the handle is closed.
    m_file->pMethods->xUnlock(m_file, SQLITE_LOCK_NONE);
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_file = nullptr;
}

// ---- ScopedTransaction --------------------------------------------------------------------------

ScopedTransaction::~ScopedTransaction()
{
    // Rollback happens only when Begin succeeded and Commit did not.
    if (m_active)
        m_connection.RollbackTrans();
}

bool ScopedTransaction::Begin(Error* error)
{
    // A failed Begin, as when a transaction is already open, leaves m_active false, so the
    // destructor leaves that other transaction alone.
    m_active = m_connection.BeginTrans(error);
    return m_active;
}

bool ScopedTransaction::Commit(Error* error)
{
    if (!m_active) {
        SetTransactionError(error, "no transaction is open");
        return false;
    }
    // When the commit fails m_active stays true, so the destructor still rolls the transaction
    // back.
    if (!m_connection.CommitTrans(error))
        return false;
    m_active = false;
    return true;
}

} // namespace db
