#pragma once
// Database fixtures built with the SQLite C API directly, independent of the layer under test:
// a private temporary folder, files in it, and plain statements on them.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

using Cell = std::optional<QString>;  // nullopt: NULL
using Row = std::vector<Cell>;

// A connection opened (and the file created) with the C API, for building and inspecting files.
class RawDb {
public:
    explicit RawDb(const QString& path);
    ~RawDb();
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    // Runs sql with the values bound to ?1, ?2, ...; fails the test on an error.
    void Exec(const std::string& sql, const std::vector<Cell>& values = {});
    // Runs sql and returns its rows as texts; fails the test on an error.
    std::vector<Row> Query(const std::string& sql, const std::vector<Cell>& values = {});
    // Runs sql and returns SQLite's result code (no test failure).
    int TryExec(const std::string& sql);
    sqlite3* Handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// A temporary folder that goes with the test.
class TempFolder {
public:
    TempFolder();
    QString Path() const { return m_dir.path(); }
    QString File(const QString& name) const { return m_dir.filePath(name); }
    // Writes bytes to a file in the folder and returns its path.
    QString WriteFile(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir m_dir;
};

// Creates table SoftWareSettings with the key "RowNo", the value column and (unless told
// otherwise) the second column, holding texts[i] in row i (second column "" except row 0's
// text0Column2).
void CreateSettingsTable(RawDb& db, const std::vector<Cell>& texts, bool withColumn2 = true,
                         const Cell& text0Column2 = QStringLiteral("FALSE"));

// 52 texts every row rule accepts.
std::vector<Cell> PlainSettingsTexts();

// The column "RV示波器设置" of every row, in row order.
std::vector<Cell> SettingsColumn(RawDb& db, const char* column = "RV示波器设置");
