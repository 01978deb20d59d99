#pragma once
// The application object: the program's one database connection slot and the settings loader.
// The start-up sequence builds on it.
#include "platform/db/database.h"

#include <QString>
#include <memory>

class CCorvaneRV1App {
public:
    CCorvaneRV1App();
    ~CCorvaneRV1App();
    CCorvaneRV1App(const CCorvaneRV1App&) = delete;
    CCorvaneRV1App& operator=(const CCorvaneRV1App&) = delete;

    // Reads the 52 rows of the settings table into g_SettingsRowText, g_SettingsRow0Text2 and the
    // program variables, row by row. Needs m_pConnection open and leaves it open. On the first
    // failing step: one box with the database's error text, false; the rows after it keep their
    // values. GUI thread.
    bool LoadSoftwareSettings();

    // The one shared connection slot: whoever needs the database puts a new connection here, and
    // closes and empties it again within the same handler.
    std::unique_ptr<db::Connection> m_pConnection;
    // The loader's recordset and query.
    std::unique_ptr<db::Recordset> m_pRecordset;
    QString m_strSQL;
};

extern CCorvaneRV1App theApp;
