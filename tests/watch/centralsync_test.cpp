#include "centralsync.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "heldstore.h"
#include "postgrescluster.h"
#include "recognitionrules.h"
#include "testfolder.h"
#include "watch.h"

using namespace brellion;

namespace {

constexpr int Wait = 10000;

std::string Count(pg::TConnection& connection, const char* sql)
{
    try {
        return connection.Query(sql).Text(0, 0);
    } catch (const THistoryError&) {
        // The sender makes the tables.
        return {};
    }
}

}  // namespace

// A real watch over a folder of its own, passing its store on to a real PostgreSQL.
class TCentralSyncTest final : public QObject, protected TTestFolder {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aCheckWithNothingNewSendsNothing();
    void anOutageIsToldOnceAndClearedWhenItEnds();
    void anEventIsSentOnceTheStoreTakesIt();
    void whatEachDeviceIsArrives();

private:
    void Check();

    std::unique_ptr<TPostgresCluster> cluster_;
    std::unique_ptr<TWatch> watch_;
};

void TCentralSyncTest::init()
{
    MakeFolder();
    cluster_ = std::make_unique<TPostgresCluster>();
    watch_ = std::make_unique<TWatch>();
    WriteText("listing.txt", ListingRow("198.51.100.1", "02-00-00-00-00-01") + "\n" +
                                 ListingRow("198.51.100.2", "02-00-00-00-00-02") + "\n");
}

void TCentralSyncTest::cleanup()
{
    watch_.reset();
    cluster_.reset();
    RemoveFolder();
}

void TCentralSyncTest::Check()
{
    QSignalSpy finished(watch_.get(), &TWatch::CheckFinished);
    if (watch_->Started())
        watch_->CheckNow();
    else
        watch_->Start();
    QVERIFY(finished.wait(Wait));
}

void TCentralSyncTest::aCheckWithNothingNewSendsNothing()
{
    TCentralSync sync(*watch_, QString::fromStdString(cluster_->ConnInfo()), "lab");
    Check();
    pg::TConnection connection(cluster_->ConnInfo());
    QTRY_COMPARE_WITH_TIMEOUT(Count(connection, "SELECT COUNT(*) FROM events"), std::string("2"), Wait);
    // Every send marks the site; a trigger counts the marks from here on.
    connection.Execute(
        "CREATE TABLE sends (n integer); INSERT INTO sends VALUES (0); "
        "CREATE FUNCTION count_send() RETURNS trigger LANGUAGE plpgsql AS "
        "$$ BEGIN UPDATE sends SET n = n + 1; RETURN NULL; END $$; "
        "CREATE TRIGGER counted AFTER INSERT OR UPDATE ON sites FOR EACH ROW EXECUTE FUNCTION count_send()");

    Check();
    Check();
    // The sender looks at the outbox every second even unwoken.
    QTest::qWait(2500);
    QCOMPARE(Count(connection, "SELECT n FROM sends"), std::string("0"));

    // Something new is sent, which the count sees.
    WriteText("listing.txt", ListingRow("198.51.100.3", "02-00-00-00-00-03") + "\n");
    Check();
    QTRY_VERIFY_WITH_TIMEOUT(Count(connection, "SELECT n FROM sends") != "0", Wait);
}

void TCentralSyncTest::anOutageIsToldOnceAndClearedWhenItEnds()
{
    TCentralSync sync(*watch_, QString::fromStdString(cluster_->ConnInfo()), "lab");
    QSignalSpy problems(&sync, &TCentralSync::Problem);
    Check();
    pg::TConnection connection(cluster_->ConnInfo());
    QTRY_COMPARE_WITH_TIMEOUT(Count(connection, "SELECT COUNT(*) FROM events"), std::string("2"), Wait);
    QCOMPARE(problems.size(), 0);

    cluster_->Stop();
    WriteText("listing.txt", ListingRow("198.51.100.3", "02-00-00-00-00-03") + "\n");
    Check();
    QTRY_VERIFY_WITH_TIMEOUT(!problems.empty(), Wait);
    // Tried again after 1, 2, 4 s: the same trouble is not told again. The connection cut by the
    // stop and the refused ones after it differ.
    QTest::qWait(3500);
    QVERIFY(problems.size() <= 2);
    for (qsizetype i = 0; i < problems.size(); ++i) {
        QVERIFY(problems[i].front().toString().contains("central store"));
        QVERIFY(i == 0 || problems[i] != problems[i - 1]);
    }

    const qsizetype told = problems.size();
    cluster_->Start();
    QTRY_COMPARE_WITH_TIMEOUT(problems.size(), told + 1, 3 * Wait);
    QCOMPARE(problems.back().front().toString(), QString());
    pg::TConnection again(cluster_->ConnInfo());
    QCOMPARE(Count(again, "SELECT COUNT(*) FROM events"), std::string("3"));
}

// A check the store refuses leaves nothing in its outbox; the check that writes it sends its event once.
void TCentralSyncTest::anEventIsSentOnceTheStoreTakesIt()
{
    TCentralSync sync(*watch_, QString::fromStdString(cluster_->ConnInfo()), "lab");
    Check();
    pg::TConnection connection(cluster_->ConnInfo());
    QTRY_COMPARE_WITH_TIMEOUT(Count(connection, "SELECT COUNT(*) FROM events"), std::string("2"), Wait);
    const char* newDevice = "SELECT COUNT(*) FROM events WHERE ip = '198.51.100.3'";

    WriteText("listing.txt", ListingRow("198.51.100.3", "02-00-00-00-00-03") + "\n");
    {
        const THeldStore held;
        QVERIFY(held.Held);
        Check();
        Check();
        // The sender looks at the outbox every second even unwoken.
        QTest::qWait(2500);
        QCOMPARE(Count(connection, "SELECT COUNT(*) FROM events"), std::string("2"));
    }

    Check();
    QTRY_COMPARE_WITH_TIMEOUT(Count(connection, newDevice), std::string("1"), Wait);
    Check();
    QTest::qWait(2500);
    QCOMPARE(Count(connection, newDevice), std::string("1"));
    QCOMPARE(Count(connection, "SELECT COUNT(*) FROM events"), std::string("3"));
}

// The watch keeps what it recognised each device as in its store, once the makers are read, and
// the sender carries it.
void TCentralSyncTest::whatEachDeviceIsArrives()
{
    WriteText("listing.txt", ListingRow("198.51.100.1", "02-00-00-00-00-01") + "\n" +
                                 ListingRow("198.51.100.2", "00-00-0c-00-00-02") + "\n");
    TRecognitionRules rules;
    ParseRecognitionRules(
        "mac-kind\texact\tprivate\tphone\t-\t-\t10\tprivate addresses\n"
        "maker\tprefix\tcisco\tnetwork\tCisco IOS\t-\t40\tIEEE\n",
        "rules.tsv", rules);
    QCOMPARE(rules.Problems, std::vector<std::string>{});
    TWatchSettings settings;
    settings.Recognizer = std::make_shared<const TRecognizer>(std::move(rules.Rules));
    TCentralSync sync(*watch_, QString::fromStdString(cluster_->ConnInfo()), "lab");
    QSignalSpy finished(watch_.get(), &TWatch::CheckFinished);
    watch_->Start(settings);
    QVERIFY(finished.wait(Wait));
    pg::TConnection connection(cluster_->ConnInfo());
    const char* devices =
        "SELECT string_agg(mac || ' ' || recognised_kind || ' ' || system || ' ' || kind_confidence, ', ' ORDER BY "
        "mac) "
        "FROM devices";
    QTRY_COMPARE_WITH_TIMEOUT(Count(connection, devices),
                              std::string("00-00-0c-00-00-02 network Cisco IOS 40, 02-00-00-00-00-01 phone  10"), Wait);
    // The next checks recognise the same and leave the rows as they are.
    Check();
    Check();
    QCOMPARE(Count(connection, devices),
             std::string("00-00-0c-00-00-02 network Cisco IOS 40, 02-00-00-00-00-01 phone  10"));
}

QTEST_GUILESS_MAIN(TCentralSyncTest)
#include "centralsync_test.moc"
