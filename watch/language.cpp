/*
 * Picks translation files by the default locale and installs Qt's texts before the program's own,
 * because Qt searches the translator installed last first.
 */
#include "language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace brellion {

void InstallTranslations(QCoreApplication& application)
{
    const QLocale locale;
    auto* qt = new QTranslator(&application);
    // When no file fits, nothing is installed and the source texts stay.
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    auto* own = new QTranslator(&application);
    if (own->load(locale, QStringLiteral("brellion"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(own);
}

}  // namespace brellion
