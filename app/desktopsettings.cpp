#include "desktopsettings.h"

#include "appsettings.h"
#include "settingsreader.h"

namespace brellion {
namespace {

const QString GeometryKey = QStringLiteral("window/geometry");
const QString SplitterKey = QStringLiteral("window/splitter");
const QString ShowNamesKey = QStringLiteral("window/showNames");
const QString DevicesGeometryKey = QStringLiteral("devices/geometry");
const QString DevicesHeaderKey = QStringLiteral("devices/header");
const QString ToldKey = QStringLiteral("tray/told");
const QString DevicesOpenKey = QStringLiteral("devices/open");

}  // namespace

TDesktopSettings ReadDesktopSettings()
{
    TSettingsReader settings;
    TDesktopSettings read;
    read.Window.Geometry = settings.Value(GeometryKey).toByteArray();
    read.Window.Splitter = settings.Value(SplitterKey).toByteArray();
    read.Window.ShowNames = settings.Value(ShowNamesKey).toBool();
    read.Devices.Geometry = settings.Value(DevicesGeometryKey).toByteArray();
    read.Devices.Header = settings.Value(DevicesHeaderKey).toByteArray();
    read.TrayTold = settings.Value(ToldKey).toBool();
    read.DevicesOpen = settings.Value(DevicesOpenKey).toBool();
    read.Problems = settings.Problems();
    return read;
}

void WriteWindowLayout(const QByteArray& geometry, const QByteArray& splitter)
{
    QSettings settings = SettingsToWrite();
    settings.setValue(GeometryKey, geometry);
    settings.setValue(SplitterKey, splitter);
}

void WriteShowNames(bool show)
{
    SettingsToWrite().setValue(ShowNamesKey, show);
}

void WriteDevicesLayout(const QByteArray& geometry, const QByteArray& header)
{
    QSettings settings = SettingsToWrite();
    settings.setValue(DevicesGeometryKey, geometry);
    settings.setValue(DevicesHeaderKey, header);
}

void WriteDevicesOpen(bool open)
{
    SettingsToWrite().setValue(DevicesOpenKey, open);
}

void WriteTrayTold()
{
    SettingsToWrite().setValue(ToldKey, true);
}

}  // namespace brellion
