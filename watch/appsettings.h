#pragma once

#include <QSettings>
#include <QSysInfo>

#include "appid.h"

namespace brellion {

// The user's settings of the program, whoever reads them.
inline QSettings AppSettings()
{
    return QSettings(QString::fromLatin1(OrganisationName), QString::fromLatin1(ApplicationName));
}

// The name this program's network goes by among several: setting site/name, else the host's name.
inline QString SiteName()
{
    const QString name = AppSettings().value("site/name").toString().trimmed();
    return name.isEmpty() ? QSysInfo::machineHostName() : name;
}

}  // namespace brellion
