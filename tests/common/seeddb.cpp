#include "common/seeddb.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the seed tool on file and waits for it; true when it exited with 0. Started with fork and
// exec from here rather than through QProcess: ThreadSanitizer follows a fork made by the program,
// while one made inside Qt left it blind to the locks this thread takes afterwards.
bool RunSeedTool(const QString& tool, const QString& file)
{
    const QByteArray toolPath = QFile::encodeName(tool);
    const QByteArray filePath = QFile::encodeName(file);
    char* const argv[] = {const_cast<char*>(toolPath.constData()), const_cast<char*>(filePath.constData()), nullptr};
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        execv(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool SeedDatabase(const QString& path)
{
    static std::unique_ptr<QTemporaryDir> dir;
    static QString seeded;
    if (seeded.isEmpty()) {
        auto made = std::make_unique<QTemporaryDir>();
        if (!made->isValid())
            return false;
        const QString file = made->filePath(QStringLiteral("rvdb.mdb"));
        if (!RunSeedTool(QCoreApplication::applicationDirPath() + QStringLiteral("/corvane-dbseed"), file) ||
            !QFile::exists(file))
            return false;
        dir = std::move(made);
        seeded = file;
    }
    QFile::remove(path);
    return QFile::copy(seeded, path);
}
