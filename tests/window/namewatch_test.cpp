#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "devicestore.h"
#include "macaddress.h"
#include "testfolder.h"
#include "watch.h"

using namespace brellion;

// The watch over the names a stand-in listener tells and a stand-in resolver answers: the
// program's folder holds a script in place of brellion-listen that prints listener-lines from the
// working folder.
class TNameWatchTest final : public QObject, protected TTestFolder {
    Q_OBJECT

private slots:
    void init() { MakeFolder(); }
    void cleanup() { RemoveFolder(); }

    void keepsNamesInTheStore();
};

namespace {

// The names another reader of the store finds, as `brellion --devices` reads them, sorted.
std::vector<std::string> StoredNames()
{
    std::vector<std::string> names;
    for (const THeardName& name : TDeviceStore(DeviceStoreFileName, TDeviceStore::EAccess::Read).AutoNames())
        names.push_back(FormatMAC(name.MAC) + " " + std::string(NameSourceText(name.Source)) + " " + name.Name);
    std::ranges::sort(names);
    return names;
}

}  // namespace

// What the listener hears and what the resolver answers for a listed device that named itself
// nowhere reach the store, not only the watch.
void TNameWatchTest::keepsNamesInTheStore()
{
    WriteText("listing.txt",
              "\nInterface: 198.51.100.1 --- 0x2\n  Internet Address      Physical Address      Type\n"
              "  198.51.100.30         02-00-5e-00-00-0e     dynamic\n");
    WriteText("listener-lines",
              "name 02-00-5e-00-00-0b dhcp kitchen-pi\n"
              "name 02-00-5e-00-00-0c mdns printer-c\n"
              "name 02-00-5e-00-00-0d netbios NAS-D\n");
    constexpr std::uint32_t NasE = 198u << 24 | 51u << 16 | 100u << 8 | 30u;
    TWatch watch;
    watch.SetNameLookup([](std::uint32_t ip) { return ip == NasE ? std::string("nas-e") : std::string(); });
    QSignalSpy failed(&watch, &TWatch::Failed);
    watch.Start();
    const std::vector<std::string> expected{"02-00-5e-00-00-0b dhcp kitchen-pi", "02-00-5e-00-00-0c mdns printer-c",
                                            "02-00-5e-00-00-0d netbios NAS-D", "02-00-5e-00-00-0e dns nas-e"};
    QTRY_COMPARE_WITH_TIMEOUT(StoredNames(), expected, 5000);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.isEmpty() ? QString() : failed.first().at(0).toString()));
    QCOMPARE(watch.AutoNames().Devices(), std::size_t{4});
}

QTEST_GUILESS_MAIN(TNameWatchTest)
#include "namewatch_test.moc"
