#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <clocale>
#include <csignal>
#include <fstream>
#include <memory>
#include <sys/stat.h>

#include "appsettings.h"
#include "contrast.h"
#include "datafile.h"
#include "datetime.h"
#include "detailline.h"
#include "devicestore.h"
#include "errorreport.h"
#include "language.h"
#include "maclistmodel.h"
#include "mainform.h"
#include "rowstyle.h"
#include "trayicon.h"
#include "windowtestsupport.h"

using namespace brellion;

namespace {

// Takes the display text of column 0 from top to bottom, so one QCOMPARE covers both the content
// and the order of a list.
QStringList Lines(const QAbstractItemModel* model)
{
    QStringList lines;
    for (int row = 0; row < model->rowCount(); ++row)
        lines << model->index(row, 0).data().toString();
    return lines;
}

// Serves as a mark of whether a save took place: a different number at the same path means another
// file has been put there. It is 0 when stat fails, so a missing file compares unequal to an
// existing one.
ino_t Inode(const char* path)
{
    struct stat status {};
    return ::stat(path, &status) == 0 ? status.st_ino : 0;
}

}  // namespace

class TMainFormTest final : public QObject, protected TWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startListsNewestChangeFirstAndSaves();
    void checkWithNothingNewLeavesEverythingAsItWas();
    void checkThatAddsAnEntryResortsRefillsAndSaves();
    void timerRunsChecksAndRestartsAfterEach();
    void filter_data();
    void filter();
    void ipListFollowsTheFilter();
    void filterFindsAddressesAndMakers_data();
    void filterFindsAddressesAndMakers();
    void rowStyle_data();
    void rowStyle();
    void recentRowsAreDrawnRedAlsoWhenSelected_data();
    void recentRowsAreDrawnRedAlsoWhenSelected();
    void detailLinesAreNewestFirst();
    void copyTakesTheSelectedRowOfTheFocusedList();
    void failingCheckIsReportedOnceAndTheNextCheckRuns();
    void checkErrorGoesOnceACheckSucceeds();
    void goodCheckTakesOnlyTheChecksErrors_data();
    void goodCheckTakesOnlyTheChecksErrors();
    void failedLoadIsReportedAndSkipsTheFirstCheck();
    void closingDuringACheckEndsTheScript();
    void fullStop_data();
    void fullStop();
    void modelIsConsistent();
    void tooltipNamesTheMaker();
    void refillKeepsTheSelectedAddressAndTheScroll();
    void loadedHistoryIsListedWhileTheFirstCheckRuns();
    void statusCountsTheListingsSkippedRows();
    void statusSaysWhenNoListenerRuns();
    void statusCountsTheDevicesWhileLearning();
    void statusCarriesACentralOutageWhileItLasts();
    void statusCarriesAnAlertChannelThatIsDown();
    void statusNamesTheSettingsThatKeptTheirDefault();
    void withoutATrayClosingEndsTheProgram();
    void everyPartTheKeyboardReachesIsNamed();
    void tabGoesThroughTheWindowInItsOrder();
    void menuKeyOpensTheFocusedListsMenu_data();
    void menuKeyOpensTheFocusedListsMenu();
    void rowDescription_data();
    void rowDescription();
    void recentRedKeepsItsContrast_data();
    void recentRedKeepsItsContrast();
    void linkTakesThePalettesColourOnHover();
    void withoutATrayTheBackgroundShowsTheWindow();
    void checkNowKeepsTheFocus();
    void windowComesBackAsItWasLeft_data();
    void windowComesBackAsItWasLeft();
    void ipLinesFitAtTheDesignedSize_data();
    void ipLinesFitAtTheDesignedSize();
    void trayToolTipCountsOnLinesOfTheirOwn_data();
    void trayToolTipCountsOnLinesOfTheirOwn();

private:
    void PressCheckNow();
    QStringList Rows() const;
    QStringList IPLines() const;
    void Select(int row);
};

// English, with its plural forms, as the program installs them.
void TMainFormTest::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    InstallTranslations(*qApp);
}

// QtTest calls this before each test slot and again before each row of a data table, so no row
// finds files an earlier one left behind.
void TMainFormTest::init()
{
    MakeFolder();
}

void TMainFormTest::cleanup()
{
    RemoveFolder();
}

// Runs one check through the button and returns when it has finished. The button must be disabled
// right after the click and enabled again once CheckFinished has arrived. A failing QVERIFY in
// here returns from this helper only, and the calling test goes on.
void TMainFormTest::PressCheckNow()
{
    // The spy has to exist before the click, or a quick check could finish unseen and the wait
    // would time out.
    QSignalSpy finished(watch_, &TWatch::CheckFinished);
    QTest::mouseClick(Part<QPushButton>("btnCheck"), Qt::LeftButton);
    QVERIFY(!Part<QPushButton>("btnCheck")->isEnabled());
    QVERIFY(finished.wait(CheckWait));
    QVERIFY(Part<QPushButton>("btnCheck")->isEnabled());
}

QStringList TMainFormTest::Rows() const
{
    return Lines(Part<QListView>("lbMAC")->model());
}

QStringList TMainFormTest::IPLines() const
{
    return Lines(Part<QListView>("lbIP")->model());
}

// Goes through the selection model, so it needs neither a mouse position nor a row scrolled into
// view. ClearAndSelect drops the earlier selection first, which leaves exactly one row selected.
void TMainFormTest::Select(int row)
{
    auto* list = Part<QListView>("lbMAC");
    list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

// An address is placed by its latest change. bb has entries 5 and 2 days old and so comes before
// aa with 3 days, while cc is new in the listing and comes first.
void TMainFormTest::startListsNewestChangeFirstAndSaves()
{
    const double now = Now();
    // Times are counted in days, so now - 3 is three days ago. The IPs are padded with blanks to
    // 15 characters.
    SaveHistory({{"aa-aa-aa-aa-aa-aa", "10.0.0.1       ", now - 3},
                 {"bb-bb-bb-bb-bb-bb", "10.0.0.2       ", now - 5},
                 {"bb-bb-bb-bb-bb-bb", "10.0.0.3       ", now - 2}});
    WriteText("listing.txt", "Interface: 10.0.0.9 --- eth0\n" + Row("10.0.0.1", "aa-aa-aa-aa-aa-aa") +
                                 Row("10.0.0.4", "cc-cc-cc-cc-cc-cc"));
    Start();
    QCOMPARE(form_->windowTitle(), QStringLiteral("Brellion"));
    QCOMPARE(Rows(), (QStringList{"cc-cc-cc-cc-cc-cc", "bb-bb-bb-bb-bb-bb", "aa-aa-aa-aa-aa-aa"}));
    // 48 bytes for each entry: three were loaded and cc added one, which makes 192. The listing's
    // row for aa repeats an IP already in the history and adds nothing, and neither does the
    // interface line.
    QCOMPARE(QFileInfo("data.qtx").size(), 4 * 48);
    QVERIFY(Part<QTimer>("tmr")->isActive());
}

void TMainFormTest::checkWithNothingNewLeavesEverythingAsItWas()
{
    WriteText("listing.txt", Row("10.0.0.1", "aa-aa-aa-aa-aa-aa") + Row("10.0.0.2", "bb-bb-bb-bb-bb-bb"));
    Start();
    const QStringList rows = Rows();
    const ino_t saved = Inode("data.qtx");
    // Selected before the check, so that a refill which lost the selection would show.
    Select(1);
    PressCheckNow();
    QCOMPARE(Rows(), rows);
    // The same inode means the file was not replaced, so a check that finds nothing new does not
    // save.
    QCOMPARE(Inode("data.qtx"), saved);
    QVERIFY(Part<QListView>("lbMAC")->selectionModel()->isRowSelected(1));
}

// Starts with bb ahead of aa, then lets aa turn up under a new IP. That counts as a change made
// now and moves aa to the top.
void TMainFormTest::checkThatAddsAnEntryResortsRefillsAndSaves()
{
    const double now = Now();
    SaveHistory({{"aa-aa-aa-aa-aa-aa", "10.0.0.1       ", now - 3}, {"bb-bb-bb-bb-bb-bb", "10.0.0.2       ", now - 2}});
    WriteText("listing.txt", Row("10.0.0.2", "bb-bb-bb-bb-bb-bb"));
    Start();
    QCOMPARE(Rows(), (QStringList{"bb-bb-bb-bb-bb-bb", "aa-aa-aa-aa-aa-aa"}));
    const ino_t saved = Inode("data.qtx");

    // bb is absent from this listing and still has to stay in the list: a check adds to the
    // history and removes nothing.
    WriteText("listing.txt", Row("10.0.0.7", "aa-aa-aa-aa-aa-aa"));
    PressCheckNow();
    QCOMPARE(Rows(), (QStringList{"aa-aa-aa-aa-aa-aa", "bb-bb-bb-bb-bb-bb"}));
    QVERIFY(Inode("data.qtx") != saved);
    TMACList reloaded;
    TDataFile().LoadData(reloaded);
    QCOMPARE(reloaded.Count(), 2u);
    QCOMPARE(reloaded[0].IPs.Count(), 2u);
}

void TMainFormTest::timerRunsChecksAndRestartsAfterEach()
{
    WriteText("listing.txt", Row("10.0.0.1", "aa-aa-aa-aa-aa-aa"));
    Start();
    auto* timer = Part<QTimer>("tmr");
    QCOMPARE(timer->interval(), 60000);
    QTest::qWait(300);
    PressCheckNow();
    QVERIFY(timer->isActive());
    // With an interval of 60000 ms, more than 59500 left means the timer was started again less
    // than half a second ago.
    QVERIFY2(timer->remainingTime() > 59500, "a pressed check starts the minute anew");

    // Shortened from a minute so that the timer itself sets off the next check, with no button
    // pressed. Being active again after that check shows that it was restarted.
    timer->setInterval(50);
    timer->start();
    QSignalSpy finished(watch_, &TWatch::CheckFinished);
    QVERIFY(finished.wait(CheckWait));
    QVERIFY(timer->isActive());
}

void TMainFormTest::filter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("rows");
    const QStringList all{"cc-cc-cc-cc-cc-cc", "bb-bb-bb-bb-bb-bb", "aa-aa-aa-aa-aa-aa", "dd-dd-dd-dd-dd-dd"};
    QTest::newRow("empty lists all") << "" << all;
    QTest::newRow("current IP") << "10.0.0.1" << QStringList{"aa-aa-aa-aa-aa-aa"};
    QTest::newRow("earlier IP") << "10.0.0.5" << QStringList{"bb-bb-bb-bb-bb-bb"};
    QTest::newRow("part of an IP") << "0.0." << QStringList{"bb-bb-bb-bb-bb-bb", "aa-aa-aa-aa-aa-aa"};
    // In an IP; a maker's name matches in either case ("AB" would find cc-cc-cc's Silicon Laboratories).
    QTest::newRow("letter case counts") << "FE80::AB" << QStringList{};
    QTest::newRow("letters") << "ab" << QStringList{"cc-cc-cc-cc-cc-cc"};
    QTest::newRow("cut to 15 characters") << "192.168.100.100X" << QStringList{"cc-cc-cc-cc-cc-cc"};
    QTest::newRow("blanks count") << "10.0.0.1 " << QStringList{"aa-aa-aa-aa-aa-aa"};
    QTest::newRow("a byte above 127 as shown") << QStringLiteral("\u00e9") << QStringList{"dd-dd-dd-dd-dd-dd"};
}

// Applies the filter with the button and clears it with the Return key, so both ways of setting it
// are covered.
void TMainFormTest::filter()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, rows);
    const double now = Now();
    SaveHistory({{"aa-aa-aa-aa-aa-aa", "10.0.0.1       ", now - 3},
                 {"bb-bb-bb-bb-bb-bb", "10.0.0.5       ", now - 5},
                 {"bb-bb-bb-bb-bb-bb", "10.0.0.2       ", now - 2},
                 {"cc-cc-cc-cc-cc-cc", "fe80::ab", now - 4},
                 {"cc-cc-cc-cc-cc-cc", "192.168.100.100", now - 1},
                 {"dd-dd-dd-dd-dd-dd", "caf\xe9", now - 6}});
    Start();
    // Typed as the keyboard would, but QTest can press ASCII keys only.
    Part<QLineEdit>("edIPAddr")->insert(filter);
    QTest::mouseClick(Part<QPushButton>("btnSetFilter"), Qt::LeftButton);
    QCOMPARE(Rows(), rows);

    // Emptying the box and pressing Enter lists every address again.
    Part<QLineEdit>("edIPAddr")->clear();
    QTest::keyClick(Part<QLineEdit>("edIPAddr"), Qt::Key_Return);
    // All four addresses are back without the button being pressed.
    QCOMPARE(Rows().size(), 4);
}

void TMainFormTest::ipListFollowsTheFilter()
{
    WriteText("listing.txt", Row("10.0.0.1", "aa-aa-aa-aa-aa-aa") + Row("10.0.0.2", "bb-bb-bb-bb-bb-bb"));
    Start();
    auto* macs = Part<QListView>("lbMAC");
    auto* noMatch = Part<QLabel>("lbNoMatch");
    // The address the filter hides; both may have been seen in the same millisecond, in either order.
    Select(static_cast<int>(Rows().indexOf("aa-aa-aa-aa-aa-aa")));
    const QStringList lines = IPLines();
    QCOMPARE(lines.size(), 1);
    QSignalSpy selection(form_, &TMainForm::SelectionChanged);

    // Typing narrows the list at once; an address still listed keeps its selection and its lines.
    QTest::keyClicks(Part<QLineEdit>("edIPAddr"), "10.0.0");
    QCOMPARE(Rows().size(), 2);
    QCOMPARE(form_->SelectedAddress(), std::string("aa-aa-aa-aa-aa-aa"));
    QCOMPARE(IPLines(), lines);

    Part<QLineEdit>("edIPAddr")->setText("10.0.0.2");
    QTest::mouseClick(Part<QPushButton>("btnSetFilter"), Qt::LeftButton);
    QVERIFY(!macs->selectionModel()->hasSelection());
    QVERIFY2(IPLines().isEmpty(), "the IP list shows no address the list hides");
    QVERIFY(!selection.isEmpty());
    QCOMPARE(selection.last().front().toString(), QString());
    QVERIFY(!noMatch->isVisibleTo(form_));

    Part<QLineEdit>("edIPAddr")->setText("10.9.9");
    QVERIFY(Rows().isEmpty());
    QVERIFY2(noMatch->isVisibleTo(form_), "an empty list says why");
    Part<QLineEdit>("edIPAddr")->setText("10.0.0.2");
    QVERIFY(!noMatch->isVisibleTo(form_));

    // A new address the filter does not match is saved but not listed.
    WriteText("listing.txt", Row("10.0.0.3", "cc-cc-cc-cc-cc-cc"));
    PressCheckNow();
    QCOMPARE(Rows(), QStringList{"bb-bb-bb-bb-bb-bb"});
    QCOMPARE(QFileInfo("data.qtx").size(), 3 * 48);
}

void TMainFormTest::filterFindsAddressesAndMakers_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("rows");
    const QString cisco = QStringLiteral("00-00-0c-12-34-56");
    const QString qemu = QStringLiteral("52-54-00-12-34-f0");
    const QString other = QStringLiteral("f0-18-98-aa-bb-cc");
    QTest::newRow("dashes") << "f0-18" << QStringList{other};
    QTest::newRow("colons, upper case") << "F0:18:98" << QStringList{other};
    QTest::newRow("no separators") << "f01898" << QStringList{other};
    QTest::newRow("across a separator") << "4f0" << QStringList{qemu};
    QTest::newRow("pairs split differently") << "0-0c-1" << QStringList{cisco};
    QTest::newRow("in two addresses") << "12-34" << QStringList{cisco, qemu};
    QTest::newRow("a lone digit is no address") << "f" << QStringList{};
    QTest::newRow("maker") << "cisco" << QStringList{cisco};
    QTest::newRow("maker, words") << "virtual machine" << QStringList{qemu};
    QTest::newRow("an IP is no address") << "10.0.0.2" << QStringList{qemu};
    QTest::newRow("nothing") << "apple" << QStringList{};
}

void TMainFormTest::filterFindsAddressesAndMakers()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, rows);
    TMACList history;
    history.Add("00-00-0c-12-34-56", {IPText("10.0.0.1"), 1});
    history.Add("52-54-00-12-34-f0", {IPText("10.0.0.2"), 1});
    history.Add("f0-18-98-aa-bb-cc", {IPText("10.0.0.3"), 1});
    TMACListModel model;
    auto makers = std::make_shared<TMakerTable>();
    makers->AddFile(TEST_DATA_DIR "/ieee-data/oui.csv");
    model.SetMakers(makers);
    model.Refill(history, ToShortText(filter.left(15)), filter);
    QCOMPARE(Lines(&model), rows);
}

// Bold stands for more than one entry, red for a latest change less than a day old. The ages are
// in days, so 2.0 / 24 is two hours.
void TMainFormTest::rowStyle_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<double>("age");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("red");
    QTest::newRow("seen once 2 hours ago") << 1 << 2.0 / 24 << false << true;
    QTest::newRow("three entries, 3 days") << 3 << 3.0 << true << false;
    QTest::newRow("both") << 2 << 0.5 << true << true;
    // One second short of a day is still red while exactly one day is not, so these two rows pin
    // the limit down from both sides.
    QTest::newRow("just under a day") << 1 << 1.0 - 1.0 / 86400 << false << true;
    QTest::newRow("exactly a day") << 1 << 1.0 << false << false;
}

void TMainFormTest::rowStyle()
{
    QFETCH(int, entries);
    QFETCH(double, age);
    QFETCH(bool, bold);
    QFETCH(bool, red);
    // A fixed time instead of the clock. 46000.5 and 46000.5 - 1.0 are both exact in a double, so
    // the row for exactly a day is not blurred by rounding.
    const double now = 46000.5;
    TIPList list;
    // Adds the oldest entry first, and the last one added is exactly age days old. Three entries
    // at age 3 are 5, 4 and 3 days old.
    for (int i = entries; i > 0; --i)
        list.AddIP("10.0.0." + std::to_string(i), now - age - (i - 1));
    QCOMPARE(RowStyle(list, now), (TRowStyle{bold, red}));
}

// Counts strongly red pixels over the full width of a band, from top up to but not including top +
// height. Grey text and pale blends at the edges of letters fall outside the limits.
static int RedPixels(const QImage& image, int top, int height)
{
    int red = 0;
    for (int y = top; y < top + height; ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            red += colour.red() > 200 && colour.green() < 80 && colour.blue() < 80;
        }
    return red;
}

// The best contrast against the background of the pixels in a band of the image where red leads.
static double BestRedContrast(const QImage& image, int top, int height, const QColor& background)
{
    // 1 is the lowest ratio two colours can have, so a band without any reddish pixel returns 1
    // and fails the caller's limit of 3.
    double best = 1;
    for (int y = top; y < top + height; ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // A lead of 40 over green and blue accepts lightened and darkened reds, which the
            // fixed limits in RedPixels would miss.
            if (colour.red() > colour.green() + 40 && colour.red() > colour.blue() + 40)
                best = std::max(best, ContrastRatio(colour, background));
        }
    return best;
}

// The highlights range from dark navy to pale blue, so the red of a selected row has to suit dark
// and light backgrounds alike.
void TMainFormTest::recentRowsAreDrawnRedAlsoWhenSelected_data()
{
    QTest::addColumn<QColor>("highlight");
    QTest::newRow("blue") << QColor(0x30, 0x8c, 0xc6);
    QTest::newRow("navy") << QColor(0x1e, 0x3a, 0x5f);
    QTest::newRow("pale blue") << QColor(0xcc, 0xe8, 0xff);
    QTest::newRow("green") << QColor(0x2e, 0x7d, 0x32);
}

void TMainFormTest::recentRowsAreDrawnRedAlsoWhenSelected()
{
    QFETCH(QColor, highlight);
    // 0.1 days is 2.4 hours, so aa counts as recent, while bb at 3 days does not.
    const double now = Now();
    SaveHistory(
        {{"aa-aa-aa-aa-aa-aa", "10.0.0.1       ", now - 0.1}, {"bb-bb-bb-bb-bb-bb", "10.0.0.2       ", now - 3}});
    Start();
    auto* list = Part<QListView>("lbMAC");
    QPalette palette = list->palette();
    palette.setColor(QPalette::Highlight, highlight);
    list->setPalette(palette);
    // visualRect answers in viewport coordinates, which is why the viewport is grabbed below and
    // not the whole list with its frame.
    const QRect recent = list->visualRect(list->model()->index(0, 0));
    const QRect old = list->visualRect(list->model()->index(1, 0));
    QImage image = list->viewport()->grab().toImage();
    QVERIFY(RedPixels(image, recent.top(), recent.height()) > 10);
    QCOMPARE(RedPixels(image, old.top(), old.height()), 0);

    // Once selected, the row lies on the highlight colour and its red may be another shade, so the
    // test measures contrast instead of counting pure red pixels.
    Select(0);
    image = list->viewport()->grab().toImage();
    const double contrast = BestRedContrast(image, recent.top(), recent.height(), highlight);
    QVERIFY2(contrast >= 3.0, qPrintable(QString::number(contrast)));
}

// The history is saved oldest first and must be shown the other way round.
void TMainFormTest::detailLinesAreNewestFirst()
{
    SaveHistory({{"aa-aa-aa-aa-aa-aa", "10.0.0.1       ", EncodeDateTime({2026, 12, 13, 0, 0, 0, 0})},
                 {"aa-aa-aa-aa-aa-aa", "10.0.0.2       ", EncodeDateTime({2026, 12, 14, 10, 0, 0, 0})},
                 {"aa-aa-aa-aa-aa-aa", "192.168.100.100", EncodeDateTime({2026, 12, 14, 12, 0, 5, 0})}});
    Start();
    Select(0);
    // Each IP fills 15 characters and is followed by a blank, which lines up the dates. The entry
    // from midnight shows the date alone.
    QCOMPARE(IPLines(), (QStringList{"192.168.100.100 12/14/26 12:00:05", "10.0.0.2        12/14/26 10:00:00",
                                     "10.0.0.1        12/13/26"}));
}

void TMainFormTest::copyTakesTheSelectedRowOfTheFocusedList()
{
    SaveHistory({{"aa-aa-aa-aa-aa-aa", "10.0.0.1       ", EncodeDateTime({2026, 12, 14, 10, 0, 0, 0})}});
    Start();
    // hasFocus is true only in an active window, so the focus checks below depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(form_));
    auto* macs = Part<QListView>("lbMAC");
    auto* ips = Part<QListView>("lbIP");
    auto* copy = Part<QAction>("miCopy");
    // The menu acts on the list with the keyboard focus, whichever list it opens over.
    const auto openMenu = [](QListView* focused, QListView* over) {
        focused->setFocus();
        QVERIFY(focused->hasFocus());
        // Sends the signal itself instead of a right click, so no mouse event can move the focus
        // to the other list.
        emit over->customContextMenuRequested(QPoint(5, 5));
    };

    openMenu(macs, ips);
    QVERIFY2(!copy->isEnabled(), "nothing is selected in the focused address list");
    // The menu to close is the focused list's pm, although it was asked for over the IP list.
    Part<QMenu>("pm")->close();

    Select(0);
    openMenu(macs, ips);
    QVERIFY(copy->isEnabled());
    copy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("aa-aa-aa-aa-aa-aa"));

    openMenu(ips, macs);
    QVERIFY2(!copy->isEnabled(), "the IP list has the focus and no selected row");
    Part<QMenu>("pmIP")->close();
    // Select works on the address list only, so a row of the IP list is selected here directly.
    ips->selectionModel()->select(ips->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    openMenu(ips, macs);
    copy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("10.0.0.1        12/14/26 10:00:00"));
}

// Two failing checks give two messages, but never two boxes at a time: the second waits until the
// first is accepted. After that a check that succeeds fills the list and adds no box.
void TMainFormTest::failingCheckIsReportedOnceAndTheNextCheckRuns()
{
    // Without a listing the first check fails, and the message names ArpCache.txt with its full
    // path on a second line.
    QFile::remove("listing.txt");
    Start();
    // Searched anew on each call, because boxes come and go as children of the window.
    const auto boxes = [this] { return form_->findChildren<QMessageBox*>(); };
    QTRY_COMPARE(boxes().size(), 1);
    QCOMPARE(boxes().front()->text(), "File not found.\n" + QDir::current().absoluteFilePath("ArpCache.txt"));
    QCOMPARE(boxes().front()->icon(), QMessageBox::Critical);

    PressCheckNow();
    // Gives a second box time to appear before the count is taken, since a comparison made at once
    // could pass too early.
    QTest::qWait(50);
    QCOMPARE(boxes().size(), 1);
    boxes().front()->accept();
    QTRY_COMPARE(boxes().size(), 1);
    boxes().front()->accept();

    WriteText("listing.txt", Row("10.0.0.1", "aa-aa-aa-aa-aa-aa"));
    PressCheckNow();
    QCOMPARE(Rows(), QStringList{"aa-aa-aa-aa-aa-aa"});
    QTest::qWait(50);
    QTRY_COMPARE(boxes().size(), 0);
}

void TMainFormTest::checkErrorGoesOnceACheckSucceeds()
{
    QFile::remove("listing.txt");
    Start();
    const auto boxes = [this] { return form_->findChildren<QMessageBox*>(); };
    QTRY_COMPARE(boxes().size(), 1);

    WriteText("listing.txt", Row("10.0.0.1", "aa-aa-aa-aa-aa-aa"));
    PressCheckNow();
    QTRY_COMPARE(boxes().size(), 0);
}

void TMainFormTest::goodCheckTakesOnlyTheChecksErrors_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<bool>>("fromCheck");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("the check's, shown") << QStringList{"a"} << QList<bool>{true} << QStringList{};
    QTest::newRow("another, shown") << QStringList{"a"} << QList<bool>{false} << QStringList{"a."};
    QTest::newRow("another waiting behind the check's")
        << QStringList{"a", "b"} << QList<bool>{true, false} << QStringList{"b."};
    QTest::newRow("the check's waiting behind another")
        << QStringList{"a", "b"} << QList<bool>{false, true} << QStringList{"a."};
}

void TMainFormTest::goodCheckTakesOnlyTheChecksErrors()
{
    QFETCH(QStringList, texts);
    QFETCH(QList<bool>, fromCheck);
    QFETCH(QStringList, left);
    QWidget window;
    TErrorReport report(&window);
    const auto box = [&window]() -> QMessageBox* {
        for (auto* box : window.findChildren<QMessageBox*>())
            if (box->isVisible())
                return box;
        return nullptr;
    };
    for (qsizetype i = 0; i < texts.size(); ++i) {
        report.Show(texts[i]);
        if (fromCheck[i])
            report.CheckFailed();
    }
    QTRY_VERIFY(box() != nullptr);

    report.CheckSucceeded();
    QStringList shown;
    for (QTest::qWait(50); box() != nullptr; QTest::qWait(50)) {
        shown << box()->text();
        box()->accept();
    }
    QCOMPARE(shown, left);
}

// A failed load leaves the list empty and starts no check right away, but the timer runs, so
// checks can still follow later.
void TMainFormTest::failedLoadIsReportedAndSkipsTheFirstCheck()
{
    // A folder in the data file's place makes the load fail.
    QDir().mkdir("data.qtx");
    WriteText("listing.txt", Row("10.0.0.1", "aa-aa-aa-aa-aa-aa"));
    // Make and the start are separate steps here, so that the spy is in place before anything can
    // run.
    Make();
    QSignalSpy finished(watch_, &TWatch::CheckFinished);
    desktop_->Start(false);
    QTRY_COMPARE(form_->findChildren<QMessageBox*>().size(), 1);
    QVERIFY(form_->findChildren<QMessageBox*>().front()->text().startsWith("File access denied. The data file"));
    QVERIFY(Part<QTimer>("tmr")->isActive());
    // Long enough for a first check to show up in the spy if one had been started.
    QTest::qWait(300);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(Rows(), QStringList{});
}

// Closes the window while the script still has most of a minute to run, then checks that neither
// the window nor its owner waits for it.
void TMainFormTest::closingDuringACheckEndsTheScript()
{
    // exec replaces the shell but keeps its process ID, so the number written to script.pid is
    // also that of the sleep.
    WriteText("arp.bat", "#!/bin/sh\necho $$ >script.pid\nexec sleep 60\n");
    Make();
    desktop_->Start(false);
    // Waits for content and not just for the file, because the shell creates the file before echo
    // writes to it.
    QTRY_VERIFY(QFileInfo("script.pid").size() > 0);
    QFile pidFile("script.pid");
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const pid_t script = pidFile.readAll().trimmed().toInt();
    QElapsedTimer closing;
    closing.start();
    form_->close();
    // Destroyed here and not in cleanup, so the time this takes counts towards the 5 seconds.
    desktop_.reset();
    QVERIFY(closing.elapsed() < 5000);
    // Signal 0 delivers nothing and only asks whether the process exists. A process that has ended
    // but was not reaped still exists, so a failing call shows both.
    QVERIFY2(::kill(script, 0) != 0, "the script was ended and reaped");
}

// The stop belongs at the end of the first line and is added after a letter or a digit. With a
// path on a second line it goes before the line break and the path stays as it is.
void TMainFormTest::fullStop_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "File not found"
                            << "File not found.";
    QTest::newRow("digit") << "I/O error 27"
                           << "I/O error 27.";
    QTest::newRow("the file on a second line") << "File not found\n/home/u/ArpCache.txt"
                                               << "File not found.\n/home/u/ArpCache.txt";
    QTest::newRow("full stop") << "Stopped."
                               << "Stopped.";
    // The closing quote has the code 0x22, below the full stop's 0x2E, and gets no stop after it.
    QTest::newRow("quote sorts before it") << "kept as \"x\""
                                           << "kept as \"x\"";
    // An empty text has no last character to judge and must stay empty.
    QTest::newRow("empty") << ""
                           << "";
}

void TMainFormTest::fullStop()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(WithFullStop(text), shown);
}

void TMainFormTest::modelIsConsistent()
{
    TMACList history;
    history.Add("aa", {IPText("10.0.0.1"), 1});
    history.Add("bb", {IPText("10.0.0.2"), 2});
    TMACListModel model;
    // The tester watches the model's signals and reports broken rules as test failures. It is
    // attached before the first Refill to see the rows arrive, and declared after the model so
    // that it is destroyed first.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.Refill(history, "");
    QCOMPARE(model.rowCount(), 2);
    model.Refill(history, "0.2");
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("bb"));
    // A role the model does not serve has to give an invalid value, not an empty text.
    QVERIFY(!model.index(0, 0).data(Qt::UserRole).isValid());
}

// A private address is told as one before the makers are read, and a virtual machine's prefix keeps
// the maker lookup's text.
void TMainFormTest::tooltipNamesTheMaker()
{
    TMACList history;
    history.Add("00-00-0c-12-34-56", {IPText("10.0.0.1"), 1});
    history.Add("12-34-56-78-9a-bc", {IPText("10.0.0.2"), 1});
    history.Add("52-54-00-12-34-56", {IPText("10.0.0.3"), 1});
    TMACListModel model;
    model.Refill(history, "");
    const QString privateTip = QStringLiteral("A private (random) address the device chose for this network");
    QVERIFY(!model.index(0, 0).data(Qt::ToolTipRole).isValid());
    QCOMPARE(ShownTip(model.index(1, 0).data(Qt::ToolTipRole)), privateTip);
    auto makers = std::make_shared<TMakerTable>();
    makers->AddFile(TEST_DATA_DIR "/ieee-data/oui.csv");
    model.SetMakers(makers);
    QCOMPARE(ShownTip(model.index(0, 0).data(Qt::ToolTipRole)), QStringLiteral("Cisco Systems, Inc"));
    QCOMPARE(ShownTip(model.index(1, 0).data(Qt::ToolTipRole)), privateTip);
    QCOMPARE(ShownTip(model.index(2, 0).data(Qt::ToolTipRole)), QStringLiteral("QEMU/KVM virtual machine"));
}

void TMainFormTest::refillKeepsTheSelectedAddressAndTheScroll()
{
    std::string listing;
    for (int i = 0; i < 200; ++i) {
        // 17 characters and the closing null.
        char mac[18];
        // The last two bytes carry i in hex: 171 gives 02-00-5e-00-00-ab. This makes 200 different
        // addresses.
        std::snprintf(mac, sizeof mac, "02-00-5e-00-%02x-%02x", i / 256, i % 256);
        listing += Row("198.51.100." + std::to_string(i % 250), mac);
    }
    WriteText("listing.txt", listing);
    Start();
    auto* list = Part<QListView>("lbMAC");
    // Made small so that 200 rows cannot fit and the list has to scroll.
    list->resize(200, 100);
    Select(150);
    // Remembered by text, because the row number will not hold: row 150 becomes row 151 once the
    // new device is on top.
    const QString selected = Rows().at(150);
    list->scrollTo(list->model()->index(150, 0));
    const int scrolled = list->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);

    // A new device comes first and moves every row down by one.
    WriteText("listing.txt", Row("203.0.113.1", "02-00-5e-00-ff-ff"));
    PressCheckNow();
    QCOMPARE(Rows().first(), QStringLiteral("02-00-5e-00-ff-ff"));
    const QModelIndexList now = list->selectionModel()->selectedRows();
    QCOMPARE(now.size(), 1);
    QCOMPARE(now.front().data().toString(), selected);
    // The scroll bar keeps its value although the rows under it have moved, so the view does not
    // jump.
    QCOMPARE(list->verticalScrollBar()->value(), scrolled);
    QCOMPARE(IPLines().size(), 1);
}

void TMainFormTest::loadedHistoryIsListedWhileTheFirstCheckRuns()
{
    SaveHistory({{"aa-aa-aa-aa-aa-aa", "10.0.0.1       ", Now() - 3}});
    // A script that never ends: the loaded history must not wait for it.
    WriteText("arp.bat", "#!/bin/sh\nexec sleep 60\n");
    Make();
    desktop_->Start(false);
    QTRY_COMPARE(Rows(), QStringList{"aa-aa-aa-aa-aa-aa"});
    // The disabled button shows that the check is still running, so the row above was listed
    // before it ended.
    QVERIFY(!Part<QPushButton>("btnCheck")->isEnabled());
}

// One row has a malformed IP and one a malformed hardware address. Both are left out of the list
// and counted together.
void TMainFormTest::statusCountsTheListingsSkippedRows()
{
    WriteText("listing.txt", Row("10.0.0.1", "aa-aa-aa-aa-aa-aa") + Row("10.0.<b>x</b>", "bb-bb-bb-bb-bb-bb") +
                                 Row("10.0.0.3", "not-an-address"));
    Start();
    QCOMPARE(Rows(), QStringList{"aa-aa-aa-aa-aa-aa"});
    QCOMPARE(Part<QLabel>("lbStatus")->text(), QStringLiteral("Listing rows skipped: 2"));
}

void TMainFormTest::statusSaysWhenNoListenerRuns()
{
    // The test program's folder holds no listener.
    Start();
    QTRY_COMPARE(Part<QLabel>("lbStatus")->text(), QStringLiteral("Kernel table only"));
    // Plain text keeps the label from reading markup in a message as formatting.
    QCOMPARE(Part<QLabel>("lbStatus")->textFormat(), Qt::PlainText);
    QVERIFY(Part<QLabel>("lbStatus")->toolTip().contains("brellion-listen"));
}

// A restart finds the network learnt for almost its first 15 minutes: the count stands in the web
// address's place beside the listener's problem, whole at the first size, grows with a new device
// and goes at the end.
void TMainFormTest::statusCountsTheDevicesWhileLearning()
{
    const double today = Now();
    SaveHistory({{"02-00-00-00-00-01", "198.51.100.1", today - 0.001}, {"02-00-00-00-00-02", "198.51.100.2", today}});
    TDeviceStore(DeviceStoreFileName).KeepLearningStart(static_cast<TUnixTime>(std::time(nullptr)) - 15 * 60 + 6);
    WriteText("listing.txt", Row("198.51.100.1", "02-00-00-00-00-01"));
    Start();
    auto* learning = Part<QLabel>("lbLearning");
    // The first check may end before the window's layout has given the line its width.
    QTRY_COMPARE(learning->text(), QStringLiteral("Learning this network: 2 devices so far"));
    QVERIFY(learning->isVisible());
    QVERIFY(Part<QLabel>("lbWWW")->isHidden());
    QCOMPARE(learning->textFormat(), Qt::PlainText);
    QTRY_COMPARE(Part<QLabel>("lbStatus")->text(), QStringLiteral("Kernel table only"));

    WriteText("listing.txt", Row("198.51.100.3", "02-00-00-00-00-03"));
    CheckNow();
    QCOMPARE(learning->text(), QStringLiteral("Learning this network: 3 devices so far"));
    QTRY_VERIFY_WITH_TIMEOUT(learning->isHidden(), 10000);
    QVERIFY(!Part<QLabel>("lbWWW")->isHidden());
    QCOMPARE(Part<QLabel>("lbStatus")->text(), QStringLiteral("Kernel table only"));
}

void TMainFormTest::statusCarriesACentralOutageWhileItLasts()
{
    Start();
    auto* status = Part<QLabel>("lbStatus");
    // Stands for a line written by some other part of the window, which ShowCentralProblem must
    // not wipe.
    status->setText("Kernel table only");
    // An empty problem when none was shown leaves the line to whoever wrote it.
    form_->ShowCentralProblem({});
    QCOMPARE(status->text(), QStringLiteral("Kernel table only"));
    // Two lines on purpose: the status takes the first behind its prefix, and the rest is found in
    // the tooltip.
    form_->ShowCentralProblem("connection to server failed: Connection refused\n\tIs the server running?");
    QCOMPARE(status->text(), QStringLiteral("Central store: connection to server failed: Connection refused"));
    QVERIFY(status->toolTip().contains("running?"));
    form_->ShowCentralProblem({});
    // Now a problem was on show, so an empty one clears the line.
    QCOMPARE(status->text(), QString());
}

void TMainFormTest::statusCarriesAnAlertChannelThatIsDown()
{
    // Nothing listens on that port in the test's own network, so the new device's alert is refused.
    AppSettings().setValue("alerts/1/url", "json://127.0.0.1:9/hook");
    WriteText("listing.txt", Row("198.51.100.1", "02-00-5e-10-00-01"));
    Start();
    auto* status = Part<QLabel>("lbStatus");
    QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith("The alert channel alerts/1 (json://127.0.0.1:9/hook) is down"),
                             10000);
    QVERIFY(status->toolTip().contains("retrying"));
    // Once every channel delivers again the line is cleared, but only of what the alerts wrote.
    form_->ShowAlertProblems({});
    QCOMPARE(status->text(), QString());
    status->setText("Kernel table only");
    form_->ShowAlertProblems({});
    QCOMPARE(status->text(), QStringLiteral("Kernel table only"));
}

void TMainFormTest::statusNamesTheSettingsThatKeptTheirDefault()
{
    AppSettings().setValue("listener/maxPairs", "-3");
    AppSettings().setValue("central/url", "host=127.0.0.1 password=s3cret");
    AppSettings().setValue("window/showNames", "<b>maybe</b>");
    Make();
    auto* status = Part<QLabel>("lbStatus");
    QCOMPARE(status->text(), QStringLiteral("Setting listener/maxPairs = -3 is out of range 1-2000000; using 16384"));
    const QString tip = status->toolTip();
    QVERIFY2(tip.contains("Setting central/url is refused") && tip.contains("carries a password"), qPrintable(tip));
    QVERIFY2(!tip.contains("s3cret"), qPrintable(tip));
    // The user's markup is shown as written, not taken as rich text.
    QVERIFY2(tip.contains("Setting window/showNames = &lt;b&gt;maybe&lt;/b&gt; is not true or false; using false"),
             qPrintable(tip));
}

void TMainFormTest::withoutATrayClosingEndsTheProgram()
{
    // The callback is the quit action. Closing the window must not call it, and if it does, QFAIL
    // records the failure.
    Make([] { QFAIL("only the tray's Quit quits"); });
    QVERIFY(!tray_->Visible());
    desktop_->Start(false);
    QVERIFY(form_->close());
    QVERIFY(!form_->isVisible());
    // The window was the last one, so the application ends as it always did.
    QVERIFY(QGuiApplication::quitOnLastWindowClosed());
}

// Asks for a start in the background where no tray icon exists. The window has to appear all the
// same, as the user would have no other way to reach the program, and the first check still runs.
void TMainFormTest::withoutATrayTheBackgroundShowsTheWindow()
{
    Make();
    QSignalSpy finished(watch_, &TWatch::CheckFinished);
    desktop_->Start(true);
    QVERIFY(form_->isVisible());
    QVERIFY(finished.wait(CheckWait));
}

void TMainFormTest::everyPartTheKeyboardReachesIsNamed()
{
    Start();
    for (QWidget* part : form_->findChildren<QWidget*>()) {
        // isVisibleTo asks whether the part would be seen if the window were shown, so the result
        // does not depend on the window being on screen.
        if (part->focusPolicy() == Qt::NoFocus || !part->isVisibleTo(form_))
            continue;
        QVERIFY2(!part->accessibleName().isEmpty(), qPrintable(part->objectName()));
        QVERIFY2(!part->accessibleDescription().isEmpty(), qPrintable(part->objectName()));
    }
}

void TMainFormTest::tabGoesThroughTheWindowInItsOrder()
{
    Start();
    QApplication::setActiveWindow(form_);
    Part<QPushButton>("btnCheck")->setFocus();
    QStringList order{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order, (QStringList{"btnCheck", "btnDevices", "edIPAddr", "btnSetFilter", "lbMAC", "lbIP", "btnCheck"}));
}

// Each list has its own menu, pm or pmIP, and both the menu key and Shift+F10 must open it.
void TMainFormTest::menuKeyOpensTheFocusedListsMenu_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("menu");
    QTest::newRow("menu key, addresses") << "lbMAC" << int(Qt::Key_Menu) << int(Qt::NoModifier) << "pm";
    QTest::newRow("Shift+F10, addresses") << "lbMAC" << int(Qt::Key_F10) << int(Qt::ShiftModifier) << "pm";
    QTest::newRow("menu key, IPs") << "lbIP" << int(Qt::Key_Menu) << int(Qt::NoModifier) << "pmIP";
    QTest::newRow("Shift+F10, IPs") << "lbIP" << int(Qt::Key_F10) << int(Qt::ShiftModifier) << "pmIP";
}

void TMainFormTest::menuKeyOpensTheFocusedListsMenu()
{
    QFETCH(QString, list);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, menu);
    WriteText("listing.txt", Row("10.0.0.1", "aa-aa-aa-aa-aa-aa"));
    Start();
    // The IP list shows the lines of the selected address, so without this the lbIP rows of the
    // table would have nothing to copy.
    Select(0);
    QApplication::setActiveWindow(form_);
    auto* view = Part<QListView>(list.toLatin1().constData());
    view->setFocus();
    // Sets the current index, which the clipboard is compared with below.
    view->setCurrentIndex(view->model()->index(0, 0));
    auto* popup = Part<QMenu>(menu.toLatin1().constData());
    QVERIFY(!popup->isVisible());
    QTest::keyClick(view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(popup->isVisible());
    // It acts on the list it was opened for: Copy takes that list's row.
    Part<QAction>("miCopy")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), view->currentIndex().data().toString());
    popup->hide();
}

// Ages are in days, so 42.5 / (24 * 60) is 42 and a half minutes. Parts are cut off and not
// rounded, and the extra half leaves room for the time that passes before the text is read.
// Changes older than a day get the count of IPs alone.
void TMainFormTest::rowDescription_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<double>("age");
    QTest::addColumn<QString>("description");
    QTest::newRow("one IP, old") << 1 << 3.0 << "1 IP";
    QTest::newRow("three IPs, old") << 3 << 3.0 << "3 IPs";
    // A tenth of a minute, 6 seconds, is below the first full minute.
    QTest::newRow("just now") << 1 << 0.1 / (24 * 60) << "1 IP, changed just now";
    QTest::newRow("a minute") << 2 << 1.5 / (24 * 60) << "2 IPs, changed 1 minute ago";
    QTest::newRow("minutes") << 1 << 42.5 / (24 * 60) << "1 IP, changed 42 minutes ago";
    QTest::newRow("an hour") << 1 << 1.5 / 24 << "1 IP, changed 1 hour ago";
    QTest::newRow("hours") << 2 << 2.5 / 24 << "2 IPs, changed 2 hours ago";
}

void TMainFormTest::rowDescription()
{
    QFETCH(int, entries);
    QFETCH(double, age);
    QFETCH(QString, description);
    const double now = Now();
    std::vector<THistoryEntry> history;
    // The newest entry is exactly age days old and each earlier one 2 days older: three entries at
    // age 3 are 7, 5 and 3 days old. Seven blanks pad the eight characters of the IP to 15.
    for (int i = entries; i > 0; --i)
        history.push_back(
            {"aa-aa-aa-aa-aa-aa", "10.0.0." + std::to_string(i) + std::string(7, ' '), now - age - (i - 1) * 2.0});
    SaveHistory(history);
    Start();
    QCOMPARE(Part<QListView>("lbMAC")->model()->index(0, 0).data(Qt::AccessibleDescriptionRole).toString(),
             description);
}

// The second column says whether the red must be lighter than pure red. On mid grey pure red has a
// contrast of barely more than 1, so it has to be darkened there. On black it would reach about
// 5.25, and a lighter shade is expected even so.
void TMainFormTest::recentRedKeepsItsContrast_data()
{
    QTest::addColumn<QColor>("base");
    QTest::addColumn<bool>("lighter");
    QTest::newRow("white") << QColor(Qt::white) << false;
    QTest::newRow("light grey") << QColor(0xee, 0xee, 0xee) << false;
    QTest::newRow("mid grey") << QColor(0x80, 0x80, 0x80) << false;
    QTest::newRow("dark grey") << QColor(0x2b, 0x2b, 0x2b) << true;
    QTest::newRow("dark blue") << QColor(0x1e, 0x1e, 0x2e) << true;
    QTest::newRow("dark red") << QColor(0x60, 0x00, 0x00) << true;
    QTest::newRow("black") << QColor(Qt::black) << true;
}

void TMainFormTest::recentRedKeepsItsContrast()
{
    QFETCH(QColor, base);
    QFETCH(bool, lighter);
    // The palette belongs to the whole application and has to be kept for the tests that follow.
    const QPalette saved = QGuiApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Base, base);
    QApplication::setPalette(palette);
    const double now = Now();
    SaveHistory({{"aa-aa-aa-aa-aa-aa", "10.0.0.1       ", now - 0.1}});
    Start();
    const QColor red = Part<QListView>("lbMAC")->model()->index(0, 0).data(Qt::ForegroundRole).value<QColor>();
    // Put back before the comparisons, because a failing QVERIFY returns at once and would leave
    // the changed palette behind.
    QApplication::setPalette(saved);
    QVERIFY2(ContrastRatio(red, base) >= 3.0, qPrintable(QString::number(ContrastRatio(red, base))));
    // The shade may change, but red must still lead both other channels.
    QVERIFY(red.red() > red.green() && red.red() > red.blue());
    QCOMPARE(red.lightness() > QColor(Qt::red).lightness(), lighter);
}

void TMainFormTest::linkTakesThePalettesColourOnHover()
{
    Start();
    auto* link = Part<QLabel>("lbWWW");
    // Changed after the start, so the test fails if the link colour was read once and kept.
    QPalette palette = form_->palette();
    palette.setColor(QPalette::Link, QColor(0x12, 0x34, 0x56));
    form_->setPalette(palette);
    QEvent enter(QEvent::Enter);
    // Delivered directly, so no real mouse pointer is needed over the label.
    QApplication::sendEvent(link, &enter);
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0x12, 0x34, 0x56));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    QCOMPARE(link->palette().color(QPalette::WindowText), form_->palette().color(QPalette::WindowText));
}

// The button is disabled while a check runs, and Qt moves the focus away from a disabled widget.
// It therefore has to be back on the button when the check is over.
void TMainFormTest::checkNowKeepsTheFocus()
{
    Start();
    QApplication::setActiveWindow(form_);
    QVERIFY(QTest::qWaitForWindowActive(form_));
    auto* button = Part<QPushButton>("btnCheck");
    button->setFocus();
    QSignalSpy finished(watch_, &TWatch::CheckFinished);
    QTest::keyClick(button, Qt::Key_Space);
    QVERIFY(finished.wait(CheckWait));
    QVERIFY2(button->hasFocus(), qPrintable(QApplication::focusWidget()->objectName()));
}

void TMainFormTest::windowComesBackAsItWasLeft_data()
{
    QTest::addColumn<bool>("closed");
    QTest::newRow("closed") << true;
    QTest::newRow("hidden to the tray") << false;
}

void TMainFormTest::windowComesBackAsItWasLeft()
{
    QFETCH(bool, closed);
    Start();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    form_->setGeometry(QRect(QPoint(60, 70), QSize(640, 320)));
    auto* splitter = Part<QSplitter>("Splitter1");
    // The layout follows the new size only once events are handled, and the sizes set next are
    // worked out from this width.
    QTRY_COMPARE(splitter->width(), 640);
    // The two panes share the width less the handle: 300 for the first and 340 minus the handle
    // for the second.
    splitter->setSizes({300, splitter->width() - splitter->handleWidth() - 300});
    // Read back instead of assumed, because the splitter may adjust the sizes it was given.
    const QList<int> sizes = splitter->sizes();
    const QRect geometry = form_->geometry();
    if (closed)
        form_->close();
    else
        form_->hide();
    // Builds a second window in the same folder, and from here on form_ and Part refer to that
    // one. Its size and position must already be right before it is shown.
    Make();
    QCOMPARE(form_->size(), geometry.size());
    QCOMPARE(form_->pos(), geometry.topLeft());
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    // Compared after the window is shown, when the splitter has been laid out.
    QCOMPARE(Part<QSplitter>("Splitter1")->sizes(), sizes);
}

void TMainFormTest::ipLinesFitAtTheDesignedSize_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("C") << QByteArray("C");
    QTest::newRow("en_US, with AM and PM") << QByteArray("en_US.UTF-8");
    QTest::newRow("de_DE") << QByteArray("de_DE.UTF-8");
}

void TMainFormTest::ipLinesFitAtTheDesignedSize()
{
    QFETCH(QByteArray, locale);
    // setlocale returns null for a locale that is not installed, and the row is then skipped
    // instead of being tested in the wrong format.
    if (std::setlocale(LC_TIME, locale.constData()) == nullptr)
        QSKIP("the locale is missing");
    // Enough IPs for a scroll bar, at the longest times of day.
    std::vector<THistoryEntry> history;
    for (int i = 0; i < 30; ++i)
        history.push_back({"aa-aa-aa-aa-aa-aa", "255.255.255.2" + std::to_string(10 + i),
                           EncodeDateTime({2026, 12, 28, 22, 58, 58, 0}) + i / (24.0 * 3600)});
    SaveHistory(history);
    Start();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    Select(0);
    auto* ips = Part<QListView>("lbIP");
    QCOMPARE(ips->model()->rowCount(), 30);
    // The scroll bar takes width from the viewport, so the lines are measured only once it is
    // there.
    QTRY_VERIFY(ips->verticalScrollBar()->isVisible());
    const int widest = ips->sizeHintForColumn(0);
    // The locale holds for the whole process, so it is put back ahead of the width check, which
    // would return on a failure.
    std::setlocale(LC_TIME, "C");
    QVERIFY2(widest <= ips->viewport()->width(), qPrintable(QStringLiteral("%1 wide lines in %2 px of %3")
                                                                .arg(widest)
                                                                .arg(ips->viewport()->width())
                                                                .arg(form_->width())));
}

// Covers the singular, "1 address" against "2 addresses", and the empty case, where the line for
// those here is left out altogether.
void TMainFormTest::trayToolTipCountsOnLinesOfTheirOwn_data()
{
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("here");
    QTest::newRow("none") << ""
                          << "0 addresses"
                          << "";
    QTest::newRow("one") << QString::fromStdString(Row("10.0.0.1", "aa-aa-aa-aa-aa-aa")) << "1 address"
                         << "1 here";
    QTest::newRow("two") << QString::fromStdString(Row("10.0.0.1", "aa-aa-aa-aa-aa-aa") +
                                                   Row("10.0.0.2", "bb-bb-bb-bb-bb-bb"))
                         << "2 addresses"
                         << "2 here";
}

void TMainFormTest::trayToolTipCountsOnLinesOfTheirOwn()
{
    QFETCH(QString, listing);
    QFETCH(QString, count);
    QFETCH(QString, here);
    WriteText("listing.txt", listing.toStdString());
    Start();
    QStringList lines = tray_->Icon().toolTip().split(u'\n');
    // The last line carries a time that changes with each run, so only its beginning is checked
    // before it is taken off.
    QVERIFY2(lines.last().startsWith(QStringLiteral("Last check ")), qPrintable(lines.last()));
    lines.removeLast();
    // For two addresses the lines left are "Brellion", "2 addresses" and "2 here".
    QStringList expected{QStringLiteral("Brellion"), count};
    if (!here.isEmpty())
        expected << here;
    QCOMPARE(lines, expected);
}

// Supplies main with a QApplication and runs the slots. The .moc include after it is needed
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TMainFormTest)
#include "window_test.moc"
