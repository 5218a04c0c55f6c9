#pragma once

#include <QDir>
#include <QSignalSpy>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "appsettings.h"
#include "desktop.h"
#include "testkit.h"

namespace brellion {

// How long a window test waits for a check, whose script may be slow on a busy machine.
inline constexpr int CheckWait = 10000;

inline void WriteText(const QString& name, const std::string& text)
{
    std::ofstream(name.toStdString(), std::ios::binary) << text;
}

// A listing row with its line end.
inline std::string Row(const std::string& ip, const std::string& mac)
{
    return ListingRow(ip, mac) + "\n";
}

// What every window test stands on: a fresh working folder whose capture script hands over
// whatever listing.txt holds, and the program's parts made and connected as the program does.
class TWindowFixture {
protected:
    void MakeFolder()
    {
        std::setlocale(LC_TIME, "C");
        AppSettings().clear();
        folder_ = std::make_unique<QTemporaryDir>();
        previousFolder_ = QDir::currentPath();
        QDir::setCurrent(folder_->path());
        WriteText("arp.bat", "#!/bin/sh\n[ -f listing.txt ] && cp listing.txt ArpCache.txt\nexit 0\n");
        ::chmod("arp.bat", 0700);
        WriteText("listing.txt", "");
    }

    void RemoveFolder()
    {
        desktop_.reset();
        watch_ = nullptr;
        form_ = nullptr;
        notices_ = nullptr;
        tray_ = nullptr;
        QDir::setCurrent(previousFolder_);
        folder_.reset();
    }

    QString Folder() const { return folder_->path(); }

    // The parts, not yet started; quit is the tray's Quit.
    void Make(std::function<void()> quit = [] {})
    {
        desktop_.reset();
        desktop_ = std::make_unique<TDesktop>(Folder(), std::move(quit));
        watch_ = &desktop_->Watch();
        form_ = &desktop_->Window();
        notices_ = &desktop_->Notices();
        tray_ = &desktop_->Tray();
    }

    // Starts as the program does and waits for the first check.
    void Start(
        bool background = false, std::function<void()> quit = [] {})
    {
        Make(std::move(quit));
        QSignalSpy finished(watch_, &TWatch::CheckFinished);
        desktop_->Start(background);
        QVERIFY(finished.wait(CheckWait));
    }

    void CheckNow()
    {
        QSignalSpy finished(watch_, &TWatch::CheckFinished);
        watch_->CheckNow();
        QVERIFY(finished.wait(CheckWait));
    }

    // A part of the window by its object name, or of the watch (its timer) or the notices (their actions).
    template <typename Widget>
    Widget* Part(const char* name) const
    {
        auto* part = form_->findChild<Widget*>(name);
        if (part == nullptr)
            part = watch_->findChild<Widget*>(name);
        if (part == nullptr)
            part = notices_->findChild<Widget*>(name);
        Q_ASSERT(part != nullptr);
        return part;
    }

    std::unique_ptr<TDesktop> desktop_;
    TWatch* watch_ = nullptr;
    TMainForm* form_ = nullptr;
    TNotifier* notices_ = nullptr;
    TTrayIcon* tray_ = nullptr;

private:
    std::unique_ptr<QTemporaryDir> folder_;
    QString previousFolder_;
};

}  // namespace brellion
