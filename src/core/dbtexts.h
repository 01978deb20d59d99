#pragma once
// The program's words for database failures. Nothing the database says itself (its English
// messages) reaches a box or the output window: every failure is told here, naming the table,
// column or row it concerns, or what SQLite's result code means.
#include <QString>

namespace db {
struct Error;
}

// The failure in the program's words: a missing table, column or row by name, a lock held by
// another program, or the meaning of SQLite's result code (with the code, for one it does not
// know).
QString DatabaseErrorText(const db::Error& error);

// The box of a database that cannot be opened: "连接系统数据库失败!", with a second line naming the
// lock when another program holds the file at path.
QString ConnectFailureText(const db::Error& error, const QString& path);

// The program's words for a database write that did not happen: another program holds the file
// locked, or the file or its folder may not be written. what names what was not saved ("参数",
// "设置").
QString BusyDatabaseText(const QString& path, const QString& what);
QString ReadOnlyDatabaseText(const QString& path, const QString& what);
// One of the two for an error that is busy or read-only; DatabaseErrorText and that what was not
// saved otherwise.
QString WriteFailureText(const db::Error& error, const QString& path, const QString& what);
