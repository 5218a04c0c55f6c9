#include "toolfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "devicestore.h"
#include "instancelock.h"
#include "workingfolder.h"

namespace brellion {

QString DataFolder()
{
    // The base directory rules say a relative value is to be ignored, as the launcher does.
    const QString base = qEnvironmentVariable("XDG_DATA_HOME");
    const QString data = QDir::isAbsolutePath(base) ? base : QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data + QStringLiteral("/brellion"));
}

bool HoldsBrellionFiles(const QString& folder)
{
    const QDir dir(folder);
    for (const auto& file : {DataFileName, DeviceStoreFileName, DeviceNamesFileName})
        if (QFileInfo::exists(dir.filePath(QString::fromStdString(file.string()))))
            return true;
    return FolderIsKept(QFile::encodeName(folder).toStdString());
}

QString ToolFolder(const QString& named)
{
    if (!named.isEmpty())
        return QDir(named).absolutePath();
    const QString current = QDir::currentPath();
    return HoldsBrellionFiles(current) ? current : DataFolder();
}

}  // namespace brellion
