#include "common/seeddb.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

bool SeedDatabase(const QString& path)
{
    static std::unique_ptr<QTemporaryDir> dir;
    static QString seeded;
    if (seeded.isEmpty()) {
        auto made = std::make_unique<QTemporaryDir>();
        if (!made->isValid())
            return false;
        const QString file = made->filePath(QStringLiteral("rvdb.mdb"));
        QProcess seed;
        seed.start(QCoreApplication::applicationDirPath() + QStringLiteral("/corvane-dbseed"), {file});
        if (!seed.waitForFinished(60000) || seed.exitStatus() != QProcess::NormalExit || seed.exitCode() != 0 ||
            !QFile::exists(file))
            return false;
        dir = std::move(made);
        seeded = file;
    }
    QFile::remove(path);
    return QFile::copy(seeded, path);
}
