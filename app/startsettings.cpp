#include "startsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "appsettings.h"
#include "recognitionrules.h"
#include "settingsreader.h"
#include "weblisten.h"

namespace brellion {
namespace {

const QString EnabledKey = QStringLiteral("notices/enabled");
const QString MutedKey = QStringLiteral("notices/muted");

// The web server as set: off, or on an address that only this machine reaches, or that others do over
// TLS; plain HTTP to others only when the user says so, and then told.
TWebSettings ReadWebSettings(TSettingsReader& settings, QStringList& problems)
{
    TWebSettings web;
    web.Certificate = settings.Value("web/tls/certificate").toString();
    web.Key = settings.Value("web/tls/key").toString();
    web.UsersFile = settings.Value("web/users").toString();
    web.OpenMetrics = settings.Value("web/openMetrics").toBool();
    web.SessionMinutes = settings.Value("web/sessionMinutes").toInt();
    const QString listen = settings.Value("web/listen").toString();
    if (listen.isEmpty() || listen.compare(u"false", Qt::CaseInsensitive) == 0 || listen == u"0" ||
        listen.compare(u"off", Qt::CaseInsensitive) == 0)
        return web;
    std::string problem;
    web.Listen = ParseWebListen(listen.toLower().toStdString(), problem);
    if (!web.Listen) {
        problems << QCoreApplication::translate("brellion::Settings",
                                                "Setting web/listen = %1 is refused: %2; the "
                                                "web server is off")
                        .arg(listen, QString::fromStdString(problem));
        return web;
    }
    if (web.Certificate.isEmpty() != web.Key.isEmpty()) {
        problems << QCoreApplication::translate("brellion::Settings",
                                                "Settings web/tls/certificate and web/tls/key go together; the web "
                                                "server is off");
        web.Listen.reset();
        return web;
    }
    if (!IsLoopback(*web.Listen) && web.Certificate.isEmpty()) {
        if (!settings.Value("web/plainOnLAN").toBool()) {
            problems << QCoreApplication::translate("brellion::Settings",
                                                    "Setting web/listen = %1 reaches other machines without TLS "
                                                    "(set web/tls/certificate and web/tls/key, or web/plainOnLAN = "
                                                    "true); the web server is off")
                            .arg(listen);
            web.Listen.reset();
            return web;
        }
        problems << QCoreApplication::translate("brellion::Settings",
                                                "Warning: the web server at %1 sends passwords and cookies "
                                                "unencrypted (web/plainOnLAN = true)")
                        .arg(listen);
    }
    return web;
}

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
    if (const auto ringMB = settings.Set("listener/ringMB"))
        read.Watch.ListenerRingMB = ringMB->toString();
    read.Watch.Listen = settings.Value("listener/enabled").toBool();
    read.Watch.ListenerInterfaces = settings.Value("listener/interfaces").toStringList();
    read.Services.Site = settings.Value("site/name").toString();
    read.Services.EventCommand = settings.Value("events/command").toString();
    read.Services.MQTTUrl = settings.Value("mqtt/url").toString();
    read.Services.MQTTCredentials = settings.Value("mqtt/credentials").toString();
    read.Services.MQTTAuthority = settings.Value("mqtt/authority").toString();
    read.Services.CentralUrl = settings.Value("central/url").toString();
    read.Services.Alerts = ReadAlertSettings(settings);
    read.Notices.Enabled = settings.Value(EnabledKey).toBool();
    read.Notices.Muted = settings.Value(MutedKey).toStringList();
    read.Notices.KindsOff = settings.Value("notices/kindsOff").toStringList();
    QStringList webProblems;
    read.Web = ReadWebSettings(settings, webProblems);
    read.Problems = settings.Problems() + webProblems;
    read.Watch.Recognizer = ReadRecognizer(read.Problems);
    return read;
}

// The program's rules in its build tree (beside the program or its tests), else where it is
// installed (lib/brellion/../../share); the user's own in the configuration folder.
std::shared_ptr<const TRecognizer> ReadRecognizer(QStringList& problems)
{
    const QString program = QCoreApplication::applicationDirPath();
    const std::vector<std::filesystem::path> shipped{
        QFile::encodeName(program + QStringLiteral("/share/brellion/recognition.tsv")).toStdString(),
        QFile::encodeName(program + QStringLiteral("/../share/brellion/recognition.tsv")).toStdString(),
        QFile::encodeName(program + QStringLiteral("/../../share/brellion/recognition.tsv")).toStdString()};
    const QString user = QFileInfo(AppSettings().fileName()).dir().filePath(QStringLiteral("recognition.tsv"));
    TRecognitionRules rules = LoadRecognitionRules(shipped, QFile::encodeName(user).toStdString());
    for (const std::string& problem : rules.Problems)
        problems << QString::fromLocal8Bit(problem);
    return std::make_shared<const TRecognizer>(std::move(rules.Rules));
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
