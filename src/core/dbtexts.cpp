#include "core/dbtexts.h"

#include "platform/db/database.h"

QString BusyDatabaseText(const QString& path, const QString& what)
{
    return QStringLiteral("数据库 %1 正被其他程序使用（已锁定），%2未保存！").arg(path, what);
}

QString ReadOnlyDatabaseText(const QString& path, const QString& what)
{
    return QStringLiteral("数据库 %1 无法写入（文件或其所在文件夹为只读），%2未保存！").arg(path, what);
}

QString WriteFailureText(const db::Error& error, const QString& path, const QString& what)
{
    if (error.Busy())
        return BusyDatabaseText(path, what);
    if (error.ReadOnly())
        return ReadOnlyDatabaseText(path, what);
    return error.text;
}
