#include "usersettings.h"

#include <QCoreApplication>
#include <exception>

#include "alertservice.h"
#include "appsettings.h"
#include "autostart.h"
#include "eventcommand.h"
#include "mqtttarget.h"
#include "protocol.h"
#include "settingsreader.h"
#include "startsettings.h"

namespace brellion {
namespace {

// Each dialog field by the key the program reads it from.
std::vector<std::pair<QString, QVariant>> Keyed(const TUserSettings& settings)
{
    std::vector<std::pair<QString, QVariant>> keyed{
        {QStringLiteral("names/lookUpDNS"), settings.LookUpDNS},
        {QStringLiteral("presence/awayMinutes"), settings.AwayMinutes},
        {QStringLiteral("notices/enabled"), settings.NoticesEnabled},
        {QStringLiteral("notices/kindsOff"), settings.NoticesOff},
        {QStringLiteral("listener/enabled"), settings.ListenerEnabled},
        {QStringLiteral("listener/interfaces"), settings.ListenerInterfaces},
        {QStringLiteral("site/name"), settings.Site},
        {QStringLiteral("central/url"), settings.CentralUrl},
        {QStringLiteral("mqtt/url"), settings.MQTTUrl},
        {QStringLiteral("mqtt/credentials"), settings.MQTTCredentials},
        {QStringLiteral("events/command"), settings.EventCommand},
        {QStringLiteral("alerts/credentials"), settings.AlertCredentials},
    };
    for (const TAlertChannelSettings& channel : settings.AlertChannels) {
        const QString group = QStringLiteral("alerts/%1/").arg(channel.Number);
        keyed.emplace_back(group + "url", channel.URL);
        keyed.emplace_back(group + "kinds", channel.Kinds);
        keyed.emplace_back(group + "devices", channel.Devices);
        keyed.emplace_back(group + "template", channel.Template);
        keyed.emplace_back(group + "quiet", channel.Quiet);
        keyed.emplace_back(group + "rate", channel.Rate);
    }
    return keyed;
}

QString Translated(const char* text)
{
    return QCoreApplication::translate("brellion::Settings", text);
}

}  // namespace

TUserSettings ReadUserSettings()
{
    TSettingsReader reader;
    TUserSettings settings;
    settings.StartAtLogin = StartsAtLogin();
    settings.LookUpDNS = reader.Value("names/lookUpDNS").toBool();
    settings.AwayMinutes = reader.Value("presence/awayMinutes").toInt();
    settings.NoticesEnabled = reader.Value("notices/enabled").toBool();
    settings.NoticesOff = reader.Value("notices/kindsOff").toStringList();
    settings.ListenerEnabled = reader.Value("listener/enabled").toBool();
    settings.ListenerInterfaces = reader.Value("listener/interfaces").toStringList();
    // Unset, the dialog shows the field empty rather than the default it stands for.
    settings.Site = reader.Set("site/name").value_or(QString()).toString();
    settings.CentralUrl = reader.Value("central/url").toString();
    settings.MQTTUrl = reader.Value("mqtt/url").toString();
    settings.MQTTCredentials = reader.Value("mqtt/credentials").toString();
    settings.EventCommand = reader.Value("events/command").toString();
    settings.AlertChannels = ReadAlertSettings(reader).Channels;
    settings.AlertCredentials = reader.Value("alerts/credentials").toString();
    return settings;
}

QStringList CheckUserSettings(const TUserSettings& settings)
{
    QStringList problems = CheckSettingValues(Keyed(settings));
    // What the parts would refuse at the next start is better heard now.
    if (!settings.MQTTUrl.isEmpty()) {
        try {
            ParseMQTTURL(settings.MQTTUrl.toStdString());
        } catch (const std::exception& error) {
            problems << Translated(QT_TRANSLATE_NOOP("brellion::Settings", "MQTT broker: %1"))
                            .arg(QString::fromLocal8Bit(error.what()));
        }
    }
    if (!settings.MQTTCredentials.isEmpty()) {
        try {
            ReadMQTTCredentials(settings.MQTTCredentials.toStdString());
        } catch (const std::exception& error) {
            problems << Translated(QT_TRANSLATE_NOOP("brellion::Settings", "MQTT credentials: %1"))
                            .arg(QString::fromLocal8Bit(error.what()));
        }
    }
    std::map<int, TAlertSecrets> secrets;
    if (!settings.AlertCredentials.isEmpty() && !settings.AlertChannels.empty()) {
        try {
            secrets = ReadAlertCredentials(settings.AlertCredentials.toStdString());
        } catch (const std::exception& error) {
            problems << Translated(QT_TRANSLATE_NOOP("brellion::Settings", "Alerts' credentials: %1"))
                            .arg(QString::fromLocal8Bit(error.what()));
        }
    }
    for (const TAlertChannelSettings& channel : settings.AlertChannels) {
        try {
            PlanAlertChannel(channel, secrets);
        } catch (const std::exception& error) {
            problems << Translated(QT_TRANSLATE_NOOP("brellion::Settings", "Alerts: %1"))
                            .arg(QString::fromLocal8Bit(error.what()));
        }
    }
    for (const QString& name : settings.ListenerInterfaces)
        if (!listen::IsInterfaceName(name.toStdString()))
            problems << Translated(QT_TRANSLATE_NOOP("brellion::Settings", "Listener: %1 is no interface name"))
                            .arg(name.left(2 * listen::MaxInterfaceName));
    if (!settings.EventCommand.trimmed().isEmpty() && !SplitCommandWords(settings.EventCommand))
        problems << Translated(
            QT_TRANSLATE_NOOP("brellion::Settings", "Event command: a quote is not closed or a backslash ends it"));
    return problems;
}

void WriteUserSettings(const TUserSettings& settings)
{
    QSettings written = SettingsToWrite();
    // A channel removed in the dialog leaves no key behind; the others are written again below.
    written.beginGroup(QStringLiteral("alerts"));
    for (const QString& group : written.childGroups())
        written.remove(group);
    written.endGroup();
    for (const auto& [key, value] : Keyed(settings)) {
        const bool empty = (value.metaType().id() == QMetaType::QString && value.toString().trimmed().isEmpty()) ||
                           (value.metaType().id() == QMetaType::QStringList && value.toStringList().isEmpty());
        if (empty)
            written.remove(key);
        else
            written.setValue(key, value);
    }
}

}  // namespace brellion
