#pragma once

#include <QByteArray>
#include <QStringList>

#include "deviceswindow.h"
#include "mainform.h"

namespace brellion {

// What the user left of the desktop's windows and tray, read once at the start.
struct TDesktopSettings {
    TWindowSettings Window;
    TDevicesSettings Devices;
    // Whether the user has heard that closing the window leaves the program running.
    bool TrayTold = false;
    // The Devices window opens at the start: at the first, and after one the user left it open.
    bool DevicesOpen = true;
    // The settings that kept their default, each named once.
    QStringList Problems;

    bool operator==(const TDesktopSettings&) const = default;
};

TDesktopSettings ReadDesktopSettings();

// Keeps what the user changed while the program runs, for the next start.
void WriteWindowLayout(const QByteArray& geometry, const QByteArray& splitter);
void WriteShowNames(bool show);
void WriteDevicesLayout(const QByteArray& geometry, const QByteArray& header);
void WriteTrayTold();
void WriteDevicesOpen(bool open);

}  // namespace brellion
