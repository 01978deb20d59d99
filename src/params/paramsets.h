#pragma once
// Parameter sets in database files: storing the list's values and check marks into a parameter
// table, into a copy of the program's database, checking that a file is a parameter database, and
// a motor's default set from DefaultParameters (the default write's entries and the compare).
// Plain functions on the GUI thread; no widgets.
#include "params/paramtables.h"
#include "params/writeguard.h"

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace db {
struct Error;
}

// What a save stores of one list row.
struct ParamSetRow {
    QString name;   // for the box when the value may not be stored
    QString value;  // the value cell's text
    bool checked = false;
};

// The outcome of a database operation: the box to show when it failed.
struct ParamDbResult {
    enum class Status { Ok, ConnectFailed, Failed };
    Status status = Status::Ok;
    QString text;  // the box text (empty when Ok)
    bool Ok() const { return status == Status::Ok; }
    static ParamDbResult Success() { return {}; }
    // "连接系统数据库失败!", naming the lock when error is another program's hold on path.
    static ParamDbResult ConnectFailure(const db::Error& error, const QString& path);
    static ParamDbResult Failure(const QString& text) { return {Status::Failed, text}; }
};

// The texts of a save that another program's lock, or a file that may not be written, stopped.
QString DatabaseBusyText(const QString& path);
QString DatabaseReadOnlyText(const QString& path);

// ---- Storing the list ----------------------------------------------------------------------

// The first row whose value text is not a whole number in -32768..65535, or -1.
int FirstUnstorableRow(const std::vector<ParamSetRow>& rows);
// The box for that row: names the parameter and its text.
QString UnstorableValueText(const ParamSetRow& row);

// Stores 参数值 and 勾选状态 (-1 checked, 0 not) of rows 0..n-1 of table in the database at path, in
// one transaction with bound values; nothing else changes. Every value is checked first; any
// failure stores nothing. The file is never created. A database another program holds locked, and
// a file (or folder) that may not be written, fail with their own texts.
ParamDbResult SaveParamRows(const QString& path, const QString& table, const std::vector<ParamSetRow>& rows);

// The copy's file name: the chosen one with ".mdb" appended unless it ends with exactly ".mdb".
QString CopyTargetPath(const QString& chosen);
// True when both name the same existing file (after resolving links).
bool IsSameFile(const QString& a, const QString& b);

// Stores the rows into a copy of source at target. When target is source itself the rows are
// stored into it directly. Otherwise source is copied to a temporary file in target's folder, the
// rows are stored into that copy, and the copy replaces target only when all of it succeeded; on
// any failure target is left as it was and the temporary file removed. A target that another
// program uses (its exclusive lock cannot be taken) is refused before anything is copied; a copy
// that replaces a file takes that file's permissions.
ParamDbResult ExportParamRows(const QString& source, const QString& target, const QString& table,
                              const std::vector<ParamSetRow>& rows);

// The check of "打开": path, read without creating or changing anything, is a database from which
// the editor's load can read every parameter table of the drive-model group (for the two-axis
// drive all three). A file that cannot be opened as a database is ConnectFailure; a table the load
// could not read fails with a text naming the file, what is wrong, and that the list stays with the
// database inUse.
ParamDbResult ProbeParamDatabase(const QString& path, int driveModelGroup, const QString& inUse);

// ---- Motor defaults --------------------------------------------------------------------------

// Registers the default write never writes (besides the two guard writes of 0x3F).
bool IsSkippedDefaultRegister(int reg);

// The default value per register of the motor code's column of DefaultParameters, in register
// order. The code names a column only when it is three digits and one of the table's columns.
ParamDbResult ReadMotorDefaults(const QString& path, const QString& code, std::map<int, qlonglong>* byRegister);

// The default write's entries: 0x3F := unlock, registers 0..255 without the skipped ones in
// ascending order with their defaults, 0x3F := lock. A register without a row, or a default outside
// -32768..65535, fails and gives no entries.
ParamDbResult DefaultWriteEntries(const std::map<int, qlonglong>& byRegister, const WriteGuardCodes& codes,
                                  std::vector<ParamEntry>* entries);

// The compare's lines: "差异参数>>  Fn_%x" for every register k of the table whose "%d" default
// differs from the text of list row k (empty when the list has no row k), in register order.
QStringList CompareDefaultsLines(const std::map<int, qlonglong>& byRegister, const QStringList& valueTexts);
// The line after the compare.
QString CompareFinishedLine();
// The line after a default write has started.
QString DefaultWriteStartedLine();
