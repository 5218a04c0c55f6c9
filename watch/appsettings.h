#pragma once

#include <QSettings>

#include "appid.h"

namespace brellion {

// The user's settings of the program, whoever reads them.
inline QSettings AppSettings()
{
    return QSettings(QString::fromLatin1(OrganisationName), QString::fromLatin1(ApplicationName));
}

}  // namespace brellion
