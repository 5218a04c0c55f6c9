#pragma once

#include <QDir>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <clocale>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "appid.h"
#include "testkit.h"

namespace brellion {

inline void WriteText(const QString& name, const std::string& text)
{
    std::ofstream(name.toStdString(), std::ios::binary) << text;
}

// A fresh working folder, made the current one, whose capture script hands over whatever
// listing.txt holds; the settings start empty.
class TTestFolder {
protected:
    void MakeFolder()
    {
        std::setlocale(LC_TIME, "C");
        QSettings(QString::fromLatin1(OrganisationName), QString::fromLatin1(ApplicationName)).clear();
        folder_ = std::make_unique<QTemporaryDir>();
        previousFolder_ = QDir::currentPath();
        QDir::setCurrent(folder_->path());
        WriteText("arp.bat", "#!/bin/sh\n[ -f listing.txt ] && cp listing.txt ArpCache.txt\nexit 0\n");
        ::chmod("arp.bat", 0700);
        WriteText("listing.txt", "");
    }

    void RemoveFolder()
    {
        QDir::setCurrent(previousFolder_);
        folder_.reset();
    }

    QString Folder() const { return folder_->path(); }

private:
    std::unique_ptr<QTemporaryDir> folder_;
    QString previousFolder_;
};

}  // namespace brellion
