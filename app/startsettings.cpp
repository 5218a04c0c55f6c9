#include "startsettings.h"

#include "appsettings.h"
#include "settingsreader.h"

namespace brellion {
namespace {

const QString EnabledKey = QStringLiteral("notices/enabled");
const QString MutedKey = QStringLiteral("notices/muted");

}  // namespace

TAlertSettings ReadAlertSettings(TSettingsReader& settings)
{
    TAlertSettings alerts;
    for (const int n : settings.Numbered(QStringLiteral("alerts"))) {
        const QString group = QStringLiteral("alerts/%1/").arg(n);
        TAlertChannelSettings channel;
        channel.Number = n;
        channel.URL = settings.Value(group + "url").toString();
        // A channel without its address is no channel.
        if (channel.URL.isEmpty())
            continue;
        channel.Kinds = settings.Value(group + "kinds").toStringList();
        channel.Devices = settings.Value(group + "devices").toString();
        channel.Template = settings.Value(group + "template").toString();
        channel.Quiet = settings.Value(group + "quiet").toString();
        channel.Rate = settings.Value(group + "rate").toInt();
        alerts.Channels.push_back(std::move(channel));
    }
    alerts.Credentials = settings.Value("alerts/credentials").toString();
    alerts.Authority = settings.Value("alerts/authority").toString();
    return alerts;
}

TStartSettings ReadStartSettings()
{
    TSettingsReader settings;
    TStartSettings read;
    // The resolver may know devices by the names a router's DHCP server registered.
    read.LookUpNames = settings.Value("names/lookUpDNS").toBool();
    read.Watch.AwayMinutes = settings.Value("presence/awayMinutes").toInt();
    // Unset, the listener keeps its own limit.
    if (const auto maxPairs = settings.Set("listener/maxPairs"))
        read.Watch.ListenerMaxPairs = maxPairs->toString();
    read.Services.Site = settings.Value("site/name").toString();
    read.Services.EventCommand = settings.Value("events/command").toString();
    read.Services.MQTTUrl = settings.Value("mqtt/url").toString();
    read.Services.MQTTCredentials = settings.Value("mqtt/credentials").toString();
    read.Services.MQTTAuthority = settings.Value("mqtt/authority").toString();
    read.Services.CentralUrl = settings.Value("central/url").toString();
    read.Services.Alerts = ReadAlertSettings(settings);
    read.Notices.Enabled = settings.Value(EnabledKey).toBool();
    read.Notices.Muted = settings.Value(MutedKey).toStringList();
    read.Problems = settings.Problems();
    return read;
}

void WriteNoticesEnabled(bool enabled)
{
    SettingsToWrite().setValue(EnabledKey, enabled);
}

void WriteMuted(const QStringList& muted)
{
    SettingsToWrite().setValue(MutedKey, muted);
}

}  // namespace brellion
