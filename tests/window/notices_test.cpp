#include <QAction>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <ctime>
#include <fstream>
#include <memory>
#include <sys/stat.h>

#include "datafile.h"
#include "datetime.h"
#include "devicestore.h"
#include "macaddress.h"
#include "mainform.h"
#include "neighbourwatch.h"
#include "notificationserver.h"
#include "notifier.h"
#include "quickcheck.h"
#include "windowtestsupport.h"

using namespace brellion;

namespace {

// Times in the history count in days, so a minute is 1/1440.
constexpr double Minute = 1.0 / (24 * 60);

// A history row as the tests write it, with an age instead of a moment. The default of one day is
// well past the 15 minutes during which new devices are held back.
struct THistoryEntry {
    QString MAC;
    QString IP;
    double DaysAgo = 1;
};
using THistory = QList<THistoryEntry>;

// A listing of "IP MAC" pairs, each row with the IP in columns 3-17 and the address in columns 25-41.
std::string Listing(const QStringList& pairs)
{
    std::string text = "Interface: 10.0.0.9 --- eth0\n";
    for (const QString& pair : pairs) {
        // Exactly one space may stand between IP and address, or parts[1] is not the address.
        const QStringList parts = pair.split(u' ');
        text += Row(parts[0].toStdString(), parts[1].toStdString());
    }
    return text;
}

// Writes the history file into the working folder, so it is called after MakeFolder and before the
// window is made.
void SaveHistoryDaysAgo(const THistory& entries)
{
    std::vector<brellion::THistoryEntry> saved;
    const double now = Now();
    for (const auto& entry : entries) {
        std::string ip = entry.IP.toStdString();
        ip.resize(15, ' ');
        saved.push_back({entry.MAC.toStdString(), ip, now - entry.DaysAgo});
    }
    SaveHistory(saved);
}

// The number becomes the last byte in two lower-case hex digits: Mac(10) ends in 0a, Mac(29) in
// 1d. Keep n within 0 to 255. The leading 02 marks the address as locally administered, which is
// the text the notices show in place of a maker.
QString Mac(int n)
{
    return QStringLiteral("02-00-5e-00-01-%1").arg(n, 2, 16, QLatin1Char('0'));
}

// Times read in UTC, in British English, for as long as it lives.
class TPinnedTime final {
public:
    TPinnedTime()
    {
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    ~TPinnedTime()
    {
        QLocale::setDefault(locale_);
        zone_.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone_);
        tzset();
    }
    TPinnedTime(const TPinnedTime&) = delete;
    TPinnedTime& operator=(const TPinnedTime&) = delete;

private:
    QLocale locale_;
    QByteArray zone_ = qgetenv("TZ");
};

}  // namespace

class TNoticesTest final : public QObject, protected TWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void notices_data();
    void notices();
    void newDevicesOfAYoungHistoryAreToldTogetherWhenItIsOld();
    void aRestartWhileLearningCountsWhatTheEarlierRunFound();
    void actionsSelectAndMuteTheAddress();
    void menuMutesTheSelectedAddress();
    void withoutABusNoticesAreOffWithOneLine();
    void newsWhileACheckRunsIsCheckedAfterItAndNotTooOften();
    void newDevicesWaitAMomentForTheirNames();
    void aNewcomerGivingAKnownPhonesNameIsToldAsNew();

private:
    void Start();
    // Starts the parts made already.
    void StartMade();
    void CheckNow();

    // Runs from initTestCase to cleanupTestCase, so all tests share one bus and one recorder.
    QProcess bus_;
    QString busAddress_;
    // Takes the settings files, which keeps the tests away from the user's own configuration.
    QTemporaryDir config_;
    TNotificationServer server_;
};

void TNoticesTest::initTestCase()
{
    // A bus of the test's own: the machine's session bus is never touched.
    bus_.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--nopidfile", "--print-address"});
    // A skip here, in initTestCase, skips all tests of the class.
    if (!bus_.waitForStarted(5000))
        QSKIP("needs dbus-daemon");
    QTRY_VERIFY(bus_.canReadLine());
    // The daemon prints its address as one line; the line break has to go before it can serve as
    // an address.
    busAddress_ = QString::fromLocal8Bit(bus_.readLine()).trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    // The recorder sits on a named connection of its own, so notices really cross the bus instead
    // of being delivered within one connection.
    QVERIFY(server_.Register(QDBusConnection::connectToBus(busAddress_, QStringLiteral("recorder"))));
}

void TNoticesTest::cleanupTestCase()
{
    // The recorder leaves while the daemon still runs; the wait below lets the process end before
    // its QProcess is destroyed.
    QDBusConnection::disconnectFromBus(QStringLiteral("recorder"));
    bus_.terminate();
    bus_.waitForFinished(5000);
}

void TNoticesTest::init()
{
    // Notice ids are the count of recorded calls, so clearing the list makes the first notice of
    // each test id 1 again.
    server_.Calls.clear();
    MakeFolder();
    // Only the heading of a route table: no gateway is known unless a test appends a row.
    WriteText("route", "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n");
}

void TNoticesTest::cleanup()
{
    RemoveFolder();
}

void TNoticesTest::Start()
{
    Make();
    StartMade();
}

// Needs Make to have run. Tests call the two apart when they must attach a spy or set an option
// before the first check. A failed QVERIFY in here leaves this helper only, not the test that
// called it.
void TNoticesTest::StartMade()
{
    watch_->SetRouteFile("route");
    // Attached before the start, so the end of the first check cannot be missed.
    QSignalSpy finished(watch_, &TWatch::CheckFinished);
    desktop_->Start(false);
    QVERIFY(finished.wait(CheckWait));
    // The makers' names are read on a thread of their own; a busy machine may take a while.
    QTRY_VERIFY_WITH_TIMEOUT(notices_->HasMakers(), CheckWait);
}

// Runs one check to its end. The listing it should see has to be written beforehand.
void TNoticesTest::CheckNow()
{
    QSignalSpy finished(watch_, &TWatch::CheckFinished);
    watch_->CheckNow();
    QVERIFY(finished.wait(CheckWait));
}

void TNoticesTest::notices_data()
{
    QTest::addColumn<THistory>("history");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QStringList>("muted");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QStringList>("summaries");
    QTest::addColumn<QStringList>("bodyParts");
    QTest::addColumn<int>("urgency");

    const THistory two{{Mac(1), "10.0.0.1"}, {Mac(2), "10.0.0.2"}};
    const QStringList both{"10.0.0.1 " + Mac(1), "10.0.0.2 " + Mac(2)};
    const QString none;
    QTest::newRow("new address") << two << both << (both + QStringList{"10.0.0.3 " + Mac(3)}) << none << QStringList{}
                                 << true << QStringList{"New device on the network"} << QStringList{Mac(3), "10.0.0.3"}
                                 << 1;
    QTest::newRow("maker named") << two << both << (both + QStringList{"10.0.0.3 00-00-0c-12-34-56"}) << none
                                 << QStringList{} << true << QStringList{"New device on the network"}
                                 << QStringList{"00-00-0c-12-34-56 (Cisco", "10.0.0.3"} << 1;
    // The listing cannot carry markup any more, but a maker's name can.
    QTest::newRow("markup in a maker's name is escaped")
        << two << both << (both + QStringList{"10.0.0.3 28-52-e0-12-34-56"}) << none << QStringList{} << true
        << QStringList{"New device on the network"} << QStringList{"Electronic &amp; Telecom"} << 1;
    QTest::newRow("new on the first check")
        << two << (both + QStringList{"10.0.0.3 " + Mac(3)}) << both << none << QStringList{} << true
        << QStringList{"New device on the network"} << QStringList{Mac(3)} << 1;
    QTest::newRow("IP change") << two << both << QStringList{"10.0.0.7 " + Mac(1)} << none << QStringList{} << true
                               << QStringList{"Device changed its IP"}
                               << QStringList{Mac(1), "10.0.0.1 \u2192 10.0.0.7"} << 1;
    QTest::newRow("muted address, any letter case")
        << two << both << QStringList{"10.0.0.7 " + Mac(1)} << none << QStringList{Mac(1).toUpper().replace(u'-', u':')}
        << true << QStringList{} << QStringList{} << 0;
    QTest::newRow("notices off") << two << both << (both + QStringList{"10.0.0.3 " + Mac(3)}) << none << QStringList{}
                                 << false << QStringList{} << QStringList{} << 0;
    QTest::newRow("first check after a restart")
        << two << QStringList{"10.0.0.9 " + Mac(1), "10.0.0.2 " + Mac(2)} << QStringList{"10.0.0.9 " + Mac(1)} << none
        << QStringList{} << true << QStringList{} << QStringList{} << 0;
    QTest::newRow("conflict, told once") << two << both << QStringList{"10.0.0.1 " + Mac(1), "10.0.0.1 " + Mac(2)}
                                         << none << QStringList{} << true
                                         << QStringList{"Device changed its IP", "IP address conflict"}
                                         << QStringList{"10.0.0.1 is claimed by " + Mac(1) + ", " + Mac(2)} << 1;
    QStringList many = both;
    for (int n = 10; n < 30; ++n)
        many << QStringLiteral("10.0.1.%1 ").arg(n) + Mac(n);
    QTest::newRow("twenty new in one check")
        << two << both << many << none << QStringList{} << true << QStringList{"20 changes on the network"}
        << QStringList{"New device " + Mac(10) + " (private address), IP 10.0.1.10\n", "\nand 17 more"} << 1;
    QTest::newRow("gateway changed hands")
        << two << both << QStringList{"10.0.0.1 " + Mac(2)} << "10.0.0.1" << QStringList{} << true
        << QStringList{"Device changed its IP", "Gateway changed hands: possible spoofing"}
        << QStringList{"gateway 10.0.0.1 is now answered by " + Mac(2)} << 2;
    QTest::newRow("gateway keeps its address")
        << two << both << both << "10.0.0.1" << QStringList{} << true << QStringList{} << QStringList{} << 0;
}

void TNoticesTest::notices()
{
    QFETCH(THistory, history);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QString, gateway);
    QFETCH(QStringList, muted);
    QFETCH(bool, enabled);
    QFETCH(QStringList, summaries);
    QFETCH(QStringList, bodyParts);
    QFETCH(int, urgency);

    SaveHistoryDaysAgo(history);
    QSettings settings(QStringLiteral("Brellion"), QStringLiteral("Brellion"));
    settings.setValue("notices/muted", muted);
    settings.setValue("notices/enabled", enabled);
    settings.sync();
    if (!gateway.isEmpty()) {
        const QStringList bytes = gateway.split(u'.');
        const uint bits =
            bytes[0].toUInt() | bytes[1].toUInt() << 8 | bytes[2].toUInt() << 16 | bytes[3].toUInt() << 24;
        // Destination and mask of zero make this the default route. The stream is a temporary, so
        // the row is on disk when the statement ends.
        std::ofstream("route", std::ios::app)
            << "eth0\t00000000\t" << QStringLiteral("%1").arg(bits, 8, 16, QLatin1Char('0')).toUpper().toStdString()
            << "\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
    }
    WriteText("listing.txt", Listing(first));
    Make();
    // Attached before the first check, as some rows expect their notice from it. The number sent
    // is later compared with the number received.
    QSignalSpy sent(notices_, &TNotifier::Sent);
    StartMade();
    WriteText("listing.txt", Listing(second));
    CheckNow();
    // What a third check of the same listing brings is told already.
    CheckNow();
    // Every notice sent is in the recorder once those sent have all arrived.
    QTRY_COMPARE(server_.Calls.size(), sent.size());

    QStringList got;
    QString bodies;
    int highest = 0;
    for (const auto& call : std::as_const(server_.Calls)) {
        got << call.Summary;
        // The bar keeps an expected part from matching across the end of one body and the start of
        // the next.
        bodies += call.Body + u'|';
        highest = std::max(highest, call.Hints.value("urgency").toInt());
        QCOMPARE(call.App, QStringLiteral("Brellion"));
        QCOMPARE(call.Icon, QStringLiteral("example.brellion.Brellion"));
        QCOMPARE(call.Hints.value("desktop-entry").toString(), QStringLiteral("example.brellion.Brellion"));
        // The type is checked apart from the value, since toInt() would accept a wider integer
        // where the notification standard asks for a byte.
        QCOMPARE(call.Hints.value("urgency").metaType(), QMetaType::fromType<uchar>());
        QCOMPARE(call.Actions.mid(0, 1), QStringList{"default"});
        // Actions come in pairs of key and label. A notice about several changes has only the
        // default pair, having no single address to mute.
        if (call.Summary.contains("changes"))
            QCOMPARE(call.Actions.size(), 2);
        else
            QCOMPARE(call.Actions.mid(2), (QStringList{"mute", "Mute this address"}));
    }
    got.sort();
    // Comparing the whole list also catches a notice told twice, for instance by the third check.
    QCOMPARE(got, summaries);
    for (const QString& part : bodyParts)
        QVERIFY2(bodies.contains(part), qPrintable(bodies));
    QVERIFY2(!bodies.contains(QStringLiteral("  ")), "IPs are trimmed");
    QCOMPARE(highest, urgency);
}

// The saved entry is 14 minutes 55 seconds old, so the start and the second check have to fit into
// the remaining five seconds. Devices 2 and 3 come from the first check, device 4 from the second.
void TNoticesTest::newDevicesOfAYoungHistoryAreToldTogetherWhenItIsOld()
{
    // The history turns 15 minutes old a moment after the start.
    SaveHistoryDaysAgo({{Mac(1), "10.0.0.1", 15 * Minute - 5.0 / 86400}});
    WriteText("listing.txt", Listing({"10.0.0.1 " + Mac(1), "10.0.0.2 " + Mac(2), "10.0.0.3 " + Mac(3)}));
    Start();
    // Devices 2 and 3 have left the listing, yet must still be counted when the waiting devices
    // are told.
    WriteText("listing.txt", Listing({"10.0.0.4 " + Mac(4)}));
    CheckNow();
    QTRY_COMPARE_WITH_TIMEOUT(server_.Calls.size(), 1, 10000);
    QCOMPARE(server_.Calls[0].Summary, QStringLiteral("3 devices found"));
    // Two line breaks mean three lines, one for each device.
    QCOMPARE(server_.Calls[0].Body.count(u'\n'), 2);
    QVERIFY(server_.Calls[0].Body.contains(Mac(4)));

    // From here on the history is old, and a new device gets a notice of its own at once.
    WriteText("listing.txt", Listing({"10.0.0.5 " + Mac(5)}));
    CheckNow();
    QTRY_COMPARE(server_.Calls.size(), 2);
    QCOMPARE(server_.Calls[1].Summary, QStringLiteral("New device on the network"));
}

// The store says learning began almost 15 minutes ago and the history holds two devices found since, and
// one the user knows: at the end one notice counts them with the one this run found, and names that one.
void TNoticesTest::aRestartWhileLearningCountsWhatTheEarlierRunFound()
{
    {
        TDeviceStore store;
        store.KeepLearningStart(static_cast<TUnixTime>(std::time(nullptr)) - 15 * 60 + 6);
        const std::vector<std::pair<std::uint64_t, TDeviceName>> known{
            {*ParseMAC(Mac(4).toStdString()), {"", "", true}}};
        store.SaveNames(known);
    }
    SaveHistoryDaysAgo(
        {{Mac(1), "10.0.0.1", 10 * Minute}, {Mac(2), "10.0.0.2", 5 * Minute}, {Mac(4), "10.0.0.4", 5 * Minute}});
    WriteText("listing.txt", Listing({"10.0.0.1 " + Mac(1), "10.0.0.3 " + Mac(3)}));
    Start();
    QTRY_COMPARE_WITH_TIMEOUT(server_.Calls.size(), 1, 10000);
    QCOMPARE(server_.Calls[0].Summary, QStringLiteral("3 devices found"));
    QVERIFY2(server_.Calls[0].Body.contains(Mac(3)), qPrintable(server_.Calls[0].Body));
    QVERIFY(!server_.Calls[0].Body.contains(Mac(1)));
}

void TNoticesTest::actionsSelectAndMuteTheAddress()
{
    SaveHistoryDaysAgo({{Mac(1), "10.0.0.1"}, {Mac(2), "10.0.0.2"}});
    WriteText("listing.txt", Listing({"10.0.0.1 " + Mac(1), "10.0.0.3 " + Mac(3)}));
    Start();
    QTRY_COMPARE(server_.Calls.size(), 1);
    QCOMPARE(form_->SelectedAddress(), std::string());
    // Id 1 is what the recorder returned for the first notice. The signal goes over the bus, so
    // its effect has to be waited for.
    emit server_.ActionInvoked(1, QStringLiteral("default"));
    QTRY_COMPARE(form_->SelectedAddress(), Mac(3).toStdString());

    emit server_.ActionInvoked(1, QStringLiteral("mute"));
    QTRY_VERIFY(notices_->Muted(Mac(3)));
    QCOMPARE(QSettings(QStringLiteral("Brellion"), QStringLiteral("Brellion")).value("notices/muted").toStringList(),
             QStringList{Mac(3)});
    // A new IP for the third device, which would be told if the address were not muted.
    WriteText("listing.txt", Listing({"10.0.0.4 " + Mac(3)}));
    QSignalSpy sent(notices_, &TNotifier::Sent);
    CheckNow();
    QCOMPARE(sent.size(), 0);
    QCOMPARE(server_.Calls.size(), 1);
}

void TNoticesTest::menuMutesTheSelectedAddress()
{
    SaveHistoryDaysAgo({{Mac(1), "10.0.0.1"}});
    Start();
    auto* menu = Part<QMenu>("pm");
    auto* notify = Part<QAction>("miNotify");
    auto* mute = Part<QAction>("miMute");
    QVERIFY(notify->isChecked());
    // The choice is written to the settings at once, without waiting for the window to close.
    notify->trigger();
    QCOMPARE(QSettings(QStringLiteral("Brellion"), QStringLiteral("Brellion")).value("notices/enabled"),
             QVariant(false));
    QVERIFY(!notices_->Enabled());

    // The menu is never opened here, so its signal is emitted by hand; it brings the mute entry's
    // state and text up to date with the selection.
    emit menu->aboutToShow();
    QVERIFY2(!mute->isEnabled(), "no address is selected");
    auto* list = Part<QListView>("lbMAC");
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    emit menu->aboutToShow();
    QCOMPARE(mute->text(), QStringLiteral("Mute"));
    mute->trigger();
    QVERIFY(notices_->Muted(Mac(1)));
    emit menu->aboutToShow();
    QCOMPARE(mute->text(), QStringLiteral("Unmute"));
    mute->trigger();
    QVERIFY(!notices_->Muted(Mac(1)));

    // The choices outlive the window.
    desktop_.reset();
    // The window is built anew, so its parts have to be looked up again; the pointers above belong
    // to the old one.
    Start();
    QVERIFY(!Part<QAction>("miNotify")->isChecked());
}

void TNoticesTest::withoutABusNoticesAreOffWithOneLine()
{
    // Points at a socket that does not exist in the test's folder, so connecting fails.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            QByteArray("unix:path=") + QFile::encodeName(QDir(Folder()).filePath("no-bus")));
    SaveHistoryDaysAgo({{Mac(1), "10.0.0.1"}});
    WriteText("listing.txt", Listing({"10.0.0.1 " + Mac(1), "10.0.0.2 " + Mac(2)}));
    const QRegularExpression line(QStringLiteral("^Brellion: notices cannot be shown: "));
    // The test fails if this line does not come during the start; after it, failOnWarning makes a
    // second one a failure. Together they pin exactly one line.
    QTest::ignoreMessage(QtWarningMsg, line);
    Start();
    QTest::failOnWarning(line);
    WriteText("listing.txt", Listing({"10.0.0.3 " + Mac(3)}));
    CheckNow();
    // Put back before the comparisons, since a failing one returns at once and would leave later
    // tests without a bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.toLocal8Bit());
    // An error box would be opened from the event loop.
    QCoreApplication::processEvents();
    QCOMPARE(form_->findChildren<QMessageBox*>().size(), 0);
    QCOMPARE(server_.Calls.size(), 0);
}

void TNoticesTest::newsWhileACheckRunsIsCheckedAfterItAndNotTooOften()
{
    Start();
    auto* watch = watch_->findChild<TNeighbourWatch*>();
    constexpr std::chrono::milliseconds distance{1500};
    watch_->SetQuickCheckDistance(distance);
    QVERIFY(watch != nullptr);
    // The check now takes at least half a second, so the request below falls within it.
    WriteText("arp.bat", "#!/bin/sh\nsleep 0.5\ncp listing.txt ArpCache.txt\n");
    // Both spies are attached after Start, so the check made by the start is not counted.
    QSignalSpy started(watch_, &TWatch::CheckStarted);
    QSignalSpy finished(watch_, &TWatch::CheckFinished);
    watch_->CheckNow();
    watch->Request();
    QVERIFY(finished.wait(CheckWait));
    QCOMPARE(finished.size(), 1);
    QVERIFY2(started.size() == 2, "the news waiting for the check runs the moment it ends");
    QVERIFY(finished.wait(CheckWait));

    // The next news waits for the gap after the last check it asked for, then is not lost.
    watch->Request();
    // Two requests within the gap must lead to one check. Halfway, at 750 ms, none has started;
    // the third start follows, and the last wait shows that no fourth comes.
    watch->Request();
    QTest::qWait(static_cast<int>(distance.count() / 2));
    QCOMPARE(started.size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(started.size(), 3, static_cast<int>(distance.count()) + 1000);
    QVERIFY(finished.wait(CheckWait));
    QTest::qWait(300);
    QCOMPARE(started.size(), 3);
}

// A new device's notice waits up to two seconds for a name heard with its first frames, and no
// other notice waits with it; a private address that gives another device's name says so.
void TNoticesTest::newDevicesWaitAMomentForTheirNames()
{
    const TPinnedTime pinned;
    SaveHistoryDaysAgo({{Mac(1), "10.0.0.1"}});
    {
        TStoreBatch batch;
        batch.AutoNames = {{ParseMAC(Mac(9).toStdString()).value(), ENameSource::DHCP, "annas-phone", 1}};
        TDeviceStore().Write(batch);
    }
    WriteText("listing.txt", Listing({"10.0.0.1 " + Mac(1)}));
    WriteText("listener-lines", "");
    WriteText("listener-later",
              ("name " + Mac(2) + " dhcp kitchen-pi\nname " + Mac(4) + " mdns Annas-Phone\n").toStdString());
    Make();
    notices_->SetNameWait(NewDeviceNameWait);
    StartMade();
    WriteText("listing.txt",
              Listing({"10.0.0.11 " + Mac(1), "10.0.0.2 " + Mac(2), "10.0.0.3 " + Mac(3), "10.0.0.4 " + Mac(4)}));
    QElapsedTimer clock;
    clock.start();
    CheckNow();
    QTRY_COMPARE(server_.Calls.size(), 1);
    QCOMPARE(server_.Calls[0].Summary, QStringLiteral("Device changed its IP"));

    WriteText("listener-go", "");
    QTRY_COMPARE_WITH_TIMEOUT(server_.Calls.size(), 3, 1500);
    QVERIFY2(clock.elapsed() < 1900, "the names ended the wait");
    QStringList named{server_.Calls[1].Summary + ": " + server_.Calls[1].Body,
                      server_.Calls[2].Summary + ": " + server_.Calls[2].Body};
    named.sort();
    QCOMPARE(
        named,
        (QStringList{"New device on the network: " + Mac(4) + " (private address) calls itself Annas-Phone, a name " +
                         Mac(9) + " used until 01/01/1970 00:00, IP 10.0.0.4",
                     "New device on the network: kitchen-pi (" + Mac(2) + ", private address), IP 10.0.0.2"}));

    QTRY_COMPARE_WITH_TIMEOUT(server_.Calls.size(), 4, 5000);
    QVERIFY2(clock.elapsed() >= 1900, "the unnamed device waited its two seconds");
    QCOMPARE(server_.Calls[3].Body, Mac(3) + " (private address), IP 10.0.0.3");
}

// A newcomer on a private address giving the DHCP name of a phone the user knows is told as a new
// device, as urgent as one with no name, with the name's last user and time; being told makes it
// neither known nor the phone.
void TNoticesTest::aNewcomerGivingAKnownPhonesNameIsToldAsNew()
{
    const TPinnedTime pinned;
    const QString phone = QStringLiteral("a4-5e-60-00-00-01");
    const QString newcomer = QStringLiteral("0a-1b-2c-3d-4e-5f");
    const std::uint64_t phoneBits = ParseMAC(phone.toStdString()).value();
    const std::uint64_t newcomerBits = ParseMAC(newcomer.toStdString()).value();
    SaveHistoryDaysAgo({{phone, "10.0.0.1"}});
    {
        TDeviceStore store;
        TStoreBatch batch;
        // 31 December 2026, 14:02 UTC.
        batch.AutoNames = {{phoneBits, ENameSource::DHCP, "office-iphone", 1798725720}};
        store.Write(batch);
        const std::pair<std::uint64_t, TDeviceName> known{phoneBits, {"Office phone", "", true}};
        store.SaveNames({&known, 1});
    }
    WriteText("listing.txt", Listing({"10.0.0.1 " + phone}));
    WriteText("listener-lines", ("name " + newcomer + " dhcp office-iphone\n").toStdString());
    Start();
    QTRY_VERIFY(watch_->AutoNames().Of(newcomerBits, ENameSource::DHCP) != nullptr);
    WriteText("listing.txt", Listing({"10.0.0.1 " + phone, "10.0.0.4 " + newcomer, "10.0.0.3 " + Mac(3)}));
    CheckNow();
    QTRY_COMPARE(server_.Calls.size(), 2);

    std::ranges::sort(server_.Calls, {}, &TNotifyCall::Body);
    const TNotifyCall& unnamed = server_.Calls[0];
    const TNotifyCall& told = server_.Calls[1];
    QCOMPARE(unnamed.Body, Mac(3) + " (private address), IP 10.0.0.3");
    QCOMPARE(told.Summary, QStringLiteral("New device on the network"));
    QCOMPARE(told.Body, newcomer + " (private address) calls itself office-iphone, a name " + phone +
                            " used until 31/12/2026 14:02, IP 10.0.0.4");
    QCOMPARE(told.Hints.value("urgency"), unnamed.Hints.value("urgency"));
    QVERIFY(!watch_->Names().IsKnown(newcomer.toStdString()));
    QVERIFY(watch_->Names().IsKnown(phone.toStdString()));
    QCOMPARE(watch_->Links().DeviceOf(newcomerBits), newcomerBits);
}

QTEST_MAIN(TNoticesTest)
#include "notices_test.moc"
