#pragma once
// The loader's row rules: which program variable each row of the settings table sets.
#include <QString>

namespace db {
class Connection;
class Recordset;
struct Error;
} // namespace db

// Applies the loader's rule for row (0..51) to text: stores the text in g_SettingsRowText and
// sets the row's program variable. Row 50 uses the model group that row 49 set.
void ApplySettingsRow(int row, const QString& text);

// The loader's reading of the table: opens recordset on the settings table of connection (source:
// its query, once open) and applies its 52 rows in order, column "RV示波器设置2" of row 0 to
// g_SettingsRow0Text2. On the first failing step false with error; the rows after it keep their
// values.
bool ReadSettingsTable(db::Connection& connection, db::Recordset& recordset, QString* source, db::Error* error);
