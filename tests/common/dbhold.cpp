/*
 * Opens a connection of its own on an existing file (no create flag), runs one statement and keeps
 * its locks until Release.
 */
#include "common/dbhold.h"

#include <QFile>
#include <sqlite3.h>

OtherProgramHold::OtherProgramHold(const QString& path, const char* statement)
{
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
        m_held = sqlite3_exec(m_db, statement, nullptr, nullptr, nullptr) == SQLITE_OK;
}

OtherProgramHold::~OtherProgramHold() { Release(); }

void OtherProgramHold::Release()
{
    if (!m_db)
        return;
    // Autocommit off means the statement left a transaction open, and it is rolled back before
    // closing.
    if (sqlite3_get_autocommit(m_db) == 0)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_held = false;
}
