#include "storewriter.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/stat.h>

#include "changespy.h"
#include "devicestore.h"
#include "eventcommand.h"
#include "heldstore.h"
#include "mqttbroker.h"
#include "mqttfeed.h"
#include "testfolder.h"
#include "watch.h"

using namespace brellion;

namespace {

constexpr int Wait = 10000;
const std::string Printer = "02-00-00-00-00-01";
const std::string EventTopic = "brellion/lab_1/event";

std::string Rows(int devices)
{
    std::string rows;
    for (int i = 1; i <= devices; ++i)
        rows += ListingRow("198.51.100." + std::to_string(i), "02-00-00-00-00-0" + std::to_string(i)) + "\n";
    return rows;
}

int Lines(const QString& file)
{
    QFile input(file);
    return input.open(QIODevice::ReadOnly) ? static_cast<int>(input.readAll().count('\n')) : 0;
}

std::uint32_t BigEndian(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Transactions committed since the store's write-ahead log began: its frames that end a commit,
// up to the first frame left from before the log last started again.
int CommitsInLog()
{
    std::ifstream file(DeviceStoreFileName.string() + "-wal", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (log.size() < 32)
        return 0;
    const std::size_t frame = 24 + BigEndian(log, 8);
    int commits = 0;
    for (std::size_t at = 32; at + frame <= log.size(); at += frame) {
        if (BigEndian(log, at + 8) != BigEndian(log, 16) || BigEndian(log, at + 12) != BigEndian(log, 20))
            break;
        commits += BigEndian(log, at + 4) != 0 ? 1 : 0;
    }
    return commits;
}

qint64 LogSize()
{
    return QFileInfo(QString::fromStdString(DeviceStoreFileName.string() + "-wal")).size();
}

}  // namespace

// The store's one writer under a real watch: what leaves the program, to a real mosquitto and an
// event command, leaves once the transaction that holds it has committed, and a check is one
// transaction. The program's folder holds a stand-in listener that prints listener-lines.
class TStoreWriterTest final : public QObject, protected TTestFolder {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void eventsLeaveOnceTheStoreTakesThem_data();
    void eventsLeaveOnceTheStoreTakesThem();
    void aCheckIsOneCommitAndOneWake();
    void aFlushEmptiesTheLog_data();
    void aFlushEmptiesTheLog();

private:
    void StartWatch(const std::string& listing);
    void Check();

    std::unique_ptr<TWatch> watch_;
};

void TStoreWriterTest::init()
{
    MakeFolder();
    WriteText("listener-lines", "name " + Printer + " dhcp printer\n");
    WriteText("listener-later", "name " + Printer + " dhcp printer\n");
    watch_ = std::make_unique<TWatch>();
}

void TStoreWriterTest::cleanup()
{
    watch_.reset();
    RemoveFolder();
}

void TStoreWriterTest::StartWatch(const std::string& listing)
{
    WriteText("listing.txt", listing);
    QSignalSpy finished(watch_.get(), &TWatch::CheckFinished);
    QSignalSpy ready(watch_.get(), &TWatch::StoreReady);
    watch_->Start();
    QVERIFY(finished.wait(Wait));
    // The check that needed the store's names waited for it.
    QCOMPARE(ready.size(), 1);
    QCOMPARE(watch_->StoreState(), TWatch::EStoreState::Ready);
    // The event command waits for the makers, so that each event can name its maker.
    QTRY_VERIFY_WITH_TIMEOUT(watch_->Makers() != nullptr, Wait);
}

void TStoreWriterTest::Check()
{
    QSignalSpy finished(watch_.get(), &TWatch::CheckFinished);
    watch_->CheckNow();
    QVERIFY(finished.wait(Wait));
}

void TStoreWriterTest::eventsLeaveOnceTheStoreTakesThem_data()
{
    QTest::addColumn<int>("checksWhileHeld");
    QTest::newRow("one check") << 1;
    QTest::newRow("two checks, each with a new device") << 2;
}

void TStoreWriterTest::eventsLeaveOnceTheStoreTakesThem()
{
    QFETCH(int, checksWhileHeld);
    TMQTTBroker broker;
    TMQTTSubscriber subscriber(broker.Port(), {EventTopic});
    QTRY_COMPARE_WITH_TIMEOUT(subscriber.Subscribed(), 1, Wait);
    TMQTTFeed feed(*watch_, {broker.URL(), {}, QStringLiteral("lab/1"), {}});
    WriteText("record", "#!/bin/sh\necho \"$BRELLION_EVENT $BRELLION_MAC\" >>ran\n");
    ::chmod("record", 0700);
    TEventCommand command(*watch_, QDir::current().absoluteFilePath("record"), QStringLiteral("lab/1"));
    QSignalSpy status(watch_.get(), &TWatch::StoreStatus);
    QSignalSpy failed(watch_.get(), &TWatch::Failed);
    StartWatch(Rows(1));
    QTRY_COMPARE_WITH_TIMEOUT(subscriber.Messages().size(), 1u, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(Lines("ran"), 1, Wait);

    {
        const THeldStore held;
        QVERIFY(held.Held);
        QSignalSpy events(watch_.get(), &TWatch::Events);
        for (int i = 1; i <= checksWhileHeld; ++i) {
            WriteText("listing.txt", Rows(1 + i));
            Check();
        }
        QTest::qWait(300);
        QCOMPARE(subscriber.Messages().size(), 1u);
        QCOMPARE(Lines("ran"), 1);
        QCOMPARE(events.size(), 0);
        QCOMPARE(status.size(), 1);
    }

    Check();
    QTRY_COMPARE_WITH_TIMEOUT(subscriber.Messages().size(), 1u + checksWhileHeld, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(Lines("ran"), 1 + checksWhileHeld, Wait);
    QCOMPARE(status.size(), 2);
    QVERIFY(status.back().front().toString().isEmpty());
    // Once only: the next check sends nothing again.
    Check();
    QTest::qWait(300);
    QCOMPARE(subscriber.Messages().size(), 1u + checksWhileHeld);
    QCOMPARE(Lines("ran"), 1 + checksWhileHeld);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.isEmpty() ? QString() : failed.first().at(0).toString()));
    const TDeviceStore store(DeviceStoreFileName, TDeviceStore::EAccess::Read);
    QCOMPARE(store.Events().size(), 1u + checksWhileHeld);
}

// A check that brings a new device, a state and a name heard again writes them all in one
// transaction, and what the central sender wakes on is told once.
void TStoreWriterTest::aCheckIsOneCommitAndOneWake()
{
    StartWatch(Rows(1));
    QTRY_VERIFY_WITH_TIMEOUT(watch_->AutoNames().Best(0x020000000001) != nullptr, Wait);
    QTest::qWait(300);
    // The listener tells the name again, which is written with the next check's rows.
    WriteText("listener-go", "");
    QTest::qWait(500);

    const int before = CommitsInLog();
    TChangeSpy stored(watch_.get(), EDeviceChange::Stored);
    TChangeSpy presence(watch_.get(), EDeviceChange::Presence);
    QSignalSpy events(watch_.get(), &TWatch::Events);
    WriteText("listing.txt", Rows(2));
    Check();
    QCOMPARE(CommitsInLog() - before, 1);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(presence.size(), 1);
    QCOMPARE(events.size(), 1);
    const TDeviceStore store(DeviceStoreFileName, TDeviceStore::EAccess::Read);
    QCOMPARE(store.AutoNames().size(), 1u);
    QCOMPARE(store.Events().size(), 2u);

    // A check with nothing new writes nothing and wakes nobody.
    const int quiet = CommitsInLog();
    Check();
    QCOMPARE(CommitsInLog(), quiet);
    QCOMPARE(stored.size(), 1);
}

void TStoreWriterTest::aFlushEmptiesTheLog_data()
{
    QTest::addColumn<bool>("flush");
    QTest::newRow("a check's rows leave the log") << false;
    QTest::newRow("a presence flush empties it") << true;
}

void TStoreWriterTest::aFlushEmptiesTheLog()
{
    QFETCH(bool, flush);
    TDeviceStore store;
    TStoreWriter writer;
    QSignalSpy failed(&writer, &TStoreWriter::Failed);
    writer.Open(&store, nullptr);
    TStoreBatch sightings;
    sightings.Sightings.push_back({0x020000000001, 0xc6336401, 1'800'000'000, ESightingSource::Listener});
    writer.Keep(sightings);
    writer.Commit();
    QVERIFY(LogSize() > 0);
    TStoreBatch rows;
    rows.Events.push_back({1'800'000'300, EEventKind::NewDevice, 0x020000000002, "198.51.100.2", {}});
    rows.Checkpoint = flush;
    writer.Keep(rows);
    writer.Commit();
    QCOMPARE(LogSize() == 0, flush);
    QCOMPARE(store.Events().size(), 1u);
    QVERIFY(failed.isEmpty());
}

QTEST_GUILESS_MAIN(TStoreWriterTest)
#include "storewriter_test.moc"
