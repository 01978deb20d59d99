#pragma once
// The application object: start-up and exit, the program's one database connection slot and the
// settings loader.
#include "core/sharedconnection.h"
#include "platform/db/database.h"

#include <QString>
#include <memory>

class CMainFrame;

class CCorvaneRV1App {
public:
    CCorvaneRV1App();
    ~CCorvaneRV1App();
    CCorvaneRV1App(const CCorvaneRV1App&) = delete;
    CCorvaneRV1App& operator=(const CCorvaneRV1App&) = delete;

    // The start-up, with the QApplication made: loads the settings from rvdb.mdb in the data
    // folder, sets the rated values, creates the main window hidden, asks for the home view, runs
    // the setup wizard (unless m_bSkipWizard) and shows the window maximized. A database that
    // cannot be opened or read ends it with its boxes before any window exists; false then, and
    // no main window is left. GUI thread.
    bool InitInstance();
    // Stops the workers and deletes the main window; returns nExitCode.
    int ExitInstance(int nExitCode = 0);
    // The about dialog, modal.
    void OnAppAbout();

    // The main window while the program runs (nullptr before start-up and after exit).
    CMainFrame* GetMainWnd() const { return m_pMainWnd.get(); }

    // The look in force, a command id 205..219 (the main window reads and stores it).
    unsigned m_nAppLook = 0;
    // The panes use their high-colour images.
    bool m_bHiColorIcons = true;
    // Start-up without the setup wizard: for tests and screenshots only.
    bool m_bSkipWizard = false;

    // Reads the 52 rows of the settings table into g_SettingsRowText, g_SettingsRow0Text2 and the
    // program variables, row by row. Needs m_pConnection open and leaves it open. On the first
    // failing step: one box with the database's error text, false; the rows after it keep their
    // values. GUI thread.
    bool LoadSoftwareSettings();

    // The one shared connection slot (SharedConnection()): whoever needs the database puts a new
    // connection here, and closes and empties it again within the same handler.
    std::unique_ptr<db::Connection>& m_pConnection;
    // The loader's recordset and query.
    std::unique_ptr<db::Recordset> m_pRecordset;
    QString m_strSQL;

private:
    std::unique_ptr<CMainFrame> m_pMainWnd;
};

extern CCorvaneRV1App theApp;
