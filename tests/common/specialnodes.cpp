/*
 * Makes the nodes of SpecialNodes() on disk and records what lies at a node's path and in its
 * folder, so a test can check afterwards that a save left both alone. SpecialNodeTarget makes its
 * node on construction and takes a first picture with NodeAt and Entries. Unchanged takes both
 * pictures again and reports the first difference. For a link, MakeSpecialNode first makes the
 * device beside it, at the path plus ".node".
 */
#include "common/specialnodes.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Uses the current errno, so it must come straight after the failing call, before anything else
// can change errno.
QString Why(const char* what)
{
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(what), QString::fromUtf8(std::strerror(errno)));
}

bool MakeSocket(const QByteArray& native, QString* why)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // sun_path must keep room for the terminating zero, which the zeroed address provides, so a
    // path of exactly sizeof sun_path bytes is refused.
    if (native.size() >= static_cast<qsizetype>(sizeof address.sun_path)) {
        *why = QStringLiteral("socket path too long");
        return false;
    }
    std::memcpy(address.sun_path, native.constData(), static_cast<std::size_t>(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *why = Why("socket");
        return false;
    }
    // The name stays in the folder when the socket is closed.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!bound)
        *why = Why("bind");
    ::close(fd);
    return bound;
}

bool MakeSpecialNode(const SpecialNode& node, const QString& path, QString* why)
{
    const QByteArray native = QFile::encodeName(path);
    switch (node.kind) {
    case SpecialNode::Fifo:
        if (::mkfifo(native.constData(), 0666) == 0)
            return true;
        *why = Why("mkfifo");
        return false;
    case SpecialNode::CharDevice:
        if (::mknod(native.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0)
            return true;
        *why = Why("mknod");
        return false;
    case SpecialNode::Socket:
        return MakeSocket(native, why);
    case SpecialNode::LinkToDevice:
        if (!MakeSpecialNode({SpecialNode::CharDevice, "CharDevice"}, path + QStringLiteral(".node"), why))
            return false;
        if (::symlink(QFile::encodeName(path + QStringLiteral(".node")).constData(), native.constData()) == 0)
            return true;
        *why = Why("symlink");
        return false;
    }
    // Reached only for a kind outside the enum, with why left unset.
    return false;
}

} // namespace

std::vector<SpecialNode> SpecialNodes()
{
    return {{SpecialNode::Fifo, "Fifo"},
            {SpecialNode::CharDevice, "CharDevice"},
            {SpecialNode::Socket, "Socket"},
            {SpecialNode::LinkToDevice, "LinkToDevice"}};
}

bool MakeLinkedFile(const QString& folder, const QString& file, const QString& link, const QByteArray& content)
{
    QFile f(QDir(folder).filePath(file));
    // Every byte of content must be written and flushed before the link is made; the link's text
    // is the bare file name, so it resolves inside the folder.
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size() && f.flush() &&
           QFile::link(file, QDir(folder).filePath(link));
}

QString NodeAt(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return QStringLiteral("missing");
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        // One byte is kept back for the zero that readlink does not write.
        const ssize_t n = ::readlink(native.constData(), target, sizeof target - 1);
        if (n < 0)
            return QStringLiteral("link");
        target[n] = '\0';
        QString to = QFile::decodeName(target);
        if (!to.startsWith(QLatin1Char('/')))
            to = path.left(path.lastIndexOf(QLatin1Char('/')) + 1) + to;
        return QStringLiteral("link to ") + NodeAt(to);
    }
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("fifo");
    if (S_ISCHR(st.st_mode))
        return QStringLiteral("char device %1:%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev));
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("socket");
    if (S_ISREG(st.st_mode))
        return QStringLiteral("regular");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("folder");
    return QStringLiteral("other");
}

SpecialNodeTarget::SpecialNodeTarget(const SpecialNode& node, const QString& folder, const QString& name)
    : m_folder(folder), m_path(QDir(folder).filePath(name))
{
    // m_why is set only on failure; both pictures are taken either way.
    m_made = MakeSpecialNode(node, m_path, &m_why);
    m_node = NodeAt(m_path);
    m_entries = Entries();
}

QStringList SpecialNodeTarget::Entries() const
{
    // Hidden and system entries count too, sorted by name, so any file a save leaves beside the
    // node shows as a difference.
    return QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

::testing::AssertionResult SpecialNodeTarget::Unchanged() const
{
    const QString now = NodeAt(m_path);
    if (now != m_node)
        return ::testing::AssertionFailure() << m_path.toStdString() << " was " << m_node.toStdString() << ", is "
                                             << now.toStdString();
    const QStringList entries = Entries();
    if (entries != m_entries)
        return ::testing::AssertionFailure() << "the folder held " << m_entries.join(", ").toStdString() << ", holds "
                                             << entries.join(", ").toStdString();
    return ::testing::AssertionSuccess();
}
