#pragma once
// Shared by the main-frame tests: settings databases in a temporary folder, a clean program state
// and profile around every test, the main frame with its commands, view switches and output lines,
// and the drive simulator on a pseudo-terminal mapped as a COM port.
#include "app/mainfrm.h"
#include "common/capture.h"
#include "common/processguard.h"
#include "drivesim.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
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

// A FrameTest with the main frame the test makes (MakeFrame); it goes before the state is reset.
class MainFrameTest : public FrameTest {
protected:
    void TearDown() override;

    // Makes the main frame, shown if show; false when it was not created.
    bool MakeFrame(bool show = false);
    // Deletes the main frame and runs what its going posted (TearDown only deletes it).
    void CloseFrame();
    // The command as the ribbon gives it; true when the ribbon has it.
    bool RibbonActivate(int id);
    // A click on a ribbon control, with what it posted handled.
    void Click(int id);
    // The frame's command handler, with what it posted handled.
    void Command(int id);
    // Switches the work view and handles what the switch posted; false when it was refused.
    bool SwitchTo(unsigned viewId);
    // The lines of the output window's tab (1 communication, 2 parameters, 3 scope).
    QStringList Lines(int tab) const;
    // The output window's tab in front (0-based).
    int TabInFront() const;

    std::unique_ptr<CMainFrame> frame;
};

// The drive simulator for a frame test's fixture: its pseudo-terminal is mapped as COM<port> while
// it runs.
class DriveOnPty {
protected:
    // Starts the simulator and maps its pseudo-terminal as COM<port> (again after a stop).
    bool StartDrive(unsigned port);
    // StartDrive, then g_SerialPort open on it at 115200 8N1 and the serial link marked connected.
    bool OpenDriveLink(unsigned port);
    // Stops the simulator and ends the mapping.
    void StopDrive();

    sim::DriveSim drive{1};
    std::optional<ScopedEnv> comPort;
};
