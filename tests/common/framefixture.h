#pragma once
// Shared by the main-frame tests: settings databases in a temporary folder, and a clean program
// state and profile around every test.
#include "common/capture.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

// Writes an SQLite settings database at path: table SoftWareSettings with the key RowNo, the value
// column holding texts[i] in row i, and the second column ("FALSE" in row 0).
void WriteSettingsDatabase(const QString& path, const std::vector<QString>& texts);
// 52 row texts every row rule accepts, with a few rows that tell the load apart from the defaults.
std::vector<QString> KnownSettingsTexts();

// Clears the busy flags, the view kind, the profile and the test seams before and after each test;
// quits any main window the start-up left.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A temporary data folder, used as the program's data folder.
    QTemporaryDir dataDir;
    // Boxes never open a modal loop here (the views a test switches to may say the database
    // lacks their tables).
    MessageBoxCapture anyBoxes;
    QString DatabasePath() const;
};
