#pragma once
// Qt's own texts (the labels and buttons of the standard dialogs and message boxes, "OK",
// "Cancel", "Look in:") in the program's language.
#include <QLocale>

namespace platform {

// The language of the program's texts: Simplified Chinese, whatever the machine's locale, so that
// Qt's texts read as the program's own around them.
QLocale ProgramLocale();

// Installs the translation of Qt's texts for ProgramLocale from the folder Qt's translations are
// installed in (Debian: qt6-translations-l10n). False when it is not there: Qt's texts stay
// English. Once installed, later calls change nothing. GUI thread, with the application made.
bool InstallQtTranslations();
// Takes the translation out again (at the program's end). GUI thread.
void RemoveQtTranslations();

} // namespace platform
