/*
 * Reads one settings text straight from the file through SQLite, opened read-only so that the
 * check cannot change what it checks.
 */
#include "common/settingsdb.h"

#include <QFile>
#include <sqlite3.h>

QString ReadSettingsRow(const QString& path, int nRow)
{
    sqlite3* db = nullptr;
    QString text;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT \"RV示波器设置\" FROM SoftWareSettings WHERE RowNo = ?1", -1, &stmt, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_int(stmt, 1, nRow);
            // A missing row leaves text null; a NULL value gives an empty, non-null text.
            if (sqlite3_step(stmt) == SQLITE_ROW) {
                const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
                text = QString::fromUtf8(value ? value : "");
            }
            sqlite3_finalize(stmt);
        }
    }
    // Runs on every path, since a failed open can still leave a handle in db.
    sqlite3_close_v2(db);
    return text;
}
