#pragma once
// Parameter databases for the editor's tests, written with the SQLite C API (independent of the
// program's database layer), and the state the editor reads, set and restored per test.
#include "params/paramtables.h"

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

// One row of a parameter table.
struct ParamRow {
    long long rowNo = 0;
    QString name;
    QString value;                 // stored as an integer unless it is no number
    std::optional<QString> unit;   // nullopt: NULL
    int min = -32768;
    int max = 32767;
    QString attribute = QStringLiteral("读写");
    QString mode = QStringLiteral("全部");
    QString description;
    std::optional<long long> check = 0;  // 勾选状态; nullopt: NULL
};

// The rows a test table holds by default: row r named by the table's scheme ("Fn_%x" of the
// register, "F0.%03X"/"F1.%03X"/"P0.%03X" of the offset from the block base), value 10 * r % 30000,
// limits -32768..32767, unit "u<r>" except every seventh row (NULL), unchecked.
std::vector<ParamRow> DefaultRows(ParamTableKind kind, int count);

class ParamDb {
public:
    // Creates (or opens) the file.
    explicit ParamDb(const QString& path);
    ~ParamDb();
    ParamDb(const ParamDb&) = delete;
    ParamDb& operator=(const ParamDb&) = delete;

    // Creates a parameter table with the program's columns and inserts the rows in the given order.
    void CreateTable(const QString& table, const std::vector<ParamRow>& rows);
    void Exec(const std::string& sql);

private:
    sqlite3* m_db = nullptr;
};

// A folder holding rvdb.mdb, made the program's data folder while it lives, with
// CommonParameters (600 rows), 2CommonParametersF1/F2 (420 rows each) and 2CommonParametersPn
// (70 rows): more than the list shows.
class ParamDbFolder {
public:
    ParamDbFolder();
    ~ParamDbFolder();
    QString Path() const { return m_dir.path(); }
    QString DatabasePath() const { return m_dir.filePath(QStringLiteral("rvdb.mdb")); }

private:
    QTemporaryDir m_dir;
};

// The editor's tests start and end on the program's start state (ResetProgramState), with the
// reply wait of "断电保存" off and no start pause.
class EditorStateGuard {
public:
    EditorStateGuard();
    ~EditorStateGuard();
};

// Processes events until pred holds or timeoutMs pass; returns pred().
bool ProcessUntil(const std::function<bool()>& pred, int timeoutMs = 10000);
void ProcessFor(int ms);
