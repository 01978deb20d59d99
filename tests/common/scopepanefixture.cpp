/*
 * Prepares the scope settings pane against a temporary database. SetUp resets program state and
 * points the data folder at a temporary directory. LoadSettings writes the settings table and
 * loads it through the application's own loader with a short-lived connection. MakePane builds and
 * lays out the pane from that loaded state. TearDown destroys the pane, drains its events, then
 * clears the overrides and state in reverse.
 */
#include "common/scopepanefixture.h"

#include "common/programreset.h"

#include "app/corvanerv1.h"
#include "core/programstate.h"
#include "core/settings.h"
#include "link/serialport.h"
#include "scope/scopestate.h"
#include "scope/scopetuning.h"

#include <QApplication>
#include <QCoreApplication>

std::vector<Cell> ScopeSettingsTexts()
{
    std::vector<Cell> texts = {
        "TRUE",  "Speed Feedback",  "TRUE",  // channel 1
        "FALSE", "Speed Reference", "TRUE",  // channel 2
        "FALSE", "Iq Reference",    "TRUE",  // channel 3
        "FALSE", "Iq Feedback",     "TRUE",  // channel 4
        "1ms/point", "1", "自动", "通道1", "0", "上升沿", "5",
    };
    // Rows after the listed ones are padded with "0" up to 52 rows, so that indices 0 to 51 exist.
    while (texts.size() < 52)
        texts.push_back(QStringLiteral("0"));
    // These two rows are set after the padding, so they get their values whatever the list above
    // holds there.
    texts[SETTINGS_ROW_PARAM_LIMIT_CHECK] = QStringLiteral("FALSE");
    texts[SETTINGS_ROW_SAVE_ON_POWER_OFF] = QStringLiteral("FALSE");
    return texts;
}

void ResetScopePaneState()
{
    ResetProgramState();
    g_StationNumber = 1;
}

void DrainEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

void ScopePaneTest::SetUp()
{
    ResetScopePaneState();
    path = dir.File("rvdb.mdb");
    SetDataFolderOverride(dir.Path());
}

void ScopePaneTest::TearDown()
{
    // The pane goes first, and its queued handlers are drained, before the state it reads is
    // reset.
    pane.reset();
    DrainEvents();
    SetDataFolderOverride(QString());
    theApp.m_pConnection.reset();
    ResetScopePaneState();
}

void ScopePaneTest::LoadSettings(const std::vector<Cell>& texts, const Cell& row0Column2)
{
    {
        // The raw handle is closed at the end of the block, before the application's own
        // connection opens the file.
        RawDb raw(path);
        CreateSettingsTable(raw, texts, true, row0Column2);
    }
    theApp.m_pConnection = std::make_unique<db::Connection>();
    db::Error error;
    ASSERT_TRUE(theApp.m_pConnection->Open(path, &error)) << error.detail.toStdString();
    ASSERT_TRUE(theApp.LoadSoftwareSettings());
    // The connection is dropped after loading, so the pane later works from loaded state, not from
    // an open database.
    theApp.m_pConnection.reset();
    // A successful load must show no message box.
    ASSERT_TRUE(boxes.Texts().isEmpty());
}

CPropertiesWnd& ScopePaneTest::MakePane()
{
    pane = std::make_unique<CPropertiesWnd>();
    pane->resize(360, 1500);
    pane->show();
    // grab paints the widget once, so every row has its geometry before the tests read rectangles.
    pane->grab();  // lays out and draws every row once
    return *pane;
}

std::vector<Cell> ScopePaneTest::Stored(const char* column)
{
    RawDb raw(path);
    return SettingsColumn(raw, column);
}

void ScopePaneTest::OverwriteStored(const QString& text)
{
    RawDb raw(path);
    // Both columns take the same parameter ?1 in every row.
    raw.Exec("UPDATE SoftWareSettings SET \"RV示波器设置\" = ?1, \"RV示波器设置2\" = ?1", {text});
}
