#pragma once
// The loader's row rules: which program variable each row of the settings table sets.
#include <QString>

// Applies the loader's rule for row (0..51) to text: stores the text in g_SettingsRowText and
// sets the row's program variable. Row 50 uses the model group that row 49 set.
void ApplySettingsRow(int row, const QString& text);
