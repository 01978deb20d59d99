/*
 * Builds and reads SQLite files through the C API. Bind turns each Cell into a parameter, Query
 * prepares, binds, steps and collects every column, and Exec is Query with the rows dropped.
 * Failures are reported through gtest without stopping the test, so callers carry on with an empty
 * or partial result. The settings helpers lay out table SoftWareSettings with RowNo equal to each
 * text's index.
 */
#include "common/dbfixture.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

void Bind(sqlite3_stmt* stmt, const std::vector<Cell>& values)
{
    for (size_t i = 0; i < values.size(); ++i) {
        // SQLite parameters are 1-based: values[0] binds to ?1.
        const int index = static_cast<int>(i) + 1;
        if (!values[i]) {
            sqlite3_bind_null(stmt, index);
        } else {
            const QByteArray text = values[i]->toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because text is
            // destroyed at the end of this block, before the statement steps.
            sqlite3_bind_text(stmt, index, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
    }
}

} // namespace

RawDb::RawDb(const QString& path)
{
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    EXPECT_EQ(rc, SQLITE_OK) << path.toStdString();
}

RawDb::~RawDb() { sqlite3_close_v2(m_db); }

void RawDb::Exec(const std::string& sql, const std::vector<Cell>& values) { Query(sql, values); }

std::vector<Row> RawDb::Query(const std::string& sql, const std::vector<Cell>& values)
{
    std::vector<Row> rows;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_db);
        return rows;
    }
    Bind(stmt, values);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        Row row;
        // Every column is read back as text, so an INTEGER 5 comes back as "5"; only SQL NULL
        // becomes nullopt.
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            if (sqlite3_column_type(stmt, i) == SQLITE_NULL)
                row.push_back(std::nullopt);
            else
                row.push_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                                sqlite3_column_bytes(stmt, i)));
        }
        rows.push_back(std::move(row));
    }
    // A step that stops on anything but DONE is reported, and the rows read before it are still
    // returned.
    if (rc != SQLITE_DONE)
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_db);
    sqlite3_finalize(stmt);
    return rows;
}

// No gtest check here, so a test can compare an expected error code itself.
int RawDb::TryExec(const std::string& sql) { return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr); }

TempFolder::TempFolder() { EXPECT_TRUE(m_dir.isValid()); }

QString TempFolder::WriteFile(const QString& name, const QByteArray& bytes) const
{
    const QString path = File(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
}

void CreateSettingsTable(RawDb& db, const std::vector<Cell>& texts, bool withColumn2, const Cell& text0Column2)
{
    if (withColumn2) {
        db.Exec("CREATE TABLE SoftWareSettings (RowNo INTEGER PRIMARY KEY, \"RV示波器设置\" TEXT, \"RV示波器设置2\" TEXT)");
        for (size_t i = 0; i < texts.size(); ++i)
            db.Exec("INSERT INTO SoftWareSettings VALUES (?1, ?2, ?3)",
                    {QString::number(i), texts[i], i == 0 ? text0Column2 : Cell(QString())});
    } else {
        db.Exec("CREATE TABLE SoftWareSettings (RowNo INTEGER PRIMARY KEY, \"RV示波器设置\" TEXT)");
        for (size_t i = 0; i < texts.size(); ++i)
            db.Exec("INSERT INTO SoftWareSettings VALUES (?1, ?2)", {QString::number(i), texts[i]});
    }
}

std::vector<Cell> PlainSettingsTexts()
{
    std::vector<Cell> texts;
    for (int i = 0; i < 52; ++i)
        texts.push_back(QStringLiteral("0"));
    return texts;
}

std::vector<Cell> SettingsColumn(RawDb& db, const char* column)
{
    std::vector<Cell> out;
    for (const Row& row : db.Query(std::string("SELECT \"") + column + "\" FROM SoftWareSettings ORDER BY RowNo"))
        out.push_back(row[0]);
    return out;
}
