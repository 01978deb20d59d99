#pragma once
// Reading a settings database back in the tests that write through the program.
#include <QString>

// The text of column "RV示波器设置" in row nRow (a null text when the row or table is missing).
QString ReadSettingsRow(const QString& path, int nRow);
