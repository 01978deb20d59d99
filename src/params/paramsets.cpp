/*
 * Stores list values and check marks into parameter tables and builds the motor-default write.
 * SaveParamRows and ExportParamRows first refuse any row that FirstUnstorableRow flags, then pass
 * the rows to StoreRows, which writes the value and check fields record by record inside one
 * transaction. The export stores into a temporary copy of the source and renames it over the
 * target only after every step succeeded. ProbeParamDatabase runs LoadParamRows on each distinct
 * table of a drive-model group. ReadMotorDefaults collects one motor column of DefaultParameters
 * by register; DefaultWriteEntries and CompareDefaultsLines turn that map into transfer entries or
 * difference lines.
 */
#include "params/paramsets.h"

#include "core/dbtexts.h"
#include "params/paramload.h"
#include "platform/db/database.h"
#include "platform/files/regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <cstdio>
#include <optional>

namespace {

const QString kDefaultsTable = QStringLiteral("DefaultParameters");

// The box of a failed store: the program's words where the database's would say busy or
// read-only, else the database's.
ParamDbResult StoreFailure(const db::Connection& connection, const db::Error& error)
{
    return ParamDbResult::Failure(WriteFailureText(error, connection.Path(), QStringLiteral("参数")));
}

// Stores the rows into table over an open connection, all or nothing.
ParamDbResult StoreRows(db::Connection& connection, const QString& table, const std::vector<ParamSetRow>& rows)
{
    // A read-only connection is refused before the transaction begins, with the read-only text
    // instead of a failed write.
    if (connection.IsReadOnly())
        return ParamDbResult::Failure(DatabaseReadOnlyText(connection.Path()));
    db::Error error;
    db::ScopedTransaction transaction(connection);
    // Every return before Commit leaves the transaction uncommitted, so a short table or one
    // failed field write stores none of the rows.
    if (!transaction.Begin(&error))
        return StoreFailure(connection, error);
    db::Recordset rs;
    if (!rs.Open(connection, table, &error))
        return StoreFailure(connection, error);
    // rows.size() records are needed, counted from the first; any further records keep their
    // stored values.
    if (rs.RecordCount() < static_cast<int>(rows.size()))
        return ParamDbResult::Failure(QStringLiteral("表 %1 只有 %2 行，少于参数列表的 %3 行，未保存任何参数。")
                                          .arg(table)
                                          .arg(rs.RecordCount())
                                          .arg(rows.size()));
    for (const ParamSetRow& row : rows) {
        // Callers have already run every value through FirstUnstorableRow. Here the text is
        // trimmed and converted, so " 12 " is stored as 12.
        const qlonglong value = row.value.trimmed().toLongLong();
        if (!rs.PutField(ParamColumnName(PARAM_COLUMN_VALUE), value, &error) ||
            !rs.PutField(ParamCheckColumn(), row.checked ? -1 : 0, &error) || !rs.MoveNext(&error))
            return StoreFailure(connection, error);
    }
    rs.Close();
    if (!transaction.Commit(&error))
        return StoreFailure(connection, error);
    return ParamDbResult::Success();
}

QString TargetInUseText(const QString& target)
{
    return QStringLiteral("%1 正被其他程序使用，参数未导出，原有文件未改动。").arg(target);
}

QString CannotWriteText(const QString& target)
{
    return QStringLiteral("无法写入 %1，参数未导出，原有文件未改动。").arg(target);
}

// A file name in folder that does not exist yet, for the copy under way.
QString TemporaryPathIn(const QString& folder, const QString& base)
{
    // A leading dot and a fresh UUID keep the name hidden and distinct: base "p.mdb" gives
    // ".p.mdb.<32 hex digits>.tmp" in the same folder, so the final rename stays within that
    // folder.
    return QDir(folder).filePath(QStringLiteral(".%1.%2.tmp").arg(base, QUuid::createUuid().toString(QUuid::Id128)));
}

} // namespace

ParamDbResult ParamDbResult::ConnectFailure(const db::Error& error, const QString& path)
{
    // The text names the absolute path, so a relative path from the caller still shows where the
    // file was looked for.
    return {Status::ConnectFailed, ConnectFailureText(error, QFileInfo(path).absoluteFilePath())};
}

QString DatabaseBusyText(const QString& path) { return BusyDatabaseText(path, QStringLiteral("参数")); }

QString DatabaseReadOnlyText(const QString& path) { return ReadOnlyDatabaseText(path, QStringLiteral("参数")); }

// ---- Storing the list ----------------------------------------------------------------------------

int FirstUnstorableRow(const std::vector<ParamSetRow>& rows)
{
    // Returns the index of the first row that IsWritableValueText rejects; rows after it are not
    // looked at.
    for (size_t i = 0; i < rows.size(); ++i)
        if (!IsWritableValueText(rows[i].value))
            return static_cast<int>(i);
    return -1;
}

QString UnstorableValueText(const ParamSetRow& row)
{
    return QStringLiteral("参数 %1 的参数值“%2”不是 -32768 到 65535 之间的整数，未保存任何参数。")
        .arg(row.name, row.value);
}

ParamDbResult SaveParamRows(const QString& path, const QString& table, const std::vector<ParamSetRow>& rows)
{
    // Every value is checked before the database is opened, so a bad row never leaves an open
    // connection or a partial store behind.
    const int bad = FirstUnstorableRow(rows);
    if (bad >= 0)
        return ParamDbResult::Failure(UnstorableValueText(rows[static_cast<size_t>(bad)]));
    db::Connection connection;
    db::Error error;
    if (!connection.Open(path, &error))
        return error.Busy() ? ParamDbResult::Failure(DatabaseBusyText(QFileInfo(path).absoluteFilePath()))
                            : ParamDbResult::ConnectFailure(error, path);
    ParamDbResult result = StoreRows(connection, table, rows);
    // The connection is closed whatever StoreRows returned.
    connection.Close();
    return result;
}

QString CopyTargetPath(const QString& chosen)
{
    // The check is case sensitive: "set.mdb" stays as it is, while "set.MDB" becomes
    // "set.MDB.mdb".
    return chosen.endsWith(QLatin1String(".mdb"), Qt::CaseSensitive) ? chosen : chosen + QStringLiteral(".mdb");
}

bool IsSameFile(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so a target not yet created never
    // counts as the source, and two missing paths are never the same file.
    return !ca.isEmpty() && ca == cb;
}

ParamDbResult ExportParamRows(const QString& source, const QString& target, const QString& table,
                              const std::vector<ParamSetRow>& rows)
{
    const int bad = FirstUnstorableRow(rows);
    if (bad >= 0)
        return ParamDbResult::Failure(UnstorableValueText(rows[static_cast<size_t>(bad)]));
    // The program's own database as the target: the rows go into it, nothing is replaced.
    if (IsSameFile(source, target))
        return SaveParamRows(target, table, rows);

    // Only a regular file is replaced: a FIFO, a device, a socket or a folder stays as it is.
    switch (platform::CheckSaveTarget(target)) {
    case platform::FileSaveStatus::Ok: break;
    case platform::FileSaveStatus::NotRegular: return ParamDbResult::Failure(platform::NotARegularFileSaveText(target));
    case platform::FileSaveStatus::Failed: return ParamDbResult::Failure(CannotWriteText(target));
    }
    // The file a link leads to, so the link stays and its file is replaced.
    const QString finalPath = platform::SaveTargetPath(target);
    // A target another program uses would be replaced under it, and that program's next save lost
    // in the file no name leads to any more: it is left alone. Otherwise the lock is held until
    // the copy has taken its place, so that no program begins to use it in between.
    db::ExclusiveFileLock targetLock;
    std::optional<QFileDevice::Permissions> targetPermissions;
    // The lock and the permissions are taken only when the final file exists; a new target keeps
    // the copy's own permissions and leaves the lock unheld.
    if (QFileInfo::exists(finalPath)) {
        db::Error error;
        if (!targetLock.Take(finalPath, &error) && error.Busy())
            return ParamDbResult::Failure(TargetInUseText(target));
        targetPermissions = QFile::permissions(finalPath);
    }
    // The temporary file sits beside the resolved file, not beside a link, so the rename below
    // replaces the file the link leads to.
    const QString temp = TemporaryPathIn(QFileInfo(finalPath).absolutePath(), QFileInfo(finalPath).fileName());
    // A partial temporary file is removed before the failure is reported; the text names target as
    // chosen, not the resolved path.
    if (!QFile::exists(source) || !QFile::copy(source, temp)) {
        QFile::remove(temp);
        return ParamDbResult::Failure(
            QStringLiteral("无法将数据库 %1 复制到 %2，参数未导出，原有文件未改动。").arg(source, target));
    }
    // The owner write bit is added so that a copy of a read-only source can still be opened and
    // stored into.
    QFile::setPermissions(temp, QFile::permissions(temp) | QFileDevice::WriteOwner);
    ParamDbResult result;
    {
        // The connection lives in its own block, so it is closed and destroyed before the
        // permissions are set and the file is renamed.
        db::Connection connection;
        db::Error error;
        if (!connection.Open(temp, &error)) {
            result = ParamDbResult::ConnectFailure(error, temp);
        } else {
            result = StoreRows(connection, table, rows);
            connection.Close();
        }
    }
    // The copy takes the permissions of the file it replaces (a private target stays private).
    if (result.Ok() && targetPermissions && !QFile::setPermissions(temp, *targetPermissions))
        result = ParamDbResult::Failure(CannotWriteText(target));
    // What took the name while the copy was made is not replaced (between this look and the rename
    // it still could be).
    if (result.Ok() && platform::CheckSaveTarget(finalPath) == platform::FileSaveStatus::NotRegular)
        result = ParamDbResult::Failure(platform::NotARegularFileSaveText(target));
    // This runs only after every other check has passed, just before the rename, so a failed
    // export leaves the old target's side files in place.
    if (result.Ok() && targetLock.IsHeld()) {
        // What the replaced file's last user left beside it would be read into the copy.
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            QFile::remove(finalPath + QLatin1String(suffix));
    }
    // A failed rename is reported with the same text as a target that cannot be written.
    if (result.Ok() && std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(finalPath).constData()) != 0)
        result = ParamDbResult::Failure(CannotWriteText(target));
    // Every failure after the copy was made removes the temporary file; after a successful rename
    // that name no longer exists.
    if (!result.Ok())
        QFile::remove(temp);
    return result;
}

ParamDbResult ProbeParamDatabase(const QString& path, int driveModelGroup, const QString& inUse)
{
    db::Connection connection;
    db::Error error;
    if (!connection.Open(path, &error))
        return ParamDbResult::ConnectFailure(error, path);
    // The tables the editor shows for the group, each once (groups 0, 1 and 2 have one).
    QStringList checked;
    QString problem;
    bool ok = true;
    // Stops at the first table that fails to load; problem then holds that table's text.
    for (int select = 0; select < 3 && ok; ++select) {
        const ParamTableSpec table = ParamTableFor(driveModelGroup, select);
        // The group's three selections can name the same table, which is then loaded only once.
        if (checked.contains(table.table))
            continue;
        checked << table.table;
        std::vector<ParamListRow> rows;
        // The rows are thrown away; only whether LoadParamRows succeeds matters here.
        ok = LoadParamRows(connection, table, &rows, &problem);
    }
    connection.Close();
    if (ok)
        return ParamDbResult::Success();
    return ParamDbResult::Failure(QStringLiteral("数据库 %1 不能作为参数数据库打开：%2\n参数列表仍使用数据库 %3。")
                                      .arg(QFileInfo(path).absoluteFilePath(), problem, inUse));
}

// ---- Motor defaults ------------------------------------------------------------------------------

bool IsSkippedDefaultRegister(int reg)
{
    // Nine registers, listed by number. DefaultWriteEntries skips them, so it writes 247 of the
    // 256 registers 0..0xFF between its two guard entries.
    switch (reg) {
    case 0x3A: case 0x3C: case 0x3D: case 0x3E: case 0x3F: case 0x54: case 0x8B: case 0xA0: case 0xA1:
        return true;
    default:
        return false;
    }
}

ParamDbResult ReadMotorDefaults(const QString& path, const QString& code, std::map<int, qlonglong>* byRegister)
{
    // The map is cleared first and filled only at the end, so any failure leaves it empty.
    byRegister->clear();
    db::Connection connection;
    db::Error error;
    if (!connection.Open(path, &error))
        return ParamDbResult::ConnectFailure(error, path);
    db::Recordset rs;
    if (!rs.Open(connection, kDefaultsTable, &error))
        return ParamDbResult::Failure(DatabaseErrorText(error));
    // The code must be three digits before it is used as a column name, so "12" or "0123" fails
    // with the same text as a column that is absent.
    static const QRegularExpression kCode(QStringLiteral("^[0-9]{3}$"));
    if (!kCode.match(code).hasMatch() || !rs.Columns().contains(code))
        return ParamDbResult::Failure(QStringLiteral("默认参数表中没有电机号“%1”的默认参数。").arg(code));
    const QString key = rs.KeyColumn();
    std::map<int, qlonglong> values;
    // Every record of the table is read; a register that appears twice keeps the value of its
    // later record.
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QVariant reg, value;
        if (!rs.GetField(key, &reg, &error) || !rs.GetField(code, &value, &error))
            return ParamDbResult::Failure(DatabaseErrorText(error));
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        // NULL, text-typed and Double fields are refused even when they convert, so "5" stored as
        // text, or 5.0, fails.
        if (value.isNull() || !ok || value.typeId() == QMetaType::Double || value.typeId() == QMetaType::QString)
            return ParamDbResult::Failure(
                QStringLiteral("默认参数表第 %1 行电机号“%2”的值不是整数。").arg(reg.toString(), code));
        values[reg.toInt()] = number;
    }
    *byRegister = std::move(values);
    return ParamDbResult::Success();
}

ParamDbResult DefaultWriteEntries(const std::map<int, qlonglong>& byRegister, const WriteGuardCodes& codes,
                                  std::vector<ParamEntry>* entries)
{
    entries->clear();
    std::vector<ParamEntry> out;
    // Each entry has zero limits and row -1. The unlock code goes first and the lock code last,
    // around all the defaults.
    out.push_back({WRITE_GUARD_REGISTER, static_cast<int16_t>(codes.unlock), 0, 0, -1, FnName(WRITE_GUARD_REGISTER)});
    for (int reg = 0; reg <= 0xFF; ++reg) {
        if (IsSkippedDefaultRegister(reg))
            continue;
        const auto found = byRegister.find(reg);
        // A missing register fails the whole build. The text gives the register in lowercase hex
        // without padding, so 171 appears as Fn_ab.
        if (found == byRegister.end())
            return ParamDbResult::Failure(QStringLiteral("默认参数表缺少 Fn_%1 的默认参数，未写入任何参数。")
                                              .arg(QString::number(reg, 16)));
        if (found->second < -32768 || found->second > 65535)
            return ParamDbResult::Failure(QStringLiteral("Fn_%1 的默认参数 %2 超出 16 位范围，未写入任何参数。")
                                              .arg(QString::number(reg, 16))
                                              .arg(found->second));
        // Values above 32767 keep their low 16 bits: 65535 becomes -1 and 40000 becomes -25536, so
        // the entry holds the same bit pattern.
        const auto value = static_cast<int16_t>(static_cast<uint16_t>(found->second & 0xFFFF));
        out.push_back({static_cast<uint16_t>(reg), value, 0, 0, -1, FnName(static_cast<uint16_t>(reg))});
    }
    out.push_back({WRITE_GUARD_REGISTER, static_cast<int16_t>(codes.lock), 0, 0, -1, FnName(WRITE_GUARD_REGISTER)});
    *entries = std::move(out);
    return ParamDbResult::Success();
}

QStringList CompareDefaultsLines(const std::map<int, qlonglong>& byRegister, const QStringList& valueTexts)
{
    QStringList lines;
    for (const auto& [reg, value] : byRegister) {
        // valueTexts is indexed by register number, so list row k stands for register k. A
        // register beyond the list compares against an empty text and is always reported.
        const QString text = reg >= 0 && reg < valueTexts.size() ? valueTexts[reg] : QString();
        // The comparison is on exact text, so a cell holding "05" or " 5" differs from a default
        // of 5 and is listed; register 10 prints as Fn_a.
        if (text != QString::number(value))
            lines << QStringLiteral("差异参数>>  Fn_") + QString::number(reg, 16);
    }
    return lines;
}

QString CompareFinishedLine() { return QStringLiteral("========== 参数对比完毕! =========="); }

QString DefaultWriteStartedLine() { return QStringLiteral("========== 参数默认完毕! =========="); }
