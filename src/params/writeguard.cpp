/*
 * Builds the write guard codes in force by reading each of the four from the profile's
 * "WriteGuard" section, keeping the built-in code for any key that is missing or not a usable
 * number.
 */
#include "params/writeguard.h"

#include "platform/profile.h"

#include <QSettings>
#include <QString>

namespace {

uint16_t CodeFrom(const QSettings& profile, const char* key, uint16_t fallback)
{
    const QVariant stored = profile.value(QStringLiteral("WriteGuard/%1").arg(QLatin1String(key)));
    if (!stored.isValid())
        return fallback;
    const QString text = stored.toString().trimmed();
    bool ok = false;
    // A "0x" prefix in either case reads the rest as hexadecimal, so "0x10" gives 16; otherwise
    // the text is read as decimal. Text that does not parse, or a value above 0xFFFF such as
    // 70000, gives the fallback.
    const uint value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toUInt(&ok, 16)
                                                                                  : text.toUInt(&ok, 10);
    return ok && value <= 0xFFFF ? static_cast<uint16_t>(value) : fallback;
}

} // namespace

WriteGuardCodes CurrentWriteGuardCodes()
{
    const QSettings profile = platform::OpenProfile();
    const WriteGuardCodes& d = WRITE_GUARD_DEFAULT_CODES;
    return {CodeFrom(profile, "Unlock", d.unlock), CodeFrom(profile, "Lock", d.lock),
            CodeFrom(profile, "PUnlock", d.pUnlock), CodeFrom(profile, "PLock", d.pLock)};
}
