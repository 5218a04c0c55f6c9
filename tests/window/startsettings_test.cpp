#include "startsettings.h"

#include <QSysInfo>
#include <QTest>
#include <functional>
#include <vector>

#include "appsettings.h"
#include "desktopsettings.h"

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

const std::vector<TSettingCase>& Cases()
{
    static const std::vector<TSettingCase> cases{
        {"names/lookUpDNS", [](const TRead& r) { return QVariant(r.Start.LookUpNames); }, true, false, false},
        {"presence/awayMinutes", [](const TRead& r) { return QVariant(r.Start.Watch.AwayMinutes); }, 60, 15, 15},
        {"listener/maxPairs", MaxPairs, QVariant(), 500, QStringLiteral("500")},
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
    };
    return cases;
}

}  // namespace

// The start-up reads every setting under its key into its part's field, with the default it had
// when each part read its own.
class TStartSettingsTest final : public QObject {
    Q_OBJECT

private slots:
    void init() { AppSettings().clear(); }

    void eachKeyReachesItsFieldAlone_data();
    void eachKeyReachesItsFieldAlone();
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

QTEST_GUILESS_MAIN(TStartSettingsTest)
#include "startsettings_test.moc"
