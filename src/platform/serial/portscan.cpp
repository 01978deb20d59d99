/*
 * Builds the list of present serial ports by statting device files without opening them: first the
 * COM numbers that ComPortPath resolves, then every other tty that the sysfs folder marks as
 * serial. Each entry gets a by-id name when a link resolves to the same device, and an access
 * verdict from checking the owner, group and mode bits against a PortUser. A set of canonical
 * paths stops a device already listed under a number from appearing again without one.
 * FreeComPortNumber and SerialPermissionProblem work on the list that comes back.
 */
#include "platform/serial/portscan.h"

#include "platform/serial/portdirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <algorithm>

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
    // Links are walked in name order and only the first link per target is kept, so when two links
    // resolve to one device, the one with the smaller name wins.
    for (const QFileInfo& link : dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString target = link.canonicalFilePath();
        if (!target.isEmpty() && !names.contains(target))
            names.insert(target, link.absoluteFilePath());
    }
    return names;
}

// Names in the order a person reads them: "ttyUSB2" before "ttyUSB10".
bool NaturalLess(const QString& a, const QString& b)
{
    auto split = [](const QString& s) {
        qsizetype i = s.size();
        while (i > 0 && s[i - 1].isDigit() && s[i - 1].unicode() <= '9')
            --i;
        // Example: "ttyUSB10" splits into ("ttyUSB", 10) and "ttyUSB2" into ("ttyUSB", 2), so 2
        // sorts first; a name with no trailing ASCII digits gets number 0.
        return std::make_pair(s.left(i), i < s.size() ? s.mid(i).toULongLong() : 0ull);
    };
    const auto [stemA, numberA] = split(a);
    const auto [stemB, numberB] = split(b);
    if (stemA != stemB)
        return stemA < stemB;
    if (numberA != numberB)
        return numberA < numberB;
    // Equal stems and numbers can still differ in text, as "tty01" and "tty1" do, and the plain
    // comparison keeps the order strict.
    return a < b;
}

// "rfcomm<n>": a Bluetooth serial port.
bool IsBluetoothPort(const QString& name)
{
    constexpr int kStem = 6;  // "rfcomm"
    // At least one character must follow the stem, and all of them must be digits, so "rfcomm"
    // alone and "rfcomm0a" are both rejected.
    if (name.size() <= kStem || !name.startsWith(QStringLiteral("rfcomm")))
        return false;
    for (qsizetype i = kStem; i < name.size(); ++i)
        if (name[i] < QLatin1Char('0') || name[i] > QLatin1Char('9'))
            return false;
    return true;
}

bool UartBehind(const QString& path, const QString& sysTtyFolder)
{
    const QString name = QFileInfo(path).fileName();
    QFile type(sysTtyFolder + QLatin1Char('/') + name + QStringLiteral("/type"));
    if (!type.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = type.readAll().trimmed();
    // A type file that is missing or cannot be read counts as no UART, and so does a type of 0.
    return !text.isEmpty() && text != "0";
}

} // namespace

PortUser PortUser::Current()
{
    PortUser user;
    user.uid = ::geteuid();
    user.groups.push_back(::getegid());
    // The first call only asks for the count and the second fills the vector; if got comes back
    // smaller or as -1, the loop adds fewer groups or none.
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
    // Only one class of bits decides: an owner without rw in the owner bits is refused even when
    // the group or other bits grant it. Example: mode 0660 with group dialout and a user in
    // dialout gives (0660 >> 3) & 06 = 06, so the user may open it.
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
    QSet<QString> listed;  // canonical paths of the ports in the list
    auto add = [&](unsigned number, const QString& path) {
        const QByteArray native = QFile::encodeName(path);
        struct stat st {};
        if (::stat(native.constData(), &st) != 0)
            return;
        if (QFileInfo(path).fileName().startsWith(QStringLiteral("ttyS")) && !UartBehind(path, roots.sysTtyFolder))
            return;
        QString canonical = QFileInfo(path).canonicalFilePath();
        if (canonical.isEmpty())
            canonical = path;
        // A device that a number maps to is listed under that number only.
        if (number == 0 && listed.contains(canonical))
            return;
        // Numbered ports are inserted even when already listed, so two COM numbers mapped to one
        // device both appear.
        listed.insert(canonical);
        PresentComPort port;
        port.number = number;
        port.name = number ? ComPortName(number) : QString();
        port.path = path;
        // The lookup uses the canonical path, which is the key StableNames stores, so the link is
        // found even when path itself is a symlink.
        port.shownPath = stable.value(canonical, path);
        port.accessible = MayOpenDevice(st.st_uid, st.st_gid, st.st_mode, user);
        ports.push_back(port);
    };
    for (unsigned n = 1; n <= roots.highestPort; ++n) {
        const QString path = ComPortPath(n);
        if (!path.isEmpty())
            add(n, path);
    }
    // Every serial device the kernel knows has a device behind its tty (virtual consoles and
    // pseudo-terminals have none), except a Bluetooth port bound but not connected yet: its
    // device comes with the connection, which opening the port makes.
    const QDir sys(roots.sysTtyFolder);
    QStringList names;
    for (const QFileInfo& entry : sys.entryInfoList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFileInfo::exists(entry.absoluteFilePath() + QStringLiteral("/device")) || IsBluetoothPort(entry.fileName()))
            names << entry.fileName();
    }
    // The names are sorted before any are added, so the unnumbered ports come out in NaturalLess
    // order after the numbered ones.
    std::sort(names.begin(), names.end(), NaturalLess);
    for (const QString& name : names)
        add(0, roots.devFolder + QLatin1Char('/') + name);
    return ports;
}

unsigned FreeComPortNumber(const std::vector<PresentComPort>& present, unsigned highest)
{
    for (unsigned n = 1; n <= highest; ++n) {
        const bool held = std::any_of(present.begin(), present.end(), [n](const PresentComPort& p) { return p.number == n; });
        // A number counts as taken when a present port holds it or a mapping exists for it, even
        // if the mapped device is absent.
        if (!held && !HasComPortMapping(n))
            return n;
    }
    return 0;
}

QString SerialPermissionProblem(const std::vector<PresentComPort>& ports)
{
    // Only the first port that may not be opened is reported.
    for (const PresentComPort& port : ports) {
        if (port.accessible)
            continue;
        struct stat st {};
        QString group;
        // The group is looked up from the device file again; a failed stat or an unknown gid
        // leaves it empty, and the message then names no group.
        if (::stat(QFile::encodeName(port.path).constData(), &st) == 0) {
            if (const struct group* g = ::getgrgid(st.st_gid))
                group = QString::fromLocal8Bit(g->gr_name);
        }
        const QString which = port.name.isEmpty() ? port.path : QStringLiteral("%1 (%2)").arg(port.name, port.path);
        if (group.isEmpty() || group == QStringLiteral("root"))
            return QStringLiteral("无权打开串口 %1。").arg(which);
        return QStringLiteral("无权打开串口 %1：请把当前用户加入 %2 组后重新登录。").arg(which, group);
    }
    return QString();
}

} // namespace platform
