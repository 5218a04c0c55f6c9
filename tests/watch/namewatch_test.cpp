#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <mutex>
#include <string>
#include <vector>

#include "changespy.h"
#include "datafile.h"
#include "datetime.h"
#include "devicestore.h"
#include "macaddress.h"
#include "testfolder.h"
#include "watch.h"

using namespace brellion;

// The names devices give themselves, as a stand-in listener tells them and a stand-in resolver
// answers: the program's folder holds a script in place of brellion-listen that prints
// listener-lines from the working folder.
class TNameWatchTest final : public QObject, protected TTestFolder {
    Q_OBJECT

private slots:
    void init() { MakeFolder(); }
    void cleanup() { RemoveFolder(); }

    void keepsHeardNamesInTheStore();
    void aStreamOfNamesIsWrittenAsItGoes();
    void asksTheResolverOnlyAboutDevicesWithoutNames();
};

namespace {

// The lookups a stand-in resolver was asked for, from the lookup threads.
struct TAsked {
    std::mutex Lock;
    std::vector<std::uint32_t> IPs;
};

std::string ListingOf(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::string text = "\nInterface: 198.51.100.1 --- 0x2\n  Internet Address      Physical Address      Type\n";
    for (const auto& [ip, mac] : pairs)
        text += "  " + ip + std::string(22 - ip.size(), ' ') + mac + "     dynamic\n";
    return text;
}

}  // namespace

// A name reaches the store within moments, where `brellion --devices` reads it; the same name heard
// again is no news, and the better source shows.
void TNameWatchTest::keepsHeardNamesInTheStore()
{
    WriteText("listener-lines",
              "name 02-00-5e-00-00-0b netbios KITCHEN\n"
              "name 02-00-5e-00-00-0b dhcp kitchen-pi\n"
              "name 02-00-5e-00-00-0b dhcp kitchen-pi\n"
              "name 02-00-5e-00-00-0c mdns printer\n");
    TWatch watch;
    TChangeSpy changed(&watch, EDeviceChange::AutoNames);
    watch.Start();
    QTRY_VERIFY_WITH_TIMEOUT(watch.AutoNames().Best(0x02005e00000c) != nullptr, 5000);
    QCOMPARE(watch.AutoNames().Best(0x02005e00000b)->Name, "kitchen-pi");
    QTRY_COMPARE(changed.size(), 1);

    const TDeviceStore store(DeviceStoreFileName, TDeviceStore::EAccess::Read);
    QTRY_COMPARE(store.AutoNames().size(), std::size_t{3});
    QCOMPARE(store.AutoNames()[0].Name, "kitchen-pi");
    QVERIFY(store.AutoNames()[0].HeardAt > 0);
    QTest::qWait(300);
    QCOMPARE(changed.size(), 1);
}

// A device renaming itself every few milliseconds for 2 s has its name in the store, and the
// window told, within moments of the first name, not once the stream ends: the commit is a
// deadline that no later name puts off.
void TNameWatchTest::aStreamOfNamesIsWrittenAsItGoes()
{
    WriteText("listener-lines", "");
    WriteText("listener-stream",
              "i=0\n"
              "while [ $i -lt 400 ]; do\n"
              "    echo \"name 02-00-5e-00-00-0b dhcp pi-$i\"\n"
              "    i=$((i + 1))\n"
              "    sleep 0.005\n"
              "done\n");
    TWatch watch;
    TChangeSpy changed(&watch, EDeviceChange::AutoNames);
    watch.Start();
    QTRY_VERIFY_WITH_TIMEOUT(watch.AutoNames().Best(0x02005e00000b) != nullptr, 5000);
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    const TDeviceStore store(DeviceStoreFileName, TDeviceStore::EAccess::Read);
    QVERIFY(QTest::qWaitFor([&] { return !store.AutoNames().empty() && !changed.isEmpty(); }, 5000));
    const qint64 written = sinceFirst.elapsed();
    QVERIFY2(written < 500, qPrintable(QStringLiteral("written %1 ms after the first name").arg(written)));
    // The stream still runs.
    QVERIFY(watch.AutoNames().Best(0x02005e00000b)->Name != "pi-399");
    QTRY_COMPARE_WITH_TIMEOUT(store.AutoNames().at(0).Name, std::string("pi-399"), 10000);
}

// Listed devices that named themselves nowhere are looked up once a day, a user's name aside; an
// answer is kept as the resolver's name, and a device's own name is not looked up at all.
void TNameWatchTest::asksTheResolverOnlyAboutDevicesWithoutNames()
{
    WriteText("listener-lines", "");
    WriteText("listing.txt", ListingOf({{"198.51.100.11", "02-00-5e-00-00-0b"},
                                        {"198.51.100.12", "02-00-5e-00-00-0c"},
                                        {"198.51.100.13", "02-00-5e-00-00-0d"},
                                        {"198.51.100.14", "02-00-5e-00-00-0e"}}));
    {
        TDeviceStore store;
        store.SaveNames(std::vector<std::pair<std::uint64_t, TDeviceName>>{{0x02005e00000d, {"Router", "", false}}});
        TStoreBatch batch;
        batch.AutoNames = {{0x02005e00000c, ENameSource::DHCP, "printer", 1}};
        store.Write(batch);
    }
    auto asked = std::make_shared<TAsked>();
    TWatch watch;
    watch.SetNameLookup([asked](std::uint32_t ip) -> std::string {
        const std::lock_guard lock(asked->Lock);
        asked->IPs.push_back(ip);
        return ip == 0xc633640b ? "phone\x07.lan" : "";
    });
    QSignalSpy finished(&watch, &TWatch::CheckFinished);
    watch.Start();
    QTRY_VERIFY_WITH_TIMEOUT(watch.AutoNames().Best(0x02005e00000b) != nullptr, 5000);
    QCOMPARE(watch.AutoNames().Best(0x02005e00000b)->Name, "phone.lan");
    QCOMPARE(watch.AutoNames().Best(0x02005e00000b)->Source, ENameSource::DNS);
    watch.CheckNow();
    QTRY_COMPARE(finished.size(), 2);
    QTest::qWait(200);
    {
        const std::lock_guard lock(asked->Lock);
        std::ranges::sort(asked->IPs);
        QCOMPARE(asked->IPs, (std::vector<std::uint32_t>{0xc633640b, 0xc633640e}));
    }
    QTRY_COMPARE(TDeviceStore(DeviceStoreFileName, TDeviceStore::EAccess::Read).AutoNames().size(), std::size_t{2});
}

QTEST_GUILESS_MAIN(TNameWatchTest)
#include "namewatch_test.moc"
