#pragma once
// Reading a parameter table of the database into list rows.
#include "params/paramlistmodel.h"

#include <QString>
#include <vector>

namespace db {
class Connection;
}

// Reads the first table.rowCount rows of table.table, in row order. All rows are read before any is
// returned: a table that falls short, or a field that is missing or holds no integer where a number
// belongs, gives false with the database's error text and no rows. *sql (when given) receives the
// query that was run.
bool LoadParamRows(db::Connection& connection, const ParamTableSpec& table, std::vector<ParamListRow>* rows,
                   QString* errorText, QString* sql = nullptr);
