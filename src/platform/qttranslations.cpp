/*
 * Keeps at most one qtbase translator in a file-local owner: InstallQtTranslations loads and
 * registers it, and RemoveQtTranslations unregisters and frees it, so the two calls pair up at the
 * program's start and end.
 */
#include "platform/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace platform {

namespace {
std::unique_ptr<QTranslator> g_qtTranslator;
} // namespace

QLocale ProgramLocale() { return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China); }

bool InstallQtTranslations()
{
    if (g_qtTranslator)
        return true;
    auto translator = std::make_unique<QTranslator>();
    // qtbase holds the texts of the widgets, the dialogs and the print dialog.
    if (!translator->load(ProgramLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    if (!QCoreApplication::installTranslator(translator.get()))
        return false;
    // Ownership moves to the global only after both load and install succeed, so a failed attempt
    // frees the translator and a later call tries again.
    g_qtTranslator = std::move(translator);
    return true;
}

void RemoveQtTranslations()
{
    if (!g_qtTranslator)
        return;
    QCoreApplication::removeTranslator(g_qtTranslator.get());
    g_qtTranslator.reset();
}

} // namespace platform
