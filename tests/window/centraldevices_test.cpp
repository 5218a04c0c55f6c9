#include "centraldevices.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <ctime>
#include <memory>

#include "centralsender.h"
#include "centralstore.h"
#include "devicestore.h"
#include "deviceswindow.h"
#include "ipv4.h"
#include "outbox.h"
#include "postgres.h"
#include "postgrescluster.h"
#include "presencestrip.h"
#include "sitedevicesmodel.h"
#include "windowtestsupport.h"

using namespace brellion;

namespace {

constexpr std::uint64_t Laptop = 0x020000000001;
constexpr std::uint64_t Phone = 0x020000000002;
constexpr std::uint64_t Printer = 0x020000000003;

TStoreBatch Seen(std::uint64_t mac, const char* ip)
{
    const auto now = static_cast<TUnixTime>(std::time(nullptr));
    TStoreBatch batch;
    batch.Sightings.push_back({mac, *ParseIPv4(ip), now, ESightingSource::Kernel});
    batch.States.emplace_back(mac, EPresenceState::Here);
    return batch;
}

// Sends the batches to the central store as the site's collector would, from a store of its own.
void SendSite(const std::string& conninfo, const std::string& site, const std::vector<TStoreBatch>& batches)
{
    const TTempFolder folder;
    const std::filesystem::path path = folder.Path() / "brellion.sqlite";
    {
        TDeviceStore store(path);
        for (const TStoreBatch& batch : batches)
            store.Write(batch);
    }
    TOutbox outbox(path);
    outbox.Enable();
    TCentralStore(conninfo, site).Send(outbox.Next(SendBatch));
}

QStringList Items(const QComboBox& combo)
{
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    return items;
}

}  // namespace

// The Devices window of site1 beside a central store that holds site1's laptop and site2's phone and
// printer, the printer named by DHCP.
class TCentralDevicesTest final : public QObject, private TWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase() { cluster_ = std::make_unique<TPostgresCluster>(); }
    void cleanupTestCase() { cluster_.reset(); }
    void init();
    void cleanup() { RemoveFolder(); }

    void choiceListsTheSites();
    void anotherSiteIsReadOnly();
    void allSitesShowEachRowsSite();
    void lastSeenIsTheNewestAsOfTheSitesSync();
    void aFailedReadKeepsTheRows();
    void noChoiceWithoutACentralStore();

private:
    // The window as the program makes it with a central store, shown.
    TDevicesWindow& Window();
    TCentralDevices& Central() { return *Window().findChild<TCentralDevices*>("CentralDevices"); }
    TSiteDevicesModel& Model() { return *Central().Model(); }
    QComboBox& Choice() { return *Window().findChild<QComboBox*>("cbSite"); }
    // Shows the window again, which reads the central store anew.
    void Reshow();
    QStringList Column(int column);

    std::unique_ptr<TPostgresCluster> cluster_;
    std::string conninfo_;
    int databases_ = 0;
    bool made_ = false;
};

void TCentralDevicesTest::init()
{
    cluster_->Start();
    made_ = false;
    const std::string name = "sites" + std::to_string(++databases_);
    pg::TConnection(cluster_->ConnInfo()).Execute(("CREATE DATABASE " + name).c_str());
    conninfo_ = cluster_->ConnInfo();
    conninfo_.replace(conninfo_.find("dbname=central"), std::string::npos, "dbname=" + name);
    TStoreBatch named;
    named.AutoNames.push_back({Printer, ENameSource::DHCP, "printer", static_cast<TUnixTime>(std::time(nullptr))});
    SendSite(conninfo_, "site1", {Seen(Laptop, "198.51.100.1")});
    SendSite(conninfo_, "site2", {Seen(Phone, "203.0.113.2"), Seen(Printer, "203.0.113.3"), named});

    MakeFolder();
    SaveHistory({{"02-00-00-00-00-01", "198.51.100.1", Now() - 1}});
    WriteText("listing.txt", Row("198.51.100.1", "02-00-00-00-00-01"));
    Start();
}

TDevicesWindow& TCentralDevicesTest::Window()
{
    if (!made_) {
        desktop_->SetCentral(QString::fromStdString(conninfo_), QStringLiteral("site1"));
        desktop_->ShowDevices();
        made_ = true;
    }
    return desktop_->Devices();
}

void TCentralDevicesTest::Reshow()
{
    Window().hide();
    Window().show();
}

QStringList TCentralDevicesTest::Column(int column)
{
    QStringList texts;
    for (int row = 0; row < Model().rowCount(); ++row)
        texts << Model().index(row, column).data().toString();
    return texts;
}

void TCentralDevicesTest::choiceListsTheSites()
{
    QTRY_COMPARE(Items(Choice()), (QStringList{"This site (site1)", "site2", "All sites"}));
    QCOMPARE(Choice().currentIndex(), 0);
    QVERIFY(Window().Table()->isVisible());
    QVERIFY(Window().Strip()->isVisible());
    QVERIFY(!Central().isVisible());
}

void TCentralDevicesTest::anotherSiteIsReadOnly()
{
    QTRY_COMPARE(Choice().count(), 3);
    Choice().setCurrentIndex(1);
    QTRY_COMPARE(Model().rowCount(), 2);
    QCOMPARE(Column(TSiteDevicesModel::AddressColumn), (QStringList{"02-00-00-00-00-02", "02-00-00-00-00-03"}));
    QCOMPARE(Column(TSiteDevicesModel::SiteColumn), (QStringList{"site2", "site2"}));
    QVERIFY(Central().Table()->isColumnHidden(TSiteDevicesModel::SiteColumn));
    QVERIFY(Central().isVisible());
    QVERIFY(!Window().Table()->isVisible());
    QVERIFY(!Window().Strip()->isVisible());
    const QModelIndex printer = Model().index(Model().RowOf({"site2", "02-00-00-00-00-03"}), 0);
    QCOMPARE(printer.siblingAtColumn(TSiteDevicesModel::NameColumn).data().toString(), QStringLiteral("printer"));
    QVERIFY(printer.siblingAtColumn(TSiteDevicesModel::NameColumn).data(Qt::FontRole).value<QFont>().italic());
    QCOMPARE(printer.data().toString(), QStringLiteral("here"));

    Central().Table()->setCurrentIndex(printer);
    emit Central().Table()->customContextMenuRequested({1, 1});
    auto* menu = Window().findChild<QMenu*>("pmDevices");
    QVERIFY(menu->isVisible());
    for (const char* name : {"miName", "miTell", "miSameAs"})
        QVERIFY2(!Window().findChild<QAction*>(name)->isEnabled(), name);
    QVERIFY(!Window().findChild<QMenu*>("pmAway")->menuAction()->isEnabled());
    menu->close();

    Choice().setCurrentIndex(0);
    QVERIFY(Window().Table()->isVisible());
    QVERIFY(!Central().isVisible());
    QVERIFY(Window().findChild<QAction*>("miName")->isEnabled());
}

void TCentralDevicesTest::allSitesShowEachRowsSite()
{
    QAbstractItemModelTester tester(&Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTRY_COMPARE(Choice().count(), 3);
    Choice().setCurrentIndex(2);
    QTRY_COMPARE(Model().rowCount(), 3);
    QVERIFY(!Central().Table()->isColumnHidden(TSiteDevicesModel::SiteColumn));
    Central().Table()->sortByColumn(TSiteDevicesModel::SiteColumn, Qt::DescendingOrder);
    QCOMPARE(Column(TSiteDevicesModel::SiteColumn), (QStringList{"site2", "site2", "site1"}));

    // The selected row stays selected while the filter keeps it, and through a new read.
    const TSiteDevicesModel::TKey printer{"site2", "02-00-00-00-00-03"};
    const auto selected = [&] { return Model().Key(Central().Table()->currentIndex().row()); };
    Central().Table()->setCurrentIndex(Model().index(Model().RowOf(printer), 1));
    const struct {
        const char* Name;
        const char* Filter;
        QStringList Addresses;
    } filters[] = {
        {"IPv4", "203.0.113", {"02-00-00-00-00-02", "02-00-00-00-00-03"}},
        {"name the device gave", "PRINT", {"02-00-00-00-00-03"}},
        {"nothing", "", {"02-00-00-00-00-02", "02-00-00-00-00-03", "02-00-00-00-00-01"}},
        {"site", "site1", {"02-00-00-00-00-01"}},
    };
    auto* filter = Window().findChild<QLineEdit*>("edFilter");
    for (const auto& row : filters) {
        filter->setText(QString::fromUtf8(row.Filter));
        QVERIFY2(Column(TSiteDevicesModel::AddressColumn) == row.Addresses, row.Name);
        if (row.Addresses.contains(QString::fromStdString(printer.second)))
            QVERIFY2(selected() == printer, row.Name);
    }
    filter->clear();
    Central().Table()->setCurrentIndex(Model().index(Model().RowOf(printer), 1));
    QSignalSpy read(&Model(), &QAbstractItemModel::modelReset);
    Reshow();
    QTRY_COMPARE(read.count(), 1);
    QVERIFY(selected() == printer);
    QCOMPARE(Central().Table()->currentIndex().column(), 1);
}

// Another site's phone, seen at IPv4 two hours ago and at IPv6 a minute ago, by a site that last synced
// five minutes ago: its last sighting is the newer one, as fresh as that sync.
void TCentralDevicesTest::lastSeenIsTheNewestAsOfTheSitesSync()
{
    const auto now = static_cast<TUnixTime>(std::time(nullptr));
    const TUnixTime synced = now - 300;
    const std::string at = std::to_string(now);
    pg::TConnection(conninfo_).Execute(("UPDATE sightings SET first_seen = " + at + " - 9000, last_seen = " + at +
                                        " - 7200 WHERE site = 'site2' AND mac = '02-00-00-00-00-02';"
                                        "INSERT INTO addresses6 VALUES ('site2', '02-00-00-00-00-02', '2001:db8::2', " +
                                        at + " - 600, " + at +
                                        " - 60, 0, 0, false);"
                                        "UPDATE sites SET last_sync = " +
                                        std::to_string(synced) + " WHERE site = 'site2'")
                                           .c_str());
    QTRY_COMPARE(Choice().count(), 3);
    Choice().setCurrentIndex(1);
    QTRY_COMPARE(Model().rowCount(), 2);
    const QModelIndex phone =
        Model().index(Model().RowOf({"site2", "02-00-00-00-00-02"}), TSiteDevicesModel::LastSeenColumn);
    const QString asOf = QLocale().toString(QDateTime::fromSecsSinceEpoch(synced).time(), QLocale::ShortFormat);
    QCOMPARE(phone.data().toString(), QStringLiteral("1 min ago, as of ") + asOf);
}

void TCentralDevicesTest::aFailedReadKeepsTheRows()
{
    QTRY_COMPARE(Choice().count(), 3);
    Choice().setCurrentIndex(1);
    QTRY_COMPARE(Model().rowCount(), 2);
    auto* failure = Central().findChild<QLabel*>("lbCentral");
    QVERIFY(!failure->isVisible());

    cluster_->Stop();
    Reshow();
    QTRY_VERIFY_WITH_TIMEOUT(failure->isVisible(), 15000);
    QVERIFY2(failure->text().startsWith(QStringLiteral("The central store could not be read: ")),
             qPrintable(failure->text()));
    QCOMPARE(Model().rowCount(), 2);

    cluster_->Start();
    Reshow();
    QTRY_VERIFY_WITH_TIMEOUT(!failure->isVisible(), 15000);
    QCOMPARE(Model().rowCount(), 2);
}

void TCentralDevicesTest::noChoiceWithoutACentralStore()
{
    desktop_->ShowDevices();
    QVERIFY(desktop_->Devices().findChild<QComboBox*>("cbSite") == nullptr);
    QVERIFY(desktop_->Devices().findChild<TCentralDevices*>() == nullptr);
    QVERIFY(desktop_->Devices().Table()->isVisible());
}

QTEST_MAIN(TCentralDevicesTest)
#include "centraldevices_test.moc"
