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
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    // The English plurals first: a translation installed later is asked first, and falls back to them.
    auto* plurals = new QTranslator(&application);
    if (plurals->load(QStringLiteral(":/i18n/brellion_en.qm")))
        QCoreApplication::installTranslator(plurals);
    auto* own = new QTranslator(&application);
    if (own->load(locale, QStringLiteral("brellion"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(own);
}

}  // namespace brellion
