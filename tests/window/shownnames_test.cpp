#include <QAbstractItemModelTester>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPalette>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTableView>
#include <QTest>

#include "changespy.h"
#include "contrast.h"
#include "devicestore.h"
#include "deviceswindow.h"
#include "devicetablemodel.h"
#include "macaddress.h"
#include "maclistmodel.h"
#include "shownname.h"
#include "windowtestsupport.h"

using namespace brellion;

namespace {

constexpr std::uint64_t Named = 0x020000000001;
constexpr std::uint64_t Heard = 0x020000000002;
constexpr std::uint64_t Yesterday = 0x020000000003;
constexpr std::uint64_t Nameless = 0x020000000004;
// The 0x02 bit of the first byte marks an address as locally administered, which is what makes the
// other four private. 0x52 has that bit as well, so this device also tests that a known virtual
// machine prefix wins over "private address".
constexpr std::uint64_t Virtual = 0x525400000005;

// Local times, so the tooltips read the same in any time zone.
TUnixTime Today(int hour, int minute)
{
    return QDateTime(QDate::currentDate(), QTime(hour, minute)).toSecsSinceEpoch();
}

// A name heard on an earlier day has its date in the tooltip, one heard today the time alone.
TUnixTime DayBefore(int hour, int minute)
{
    return QDateTime(QDate::currentDate().addDays(-1), QTime(hour, minute)).toSecsSinceEpoch();
}

}  // namespace

// Names the devices gave themselves beside the user's: five devices, one the user named (who also
// gave a name of its own), one that gave a DHCP and an mDNS name today, one an mDNS name yesterday,
// one no name, and a virtual machine.
class TShownNamesTest final : public QObject, private TWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    // The default locale belongs to the whole process, so the change made in initTestCase() is
    // undone at the end.
    void cleanupTestCase() { QLocale::setDefault(QLocale::system()); }
    void init();
    void cleanup() { RemoveFolder(); }

    void nameShown_data();
    void nameShown();
    void mutedNameIsReadable_data();
    void mutedNameIsReadable();
    void filterAndSortTakeTheShownName();
    void nameDialogStartsWithTheHeardName_data();
    void nameDialogStartsWithTheHeardName();
    void makerColumnTellsPrivateAddresses_data();
    void makerColumnTellsPrivateAddresses();
    void newNamesKeepTheSelection();
    void heardNameShowsAsText_data();
    void heardNameShowsAsText();

private:
    TDeviceTableModel& Table() { return *desktop_->Devices().Model(); }
    QListView* MACList() const { return Part<QListView>("lbMAC"); }
    // Invalid when the list has no such row. data() of an invalid index is empty, so a comparison
    // fails instead of crashing.
    QModelIndex AddressRow(std::uint64_t mac) const;
    // Asks RowOf() anew on each call, since a sort, a filter or a new name can move the row.
    QModelIndex NameCell(std::uint64_t mac) { return Table().index(Table().RowOf(mac), TDeviceTableModel::NameColumn); }
};

void TShownNamesTest::initTestCase()
{
    // Short times as "14:02", short dates as "13/05/2026".
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

void TShownNamesTest::init()
{
    // Must come first: it changes the current folder, and the files below are named relative to
    // it.
    MakeFolder();
    const double now = Now();
    // All five devices come from the history, while the listing further down holds just two, so
    // names must also show for devices that are not listed now.
    SaveHistory({{"02-00-00-00-00-01", "198.51.100.1", now - 5},
                 {"02-00-00-00-00-02", "198.51.100.2", now - 4},
                 {"02-00-00-00-00-03", "198.51.100.3", now - 3},
                 {"02-00-00-00-00-04", "198.51.100.4", now - 2},
                 {"52-54-00-00-00-05", "198.51.100.5", now - 1}});
    {
        // The inner block ends this store object before Start(), so the program opens a store that
        // is complete and no longer in use here.
        TDeviceStore store;
        store.SaveNames(std::vector<std::pair<std::uint64_t, TDeviceName>>{{Named, {"Printer", "", false}}});
        TStoreBatch batch;
        // Named has a DHCP name too, so a wrong order of preference would show printer-hp where
        // Printer is expected.
        batch.AutoNames = {{Named, ENameSource::DHCP, "printer-hp", Today(9, 0)},
                           {Heard, ENameSource::MDNS, "kitchen.local", Today(13, 0)},
                           {Heard, ENameSource::DHCP, "kitchen-pi", Today(14, 2)},
                           {Yesterday, ENameSource::MDNS, "Living-Room-TV", DayBefore(9, 30)}};
        store.Write(batch);
    }
    // Nameless has to be listed for newNamesKeepTheSelection(), whose name lookup answers for
    // 198.51.100.4.
    WriteText("listing.txt", Row("198.51.100.2", "02-00-00-00-00-02") + Row("198.51.100.4", "02-00-00-00-00-04"));
    Start();
}

QModelIndex TShownNamesTest::AddressRow(std::uint64_t mac) const
{
    // Searches by AddressRole and not by the text on show, because the list shows names in place
    // of addresses once miShowNames is triggered.
    const QAbstractItemModel* rows = MACList()->model();
    const QModelIndexList found = rows->match(rows->index(0, 0), TMACListModel::AddressRole,
                                              QString::fromStdString(FormatMAC(mac)), 1, Qt::MatchExactly);
    return found.isEmpty() ? QModelIndex() : found.front();
}

void TShownNamesTest::nameShown_data()
{
    QTest::addColumn<quint64>("mac");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("heard");
    QTest::addColumn<QString>("tooltip");
    // The braces convert to the column's exact type, which QTest checks: std::uint64_t can be
    // unsigned long where quint64 is unsigned long long.
    QTest::newRow("the user's name before the device's") << quint64{Named} << "Printer" << false << "";
    QTest::newRow("DHCP before mDNS, heard today")
        << quint64{Heard} << "kitchen-pi" << true << "kitchen-pi, from DHCP, heard 14:02";
    // The date is worked out as the test runs, in the day/month/year form of the locale set in
    // initTestCase().
    QTest::newRow("heard yesterday") << quint64{Yesterday} << "Living-Room-TV" << true
                                     << "Living-Room-TV, from mDNS, heard " +
                                            QDate::currentDate().addDays(-1).toString(u"dd/MM/yyyy") + " 09:30";
    QTest::newRow("no name") << quint64{Nameless} << "" << false << "";
}

void TShownNamesTest::nameShown()
{
    QFETCH(quint64, mac);
    QFETCH(QString, name);
    QFETCH(bool, heard);
    QFETCH(QString, tooltip);
    const QModelIndex cell = NameCell(mac);
    QCOMPARE(cell.data().toString(), name);
    QCOMPARE(cell.data(Qt::ForegroundRole).isValid(), heard);
    QCOMPARE(cell.data(Qt::FontRole).value<QFont>().italic(), heard);
    QCOMPARE(ShownTip(cell.data(Qt::ToolTipRole)), tooltip);

    const QString address = QString::fromStdString(FormatMAC(mac));
    QModelIndex row = AddressRow(mac);
    QCOMPARE(row.data(TMACListModel::NameRole).toString(), name);
    QCOMPARE(row.data(TMACListModel::AutoNameRole).toBool(), heard);
    QCOMPARE(row.data().toString(), address);
    QVERIFY2(!row.data(Qt::FontRole).value<QFont>().italic(), "the address is no name");
    Part<QAction>("miShowNames")->trigger();
    row = AddressRow(mac);
    QCOMPARE(row.data().toString(), name.isEmpty() ? address : name);
    QCOMPARE(row.data(Qt::FontRole).value<QFont>().italic(), heard);
    const QStringList lines = ShownTip(row.data(Qt::ToolTipRole)).split(u'\n');
    if (heard)
        QVERIFY2(lines.contains(tooltip), qPrintable(lines.join(u'|')));
    else if (!name.isEmpty())
        QVERIFY2(lines.contains("Name: " + name), qPrintable(lines.join(u'|')));
}

void TShownNamesTest::mutedNameIsReadable_data()
{
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("base");
    QTest::addColumn<QColor>("placeholder");
    // Black at alpha 128 over white comes out near #7f7f7f, a ratio of about 4.0 by the WCAG
    // formula, so the placeholder colour cannot be used as it is.
    QTest::newRow("light, half see-through placeholder")
        << QColor(Qt::black) << QColor(Qt::white) << QColor(0, 0, 0, 128);
    // Fainter still: #c0c0c0 on #f5f5f5 gives about 1.7.
    QTest::newRow("light, faint grey placeholder")
        << QColor(0x20, 0x20, 0x20) << QColor(0xf5, 0xf5, 0xf5) << QColor(0xc0, 0xc0, 0xc0);
    QTest::newRow("dark, half see-through placeholder")
        << QColor(Qt::white) << QColor(0x2b, 0x2b, 0x2b) << QColor(255, 255, 255, 128);
    // Here the colour has to become lighter, not darker: #404050 on #1e1e2e gives about 1.6.
    QTest::newRow("dark, dim placeholder")
        << QColor(0xee, 0xee, 0xee) << QColor(0x1e, 0x1e, 0x2e) << QColor(0x40, 0x40, 0x50);
}

void TShownNamesTest::mutedNameIsReadable()
{
    QFETCH(QColor, text);
    QFETCH(QColor, base);
    QFETCH(QColor, placeholder);
    QPalette palette;
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    const QColor muted = AutoNameColour(palette);
    // 4.5 is the WCAG minimum for normal text. The second check keeps this one from being met by
    // simply returning the text colour.
    QVERIFY2(ContrastRatio(muted, base) >= 4.5, qPrintable(QString::number(ContrastRatio(muted, base))));
    // Set apart from the user's names, which are drawn in the text colour.
    QVERIFY2(ContrastRatio(muted, text) >= 1.3, qPrintable(QString::number(ContrastRatio(muted, text))));
}

void TShownNamesTest::filterAndSortTakeTheShownName()
{
    // Watches the model's signals and indexes through the sort and the filters below and reports a
    // breach as a test failure.
    QAbstractItemModelTester tester(&Table(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    Table().sort(TDeviceTableModel::NameColumn, Qt::AscendingOrder);
    QStringList names;
    for (int row = 0; row < Table().rowCount(); ++row)
        names << Table().index(row, TDeviceTableModel::NameColumn).data().toString();
    // Case is ignored: by character codes Living-Room-TV and Printer would come before kitchen-pi.
    // The two empty names belong to Nameless and Virtual and sort first.
    QCOMPARE(names, (QStringList{"", "", "kitchen-pi", "Living-Room-TV", "Printer"}));

    desktop_->Devices().findChild<QLineEdit*>("edFilter")->setText(QStringLiteral("KITCHEN"));
    QCOMPARE(Table().rowCount(), 1);
    QCOMPARE(Table().MAC(0), Heard);
    // The user's name hides the one the device gave.
    desktop_->Devices().findChild<QLineEdit*>("edFilter")->setText(QStringLiteral("printer-hp"));
    QCOMPARE(Table().rowCount(), 0);

    // The main window's box works on its own list. The Devices filter is still printer-hp, which
    // matches nothing, and must not reach this one.
    auto* box = Part<QLineEdit>("edIPAddr");
    QTest::keyClicks(box, "living-room");
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(MACList()->model()->rowCount(), 1);
    QCOMPARE(MACList()->model()->index(0, 0).data(TMACListModel::AddressRole).toString(),
             QStringLiteral("02-00-00-00-00-03"));
}

void TShownNamesTest::nameDialogStartsWithTheHeardName_data()
{
    QTest::addColumn<quint64>("mac");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    // An empty "typed" means that OK is pressed with the box untouched, which turns the heard name
    // into the user's own.
    QTest::newRow("taken as it is") << quint64{Heard} << "kitchen-pi" << true << ""
                                    << "kitchen-pi";
    QTest::newRow("typing replaces it") << quint64{Heard} << "kitchen-pi" << true << "Pi"
                                        << "Pi";
    QTest::newRow("the user's name stays") << quint64{Named} << "Printer" << false << ""
                                           << "Printer";
    QTest::newRow("nothing heard") << quint64{Nameless} << "" << false << "Box"
                                   << "Box";
}

void TShownNamesTest::nameDialogStartsWithTheHeardName()
{
    QFETCH(quint64, mac);
    QFETCH(QString, shown);
    QFETCH(bool, selected);
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    MACList()->setFocus();
    MACList()->setCurrentIndex(AddressRow(mac));
    QTest::keyClick(MACList(), Qt::Key_F2);
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = form_->findChild<QDialog*>("NameDialog")) != nullptr);
    auto* nameBox = dialog->findChild<QLineEdit*>("edName");
    QCOMPARE(nameBox->text(), shown);
    QCOMPARE(nameBox->hasSelectedText(), selected);
    if (selected)
        QCOMPARE(nameBox->selectedText(), shown);
    if (!typed.isEmpty()) {
        nameBox->setFocus();
        QTest::keyClicks(nameBox, typed);
    }
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QTRY_VERIFY(form_->findChild<QDialog*>("NameDialog") == nullptr);

    const TDeviceName* device = watch_->Names().Find(mac);
    QVERIFY(device != nullptr);
    QCOMPARE(QString::fromStdString(device->Name), saved);
    const auto stored = TDeviceStore(DeviceStoreFileName, TDeviceStore::EAccess::Read).Devices();
    const auto found = std::ranges::find(stored, mac, &TStoredDevice::MAC);
    QVERIFY(found != stored.end());
    QCOMPARE(QString::fromStdString(found->Name.Name), saved);
    QVERIFY2(!NameCell(mac).data(Qt::FontRole).value<QFont>().italic(), "the name is the user's now");
    QCOMPARE(ShownTip(NameCell(mac).data(Qt::ToolTipRole)), QString());
}

void TShownNamesTest::makerColumnTellsPrivateAddresses_data()
{
    QTest::addColumn<quint64>("mac");
    QTest::addColumn<QString>("maker");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("private") << quint64{Nameless} << "private address"
                             << "A private (random) address the device chose for this network";
    QTest::newRow("virtual machine") << quint64{Virtual} << "QEMU/KVM virtual machine"
                                     << "";
}

void TShownNamesTest::makerColumnTellsPrivateAddresses()
{
    QFETCH(quint64, mac);
    QFETCH(QString, maker);
    QFETCH(QString, tooltip);
    QTRY_VERIFY(watch_->Makers() != nullptr);
    const QModelIndex cell = Table().index(Table().RowOf(mac), TDeviceTableModel::MakerColumn);
    QCOMPARE(cell.data().toString(), maker);
    QCOMPARE(ShownTip(cell.data(Qt::ToolTipRole)), tooltip);
}

// A name answered after a check lists both windows again, each keeping its selected device, which
// moves in the Devices window's order by name.
void TShownNamesTest::newNamesKeepTheSelection()
{
    QAbstractItemModelTester tableTester(&Table(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester listTester(MACList()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    Part<QAction>("miShowNames")->trigger();
    QTableView* table = desktop_->Devices().Table();
    table->sortByColumn(TDeviceTableModel::NameColumn, Qt::DescendingOrder);
    table->setCurrentIndex(Table().index(Table().RowOf(Nameless), TDeviceTableModel::AddressColumn));
    QCOMPARE(Table().RowOf(Nameless), Table().rowCount() - 1);
    MACList()->setCurrentIndex(AddressRow(Nameless));

    watch_->SetNameLookup(
        [](std::uint32_t ip) { return ip == 0xc6336404 ? std::string("nas.example") : std::string(); });
    TChangeSpy named(watch_, EDeviceChange::AutoNames);
    CheckNow();
    QTRY_VERIFY_WITH_TIMEOUT(!named.isEmpty(), CheckWait);

    QCOMPARE(NameCell(Nameless).data().toString(), QStringLiteral("nas.example"));
    QVERIFY(ShownTip(NameCell(Nameless).data(Qt::ToolTipRole)).startsWith(u"nas.example, from DNS, heard "));
    QVERIFY(Table().RowOf(Nameless) < Table().rowCount() - 1);
    QCOMPARE(Table().MAC(table->currentIndex().row()), Nameless);
    QCOMPARE(table->currentIndex().column(), int(TDeviceTableModel::AddressColumn));
    QVERIFY(table->selectionModel()->isRowSelected(table->currentIndex().row(), {}));
    QCOMPARE(form_->SelectedAddress(), std::string("02-00-00-00-00-04"));
    QCOMPARE(AddressRow(Nameless).data().toString(), QStringLiteral("nas.example"));
}

void TShownNamesTest::heardNameShowsAsText_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("shown");
    QTest::newRow("an image") << R"(<img src="/dev/zero">)"
                              << R"(<img src="/dev/zero">)";
    QTest::newRow("bold") << "<b>x</b>"
                          << "<b>x</b>";
    QTest::newRow("an entity") << "a &amp; b"
                               << "a &amp; b";
    QTest::newRow("a right-to-left override") << QStringLiteral("Invoice\u202efdp.exe") << "Invoicefdp.exe";
    QTest::newRow("mixed scripts") << QStringLiteral("fritz.b\u043ex")
                                   << QStringLiteral("fritz.b\u043ex \u26a0 mixed scripts");
}

// A name that looks like markup is shown as the text it is in both windows' tooltips, never rendered;
// the resolver's answers lose what heard names lose.
void TShownNamesTest::heardNameShowsAsText()
{
    QFETCH(QString, answer);
    QFETCH(QString, shown);
    watch_->SetNameLookup(
        [name = answer.toStdString()](std::uint32_t ip) { return ip == 0xc6336404 ? name : std::string(); });
    TChangeSpy named(watch_, EDeviceChange::AutoNames);
    CheckNow();
    QTRY_VERIFY_WITH_TIMEOUT(!named.isEmpty(), CheckWait);

    const QString prefix = shown + ", from DNS, heard ";
    const QVariant tip = NameCell(Nameless).data(Qt::ToolTipRole);
    QVERIFY2(ShownTip(tip).startsWith(prefix), qPrintable(ShownTip(tip)));
    QVERIFY2(!tip.toString().contains(u"<img") && !tip.toString().contains(u"<b>"), qPrintable(tip.toString()));
    Part<QAction>("miShowNames")->trigger();
    const QVariant listTip = AddressRow(Nameless).data(Qt::ToolTipRole);
    QVERIFY2(ShownTip(listTip).contains(u'\n' + prefix), qPrintable(ShownTip(listTip)));
    QVERIFY2(!listTip.toString().contains(u"<img") && !listTip.toString().contains(u"<b>"),
             qPrintable(listTip.toString()));
}

QTEST_MAIN(TShownNamesTest)
#include "shownnames_test.moc"
