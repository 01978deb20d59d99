// The settings loader on random table contents: the input describes a SoftWareSettings table
// (which columns it has, then rows of texts, numbers, NULLs and blobs) that is written to a
// database file and loaded as the start-up loads it.
//
//   [layout] then rows: [type] [len] len bytes, for both columns in turn
//   layout: bit 0 no "RV示波器设置2"; bit 1 no "RV示波器设置"; bit 2 no row-number key;
//           bit 3 an extra column; bit 4 no table
#include "app/settingsrows.h"
#include "core/settings.h"
#include "fuzzinput.h"
#include "link/linksettings.h"
#include "platform/db/database.h"
#include "platform/ui/messagebox.h"
#include "scope/scopestate.h"

#include <QDir>
#include <QString>
#include <QVariant>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <unistd.h>

namespace {

QString g_path;

QVariant Value(FuzzInput& in)
{
    const uint8_t type = in.Byte();
    const std::vector<uint8_t> bytes = in.Bytes(in.Byte() % 48);
    const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    switch (type % 5) {
    case 0: return QString::fromUtf8(raw);
    case 1: return QVariant::fromValue<qlonglong>(bytes.empty() ? 0 : static_cast<int8_t>(bytes[0]) * 100003LL *
                                                                     (bytes.size() > 1 ? bytes[1] : 1));
    case 2: return QVariant();
    case 3: return raw;
    default: return bytes.empty() ? 0.0 : bytes[0] / 7.0 - 10.0;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        ui::SetMessageBoxHandler([](const ui::MessageBoxRequest&) {});
        const char* shm = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : nullptr;
        g_path = QString::fromLocal8Bit(shm ? shm : QDir::tempPath().toLocal8Bit().constData()) +
                 QStringLiteral("/corvane-fuzz-settings-%1.db").arg(::getpid());
        return true;
    }();
    (void)ready;
    FuzzInput in(data, size);
    const uint8_t layout = in.Byte();

    // A fresh file for every input.
    ::unlink(g_path.toLocal8Bit().constData());
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(g_path.toLocal8Bit().constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
        std::abort();
    sqlite3_close(raw);

    db::Connection connection;
    if (!connection.Open(g_path))
        std::abort();
    // The file is thrown away after the load: no syncs.
    connection.Execute(QStringLiteral("PRAGMA synchronous=OFF"));
    connection.Execute(QStringLiteral("PRAGMA journal_mode=MEMORY"));
    QStringList columns;
    if (!(layout & 4))
        columns << QStringLiteral("\"RowNo\" INTEGER PRIMARY KEY");
    if (!(layout & 2))
        columns << db::QuoteIdentifier(SettingsValueColumn()) + QStringLiteral(" TEXT");
    if (!(layout & 1))
        columns << db::QuoteIdentifier(SettingsValue2Column()) + QStringLiteral(" TEXT");
    if (layout & 8)
        columns << QStringLiteral("\"Other\" BLOB");
    if (columns.isEmpty())
        columns << QStringLiteral("\"Other\" BLOB");
    if (!(layout & 16)) {
        if (!connection.Execute(QStringLiteral("CREATE TABLE %1 (%2)")
                                    .arg(db::QuoteIdentifier(SettingsTable()), columns.join(QStringLiteral(", ")))))
            std::abort();
        const bool value1 = !(layout & 2), value2 = !(layout & 1);
        connection.BeginTrans();
        for (int row = 0; !in.Done() && row < 80; ++row) {
            QStringList names;
            QStringList marks;
            QVariantList values;
            if (value1) {
                names << db::QuoteIdentifier(SettingsValueColumn());
                values << Value(in);
            }
            if (value2) {
                names << db::QuoteIdentifier(SettingsValue2Column());
                values << Value(in);
            }
            if (names.isEmpty()) {
                names << QStringLiteral("\"Other\"");
                values << Value(in);
            }
            for (int i = 1; i <= values.size(); ++i)
                marks << QStringLiteral("?%1").arg(i);
            connection.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(db::QuoteIdentifier(SettingsTable()), names.join(QLatin1Char(',')),
                                        marks.join(QLatin1Char(','))),
                               values);
        }
        connection.CommitTrans();
    }

    ResetSettingsGlobals();
    ResetLinkSettingsGlobals();
    ResetScopeStateGlobals();
    db::Recordset recordset;
    db::Error error;
    QString source;
    const bool loaded = ReadSettingsTable(connection, recordset, &source, &error);
    // A failed load says why.
    if (!loaded && error.detail.isEmpty())
        std::abort();
    recordset.Close();
    connection.Close();
    return 0;
}
