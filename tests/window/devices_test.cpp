#include <QAbstractItemModelTester>
#include <QAction>
#include <QDialog>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <ctime>

#include "datetime.h"
#include "devicestore.h"
#include "deviceswindow.h"
#include "devicetablemodel.h"
#include "ipv6.h"
#include "kindicon.h"
#include "maclistmodel.h"
#include "presencestrip.h"
#include "windowtestsupport.h"

using namespace brellion;

namespace {

constexpr std::uint64_t Here = 0x020000000001;
constexpr std::uint64_t Unknown = 0x020000000002;
constexpr std::uint64_t Gone = 0x020000000003;

TUnixTime UnixNow()
{
    return static_cast<TUnixTime>(std::time(nullptr));
}

QString StateOf(const TDeviceTableModel& model, std::uint64_t mac)
{
    return model.index(model.RowOf(mac), TDeviceTableModel::StateColumn).data().toString();
}

}  // namespace

// The Devices window over a history of three devices: one listed now, one never seen since the
// store began, and one the store saw two hours ago.
class TDevicesTest final : public QObject, private TWindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { RemoveFolder(); }

    void rowsTellEachDevicesState();
    void sortsAndFilters();
    void stripShowsTheStoredIntervals();
    void wishIsSavedInTheStore();
    void addressListAndTrayTellPresence();
    void layoutIsRemembered();
    void ipv6AddressesAreShownAfterARestart();
    void kindColumnTellsWhatEachDeviceIs();
    void filterPicksAKind_data();
    void filterPicksAKind();

private:
    TDevicesWindow& Devices() { return desktop_->Devices(); }
};

void TDevicesTest::init()
{
    MakeFolder();
    const double today = Now();
    SaveHistory({{"02-00-00-00-00-01", "198.51.100.1", today - 3},
                 {"02-00-00-00-00-02", "198.51.100.2", today - 2},
                 {"02-00-00-00-00-03", "198.51.100.3", today - 1}});
    {
        TDeviceStore store;
        const TUnixTime seen = UnixNow() - 7200;
        TStoreBatch batch;
        batch.Sightings.push_back({Gone, 0xc6336403, seen, ESightingSource::Kernel});
        batch.Intervals.push_back({Gone, seen - 3600, seen});
        batch.States.emplace_back(Gone, EPresenceState::Quiet);
        // Names that tell a kind by the rules the program ships: a Brother printer's, an iPhone's.
        batch.AutoNames.push_back({Here, ENameSource::DHCP, "BRW0080927AFBCE", seen});
        batch.AutoNames.push_back({Gone, ENameSource::DHCP, "Annas-iPhone", seen});
        store.Write(batch);
    }
    WriteText("listing.txt", Row("198.51.100.1", "02-00-00-00-00-01"));
    Start();
}

void TDevicesTest::rowsTellEachDevicesState()
{
    TDeviceTableModel& model = *Devices().Model();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(StateOf(model, Here), QStringLiteral("here"));
    QCOMPARE(StateOf(model, Unknown), QStringLiteral("unknown"));
    QCOMPARE(StateOf(model, Gone), QStringLiteral("gone"));
    const QModelIndex seen = model.index(model.RowOf(Gone), TDeviceTableModel::LastSeenColumn);
    QCOMPARE(seen.data().toString(), QStringLiteral("2 h ago"));
    QVERIFY(!seen.data(Qt::ToolTipRole).toString().isEmpty());
    QVERIFY(model.index(model.RowOf(Here), TDeviceTableModel::StateColumn).data(Qt::DecorationRole).isValid());
    QVERIFY(!model.index(model.RowOf(Unknown), TDeviceTableModel::StateColumn).data(Qt::DecorationRole).isValid());
}

// Each device's kind, its icon and why, as plain text; the address list's tooltip names it too.
void TDevicesTest::kindColumnTellsWhatEachDeviceIs()
{
    TDeviceTableModel& model = *Devices().Model();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto kind = [&](std::uint64_t mac, int role = Qt::DisplayRole) {
        return model.index(model.RowOf(mac), TDeviceTableModel::KindColumn).data(role);
    };
    QCOMPARE(model.headerData(TDeviceTableModel::KindColumn, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("Kind"));
    QCOMPARE(kind(Here).toString(), QStringLiteral("printer"));
    QCOMPARE(kind(Gone).toString(), QStringLiteral("phone"));
    QCOMPARE(kind(Here, TDeviceTableModel::KindRole).toString(), QStringLiteral("printer"));
    QVERIFY(!kind(Here, Qt::DecorationRole).value<QIcon>().isNull());
    // Every kind's icon draws, from the theme or else from the program's own.
    for (int each = 1; each < KindCount; ++each) {
        const QImage icon = KindIcon(static_cast<EKind>(each)).pixmap(16, 16).toImage();
        bool drawn = false;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                drawn = drawn || qAlpha(icon.pixel(x, y)) > 0;
        QVERIFY2(drawn, KindName(static_cast<EKind>(each)).data());
    }
    const QString tip = ShownTip(kind(Gone, Qt::ToolTipRole));
    QVERIFY2(tip.startsWith(QStringLiteral("phone, 45 % sure\nSystem: iOS/iPadOS\nWhy:\n")), qPrintable(tip));
    QVERIFY2(tip.contains(QStringLiteral("calls itself Annas-iPhone \u2014 phone, iOS/iPadOS")), qPrintable(tip));
    QVERIFY2(tip.contains(QStringLiteral("hardware address: private \u2014 phone")), qPrintable(tip));

    model.sort(TDeviceTableModel::KindColumn, Qt::DescendingOrder);
    QCOMPARE(model.MAC(0), Here);

    // A kind chosen by hand wins over the recognised one, and says so.
    watch_->SetChosenKind(Gone, EKind::Tablet);
    QCOMPARE(kind(Gone).toString(), QStringLiteral("tablet"));
    QVERIFY(ShownTip(kind(Gone, Qt::ToolTipRole)).startsWith(QStringLiteral("tablet, chosen by hand\n")));

    const QAbstractItemModel* rows = Part<QListView>("lbMAC")->model();
    const QModelIndexList found = rows->match(rows->index(0, 0), TMACListModel::AddressRole,
                                              QStringLiteral("02-00-00-00-00-01"), 1, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    QVERIFY2(ShownTip(found.front().data(Qt::ToolTipRole)).contains(QStringLiteral("Kind: printer")),
             qPrintable(ShownTip(found.front().data(Qt::ToolTipRole))));
}

void TDevicesTest::filterPicksAKind_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QList<quint64>>("shown");
    QTest::newRow("kind word") << "kind:printer" << QList<quint64>{Here};
    QTest::newRow("letter case and blanks aside") << " Kind: PHONE " << QList<quint64>{Unknown, Gone};
    QTest::newRow("no such kind") << "kind:fridge" << QList<quint64>{};
    QTest::newRow("plain text finds the kind's column") << "printer" << QList<quint64>{Here};
}

void TDevicesTest::filterPicksAKind()
{
    QFETCH(QString, filter);
    QFETCH(QList<quint64>, shown);
    TDeviceTableModel& model = *Devices().Model();
    model.sort(TDeviceTableModel::AddressColumn, Qt::AscendingOrder);
    Devices().findChild<QLineEdit*>("edFilter")->setText(filter);
    QList<quint64> rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows << model.MAC(row);
    QCOMPARE(rows, shown);
}

void TDevicesTest::sortsAndFilters()
{
    TDeviceTableModel& model = *Devices().Model();
    model.sort(TDeviceTableModel::StateColumn, Qt::AscendingOrder);
    QCOMPARE(model.MAC(0), Here);
    QCOMPARE(model.MAC(1), Gone);
    QCOMPARE(model.MAC(2), Unknown);
    model.sort(TDeviceTableModel::AddressColumn, Qt::DescendingOrder);
    QCOMPARE(model.MAC(0), Gone);
    QCOMPARE(model.MAC(2), Here);

    Devices().findChild<QLineEdit*>("edFilter")->setText(QStringLiteral("GONE"));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.MAC(0), Gone);
    Devices().findChild<QLineEdit*>("edFilter")->setText(QStringLiteral("198.51.100.2"));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.MAC(0), Unknown);
    Devices().findChild<QLineEdit*>("edFilter")->clear();
    QCOMPARE(model.rowCount(), 3);
}

void TDevicesTest::stripShowsTheStoredIntervals()
{
    QTableView* table = Devices().Table();
    table->setCurrentIndex(Devices().Model()->index(Devices().Model()->RowOf(Gone), 0));
    TPresenceStrip* strip = Devices().Strip();
    const TUnixTime seen = UnixNow() - 7200;
    int filled = 0;
    for (int day = 0; day < TPresenceStrip::Days; ++day)
        for (int hour = 0; hour < 24; ++hour)
            filled += strip->Present(day, hour);
    // An hour-long interval touches two or three hour cells.
    QVERIFY2(filled >= 2 && filled <= 3, qPrintable(QString::number(filled)));
    const auto cell = (seen - strip->FirstDay()) / 3600;
    QVERIFY(strip->Present(static_cast<int>(cell / 24), static_cast<int>(cell % 24)));
    QVERIFY(strip->accessibleDescription().contains(QString::number(filled)));

    table->setCurrentIndex(Devices().Model()->index(Devices().Model()->RowOf(Unknown), 0));
    QVERIFY(!strip->accessibleDescription().contains(QStringLiteral(" 1 ")));
}

void TDevicesTest::wishIsSavedInTheStore()
{
    QTableView* table = Devices().Table();
    table->setCurrentIndex(Devices().Model()->index(Devices().Model()->RowOf(Here), 0));
    Devices().findChild<QAction*>("miTell")->trigger();
    const auto away = Devices().findChild<QMenu*>("pmAway")->actions();
    const auto fourHours = std::ranges::find_if(away, [](QAction* a) { return a->data().toInt() == 240; });
    QVERIFY(fourHours != away.end());
    (*fourHours)->trigger();

    QVERIFY(watch_->Presence().TellPresence(Here));
    QCOMPARE(watch_->Presence().AwayMinutes(Here), std::optional<int>(240));
    const TDeviceStore store(DeviceStoreFileName, TDeviceStore::EAccess::Read);
    const auto devices = store.Devices();
    const auto saved = std::ranges::find(devices, Here, &TStoredDevice::MAC);
    QVERIFY(saved != devices.end());
    QVERIFY(saved->TellPresence);
    QCOMPARE(saved->AwayMinutes, std::optional<int>(240));
    QCOMPARE(Devices().Model()->index(Devices().Model()->RowOf(Here), TDeviceTableModel::AwayColumn).data().toString(),
             QStringLiteral("4 h"));
}

void TDevicesTest::addressListAndTrayTellPresence()
{
    const QAbstractItemModel* rows = Part<QListView>("lbMAC")->model();
    const QModelIndexList found = rows->match(rows->index(0, 0), TMACListModel::AddressRole,
                                              QStringLiteral("02-00-00-00-00-01"), 1, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    QVERIFY2(ShownTip(found.front().data(Qt::ToolTipRole)).contains(QStringLiteral("here, last seen just now")),
             qPrintable(ShownTip(found.front().data(Qt::ToolTipRole))));
    QVERIFY(found.front()
                .data(Qt::AccessibleDescriptionRole)
                .toString()
                .endsWith(QStringLiteral("here, last seen just now")));
    QCOMPARE(watch_->Presence().HereCount(), 1u);

    QAction* devices = form_->findChild<QAction*>("miDevices");
    QVERIFY(devices != nullptr);
    QCOMPARE(devices->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    devices->trigger();
    QVERIFY(Devices().isVisible());
}

// The store's IPv6 addresses, read at start: a column with the global address, every address in its
// tooltip, a row for a device seen only by IPv6, and the address list's IPv6 part, an address not
// seen for a day greyed.
void TDevicesTest::ipv6AddressesAreShownAfterARestart()
{
    constexpr std::uint64_t OnlyIPv6 = 0x020000000066;
    desktop_.reset();
    {
        TDeviceStore store;
        const TUnixTime now = UnixNow();
        TStoreBatch batch;
        batch.Addresses6 = {
            {Here, *ParseIPv6("fe80::1"), now - 3 * 86400, now - 2 * 86400, EIPv6Scope::LinkLocal, EInterfaceID::Other},
            {Here, *ParseIPv6("2001:db8::1"), now - 3600, now - 60, EIPv6Scope::Global, EInterfaceID::Other},
            {OnlyIPv6, *ParseIPv6("fe80::66"), now - 600, now - 30, EIPv6Scope::LinkLocal, EInterfaceID::Other}};
        store.Write(batch);
    }
    Start();
    TDeviceTableModel& model = *Devices().Model();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 4);
    const auto cell = [&](std::uint64_t mac, int column, int role = Qt::DisplayRole) {
        const QVariant value = model.index(model.RowOf(mac), column).data(role);
        return role == Qt::ToolTipRole ? ShownTip(value) : value.toString();
    };
    QCOMPARE(cell(Here, TDeviceTableModel::IPv6Column), QStringLiteral("2001:db8::1"));
    QVERIFY(cell(Here, TDeviceTableModel::IPv6Column, Qt::ToolTipRole).contains(QStringLiteral("fe80::1  link-local")));
    QCOMPARE(cell(OnlyIPv6, TDeviceTableModel::IPv6Column), QStringLiteral("fe80::66"));
    QCOMPARE(cell(OnlyIPv6, TDeviceTableModel::IPColumn), QString());
    QCOMPARE(cell(OnlyIPv6, TDeviceTableModel::StateColumn), QStringLiteral("here"));
    QCOMPARE(cell(OnlyIPv6, TDeviceTableModel::AddressColumn), QStringLiteral("02-00-00-00-00-66"));
    Devices().findChild<QLineEdit*>("edFilter")->setText(QStringLiteral("2001:DB8"));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.MAC(0), Here);

    auto* macs = Part<QListView>("lbMAC");
    const QModelIndexList found = macs->model()->match(macs->model()->index(0, 0), TMACListModel::AddressRole,
                                                       QStringLiteral("02-00-00-00-00-01"), 1, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    macs->setCurrentIndex(found.front());
    const QAbstractItemModel* lines = Part<QListView>("lbIP")->model();
    // Under the IPv4 history, however long it is.
    const QModelIndexList heading =
        lines->match(lines->index(0, 0), Qt::DisplayRole, QStringLiteral("IPv6 addresses"), 1, Qt::MatchExactly);
    QCOMPARE(heading.size(), 1);
    const int at = heading.front().row();
    QCOMPARE(lines->rowCount(), at + 3);
    QVERIFY(!(lines->flags(heading.front()) & Qt::ItemIsSelectable));
    QVERIFY(
        lines->index(at + 1, 0).data().toString().startsWith(QStringLiteral("2001:db8::1  global, other, first seen")));
    QVERIFY(!lines->index(at + 1, 0).data(Qt::ForegroundRole).isValid());
    QVERIFY(lines->index(at + 2, 0).data().toString().startsWith(QStringLiteral("fe80::1  link-local")));
    QVERIFY(lines->index(at + 2, 0).data(Qt::ForegroundRole).isValid());
}

void TDevicesTest::layoutIsRemembered()
{
    Devices().resize(700, 400);
    Devices().Table()->sortByColumn(TDeviceTableModel::LastSeenColumn, Qt::DescendingOrder);
    Devices().show();
    Devices().close();
    desktop_.reset();
    Make();
    QCOMPARE(Devices().size(), QSize(700, 400));
    QCOMPARE(Devices().Table()->horizontalHeader()->sortIndicatorSection(), int(TDeviceTableModel::LastSeenColumn));
    QCOMPARE(Devices().Table()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
}

QTEST_MAIN(TDevicesTest)
#include "devices_test.moc"
