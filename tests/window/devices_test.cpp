#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <ctime>
#include <filesystem>

#include "datetime.h"
#include "devicepage.h"
#include "devicestore.h"
#include "deviceswindow.h"
#include "devicetablemodel.h"
#include "hourchart.h"
#include "ipv6.h"
#include "maclistmodel.h"
#include "presencestrip.h"
#include "presencetext.h"
#include "staychart.h"
#include "windowtestsupport.h"

using namespace brellion;

namespace {

// An address is kept as one number, two hexadecimal digits for each byte: 0x020000000003 is the
// 02-00-00-00-00-03 of the history and the listing.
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
    void newDevicesAreMarkedUntilKnown();
    void learningIsToldUntilItsEnd();
    void pageTellsAllAboutTheDevice();
    void forgettingAsksFirst_data();
    void forgettingAsksFirst();
    void hoursCountEachDeviceOnce();
    void copiesACell_data();
    void copiesACell();
    void copiesTheSelectedCellsAsShown();
    void escapeCloses();

private:
    TDevicesWindow& Devices() { return desktop_->Devices(); }
};

// The order matters: the folder first, then the files, and the start last, as the tests expect the
// listed device to be here without waiting for another check.
void TDevicesTest::init()
{
    MakeFolder();
    const double today = Now();
    SaveHistory({{"02-00-00-00-00-01", "198.51.100.1", today - 3},
                 {"02-00-00-00-00-02", "198.51.100.2", today - 2},
                 {"02-00-00-00-00-03", "198.51.100.3", today - 1}});
    {
        // The inner block closes this store before the window opens the same file.
        TDeviceStore store;
        // Two hours back in seconds, which the table tells as 2 h ago; the stored interval is the
        // hour before it.
        const TUnixTime seen = UnixNow() - 7200;
        TStoreBatch batch;
        batch.Sightings.push_back({Gone, 0xc6336403, seen, ESightingSource::Kernel});
        batch.Intervals.push_back({Gone, seen - 3600, seen});
        batch.States.emplace_back(Gone, EPresenceState::Quiet);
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
    // A device in the history alone, with nothing in the store or the listing, is unknown rather
    // than gone, and has no icon.
    QCOMPARE(StateOf(model, Unknown), QStringLiteral("unknown"));
    QCOMPARE(StateOf(model, Gone), QStringLiteral("gone"));
    const QModelIndex seen = model.index(model.RowOf(Gone), TDeviceTableModel::LastSeenColumn);
    QCOMPARE(seen.data().toString(), QStringLiteral("2 h ago"));
    QVERIFY(!seen.data(Qt::ToolTipRole).toString().isEmpty());
    QVERIFY(model.index(model.RowOf(Here), TDeviceTableModel::StateColumn).data(Qt::DecorationRole).isValid());
    QVERIFY(!model.index(model.RowOf(Unknown), TDeviceTableModel::StateColumn).data(Qt::DecorationRole).isValid());
}

void TDevicesTest::sortsAndFilters()
{
    TDeviceTableModel& model = *Devices().Model();
    // The states sort as here, gone, unknown and not by their words, which would put gone first.
    model.sort(TDeviceTableModel::StateColumn, Qt::AscendingOrder);
    QCOMPARE(model.MAC(0), Here);
    QCOMPARE(model.MAC(1), Gone);
    QCOMPARE(model.MAC(2), Unknown);
    model.sort(TDeviceTableModel::AddressColumn, Qt::DescendingOrder);
    QCOMPARE(model.MAC(0), Gone);
    QCOMPARE(model.MAC(2), Here);

    // The filter looks at the state's word and at the IP address too, and does not mind capitals.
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
    // Hours since the start of the strip's first day, split into a day and an hour of that day: 30
    // hours give day 1, hour 6.
    const auto cell = (seen - strip->FirstDay()) / 3600;
    QVERIFY(strip->Present(static_cast<int>(cell / 24), static_cast<int>(cell % 24)));
    // The description for screen readers must give the same number of hours as the cells.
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
    // The entry is found by the minutes in its data, 4 times 60, and not by its text.
    const auto fourHours = std::ranges::find_if(away, [](QAction* a) { return a->data().toInt() == 240; });
    QVERIFY(fourHours != away.end());
    (*fourHours)->trigger();

    // The wish is looked up in three places: in the watch, which holds it in memory, in the file
    // through a second store opened for reading, and in the table, which shows 240 minutes as 4 h.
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
    // The window is shown, closed and then destroyed, so the new one can take its size and sort
    // order only from what was saved.
    Devices().show();
    Devices().close();
    desktop_.reset();
    Make();
    QCOMPARE(Devices().size(), QSize(700, 400));
    QCOMPARE(Devices().Table()->horizontalHeader()->sortIndicatorSection(), int(TDeviceTableModel::LastSeenColumn));
    QCOMPARE(Devices().Table()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
}

// A device first seen now is new until marked as known, by its box or with all the others; the
// mark is the store's, as a restart shows.
void TDevicesTest::newDevicesAreMarkedUntilKnown()
{
    constexpr std::uint64_t Newcomer = 0x020000000004;
    WriteText("listing.txt", Row("198.51.100.1", "02-00-00-00-00-01") + Row("198.51.100.4", "02-00-00-00-00-04"));
    CheckNow();
    TDeviceTableModel& model = *Devices().Model();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto known = [&](std::uint64_t mac) { return model.index(model.RowOf(mac), TDeviceTableModel::KnownColumn); };
    QCOMPARE(known(Newcomer).data().toString(), QStringLiteral("New"));
    QCOMPARE(known(Here).data().toString(), QString());
    QCOMPARE(known(Newcomer).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    QVERIFY(model.flags(known(Newcomer)) & Qt::ItemIsUserCheckable);

    auto* newOnly = Devices().findChild<QCheckBox*>("cbNew");
    newOnly->setChecked(true);
    QVERIFY(model.RowOf(Newcomer) >= 0);
    QCOMPARE(model.RowOf(Here), -1);
    QVERIFY(model.setData(known(Newcomer), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(watch_->Names().IsKnown("02-00-00-00-00-04"));
    QCOMPARE(model.RowOf(Newcomer), -1);
    newOnly->setChecked(false);
    QCOMPARE(known(Newcomer).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    QCOMPARE(known(Newcomer).data().toString(), QString());

    // A name given before stays when the device is marked as known with the others.
    watch_->SetDeviceName("02-00-00-00-00-01", {"printer", "by the door", false});
    Devices().findChild<QPushButton*>("pbKnown")->click();
    desktop_.reset();
    const TDeviceStore store(DeviceStoreFileName, TDeviceStore::EAccess::Read);
    const auto devices = store.Devices();
    QCOMPARE(std::ranges::count_if(devices, [](const TStoredDevice& device) { return device.Name.Known; }), 4);
    const auto printer = std::ranges::find(devices, Here, &TStoredDevice::MAC);
    QVERIFY(printer != devices.end());
    QCOMPARE(printer->Name, (TDeviceName{"printer", "by the door", true}));
}

// A folder learnt for almost its first 15 minutes, as a restart finds it: the status line counts the
// devices until the learning ends.
void TDevicesTest::learningIsToldUntilItsEnd()
{
    desktop_.reset();
    // The start the fixture's store took from the history's oldest entry gives way to one a moment from the end.
    for (const char* file : {"brellion.sqlite", "brellion.sqlite-wal", "brellion.sqlite-shm"})
        std::filesystem::remove(file);
    TDeviceStore(DeviceStoreFileName).KeepLearningStart(UnixNow() - 15 * 60 + 6);
    Start();
    auto* status = Devices().findChild<QLabel*>("lbStatus");
    QCOMPARE(status->text(), QStringLiteral("Learning this network: 3 devices so far"));
    QVERIFY(!status->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(status->isHidden(), 10000);
    QCOMPARE(status->text(), QString());
}

// The texts of a section's rows on a device's page, column by column, a row a line.
QStringList SectionRows(QTreeWidget* facts, const QString& title)
{
    for (int i = 0; i < facts->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* section = facts->topLevelItem(i);
        if (!section->text(0).startsWith(title + u' '))
            continue;
        QStringList rows;
        for (int j = 0; j < section->childCount(); ++j)
            rows << section->child(j)->text(0) + u'|' + section->child(j)->text(1) + u'|' + section->child(j)->text(2);
        return rows;
    }
    return {QStringLiteral("no section ") + title};
}

// The device's page after a restart: its given and heard names, both IPv4s newest first, its IPv6
// address with its kinds, its events newest first and its stays, each with its times on hover.
void TDevicesTest::pageTellsAllAboutTheDevice()
{
    desktop_.reset();
    const TUnixTime now = UnixNow();
    {
        TDeviceStore store;
        store.SaveNames(std::vector<std::pair<std::uint64_t, TDeviceName>>{{Gone, {"printer", "by the door", true}}});
        TStoreBatch batch;
        batch.AutoNames.push_back({Gone, ENameSource::DHCP, "HP-LaserJet", now - 600});
        batch.Addresses6.push_back(
            {Gone, *ParseIPv6("2001:db8::3"), now - 86400, now - 7200, EIPv6Scope::Global, EInterfaceID::Other, true});
        batch.Events = {{now - 9000, EEventKind::Back, Gone, "198.51.100.3", ""},
                        {now - 7000, EEventKind::IPChange, Gone, "198.51.100.33", "198.51.100.3"},
                        {now - 5000, EEventKind::Gone, Here, "", ""}};
        batch.Intervals.push_back({Gone, now - 20 * 86400, now - 19 * 86400});
        store.Write(batch);
    }
    WriteText("listing.txt", Row("198.51.100.1", "02-00-00-00-00-01") + Row("198.51.100.33", "02-00-00-00-00-03"));
    Start();
    TDeviceTableModel& model = *Devices().Model();
    Devices().Table()->setCurrentIndex(model.index(model.RowOf(Gone), 0));
    TDevicePage* page = Devices().Page();
    QCOMPARE(page->findChild<QLabel*>("lbTitle")->text(),
             QStringLiteral("printer · 02-00-00-00-00-03 · private address"));
    QCOMPARE(page->findChild<QLabel*>("lbNote")->text(), QStringLiteral("by the door"));
    QVERIFY(page->findChild<QCheckBox*>("cbKnown")->isChecked());
    QTreeWidget* facts = page->Facts();
    const QStringList names = SectionRows(facts, QStringLiteral("Names"));
    QCOMPARE(names.size(), 2);
    QCOMPARE(names[0], QStringLiteral("printer|given by you|"));
    QVERIFY2(names[1].startsWith(QStringLiteral("HP-LaserJet|DHCP|")), qPrintable(names[1]));
    const QStringList ipv4 = SectionRows(facts, QStringLiteral("IPv4 history"));
    QCOMPARE(ipv4.size(), 2);
    QVERIFY2(ipv4[0].startsWith(QStringLiteral("198.51.100.33||first seen ")), qPrintable(ipv4[0]));
    QVERIFY(ipv4[1].startsWith(QStringLiteral("198.51.100.3||")));
    const QStringList ipv6 = SectionRows(facts, QStringLiteral("IPv6 addresses"));
    QCOMPARE(ipv6.size(), 1);
    QVERIFY2(ipv6[0].startsWith(QStringLiteral("2001:db8::3|global, other, router|first seen ")), qPrintable(ipv6[0]));
    const QStringList events = SectionRows(facts, QStringLiteral("Events"));
    // With those of the checks since, the other device's left out.
    const auto changed =
        events.indexOf(QStringLiteral("IP changed|198.51.100.3 → 198.51.100.33|") + LocalTimeText(now - 7000));
    const auto back = events.indexOf(QStringLiteral("back|198.51.100.3|") + LocalTimeText(now - 9000));
    QVERIFY2(changed >= 0 && back == changed + 1, qPrintable(events.join(u'\n')));
    QVERIFY(std::ranges::none_of(events, [&](const QString& row) { return row.endsWith(LocalTimeText(now - 5000)); }));

    // The stay of three weeks ago, and the one of two hours ago that the fixture's store holds.
    TStayChart* stays = page->Stays();
    stays->resize(600, stays->sizeHint().height());
    const TUnixTime start = now - 30 * 86400;
    const auto at = [&](TUnixTime time) {
        return QPoint(4 + static_cast<int>(static_cast<double>(time - start) / (now - start) * (600 - 8)),
                      stays->height() / 3);
    };
    const auto old = stays->StayAt(at(now - 19 * 86400 - 43200));
    QVERIFY(old.has_value());
    QCOMPARE(old->Start, now - 20 * 86400);
    QCOMPARE(TStayChart::StayText(*old),
             QStringLiteral("From %1 to %2").arg(LocalTimeText(now - 20 * 86400), LocalTimeText(now - 19 * 86400)));
    QVERIFY(!stays->StayAt(at(now - 10 * 86400)).has_value());
    QVERIFY(page->findChild<QPushButton*>("pbOpen")->isEnabled());

    Devices().Table()->setCurrentIndex({});
    QCOMPARE(page->findChild<QLabel*>("lbTitle")->text(), QStringLiteral("No device chosen"));
    QVERIFY(!page->findChild<QPushButton*>("pbForget")->isEnabled());
}

void TDevicesTest::forgettingAsksFirst_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("forgotten");
    QTest::newRow("cancelled") << QMessageBox::Cancel << false;
    QTest::newRow("forgotten") << QMessageBox::Yes << true;
}

// Forgetting takes what the store held of the device and its row, across a restart, while the
// history keeps its entries; a device seen again comes back.
void TDevicesTest::forgettingAsksFirst()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, forgotten);
    watch_->SetDeviceName("02-00-00-00-00-03", {"printer", "", true});
    TDeviceTableModel& model = *Devices().Model();
    Devices().Table()->setCurrentIndex(model.index(model.RowOf(Gone), 0));
    Devices().Page()->findChild<QPushButton*>("pbForget")->click();
    auto* box = Devices().findChild<QMessageBox*>("ForgetBox");
    QVERIFY(box != nullptr);
    QVERIFY(box->text().contains(QStringLiteral("02-00-00-00-00-03")));
    box->button(answer)->click();
    QCOMPARE(model.RowOf(Gone) < 0, forgotten);
    QCOMPARE(watch_->Names().Find(Gone) == nullptr, forgotten);

    desktop_.reset();
    {
        const TDeviceStore store(DeviceStoreFileName, TDeviceStore::EAccess::Read);
        const auto devices = store.Devices();
        QCOMPARE(std::ranges::find(devices, Gone, &TStoredDevice::MAC) == devices.end(), forgotten);
        QCOMPARE(store.Intervals(Gone, 0).empty(), forgotten);
    }
    Start();
    QCOMPARE(Devices().Model()->RowOf(Gone) < 0, forgotten);
    QVERIFY(watch_->History().MACList().IndexOf("02-00-00-00-00-03") >= 0);
    WriteText("listing.txt", Row("198.51.100.3", "02-00-00-00-00-03"));
    CheckNow();
    QVERIFY(Devices().Model()->RowOf(Gone) >= 0);
}

// The network's hours: a device is counted once an hour however many of its stays or linked
// addresses touch it.
void TDevicesTest::hoursCountEachDeviceOnce()
{
    desktop_.reset();
    const TUnixTime now = UnixNow();
    const TUnixTime hour = now - now % 3600 - 5 * 3600;
    {
        TDeviceStore store;
        TStoreBatch batch;
        batch.Intervals = {{Unknown, hour + 60, hour + 600}, {Unknown, hour + 1200, hour + 1800}};
        store.Write(batch);
        TDeviceLinks links;
        links.Link(Gone, Unknown);
        store.SaveLinks(links);
    }
    WriteText("listing.txt", std::string());
    Start();
    Devices().show();
    const std::vector<int>& counts = Devices().Hours()->Counts();
    QCOMPARE(counts.size(), std::size_t{168});
    // Five hours ago Unknown was here twice; Gone, linked to it, was here two hours ago, from the fixture.
    QCOMPARE(counts[167 - 5], 1);
    QCOMPARE(counts[167 - 4], 0);
    const TUnixTime seen = now - 7200;
    const auto first = static_cast<std::size_t>((seen - 3600 - (now - now % 3600 - 167 * 3600)) / 3600);
    QCOMPARE(counts[first], 1);
    QVERIFY(Devices().Hours()->HourText(167 - 5).endsWith(QStringLiteral(": 1 device(s) here")));
}

void TDevicesTest::copiesACell_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("copied");
    QTest::newRow("address") << "miCopyAddress"
                             << "02-00-00-00-00-01";
    QTest::newRow("IP") << "miCopyIP"
                        << "198.51.100.1";
    QTest::newRow("name") << "miCopyName"
                          << "printer";
}

void TDevicesTest::copiesACell()
{
    QFETCH(QString, action);
    QFETCH(QString, copied);
    watch_->SetDeviceName("02-00-00-00-00-01", {"printer", "", false});
    Devices().Table()->setCurrentIndex(Devices().Model()->index(Devices().Model()->RowOf(Here), 0));
    QGuiApplication::clipboard()->clear();
    Devices().findChild<QAction*>(qPrintable(action))->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

// Ctrl+C on the table: a line per selected row, its cells in the order the header shows them, a
// hidden column left out.
void TDevicesTest::copiesTheSelectedCellsAsShown()
{
    QTableView* table = Devices().Table();
    TDeviceTableModel& model = *Devices().Model();
    QHeaderView* header = table->horizontalHeader();
    for (int column = 0; column < TDeviceTableModel::ColumnCount; ++column)
        header->setSectionHidden(column, column != TDeviceTableModel::AddressColumn &&
                                             column != TDeviceTableModel::IPColumn &&
                                             column != TDeviceTableModel::StateColumn);
    header->moveSection(header->visualIndex(TDeviceTableModel::IPColumn), 0);
    model.sort(TDeviceTableModel::AddressColumn, Qt::AscendingOrder);
    table->setCurrentIndex(model.index(0, 0));
    table->selectionModel()->select(
        QItemSelection(model.index(0, 0), model.index(1, TDeviceTableModel::ColumnCount - 1)),
        QItemSelectionModel::ClearAndSelect);
    QGuiApplication::clipboard()->clear();
    QTest::keySequence(table, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("198.51.100.1\there\t02-00-00-00-00-01\n198.51.100.2\tunknown\t02-00-00-00-00-02"));
}

void TDevicesTest::escapeCloses()
{
    Devices().show();
    QVERIFY(QTest::qWaitForWindowExposed(&Devices()));
    QTest::keyClick(Devices().Table(), Qt::Key_Escape);
    QVERIFY(!Devices().isVisible());
}

// Widgets need the full application object, which this main creates.
QTEST_MAIN(TDevicesTest)
#include "devices_test.moc"
