#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <clocale>
#include <memory>
#include <sys/stat.h>

#include "csv.h"
#include "datafile.h"
#include "datetime.h"
#include "devicestore.h"
#include "instancelock.h"
#include "instanceserver.h"
#include "macaddress.h"
#include "maclistmodel.h"
#include "mainform.h"
#include "programrun.h"
#include "testkit.h"
#include "windowtestsupport.h"

using namespace brellion;

namespace {

// In milliseconds, so 30 seconds. It bounds a child that hangs; a normal run ends as soon as the
// awaited event arrives.
constexpr int ProgramWait = 30000;

// Serves both as the first line of the input files and as the first line of what SavedNames()
// returns, so the two can be compared as whole strings, CRLF included.
const std::string NamesHeader = "mac,name,known,note\r\n";

// Runs the real program in folder; without a display it can open no window.
TRun RunProgram(const QStringList& arguments, const QString& folder, bool display = true)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!display) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    return brellion::RunProgram(arguments, folder, environment);
}

// The names the folder's store keeps, written as the names file was, read as another program
// would while the window runs.
std::string SavedNames()
{
    // The store is opened afresh for reading on each call, so the result is what has reached the
    // file and not what the window holds in memory. Devices with an empty name are left out; with
    // none named, the result is the header alone.
    std::string text = NamesHeader;
    for (const TStoredDevice& device : TDeviceStore(DeviceStoreFileName, TDeviceStore::EAccess::Read).Devices())
        if (!device.Name.Empty())
            AppendCSVRecord(
                text, {FormatMAC(device.MAC), device.Name.Name, device.Name.Known ? "yes" : "no", device.Name.Note});
    return text;
}

// Runs the sqlite3 shell on the folder's store.
void RunSQL(const QString& sql)
{
    // The QVERIFY and QCOMPARE here return from this helper only: a failure is recorded, but the
    // calling test goes on. The sqlite3 shell has to be on the PATH.
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {QString::fromStdString(DeviceStoreFileName.string()), sql});
    QVERIFY(shell.waitForFinished());
    QCOMPARE(shell.exitCode(), 0);
}

// Gives a second folder what a started program needs to capture addresses: a script in place of
// the real command and the listing it hands out.
void WriteCaptureScript(const std::filesystem::path& folder)
{
    // The script copies listing.txt to ArpCache.txt if there is one. The closing exit 0 makes it
    // succeed without a listing too, as the failed test before && would otherwise set the exit
    // status. It needs the execute bit set below.
    WriteFile(folder / "arp.bat", "#!/bin/sh\n[ -f listing.txt ] && cp listing.txt ArpCache.txt\nexit 0\n");
    ::chmod((folder / "arp.bat").c_str(), 0700);
    // With an empty listing the capture yields an empty ArpCache.txt, so no real address of the
    // machine gets in.
    WriteFile(folder / "listing.txt", "");
}

}  // namespace

class TNamesTest final : public QObject, protected TWindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void nameRoleAndTooltip_data();
    void nameRoleAndTooltip();
    void tooltipShowsMarkupAsText();
    void nameDialog_data();
    void nameDialog();
    void nameDialogChoosesTheKind();
    void filterByName_data();
    void filterByName();
    void copyNameOnlyForNamedRows();
    void eachListsMenuHoldsItsOwnActions_data();
    void eachListsMenuHoldsItsOwnActions();
    void showNamesPutsNamesInPlaceOfAddresses();
    void addressThatCannotBeNamedOffersNoName_data();
    void addressThatCannotBeNamedOffersNoName();
    void damagedNamesFileIsReportedOnce();
    void damagedStoreIsKeptAsideAndReportedOnce();
    void namesOfANewerStoreCannotBeChanged();
    void importNames_data();
    void importNames();
    void importsTheFoldersOwnNamesFile_data();
    void importsTheFoldersOwnNamesFile();
    void exportHistory_data();
    void exportHistory();
    void commandLine_data();
    void commandLine();
    void damagedStoreIsTold_data();
    void damagedStoreIsTold();
    void unreadableDataFileIsNotExported();
    void secondInstance_data();
    void secondInstance();
    void instancesInTwoFoldersBothRun();

private:
    void StartServer();
    // Looked up on each call instead of being kept, so it follows form_ when a test builds the
    // window a second time.
    QListView* MACList() const { return form_->findChild<QListView*>("lbMAC"); }
    // Texts of the list from top to bottom for one role: by default what the user reads, or the
    // names with NameRole whatever is displayed.
    QStringList Rows(int role = Qt::DisplayRole) const;
    void Select(int row);

    // Holds the sockets, so it is created before anything listens and removed last.
    std::unique_ptr<QTemporaryDir> runtime_;
    // Null unless the test itself plays the running program that owns the folder.
    std::unique_ptr<TInstanceLock> lock_;
};

void TNamesTest::init()
{
    std::setlocale(LC_TIME, "C");
    // The JSON export tells the history's local times in UTC, for this program and those it starts.
    qputenv("TZ", "UTC");
    tzset();
    // The sockets go to a runtime folder of the test's own, which the programs it starts inherit.
    runtime_ = std::make_unique<QTemporaryDir>();
    ::chmod(QFile::encodeName(runtime_->path()).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_->path()));
    MakeFolder();
}

void TNamesTest::cleanup()
{
    // The lock goes first because its file lies in the test's folder, which the next step removes.
    // The runtime folder with the sockets goes after both.
    lock_.reset();
    RemoveFolder();
    runtime_.reset();
}

// Holds the folder as the program does when it starts its window.
void TNamesTest::StartServer()
{
    // The lock is taken on the current folder, and desktop_ is used below, so tests call Start()
    // before this.
    lock_ = std::make_unique<TInstanceLock>(".");
    // On failure this leaves StartServer() without listening, but the test that called it
    // continues with the failure recorded.
    QVERIFY(lock_->TryLock());
    desktop_->Server().Listen();
}

QStringList TNamesTest::Rows(int role) const
{
    // Only column 0 is read. An item without data for the role gives an empty string, so an
    // unnamed device still takes its place in the result.
    QStringList rows;
    const QAbstractItemModel* model = MACList()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 0).data(role).toString();
    return rows;
}

void TNamesTest::Select(int row)
{
    // Sets the current index, which the naming and copying actions work from. Row 0 is the top row
    // as displayed, not the first one saved.
    MACList()->setCurrentIndex(MACList()->model()->index(row, 0));
}

void TNamesTest::nameRoleAndTooltip_data()
{
    // The names column holds the lines that follow the header, and makers tells whether a maker
    // table is given to the model. The last two columns are the expected name and the complete
    // tooltip.
    QTest::addColumn<QString>("names");
    QTest::addColumn<bool>("makers");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("no entry, no makers") << "" << false << ""
                                         << "";
    QTest::newRow("no entry") << "" << true << ""
                              << "Cisco Systems, Inc";
    // The quoted note spans two lines of the file and keeps its line break, so the tooltip has
    // four lines: maker, name and two of note.
    QTest::newRow("name and note") << "00-00-0c-12-34-56,Core switch,yes,\"rack 2\nport 48\"\r\n"
                                   << true << "Core switch"
                                   << "Cisco Systems, Inc\nName: Core switch\nNote: rack 2\nport 48";
    // The address is written with colons and capitals here but with dashes and small letters in
    // the history. The name is found only if both forms are read as the same address.
    QTest::newRow("name without makers, UTF-8") << "00:00:0C:12:34:56,Küchenradio,no,\r\n"
                                                << false << "Küchenradio"
                                                << "Name: Küchenradio";
    // An entry that only marks the device as known adds no empty Name line: the tooltip equals the
    // one without an entry.
    QTest::newRow("known only") << "00-00-0c-12-34-56,,yes,\r\n"
                                << true << ""
                                << "Cisco Systems, Inc";
}

void TNamesTest::nameRoleAndTooltip()
{
    QFETCH(QString, names);
    QFETCH(bool, makers);
    QFETCH(QString, name);
    QFETCH(QString, tooltip);
    WriteFile(DeviceNamesFileName, NamesHeader + names.toStdString());
    TDeviceNames store;
    store.Load();
    TMACList history;
    history.Add("00-00-0c-12-34-56", {IPText("10.0.0.1"), 1});
    TMACListModel model;
    model.SetNames(&store);
    model.Refill(history, "");
    if (makers) {
        auto makers = std::make_shared<TMakerTable>();
        makers->AddFile(TEST_DATA_DIR "/ieee-data/oui.csv");
        model.SetMakers(makers);
    }
    QCOMPARE(model.index(0, 0).data(TMACListModel::NameRole).toString(), name);
    QCOMPARE(ShownTip(model.index(0, 0).data(Qt::ToolTipRole)), tooltip);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("00-00-0c-12-34-56"));
}

void TNamesTest::tooltipShowsMarkupAsText()
{
    // IP addresses in the history are padded with blanks to 15 characters, the length of
    // 192.168.100.100.
    SaveHistory({{"aa-aa-aa-aa-aa-aa", "10.0.0.1       ", 46000}});
    WriteFile(DeviceNamesFileName, NamesHeader + "aa-aa-aa-aa-aa-aa,<h1>Big</h1>,no,<a href='x'>link</a>\r\n");
    Start();
    form_->show();
    // The row's rectangle and its place on the screen are reliable only once the window is really
    // shown.
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    const QPoint at = MACList()->visualRect(MACList()->model()->index(0, 0)).center();
    // The event is sent straight to the viewport, as item views handle tooltips there. It carries
    // the position twice: within the viewport to find the row, and on the screen to place the tip.
    QHelpEvent help(QEvent::ToolTip, at, MACList()->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(MACList()->viewport(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    // The tip is rich text, so markup in a name has to arrive escaped: <h1> becomes &lt;h1&gt;.
    // Non-breaking spaces are turned into plain ones before the search, or "Name: " would not
    // match.
    for (const char* shown : {"Name: &lt;h1&gt;Big&lt;/h1&gt;", "Note: &lt;a href='x'&gt;link&lt;/a&gt;"})
        QVERIFY2(QToolTip::text().replace(QChar::Nbsp, u' ').contains(QLatin1String(shown)),
                 qPrintable(QToolTip::text()));
    // A tooltip belongs to the application and not to the window, so it is hidden before the next
    // test looks for one.
    QToolTip::hideText();
}

void TNamesTest::nameDialog_data()
{
    // saved is what the store must hold after OK, without the header. A non-empty problem means
    // the dialog has to refuse and stay open.
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("saved");
    // Text pasted after the name typed, as keys cannot type control characters.
    QTest::addColumn<QString>("pasted");
    // The entry as it was before the dialog opened; a refused change must leave exactly this.
    const QString before = "aa-aa-aa-aa-aa-aa,Old name,no,\r\n";
    // The note holds a line break and is therefore quoted in the CSV text. The flag turns from no
    // to yes because the test clicks the check box once.
    QTest::newRow("F2") << "F2"
                        << "Printer"
                        << "2nd floor\nby the window"
                        << ""
                        << "aa-aa-aa-aa-aa-aa,Printer,yes,\"2nd floor\nby the window\"\r\n"
                        << "";
    QTest::newRow("double click") << "double click"
                                  << "Printer"
                                  << ""
                                  << ""
                                  << "aa-aa-aa-aa-aa-aa,Printer,yes,\r\n"
                                  << "";
    QTest::newRow("menu") << "menu"
                          << "Ça va"
                          << ""
                          << ""
                          << "aa-aa-aa-aa-aa-aa,Ça va,yes,\r\n"
                          << "";
    // The longest name that is accepted, saved in full.
    QTest::newRow("64 characters") << "F2" << QString(64, u'n') << ""
                                   << ""
                                   << "aa-aa-aa-aa-aa-aa," + QString(64, u'n') + ",yes,\r\n"
                                   << "";
    // The 65th key press has no effect and is no error: OK saves the first 64 characters.
    QTest::newRow("65th character typed is refused") << "F2" << QString(65, u'n') << ""
                                                     << ""
                                                     << "aa-aa-aa-aa-aa-aa," + QString(64, u'n') + ",yes,\r\n"
                                                     << "";
    // One character outside the basic plane, so it takes two UTF-16 units in a QString.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // 64 of these make a QString of length 128. A limit that counted UTF-16 units would stop at 32
    // of them, so this row shows that whole characters are counted.
    QTest::newRow("64 characters of two UTF-16 units each") << "F2"
                                                            << ""
                                                            << ""
                                                            << ""
                                                            << "aa-aa-aa-aa-aa-aa," + emoji.repeated(64) + ",yes,\r\n"
                                                            << emoji.repeated(64);
    // 62 typed and 3 pasted characters would make 65. The paste is dropped as a whole, leaving 62,
    // and not cut to the 2 that would fit.
    QTest::newRow("pasting past 64 characters is refused") << "F2" << QString(62, u'n') << ""
                                                           << ""
                                                           << "aa-aa-aa-aa-aa-aa," + QString(62, u'n') + ",yes,\r\n"
                                                           << emoji.repeated(3);
    // The escape character is refused on OK with a message that names it by code point. The markup
    // in the name makes sure the message is shown as plain text.
    QTest::newRow("control character, markup shown as typed")
        << "F2"
        << "<b>Printer</b>"
        << ""
        << "the name holds the control character U+001B" << before << "\x1b[31m";
}

void TNamesTest::nameDialog()
{
    QFETCH(QString, opener);
    QFETCH(QString, name);
    QFETCH(QString, note);
    QFETCH(QString, problem);
    QFETCH(QString, saved);
    QFETCH(QString, pasted);
    // The device saved last comes out as the top row, so row 0 is the named one and row 1 has no
    // name.
    SaveHistory({{"bb-bb-bb-bb-bb-bb", "10.0.0.2       ", 46000}, {"aa-aa-aa-aa-aa-aa", "10.0.0.1       ", 46001}});
    WriteFile(DeviceNamesFileName, NamesHeader + "aa-aa-aa-aa-aa-aa,Old name,no,\r\n");
    Start();
    QVERIFY2(!QFileInfo::exists("names.csv"), "the names file was moved into the store");
    QCOMPARE(Rows(), (QStringList{"aa-aa-aa-aa-aa-aa", "bb-bb-bb-bb-bb-bb"}));
    QCOMPARE(Rows(TMACListModel::NameRole), (QStringList{"Old name", ""}));
    // The menu handler is reached by emitting the signal itself, with the list focused first, so
    // no real right click is needed.
    MACList()->setFocus();
    emit MACList()->customContextMenuRequested(QPoint(5, 5));
    QVERIFY2(!form_->findChild<QAction*>("miName")->isEnabled(), "nothing is selected to name");
    // An open popup takes over mouse and keyboard, so it has to be closed before the next input is
    // sent to the list.
    form_->findChild<QMenu*>("pm")->close();
    Select(0);
    if (opener == u"F2") {
        QTest::keyClick(MACList(), Qt::Key_F2);
    } else if (opener == u"double click") {
        const QPoint at = MACList()->visualRect(MACList()->model()->index(0, 0)).center();
        // A plain click precedes the double click, as it does with a real mouse.
        QTest::mouseClick(MACList()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(MACList()->viewport(), Qt::LeftButton, {}, at);
    } else {
        emit MACList()->customContextMenuRequested(QPoint(5, 5));
        auto* action = form_->findChild<QAction*>("miName");
        // trigger() does nothing on a disabled action, so the state is checked first to tell that
        // case from a dialog that fails to open.
        QVERIFY(action->isEnabled());
        form_->findChild<QMenu*>("pm")->close();
        action->trigger();
    }
    QDialog* dialog = nullptr;
    // The dialog is polled for, as it need not exist when the opener returns. It is a child of the
    // form and is found by its object name.
    QTRY_VERIFY((dialog = form_->findChild<QDialog*>("NameDialog")) != nullptr);
    QVERIFY(dialog->isVisible());
    auto* nameBox = dialog->findChild<QLineEdit*>("edName");
    QCOMPARE(nameBox->text(), QStringLiteral("Old name"));
    nameBox->clear();
    // keyClicks() sends one key at a time, so the length limit acts on single characters; insert()
    // then adds the pasted text in one piece, as a paste would.
    QTest::keyClicks(nameBox, name);
    nameBox->insert(pasted);
    dialog->findChild<QPlainTextEdit*>("edNote")->setPlainText(note);
    // The entry starts as not known, so one click sets the box.
    QTest::mouseClick(dialog->findChild<QCheckBox*>("cbKnown"), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok), Qt::LeftButton);

    // Read right after the click without waiting, so OK has to have written the store by the time
    // it returns.
    QCOMPARE(QString::fromStdString(SavedNames()), QString::fromStdString(NamesHeader) + saved);
    // A refusal must leave the store, the list and the names in memory alone, even though the
    // check box was already set in the dialog.
    if (!problem.isEmpty()) {
        QVERIFY(dialog->isVisible());
        auto* shown = dialog->findChild<QLabel*>("lbProblem");
        QVERIFY(shown->isVisible());
        QVERIFY2(shown->text().contains(problem), qPrintable(shown->text()));
        QCOMPARE(shown->textFormat(), Qt::PlainText);
        QCOMPARE(Rows(TMACListModel::NameRole), (QStringList{"Old name", ""}));
        QVERIFY(!watch_->Names().IsKnown("aa-aa-aa-aa-aa-aa"));
        // The dialog is still open after the refusal and is closed here without saving.
        dialog->reject();
        return;
    }
    QTRY_VERIFY(form_->findChild<QDialog*>("NameDialog") == nullptr);
    // The name is cut out of the expected line as its second field:
    // "aa-aa-aa-aa-aa-aa,Printer,yes,..." gives "Printer". This works because no name in these
    // rows has a comma.
    QCOMPARE(Rows(TMACListModel::NameRole), (QStringList{saved.section(u',', 1, 1), ""}));
    // Asked with colons and capitals on purpose: the address was saved in the other form.
    QVERIFY(watch_->Names().IsKnown("AA:AA:AA:AA:AA:AA"));
    QVERIFY2(MACList()->selectionModel()->isRowSelected(0, {}), "the named row stays selected");
}

// The kind selector offers what was recognised, and a kind chosen by hand wins until the user
// goes back to the recognised one; either is kept in the store.
void TNamesTest::nameDialogChoosesTheKind()
{
    // A locally administered address: the private one a phone takes, by the rules the program ships.
    SaveHistory({{"aa-aa-aa-aa-aa-aa", "10.0.0.1       ", 46001}});
    Start();
    const std::uint64_t mac = 0xaaaaaaaaaaaa;
    const auto choose = [&](const QString& shown, const QString& wanted) {
        Select(0);
        form_->findChild<QAction*>("miName")->trigger();
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = form_->findChild<QDialog*>("NameDialog")) != nullptr);
        auto* kinds = dialog->findChild<QComboBox*>("cbKind");
        QCOMPARE(kinds->itemText(0), QStringLiteral("Automatic (phone, 10 %)"));
        QCOMPARE(kinds->currentText(), shown);
        kinds->setCurrentIndex(kinds->findText(wanted));
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
        QTRY_VERIFY(form_->findChild<QDialog*>("NameDialog") == nullptr);
    };
    QCOMPARE(watch_->Recognition(mac).Kind, EKind::Phone);
    choose(QStringLiteral("Automatic (phone, 10 %)"), QStringLiteral("printer"));
    QCOMPARE(watch_->ChosenKind(mac), EKind::Printer);
    QCOMPARE(watch_->Recognition(mac).Kind, EKind::Printer);
    QCOMPARE(watch_->Recognition(mac).Confidence, 100);
    QCOMPARE(TDeviceStore(DeviceStoreFileName, TDeviceStore::EAccess::Read).Devices().at(0).ChosenKind, EKind::Printer);

    choose(QStringLiteral("printer"), QStringLiteral("Automatic (phone, 10 %)"));
    QCOMPARE(watch_->ChosenKind(mac), EKind::Unknown);
    QCOMPARE(watch_->Recognition(mac).Kind, EKind::Phone);
    QCOMPARE(TDeviceStore(DeviceStoreFileName, TDeviceStore::EAccess::Read).Devices().at(0).ChosenKind, EKind::Unknown);
}

void TNamesTest::filterByName_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("part of a name") << "print" << QStringList{"aa-aa-aa-aa-aa-aa"};
    QTest::newRow("letter case aside") << "PRINTER" << QStringList{"aa-aa-aa-aa-aa-aa"};
    // The filter text has 22 characters. It matches only if names are compared with the whole
    // text, not with the 15 characters used for an IP.
    QTest::newRow("beyond 15 characters") << "living room television" << QStringList{"bb-bb-bb-bb-bb-bb"};
    // Ü has to match ü, which a comparison folding only ASCII letters would miss.
    QTest::newRow("letter case aside beyond ASCII") << "KÜCHE" << QStringList{"cc-cc-cc-cc-cc-cc"};
    QTest::newRow("IP and name") << "10.0.0.1" << QStringList{"aa-aa-aa-aa-aa-aa", "cc-cc-cc-cc-cc-cc"};
    // The text is 16 characters long; cut to 15 it loses the X and equals the stored IP.
    QTest::newRow("IP still cut to 15") << "192.168.100.100X" << QStringList{"bb-bb-bb-bb-bb-bb"};
    // "upstairs" stands only in the printer's note, so the list becomes empty.
    QTest::newRow("note is not matched") << "upstairs" << QStringList{};
}

void TNamesTest::filterByName()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, rows);
    SaveHistory({{"cc-cc-cc-cc-cc-cc", "10.0.0.3       ", 46000},
                 {"bb-bb-bb-bb-bb-bb", "192.168.100.100", 46001},
                 {"aa-aa-aa-aa-aa-aa", "10.0.0.1       ", 46002}});
    WriteFile(DeviceNamesFileName, NamesHeader +
                                       "aa-aa-aa-aa-aa-aa,Printer,no,upstairs\r\n"
                                       "bb-bb-bb-bb-bb-bb,Living Room Television,no,\r\n"
                                       "cc-cc-cc-cc-cc-cc,Küchenradio 10.0.0.1,no,\r\n");
    Start();
    auto* box = form_->findChild<QLineEdit*>("edIPAddr");
    QTest::keyClicks(box, filter);
    // The filter is confirmed with Return, so the rows are read after the whole text has been
    // applied.
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(Rows(), rows);
}

void TNamesTest::copyNameOnlyForNamedRows()
{
    SaveHistory({{"bb-bb-bb-bb-bb-bb", "10.0.0.2       ", 46000}, {"aa-aa-aa-aa-aa-aa", "10.0.0.1       ", 46001}});
    WriteFile(DeviceNamesFileName, NamesHeader + "aa-aa-aa-aa-aa-aa,Printer,no,\r\n");
    Start();
    auto* copyName = form_->findChild<QAction*>("miCopyName");
    auto* copy = form_->findChild<QAction*>("miCopy");
    // Opening the menu brings its actions in line with the selected row, so it is done again after
    // each change of selection.
    const auto openMenu = [this] {
        MACList()->setFocus();
        emit MACList()->customContextMenuRequested(QPoint(5, 5));
    };
    // Row 1 has no name: the action is hidden there, not merely disabled.
    Select(1);
    openMenu();
    QVERIFY(!copyName->isVisible());
    form_->findChild<QMenu*>("pm")->close();

    Select(0);
    openMenu();
    QVERIFY(copyName->isVisible());
    copyName->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Printer"));
    // The clipboard holds the name now, so finding the address afterwards proves that plain Copy
    // replaced it.
    openMenu();
    copy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("aa-aa-aa-aa-aa-aa"));
}

void TNamesTest::eachListsMenuHoldsItsOwnActions_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("addresses")
        << "lbMAC"
        << "pm" << QStringList{"Copy",         "Copy IP",  "Copy name", "Name…", "Tell me when it leaves or comes back",
                               "Show names",   "Devices…", "Notify me", "Mute",  "Export…",
                               "Import names…"};
    // Copy IP only once a line is chosen, whose IP it takes.
    QTest::newRow("IPs") << "lbIP"
                         << "pmIP" << QStringList{"Copy"};
}

void TNamesTest::eachListsMenuHoldsItsOwnActions()
{
    QFETCH(QString, list);
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    SaveHistory({{"aa-aa-aa-aa-aa-aa", "10.0.0.1       ", 46001}});
    WriteFile(DeviceNamesFileName, NamesHeader + "aa-aa-aa-aa-aa-aa,Printer,no,\r\n");
    Start();
    // An address has to be selected for either list, since the first menu depends on the selected
    // row.
    Select(0);
    auto* view = form_->findChild<QListView*>(list);
    view->setFocus();
    emit view->customContextMenuRequested(QPoint(5, 5));
    auto* popup = form_->findChild<QMenu*>(menu);
    QTRY_VERIFY(popup->isVisible());
    QStringList shown;
    // Hidden actions and separators are passed over. A shortcut written into the text after a tab
    // is cut off, so "Copy\tCtrl+C" would count as "Copy".
    for (const QAction* action : popup->actions())
        if (action->isVisible() && !action->isSeparator())
            shown << action->text().section(u'\t', 0, 0);
    // Closed before the comparison, because a failing QCOMPARE returns at once and would leave the
    // popup open.
    popup->close();
    QCOMPARE(shown, items);
}

void TNamesTest::showNamesPutsNamesInPlaceOfAddresses()
{
    SaveHistory({{"bb-bb-bb-bb-bb-bb", "10.0.0.2       ", 46000},
                 {"aa-aa-aa-aa-aa-aa", "10.0.0.1       ", 46001},
                 {"aa-aa-aa-aa-aa-aa", "10.0.0.3       ", 46002}});
    WriteFile(DeviceNamesFileName, NamesHeader + "aa-aa-aa-aa-aa-aa,Printer,no,\r\n");
    Start();
    auto* show = form_->findChild<QAction*>("miShowNames");
    QVERIFY(show->isCheckable());
    QVERIFY(!show->isChecked());
    QCOMPARE(Rows(), (QStringList{"aa-aa-aa-aa-aa-aa", "bb-bb-bb-bb-bb-bb"}));
    show->trigger();
    QCOMPARE(Rows(), (QStringList{"Printer", "bb-bb-bb-bb-bb-bb"}));
    QVERIFY2(MACList()->model()->index(0, 0).data(Qt::FontRole).value<QFont>().bold(), "the bold style stays");
    QVERIFY(ShownTip(MACList()->model()->index(0, 0).data(Qt::ToolTipRole)).startsWith(u"aa-aa-aa-aa-aa-aa\n"));
    // Copy still takes the address, which is what other programs want.
    Select(0);
    MACList()->setFocus();
    emit MACList()->customContextMenuRequested(QPoint(5, 5));
    form_->findChild<QMenu*>("pm")->close();
    form_->findChild<QAction*>("miCopy")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("aa-aa-aa-aa-aa-aa"));

    // The choice is kept for the next start.
    Make();
    watch_->Start();
    QTRY_COMPARE(Rows(), (QStringList{"Printer", "bb-bb-bb-bb-bb-bb"}));
    show = form_->findChild<QAction*>("miShowNames");
    QVERIFY(show->isChecked());
    show->trigger();
    QCOMPARE(Rows(), (QStringList{"aa-aa-aa-aa-aa-aa", "bb-bb-bb-bb-bb-bb"}));
    Make();
    QVERIFY(!form_->findChild<QAction*>("miShowNames")->isChecked());
}

void TNamesTest::addressThatCannotBeNamedOffersNoName_data()
{
    QTest::addColumn<QString>("opener");
    QTest::newRow("F2") << "F2";
    QTest::newRow("double click") << "double click";
    QTest::newRow("menu") << "menu";
}

void TNamesTest::addressThatCannotBeNamedOffersNoName()
{
    QFETCH(QString, opener);
    // The history entry has blanks where the address should be, so there is a row to select but
    // nothing a name could be stored under.
    SaveHistory({{"                 ", "10.0.0.2       ", 46000}});
    Start();
    QCOMPARE(Rows().size(), 1);
    // The window is really shown here so that the clicks land on a visible row.
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    Select(0);
    MACList()->setFocus();
    auto* name = form_->findChild<QAction*>("miName");
    if (opener == u"F2") {
        QTest::keyClick(MACList(), Qt::Key_F2);
    } else if (opener == u"double click") {
        const QPoint at = MACList()->visualRect(MACList()->model()->index(0, 0)).center();
        QTest::mouseClick(MACList()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(MACList()->viewport(), Qt::LeftButton, {}, at);
    } else {
        emit MACList()->customContextMenuRequested(QPoint(5, 5));
        form_->findChild<QMenu*>("pm")->close();
        QVERIFY(!name->isEnabled());
        // Triggering a disabled action has no effect, so no dialog may come from it.
        name->trigger();
    }
    QVERIFY(!name->isEnabled());
    // That something does not appear cannot be polled for, so a dialog opened with a delay gets 50
    // ms to show up first.
    QTest::qWait(50);
    QVERIFY(form_->findChild<QDialog*>("NameDialog") == nullptr);
}

void TNamesTest::damagedNamesFileIsReportedOnce()
{
    // Markup in the file is shown as the characters it is made of.
    WriteFile(DeviceNamesFileName, NamesHeader + "<h1>Big</h1><a href='https://example.org'>link</a>,b,no,\r\n");
    Start();
    // The report need not be there when Start() returns, so it is waited for. Exactly one box may
    // exist, as the list of children is counted.
    QTRY_COMPARE(form_->findChildren<QMessageBox*>().size(), 1);
    const QMessageBox* box = form_->findChildren<QMessageBox*>().front();
    QVERIFY2(box->text().contains("names file"), qPrintable(box->text()));
    QVERIFY2(box->text().contains("bad address \"<h1>Big</h1><a href='https://example.org'>link</a>\""),
             qPrintable(box->text()));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    form_->findChildren<QMessageBox*>().front()->accept();
    // Another check runs with the file still damaged; the pause gives a second report time to
    // appear before none is expected.
    watch_->CheckNow();
    QTest::qWait(300);
    QCOMPARE(form_->findChildren<QMessageBox*>().size(), 0);
    // The damaged file contributes no names at all.
    QCOMPARE(watch_->Names().Count(), 0u);
}

void TNamesTest::damagedStoreIsKeptAsideAndReportedOnce()
{
    SaveHistory({{"aa-aa-aa-aa-aa-aa", "10.0.0.1       ", 46000}});
    // Any text without the SQLite file header will do. The markup in it stays out of the message,
    // which is compared from its beginning.
    WriteFile(DeviceStoreFileName, "<b>not</b> a database, not at all, nothing like one");
    WriteFile(DeviceNamesFileName, NamesHeader + "aa-aa-aa-aa-aa-aa,Printer,no,\r\n");
    Start();
    QTRY_COMPARE(form_->findChildren<QMessageBox*>().size(), 1);
    const QMessageBox* box = form_->findChildren<QMessageBox*>().front();
    // The compared text stops at "damaged-", as the rest of the file name differs from run to run.
    QVERIFY2(box->text().contains("The device store \"brellion.sqlite\" is damaged (file is not a database); it was "
                                  "kept as \"brellion.sqlite.damaged-"),
             qPrintable(box->text()));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    form_->findChildren<QMessageBox*>().front()->accept();
    // The names file still moves into the new store.
    QCOMPARE(Rows(TMACListModel::NameRole), QStringList{"Printer"});
    // The store is read from disk, so a new, usable one has to exist under the old file name by
    // now.
    QCOMPARE(SavedNames(), NamesHeader + "aa-aa-aa-aa-aa-aa,Printer,no,\r\n");
    // Found by pattern because of the varying ending; the bytes compared below show that the file
    // was kept unchanged.
    const QStringList kept = QDir().entryList({"brellion.sqlite.damaged-*"}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(ReadFile(kept.front().toStdString()), "<b>not</b> a database, not at all, nothing like one");
    watch_->CheckNow();
    QTest::qWait(300);
    QCOMPARE(form_->findChildren<QMessageBox*>().size(), 0);
}

void TNamesTest::namesOfANewerStoreCannotBeChanged()
{
    SaveHistory({{"aa-aa-aa-aa-aa-aa", "10.0.0.1       ", 46000}});
    // The store is a temporary that is closed at the end of this statement, before the shell
    // changes the same file.
    TDeviceStore().SaveNames(
        std::vector<std::pair<std::uint64_t, TDeviceName>>{{0xaaaaaaaaaaaa, {"Old name", "", false}}});
    // One above the version this program writes is enough to count as newer.
    RunSQL(QStringLiteral("PRAGMA user_version = %1;").arg(DeviceStoreVersion + 1));
    // Taken after the version change and before the window opens, so it shows any write the window
    // makes.
    const std::string bytes = ReadFile(DeviceStoreFileName);
    Start();
    QTRY_COMPARE(form_->findChildren<QMessageBox*>().size(), 1);
    QCOMPARE(form_->findChildren<QMessageBox*>().front()->text(),
             QStringLiteral("brellion.sqlite was written by a newer Brellion; it is read but not changed."));
    form_->findChildren<QMessageBox*>().front()->accept();
    // The box has to be gone before keys and clicks go to the window.
    QTRY_COMPARE(form_->findChildren<QMessageBox*>().size(), 0);
    QCOMPARE(Rows(TMACListModel::NameRole), QStringList{"Old name"});

    Select(0);
    MACList()->setFocus();
    emit MACList()->customContextMenuRequested(QPoint(5, 5));
    form_->findChild<QMenu*>("pm")->close();
    form_->findChild<QAction*>("miName")->trigger();
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = form_->findChild<QDialog*>("NameDialog")) != nullptr);
    auto* nameBox = dialog->findChild<QLineEdit*>("edName");
    nameBox->clear();
    QTest::keyClicks(nameBox, "New name");
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok), Qt::LeftButton);
    // Saving fails, so the dialog stays open with the reason and the typed name is not lost.
    QVERIFY(dialog->isVisible());
    const QString shown = dialog->findChild<QLabel*>("lbProblem")->text();
    QVERIFY2(shown.startsWith("brellion.sqlite was written by a newer Brellion; it is read but not changed"),
             qPrintable(shown));
    dialog->reject();
    QCOMPARE(Rows(TMACListModel::NameRole), QStringList{"Old name"});
    QCOMPARE(QString::fromStdString(watch_->Names().Find("aa-aa-aa-aa-aa-aa")->Name), QStringLiteral("Old name"));
    // The window and its store are closed before the file is compared, so a write put off until
    // closing would be noticed too.
    desktop_.reset();
    QCOMPARE(ReadFile(DeviceStoreFileName), bytes);
}

void TNamesTest::importNames_data()
{
    QTest::addColumn<bool>("window");
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QString>("name");
    // The header differs in letter case and lacks the note column, one address uses colons, and
    // the empty Known field of the second line counts as no.
    const QString good = "MAC,Name,Known\naa:aa:aa:aa:aa:aa,Printer,yes\nbb-bb-bb-bb-bb-bb,Router,\n";
    const QString bad =
        "mac,name\naa-aa-aa-aa-aa-aa,Printer\nnot an address,x\nbb-bb-bb-bb-bb-bb,a,b\n"
        "cc-cc-cc-cc-cc-cc,\"open\n";
    const QStringList badLines{"list.csv: line 3: bad address \"not an address\"",
                               "list.csv: line 4: 3 fields where the header row has 2", "list.csv: line 5: "};
    QTest::newRow("to the window") << true << good << 0 << QStringList{} << "Printer";
    QTest::newRow("without a window") << false << good << 0 << QStringList{} << "Printer";
    QTest::newRow("bad lines, to the window") << true << bad << 1 << badLines << "Old";
    QTest::newRow("bad lines, without a window") << false << bad << 1 << badLines << "Old";
    // With an empty list no file is written, so the import is given a path that does not exist.
    QTest::newRow("no such file") << false << "" << 1 << QStringList{"brellion: File not found\n", "/lists/list.csv\n"}
                                  << "Old";
}

void TNamesTest::importNames()
{
    QFETCH(bool, window);
    QFETCH(QString, list);
    QFETCH(int, exit);
    QFETCH(QStringList, errors);
    QFETCH(QString, name);
    SaveHistory({{"aa-aa-aa-aa-aa-aa", "10.0.0.1       ", 46000}});
    // The lists have no note column, so "kept note" has to survive an import that changes the name
    // and the flag.
    const std::string before = NamesHeader + "aa-aa-aa-aa-aa-aa,Old,no,kept note\r\n";
    WriteFile(DeviceNamesFileName, before);
    QDir().mkdir("lists");
    if (!list.isEmpty())
        WriteFile("lists/list.csv", list.toStdString());
    // The window has to hold the lock and listen before the command runs; the command then hands
    // the import over to it.
    if (window) {
        Start();
        StartServer();
    }

    // A relative name is the command's own; the window gets it made absolute.
    const TRun here = RunProgram({"--import-names", "lists/list.csv"}, Folder());
    QVERIFY2(here.Exit == exit, here.Err.constData());
    const QString err = QString::fromLocal8Bit(here.Err);
    for (const QString& line : errors)
        QVERIFY2(err.contains(line), qPrintable(err));
    if (exit != 0 && !window) {
        // The list is checked before anything is touched.
        QCOMPARE(ReadFile(DeviceNamesFileName), before);
        QVERIFY(!QFileInfo::exists(QString::fromStdString(DeviceStoreFileName.string())));
    } else if (exit != 0) {
        // The window moved the names file into the store when it started, so here the store is
        // compared and not the file.
        QCOMPARE(SavedNames(), before);
    } else {
        QVERIFY(here.Out.startsWith("Names imported from"));
        QVERIFY2(!QFileInfo::exists("names.csv"), "the names file was moved into the store before the import");
        // The known address gets the new name and flag and keeps its note; the new one is added
        // with an empty note.
        QCOMPARE(SavedNames(),
                 NamesHeader + "aa-aa-aa-aa-aa-aa,Printer,yes,kept note\r\nbb-bb-bb-bb-bb-bb,Router,no,\r\n");
    }
    if (window) {
        // The window shows the result at once, without a restart: the new name after an import,
        // the old one after a refusal.
        QCOMPARE(QString::fromStdString(watch_->Names().Find("aa-aa-aa-aa-aa-aa")->Name), name);
        QCOMPARE(Rows(TMACListModel::NameRole), QStringList{name});
    }
}

// The list named may be the folder's own names file, which the command moves into the store before
// its import: it is imported once, then kept aside as the move keeps it.
void TNamesTest::importsTheFoldersOwnNamesFile_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("folderOption");
    const QString ownFormat = QString::fromStdString(NamesHeader) + "aa-aa-aa-aa-aa-aa,Printer,yes,a note\r\n";
    const QString listFormat = "MAC,Name,Known,Note\naa:aa:aa:aa:aa:aa,Printer,yes,a note\n";
    QTest::newRow("in the names file's format, with --folder") << ownFormat << true;
    QTest::newRow("in the names file's format, from the folder") << ownFormat << false;
    QTest::newRow("in a list's format, with --folder") << listFormat << true;
}

void TNamesTest::importsTheFoldersOwnNamesFile()
{
    QFETCH(QString, list);
    QFETCH(bool, folderOption);
    SaveHistory({{"aa-aa-aa-aa-aa-aa", "10.0.0.1       ", 46000}});
    WriteFile(DeviceNamesFileName, list.toStdString());

    const QString named = QDir(Folder()).filePath("names.csv");
    const TRun run = folderOption ? RunProgram({"--import-names", named, "--folder", Folder()}, QDir::tempPath())
                                  : RunProgram({"--import-names", "names.csv"}, Folder());
    QVERIFY2(run.Exit == 0, run.Err.constData());
    QCOMPARE(run.Err, QByteArray());
    QVERIFY2(run.Out.startsWith("Names imported from"), run.Out.constData());
    QCOMPARE(SavedNames(), NamesHeader + "aa-aa-aa-aa-aa-aa,Printer,yes,a note\r\n");
    QVERIFY(!QFileInfo::exists("names.csv"));
    QCOMPARE(QDir().entryList({"names.csv.imported-*"}, QDir::Files).size(), 1);
}

void TNamesTest::exportHistory_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected");
    // Both are private addresses, which the shipped rules take for phones, and weakly.
    const QString csv =
        "mac,maker,name,known,ip,first_seen,last_seen,family,auto_name,auto_name_source,kind,system,model,"
        "kind_confidence\r\n"
        "0a-00-00-00-00-01,private address,,no,10.0.0.1,2026-12-13T00:00:00,,4,,,phone,,,10\r\n"
        "02-00-00-00-00-02,private address,\"Printer, 2nd "
        "floor\",yes,10.0.0.7,2026-12-14T10:00:05,2025-12-06T05:46:40Z,4,,,phone,,,10\r\n"
        "02-00-00-00-00-02,private address,\"Printer, 2nd "
        "floor\",yes,192.168.100.100,2026-12-14T12:30:00,,4,,,phone,,,10\r\n";
    const QString json =
        "[\n"
        "    {\n"
        "        \"auto_name\": \"\",\n"
        "        \"auto_name_source\": \"\",\n"
        "        \"family\": 4,\n"
        "        \"first_seen\": \"2026-12-13T00:00:00Z\",\n"
        "        \"first_seen_local\": \"2026-12-13T00:00:00\",\n"
        "        \"ip\": \"10.0.0.1\",\n"
        "        \"known\": false,\n"
        "        \"last_seen\": null,\n"
        "        \"mac\": \"0a-00-00-00-00-01\",\n"
        "        \"maker\": \"private address\",\n"
        "        \"name\": \"\",\n"
        "        \"kind\": \"phone\",\n"
        "        \"system\": \"\",\n"
        "        \"model\": \"\",\n"
        "        \"kind_confidence\": 10\n"
        "    },\n"
        "    {\n"
        "        \"auto_name\": \"\",\n"
        "        \"auto_name_source\": \"\",\n"
        "        \"family\": 4,\n"
        "        \"first_seen\": \"2026-12-14T10:00:05Z\",\n"
        "        \"first_seen_local\": \"2026-12-14T10:00:05\",\n"
        "        \"ip\": \"10.0.0.7\",\n"
        "        \"known\": true,\n"
        "        \"last_seen\": \"2025-12-06T05:46:40Z\",\n"
        "        \"mac\": \"02-00-00-00-00-02\",\n"
        "        \"maker\": \"private address\",\n"
        "        \"name\": \"Printer, 2nd floor\",\n"
        "        \"kind\": \"phone\",\n"
        "        \"system\": \"\",\n"
        "        \"model\": \"\",\n"
        "        \"kind_confidence\": 10\n"
        "    },\n"
        "    {\n"
        "        \"auto_name\": \"\",\n"
        "        \"auto_name_source\": \"\",\n"
        "        \"family\": 4,\n"
        "        \"first_seen\": \"2026-12-14T12:30:00Z\",\n"
        "        \"first_seen_local\": \"2026-12-14T12:30:00\",\n"
        "        \"ip\": \"192.168.100.100\",\n"
        "        \"known\": true,\n"
        "        \"last_seen\": null,\n"
        "        \"mac\": \"02-00-00-00-00-02\",\n"
        "        \"maker\": \"private address\",\n"
        "        \"name\": \"Printer, 2nd floor\",\n"
        "        \"kind\": \"phone\",\n"
        "        \"system\": \"\",\n"
        "        \"model\": \"\",\n"
        "        \"kind_confidence\": 10\n"
        "    }\n"
        "]\n";
    QTest::newRow("CSV file") << "out.csv" << csv;
    QTest::newRow("standard output") << "-" << csv;
    QTest::newRow("JSON file") << "out.JSON" << json;
}

void TNamesTest::exportHistory()
{
    QFETCH(QString, target);
    QFETCH(QString, expected);
    SaveHistory({{"0a-00-00-00-00-01", "10.0.0.1       ", EncodeDateTime({2026, 12, 13, 0, 0, 0, 0})},
                 {"02-00-00-00-00-02", "10.0.0.7       ", EncodeDateTime({2026, 12, 14, 10, 0, 5, 0})},
                 {"02-00-00-00-00-02", "192.168.100.100", EncodeDateTime({2026, 12, 14, 12, 30, 0, 0})}});
    TMACList history;
    TDataFile().LoadData(history);
    // Three entries but two addresses: the history groups the IPs under their address.
    QCOMPARE(history.Count(), 2u);
    // A window keeps the folder and the store meanwhile: the export reads without its lock.
    lock_ = std::make_unique<TInstanceLock>(".");
    QVERIFY(lock_->TryLock());
    // Stays open until the test ends, so the program has to read beside an open writer.
    TDeviceStore store;
    store.SaveNames(
        std::vector<std::pair<std::uint64_t, TDeviceName>>{{0x020000000002, {"Printer, 2nd floor", "", true}}});
    TStoreBatch sightings;
    sightings.Sightings.push_back({0x020000000002, 0x0a000007, 1'765'000'000, ESightingSource::Kernel});
    store.Write(sightings);
    // Taken after the last write of the test, so a later difference could only come from the
    // export.
    const std::string storeBytes = ReadFile(DeviceStoreFileName);
    // The CSV file case has to replace this text completely. In the other cases the file just
    // stays and is counted below.
    WriteFile("out.csv", "an old export");

    const TRun run = RunProgram({"--export", target}, Folder());
    QVERIFY2(run.Exit == 0, run.Err.constData());
    QCOMPARE(run.Err, QByteArray());
    const QByteArray written = target == u"-" ? run.Out : QByteArray::fromStdString(ReadFile(target.toStdString()));
    QCOMPARE(QString::fromUtf8(written), expected);
    // No temporary file is left and nothing else is written.
    QCOMPARE(ReadFile(DeviceStoreFileName), storeBytes);
    // The -shm and -wal files belong to the store this test keeps open. A leftover temporary file
    // would make the lists differ, hidden ones included.
    QStringList files{".brellion.lock",      "arp.bat",  "brellion.sqlite", "brellion.sqlite-shm",
                      "brellion.sqlite-wal", "data.qtx", "listing.txt",     "out.csv"};
    if (target == u"out.JSON")
        files << "out.JSON";
    files.sort();
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
}

void TNamesTest::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("names");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("errors");
    const QString history =
        "mac,maker,name,known,ip,first_seen,last_seen,family,auto_name,auto_name_source,kind,system,model,"
        "kind_confidence\r\n"
        "02-00-00-00-00-02,private address,,no,10.0.0.7,2026-12-14T10:00:05,,4,,,phone,,,10\r\n";
    const QString named = QString::fromStdString(NamesHeader + "02-00-00-00-00-02,Printer,yes,\r\n");
    QTest::newRow("export into a missing folder") << QStringList{"--export", "/nonexistent/h.csv"} << named << 1 << ""
                                                  << QStringList{"brellion: File not found\n/nonexistent/h.csv\n"};
    QTest::newRow("JSON export into a missing folder")
        << QStringList{"--export", "/nonexistent/h.json"} << named << 1 << ""
        << QStringList{"brellion: File not found\n/nonexistent/h.json\n"};
    QTest::newRow("import of a missing file") << QStringList{"--import-names", "nosuch.csv"} << named << 1 << ""
                                              << QStringList{"brellion: File not found\n", "/nosuch.csv\n"};
    QTest::newRow("damaged names file")
        << QStringList{"--export", "-"} << QString::fromStdString(NamesHeader + "<h1>x</h1>,a,no,\r\n") << 0 << history
        << QStringList{
               "brellion: The names file \"names.csv\" is damaged (line 2: bad address \"<h1>x</h1>\"); "
               "the export leaves the names out\n"};
    QTest::newRow("help with Qt's options")
        << QStringList{"--help-all"} << named << 0 << "--export <FILE>" << QStringList{};
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << named << 2 << ""
                                    << QStringList{"brellion: Unknown option 'frobnicate'.\n"};
    QTest::newRow("stray argument") << QStringList{"--export", "-", "extra"} << named << 2 << ""
                                    << QStringList{"brellion: unexpected argument extra\n"};
    QTest::newRow("stray argument alone")
        << QStringList{"extra"} << named << 2 << "" << QStringList{"brellion: unexpected argument extra\n"};
    QTest::newRow("two commands at once")
        << QStringList{"--export", "-", "--devices"} << named << 2 << ""
        << QStringList{"brellion: --export, --import-names, --devices and --signals go one at a time\n"};
}

// The command line as a new user meets it, without a display: every answer names what it is about.
void TNamesTest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, names);
    QFETCH(int, exit);
    QFETCH(QString, out);
    QFETCH(QStringList, errors);
    SaveHistory({{"02-00-00-00-00-02", "10.0.0.7       ", EncodeDateTime({2026, 12, 14, 10, 0, 5, 0})}});
    const std::string history = ReadFile(DataFileName);
    WriteFile(DeviceNamesFileName, names.toStdString());

    const TRun run = RunProgram(arguments, Folder(), false);
    QVERIFY2(run.Exit == exit, run.Err.constData());
    // Checked as a part of the output; an empty expectation therefore accepts whatever is printed.
    QVERIFY2(QString::fromLocal8Bit(run.Out).contains(out), run.Out.constData());
    const QString err = QString::fromLocal8Bit(run.Err);
    for (const QString& part : errors)
        QVERIFY2(err.contains(part), qPrintable(err));
    // Rows without expected errors demand a completely empty error output, so stray warnings fail
    // them.
    if (errors.isEmpty())
        QCOMPARE(err, QString());
    // Neither the history nor the names file may change, and the listing below shows that no
    // store, lock or export file was created.
    QCOMPARE(ReadFile(DataFileName), history);
    QCOMPARE(QString::fromStdString(ReadFile(DeviceNamesFileName)), names);
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden),
             (QStringList{"arp.bat", "data.qtx", "listing.txt", "names.csv"}));
}

void TNamesTest::damagedStoreIsTold_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("devices") << QStringList{"--devices"};
    QTest::newRow("devices as JSON") << QStringList{"--devices", "--json"};
    QTest::newRow("signals") << QStringList{"--signals", "02-00-00-00-00-02"};
}

// The tools that read the store alone fail on a damaged one with the store's message as the export
// tells it: the file's name on a line of its own, not joined to the cause by a cleaned line break.
void TNamesTest::damagedStoreIsTold()
{
    QFETCH(QStringList, arguments);
    SaveHistory({{"02-00-00-00-00-02", "10.0.0.7       ", EncodeDateTime({2026, 12, 14, 10, 0, 5, 0})}});
    WriteFile(DeviceStoreFileName, std::string(4096, 'x'));

    const TRun run = RunProgram(arguments, Folder(), false);
    QCOMPARE(run.Exit, 1);
    QCOMPARE(QString::fromLocal8Bit(run.Err),
             QStringLiteral("brellion: The device store is damaged: file is not a database\n%1/brellion.sqlite\n")
                 .arg(Folder()));
}

void TNamesTest::unreadableDataFileIsNotExported()
{
    // A folder in the data file's place cannot be read; the export must neither write nor plan to move it.
    QDir().mkdir(QString::fromStdString(DataFileName.string()));
    // The file makes the folder non-empty, so it cannot be removed as an empty one or replaced by
    // a rename.
    WriteFile(DataFileName / "inside", "x");
    const TRun run = RunProgram({"--export", "out.csv"}, Folder(), false);
    QCOMPARE(run.Exit, 1);
    QCOMPARE(QString::fromLocal8Bit(run.Err),
             QStringLiteral("brellion: File access denied. The data file \"data.qtx\" cannot be read\n"));
    // The failure has to come before the target is created, or an empty export would be left
    // behind.
    QVERIFY(!QFileInfo::exists("out.csv"));
    QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{"arp.bat", "data.qtx", "listing.txt"}));
}

void TNamesTest::secondInstance_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("error");
    QTest::newRow("the first window answers") << true << 0 << "";
    // %1 stands for the folder, which is known only when the test runs.
    QTest::newRow("nothing answers") << false << 1 << "Brellion is already running in %1\n";
}

void TNamesTest::secondInstance()
{
    QFETCH(bool, server);
    QFETCH(int, exit);
    QFETCH(QString, error);
    Start();
    // Minimized first, so that the window coming back proves the request was carried out.
    form_->showMinimized();
    if (server) {
        StartServer();
    } else {
        // The folder is locked but nobody listens, as when the running program does not answer.
        lock_ = std::make_unique<TInstanceLock>(".");
        QVERIFY(lock_->TryLock());
    }
    // Created before the program runs, as its request is handled while RunProgram() is still
    // waiting.
    std::unique_ptr<QSignalSpy> handled;
    if (server)
        handled = std::make_unique<QSignalSpy>(&desktop_->Server(), &TInstanceServer::Handled);
    const TRun run = RunProgram({}, Folder());
    QCOMPARE(run.Exit, exit);
    QCOMPARE(QString::fromLocal8Bit(run.Err), error.arg(Folder()));
    if (server) {
        QCOMPARE(handled->size(), 1);
        // Without arguments the second program asks for the first one's window and ends with 0
        // instead of opening its own.
        QCOMPARE(handled->front().front().toString(), QStringLiteral("show"));
        QVERIFY(!form_->isMinimized());
    }
    QVERIFY2(!QFileInfo::exists("names.csv"), "the second program touched nothing");
}

void TNamesTest::instancesInTwoFoldersBothRun()
{
    Start();
    StartServer();
    QTemporaryDir other;
    WriteCaptureScript(QFile::encodeName(other.path()).toStdString());
    // Declared after the folder and so destroyed before it: if a check fails, the QProcess
    // destructor ends the program before its folder is removed.
    QProcess program;
    program.setProgram(QStringLiteral(BRELLION_PROGRAM));
    program.setWorkingDirectory(other.path());
    // The child inherits the same runtime folder, so the two programs' sockets lie side by side
    // and have to be told apart by the folder they serve.
    program.start();
    QVERIFY(program.waitForStarted());
    // Its own socket answers once its window is up, while this test keeps the first folder.
    QTRY_VERIFY_WITH_TIMEOUT(SendToInstance(other.path(), "show", 1000).has_value(), ProgramWait);
    // Answering is not enough: a program that had handed over to the first window would have ended
    // by now.
    QCOMPARE(program.state(), QProcess::Running);
    // The same object is tried twice, once while the program runs and once after its end, so it
    // has to outlive the program's run.
    TInstanceLock otherLock(QFile::encodeName(other.path()).toStdString());
    QVERIFY2(!otherLock.TryLock(), "the program keeps its own folder");
    program.terminate();
    QVERIFY(program.waitForFinished(ProgramWait));
    // The lock is free as soon as the process is gone, so a later start in that folder is not held
    // up.
    QVERIFY(otherLock.TryLock());
}

// Supplies main() with a QApplication and runs the slots. The class is declared in a source file,
// so moc's output has to be included after it.
QTEST_MAIN(TNamesTest)
#include "names_test.moc"
