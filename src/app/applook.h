#pragma once
// The looks of the user interface (command ids 205..219): each selects a colour scheme over the
// Fusion style. The id in force is kept in the profile as "ApplicationLook" in section "Workspace".
#include <QPalette>
#include <optional>

constexpr unsigned ID_VIEW_APPLOOK_WIN_2000 = 205;
constexpr unsigned ID_VIEW_APPLOOK_OFF_XP = 206;
constexpr unsigned ID_VIEW_APPLOOK_WIN_XP = 207;
constexpr unsigned ID_VIEW_APPLOOK_OFF_2003 = 208;
constexpr unsigned ID_VIEW_APPLOOK_VS_2005 = 209;
constexpr unsigned ID_VIEW_APPLOOK_VS_2008 = 210;
constexpr unsigned ID_VIEW_APPLOOK_OFF_2007_BLUE = 215;
constexpr unsigned ID_VIEW_APPLOOK_OFF_2007_BLACK = 216;
constexpr unsigned ID_VIEW_APPLOOK_OFF_2007_SILVER = 217;
constexpr unsigned ID_VIEW_APPLOOK_OFF_2007_AQUA = 218;
constexpr unsigned ID_VIEW_APPLOOK_WINDOWS_7 = 219;
constexpr unsigned ID_VIEW_APPLOOK_FIRST = 205;
constexpr unsigned ID_VIEW_APPLOOK_LAST = 219;
// The look of a profile that has none stored.
constexpr unsigned DEFAULT_APPLOOK = ID_VIEW_APPLOOK_VS_2008;

enum class AppLook { Windows2000, OfficeXP, WindowsXP, Office2003, VisualStudio2005, VisualStudio2008, Windows7, Office2007 };
enum class Office2007Style { Blue, Black, Silver, Aqua };

// What a look id selects: 205..210 and 219 their own look; every other id the Office 2007 look,
// 215..218 with their style and the others with the style already in force (no style here).
struct LookSelection {
    AppLook look;
    std::optional<Office2007Style> style;
};
LookSelection LookForId(unsigned id);

// The colours of a look (the style matters for Office 2007 only).
QPalette PaletteForLook(AppLook look, Office2007Style style = Office2007Style::Blue);

// Applies the look of id to the application: Fusion style and the look's palette. GUI thread.
void ApplyAppLook(unsigned id);
// The look in force (before any ApplyAppLook: Visual Studio 2008 and the blue Office 2007 style).
AppLook CurrentAppLook();
Office2007Style CurrentOffice2007Style();

// "ApplicationLook" from the profile; DEFAULT_APPLOOK when there is none or it is not a number.
unsigned LoadAppLookId();
void StoreAppLookId(unsigned id);
