#include "watch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <sys/stat.h>

#include "datafile.h"
#include "datetime.h"
#include "devicestore.h"
#include "macaddress.h"
#include "noticeplan.h"
#include "quickcheck.h"
#include "testfolder.h"

using namespace brellion;
using namespace std::chrono_literals;

namespace {

constexpr int CheckWait = 10000;

std::string Row(const std::string& ip, const std::string& mac)
{
    return ListingRow(ip, mac) + "\n";
}

}  // namespace

// The watch alone, without a widget: a real capture script and real files in a folder of its own.
class TWatchTest final : public QObject, protected TTestFolder {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void checkCycleLoadsChecksAndSaves();
    void quickCheckRequestedDuringACheckRunsAfterIt();
    void failedCaptureIsToldAndLosesNothing();
    void failedSaveIsRetriedByTheNextCheck();
    void quickChecksJoinAndKeepTheirDistance();
    void conflictNamesAFewClaimants_data();
    void conflictNamesAFewClaimants();
    void aConflictIsJournaledOncePerChangeOfItsClaimants_data();
    void aConflictIsJournaledOncePerChangeOfItsClaimants();
    void aFloodIsToldOnce();
    void aKindTurnedOffIsToldNoMore_data();
    void aKindTurnedOffIsToldNoMore();
    void aDeviceToldByItsIPv6IsNotToldAgainByItsIPv4();
    void ipv6NewsAreGathered_data();
    void ipv6NewsAreGathered();
    void presenceNoticesNameTheDeviceAndGroup_data();
    void presenceNoticesNameTheDeviceAndGroup();
    void storeHeldByAnotherWriterCostsOneStatusLine();
    void presenceFollowsEachListing();

private:
    void Check();

    std::unique_ptr<TWatch> watch_;
};

void TWatchTest::init()
{
    MakeFolder();
    watch_ = std::make_unique<TWatch>();
}

void TWatchTest::cleanup()
{
    watch_.reset();
    RemoveFolder();
}

void TWatchTest::Check()
{
    QSignalSpy finished(watch_.get(), &TWatch::CheckFinished);
    watch_->CheckNow();
    QVERIFY(finished.wait(CheckWait));
}

void TWatchTest::checkCycleLoadsChecksAndSaves()
{
    SaveHistory({{"aa-aa-aa-aa-aa-aa", "10.0.0.1       ", Now() - 3}});
    WriteText("listing.txt",
              ListingRow("10.0.0.1", "aa-aa-aa-aa-aa-aa") + "\n" + ListingRow("10.0.0.2", "bb-bb-bb-bb-bb-bb") + "\n");
    QSignalSpy loaded(watch_.get(), &TWatch::Loaded);
    QSignalSpy started(watch_.get(), &TWatch::CheckStarted);
    QSignalSpy checked(watch_.get(), &TWatch::Checked);
    QSignalSpy finished(watch_.get(), &TWatch::CheckFinished);
    QSignalSpy failed(watch_.get(), &TWatch::Failed);
    watch_->Start();
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(started.size(), 1);
    QVERIFY(watch_->Checking());
    QCOMPARE(watch_->History().MACList().Count(), 1u);
    QVERIFY(finished.wait(CheckWait));
    QVERIFY(!watch_->Checking());
    QCOMPARE(checked.size(), 1);
    const auto report = checked.front().front().value<TCheckReport>();
    QCOMPARE(report.NewAddresses.size(), 1u);
    QVERIFY(report.NewAddresses.front().MAC.View() == "bb-bb-bb-bb-bb-bb");
    QCOMPARE(failed.size(), 0);
    QCOMPARE(QFileInfo("data.qtx").size(), 2 * 48);
    // A second start does nothing.
    watch_->Start();
    QCOMPARE(started.size(), 1);
}

void TWatchTest::quickCheckRequestedDuringACheckRunsAfterIt()
{
    WriteText("arp.bat", "#!/bin/sh\nsleep 0.3\ncp listing.txt ArpCache.txt\n");
    watch_->SetQuickCheckDistance(0ms);
    QSignalSpy started(watch_.get(), &TWatch::CheckStarted);
    QSignalSpy finished(watch_.get(), &TWatch::CheckFinished);
    watch_->Start();
    watch_->RequestQuickCheck(0ms);
    watch_->RequestQuickCheck(0ms);
    QVERIFY(finished.wait(CheckWait));
    QCOMPARE(finished.size(), 1);
    QVERIFY2(started.size() == 2, "the request that waited runs the moment the check ends");
    QVERIFY(finished.wait(CheckWait));
    QTest::qWait(100);
    QCOMPARE(started.size(), 2);
}

void TWatchTest::failedCaptureIsToldAndLosesNothing()
{
    SaveHistory({{"aa-aa-aa-aa-aa-aa", "10.0.0.1       ", Now() - 3}});
    const std::string saved = ReadFile("data.qtx");
    WriteText("arp.bat", "#!/bin/sh\necho 'no table here' >&2\nexit 3\n");
    QSignalSpy failed(watch_.get(), &TWatch::Failed);
    QSignalSpy checked(watch_.get(), &TWatch::Checked);
    QSignalSpy finished(watch_.get(), &TWatch::CheckFinished);
    watch_->Start();
    QVERIFY(finished.wait(CheckWait));
    QCOMPARE(checked.size(), 0);
    QCOMPARE(failed.size(), 1);
    const QString text = failed.front().front().toString();
    QVERIFY2(text.contains("failed with status 3") && text.contains("no table here"), qPrintable(text));
    QCOMPARE(ReadFile("data.qtx"), saved);
    QCOMPARE(watch_->History().MACList().Count(), 1u);
}

void TWatchTest::failedSaveIsRetriedByTheNextCheck()
{
    WriteText("listing.txt", ListingRow("10.0.0.1", "aa-aa-aa-aa-aa-aa") + "\n");
    QSignalSpy failed(watch_.get(), &TWatch::Failed);
    QSignalSpy finished(watch_.get(), &TWatch::CheckFinished);
    watch_->Start();
    QVERIFY(finished.wait(CheckWait));
    QCOMPARE(QFileInfo("data.qtx").size(), 48);

    // A folder where the file was: the next save cannot replace it.
    QFile::remove("data.qtx");
    QVERIFY(QDir().mkdir("data.qtx"));
    WriteText("listing.txt", ListingRow("10.0.0.2", "aa-aa-aa-aa-aa-aa") + "\n");
    Check();
    QCOMPARE(failed.size(), 1);
    QVERIFY(failed.front().front().toString().contains("data.qtx"));

    // The same listing again changes nothing, yet the entry that was not saved is.
    QVERIFY(QDir().rmdir("data.qtx"));
    Check();
    QCOMPARE(failed.size(), 1);
    QCOMPARE(QFileInfo("data.qtx").size(), 2 * 48);
}

void TWatchTest::quickChecksJoinAndKeepTheirDistance()
{
    bool busy = false;
    QList<qint64> fired;
    QElapsedTimer clock;
    clock.start();
    TQuickCheck quick([&] { return busy; }, [&] { fired << clock.elapsed(); });
    quick.SetLeastDistance(600ms);
    quick.Request(200ms);
    quick.Request(50ms);
    QTRY_COMPARE_WITH_TIMEOUT(fired.size(), 1, 2000);
    QVERIFY2(fired[0] >= 190, "requests within the delay join the first");
    quick.Request(0ms);
    QTest::qWait(200);
    QCOMPARE(fired.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(fired.size(), 2, 2000);
    QVERIFY2(fired[1] - fired[0] >= 590, "quick checks keep their distance");

    // One that falls while a check runs waits for its end.
    busy = true;
    quick.Request(0ms);
    QTest::qWait(800);
    QCOMPARE(fired.size(), 2);
    busy = false;
    quick.CheckEnded();
    QTRY_COMPARE(fired.size(), 3);
}

void TWatchTest::conflictNamesAFewClaimants_data()
{
    QTest::addColumn<int>("claimants");
    QTest::addColumn<QString>("body");
    QTest::newRow("two") << 2 << "10.0.0.1 is claimed by 02-00-00-00-00-00, 02-00-00-00-00-01";
    QTest::newRow("three") << 3 << "10.0.0.1 is claimed by 02-00-00-00-00-00, 02-00-00-00-00-01, 02-00-00-00-00-02";
    QTest::newRow("a flood") << 130
                             << "10.0.0.1 is claimed by 02-00-00-00-00-00, 02-00-00-00-00-01, 02-00-00-00-00-02 and "
                                "127 more";
}

void TWatchTest::conflictNamesAFewClaimants()
{
    QFETCH(int, claimants);
    QFETCH(QString, body);
    TNoticePlan plan;
    const TMACList history;
    plan.Plan({}, history, 46000);
    TCheckReport report;
    report.SharedIPs.push_back({IPText("10.0.0.1"), {}});
    for (int i = 0; i < claimants; ++i) {
        report.SharedIPs.back().MACs.emplace_back(
            QStringLiteral("02-00-00-00-00-%1").arg(i, 2, 16, QLatin1Char('0')).toStdString());
    }
    const auto notices = plan.Plan(report, history, 46000);
    QCOMPARE(notices.size(), 1u);
    QCOMPARE(QString::fromStdString(notices.front().Body), body);
}

void TWatchTest::aConflictIsJournaledOncePerChangeOfItsClaimants_data()
{
    // Each check lists 198.51.100.7 with the claimants named by letter ("restart" starts a new
    // watch over the same folder); told is each conflict event's claimants, in order.
    QTest::addColumn<QStringList>("checks");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("unchanged over three checks") << QStringList{"ab", "ab", "ab"} << QStringList{"ab"};
    QTest::newRow("listed in another order") << QStringList{"ab", "ba", "ab"} << QStringList{"ab"};
    QTest::newRow("a third joins") << QStringList{"ab", "abc", "abc"} << QStringList{"ab", "abc"};
    QTest::newRow("one of three leaves") << QStringList{"abc", "ab", "ab"} << QStringList{"abc", "ab"};
    QTest::newRow("ends and starts again") << QStringList{"ab", "a", "ab"} << QStringList{"ab", "ab"};
    QTest::newRow("standing across a restart") << QStringList{"ab", "restart", "ab"} << QStringList{"ab"};
    QTest::newRow("changed across a restart") << QStringList{"ab", "restart", "abc"} << QStringList{"ab", "abc"};
}

void TWatchTest::aConflictIsJournaledOncePerChangeOfItsClaimants()
{
    QFETCH(QStringList, checks);
    QFETCH(QStringList, told);
    const auto mac = [](QChar letter) { return "02-00-00-00-00-0" + QString(letter).toStdString(); };
    for (const QString& check : checks) {
        if (check == "restart") {
            watch_ = std::make_unique<TWatch>();
            continue;
        }
        std::string listing = Row("198.51.100.1", mac('f'));
        for (const QChar letter : check)
            listing += Row("198.51.100.7", mac(letter));
        WriteText("listing.txt", listing);
        QSignalSpy finished(watch_.get(), &TWatch::CheckFinished);
        if (watch_->Started())
            watch_->CheckNow();
        else
            watch_->Start();
        QVERIFY(finished.wait(CheckWait));
    }
    watch_.reset();
    QStringList journaled;
    const TDeviceStore store(DeviceStoreFileName, TDeviceStore::EAccess::Read);
    for (const TStoreEvent& event : store.Events()) {
        if (event.Kind != EEventKind::Conflict)
            continue;
        QCOMPARE(QString::fromStdString(event.IP), QStringLiteral("198.51.100.7"));
        QString letters;
        for (const QString& claimant : QString::fromStdString(event.Detail).split(' '))
            letters += claimant.back();
        journaled << letters;
    }
    QCOMPARE(journaled, told);
}

void TWatchTest::aFloodIsToldOnce()
{
    TNoticePlan plan;
    constexpr double Minute = 1.0 / (24 * 60);
    const auto first = plan.Flood(1200, 46000);
    QVERIFY(first.has_value());
    QCOMPARE(QString::fromStdString(first->Summary), QStringLiteral("Too many new addresses"));
    QVERIFY(QString::fromStdString(first->Body).startsWith("1200 new addresses were ignored"));
    QVERIFY2(first->Gathered, "it names no address to mute");
    // Told again only after ten quiet minutes, however long the flood goes on.
    for (int minute = 1; minute <= 30; ++minute)
        QVERIFY(!plan.Flood(1200 + minute * 120, 46000 + minute * Minute * 0.5));
    QVERIFY(!plan.Flood(9000, 46000 + 24 * Minute));
    QVERIFY(plan.Flood(9500, 46000 + 35 * Minute).has_value());
}

void TWatchTest::aKindTurnedOffIsToldNoMore_data()
{
    QTest::addColumn<QStringList>("off");
    QTest::addColumn<QStringList>("told");
    const QStringList all{"New device on the network", "Device changed its IP", "IP address conflict",
                          "Printer left (last seen 10:00)", "Too many new addresses"};
    const auto without = [&](const QString& summary) {
        QStringList told = all;
        told.removeOne(summary);
        return told;
    };
    QTest::newRow("none off") << QStringList{} << all;
    QTest::newRow("new devices") << QStringList{"new"} << without("New device on the network");
    QTest::newRow("IP changes") << QStringList{"ip"} << without("Device changed its IP");
    QTest::newRow("conflicts") << QStringList{"spoofing"} << without("IP address conflict");
    QTest::newRow("leaving and coming back") << QStringList{"presence"} << without("Printer left (last seen 10:00)");
    QTest::newRow("floods") << QStringList{"flood"} << without("Too many new addresses");
    QTest::newRow("a name no kind has") << QStringList{"weather"} << all;
    QTest::newRow("all") << QStringList{"new", "ip", "spoofing", "presence", "flood"} << QStringList{};
}

void TWatchTest::aKindTurnedOffIsToldNoMore()
{
    QFETCH(QStringList, off);
    QFETCH(QStringList, told);
    TNoticePlan plan;
    std::vector<std::string> names;
    for (const QString& name : off)
        names.push_back(name.toStdString());
    plan.SetKindsOff(names);
    // A history days old, so that new devices are told one by one.
    TMACList history;
    history.Add("02-00-00-00-00-01", {IPText("10.0.0.1"), 45990});
    plan.Plan({}, history, 46000);
    TCheckReport report;
    report.NewAddresses.push_back({MACText("02-00-00-00-00-05"), IPText("10.0.0.5")});
    report.IPChanges.push_back({MACText("02-00-00-00-00-01"), IPText("10.0.0.1"), IPText("10.0.0.2")});
    report.SharedIPs.push_back({IPText("10.0.0.9"), {MACText("02-00-00-00-00-06"), MACText("02-00-00-00-00-07")}});
    std::vector<TNotice> notices = plan.Plan(report, history, 46000);
    for (TNotice& notice : plan.PresenceNotices({{"02-00-00-00-00-01", "Printer", true, "10:00"}}))
        notices.push_back(std::move(notice));
    if (auto flood = plan.Flood(1200, 46000))
        notices.push_back(std::move(*flood));
    QStringList summaries;
    for (const TNotice& notice : notices)
        summaries << QString::fromStdString(notice.Summary);
    QCOMPARE(summaries, told);
}

// A dual-stack device often shows its IPv6 first: the check that then lists its IPv4 tells nothing
// more of it. Muted and known devices stay quiet; a new router is urgent.
void TWatchTest::aDeviceToldByItsIPv6IsNotToldAgainByItsIPv4()
{
    TNoticePlan plan;
    plan.SetKnown([](std::string_view mac) { return mac == "02-00-00-00-00-03"; });
    plan.SetMuted(true, "02-00-00-00-00-02");
    const TMACList history;
    plan.Plan({}, history, 46000);
    plan.GatherIPv6({{TIPv6Change::EKind::NewDevice, "02-00-00-00-00-01", "fe80::1", {}},
                     {TIPv6Change::EKind::NewDevice, "02-00-00-00-00-02", "fe80::2", {}},
                     {TIPv6Change::EKind::NewDevice, "02-00-00-00-00-03", "fe80::3", {}},
                     {TIPv6Change::EKind::NewRouter, "02-00-00-00-00-04", "fe80::4", {}}},
                    46000);
    const auto ipv6 = plan.TakeIPv6(*plan.IPv6Due());
    QCOMPARE(ipv6.size(), 2u);
    QCOMPARE(QString::fromStdString(ipv6[0].Body), QStringLiteral("02-00-00-00-00-01, IP fe80::1"));
    QCOMPARE(ipv6[1].Urgency, std::uint8_t{2});

    TCheckReport report;
    for (const char* mac : {"02-00-00-00-00-01", "02-00-00-00-00-05"})
        report.NewAddresses.push_back({MACText(mac), IPText("10.0.0.1")});
    const auto ipv4 = plan.Plan(report, history, 46000);
    QCOMPARE(ipv4.size(), 1u);
    QCOMPARE(ipv4.front().MAC, std::string("02-00-00-00-00-05"));
}

void TWatchTest::ipv6NewsAreGathered_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    // Between one piece of news and the next.
    QTest::addColumn<int>("spacingMs");
    // The listener turned new senders away as the news began.
    QTest::addColumn<bool>("flood");
    QTest::addColumn<QStringList>("summaries");
    QTest::addColumn<QString>("firstLine");
    const int device = int(TIPv6Change::EKind::NewDevice);
    const int router = int(TIPv6Change::EKind::NewRouter);
    const int conflict = int(TIPv6Change::EKind::Conflict);
    QTest::newRow("one new device") << device << 1 << 0 << false << QStringList{"New device on the network"}
                                    << "New device 02-00-00-00-00-01, IP 2001:db8::1";
    QTest::newRow("1024 new devices at once")
        << device << 1024 << 1 << false << QStringList{"1024 changes on the network"}
        << "New device 02-00-00-00-00-01, IP 2001:db8::1\nNew device 02-00-00-00-00-02, IP 2001:db8::2";
    QTest::newRow("new devices flooding for 84 seconds, told once a minute")
        << device << 1200 << 70 << false << QStringList{"858 changes on the network", "342 changes on the network"}
        << "New device 02-00-00-00-00-01, IP 2001:db8::1";
    QTest::newRow("1024 new devices in a flood")
        << device << 1024 << 1 << true << QStringList{"Too many new addresses"} << "2000 new addresses were ignored";
    QTest::newRow("a few new devices in a flood")
        << device << 2 << 1 << true
        << QStringList{"Too many new addresses", "New device on the network", "New device on the network"}
        << "2000 new addresses were ignored";
    QTest::newRow("one router") << router << 1 << 0 << false << QStringList{"New IPv6 router: possible spoofing"}
                                << "New IPv6 router 02-00-00-00-00-01 at 2001:db8::1";
    QTest::newRow("5 routers at once") << router << 5 << 500 << false
                                       << QStringList{"5 new IPv6 routers: possible spoofing"}
                                       << "New IPv6 router 02-00-00-00-00-01 at 2001:db8::1 and 4 other(s)";
    QTest::newRow("5 routers in a minute")
        << router << 5 << 10000 << false
        << QStringList{"New IPv6 router: possible spoofing", "4 new IPv6 routers: possible spoofing"}
        << "New IPv6 router 02-00-00-00-00-01 at 2001:db8::1";
    QTest::newRow("1024 probers for one address")
        << conflict << 1024 << 10 << false << QStringList{"IP address conflict"}
        << "Conflict on 2001:db8::1: 02-00-00-00-00-01, 02-00-00-00-ff-ff, 02-00-00-00-00-02 and 1022 more";
}

// IPv6 news come one frame at a time: a burst is told as a check's many changes are, or by the
// flood's notice alone, a conflict once for its address whoever claims it, new routers at most
// once a minute.
void TWatchTest::ipv6NewsAreGathered()
{
    QFETCH(int, kind);
    QFETCH(int, count);
    QFETCH(int, spacingMs);
    QFETCH(bool, flood);
    QFETCH(QStringList, summaries);
    QFETCH(QString, firstLine);
    constexpr double Start = 46000;
    constexpr double Millisecond = 1.0 / (24 * 60 * 60 * 1000);
    TNoticePlan plan;
    const TMACList history;
    plan.Plan({}, history, Start - 1);
    QStringList told;
    QString first;
    const auto take = [&](double now) {
        for (const TNotice& notice : plan.TakeIPv6(now)) {
            told << QString::fromStdString(notice.Summary);
            if (first.isEmpty())
                first = QString::fromStdString(notice.Line == notice.Summary ? notice.Body : notice.Line);
        }
    };
    if (flood) {
        const auto notice = plan.Flood(2000, Start);
        told << QString::fromStdString(notice->Summary);
        first = QString::fromStdString(notice->Body);
    }
    const std::string holder = "02-00-00-00-ff-ff";
    for (int i = 1; i <= count; ++i) {
        const double now = Start + i * spacingMs * Millisecond;
        // What a timer set to the due time would have told by now.
        while (plan.IPv6Due() && *plan.IPv6Due() <= now)
            take(*plan.IPv6Due());
        const std::string mac = FormatMAC(0x020000000000ull + static_cast<std::uint64_t>(i));
        const auto k = TIPv6Change::EKind(kind);
        const std::string ip = k == TIPv6Change::EKind::Conflict ? "2001:db8::1" : "2001:db8::" + std::to_string(i);
        plan.GatherIPv6({{k, mac, ip, k == TIPv6Change::EKind::Conflict ? holder : std::string()}}, now);
    }
    while (const auto due = plan.IPv6Due())
        take(*due);
    QCOMPARE(told, summaries);
    QVERIFY2(first.startsWith(firstLine), qPrintable(first));
}

void TWatchTest::presenceNoticesNameTheDeviceAndGroup_data()
{
    QTest::addColumn<int>("changes");
    QTest::addColumn<QStringList>("summaries");
    QTest::newRow("one left") << 1 << QStringList{"Printer left (last seen 14:02)"};
    QTest::newRow("left and back, one muted")
        << 3 << QStringList{"Printer left (last seen 14:02)", "02-00-00-00-00-01 is back"};
    QTest::newRow("many") << 6 << QStringList{"5 devices left or came back"};
}

void TWatchTest::presenceNoticesNameTheDeviceAndGroup()
{
    QFETCH(int, changes);
    QFETCH(QStringList, summaries);
    TNoticePlan plan;
    plan.SetMuted(true, "02-00-00-00-00-02");
    std::vector<TPresenceChange> news;
    for (int i = 0; i < changes; ++i) {
        const std::string mac = QStringLiteral("02-00-00-00-00-%1").arg(i, 2, 16, QLatin1Char('0')).toStdString();
        news.push_back({mac, i == 0 ? "Printer" : mac, i % 2 == 0, "14:02"});
    }
    QStringList told;
    for (const TNotice& notice : plan.PresenceNotices(news))
        told << QString::fromStdString(notice.Summary);
    QCOMPARE(told, summaries);
}

void TWatchTest::storeHeldByAnotherWriterCostsOneStatusLine()
{
    WriteText("listing.txt", Row("10.0.0.1", "02-00-00-00-00-01"));
    QSignalSpy status(watch_.get(), &TWatch::StoreStatus);
    QSignalSpy failed(watch_.get(), &TWatch::Failed);
    QSignalSpy finished(watch_.get(), &TWatch::CheckFinished);
    watch_->Start();
    QVERIFY(finished.wait(CheckWait));

    // The shell holds a write transaction until its input ends.
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("brellion.sqlite")});
    QVERIFY(shell.waitForStarted());
    shell.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
    QByteArray said;
    QTRY_VERIFY2((said += shell.readAllStandardOutput() + shell.readAllStandardError()).contains("held"),
                 said.constData());
    WriteText("listing.txt", Row("10.0.0.1", "02-00-00-00-00-01") + Row("10.0.0.2", "02-00-00-00-00-02"));
    Check();
    Check();
    QCOMPARE(status.size(), 1);
    QVERIFY(!status.front().front().toString().isEmpty());
    QCOMPARE(failed.size(), 0);

    shell.closeWriteChannel();
    QVERIFY(shell.waitForFinished());
    Check();
    QCOMPARE(status.size(), 2);
    QVERIFY(status.back().front().toString().isEmpty());
    const TDeviceStore store(DeviceStoreFileName, TDeviceStore::EAccess::Read);
    const auto events = store.Events();
    QVERIFY(std::ranges::any_of(events, [](const TStoreEvent& event) {
        return event.Kind == EEventKind::NewDevice && event.MAC == 0x020000000002 && event.IP == "10.0.0.2";
    }));
    QCOMPARE(failed.size(), 0);
}

// A listing like the last but for a pair whose IP changed, and a place another device took at the
// same IP: each is seen as listed now, not as the pair in its place before.
void TWatchTest::presenceFollowsEachListing()
{
    constexpr std::uint64_t A = 0xaaaaaaaaaaaa;
    constexpr std::uint64_t B = 0xbbbbbbbbbbbb;
    constexpr std::uint64_t C = 0xcccccccccccc;
    WriteText("listing.txt",
              ListingRow("10.0.0.1", "aa-aa-aa-aa-aa-aa") + "\n" + ListingRow("10.0.0.2", "bb-bb-bb-bb-bb-bb") + "\n");
    QSignalSpy finished(watch_.get(), &TWatch::CheckFinished);
    watch_->Start();
    QVERIFY(finished.wait(CheckWait));
    WriteText("listing.txt",
              ListingRow("10.0.0.3", "aa-aa-aa-aa-aa-aa") + "\n" + ListingRow("10.0.0.2", "cc-cc-cc-cc-cc-cc") + "\n");
    Check();
    const TPresence& presence = watch_->Presence();
    QVERIFY(presence.LastSeen(A, 0x0a000001) > 0);
    QVERIFY(presence.LastSeen(A, 0x0a000003) >= presence.LastSeen(A, 0x0a000001));
    QVERIFY(presence.LastSeen(B, 0x0a000002) > 0);
    QVERIFY(presence.LastSeen(C, 0x0a000002) >= presence.LastSeen(B, 0x0a000002));
}

QTEST_GUILESS_MAIN(TWatchTest)
#include "watch_test.moc"
