#include "language.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <memory>
#include <sys/stat.h>

#include "datafile.h"
#include "datetime.h"
#include "mainform.h"
#include "makertable.h"
#include "noticeplan.h"
#include "notifier.h"
#include "settingsdialog.h"
#include "trayicon.h"
#include "windowtestsupport.h"

using namespace brellion;

namespace {

// Lower-cases the list from `locale -a` before searching it, since the system prints the name as
// de_DE.utf8 and not in the spelling given to localedef. If the command cannot start or takes over
// 10 seconds, the answer is no.
bool HasGermanLocale()
{
    QProcess locales;
    locales.start("locale", {"-a"});
    return locales.waitForFinished(10000) && locales.readAll().toLower().contains("de_de.utf8");
}

}  // namespace

// Runs with LANG and LC_ALL set to de_DE.UTF-8: the window speaks German, Qt's own parts too.
class TLanguageTest final : public QObject, protected TWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowTexts_data();
    void windowTexts();
    void errorBoxIsGerman();
    void rowDescriptionIsGerman_data();
    void rowDescriptionIsGerman();
    void noticesAreGerman();
    void routerNoticesAreGermanInTheirPlural_data();
    void routerNoticesAreGermanInTheirPlural();
    void nameDialogIsGerman();
    void settingsTabsShowTheirWholeTitles();
    void trayToolTip_data();
    void trayToolTip();
    void helpIsGerman();
    void devicesListingIsGerman();

private:
};

// A skip here skips every test of the class, so a machine that can neither find nor build the
// locale reports a skip and not a row of failures.
void TLanguageTest::initTestCase()
{
    if (!HasGermanLocale()) {
        QProcess make;
        make.start("localedef", {"-i", "de_DE", "-f", "UTF-8", "de_DE.UTF-8"});
        // The exit code means something only once the process has finished, hence the order. The
        // locale list is asked again at the end, because what counts is that the locale can now be
        // found.
        if (!make.waitForFinished(60000) || make.exitCode() != 0 || !HasGermanLocale())
            QSKIP("the de_DE.UTF-8 locale is missing and cannot be made");
    }
    // Fails early when the run was started without the German environment; otherwise each later
    // comparison would fail for that one reason.
    QCOMPARE(QLocale().language(), QLocale::German);
    InstallTranslations(*qApp);
}

void TLanguageTest::init()
{
    MakeFolder();
    // A capture script that succeeds and writes no listing. errorBoxIsGerman writes its own script
    // over this one and sets no mode again.
    WriteText("arp.bat", "#!/bin/sh\nexit 0\n");
    ::chmod("arp.bat", 0700);
}

void TLanguageTest::cleanup()
{
    RemoveFolder();
}

void TLanguageTest::windowTexts_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("text");
    QTest::newRow("check button") << "btnCheck"
                                  << "Jetzt prüfen";
    QTest::newRow("filter button") << "btnSetFilter"
                                   << "Filter setzen";
    QTest::newRow("filter label") << "Label1"
                                  << "IP-Adresse";
    QTest::newRow("copy") << "miCopy"
                          << "Kopieren";
    QTest::newRow("copy name") << "miCopyName"
                               << "Namen kopieren";
    QTest::newRow("copy IP") << "miCopyIP"
                             << "IP kopieren";
    QTest::newRow("devices button") << "btnDevices"
                                    << "Geräte";
    QTest::newRow("device menu") << "mnDevice"
                                 << "&Gerät";
    QTest::newRow("settings") << "miSettings"
                              << "Einstellungen…";
    QTest::newRow("nothing matches") << "lbNoMatch"
                                     << "Keine Adresse passt";
    QTest::newRow("name") << "miName"
                          << "Benennen…";
    QTest::newRow("export") << "miExport"
                            << "Exportieren…";
    QTest::newRow("import") << "miImportNames"
                            << "Namen importieren…";
    QTest::newRow("notices") << "miNotify"
                             << "Benachrichtigen";
    QTest::newRow("mute") << "miMute"
                          << "Stummschalten";
    QTest::newRow("tray: show") << "miShow"
                                << "Fenster verbergen";
    QTest::newRow("tray: check") << "miTrayCheck"
                                 << "Jetzt prüfen";
    QTest::newRow("tray: login") << "miStartAtLogin"
                                 << "Bei Anmeldung starten";
    QTest::newRow("tray: quit") << "miQuit"
                                << "Beenden";
}

void TLanguageTest::windowTexts()
{
    QFETCH(QString, part);
    QFETCH(QString, text);
    Start();
    emit tray_->Menu().aboutToShow();
    QObject* object = Part<QObject>(qPrintable(part));
    QVERIFY(object != nullptr);
    if (auto* action = qobject_cast<QAction*>(object))
        QCOMPARE(action->text(), text);
    else if (auto* button = qobject_cast<QPushButton*>(object))
        QCOMPARE(button->text(), text);
    else if (auto* menu = qobject_cast<QMenu*>(object))
        QCOMPARE(menu->title(), text);
    else
        QCOMPARE(qobject_cast<QLabel*>(object)->text(), text);
}

void TLanguageTest::errorBoxIsGerman()
{
    // The exit code 3 makes the check fail, and that brings up the box.
    WriteText("arp.bat", "#!/bin/sh\nexit 3\n");
    Make();
    desktop_->Start(false);
    QMessageBox* box = nullptr;
    // The box appears some time after the start, so it is searched for again and again. The
    // pointer set inside the condition is the one used below.
    QTRY_VERIFY_WITH_TIMEOUT((box = form_->findChild<QMessageBox*>()) != nullptr && box->isVisible(), CheckWait);
    QCOMPARE(box->windowTitle(), QStringLiteral("Brellion: Fehler"));
    QCOMPARE(box->buttons().size(), 1);
    // Qt's own translation is in: its buttons and dialogs speak German too.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    // Mnemonic marks are removed on both sides, as a platform may add them. "OK" reads the same in
    // German, which is why "Cancel" is compared above as well.
    QCOMPARE(box->buttons().front()->text().remove(u'&'),
             QCoreApplication::translate("QPlatformTheme", "OK").remove(u'&'));
    box->accept();
}

// The numbers take German's own plural forms.
void TLanguageTest::rowDescriptionIsGerman_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<double>("age");
    QTest::addColumn<QString>("description");
    QTest::newRow("hours") << 2 << 2.5 / 24 << QStringLiteral("2 IPs, vor 2 Stunden geändert");
    QTest::newRow("an hour") << 2 << 1.5 / 24 << QStringLiteral("2 IPs, vor 1 Stunde geändert");
    QTest::newRow("a minute") << 1 << 1.5 / (24 * 60) << QStringLiteral("1 IP, vor 1 Minute geändert");
    QTest::newRow("minutes") << 1 << 42.5 / (24 * 60) << QStringLiteral("1 IP, vor 42 Minuten geändert");
    QTest::newRow("old") << 3 << 3.0 << QStringLiteral("3 IPs");
}

void TLanguageTest::rowDescriptionIsGerman()
{
    QFETCH(int, entries);
    QFETCH(double, age);
    QFETCH(QString, description);
    const double now = Now();
    const auto ip = [](int i) { return "10.0.0." + std::to_string(i) + std::string(7, ' '); };
    TMACList history;
    TMACItem& item = history.Add("aa-aa-aa-aa-aa-aa", {IPText(ip(entries)), now - age - (entries - 1) * 2.0});
    for (int i = entries - 1; i > 0; --i)
        item.IPs.AddIP(ip(i), now - age - (i - 1) * 2.0);
    TDataFile().SaveData(history);
    Start();
    QCOMPARE(form_->findChild<QListView*>("lbMAC")->model()->index(0, 0).data(Qt::AccessibleDescriptionRole).toString(),
             description);
}

void TLanguageTest::noticesAreGerman()
{
    TNoticePlan plan;
    plan.SetTranslate(TranslateNotice);
    const TMACList history;
    QVERIFY(plan.Plan({}, history, Now()).empty());
    TCheckReport report;
    report.SharedIPs.push_back(
        {IPText("10.0.0.5       "), {MACText("aa-aa-aa-aa-aa-aa"), MACText("bb-bb-bb-bb-bb-bb")}});
    const std::vector<TNotice> notices = plan.Plan(report, history, Now());
    QCOMPARE(notices.size(), 1u);
    QCOMPARE(QString::fromStdString(notices.front().Summary), QStringLiteral("IP-Adresskonflikt"));
    QCOMPARE(QString::fromUtf8(notices.front().Body),
             QStringLiteral("10.0.0.5 wird beansprucht von aa-aa-aa-aa-aa-aa, bb-bb-bb-bb-bb-bb"));

    // A private address is told by the window's word for it.
    plan.SetMakers([](std::string_view) { return std::string(LocalAddressText); });
    TCheckReport added;
    added.NewAddresses.push_back({MACText("0a-00-00-00-00-01"), IPText("10.0.0.6       ")});
    const std::vector<TNotice> told = plan.Plan(added, history, Now());
    QCOMPARE(told.size(), 1u);
    QVERIFY2(QString::fromUtf8(told.front().Body).contains(u"0a-00-00-00-00-01 (private Adresse)"),
             told.front().Body.c_str());
}

void TLanguageTest::routerNoticesAreGermanInTheirPlural_data()
{
    QTest::addColumn<int>("routers");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("line");
    QTest::newRow("one") << 1 << "Neuer IPv6-Router: mögliches Spoofing"
                         << "Neuer IPv6-Router 02-00-00-00-00-01 unter 2001:db8::1";
    QTest::newRow("two") << 2 << "2 neue IPv6-Router: mögliches Spoofing"
                         << "Neuer IPv6-Router 02-00-00-00-00-01 unter 2001:db8::1 und 1 weiterer";
    QTest::newRow("five") << 5 << "5 neue IPv6-Router: mögliches Spoofing"
                          << "Neuer IPv6-Router 02-00-00-00-00-01 unter 2001:db8::1 und 4 weitere";
}

void TLanguageTest::routerNoticesAreGermanInTheirPlural()
{
    QFETCH(int, routers);
    QFETCH(QString, summary);
    QFETCH(QString, line);
    TNoticePlan plan;
    plan.SetTranslate(TranslateNotice);
    std::vector<TIPv6Change> changes;
    for (int i = 1; i <= routers; ++i)
        changes.push_back({TIPv6Change::EKind::NewRouter,
                           "02-00-00-00-00-0" + std::to_string(i),
                           "2001:db8::" + std::to_string(i),
                           {}});
    plan.GatherIPv6(changes, Now());
    const std::vector<TNotice> notices = plan.TakeIPv6(*plan.IPv6Due());
    QCOMPARE(notices.size(), 1u);
    QCOMPARE(QString::fromStdString(notices.front().Summary), summary);
    QCOMPARE(QString::fromStdString(notices.front().Line), line);
}

void TLanguageTest::nameDialogIsGerman()
{
    TMACList history;
    history.Add("aa-aa-aa-aa-aa-aa", {IPText("10.0.0.1       "), Now() - 3});
    TDataFile().SaveData(history);
    Start();
    auto* list = form_->findChild<QListView*>("lbMAC");
    list->setCurrentIndex(list->model()->index(0, 0));
    form_->OpenNameDialog();
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = form_->findChild<QDialog*>("NameDialog")) != nullptr);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("aa-aa-aa-aa-aa-aa benennen"));
    // Left to the recogniser, the kind is offered in German too.
    QVERIFY2(dialog->findChild<QComboBox*>("cbKind")->itemText(0).startsWith(u"Automatisch ("),
             qPrintable(dialog->findChild<QComboBox*>("cbKind")->itemText(0)));
    dialog->findChild<QLineEdit*>("edName")->insert(QStringLiteral("Drucker\x1b"));
    dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog->findChild<QLabel*>("lbProblem")->text(),
             QStringLiteral("der Name enthält das Steuerzeichen U+001B"));
    dialog->reject();
}

// The German titles are longer than the English ones the dialog's size was first made for.
void TLanguageTest::settingsTabsShowTheirWholeTitles()
{
    TSettingsDialog dialog(TUserSettings{}, [](const TUserSettings&) { return QStringList(); });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QTabBar& bar = *dialog.findChild<QTabWidget*>("tabs")->tabBar();
    QCOMPARE(bar.tabText(3), QStringLiteral("Viele Netze"));
    for (int tab = 0; tab < bar.count(); ++tab) {
        const QRect place = bar.tabRect(tab);
        QVERIFY2(place.left() >= 0 && place.right() < bar.width(), qPrintable(QStringLiteral("%1 at %2-%3 in %4 px")
                                                                                  .arg(bar.tabText(tab))
                                                                                  .arg(place.left())
                                                                                  .arg(place.right())
                                                                                  .arg(bar.width())));
        QVERIFY2(bar.fontMetrics().horizontalAdvance(bar.tabText(tab)) < place.width(), qPrintable(bar.tabText(tab)));
    }
}

void TLanguageTest::trayToolTip_data()
{
    QTest::addColumn<int>("addresses");
    QTest::addColumn<QString>("count");
    QTest::newRow("one") << 1 << "1 Adresse";
    QTest::newRow("two") << 2 << "2 Adressen";
}

void TLanguageTest::trayToolTip()
{
    QFETCH(int, addresses);
    QFETCH(QString, count);
    TMACList history;
    // Gives the MACs ending in a0 and a1 the same IP, so "2 Adressen" shows that the tool tip
    // counts MACs and not different IPs.
    for (int i = 0; i < addresses; ++i)
        history.Add("aa-aa-aa-aa-aa-a" + std::to_string(i), {IPText("10.0.0.1       "), Now() - 3});
    TDataFile().SaveData(history);
    Start();
    const QStringList lines = tray_->Icon().toolTip().split(u'\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("Brellion"));
    QCOMPARE(lines[1], count);
    // Only the beginning is compared, because the rest of the line depends on when the check ran.
    QVERIFY2(lines[2].startsWith(QStringLiteral("Letzte Prüfung ")), qPrintable(lines[2]));
}

// Runs the built program as a process of its own, which inherits the German environment but not
// the translations installed in this one.
void TLanguageTest::helpIsGerman()
{
    QProcess program;
    program.start(QStringLiteral(BRELLION_PROGRAM), {QStringLiteral("--help")});
    QVERIFY(program.waitForFinished(30000));
    const QString help = QString::fromUtf8(program.readAllStandardOutput());
    for (const char* option : {"--export <DATEI>", "--import-names <DATEI>"})
        QVERIFY2(help.contains(QLatin1String(option)), qPrintable(help));
    // Catches a placeholder left in English at any option, not only at the two looked for above.
    QVERIFY2(!help.contains(u"FILE"), qPrintable(help));
}

// The listing's headings and states, and what it says of a folder without a history.
void TLanguageTest::devicesListingIsGerman()
{
    SaveHistory({{"02-00-00-00-00-01", "198.51.100.1   ", Now() - 3}});
    QProcess program;
    program.setWorkingDirectory(Folder());
    program.start(QStringLiteral(BRELLION_PROGRAM), {QStringLiteral("--devices")});
    QVERIFY(program.waitForFinished(30000));
    const QString listing = QString::fromUtf8(program.readAllStandardOutput());
    QVERIFY2(
        listing.startsWith(u"MAC                NAME  ART    ZUSTAND    ZULETZT GESEHEN  IPV4          HERSTELLER\n"),
        qPrintable(listing));
    QVERIFY2(listing.contains(u"  unbekannt  "), qPrintable(listing));
    QVERIFY2(listing.endsWith(u"  private Adresse\n"), qPrintable(listing));

    QTemporaryDir empty;
    program.start(QStringLiteral(BRELLION_PROGRAM),
                  {QStringLiteral("--devices"), QStringLiteral("--folder"), empty.path()});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()),
             QStringLiteral("brellion: %1 enthält keinen Verlauf (data.qtx)\n").arg(empty.path()));
}

// A full QApplication is needed here, since the tests open widgets.
QTEST_MAIN(TLanguageTest)
#include "language_test.moc"
