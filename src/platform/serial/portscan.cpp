#include "platform/serial/portscan.h"

#include "platform/serial/portdirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Device path -> the by-id link that resolves to it.
QMap<QString, QString> StableNames(const QString& folder)
{
    QMap<QString, QString> names;
    const QDir dir(folder);
    for (const QFileInfo& link : dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString target = link.canonicalFilePath();
        if (!target.isEmpty() && !names.contains(target))
            names.insert(target, link.absoluteFilePath());
    }
    return names;
}

bool UartBehind(const QString& path, const QString& sysTtyFolder)
{
    const QString name = QFileInfo(path).fileName();
    QFile type(sysTtyFolder + QLatin1Char('/') + name + QStringLiteral("/type"));
    if (!type.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = type.readAll().trimmed();
    return !text.isEmpty() && text != "0";
}

} // namespace

PortUser PortUser::Current()
{
    PortUser user;
    user.uid = ::geteuid();
    user.groups.push_back(::getegid());
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> groups(static_cast<size_t>(count));
        const int got = ::getgroups(count, groups.data());
        for (int i = 0; i < got; ++i)
            user.groups.push_back(groups[static_cast<size_t>(i)]);
    }
    return user;
}

bool MayOpenDevice(unsigned ownerUid, unsigned ownerGid, unsigned mode, const PortUser& user)
{
    if (user.uid == 0)
        return true;
    const unsigned rw = 06;
    if (user.uid == ownerUid)
        return ((mode >> 6) & rw) == rw;
    for (unsigned g : user.groups) {
        if (g == ownerGid)
            return ((mode >> 3) & rw) == rw;
    }
    return (mode & rw) == rw;
}

std::vector<PresentComPort> ListPresentComPorts(const PortScanRoots& roots)
{
    std::vector<PresentComPort> ports;
    const QMap<QString, QString> stable = StableNames(roots.byIdFolder);
    const PortUser user = roots.user ? *roots.user : PortUser::Current();
    for (unsigned n = 1; n <= roots.highestPort; ++n) {
        const QString path = ComPortPath(n);
        if (path.isEmpty())
            continue;
        const QByteArray native = QFile::encodeName(path);
        struct stat st {};
        if (::stat(native.constData(), &st) != 0)
            continue;
        if (path.startsWith(QStringLiteral("/dev/ttyS")) && !UartBehind(path, roots.sysTtyFolder))
            continue;
        PresentComPort port;
        port.number = n;
        port.name = ComPortName(n);
        port.path = path;
        const QString canonical = QFileInfo(path).canonicalFilePath();
        port.shownPath = stable.value(canonical, path);
        port.accessible = MayOpenDevice(st.st_uid, st.st_gid, st.st_mode, user);
        ports.push_back(port);
    }
    return ports;
}

QString SerialPermissionProblem(const std::vector<PresentComPort>& ports)
{
    for (const PresentComPort& port : ports) {
        if (port.accessible)
            continue;
        struct stat st {};
        QString group;
        if (::stat(QFile::encodeName(port.path).constData(), &st) == 0) {
            if (const struct group* g = ::getgrgid(st.st_gid))
                group = QString::fromLocal8Bit(g->gr_name);
        }
        if (group.isEmpty() || group == QStringLiteral("root"))
            return QStringLiteral("无权打开串口 %1 (%2)。").arg(port.name, port.path);
        return QStringLiteral("无权打开串口 %1 (%2)：请把当前用户加入 %3 组后重新登录。").arg(port.name, port.path, group);
    }
    return QString();
}

} // namespace platform
