#include <QTest>
#include <string>
#include <vector>

#include "changespy.h"
#include "devicestore.h"
#include "testfolder.h"
#include "watch.h"

using namespace brellion;

namespace brellion {

inline char* toString(const TSignal& signal)
{
    return QTest::toString(QString::fromStdString(std::string(SignalName(signal.Kind)) + " " + signal.Value));
}

}  // namespace brellion

// What devices say of what they are, as a stand-in listener tells it: the program's folder holds a
// script in place of brellion-listen that prints listener-lines from the working folder.
class TSignalWatchTest final : public QObject, protected TTestFolder {
    Q_OBJECT

private slots:
    void init() { MakeFolder(); }
    void cleanup() { RemoveFolder(); }

    void keepsHeardSignalsInTheStore();
    void aSignalHeardAgainIsRefreshedAtTheFlushUnlessReplaced();
};

namespace {

constexpr std::uint64_t Phone = 0x02005e00000b;
constexpr std::uint64_t Printer = 0x02005e00000c;
constexpr TUnixTime LongAgo = 1'700'000'000;

}  // namespace

// Signals reach the store within moments, where `brellion --signals` reads them; of a single kind
// the newest stays, of a multi-valued one all, and the window is told.
void TSignalWatchTest::keepsHeardSignalsInTheStore()
{
    WriteText("listener-lines",
              "signal 02-00-5e-00-00-0b dhcp-vendor android-dhcp-13\n"
              "signal 02-00-5e-00-00-0b mdns-service _googlecast._tcp\n"
              "signal 02-00-5e-00-00-0b dhcp-vendor android-dhcp-14\n"
              "signal 02-00-5e-00-00-0b mdns-service _spotify-connect._tcp\n"
              "signal 02-00-5e-00-00-0b dhcp-colour blue\n"
              "signal 02-00-5e-00-00-0c netbios-suffix 20\n");
    TWatch watch;
    TChangeSpy changed(&watch, EDeviceChange::Signals);
    watch.Start();
    const TDeviceSignals phone{{ESignal::DhcpVendorClass, "android-dhcp-14"},
                               {ESignal::MdnsService, "_googlecast._tcp"},
                               {ESignal::MdnsService, "_spotify-connect._tcp"}};
    QTRY_VERIFY_WITH_TIMEOUT(!watch.Signals().Of(Printer).empty(), 5000);
    QCOMPARE(watch.Signals().Of(Phone), phone);
    QTRY_VERIFY(!changed.isEmpty());

    const TDeviceStore store(DeviceStoreFileName, TDeviceStore::EAccess::Read);
    QTRY_COMPARE(store.Signals(Printer), (TDeviceSignals{{ESignal::NetbiosSuffix, "20"}}));
    QCOMPARE(store.Signals(Phone), phone);
    for (const THeardSignal& heard : store.HeardSignals())
        QVERIFY(heard.HeardAt > LongAgo);
}

// The store's signals are the watch's from the start; one heard again gets its new time with the
// flush, but not when a newer value replaced it meanwhile, which would bring the old one back.
void TSignalWatchTest::aSignalHeardAgainIsRefreshedAtTheFlushUnlessReplaced()
{
    {
        TDeviceStore store;
        TStoreBatch batch;
        batch.Signals = {{Phone, {ESignal::MdnsService, "_airplay._tcp"}, LongAgo},
                         {Printer, {ESignal::DhcpVendorClass, "udhcp 1.35.0"}, LongAgo}};
        store.Write(batch);
    }
    WriteText("listener-lines",
              "signal 02-00-5e-00-00-0b mdns-service _airplay._tcp\n"
              "signal 02-00-5e-00-00-0c dhcp-vendor udhcp 1.35.0\n"
              "signal 02-00-5e-00-00-0c dhcp-vendor MSFT 5.0\n");
    TWatch watch;
    watch.Start();
    QTRY_VERIFY_WITH_TIMEOUT(watch.Signals().Holds(Printer, {ESignal::DhcpVendorClass, "MSFT 5.0"}), 5000);
    QVERIFY(watch.Signals().Holds(Phone, {ESignal::MdnsService, "_airplay._tcp"}));
    watch.Flush();

    const TDeviceStore store(DeviceStoreFileName, TDeviceStore::EAccess::Read);
    const std::vector<THeardSignal> heard = store.HeardSignals();
    QCOMPARE(heard.size(), std::size_t{2});
    QCOMPARE(heard[0].Signal, (TSignal{ESignal::MdnsService, "_airplay._tcp"}));
    QVERIFY(heard[0].HeardAt > LongAgo);
    QCOMPARE(heard[1].Signal, (TSignal{ESignal::DhcpVendorClass, "MSFT 5.0"}));
}

QTEST_GUILESS_MAIN(TSignalWatchTest)
#include "signalwatch_test.moc"
