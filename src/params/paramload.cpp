#include "params/paramload.h"

#include "platform/db/database.h"

#include <algorithm>

namespace {

bool ReadText(const db::Recordset& rs, const char* column, QString* out, db::Error* error)
{
    QVariant v;
    if (!rs.GetField(QString::fromUtf8(column), &v, error))
        return false;
    *out = v.isNull() ? QString() : v.toString();
    return true;
}

bool ReadInteger(const db::Recordset& rs, const char* column, QString* out, db::Error* error)
{
    QVariant v;
    if (!rs.GetField(QString::fromUtf8(column), &v, error))
        return false;
    bool ok = false;
    const qlonglong number = v.isNull() ? 0 : v.toLongLong(&ok);
    if (!ok || v.typeId() == QMetaType::Double) {
        error->code = 0;
        error->text = QStringLiteral("row %1 of table %2: %3 holds no integer")
                          .arg(rs.Position())
                          .arg(rs.Table(), QString::fromUtf8(column));
        return false;
    }
    *out = QString::number(number);
    return true;
}

bool ReadRow(const db::Recordset& rs, ParamListRow* row, db::Error* error)
{
    if (!ReadText(rs, "参数", &row->cells[PARAM_COLUMN_NAME], error) ||
        !ReadInteger(rs, "参数值", &row->cells[PARAM_COLUMN_VALUE], error) ||
        !ReadText(rs, "单位", &row->cells[PARAM_COLUMN_UNIT], error) ||
        !ReadInteger(rs, "最小值", &row->cells[PARAM_COLUMN_MIN], error) ||
        !ReadInteger(rs, "最大值", &row->cells[PARAM_COLUMN_MAX], error) ||
        !ReadText(rs, "属性", &row->cells[PARAM_COLUMN_ATTRIBUTE], error) ||
        !ReadText(rs, "关联模式", &row->cells[PARAM_COLUMN_MODE], error) ||
        !ReadText(rs, "说明", &row->cells[PARAM_COLUMN_DESCRIPTION], error))
        return false;
    QVariant check;
    if (!rs.GetField(QStringLiteral("勾选状态"), &check, error))
        return false;
    // Yes/No: the stored true value is -1, taken as 16 bits.
    row->checked = !check.isNull() && (check.toLongLong() & 0xFFFF) == 0xFFFF;
    return true;
}

} // namespace

bool LoadParamRows(db::Connection& connection, const ParamTableSpec& table, std::vector<ParamListRow>* rows,
                   QString* errorText, QString* sql)
{
    rows->clear();
    db::Recordset rs;
    db::Error error;
    std::vector<ParamListRow> read;
    bool ok = rs.Open(connection, table.table, &error);
    if (ok) {
        if (sql)
            *sql = rs.Source();
        read.resize(static_cast<size_t>(std::max(table.rowCount, 0)));
        for (int r = 0; ok && r < table.rowCount; ++r) {
            ok = ReadRow(rs, &read[static_cast<size_t>(r)], &error);
            if (ok)
                ok = rs.MoveNext(&error);
        }
    }
    rs.Close();
    if (!ok) {
        if (errorText)
            *errorText = error.text;
        return false;
    }
    *rows = std::move(read);
    return true;
}
