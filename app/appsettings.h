#pragma once

#include <QSettings>

#include "appid.h"

namespace brellion {

// The user's settings of the program; only the start-up reads them and writes back what the user
// changes while it runs.
inline QSettings AppSettings()
{
    return QSettings(QString::fromLatin1(OrganisationName), QString::fromLatin1(ApplicationName));
}

}  // namespace brellion
