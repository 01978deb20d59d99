#pragma once
// Connection and recordset over an SQLite database file.
//
// Every table the program reads has a row-number key (a single INTEGER PRIMARY KEY column); a
// recordset holds the rows of one table in the order of that key, so "row n" is the n-th row.
// Identifiers are always quoted and values always bound, never pasted into SQL text.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <map>
#include <vector>

struct sqlite3;
struct sqlite3_file;

namespace db {

// A failure of the database layer: what went wrong, the SQLite result code, and the table, column
// and row it concerns, for the program to tell in its own words.
struct Error {
    enum class Kind {
        Sqlite,          // SQLite itself failed; code says how
        NotOpen,         // the connection or recordset is not open
        NotRegularFile,  // the path names a folder, a FIFO or a device
        Transaction,     // a transaction begun twice, or committed without one
        NoTable,         // table does not exist
        NoRowKey,        // table has no single INTEGER PRIMARY KEY column
        NoColumn,        // column is not a column of table
        NoRow,           // no current row: row (0-based) asked for, rowCount rows in table
        RowGone,         // row of table was deleted by another connection; nothing written
        KeyColumn,       // column is table's row-number key, which is never changed
    };
    Kind kind = Kind::Sqlite;
    int code = 0;
    QString table;
    QString column;
    int row = -1;
    int rowCount = -1;
    // The database's own words (English), for test output and debugging; never shown to the user.
    QString detail;

    // Another connection's lock stood in the way (SQLITE_BUSY, SQLITE_LOCKED).
    bool Busy() const;
    // The file cannot be written: a read-only file, or a folder where no journal can be made.
    bool ReadOnly() const;
};

// Quotes an identifier for SQL text: "name", with embedded quotes doubled.
QString QuoteIdentifier(const QString& name);

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens an existing database file for reading and writing. Never creates a file and writes
    // nothing into it. The file is read once here, so a missing file, a file that is not an SQLite
    // database and a locked file all fail at the open.
    bool Open(const QString& path, Error* error = nullptr);
    // Rolls back an open transaction and closes; closing a closed connection does nothing.
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    // The absolute path of the open file.
    QString Path() const { return m_path; }
    // True when the file was opened for reading only (it may not be written).
    bool IsReadOnly() const;

    // One transaction at a time. BeginTrans takes the write lock at once. CommitTrans switches a
    // database in write-ahead-log mode to the rollback journal once the write is committed, so
    // that the file is one self-contained file again (while another connection has the file open
    // it stays in its mode, the committed rows in its log); a transaction rolled back changes
    // nothing in the file.
    bool BeginTrans(Error* error = nullptr);
    bool CommitTrans(Error* error = nullptr);
    // Undoes everything since BeginTrans; does nothing outside a transaction.
    void RollbackTrans();
    bool InTransaction() const;

    // Runs one statement with the values bound to its parameters (?1, ?2, ...).
    bool Execute(const QString& sql, const QVariantList& values = {}, Error* error = nullptr);
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int Changes() const;

    sqlite3* Handle() const { return m_db; }

    // How long a statement waits for another connection's lock before it fails.
    static constexpr int kBusyTimeoutMs = 250;

private:
    sqlite3* m_db = nullptr;
    QString m_path;
};

// The rows of one table, "SELECT * FROM <table>" in row-number order, with a current row that
// moves forward. An edit of the current row is written when the recordset leaves the row
// (MoveNext, MoveFirst) or on Update; an edit that reaches no row is an error.
class Recordset {
public:
    Recordset() = default;
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Reads all rows of table through connection; the current row is the first one.
    bool Open(Connection& connection, const QString& table, Error* error = nullptr);
    // Drops an edit not yet written and forgets the rows.
    void Close();
    bool IsOpen() const { return m_connection != nullptr; }

    // The beginning-of-file mark: before the first row (only an empty recordset is there).
    bool IsBOF() const { return m_rows.empty(); }
    // The end-of-file mark: past the last row.
    bool IsEOF() const { return m_current >= static_cast<int>(m_rows.size()); }
    int RecordCount() const { return static_cast<int>(m_rows.size()); }
    // 0-based number of the current row (RecordCount() at the end mark).
    int Position() const { return m_current; }

    // Writes a pending edit, then moves to the first row. An empty recordset is an error.
    bool MoveFirst(Error* error = nullptr);
    // Writes a pending edit, then moves to the next row (past the last one: the end mark).
    // Moving on from the end mark is an error.
    bool MoveNext(Error* error = nullptr);

    // A column of the current row (a pending edit shows its new value). NULL gives a null
    // QVariant. No current row, or no such column, is an error.
    bool GetField(const QString& column, QVariant* value, Error* error = nullptr) const;
    // Changes a column of the current row; written when the recordset leaves the row.
    bool PutField(const QString& column, const QVariant& value, Error* error = nullptr);
    // Writes the pending edit of the current row now.
    bool Update(Error* error = nullptr);
    bool HasPendingEdit() const { return !m_edit.empty(); }

    QStringList Columns() const { return m_columns; }
    // True when column names a column of the rows (matched as GetField matches it).
    bool HasColumn(const QString& column) const { return ColumnIndex(column) >= 0; }
    QString Table() const { return m_table; }
    QString KeyColumn() const { return m_key; }
    // The query the rows came from.
    QString Source() const { return m_source; }

private:
    int ColumnIndex(const QString& column) const;
    // The column's index on the current row, or -1 with the error (not open, no row, no column).
    int CurrentColumn(const QString& column, Error* error) const;
    // A NoRow failure for row (0-based) of this recordset's table.
    void ReportNoRow(Error* error, int row) const;

    Connection* m_connection = nullptr;
    QString m_table;
    QString m_key;
    int m_keyIndex = -1;
    QString m_source;
    QStringList m_columns;
    std::vector<std::vector<QVariant>> m_rows;
    int m_current = 0;
    std::map<int, QVariant> m_edit;  // column index -> new value of the current row
};

// The exclusive lock on a database file, taken the way SQLite's writers take it, without reading
// or changing the file; held until Release or the end of the scope. Take fails with SQLITE_BUSY
// (at once, without waiting) while a connection of this or another program reads or writes the
// file, or holds it open in write-ahead-log mode. A file that cannot be opened for writing fails
// with another code.
class ExclusiveFileLock {
public:
    ExclusiveFileLock() = default;
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    bool Take(const QString& path, Error* error = nullptr);
    void Release();
    bool IsHeld() const { return m_db != nullptr; }

private:
    sqlite3* m_db = nullptr;
    sqlite3_file* m_file = nullptr;
};

// A transaction that is rolled back when the scope ends unless it was committed.
class ScopedTransaction {
public:
    explicit ScopedTransaction(Connection& connection) : m_connection(connection) {}
    ~ScopedTransaction();
    ScopedTransaction(const ScopedTransaction&) = delete;
    ScopedTransaction& operator=(const ScopedTransaction&) = delete;

    bool Begin(Error* error = nullptr);
    bool Commit(Error* error = nullptr);

private:
    Connection& m_connection;
    bool m_active = false;
};

} // namespace db
