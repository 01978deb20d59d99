#pragma once
// The program's identity: the application title and the profile key its settings live under.
#include <QSettings>
#include <QString>

namespace platform {

// Caption of every message box and the main window's title.
inline QString AppTitle() { return QStringLiteral("启衡驱动-沃澜"); }
// The profile key the program registers its settings under.
inline QString ProfileKey() { return QStringLiteral("Local AppWizard-Generated Applications"); }

// The program's profile (window layout, look, serial port mapping).
inline QSettings OpenProfile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, ProfileKey(), AppTitle());
}

} // namespace platform
