#include "common/unwrittenfifo.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

UnwrittenFifo::UnwrittenFifo(const QString& path) : m_path(path)
{
    const QByteArray native = QFile::encodeName(path);
    m_made = ::mkfifo(native.constData(), 0600) == 0;
    if (!m_made)
        return;
    m_helper = std::thread([this, native] {
        while (!m_stop.load()) {
            // Opening for writing without blocking succeeds only while a reader has it open.
            const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                static const char kJunk[] = "not a file of this program\n";
                [[maybe_unused]] const ssize_t n = ::write(fd, kJunk, sizeof kJunk - 1);
                ::close(fd);
                // Every reader that waits is let go, so that a test of several opens fails
                // instead of hanging at the second.
                m_rescued = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
}

UnwrittenFifo::~UnwrittenFifo()
{
    m_stop = true;
    if (m_helper.joinable())
        m_helper.join();
    if (m_made)
        ::unlink(QFile::encodeName(m_path).constData());
}
