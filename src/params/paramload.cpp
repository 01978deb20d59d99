/*
 * Reads a parameter table into list rows through a recordset. LoadParamRows opens the table, uses
 * HasColumns to check that every column named in kColumnReads and the check column exist, and
 * checks that the table has enough records; it then calls ReadRow once per record, each followed
 * by MoveNext. ReadRow turns each field into cell text as kColumnReads directs and reports a
 * number field that holds no integer through NotAnIntegerText. Rows collect in a local vector and
 * reach the caller only when every step succeeded, and the recordset is closed on every path.
 */
#include "params/paramload.h"

#include "core/dbtexts.h"
#include "platform/db/database.h"

#include <algorithm>

namespace {

// Ties one list column to the database column it is read from and says whether that field must
// hold an integer.
struct ColumnRead {
    int listColumn;
    const char* column;
    bool integer;  // the cell is the "%d" of the field; else its text, NULL as empty
};

// What the load reads of a row, in list-column order.
constexpr ColumnRead kColumnReads[PARAM_COLUMN_COUNT] = {
    {PARAM_COLUMN_NAME, "参数", false},        {PARAM_COLUMN_VALUE, "参数值", true},
    {PARAM_COLUMN_UNIT, "单位", false},        {PARAM_COLUMN_MIN, "最小值", true},
    {PARAM_COLUMN_MAX, "最大值", true},        {PARAM_COLUMN_ATTRIBUTE, "属性", false},
    {PARAM_COLUMN_MODE, "关联模式", false},    {PARAM_COLUMN_DESCRIPTION, "说明", false},
};

const char* const kCheckColumn = "勾选状态";

QString NotAnIntegerText(const db::Recordset& rs, const ParamListRow& row, const ColumnRead& read,
                         const QVariant& value)
{
    // Position is zero-based, so the first record is named as row 1. The parameter name comes from
    // the cells read so far, which works because the name column is read first.
    const QString where = QStringLiteral("表 %1 第 %2 行（参数 %3）的“%4”")
                              .arg(rs.Table(), QString::number(rs.Position() + 1), row.cells[PARAM_COLUMN_NAME],
                                   QString::fromUtf8(read.column));
    if (value.isNull())
        return where + QStringLiteral("为空，不是整数。");
    // A long text is cut: the box names the field, it need not show all of it.
    const QString text = value.toString();
    return where + QStringLiteral("不是整数：“%1”。").arg(text.size() > 32 ? text.left(32) + QStringLiteral("…") : text);
}

// Reads the current row; false with the text of what is wrong.
bool ReadRow(const db::Recordset& rs, ParamListRow* row, QString* errorText)
{
    db::Error error;
    QVariant v;
    for (const ColumnRead& read : kColumnReads) {
        if (!rs.GetField(QString::fromUtf8(read.column), &v, &error)) {
            *errorText = DatabaseErrorText(error);
            return false;
        }
        QString& cell = row->cells[read.listColumn];
        if (!read.integer) {
            cell = v.isNull() ? QString() : v.toString();
            continue;
        }
        bool ok = false;
        // A NULL field gives 0 but leaves ok false, so an empty number field is an error, not
        // zero. A field whose type is Double is refused even if it converts, so 3.0 is not taken
        // as the integer 3.
        const qlonglong number = v.isNull() ? 0 : v.toLongLong(&ok);
        if (!ok || v.typeId() == QMetaType::Double) {
            *errorText = NotAnIntegerText(rs, *row, read, v);
            return false;
        }
        cell = QString::number(number);
    }
    QVariant check;
    if (!rs.GetField(ParamCheckColumn(), &check, &error)) {
        *errorText = DatabaseErrorText(error);
        return false;
    }
    // Yes/No: the stored true value is -1, taken as 16 bits.
    row->checked = !check.isNull() && (check.toLongLong() & 0xFFFF) == 0xFFFF;
    return true;
}

// Every column the load reads is in the table; false with the first one missing named.
bool HasColumns(const db::Recordset& rs, QString* errorText)
{
    // Every column is checked before any row is read, so a missing column is reported by name
    // instead of as a failed field read partway through the table.
    QStringList wanted;
    for (const ColumnRead& read : kColumnReads)
        wanted << QString::fromUtf8(read.column);
    wanted << ParamCheckColumn();
    for (const QString& column : wanted) {
        if (!rs.HasColumn(column)) {
            db::Error missing;
            missing.kind = db::Error::Kind::NoColumn;
            missing.table = rs.Table();
            missing.column = column;
            *errorText = DatabaseErrorText(missing);
            return false;
        }
    }
    return true;
}

} // namespace

QString ParamColumnName(int listColumn)
{
    // Linear search over the eight reads; a column number outside PARAM_COLUMN_* gives an empty
    // string.
    for (const ColumnRead& read : kColumnReads)
        if (read.listColumn == listColumn)
            return QString::fromUtf8(read.column);
    return QString();
}

QString ParamCheckColumn() { return QString::fromUtf8(kCheckColumn); }

bool LoadParamRows(db::Connection& connection, const ParamTableSpec& table, std::vector<ParamListRow>* rows,
                   QString* errorText, QString* sql)
{
    // Cleared first, so a failed call leaves *rows empty rather than holding an earlier table.
    rows->clear();
    QString text;
    db::Recordset rs;
    db::Error error;
    std::vector<ParamListRow> read;
    bool ok = rs.Open(connection, table.table, &error);
    if (!ok)
        text = DatabaseErrorText(error);
    // The query text is handed out only once the open succeeded.
    if (ok && sql)
        *sql = rs.Source();
    ok = ok && HasColumns(rs, &text);
    // A table with more records than rowCount is accepted, and only its first rowCount records are
    // read.
    if (ok && rs.RecordCount() < table.rowCount) {
        text = QStringLiteral("表 %1 只有 %2 行，少于参数列表的 %3 行。")
                   .arg(table.table, QString::number(rs.RecordCount()), QString::number(table.rowCount));
        ok = false;
    }
    if (ok) {
        // A negative rowCount is clamped to an empty vector, and the loop below then reads
        // nothing.
        read.resize(static_cast<size_t>(std::max(table.rowCount, 0)));
        for (int r = 0; ok && r < table.rowCount; ++r) {
            ok = ReadRow(rs, &read[static_cast<size_t>(r)], &text);
            // MoveNext runs after every row, the last one included, so a failed move at the end
            // also fails the load.
            if (ok && !rs.MoveNext(&error)) {
                text = DatabaseErrorText(error);
                ok = false;
            }
        }
    }
    rs.Close();
    if (!ok) {
        if (errorText)
            *errorText = text;
        return false;
    }
    *rows = std::move(read);
    return true;
}
