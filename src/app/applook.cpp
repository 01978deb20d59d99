/*
 * Maps look command ids to a look and an optional Office 2007 style, and turns a look into a
 * QPalette over Qt's Fusion style. The look in force lives in two file-scope globals. ApplyAppLook
 * updates those globals before it touches the application, so it also works where no QApplication
 * exists. LoadAppLookId and StoreAppLookId only read and write the id in the profile's Workspace
 * group; neither applies it.
 */
#include "app/applook.h"

#include "platform/profile.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace {
// These start values are what CurrentAppLook and CurrentOffice2007Style report until the first
// ApplyAppLook.
AppLook g_look = AppLook::VisualStudio2008;
Office2007Style g_office2007Style = Office2007Style::Blue;

const QString kSection = QStringLiteral("Workspace");
const QString kKey = QStringLiteral("ApplicationLook");

// Holds the few colours a look defines, and PaletteForLook derives the rest; a look that leaves
// the last two unset gets white highlighted text and black window text.
struct Scheme {
    QColor window;
    QColor button;
    QColor highlight;
    QColor highlightedText = Qt::white;
    QColor windowText = Qt::black;
};

// Only Office 2007 depends on style; an enum value without a case falls through to the last
// return.
Scheme SchemeFor(AppLook look, Office2007Style style)
{
    switch (look) {
    case AppLook::Windows2000: return {QColor(0xD4, 0xD0, 0xC8), QColor(0xD4, 0xD0, 0xC8), QColor(0x0A, 0x24, 0x6A)};
    case AppLook::OfficeXP: return {QColor(0xEE, 0xED, 0xE5), QColor(0xDB, 0xD8, 0xD1), QColor(0x31, 0x6A, 0xC5)};
    case AppLook::WindowsXP: return {QColor(0xEC, 0xE9, 0xD8), QColor(0xEC, 0xE9, 0xD8), QColor(0x31, 0x6A, 0xC5)};
    case AppLook::Office2003:
        // Looks with a light highlight give it black text instead of the default white.
        return {QColor(0xC3, 0xDA, 0xF9), QColor(0xDD, 0xEC, 0xFE), QColor(0xFF, 0xEE, 0xC2), Qt::black};
    case AppLook::VisualStudio2005: return {QColor(0xE9, 0xE7, 0xE3), QColor(0xF0, 0xEF, 0xEA), QColor(0x31, 0x6A, 0xC5)};
    case AppLook::VisualStudio2008: return {QColor(0xDD, 0xE3, 0xEE), QColor(0xE9, 0xED, 0xF5), QColor(0x33, 0x99, 0xFF)};
    case AppLook::Windows7: return {QColor(0xF0, 0xF0, 0xF0), QColor(0xF0, 0xF0, 0xF0), QColor(0x33, 0x99, 0xFF)};
    case AppLook::Office2007:
        switch (style) {
        case Office2007Style::Blue:
            return {QColor(0xBF, 0xDB, 0xFF), QColor(0xDD, 0xEB, 0xF7), QColor(0xFF, 0xE7, 0xA2), Qt::black};
        case Office2007Style::Black:
            // The Black style is the only scheme with white window text.
            return {QColor(0x53, 0x53, 0x53), QColor(0x6A, 0x6A, 0x6A), QColor(0xFF, 0xE7, 0xA2), Qt::black, Qt::white};
        case Office2007Style::Silver:
            return {QColor(0xD0, 0xD4, 0xDD), QColor(0xE6, 0xE9, 0xEE), QColor(0xFF, 0xE7, 0xA2), Qt::black};
        case Office2007Style::Aqua:
            return {QColor(0xC4, 0xD7, 0xE6), QColor(0xE0, 0xEB, 0xF5), QColor(0xFF, 0xE7, 0xA2), Qt::black};
        }
        // This is reached only for a style value outside the four cases, which then gets the
        // fallback scheme below.
        break;
    }
    return {QColor(0xF0, 0xF0, 0xF0), QColor(0xF0, 0xF0, 0xF0), QColor(0x33, 0x99, 0xFF)};
}
} // namespace

LookSelection LookForId(unsigned id)
{
    switch (id) {
    case ID_VIEW_APPLOOK_WIN_2000: return {AppLook::Windows2000, std::nullopt};
    case ID_VIEW_APPLOOK_OFF_XP: return {AppLook::OfficeXP, std::nullopt};
    case ID_VIEW_APPLOOK_WIN_XP: return {AppLook::WindowsXP, std::nullopt};
    case ID_VIEW_APPLOOK_OFF_2003: return {AppLook::Office2003, std::nullopt};
    case ID_VIEW_APPLOOK_VS_2005: return {AppLook::VisualStudio2005, std::nullopt};
    case ID_VIEW_APPLOOK_VS_2008: return {AppLook::VisualStudio2008, std::nullopt};
    case ID_VIEW_APPLOOK_WINDOWS_7: return {AppLook::Windows7, std::nullopt};
    case ID_VIEW_APPLOOK_OFF_2007_BLUE: return {AppLook::Office2007, Office2007Style::Blue};
    case ID_VIEW_APPLOOK_OFF_2007_BLACK: return {AppLook::Office2007, Office2007Style::Black};
    case ID_VIEW_APPLOOK_OFF_2007_SILVER: return {AppLook::Office2007, Office2007Style::Silver};
    case ID_VIEW_APPLOOK_OFF_2007_AQUA: return {AppLook::Office2007, Office2007Style::Aqua};
    // Any id without a look of its own, including 0 and ids outside 205..219, selects Office 2007
    // and carries no style.
    default: return {AppLook::Office2007, std::nullopt};
    }
}

QPalette PaletteForLook(AppLook look, Office2007Style style)
{
    const Scheme s = SchemeFor(look, style);
    // The two-colour constructor derives the shading roles from button and window, and the lines
    // below override the roles the looks care about.
    QPalette palette(s.button, s.window);
    palette.setColor(QPalette::WindowText, s.windowText);
    // A dark window gets white button text, judged by lightness below 128 of 255; for example, the
    // Black style's window grey 0x53 has lightness 83 and so gets white.
    palette.setColor(QPalette::ButtonText, s.window.lightness() < 128 ? Qt::white : Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, s.button.lighter(106));
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    palette.setColor(QPalette::Highlight, s.highlight);
    palette.setColor(QPalette::HighlightedText, s.highlightedText);
    // Disabled window text is lighter on a dark window so that it stays readable.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, s.window.lightness() < 128 ? QColor(0xA0, 0xA0, 0xA0) : QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    return palette;
}

void ApplyAppLook(unsigned id)
{
    const LookSelection selection = LookForId(id);
    g_look = selection.look;
    // Without a style the last one stays, so an unknown id after 216 shows the Black Office 2007
    // scheme.
    if (selection.style)
        g_office2007Style = *selection.style;
    // Without a widget application, such as under a plain QCoreApplication, only the globals
    // change.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // The style is replaced only when it is not Fusion already, so a repeated look change keeps
    // the current style object.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) {
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(fusion);
    }
    QApplication::setPalette(PaletteForLook(g_look, g_office2007Style));
}

AppLook CurrentAppLook() { return g_look; }
Office2007Style CurrentOffice2007Style() { return g_office2007Style; }

unsigned LoadAppLookId()
{
    QSettings profile = platform::OpenProfile();
    profile.beginGroup(kSection);
    bool ok = false;
    // A stored value that is not a number makes toUInt fail and gives DEFAULT_APPLOOK; a number
    // outside 205..219 is returned as it is.
    const unsigned id = profile.value(kKey, DEFAULT_APPLOOK).toUInt(&ok);
    return ok ? id : DEFAULT_APPLOOK;
}

void StoreAppLookId(unsigned id)
{
    QSettings profile = platform::OpenProfile();
    profile.beginGroup(kSection);
    profile.setValue(kKey, id);
}
