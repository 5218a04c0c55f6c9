#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "deviceswindow.h"
#include "instanceserver.h"
#include "mainform.h"
#include "notifier.h"
#include "trayicon.h"
#include "watch.h"

namespace brellion {

// The program on a desktop: the watch, its notices, the window, the tray icon and the answers to
// later programs on the same folder, connected to each other.
class TDesktop final {
public:
    // quit ends the program; the application's quit unless a test watches it.
    explicit TDesktop(const QString& folder, std::function<void()> quit = {});
    TDesktop(const TDesktop&) = delete;
    TDesktop& operator=(const TDesktop&) = delete;

    // Starts the watch with the window shown, or hidden in the background when a tray holds the icon.
    void Start(bool background);

    TWatch& Watch() { return watch_; }
    TNotifier& Notices() { return notifier_; }
    TMainForm& Window() { return window_; }
    TTrayIcon& Tray() { return tray_; }
    TInstanceServer& Server() { return server_; }
    // The central store's connection string and this site's name, for the Devices window to show
    // other sites' devices; set before the window is first made. Without it the window shows this site's.
    void SetCentral(const QString& url, const QString& site);
    // The Devices window, made when first asked for.
    TDevicesWindow& Devices();
    // Opens the Devices window over the others.
    void ShowDevices();

private:
    TWatch watch_;
    TNotifier notifier_;
    TMainForm window_;
    TTrayIcon tray_;
    TInstanceServer server_;
    QAction* miDevices;
    QString centralUrl_;
    QString site_;
    std::unique_ptr<TDevicesWindow> devices_;
};

}  // namespace brellion
