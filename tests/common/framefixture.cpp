#include "common/framefixture.h"

#include "app/corvanerv1.h"
#include "core/programstate.h"
#include "core/settings.h"
#include "app/setupwizard.h"
#include "common/programreset.h"
#include "link/serialconnect.h"
#include "link/serialport.h"
#include "platform/profile.h"

#include <QFile>
#include <sqlite3.h>

namespace {
void Exec(sqlite3* db, const char* sql, const std::vector<QString>& values = {})
{
    sqlite3_stmt* stmt = nullptr;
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
    SetDataFolderOverride(dataDir.path());
}

void FrameTest::TearDown()
{
    theApp.ExitInstance();
    ResetState();
}

QString FrameTest::DatabasePath() const { return dataDir.filePath(QStringLiteral("rvdb.mdb")); }
