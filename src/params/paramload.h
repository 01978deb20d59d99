#pragma once
// Reading a parameter table of the database into list rows.
#include "params/paramlistmodel.h"

#include <QString>
#include <vector>

namespace db {
class Connection;
}

// The column of a parameter table that list column listColumn (PARAM_COLUMN_*) is read from.
QString ParamColumnName(int listColumn);
// The column that holds a row's check box (Yes/No, the stored true value -1).
QString ParamCheckColumn();

// Reads the first table.rowCount rows of table.table, in row order. All rows are read before any is
// returned: a missing table or column, a table that falls short, or a field that holds no integer
// where a number belongs gives false, a text naming what is wrong and no rows. *sql (when given)
// receives the query that was run.
bool LoadParamRows(db::Connection& connection, const ParamTableSpec& table, std::vector<ParamListRow>* rows,
                   QString* errorText, QString* sql = nullptr);
