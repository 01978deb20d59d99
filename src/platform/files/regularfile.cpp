#include "platform/files/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// stat() of path; false when it cannot be looked at.
bool Stat(const QString& path, struct stat* st, int* err)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty()) {
        *err = ENOENT;
        return false;
    }
    if (::stat(native.constData(), st) != 0) {
        *err = errno;
        return false;
    }
    return true;
}

// Closes the descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Opens the regular file at path for reading into fd, with its stat in st.
FileReadStatus OpenRegular(const QString& path, int* fd, struct stat* st)
{
    *fd = -1;
    // Looked at before it is opened: opening a FIFO waits for a writer, opening a device may
    // act on it.
    int err = 0;
    if (!Stat(path, st, &err))
        return err == ENOENT || err == ENOTDIR ? FileReadStatus::Missing : FileReadStatus::CannotOpen;
    if (!S_ISREG(st->st_mode))
        return FileReadStatus::NotRegular;

    // Without blocking, should the name have been replaced by a FIFO in between; the type is
    // checked again on what was opened.
    *fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (*fd < 0)
        return errno == ENOENT ? FileReadStatus::Missing : FileReadStatus::CannotOpen;
    if (::fstat(*fd, st) != 0)
        return FileReadStatus::CannotOpen;
    if (!S_ISREG(st->st_mode))
        return FileReadStatus::NotRegular;
    return FileReadStatus::Ok;
}

} // namespace

FileReadStatus ProbeRegularFile(const QString& path)
{
    struct stat st {};
    int opened = -1;
    const FileReadStatus status = OpenRegular(path, &opened, &st);
    const Descriptor fd(opened);
    return status;
}

FileReadStatus ReadRegularFile(const QString& path, std::size_t maxBytes, FileBytes* out)
{
    out->m_data.reset();
    out->m_size = 0;

    struct stat st {};
    int opened = -1;
    const FileReadStatus status = OpenRegular(path, &opened, &st);
    const Descriptor fd(opened);
    if (status != FileReadStatus::Ok)
        return status;
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes)
        return FileReadStatus::TooLarge;

    // One byte more than the size shows a file that grew; it is read on up to the bound.
    std::size_t capacity = static_cast<std::size_t>(st.st_size) + 1;
    std::unique_ptr<char[]> data(new char[capacity]);
    std::size_t size = 0;
    while (true) {
        if (size == capacity) {
            if (capacity > maxBytes)
                return FileReadStatus::TooLarge;
            const std::size_t grown = std::min(maxBytes + 1, std::max(capacity * 2, capacity + 4096));
            std::unique_ptr<char[]> bigger(new char[grown]);
            std::copy(data.get(), data.get() + size, bigger.get());
            data = std::move(bigger);
            capacity = grown;
        }
        const ssize_t n = ::read(fd.Get(), data.get() + size, capacity - size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return FileReadStatus::ReadFailed;
        }
        if (n == 0)
            break;
        size += static_cast<std::size_t>(n);
    }
    if (size > maxBytes)
        return FileReadStatus::TooLarge;
    out->m_data = std::move(data);
    out->m_size = size;
    return FileReadStatus::Ok;
}

RegularFileStream::~RegularFileStream()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FileReadStatus RegularFileStream::Open(const QString& path, std::size_t maxBytes)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_size = m_read = 0;
    m_bound = maxBytes;
    struct stat st {};
    int opened = -1;
    m_status = OpenRegular(path, &opened, &st);
    m_fd = opened;
    if (m_status == FileReadStatus::Ok && (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes))
        m_status = FileReadStatus::TooLarge;
    if (m_status != FileReadStatus::Ok) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return m_status;
    }
    m_size = static_cast<std::size_t>(st.st_size);
    return m_status;
}

std::size_t RegularFileStream::Read(char* buf, std::size_t n)
{
    if (m_fd < 0 || m_status != FileReadStatus::Ok || n == 0)
        return 0;
    // One byte past the bound shows a file that grew beyond it.
    n = std::min(n, m_bound + 1 - m_read);
    while (true) {
        const ssize_t got = ::read(m_fd, buf, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            m_status = FileReadStatus::ReadFailed;
            return 0;
        }
        m_read += static_cast<std::size_t>(got);
        if (m_read > m_bound) {
            m_status = FileReadStatus::TooLarge;
            return 0;
        }
        return static_cast<std::size_t>(got);
    }
}

QString NotARegularFileText(const QString& path)
{
    return QStringLiteral("所选的不是普通文件（管道、设备或文件夹），无法导入数据！\n%1").arg(path);
}

bool IsOtherThanRegularFile(const QString& path)
{
    struct stat st {};
    int err = 0;
    return Stat(path, &st, &err) && !S_ISREG(st.st_mode);
}

QString SaveTargetPath(const QString& path)
{
    // As many links as the system follows; a longer chain leads nowhere.
    constexpr int kMaxLinks = 40;
    QFileInfo info(path);
    for (int i = 0; i < kMaxLinks && info.isSymLink(); ++i)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

FileSaveStatus CheckSaveTarget(const QString& path)
{
    struct stat st {};
    int err = 0;
    if (!Stat(path, &st, &err))
        return err == ENOENT ? FileSaveStatus::Ok : FileSaveStatus::Failed;
    return S_ISREG(st.st_mode) ? FileSaveStatus::Ok : FileSaveStatus::NotRegular;
}

FileSaveStatus SaveRegularFile(const QString& path, const std::function<bool(QIODevice&)>& write)
{
    FileSaveStatus status = CheckSaveTarget(path);
    if (status != FileSaveStatus::Ok)
        return status;
    // The target itself, so that a link stays a link; the temporary file lies in its folder.
    const QString target = SaveTargetPath(path);
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || !write(file)) {
        file.cancelWriting();
        return FileSaveStatus::Failed;
    }
    // What took the name while the content was written is not replaced. A node put there between
    // this look and the rename still would be: the rename cannot be told to replace only a file.
    status = CheckSaveTarget(target);
    if (status != FileSaveStatus::Ok) {
        file.cancelWriting();
        return status;
    }
    return file.commit() ? FileSaveStatus::Ok : FileSaveStatus::Failed;
}

FileSaveStatus SaveRegularFile(const QString& path, std::string_view bytes)
{
    return SaveRegularFile(path, [bytes](QIODevice& device) {
        return device.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
    });
}

QString NotARegularFileSaveText(const QString& path)
{
    return QStringLiteral("所选的不是普通文件（管道、设备或文件夹），无法保存，未写入任何数据！\n%1").arg(path);
}

QString FileSaveFailedText(FileSaveStatus status, const QString& path)
{
    return status == FileSaveStatus::NotRegular ? NotARegularFileSaveText(path)
                                                : QStringLiteral("文件无法创建！\n%1").arg(path);
}

} // namespace platform
