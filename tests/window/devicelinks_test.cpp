#include <QAbstractItemModelTester>
#include <QAction>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <ctime>

#include "devicestore.h"
#include "deviceswindow.h"
#include "devicetablemodel.h"
#include "ipv6.h"
#include "samedevicedialog.h"
#include "windowtestsupport.h"

using namespace brellion;

namespace {

// A phone that took a new private address, both giving the same host name, and a laptop.
constexpr std::uint64_t NewPhone = 0x020000000011;
// The constants hold the six bytes of an address as one number: 0x060000000012 is the
// 06-00-00-00-00-12 of the history and the tooltips.
constexpr std::uint64_t OldPhone = 0x060000000012;
constexpr std::uint64_t Laptop = 0x020000000013;

TUnixTime UnixNow()
{
    return static_cast<TUnixTime>(std::time(nullptr));
}

}  // namespace

// Addresses the user says are one device: the Devices window's row of the device takes in the
// linked addresses' rows, and the store keeps the links.
class TDeviceLinksTest final : public QObject, private TWindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { RemoveFolder(); }

    void linkedAddressesShowAsOneDevice();
    void severalLinksAreUndoneOneByOne();
    void linkThatCannotBeSavedIsReported();

private:
    TDevicesWindow& Devices() { return desktop_->Devices(); }
    TDeviceTableModel& Table() { return *Devices().Model(); }
    QString Cell(std::uint64_t mac, int column, int role = Qt::DisplayRole)
    {
        const QVariant value = Table().index(Table().RowOf(mac), column).data(role);
        return role == Qt::ToolTipRole ? ShownTip(value) : value.toString();
    }
    void Select(std::uint64_t mac) { Devices().Table()->setCurrentIndex(Table().index(Table().RowOf(mac), 0)); }
    std::uint64_t Selected() { return Table().MAC(Devices().Table()->currentIndex().row()); }
    // Opens the row menu of the selected device and closes it again, which sets what it offers.
    void OpenMenu();
    TSameDeviceDialog* OpenSameDeviceDialog();
    QStringList DialogRows(const TSameDeviceDialog& dialog) const;
    TDeviceLinks StoredLinks() const { return TDeviceStore(DeviceStoreFileName, TDeviceStore::EAccess::Read).Links(); }
};

// The old phone was last seen two hours ago and the new one is in the listing now, so each column
// of the joined row can be traced to one of them: the state and the IPv4 address come from the new
// phone, the IPv6 address from the old one.
void TDeviceLinksTest::init()
{
    MakeFolder();
    const double now = Now();
    SaveHistory({{"06-00-00-00-00-12", "198.51.100.12", now - 30},
                 {"02-00-00-00-00-13", "198.51.100.13", now - 20},
                 {"02-00-00-00-00-11", "198.51.100.11", now - 1}});
    TDeviceStore store;
    const TUnixTime seen = UnixNow() - 7200;
    TStoreBatch batch;
    batch.Sightings.push_back({OldPhone, 0xc633640c, seen, ESightingSource::Kernel});
    batch.Intervals.push_back({OldPhone, seen - 3600, seen});
    batch.States.emplace_back(OldPhone, EPresenceState::Quiet);
    batch.Addresses6.push_back(
        {OldPhone, *ParseIPv6("2001:db8::12"), seen - 3600, seen, EIPv6Scope::Global, EInterfaceID::Other});
    // The two names differ in case, and the dialog must still take them for the same name when it
    // picks its first choice.
    batch.AutoNames = {{NewPhone, ENameSource::DHCP, "pixel-7", UnixNow() - 60},
                       {OldPhone, ENameSource::DHCP, "Pixel-7", seen}};
    store.Write(batch);
    WriteText("listing.txt", Row("198.51.100.11", "02-00-00-00-00-11"));
}

void TDeviceLinksTest::OpenMenu()
{
    // The request is emitted directly in place of a right click. The menu is closed again, but the
    // visibility of its actions stays for the callers to read.
    emit Devices().Table()->customContextMenuRequested(QPoint(5, 5));
    auto* menu = Devices().findChild<QMenu*>("pmDevices");
    QTRY_VERIFY(menu->isVisible());
    menu->close();
}

TSameDeviceDialog* TDeviceLinksTest::OpenSameDeviceDialog()
{
    OpenMenu();
    Devices().findChild<QAction*>("miSameAs")->trigger();
    // The dialog is looked up right after the trigger, so the action must open it without waiting
    // for it to close. With no dialog the result is null, which the callers check.
    return Devices().findChild<TSameDeviceDialog*>("SameDeviceDialog");
}

QStringList TDeviceLinksTest::DialogRows(const TSameDeviceDialog& dialog) const
{
    const QAbstractItemModel* rows = dialog.findChild<QListView*>("lvDevices")->model();
    QStringList texts;
    for (int row = 0; row < rows->rowCount(); ++row)
        texts << rows->index(row, 0).data().toString();
    return texts;
}

// Linked through the dialog, where the address that gave the same name comes first and chosen; the
// device's row shows the best state, the newest sighting and the IPv4 of the address seen last,
// lasts across a restart and is undone from its menu. The history's file never hears of it.
void TDeviceLinksTest::linkedAddressesShowAsOneDevice()
{
    Start();
    // The tester follows the model's signals and indexes through the changes below and fails the
    // test when they disagree.
    QAbstractItemModelTester tester(&Table(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(Table().rowCount(), 3);
    QCOMPARE(Cell(OldPhone, TDeviceTableModel::StateColumn), QStringLiteral("gone"));
    const std::string history = ReadFile("data.qtx");

    Select(NewPhone);
    OpenMenu();
    QVERIFY(Devices().findChild<QAction*>("miSameAs")->isVisible());
    // One undo action serves a device with a single link, a submenu one with several; without a
    // link neither is shown.
    QVERIFY(!Devices().findChild<QAction*>("miNotSame")->isVisible());
    QVERIFY(!Devices().findChild<QMenu*>("pmNotSame")->menuAction()->isVisible());
    TSameDeviceDialog* dialog = OpenSameDeviceDialog();
    QVERIFY(dialog != nullptr);
    QCOMPARE(DialogRows(*dialog), (QStringList{"06-00-00-00-00-12  Pixel-7", "02-00-00-00-00-13"}));
    QCOMPARE(dialog->Chosen(), std::optional<std::uint64_t>(OldPhone));
    // The filter first leaves out the old phone, then lets it in again, and the choice must come
    // back to it. Capitals match too.
    dialog->findChild<QLineEdit*>("edFilter")->setText(QStringLiteral("00-13"));
    QCOMPARE(DialogRows(*dialog), QStringList{"02-00-00-00-00-13"});
    dialog->findChild<QLineEdit*>("edFilter")->setText(QStringLiteral("PIXEL"));
    QCOMPARE(dialog->Chosen(), std::optional<std::uint64_t>(OldPhone));
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok), Qt::LeftButton);

    QCOMPARE(Table().rowCount(), 2);
    // The joined row goes by the address chosen in the dialog, not by the one the dialog was
    // opened for, so the new phone has no row of its own and the selection moves to the old one.
    QCOMPARE(Table().RowOf(NewPhone), -1);
    QCOMPARE(Selected(), OldPhone);
    QCOMPARE(Cell(OldPhone, TDeviceTableModel::StateColumn), QStringLiteral("here"));
    QCOMPARE(Cell(OldPhone, TDeviceTableModel::LastSeenColumn), QStringLiteral("just now"));
    QCOMPARE(Cell(OldPhone, TDeviceTableModel::IPColumn), QStringLiteral("198.51.100.11"));
    QCOMPARE(Cell(OldPhone, TDeviceTableModel::IPv6Column), QStringLiteral("2001:db8::12"));
    QCOMPARE(Cell(OldPhone, TDeviceTableModel::AddressColumn, Qt::ToolTipRole),
             QStringLiteral("The addresses of this device:\n"
                            "06-00-00-00-00-12  198.51.100.12, 2001:db8::12\n"
                            "02-00-00-00-00-11  198.51.100.11"));
    Devices().findChild<QLineEdit*>("edFilter")->setText(QStringLiteral("02-00-00-00-00-11"));
    QCOMPARE(Table().rowCount(), 1);
    QCOMPARE(Table().MAC(0), OldPhone);
    Devices().findChild<QLineEdit*>("edFilter")->clear();
    QCOMPARE(StoredLinks().All(), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{NewPhone, OldPhone}}));
    QCOMPARE(ReadFile("data.qtx"), history);

    // The windows are torn down before the second start, so the link has to come back from the
    // store. The new model needs a tester of its own.
    desktop_.reset();
    Start();
    QAbstractItemModelTester reopened(&Table(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTRY_COMPARE(Table().rowCount(), 2);
    QCOMPARE(Table().RowOf(NewPhone), -1);
    Select(OldPhone);
    OpenMenu();
    QVERIFY(Devices().findChild<QAction*>("miNotSame")->isVisible());
    Devices().findChild<QAction*>("miNotSame")->trigger();
    QCOMPARE(Table().rowCount(), 3);
    QCOMPARE(Selected(), OldPhone);
    QCOMPARE(Cell(OldPhone, TDeviceTableModel::IPColumn), QStringLiteral("198.51.100.12"));
    QCOMPARE(Cell(OldPhone, TDeviceTableModel::AddressColumn, Qt::ToolTipRole), QString());
    QVERIFY(StoredLinks().Empty());
}

// Without a device of the same name nothing is chosen to begin with; with two addresses linked to a
// device its menu names each to undo.
void TDeviceLinksTest::severalLinksAreUndoneOneByOne()
{
    Start();
    QAbstractItemModelTester tester(&Table(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    Select(Laptop);
    TSameDeviceDialog* dialog = OpenSameDeviceDialog();
    QVERIFY(dialog != nullptr);
    QCOMPARE(DialogRows(*dialog), (QStringList{"02-00-00-00-00-11  pixel-7", "06-00-00-00-00-12  Pixel-7"}));
    QCOMPARE(dialog->Chosen(), std::nullopt);
    QPushButton* ok = dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok);
    QVERIFY(!ok->isEnabled());
    // The filter leaves a single row, which becomes the choice and enables the button.
    dialog->findChild<QLineEdit*>("edFilter")->setText(QStringLiteral("00-12"));
    QVERIFY(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    // This link goes straight to the watch, and the table must follow it just as it follows one
    // made in the dialog.
    watch_->SetLink(NewPhone, OldPhone);
    QCOMPARE(Table().rowCount(), 1);
    QCOMPARE(Selected(), OldPhone);

    OpenMenu();
    QVERIFY(!Devices().findChild<QAction*>("miNotSame")->isVisible());
    auto* undo = Devices().findChild<QMenu*>("pmNotSame");
    QVERIFY(undo->menuAction()->isVisible());
    QStringList entries;
    for (const QAction* entry : undo->actions())
        entries << entry->text();
    QCOMPARE(entries, (QStringList{"02-00-00-00-00-11  pixel-7", "02-00-00-00-00-13"}));
    // The last entry is the laptop's. Undoing it must leave the new phone's link in place, in
    // memory and in the file.
    undo->actions().back()->trigger();
    QCOMPARE(Table().rowCount(), 2);
    QVERIFY(Table().RowOf(Laptop) >= 0);
    QCOMPARE(watch_->Links().All(), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{NewPhone, OldPhone}}));
    QCOMPARE(StoredLinks().All(), watch_->Links().All());
}

// A store of a newer program is only read: the link is refused with the store's reason, as the
// window tells its other errors, and the rows stay as they were.
void TDeviceLinksTest::linkThatCannotBeSavedIsReported()
{
    QProcess shell;
    // The sqlite3 tool raises the store's version to one above the known one before the windows
    // start, so the watch meets a store it may not write.
    shell.start(QStringLiteral("sqlite3"), {QString::fromStdString(DeviceStoreFileName.string()),
                                            QStringLiteral("PRAGMA user_version = %1;").arg(DeviceStoreVersion + 1)});
    QVERIFY(shell.waitForFinished());
    QCOMPARE(shell.exitCode(), 0);
    Start();
    // The start itself tells of the newer store in a box of the main window. It is accepted first;
    // the box counted further down is the Devices window's own.
    QTRY_COMPARE(form_->findChildren<QMessageBox*>().size(), 1);
    form_->findChildren<QMessageBox*>().front()->accept();

    Select(NewPhone);
    TSameDeviceDialog* dialog = OpenSameDeviceDialog();
    QVERIFY(dialog != nullptr);
    // The old phone is already chosen for its name, so the button can be pressed at once.
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QTRY_COMPARE(Devices().findChildren<QMessageBox*>().size(), 1);
    const QMessageBox* box = Devices().findChildren<QMessageBox*>().front();
    QVERIFY2(box->text().startsWith(u"brellion.sqlite was written by a newer Brellion"), qPrintable(box->text()));
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(Table().rowCount(), 3);
    QVERIFY(watch_->Links().Empty());
}

QTEST_MAIN(TDeviceLinksTest)
#include "devicelinks_test.moc"
