#pragma once
// The scope settings pane on a temporary settings database that the start-up's loader has read.
#include "common/capture.h"
#include "common/qtprint.h"
#include "common/dbfixture.h"
#include "scope/scopesettingspane.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Row texts of a plausible stored scope setup (rows 0..51).
std::vector<Cell> ScopeSettingsTexts();

// Every scope variable the pane reads or writes back to its start value.
void ResetScopePaneState();

class ScopePaneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the table (texts of rows 0.., and row 0's second column) and loads it as the
    // start-up does.
    void LoadSettings(const std::vector<Cell>& texts, const Cell& row0Column2 = QStringLiteral("FALSE"));
    // Creates the pane (after LoadSettings), shown and laid out at a size that shows every row.
    CPropertiesWnd& MakePane();
    // The stored texts of a column, row by row.
    std::vector<Cell> Stored(const char* column = "RV示波器设置");
    // Overwrites every row of both columns in the file, behind the pane's back.
    void OverwriteStored(const QString& text);

    TempFolder dir;
    QString path;
    MessageBoxCapture boxes;
    std::unique_ptr<CPropertiesWnd> pane;
};

// Runs the event queue until it is empty (posted signals, queued handlers).
void DrainEvents();
