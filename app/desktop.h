#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "collector.h"
#include "desktopsettings.h"
#include "deviceswindow.h"
#include "exporter.h"
#include "mainform.h"
#include "notifier.h"
#include "settingsdialog.h"
#include "trayicon.h"

class QAction;

namespace brellion {

// The program on a desktop: the collector with its notices, the window and the tray icon on top,
// made after it and freed before it.
class TDesktop final {
public:
    // quit ends the program; the application's quit unless a test watches it.
    explicit TDesktop(std::unique_ptr<TCollector> collector, const TDesktopSettings& settings,
                      std::function<void()> quit = {});
    TDesktop(const TDesktop&) = delete;
    TDesktop& operator=(const TDesktop&) = delete;
    ~TDesktop();

    // Starts the collector with the window shown, or hidden in the background when a tray holds the icon.
    void Start(bool background);

    TCollector& Collector() { return *collector_; }
    TWatch& Watch() { return watch_; }
    TNotifier& Notices() { return notifier_; }
    TMainForm& Window() { return window_; }
    TTrayIcon& Tray() { return tray_; }
    TInstanceServer& Server() { return collector_->Server(); }
    // The central store's connection string and this site's name, for the Devices window to show
    // other sites' devices; the settings' unless set before the window is first made. Without a
    // connection string the window shows this site's.
    void SetCentral(const QString& url, const QString& site);
    // The Devices window, made when first asked for.
    TDevicesWindow& Devices();
    // Opens the Devices window over the others.
    void ShowDevices();
    // The Settings dialog; what the user keeps is written, and applied at once where its part allows.
    void OpenSettings();
    // Applies what may change while the program runs; the rest waits for the next start.
    void ApplySettings(const TUserSettings& settings);

private:
    std::unique_ptr<TCollector> collector_;
    TDevicesSettings devicesLayout_;
    bool devicesOpen_;
    // The program is ending: windows closed now were not closed by the user.
    bool ending_ = false;
    TWatch& watch_;
    TExporter exporter_;
    TNotifier notifier_;
    TMainForm window_;
    TTrayIcon tray_;
    QAction* miDevices;
    QString centralUrl_;
    QString site_;
    std::unique_ptr<TDevicesWindow> devices_;
};

}  // namespace brellion
