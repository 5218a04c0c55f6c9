#include "startsettings.h"

#include <QSysInfo>

#include "appsettings.h"

namespace brellion {
namespace {

const QString EnabledKey = QStringLiteral("notices/enabled");
const QString MutedKey = QStringLiteral("notices/muted");

}  // namespace

QString SiteName()
{
    const QString name = AppSettings().value("site/name").toString().trimmed();
    return name.isEmpty() ? QSysInfo::machineHostName() : name;
}

QString CentralUrl()
{
    return AppSettings().value("central/url").toString().trimmed();
}

TStartSettings ReadStartSettings()
{
    const QSettings settings = AppSettings();
    TStartSettings read;
    // The resolver may know devices by the names a router's DHCP server registered.
    read.LookUpNames = settings.value("names/lookUpDNS", true).toBool();
    read.Watch.AwayMinutes = settings.value("presence/awayMinutes", DefaultAwayMinutes).toInt();
    if (const QVariant maxPairs = settings.value("listener/maxPairs"); maxPairs.isValid())
        read.Watch.ListenerMaxPairs = maxPairs.toString();
    read.Services.Site = SiteName();
    read.Services.EventCommand = settings.value("events/command").toString();
    read.Services.MQTTUrl = settings.value("mqtt/url").toString().trimmed();
    read.Services.MQTTCredentials = settings.value("mqtt/credentials").toString().trimmed();
    read.Services.MQTTAuthority = settings.value("mqtt/authority").toString().trimmed();
    read.Services.CentralUrl = CentralUrl();
    read.Notices.Enabled = settings.value(EnabledKey, true).toBool();
    read.Notices.Muted = settings.value(MutedKey).toStringList();
    return read;
}

void WriteNoticesEnabled(bool enabled)
{
    AppSettings().setValue(EnabledKey, enabled);
}

void WriteMuted(const QStringList& muted)
{
    AppSettings().setValue(MutedKey, muted);
}

}  // namespace brellion
