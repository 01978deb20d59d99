/*
 * Sets up the program around each main-frame test. FrameTest resets global state before and after
 * each test and points the data folder at its temporary directory. MainFrameTest owns the frame
 * and sends commands, ribbon clicks and view switches through it, pumping events after each so
 * what they posted has run before the test checks. DriveOnPty starts the drive simulator and maps
 * its pseudo-terminal under a COM number through the environment.
 */
#include "common/framefixture.h"

#include "app/corvanerv1.h"
#include "core/programstate.h"
#include "core/settings.h"
#include "app/setupwizard.h"
#include "common/linkfixture.h"
#include "common/programreset.h"
#include "common/pump.h"
#include "app/outputwnd.h"
#include "link/serialconnect.h"
#include "link/serialport.h"
#include "platform/profile.h"
#include "platform/ui/ribbon.h"

#include <QFile>
#include <QTabWidget>
#include <sqlite3.h>

namespace {
void Exec(sqlite3* db, const char* sql, const std::vector<QString>& values = {})
{
    sqlite3_stmt* stmt = nullptr;
    // An ASSERT in a void helper returns only from Exec, so a failed prepare skips the binds and
    // the step while the caller goes on.
    ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    std::vector<QByteArray> keep;
    for (size_t i = 0; i < values.size(); ++i) {
        keep.push_back(values[i].toUtf8());
        sqlite3_bind_text(stmt, static_cast<int>(i) + 1, keep.back().constData(), static_cast<int>(keep.back().size()),
                          SQLITE_TRANSIENT);
    }
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
}

void ResetState()
{
    ResetProgramState();
    SetSetupWizardRunner({});
    SetSerialLinkIcon(false);
    SetDataFolderOverride(QString());
    platform::OpenProfile().clear();
}
} // namespace

void WriteSettingsDatabase(const QString& path, const std::vector<QString>& texts)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    Exec(db, "CREATE TABLE SoftWareSettings (RowNo INTEGER PRIMARY KEY, \"RV示波器设置\" TEXT, \"RV示波器设置2\" TEXT)");
    for (size_t i = 0; i < texts.size(); ++i)
        Exec(db, "INSERT INTO SoftWareSettings VALUES (?1, ?2, ?3)",
             {QString::number(i), texts[i], i == 0 ? QStringLiteral("FALSE") : QString()});
    sqlite3_close_v2(db);
}

std::vector<QString> KnownSettingsTexts()
{
    std::vector<QString> texts(SETTINGS_ROW_COUNT, QStringLiteral("0"));
    texts[SETTINGS_ROW_CH1_ITEM] = QStringLiteral("Speed Feedback");
    texts[SETTINGS_ROW_TRIGGER_VALUE] = QStringLiteral("-120");
    texts[SETTINGS_ROW_WORKING_FOLDER] = QStringLiteral("/tmp/工作");
    texts[SETTINGS_ROW_LINK_TYPE] = QStringLiteral("1");
    texts[SETTINGS_ROW_COM_PORT] = QStringLiteral("3");
    texts[SETTINGS_ROW_TCP_PORT] = QStringLiteral("502");
    texts[SETTINGS_ROW_DRIVE_MODEL] = QStringLiteral("6");
    texts[SETTINGS_ROW_SAVE_ON_POWER_OFF] = QStringLiteral("TRUE");
    texts[SETTINGS_ROW_SCOPE_MODE] = QStringLiteral("1");
    return texts;
}

void FrameTest::SetUp()
{
    ASSERT_TRUE(dataDir.isValid());
    ResetState();
    // ResetState clears the override, so this has to follow it; in the other order the test would
    // run on the default data folder.
    SetDataFolderOverride(dataDir.path());
}

void FrameTest::TearDown()
{
    // ExitInstance comes first, so the reset that follows clears whatever the shutdown leaves
    // behind.
    theApp.ExitInstance();
    ResetState();
}

QString FrameTest::DatabasePath() const { return dataDir.filePath(QStringLiteral("rvdb.mdb")); }

void MainFrameTest::TearDown()
{
    frame.reset();
    FrameTest::TearDown();
}

bool MainFrameTest::MakeFrame(bool show)
{
    frame = std::make_unique<CMainFrame>();
    if (!frame->IsCreated())
        return false;
    if (show)
        frame->show();
    return true;
}

void MainFrameTest::CloseFrame()
{
    frame.reset();
    PumpEvents(5);
}

bool MainFrameTest::RibbonActivate(int id) { return frame->GetRibbonBar()->Activate(id); }

void MainFrameTest::Click(int id)
{
    // Click fails the test when the control is disabled, where RibbonActivate only returns false;
    // either ASSERT returns before the pump.
    ASSERT_TRUE(frame->GetRibbonBar()->IsEnabled(id)) << id;
    ASSERT_TRUE(frame->GetRibbonBar()->Activate(id)) << id;
    PumpEvents(5);
}

void MainFrameTest::Command(int id)
{
    ASSERT_TRUE(frame->OnCommand(id)) << id;
    PumpEvents(5);
}

bool MainFrameTest::SwitchTo(unsigned viewId)
{
    if (!frame->SwitchView(viewId))
        return false;
    PumpEvents(5);
    return true;
}

QStringList MainFrameTest::Lines(int tab) const
{
    const COutputWnd* output = frame->GetOutputWnd();
    const COutputList* lists[] = {output->m_wndOutputComm, output->m_wndOutputParam, output->m_wndOutputScope};
    // tab - 1 turns the 1-based tab number into the array index, so Lines(2) reads
    // m_wndOutputParam.
    return lists[tab - 1]->Lines();
}

int MainFrameTest::TabInFront() const { return frame->GetOutputWnd()->m_wndTabs->currentIndex(); }

bool DriveOnPty::StartDrive(unsigned port)
{
    if (!drive.Start())
        return false;
    // The mapping before goes first, so that the next one restores what was there before it.
    comPort.reset();
    comPort.emplace(MapComPort(port, drive.SlavePath()));
    return true;
}

bool DriveOnPty::OpenDriveLink(unsigned port)
{
    // g_SerialConnected is set only after both the simulator and the port have opened; a failure
    // in either leaves it untouched.
    if (!StartDrive(port) || !g_SerialPort.OpenComPort(port, 115200, 'N', 8, 1))
        return false;
    g_SerialConnected = 1;
    return true;
}

void DriveOnPty::StopDrive()
{
    drive.Stop();
    // Resetting comPort ends the environment mapping, so a later StartDrive maps the port afresh.
    comPort.reset();
}
