#include "startsettings.h"

#include <QFile>
#include <QSysInfo>
#include <QTest>
#include <functional>
#include <sys/stat.h>
#include <vector>

#include "appsettings.h"
#include "desktopsettings.h"
#include "usersettings.h"

using namespace brellion;

namespace {

// Both halves of what the program reads at its start.
struct TRead {
    TStartSettings Start = ReadStartSettings();
    TDesktopSettings Desktop = ReadDesktopSettings();
};

// A setting's key, the field it reaches, that field without the setting, and a value written with
// what the field then holds.
struct TSettingCase {
    const char* Key;
    std::function<QVariant(const TRead&)> Field;
    QVariant Default;
    QVariant Written;
    QVariant Read;
};

QVariant MaxPairs(const TRead& read)
{
    const auto& pairs = read.Start.Watch.ListenerMaxPairs;
    return pairs ? QVariant(*pairs) : QVariant();
}

QVariant RingMB(const TRead& read)
{
    const auto& ring = read.Start.Watch.ListenerRingMB;
    return ring ? QVariant(*ring) : QVariant();
}

// The web server's address as "host:port", none when it is off.
QVariant WebListen(const TRead& read)
{
    const auto& listen = read.Start.Web.Listen;
    return listen ? QVariant(QString::fromStdString(listen->Host) + u':' + QString::number(listen->Port)) : QVariant();
}

const std::vector<TSettingCase>& Cases()
{
    static const std::vector<TSettingCase> cases{
        {"names/lookUpDNS", [](const TRead& r) { return QVariant(r.Start.LookUpNames); }, true, false, false},
        {"presence/awayMinutes", [](const TRead& r) { return QVariant(r.Start.Watch.AwayMinutes); }, 60, 15, 15},
        {"listener/maxPairs", MaxPairs, QVariant(), 500, QStringLiteral("500")},
        {"listener/ringMB", RingMB, QVariant(), 32, QStringLiteral("32")},
        {"listener/enabled", [](const TRead& r) { return QVariant(r.Start.Watch.Listen); }, true, false, false},
        {"listener/interfaces", [](const TRead& r) { return QVariant(r.Start.Watch.ListenerInterfaces); },
         QStringList(), QStringList{"eth0", "wlan0"}, QStringList{"eth0", "wlan0"}},
        {"site/name", [](const TRead& r) { return QVariant(r.Start.Services.Site); }, QSysInfo::machineHostName(),
         QStringLiteral(" attic "), QStringLiteral("attic")},
        {"events/command", [](const TRead& r) { return QVariant(r.Start.Services.EventCommand); }, QString(),
         QStringLiteral("/bin/true now "), QStringLiteral("/bin/true now ")},
        {"mqtt/url", [](const TRead& r) { return QVariant(r.Start.Services.MQTTUrl); }, QString(),
         QStringLiteral(" mqtt://127.0.0.1/home "), QStringLiteral("mqtt://127.0.0.1/home")},
        {"mqtt/credentials", [](const TRead& r) { return QVariant(r.Start.Services.MQTTCredentials); }, QString(),
         QStringLiteral(" /etc/brellion/mqtt "), QStringLiteral("/etc/brellion/mqtt")},
        {"mqtt/authority", [](const TRead& r) { return QVariant(r.Start.Services.MQTTAuthority); }, QString(),
         QStringLiteral(" ca.pem "), QStringLiteral("ca.pem")},
        {"central/url", [](const TRead& r) { return QVariant(r.Start.Services.CentralUrl); }, QString(),
         QStringLiteral(" host=127.0.0.1 dbname=brellion "), QStringLiteral("host=127.0.0.1 dbname=brellion")},
        {"notices/enabled", [](const TRead& r) { return QVariant(r.Start.Notices.Enabled); }, true, false, false},
        {"notices/muted", [](const TRead& r) { return QVariant(r.Start.Notices.Muted); }, QStringList(),
         QStringList{"02-00-5e-10-00-07"}, QStringList{"02-00-5e-10-00-07"}},
        {"notices/kindsOff", [](const TRead& r) { return QVariant(r.Start.Notices.KindsOff); }, QStringList(),
         QStringList{"new", "flood"}, QStringList{"new", "flood"}},
        {"window/geometry", [](const TRead& r) { return QVariant(r.Desktop.Window.Geometry); }, QByteArray(),
         QByteArray("geometry"), QByteArray("geometry")},
        {"window/splitter", [](const TRead& r) { return QVariant(r.Desktop.Window.Splitter); }, QByteArray(),
         QByteArray("splitter"), QByteArray("splitter")},
        {"window/showNames", [](const TRead& r) { return QVariant(r.Desktop.Window.ShowNames); }, false, true, true},
        {"devices/geometry", [](const TRead& r) { return QVariant(r.Desktop.Devices.Geometry); }, QByteArray(),
         QByteArray("geometry"), QByteArray("geometry")},
        {"devices/header", [](const TRead& r) { return QVariant(r.Desktop.Devices.Header); }, QByteArray(),
         QByteArray("header"), QByteArray("header")},
        {"tray/told", [](const TRead& r) { return QVariant(r.Desktop.TrayTold); }, false, true, true},
        {"alerts/credentials", [](const TRead& r) { return QVariant(r.Start.Services.Alerts.Credentials); }, QString(),
         QStringLiteral(" /etc/brellion/alerts "), QStringLiteral("/etc/brellion/alerts")},
        {"alerts/authority", [](const TRead& r) { return QVariant(r.Start.Services.Alerts.Authority); }, QString(),
         QStringLiteral(" ca.pem "), QStringLiteral("ca.pem")},
        {"alerts/1/url",
         [](const TRead& r) {
             const auto& channels = r.Start.Services.Alerts.Channels;
             return channels.empty() ? QVariant() : QVariant(channels.front().URL);
         },
         QVariant(), QStringLiteral(" ntfy://198.51.100.5/lan "), QStringLiteral("ntfy://198.51.100.5/lan")},
        {"devices/open", [](const TRead& r) { return QVariant(r.Desktop.DevicesOpen); }, true, false, false},
        {"web/listen", WebListen, QVariant(), QStringLiteral(" 127.0.0.2:9000 "), QStringLiteral("127.0.0.2:9000")},
        {"web/tls/certificate", [](const TRead& r) { return QVariant(r.Start.Web.Certificate); }, QString(),
         QStringLiteral("web.pem"), QStringLiteral("web.pem")},
        {"web/tls/key", [](const TRead& r) { return QVariant(r.Start.Web.Key); }, QString(), QStringLiteral("web.key"),
         QStringLiteral("web.key")},
        {"web/users", [](const TRead& r) { return QVariant(r.Start.Web.UsersFile); }, QStringLiteral("web-users"),
         QStringLiteral("/etc/brellion/users"), QStringLiteral("/etc/brellion/users")},
        {"web/openMetrics", [](const TRead& r) { return QVariant(r.Start.Web.OpenMetrics); }, false, true, true},
        {"web/sessionMinutes", [](const TRead& r) { return QVariant(r.Start.Web.SessionMinutes); }, 720, 30, 30},
    };
    return cases;
}

QVariant FieldOf(const char* key, const TRead& read)
{
    for (const TSettingCase& tested : Cases())
        if (qstrcmp(tested.Key, key) == 0)
            return tested.Field(read);
    qFatal("no case for the setting %s", key);
}

// A value written under a key, what the key's field then holds, and the one line told of it (none
// when the value was taken).
struct TValueCase {
    const char* Name;
    const char* Key;
    QVariant Written;
    QVariant Read;
    QString Told;
};

const std::vector<TValueCase>& ValueCases()
{
    static const std::vector<TValueCase> cases{
        {"pairs below the range", "listener/maxPairs", "-3", QVariant(),
         "Setting listener/maxPairs = -3 is out of range 1-2000000; using 16384"},
        {"pairs past the range", "listener/maxPairs", "99999999999999", QVariant(),
         "Setting listener/maxPairs = 99999999999999 is out of range 1-2000000; using 16384"},
        {"pairs past 64 bits", "listener/maxPairs", "99999999999999999999", QVariant(),
         "Setting listener/maxPairs = 99999999999999999999 is out of range 1-2000000; using 16384"},
        {"pairs not a number", "listener/maxPairs", "many", QVariant(),
         "Setting listener/maxPairs = many is not a whole number; using 16384"},
        {"ring past the range", "listener/ringMB", "4096", QVariant(),
         "Setting listener/ringMB = 4096 is out of range 1-256; using 8"},
        {"pairs at the least", "listener/maxPairs", "1", QStringLiteral("1"), {}},
        {"pairs at the most", "listener/maxPairs", "2000000", QStringLiteral("2000000"), {}},
        {"pairs among blanks", "listener/maxPairs", " 7 ", QStringLiteral("7"), {}},
        {"away below the range", "presence/awayMinutes", "-5", 60,
         "Setting presence/awayMinutes = -5 is out of range 0-525600; using 60"},
        {"away not a number", "presence/awayMinutes", "abc", 60,
         "Setting presence/awayMinutes = abc is not a whole number; using 60"},
        {"away a fraction", "presence/awayMinutes", "1.5", 60,
         "Setting presence/awayMinutes = 1.5 is not a whole number; using 60"},
        {"away never", "presence/awayMinutes", "0", 0, {}},
        {"away long and on two lines", "presence/awayMinutes", QString(30, u'x') + "\n" + QString(30, u'y'), 60,
         "Setting presence/awayMinutes = " + QString(30, u'x') + " " + QString(8, u'y') +
             "… is not a whole number; using 60"},
        {"lookup not a switch", "names/lookUpDNS", "no", true,
         "Setting names/lookUpDNS = no is not true or false; using true"},
        {"lookup in capitals", "names/lookUpDNS", "FALSE", false, {}},
        {"names shown as a number", "window/showNames", "1", true, {}},
        {"told not a switch", "tray/told", "maybe", false,
         "Setting tray/told = maybe is not true or false; using false"},
        {"command as a list", "events/command", QStringList{"/bin/notify --a", "--b"}, QString(),
         "Setting events/command is a list, not one text (a comma in it needs quotes); using none"},
        {"site as a list", "site/name", QStringList{"attic", "cellar"}, QSysInfo::machineHostName(),
         "Setting site/name is a list, not one text (a comma in it needs quotes); using " +
             QSysInfo::machineHostName()},
        {"site blank", "site/name", "  ", QSysInfo::machineHostName(), {}},
        {"web on", "web/listen", "true", QStringLiteral("127.0.0.1:8180"), {}},
        {"web off", "web/listen", "false", QVariant(), {}},
        {"web at an IPv6 loopback", "web/listen", "[::1]:8443", QStringLiteral("::1:8443"), {}},
        {"web at a name", "web/listen", "localhost", QVariant(),
         "Setting web/listen = localhost is refused: \"localhost\" is not an IP address of this machine; the web "
         "server is off"},
        {"web beyond loopback without TLS", "web/listen", "198.51.100.1:8180", QVariant(),
         "Setting web/listen = 198.51.100.1:8180 reaches other machines without TLS (set web/tls/certificate and "
         "web/tls/key, or web/plainOnLAN = true); the web server is off"},
        {"web session past a week", "web/sessionMinutes", "20000", 720,
         "Setting web/sessionMinutes = 20000 is out of range 1-10080; using 720"},
        {"central store with a password", "central/url", "host=127.0.0.1 password=s3cret", QString(),
         "Setting central/url is refused: The central store's connection string carries a password; keep it in "
         "~/.pgpass or the file PGPASSFILE names instead; using none"},
    };
    return cases;
}

}  // namespace

// The start-up reads every setting under its key into its part's field, with the default it had
// when each part read its own, and checks each value by its key's rule.
class TStartSettingsTest final : public QObject {
    Q_OBJECT

private slots:
    void init() { AppSettings().clear(); }

    void eachKeyReachesItsFieldAlone_data();
    void eachKeyReachesItsFieldAlone();
    void eachValueIsTakenOrRefusedByItsRule_data();
    void eachValueIsTakenOrRefusedByItsRule();
    void alertChannelsAreReadByTheirNumbers();
    void eachWriterMakesANewFileTheUsersAlone_data();
    void eachWriterMakesANewFileTheUsersAlone();
};

void TStartSettingsTest::eachKeyReachesItsFieldAlone_data()
{
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < Cases().size(); ++i)
        QTest::newRow(Cases()[i].Key) << static_cast<int>(i);
}

void TStartSettingsTest::eachKeyReachesItsFieldAlone()
{
    QFETCH(int, index);
    const TSettingCase& tested = Cases()[static_cast<std::size_t>(index)];
    QCOMPARE(tested.Field(TRead()), tested.Default);
    AppSettings().setValue(tested.Key, tested.Written);
    const TRead read;
    QCOMPARE(tested.Field(read), tested.Read);
    // No other field took the value.
    for (const TSettingCase& other : Cases())
        if (&other != &tested)
            QVERIFY2(other.Field(read) == other.Default, other.Key);
}

void TStartSettingsTest::eachValueIsTakenOrRefusedByItsRule_data()
{
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < ValueCases().size(); ++i)
        QTest::newRow(ValueCases()[i].Name) << static_cast<int>(i);
}

// A refused value keeps the key's default and is told once, by the start's half or the desktop's.
void TStartSettingsTest::eachValueIsTakenOrRefusedByItsRule()
{
    QFETCH(int, index);
    const TValueCase& tested = ValueCases()[static_cast<std::size_t>(index)];
    AppSettings().setValue(tested.Key, tested.Written);
    const TRead read;
    QCOMPARE(FieldOf(tested.Key, read), tested.Read);
    QCOMPARE(read.Start.Problems + read.Desktop.Problems,
             tested.Told.isEmpty() ? QStringList() : QStringList{tested.Told});
}

// Each channel's settings by its number, in order; a group without its URL or a number is none, and
// a refused value of a channel is named with its number.
void TStartSettingsTest::alertChannelsAreReadByTheirNumbers()
{
    QSettings settings = AppSettings();
    settings.setValue("alerts/10/url", "json://198.51.100.9/hook");
    settings.setValue("alerts/2/url", "mailto://198.51.100.25?to=a@example.org");
    settings.setValue("alerts/2/kinds", QStringList{"back", "gone"});
    settings.setValue("alerts/2/devices", "watched");
    settings.setValue("alerts/2/quiet", "22:00-07:00");
    settings.setValue("alerts/2/template", "{name}, {ip}");
    settings.setValue("alerts/2/rate", "0");
    settings.setValue("alerts/3/kinds", "conflict");
    settings.setValue("alerts/x/url", "ntfy://198.51.100.5/lan");
    settings.sync();
    const TRead read;
    const auto& channels = read.Start.Services.Alerts.Channels;
    QCOMPARE(channels.size(), 2u);
    TAlertChannelSettings second;
    second.Number = 2;
    second.URL = QStringLiteral("mailto://198.51.100.25?to=a@example.org");
    second.Kinds = QStringList{"back", "gone"};
    second.Devices = QStringLiteral("watched");
    second.Quiet = QStringLiteral("22:00-07:00");
    second.Template = QStringLiteral("{name}, {ip}");
    QCOMPARE(channels[0], second);
    QCOMPARE(channels[1].Number, 10);
    QCOMPARE(channels[1].Rate, DefaultAlertsPerMinute);
    QCOMPARE(channels[1].Devices, QStringLiteral("all"));
    QCOMPARE(read.Start.Problems, QStringList{"Setting alerts/2/rate = 0 is out of range 1-6000; using 30"});
}

void TStartSettingsTest::eachWriterMakesANewFileTheUsersAlone_data()
{
    QTest::addColumn<std::function<void()>>("write");
    QTest::newRow("notices") << std::function<void()>([] { WriteNoticesEnabled(true); });
    QTest::newRow("muted") << std::function<void()>([] { WriteMuted({QStringLiteral("02-00-5e-00-00-01")}); });
    QTest::newRow("window") << std::function<void()>([] { WriteWindowLayout("g", "s"); });
    QTest::newRow("names shown") << std::function<void()>([] { WriteShowNames(true); });
    QTest::newRow("devices") << std::function<void()>([] { WriteDevicesLayout("g", "h"); });
    QTest::newRow("tray told") << std::function<void()>([] { WriteTrayTold(); });
    QTest::newRow("devices open") << std::function<void()>([] { WriteDevicesOpen(false); });
    QTest::newRow("settings dialog") << std::function<void()>([] { WriteUserSettings({}); });
}

// The settings hold the central store's connection and the MQTT credentials: no umask opens them.
void TStartSettingsTest::eachWriterMakesANewFileTheUsersAlone()
{
    QFETCH(std::function<void()>, write);
    const QByteArray file = QFile::encodeName(AppSettings().fileName());
    QFile::remove(QString::fromLocal8Bit(file));
    const mode_t umask = ::umask(022);
    write();
    ::umask(umask);
    struct stat status {};
    QCOMPARE(::stat(file.constData(), &status), 0);
    QCOMPARE(status.st_mode & 07777, mode_t{0600});
}

QTEST_GUILESS_MAIN(TStartSettingsTest)
#include "startsettings_test.moc"
