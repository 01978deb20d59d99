/*
 * Resolves COM numbers to device paths by asking the environment, then the profile, then a fixed
 * numeric table. SetComPortMapping writes the profile mapping under the same "SerialPorts/COM<n>"
 * key that the lookup reads.
 */
#include "platform/serial/portdirectory.h"

#include "platform/profile.h"

#include <cstdlib>
#include <string>

namespace platform {

QString ComPortName(unsigned portNumber) { return QStringLiteral("COM%1").arg(portNumber); }

namespace {

// The device that the environment or the profile gives COM<n>; empty when neither does.
QString MappedComPortPath(unsigned portNumber)
{
    // The variable counts only when it is set and non-empty; an empty value falls through to the
    // profile.
    const std::string var = "CORVANE_COM" + std::to_string(portNumber);
    if (const char* env = std::getenv(var.c_str()); env && *env)
        return QString::fromLocal8Bit(env);

    QSettings profile = OpenProfile();
    return profile.value(QStringLiteral("SerialPorts/COM%1").arg(portNumber)).toString();
}

} // namespace

QString ComPortPath(unsigned portNumber)
{
    const QString mapped = MappedComPortPath(portNumber);
    if (!mapped.isEmpty())
        return mapped;

    // Example: COM3 gives /dev/ttyUSB2, COM20 gives /dev/ttyACM3 and COM40 gives /dev/ttyS7, while
    // 0 and 51 upward give an empty path.
    if (portNumber >= 1 && portNumber <= 16)
        return QStringLiteral("/dev/ttyUSB%1").arg(portNumber - 1);
    if (portNumber >= 17 && portNumber <= 32)
        return QStringLiteral("/dev/ttyACM%1").arg(portNumber - 17);
    if (portNumber >= 33 && portNumber <= 50)
        return QStringLiteral("/dev/ttyS%1").arg(portNumber - 33);
    return QString();
}

bool HasComPortMapping(unsigned portNumber) { return !MappedComPortPath(portNumber).isEmpty(); }

void SetComPortMapping(unsigned portNumber, const QString& path)
{
    QSettings profile = OpenProfile();
    const QString key = QStringLiteral("SerialPorts/COM%1").arg(portNumber);
    if (path.isEmpty())
        profile.remove(key);
    else
        profile.setValue(key, path);
}

} // namespace platform
