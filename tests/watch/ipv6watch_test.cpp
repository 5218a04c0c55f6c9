#include "ipv6watch.h"

#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "changespy.h"
#include "datafile.h"
#include "datetime.h"
#include "devicestore.h"
#include "ipv6.h"
#include "noticeplan.h"
#include "presencewatch.h"
#include "storewriter.h"
#include "testfolder.h"
#include "watch.h"

using namespace brellion;

Q_DECLARE_METATYPE(std::vector<brellion::TIPv6Change>)

// The watch over what a stand-in listener says of IPv6 neighbours: the program's folder holds a
// script in place of brellion-listen that prints listener-lines from the working folder.
class TIPv6WatchTest final : public QObject, protected TTestFolder {
    Q_OBJECT

private slots:
    void init() { MakeFolder(); }
    void cleanup() { RemoveFolder(); }

    void keepsAddressesAndTellsWhatIsNews();
    void aDeviceChangingItsAddressesStaysBoundedAndQuiet();
    void tellsAContestedProbeAsAConflict_data();
    void tellsAContestedProbeAsAConflict();
    void takesARoutersListingWrittenDuringTheCheck_data();
    void takesARoutersListingWrittenDuringTheCheck();
    void rationsTheKernelsNewDevices_data();
    void rationsTheKernelsNewDevices();
};

namespace {

constexpr std::uint64_t Known = 0x02005e000001;
constexpr std::uint64_t Phone = 0x02005e00000b;

std::string Line(const TIPv6Change& change)
{
    constexpr const char* Kinds[] = {"new device", "conflict", "new router"};
    return std::string(Kinds[static_cast<int>(change.Kind)]) + " " + change.MAC + " " + change.IP +
           (change.Other.empty() ? "" : " " + change.Other);
}

}  // namespace

// A device the history holds is no news by its IPv6; one seen only by IPv6 is, once; a probe for
// an address another device uses is a conflict, but for a link-local one, which other links may
// use too; the first router is no news, a second one is.
// New addresses reach the store at once, the events with them.
void TIPv6WatchTest::keepsAddressesAndTellsWhatIsNews()
{
    qRegisterMetaType<std::vector<TIPv6Change>>();
    TMACList history;
    history.Add("02-00-5e-00-00-01", {IPText("198.51.100.1"), Now() - 1});
    TDataFile().SaveData(history);
    WriteText("listing.txt",
              "\nInterface: 198.51.100.1 --- 0x2\n  Internet Address      Physical Address      Type\n"
              "  198.51.100.1          02-00-5e-00-00-01     dynamic\n");
    WriteText("listener-lines",
              "new6 fe80::1 02-00-5e-00-00-01\n"
              "new6 fe80::b 02-00-5e-00-00-0b\n"
              "new6 2001:db8::b 02-00-5e-00-00-0b\n"
              "seen6 2001:db8::b 02-00-5e-00-00-0b\n"
              "router6 fe80::fe 02-00-5e-00-00-fe\n"
              "tentative6 2001:db8::b 02-00-5e-00-00-0c\n"
              "tentative6 2001:db8::b 02-00-5e-00-00-0c\n"
              "tentative6 fe80::b 02-00-5e-00-00-0c\n"
              "router6 fe80::c 02-00-5e-00-00-0c\n"
              "router6 fe80::c 02-00-5e-00-00-0c\n");
    TWatch watch;
    QSignalSpy news(&watch, &TWatch::IPv6News);
    TChangeSpy changed(&watch, EDeviceChange::IPv6);
    QSignalSpy failed(&watch, &TWatch::Failed);
    watch.Start();
    QTRY_VERIFY_WITH_TIMEOUT(watch.Neighbours6().Knows(0x02005e00000c), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), 2000);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.isEmpty() ? QString() : failed.first().at(0).toString()));

    std::vector<std::string> told;
    for (const QList<QVariant>& signal : news)
        for (const TIPv6Change& change : signal.at(0).value<std::vector<TIPv6Change>>())
            told.push_back(Line(change));
    const std::vector<std::string> expected{
        "new device 02-00-5e-00-00-0b fe80::b", "new device 02-00-5e-00-00-fe fe80::fe",
        "conflict 02-00-5e-00-00-0c 2001:db8::b 02-00-5e-00-00-0b", "new device 02-00-5e-00-00-0c fe80::c",
        "new router 02-00-5e-00-00-0c fe80::c"};
    QCOMPARE(told, expected);
    QCOMPARE(watch.Neighbours6().Of(Phone).size(), std::size_t{2});
    QVERIFY(watch.Neighbours6().Knows(Known));

    // Another reader sees what the watch wrote, as `brellion --devices` does.
    const TDeviceStore store(DeviceStoreFileName, TDeviceStore::EAccess::Read);
    std::vector<std::string> stored;
    for (const TStoredAddress6& address : store.Addresses6())
        stored.push_back(FormatIPv6(address.IP) + (address.Router ? " router" : ""));
    std::ranges::sort(stored);
    QCOMPARE(stored,
             (std::vector<std::string>{"2001:db8::b", "fe80::1", "fe80::b", "fe80::c router", "fe80::fe router"}));
    std::vector<std::string> events;
    for (const TStoreEvent& event : store.Events())
        if (!event.IP.empty() && event.IP.find(':') != std::string::npos)
            events.push_back(std::to_string(static_cast<int>(event.Kind)) + " " + event.IP);
    QCOMPARE(events, (std::vector<std::string>{"1 fe80::b", "1 fe80::fe", "6 2001:db8::b", "1 fe80::c", "8 fe80::c"}));
}

// A device that takes a new address again and again, as with temporary addresses: told once as
// new, never again, and kept with at most 64 addresses in the store.
void TIPv6WatchTest::aDeviceChangingItsAddressesStaysBoundedAndQuiet()
{
    qRegisterMetaType<std::vector<TIPv6Change>>();
    std::string lines;
    for (int i = 1; i <= 100; ++i)
        lines += "new6 2001:db8::" + std::to_string(1000 + i) + ":" + std::to_string(i) + " 02-00-5e-00-00-0b\n";
    WriteText("listener-lines", lines);
    TWatch watch;
    QSignalSpy news(&watch, &TWatch::IPv6News);
    TChangeSpy changed(&watch, EDeviceChange::IPv6);
    watch.Start();
    QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(TDeviceStore(DeviceStoreFileName, TDeviceStore::EAccess::Read).Addresses6().size(),
                              TNeighbours6::MaxPerDevice, 5000);
    std::size_t told = 0;
    for (const QList<QVariant>& signal : news)
        told += signal.at(0).value<std::vector<TIPv6Change>>().size();
    QCOMPARE(told, std::size_t{1});
    QCOMPARE(watch.Neighbours6().Of(Phone).size(), TNeighbours6::MaxPerDevice);
}

void TIPv6WatchTest::tellsAContestedProbeAsAConflict_data()
{
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<bool>("held");
    // The listener tells the prober's pair once its wait passed undefended.
    QTest::newRow("undefended") << "tentative6 2001:db8::b 02-00-5e-00-00-0c\nnew6 2001:db8::b 02-00-5e-00-00-0c\n"
                                << QStringList{"new device 02-00-5e-00-00-0c 2001:db8::b"} << true;
    QTest::newRow("defended by a device not known before")
        << "tentative6 2001:db8::b 02-00-5e-00-00-0c\nnew6 2001:db8::b 02-00-5e-00-00-0b\n"
        << QStringList{"conflict 02-00-5e-00-00-0c 2001:db8::b 02-00-5e-00-00-0b",
                       "new device 02-00-5e-00-00-0b 2001:db8::b"}
        << false;
    QTest::newRow("a second prober")
        << "tentative6 2001:db8::b 02-00-5e-00-00-0b\ntentative6 2001:db8::b 02-00-5e-00-00-0c\n"
        << QStringList{"conflict 02-00-5e-00-00-0c 2001:db8::b 02-00-5e-00-00-0b"} << false;
    // Told once, as the newcomer to the address the prober took.
    QTest::newRow("taken by the prober, then seen from another device")
        << "tentative6 2001:db8::b 02-00-5e-00-00-0c\nnew6 2001:db8::b 02-00-5e-00-00-0c\n"
           "new6 2001:db8::b 02-00-5e-00-00-0b\n"
        << QStringList{"new device 02-00-5e-00-00-0c 2001:db8::b", "new device 02-00-5e-00-00-0b 2001:db8::b",
                       "conflict 02-00-5e-00-00-0b 2001:db8::b 02-00-5e-00-00-0c"}
        << true;
    QTest::newRow("the prober's own advertisement")
        << "tentative6 2001:db8::b 02-00-5e-00-00-0c\nseen6 2001:db8::b 02-00-5e-00-00-0c\n"
        << QStringList{"new device 02-00-5e-00-00-0c 2001:db8::b"} << true;
}

// A probe answered by another device, or met by a second prober, within its wait is a conflict
// though the probed address was never held.
void TIPv6WatchTest::tellsAContestedProbeAsAConflict()
{
    QFETCH(QString, lines);
    QFETCH(QStringList, told);
    QFETCH(bool, held);
    qRegisterMetaType<std::vector<TIPv6Change>>();
    // The last line tells when the others were taken.
    WriteText("listener-lines", lines.toStdString() + "new6 fe80::1 02-00-5e-00-00-01\n");
    TWatch watch;
    QSignalSpy news(&watch, &TWatch::IPv6News);
    watch.Start();
    QTRY_VERIFY_WITH_TIMEOUT(watch.Neighbours6().Knows(Known), 5000);
    QStringList heard;
    for (const QList<QVariant>& signal : news)
        for (const TIPv6Change& change : signal.at(0).value<std::vector<TIPv6Change>>())
            if (change.IP != "fe80::1")
                heard << QString::fromStdString(Line(change));
    QCOMPARE(heard, told);
    const auto addresses = watch.Neighbours6().Of(0x02005e00000c);
    QCOMPARE(std::ranges::any_of(addresses, [](const TStoredAddress6& a) { return FormatIPv6(a.IP) == "2001:db8::b"; }),
             held);
}

void TIPv6WatchTest::takesARoutersListingWrittenDuringTheCheck_data()
{
    QTest::addColumn<bool>("written");
    QTest::newRow("written by the script") << true;
    QTest::newRow("left from a minute ago") << false;
}

// The router's IPv6 neighbours that a capture script lists beside ArpCache.txt reach the watch when
// the script wrote them during the check; a listing it no longer writes is not taken again.
void TIPv6WatchTest::takesARoutersListingWrittenDuringTheCheck()
{
    QFETCH(bool, written);
    constexpr std::uint64_t Router = 0x02005e000009;
    constexpr std::uint64_t Tablet = 0x02005e000019;
    WriteText("listing6.txt", "2001:db8::9 02-00-5e-00-00-09\nfe80::1:9 02:00:5E:00:00:19\n");
    if (written) {
        WriteText("arp.bat", "#!/bin/sh\ncp listing.txt ArpCache.txt && cp listing6.txt NeighCache6.txt\n");
    } else {
        WriteText("NeighCache6.txt", "2001:db8::9 02-00-5e-00-00-09\nfe80::1:9 02:00:5E:00:00:19\n");
        std::filesystem::last_write_time("NeighCache6.txt",
                                         std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1));
    }
    TWatch watch;
    QSignalSpy finished(&watch, &TWatch::CheckFinished);
    QSignalSpy failed(&watch, &TWatch::Failed);
    watch.Start();
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 5000);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.isEmpty() ? QString() : failed.first().at(0).toString()));
    QCOMPARE(watch.Neighbours6().Knows(Router), written);
    QCOMPARE(watch.Neighbours6().Knows(Tablet), written);
    if (written)
        QCOMPARE(FormatIPv6(watch.Neighbours6().Of(Tablet).at(0).IP), std::string("fe80::1:9"));
}

void TIPv6WatchTest::rationsTheKernelsNewDevices_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<int>("heardBefore");
    QTest::addColumn<int>("heardAfter");
    QTest::addColumn<int>("kernel");
    QTest::addColumn<bool>("confirmedAgain");
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("devices");
    // 20 s of 5,000 router advertisements a second from random cards fill the kernel's table: on a
    // host it stops at gc_thresh3, but a namespace's table ignores that limit, so a test network of
    // namespaces holds all 100,000. The listener's news (the bucket's worth) come before or after
    // the first check that reads the table: either way the two together add one bucket.
    QTest::newRow("no listener: a flood of rows never confirmed again")
        << false << 0 << 0 << 100000 << false << 0 << 1024;
    QTest::newRow("no listener: a big network confirmed again") << false << 0 << 0 << 5000 << true << 0 << 5000;
    QTest::newRow("a router's listing as it is") << false << 0 << 0 << 0 << false << 5000 << 5000;
    QTest::newRow("the listener's news first") << true << 1024 << 0 << 100000 << false << 0 << 1024;
    QTest::newRow("the listener's news after the table's flood") << true << 0 << 1024 << 100000 << false << 0 << 1024;
    QTest::newRow("a listener that ended left its news to the bucket")
        << false << 1024 << 0 << 100000 << false << 0 << 1024;
    QTest::newRow("listening: a big network confirmed again") << true << 0 << 0 << 5000 << true << 0 << 5000;
}

// A kernel's row of a device not yet known comes in as the listener's senders do: at most the bucket
// of rows read once, past it those the kernel confirmed again; a router's listing is taken as it is.
void TIPv6WatchTest::rationsTheKernelsNewDevices()
{
    QFETCH(bool, listening);
    QFETCH(int, heardBefore);
    QFETCH(int, heardAfter);
    QFETCH(int, kernel);
    QFETCH(bool, confirmedAgain);
    QFETCH(int, listed);
    QFETCH(int, devices);
    qRegisterMetaType<std::vector<TIPv6Change>>();
    TStoreWriter writer;
    TPresenceWatch presence(writer);
    TIPv6Watch watch(writer, presence, [](std::uint64_t) { return false; });
    QSignalSpy news(&watch, &TIPv6Watch::News);
    const auto Device = [](int n) {
        const auto mac = 0x025e00000000 + static_cast<std::uint64_t>(n);
        TIPv6 ip{0xfe, 0x80};
        for (int i = 0; i < 6; ++i)
            ip[10 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(mac >> (40 - 8 * i));
        return std::pair{mac, ip};
    };
    constexpr TUnixTime Start = 1'700'000'000;
    const auto hear = [&](int count, TUnixTime now) {
        for (int n = 0; n < count; ++n)
            watch.Heard({THeard6::EKind::Sighting, Device(1'000'000 + n).second, Device(1'000'000 + n).first}, now);
    };
    presence.SetListening(true);
    hear(heardBefore, Start);
    presence.SetListening(listening);
    std::vector<TConfirmedNeighbour6> listing;
    for (int n = 0; n < listed; ++n)
        listing.push_back({Device(n).second, Device(n).first, Start});
    for (int check = 0; check < 3; ++check) {
        const TUnixTime now = Start + check * 60;
        std::vector<TConfirmedNeighbour6> rows;
        for (int n = 0; n < kernel; ++n)
            rows.push_back({Device(n).second, Device(n).first, confirmedAgain ? now : Start - 60});
        watch.Checked(rows, check == 0 ? listing : std::vector<TConfirmedNeighbour6>{}, now);
        if (check == 0)
            hear(heardAfter, now + 1);
    }
    QCOMPARE(watch.Neighbours().Devices().size(), static_cast<std::size_t>(devices));
    std::size_t told = 0;
    for (const QList<QVariant>& signal : news)
        told += signal.at(0).value<std::vector<TIPv6Change>>().size();
    QCOMPARE(told, watch.Neighbours().Devices().size());
}

QTEST_GUILESS_MAIN(TIPv6WatchTest)
#include "ipv6watch_test.moc"
