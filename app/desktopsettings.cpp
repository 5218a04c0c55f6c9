#include "desktopsettings.h"

#include "appsettings.h"

namespace brellion {
namespace {

const QString GeometryKey = QStringLiteral("window/geometry");
const QString SplitterKey = QStringLiteral("window/splitter");
const QString ShowNamesKey = QStringLiteral("window/showNames");
const QString DevicesGeometryKey = QStringLiteral("devices/geometry");
const QString DevicesHeaderKey = QStringLiteral("devices/header");
const QString ToldKey = QStringLiteral("tray/told");

}  // namespace

TDesktopSettings ReadDesktopSettings()
{
    const QSettings settings = AppSettings();
    TDesktopSettings read;
    read.Window.Geometry = settings.value(GeometryKey).toByteArray();
    read.Window.Splitter = settings.value(SplitterKey).toByteArray();
    read.Window.ShowNames = settings.value(ShowNamesKey, false).toBool();
    read.Devices.Geometry = settings.value(DevicesGeometryKey).toByteArray();
    read.Devices.Header = settings.value(DevicesHeaderKey).toByteArray();
    read.TrayTold = settings.value(ToldKey, false).toBool();
    return read;
}

void WriteWindowLayout(const QByteArray& geometry, const QByteArray& splitter)
{
    QSettings settings = AppSettings();
    settings.setValue(GeometryKey, geometry);
    settings.setValue(SplitterKey, splitter);
}

void WriteShowNames(bool show)
{
    AppSettings().setValue(ShowNamesKey, show);
}

void WriteDevicesLayout(const QByteArray& geometry, const QByteArray& header)
{
    QSettings settings = AppSettings();
    settings.setValue(DevicesGeometryKey, geometry);
    settings.setValue(DevicesHeaderKey, header);
}

void WriteTrayTold()
{
    AppSettings().setValue(ToldKey, true);
}

}  // namespace brellion
