#include "mqttfeed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <memory>
#include <set>
#include <sys/prctl.h>
#include <sys/stat.h>

#include "macaddress.h"
#include "mqttbroker.h"
#include "services.h"
#include "testfolder.h"
#include "watch.h"

using namespace brellion;

namespace {

constexpr int Wait = 10000;
const std::string Printer = "02-00-00-00-00-01";
const std::string Laptop = "02-00-00-00-00-02";
const std::string EventTopic = "brellion/lab_1/event";

std::string Rows(const std::vector<std::string>& macs)
{
    std::string rows;
    for (std::size_t i = 0; i < macs.size(); ++i)
        rows += ListingRow("198.51.100." + std::to_string(i + 1), macs[i]) + "\n";
    return rows;
}

std::string MACOf(int i)
{
    char mac[18];
    std::snprintf(mac, sizeof mac, "02-00-00-00-01-%02x", i);
    return mac;
}

QJsonObject Json(const TMQTTMessage& message)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(message.Payload)).object();
}

std::vector<TMQTTMessage> On(const std::vector<TMQTTMessage>& messages, const std::string& topic)
{
    std::vector<TMQTTMessage> found;
    std::ranges::copy_if(messages, std::back_inserter(found), [&](const TMQTTMessage& m) { return m.Topic == topic; });
    return found;
}

// The new devices among the events, by MAC.
std::vector<std::string> NewDevices(const std::vector<TMQTTMessage>& messages)
{
    std::vector<std::string> macs;
    for (const TMQTTMessage& message : On(messages, EventTopic))
        if (Json(message)["kind"].toString() == "new_device")
            macs.push_back(Json(message)["mac"].toString().toStdString());
    return macs;
}

// The new devices of the folder's journal, in its order.
std::vector<std::string> JournalNewDevices()
{
    std::vector<std::string> macs;
    for (const TStoreEvent& event : TDeviceStore(DeviceStoreFileName, TDeviceStore::EAccess::Read).Events())
        if (event.Kind == EEventKind::NewDevice)
            macs.push_back(FormatMAC(event.MAC));
    return macs;
}

// Each MAC once, where it first came.
std::vector<std::string> FirstHeard(const std::vector<std::string>& macs)
{
    std::vector<std::string> first;
    std::set<std::string> seen;
    for (const std::string& mac : macs)
        if (seen.insert(mac).second)
            first.push_back(mac);
    return first;
}

// The program's start-up as a process of its own in the current folder, checking when told; it is
// only ever killed, as by a crash or the OOM killer.
class TCollectorProcess final {
public:
    explicit TCollectorProcess(const QString& url)
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process_.start(QStringLiteral(MQTT_COLLECTOR), {url});
    }
    ~TCollectorProcess() { Kill(); }
    TCollectorProcess(const TCollectorProcess&) = delete;
    TCollectorProcess& operator=(const TCollectorProcess&) = delete;

    bool Running() const { return process_.state() == QProcess::Running; }
    void Check() { process_.write("check\n"); }
    void Kill()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.kill();
        process_.waitForFinished();
    }

private:
    QProcess process_;
};

}  // namespace

// The feed between a real watch over a folder of its own and a real mosquitto, read by subscribers
// of the test's own.
class TMQTTFeedTest final : public QObject, protected TTestFolder {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void eventsArriveAsJsonAndStatesStayRetained();
    void brokerRestartLosesNoEvent();
    void collectorKilledInAnOutageLosesNoEvent_data();
    void collectorKilledInAnOutageLosesNoEvent();
    void eventsPastTheCapAreDroppedAndToldOnce();
    void journalPastTheCapAfterAnOutageSendsTheNewest();
    void credentialsAreGivenToTheBroker_data();
    void credentialsAreGivenToTheBroker();
    void tlsTrustsOnlyItsAuthority();
    void refusedSettingsAreToldAndNothingRuns_data();
    void refusedSettingsAreToldAndNothingRuns();

private:
    void StartWatch(const std::string& listing);
    void Check();
    std::unique_ptr<TMQTTFeed> Feed(const TMQTTBroker& broker);

    std::unique_ptr<TWatch> watch_;
};

void TMQTTFeedTest::init()
{
    MakeFolder();
    watch_ = std::make_unique<TWatch>();
}

void TMQTTFeedTest::cleanup()
{
    watch_.reset();
    RemoveFolder();
}

void TMQTTFeedTest::StartWatch(const std::string& listing)
{
    WriteText("listing.txt", listing);
    QSignalSpy finished(watch_.get(), &TWatch::CheckFinished);
    watch_->Start();
    QVERIFY(finished.wait(Wait));
}

void TMQTTFeedTest::Check()
{
    QSignalSpy finished(watch_.get(), &TWatch::CheckFinished);
    watch_->CheckNow();
    QVERIFY(finished.wait(Wait));
}

std::unique_ptr<TMQTTFeed> TMQTTFeedTest::Feed(const TMQTTBroker& broker)
{
    auto feed = std::make_unique<TMQTTFeed>(*watch_, TMQTTFeedOptions{broker.URL(), {}, QStringLiteral("lab/1"), {}});
    return feed;
}

void TMQTTFeedTest::eventsArriveAsJsonAndStatesStayRetained()
{
    TMQTTBroker broker;
    TMQTTSubscriber early(broker.Port(), {"brellion/#", "homeassistant/#"});
    QTRY_COMPARE_WITH_TIMEOUT(early.Subscribed(), 2, Wait);
    const auto feed = Feed(broker);
    QSignalSpy failed(watch_.get(), &TWatch::Failed);
    StartWatch(Rows({Printer, Laptop}));
    QTRY_VERIFY_WITH_TIMEOUT(feed->Connected(), Wait);

    QTRY_COMPARE_WITH_TIMEOUT(NewDevices(early.Messages()).size(), 2u, Wait);
    const auto events = On(early.Messages(), EventTopic);
    const QJsonObject first = Json(events.front());
    QCOMPARE(first["mac"].toString().toStdString(), Printer);
    QCOMPARE(first["ip"].toString(), QStringLiteral("198.51.100.1"));
    QCOMPARE(first["site"].toString(), QStringLiteral("lab/1"));
    QVERIFY2(QDateTime::fromString(first["time"].toString(), Qt::ISODate).isValid() &&
                 first["time"].toString().endsWith('Z'),
             qPrintable(first["time"].toString()));
    QVERIFY(first.contains("detail") && first.contains("maker") && first.contains("name"));
    QVERIFY(!events.front().Retained);

    // The printer is known and its owner wants to hear of it: Home Assistant tracks it.
    watch_->SetDeviceName(Printer, {"Printer", "", true});
    watch_->SetPresenceWish(0x020000000001, std::nullopt, true);
    const std::string config = "homeassistant/device_tracker/brellion_lab_1_020000000001/config";
    QTRY_VERIFY_WITH_TIMEOUT(On(early.Messages(), config).size() == 1, Wait);
    TMQTTSubscriber late(broker.Port(), {"brellion/#", "homeassistant/#"});
    QTRY_VERIFY_WITH_TIMEOUT(On(late.Messages(), config).size() == 1, Wait);
    const auto seen = late.Messages();
    for (const std::string& mac : {Printer, Laptop}) {
        const auto state = On(seen, "brellion/lab_1/device/" + mac + "/state");
        QCOMPARE(state.size(), 1u);
        QCOMPARE(state.front().Payload, std::string("here"));
        QVERIFY(state.front().Retained);
    }
    const auto tracker = On(seen, "brellion/lab_1/device/" + Printer + "/tracker");
    QCOMPARE(tracker.size(), 1u);
    QCOMPARE(tracker.front().Payload, std::string("home"));
    QVERIFY(On(seen, "brellion/lab_1/device/" + Laptop + "/tracker").empty());
    const QJsonObject discovery = Json(On(seen, config).front());
    QVERIFY(On(seen, config).front().Retained);
    QCOMPARE(discovery["state_topic"].toString(), QStringLiteral("brellion/lab_1/device/02-00-00-00-00-01/tracker"));
    QCOMPARE(discovery["device"].toObject()["name"].toString(), QStringLiteral("Printer"));
    QCOMPARE(QJsonDocument(discovery["device"].toObject()["connections"].toArray()).toJson(QJsonDocument::Compact),
             QByteArray(R"([["mac","02:00:00:00:00:01"]])"));

    // A check with nothing new publishes nothing.
    QTRY_COMPARE_WITH_TIMEOUT(feed->Queued(), 0u, Wait);
    QTest::qWait(300);
    const std::size_t before = late.Messages().size();
    Check();
    Check();
    QTest::qWait(300);
    QCOMPARE(late.Messages().size(), before);

    // Forgetting the wish takes the device out of Home Assistant.
    watch_->SetPresenceWish(0x020000000001, std::nullopt, false);
    QTRY_VERIFY_WITH_TIMEOUT(!late.Messages().empty() && late.Messages().back().Payload.empty(), Wait);
    TMQTTSubscriber last(broker.Port(), {"homeassistant/#"});
    QTRY_COMPARE_WITH_TIMEOUT(last.Subscribed(), 1, Wait);
    QTest::qWait(300);
    QVERIFY(last.Messages().empty());
    QCOMPARE(failed.size(), 0);
}

void TMQTTFeedTest::brokerRestartLosesNoEvent()
{
    TMQTTBroker broker;
    std::vector<std::string> macs{Printer};
    StartWatch(Rows(macs));
    auto subscriber = std::make_unique<TMQTTSubscriber>(broker.Port(), std::vector<std::string>{EventTopic}, "restart");
    QTRY_COMPARE_WITH_TIMEOUT(subscriber->Subscribed(), 1, Wait);
    const auto feed = Feed(broker);
    QTRY_VERIFY_WITH_TIMEOUT(feed->Connected(), Wait);

    broker.Stop();
    QTRY_VERIFY_WITH_TIMEOUT(!feed->Connected(), Wait);
    // Checks while the broker is away find new devices, and each is an event.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 20; ++i)
            macs.push_back(MACOf(round * 20 + i));
        WriteText("listing.txt", Rows(macs));
        Check();
    }
    QVERIFY(feed->Queued() >= 60);
    broker.Start();
    QTRY_VERIFY_WITH_TIMEOUT(feed->Connected(), 3 * Wait);
    QTRY_COMPARE_WITH_TIMEOUT(NewDevices(subscriber->Messages()).size(), 60u, Wait);
    auto heard = NewDevices(subscriber->Messages());
    std::ranges::sort(heard);
    QVERIFY(std::ranges::adjacent_find(heard) == heard.end());
    QCOMPARE(heard.front(), MACOf(0));
    QCOMPARE(heard.back(), MACOf(59));
    QCOMPARE(feed->DroppedEvents(), 0u);
}

void TMQTTFeedTest::collectorKilledInAnOutageLosesNoEvent_data()
{
    QTest::addColumn<bool>("hung");
    QTest::newRow("broker stopped") << false;
    QTest::newRow("broker hung") << true;
}

void TMQTTFeedTest::collectorKilledInAnOutageLosesNoEvent()
{
    QFETCH(bool, hung);
    TMQTTBroker broker;
    TMQTTSubscriber subscriber(broker.Port(), {"brellion/lab/event"}, "journal");
    QTRY_COMPARE_WITH_TIMEOUT(subscriber.Subscribed(), 1, Wait);
    const auto heard = [&] {
        std::vector<std::string> macs;
        for (const TMQTTMessage& message : subscriber.Messages())
            macs.push_back(Json(message)["mac"].toString().toStdString());
        return macs;
    };
    std::vector<std::string> macs{Printer};
    WriteText("listing.txt", Rows(macs));
    auto collector = std::make_unique<TCollectorProcess>(broker.URL());
    QTRY_COMPARE_WITH_TIMEOUT(heard().size(), 1u, Wait);
    // Time for the broker's acknowledgement to reach the collector.
    QTest::qWait(300);

    if (hung)
        broker.Pause();
    else
        broker.Stop();
    // A check in the outage finds 8 devices; the collector dies, and its next start finds 8 more.
    for (int i = 0; i < 8; ++i)
        macs.push_back(MACOf(i));
    WriteText("listing.txt", Rows(macs));
    collector->Check();
    QTRY_COMPARE_WITH_TIMEOUT(JournalNewDevices().size(), macs.size(), Wait);
    // Time to hand them to the library, and to a hung broker's socket.
    QTest::qWait(500);
    QVERIFY(collector->Running());
    collector->Kill();
    for (int i = 8; i < 16; ++i)
        macs.push_back(MACOf(i));
    WriteText("listing.txt", Rows(macs));
    collector = std::make_unique<TCollectorProcess>(broker.URL());
    QTRY_COMPARE_WITH_TIMEOUT(JournalNewDevices().size(), macs.size(), Wait);
    QCOMPARE(JournalNewDevices(), macs);
    if (hung)
        broker.Resume();
    else
        broker.Start();

    QTRY_COMPARE_WITH_TIMEOUT(FirstHeard(heard()).size(), macs.size(), 3 * Wait);
    // Time for any message sent twice.
    QTest::qWait(1000);
    const std::vector<std::string> all = heard();
    qInfo("%zu of %zu events delivered, %zu messages", FirstHeard(all).size(), macs.size(), all.size());
    QCOMPARE(FirstHeard(all), macs);
    // Only what the broker had not acknowledged before the outage may come twice.
    QCOMPARE(std::ranges::count(all, Printer), 1);
    // The states are the broker's again after the restart, each retained.
    TMQTTSubscriber late(broker.Port(), {"brellion/lab/device/+/state"});
    QTRY_COMPARE_WITH_TIMEOUT(late.Messages().size(), macs.size(), Wait);
    for (const TMQTTMessage& state : late.Messages())
        QVERIFY2(state.Retained && state.Payload == "here", state.Topic.c_str());
}

void TMQTTFeedTest::eventsPastTheCapAreDroppedAndToldOnce()
{
    std::unique_ptr<TMQTTFeed> feed;
    QSignalSpy failed(watch_.get(), &TWatch::Failed);
    {
        // A broker that is gone for good.
        const TMQTTBroker broker;
        feed = std::make_unique<TMQTTFeed>(*watch_, TMQTTFeedOptions{broker.URL(), {}, QStringLiteral("lab"), {}});
    }
    std::vector<TStoreEvent> events(MQTTQueuedEvents + 3, TStoreEvent{1765770000, EEventKind::Flood, 0, "", "9"});
    emit watch_->Events(events);
    QCOMPARE(feed->DroppedEvents(), 3u);
    emit watch_->Events({events.begin(), events.begin() + 2});
    QCOMPARE(feed->DroppedEvents(), 5u);
    QCOMPARE(feed->Queued(), MQTTQueuedEvents);
    QTRY_VERIFY_WITH_TIMEOUT(failed.size() == 2, Wait);
    QStringList told;
    for (const auto& arguments : failed)
        told << arguments.front().toString();
    told.sort();
    QVERIFY2(told[0].startsWith("Cannot reach the MQTT broker 127.0.0.1:"), qPrintable(told[0]));
    QCOMPARE(told[1], QStringLiteral("The MQTT broker was away: 3 event(s) were dropped"));
}

void TMQTTFeedTest::journalPastTheCapAfterAnOutageSendsTheNewest()
{
    TMQTTBroker broker;
    StartWatch("");
    QTRY_VERIFY_WITH_TIMEOUT(watch_->StoreState() == TWatch::EStoreState::Ready, Wait);
    TMQTTSubscriber subscriber(broker.Port(), {EventTopic}, "cap");
    QTRY_COMPARE_WITH_TIMEOUT(subscriber.Subscribed(), 1, Wait);
    const auto feed = Feed(broker);
    QTRY_VERIFY_WITH_TIMEOUT(feed->Connected(), Wait);
    QSignalSpy failed(watch_.get(), &TWatch::Failed);
    broker.Stop();
    QTRY_VERIFY_WITH_TIMEOUT(!feed->Connected(), Wait);

    TStoreBatch batch;
    for (std::size_t i = 0; i < MQTTQueuedEvents + 3; ++i)
        batch.Events.push_back({1765770000, EEventKind::Flood, 0, "", std::to_string(i)});
    // As the store's writer commits and tells it.
    watch_->Store()->Write(batch);
    emit watch_->Events(batch.Events);
    QCOMPARE(feed->Queued(), MQTTQueuedEvents + 3);
    broker.Start();
    QTRY_COMPARE_WITH_TIMEOUT(subscriber.Messages().size(), MQTTQueuedEvents, 3 * Wait);
    const auto heard = subscriber.Messages();
    QCOMPARE(Json(heard.front())["detail"].toString(), QStringLiteral("3"));
    QCOMPARE(Json(heard.back())["detail"].toString(), QString::number(MQTTQueuedEvents + 2));
    QCOMPARE(feed->DroppedEvents(), 3u);
    QTRY_COMPARE_WITH_TIMEOUT(feed->Queued(), 0u, Wait);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.front().front().toString(), QStringLiteral("The MQTT broker was away: 3 event(s) were dropped"));
}

void TMQTTFeedTest::credentialsAreGivenToTheBroker_data()
{
    QTest::addColumn<QByteArray>("credentials");
    QTest::addColumn<QString>("told");
    QTest::newRow("right password") << QByteArray("home:s3cret:1\n") << QString();
    QTest::newRow("right password on two lines") << QByteArray("home\ns3cret:1\n") << QString();
    QTest::newRow("wrong password") << QByteArray("home:wrong\n")
                                    << QStringLiteral("The MQTT broker refused the connection: ");
}

void TMQTTFeedTest::credentialsAreGivenToTheBroker()
{
    QFETCH(QByteArray, credentials);
    QFETCH(QString, told);
    TMQTTBroker broker({"home:s3cret:1"});
    WriteText("credentials", credentials.toStdString());
    QCOMPARE(::chmod("credentials", 0600), 0);
    QSignalSpy failed(watch_.get(), &TWatch::Failed);
    TMQTTFeed feed(*watch_, {broker.URL(), QDir::current().filePath("credentials"), QStringLiteral("lab"), {}});
    if (told.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(feed.Connected(), Wait);
        QCOMPARE(failed.size(), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, Wait);
    QTest::qWait(1500);
    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed.front().front().toString().startsWith(told), qPrintable(failed.front().front().toString()));
    QVERIFY(!feed.Connected());
}

void TMQTTFeedTest::tlsTrustsOnlyItsAuthority()
{
    TMQTTBroker broker({}, true);
    QVERIFY(broker.URL().startsWith("mqtts://"));
    QSignalSpy failed(watch_.get(), &TWatch::Failed);
    // The system's store knows no such authority.
    TMQTTFeed untrusting(*watch_, {broker.URL(), {}, QStringLiteral("lab"), {}});
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, Wait);
    QVERIFY2(failed.front().front().toString().startsWith("Cannot reach the MQTT broker 127.0.0.1:"),
             qPrintable(failed.front().front().toString()));
    QVERIFY(!untrusting.Connected());
    TMQTTFeed trusting(*watch_, {broker.URL(), {}, QStringLiteral("lab"), broker.CertificateFile()});
    QTRY_VERIFY_WITH_TIMEOUT(trusting.Connected(), Wait);
    QVERIFY(!untrusting.Connected());
}

void TMQTTFeedTest::refusedSettingsAreToldAndNothingRuns_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("told");
    QTest::newRow("credentials readable by all")
        << QStringLiteral("mqtt://127.0.0.1/brellion") << 0644 << QStringLiteral("(mode 0644); it must be mode 0600");
    QTest::newRow("not an MQTT address") << QStringLiteral("http://127.0.0.1") << 0600
                                         << QStringLiteral("does not begin with mqtt://");
    QTest::newRow("no setting") << QString() << 0600 << QString();
}

void TMQTTFeedTest::refusedSettingsAreToldAndNothingRuns()
{
    QFETCH(QString, url);
    QFETCH(int, mode);
    QFETCH(QString, told);
    WriteText("credentials", "home:s3cret\n");
    QCOMPARE(::chmod("credentials", static_cast<mode_t>(mode)), 0);
    QSignalSpy failed(watch_.get(), &TWatch::Failed);
    TServiceSettings settings;
    settings.MQTTUrl = url;
    settings.MQTTCredentials = QDir::current().filePath("credentials");
    const TServices services(*watch_, settings);
    if (told.isEmpty()) {
        QVERIFY(services.MQTT() == nullptr);
        QCOMPARE(failed.size(), 0);
        return;
    }
    QVERIFY(services.MQTT() != nullptr && !services.MQTT()->Running());
    QCOMPARE(failed.size(), 1);
    const QString text = failed.front().front().toString();
    QVERIFY2(text.startsWith("MQTT is off: ") && text.contains(told), qPrintable(text));
    QVERIFY(!text.contains("s3cret"));
}

QTEST_GUILESS_MAIN(TMQTTFeedTest)
#include "mqttfeed_test.moc"
