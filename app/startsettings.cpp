#include "startsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "appsettings.h"
#include "recognitionrules.h"
#include "settingsreader.h"

namespace brellion {
namespace {

const QString EnabledKey = QStringLiteral("notices/enabled");
const QString MutedKey = QStringLiteral("notices/muted");

}  // namespace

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
    read.Notices.Enabled = settings.Value(EnabledKey).toBool();
    read.Notices.Muted = settings.Value(MutedKey).toStringList();
    read.Problems = settings.Problems();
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
