/*
 * Turns a db::Error into the message shown to the engineer. The program's own failure kinds each
 * get a sentence naming the table, column or row. A SQLite failure gets the meaning of its primary
 * result code followed by the code itself. The write and connect helpers check for a lock held by
 * another program, and for a read-only file, before falling back to that general text.
 */
#include "core/dbtexts.h"

#include "platform/db/database.h"

#include <sqlite3.h>

namespace {

// What SQLite's primary result code means.
QString ResultCodeText(int code)
{
    // Extended result codes carry the primary code in their low 8 bits: SQLITE_BUSY_RECOVERY, 261,
    // masks to 5, SQLITE_BUSY, and gets the lock text.
    switch (code & 0xFF) {
    case SQLITE_ERROR: return QStringLiteral("数据库语句执行出错");
    case SQLITE_INTERNAL: return QStringLiteral("数据库内部出错");
    // Several codes share one text where the engineer's remedy is the same.
    case SQLITE_PERM:
    case SQLITE_AUTH: return QStringLiteral("没有访问数据库文件的权限");
    case SQLITE_ABORT:
    case SQLITE_INTERRUPT: return QStringLiteral("数据库操作被中止");
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return QStringLiteral("数据库正被其他程序使用（已锁定）");
    case SQLITE_NOMEM: return QStringLiteral("内存不足");
    case SQLITE_READONLY: return QStringLiteral("数据库文件或其所在文件夹为只读，无法写入");
    case SQLITE_IOERR: return QStringLiteral("读写数据库文件时出错");
    case SQLITE_CORRUPT: return QStringLiteral("数据库文件已损坏");
    case SQLITE_NOTFOUND: return QStringLiteral("数据库中没有要找的数据");
    case SQLITE_FULL: return QStringLiteral("磁盘已满，数据库无法写入");
    case SQLITE_CANTOPEN: return QStringLiteral("无法打开数据库文件");
    case SQLITE_PROTOCOL: return QStringLiteral("数据库文件的锁定出错");
    case SQLITE_SCHEMA: return QStringLiteral("数据库的表结构在操作中被改变");
    case SQLITE_TOOBIG: return QStringLiteral("数据过大，数据库无法保存");
    case SQLITE_CONSTRAINT: return QStringLiteral("数据不符合表的约束");
    case SQLITE_MISMATCH: return QStringLiteral("数据类型与列不符");
    case SQLITE_MISUSE: return QStringLiteral("数据库的调用次序出错");
    case SQLITE_NOLFS: return QStringLiteral("系统不支持大文件，数据库无法读写");
    case SQLITE_RANGE: return QStringLiteral("数据库语句的参数序号超出范围");
    case SQLITE_NOTADB: return QStringLiteral("文件不是数据库文件");
    default: return QStringLiteral("未知的数据库错误");
    }
}

} // namespace

QString DatabaseErrorText(const db::Error& error)
{
    using Kind = db::Error::Kind;
    switch (error.kind) {
    case Kind::NotOpen: return QStringLiteral("数据库未打开。");
    case Kind::NotRegularFile: return QStringLiteral("所选路径不是普通文件，不能作为数据库打开。");
    case Kind::Transaction: return QStringLiteral("数据库的事务次序出错。");
    case Kind::NoTable: return QStringLiteral("数据库中没有表 %1。").arg(error.table);
    case Kind::NoRowKey:
        return QStringLiteral("表 %1 没有行号列（唯一的整数主键），无法按行读写。").arg(error.table);
    case Kind::NoColumn: return QStringLiteral("表 %1 中没有列“%2”。").arg(error.table, error.column);
    case Kind::NoRow:
        // error.row counts from zero and is shown from one: row 4 of a 3-row table reads as "只有 3
        // 行，没有第 5 行".
        return QStringLiteral("表 %1 只有 %2 行，没有第 %3 行。")
            .arg(error.table, QString::number(error.rowCount), QString::number(error.row + 1));
    case Kind::RowGone:
        return QStringLiteral("表 %1 的第 %2 行已被其他程序删除，无法写入。")
            .arg(error.table, QString::number(error.row + 1));
    case Kind::KeyColumn: return QStringLiteral("表 %1 的行号列“%2”不能修改。").arg(error.table, error.column);
    // Sqlite leaves the switch for the shared line below, as does any kind value not listed.
    case Kind::Sqlite: break;
    }
    // The code printed is the full one, not masked, so 261 is shown with the text for 5.
    return QStringLiteral("%1（错误码 %2）。").arg(ResultCodeText(error.code), QString::number(error.code));
}

QString ConnectFailureText(const db::Error& error, const QString& path)
{
    const QString text = QStringLiteral("连接系统数据库失败!");
    // Only a busy error gets the second line naming the path; every other failure shows the first
    // line alone.
    if (!error.Busy())
        return text;
    return text + QStringLiteral("\n数据库 %1 正被其他程序使用（已锁定）。").arg(path);
}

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
    // Busy is tested before ReadOnly, so an error that is both gets the lock wording.
    if (error.Busy())
        return BusyDatabaseText(path, what);
    if (error.ReadOnly())
        return ReadOnlyDatabaseText(path, what);
    // DatabaseErrorText ends its sentence itself, so what was not saved follows as a second
    // sentence.
    return DatabaseErrorText(error) + QStringLiteral("%1未保存！").arg(what);
}
