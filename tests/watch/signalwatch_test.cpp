#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "changespy.h"
#include "devicestore.h"
#include "recognitionrules.h"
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
    void aDeviceIsWhatItSays_data();
    void aDeviceIsWhatItSays();
    void newSignalsOfAnotherClassAreAKindChange();
};

namespace {

constexpr std::uint64_t Phone = 0x02005e00000b;
constexpr std::uint64_t Printer = 0x02005e00000c;
constexpr TUnixTime LongAgo = 1'700'000'000;
// A globally administered address, so that no private address's rule weighs in.
constexpr std::uint64_t Device = 0x00005e00000d;
const std::string DeviceText = "00-00-5e-00-00-0d";
constexpr const char* WindowsRequestList = "1,3,6,15,31,33,43,44,46,47,119,121,249,252";

// The watch with the program's own rules.
TWatchSettings WithShippedRules()
{
    TWatchSettings settings;
    TRecognitionRules rules = LoadRecognitionRules({BRELLION_RULES}, {});
    settings.Recognizer = std::make_shared<const TRecognizer>(std::move(rules.Rules));
    return settings;
}

std::string Lines(const std::vector<std::string>& said)
{
    std::string lines;
    for (const std::string& line : said)
        lines += "signal " + DeviceText + " " + line + "\n";
    return lines;
}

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

void TSignalWatchTest::aDeviceIsWhatItSays_data()
{
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<EKind>("kind");
    QTest::addColumn<QString>("system");
    QTest::newRow("an Android phone's DHCP")
        << QStringList{"dhcp-options 1,3,6,15,26,28,51,58,59,43,114,108", "dhcp-vendor android-dhcp-14"} << EKind::Phone
        << "Android 14";
    QTest::newRow("a Windows desktop's DHCP and NetBIOS")
        << QStringList{QStringLiteral("dhcp-options ") + WindowsRequestList, "dhcp-vendor MSFT 5.0",
                       "netbios-suffix 00", "netbios-suffix 20"}
        << EKind::Computer << "Windows";
    QTest::newRow("a printer's services")
        << QStringList{"mdns-service _ipp._tcp", "mdns-model ty=HP LaserJet Pro"} << EKind::Printer << "";
    QTest::newRow("busybox tells its system, not its kind")
        << QStringList{"dhcp-options 1,3,6,12,15,28,42", "dhcp-vendor udhcp 1.36.1"} << EKind::Unknown
        << "embedded Linux (busybox 1.36.1)";
}

// What the listener hears of a device is what it is recognised by, as soon as it is heard.
void TSignalWatchTest::aDeviceIsWhatItSays()
{
    QFETCH(QStringList, said);
    QFETCH(EKind, kind);
    QFETCH(QString, system);
    std::vector<std::string> lines;
    for (const QString& line : said)
        lines.push_back(line.toStdString());
    WriteText("listener-lines", Lines(lines));
    TWatch watch;
    watch.Start(WithShippedRules());
    QTRY_COMPARE_WITH_TIMEOUT(watch.Signals().Of(Device).size(), static_cast<std::size_t>(said.size()), 5000);
    const TRecognition recognised = watch.Recognised(Device);
    QCOMPARE(recognised.Kind, kind);
    QCOMPARE(QString::fromStdString(recognised.System), system);
}

// A printer that now asks DHCP as Windows does turns into another class of kind: one event, journaled
// and then told, from what the whole frame said (its first line alone would make it a phone).
void TSignalWatchTest::newSignalsOfAnotherClassAreAKindChange()
{
    WriteText("listener-lines", Lines({"mdns-service _printer._tcp"}));
    WriteText("listener-later", Lines({"dhcp-vendor android-dhcp-14", "dhcp-vendor MSFT 5.0",
                                       std::string("dhcp-options ") + WindowsRequestList}));
    TWatch watch;
    TChangeSpy signalled(&watch, EDeviceChange::Signals);
    QSignalSpy changed(&watch, &TWatch::KindChanged);
    bool journaledFirst = false;
    connect(&watch, &TWatch::KindChanged, this, [&] {
        const auto events = TDeviceStore(DeviceStoreFileName, TDeviceStore::EAccess::Read).Events();
        journaledFirst = std::ranges::any_of(events, [](const TStoreEvent& event) {
            return event.Kind == EEventKind::KindChanged && event.MAC == Device;
        });
    });
    watch.Start(WithShippedRules());
    QTRY_VERIFY_WITH_TIMEOUT(!signalled.isEmpty(), 5000);
    QCOMPARE(watch.Recognised(Device).Kind, EKind::Printer);

    WriteText("listener-go", "");
    QTRY_VERIFY_WITH_TIMEOUT(changed.size() == 1, 5000);
    QCOMPARE(changed[0][1].value<EKind>(), EKind::Printer);
    QCOMPARE(changed[0][2].value<EKind>(), EKind::Computer);
    QVERIFY(journaledFirst);
    QCOMPARE(watch.Recognised(Device).System, "Windows");
    watch.Flush();
    std::vector<std::string> turns;
    for (const TStoreEvent& event : TDeviceStore(DeviceStoreFileName, TDeviceStore::EAccess::Read).Events())
        if (event.Kind == EEventKind::KindChanged)
            turns.push_back(event.Detail);
    QCOMPARE(turns, std::vector<std::string>{"printer -> computer"});
}

QTEST_GUILESS_MAIN(TSignalWatchTest)
#include "signalwatch_test.moc"
