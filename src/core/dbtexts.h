#pragma once
// The program's words for a database write that did not happen: another program holds the file
// locked, or the file or its folder may not be written. what names what was not saved ("参数",
// "设置").
#include <QString>

namespace db {
struct Error;
}

QString BusyDatabaseText(const QString& path, const QString& what);
QString ReadOnlyDatabaseText(const QString& path, const QString& what);
// One of the two for an error that is busy or read-only; the database's own text otherwise.
QString WriteFailureText(const db::Error& error, const QString& path, const QString& what);
