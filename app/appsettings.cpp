#include "appsettings.h"

#include <QDir>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

#include "appid.h"

namespace brellion {

QSettings AppSettings()
{
    return QSettings(QString::fromLatin1(OrganisationName), QString::fromLatin1(ApplicationName));
}

QSettings SettingsToWrite()
{
    const QString file = AppSettings().fileName();
    // A folder or file that cannot be made is left for QSettings to report.
    if (QDir().mkpath(QFileInfo(file).path()))
        if (const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0)
            ::close(fd);
    return AppSettings();
}

}  // namespace brellion
