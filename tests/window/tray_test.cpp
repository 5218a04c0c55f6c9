#include <QAction>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <fstream>
#include <memory>
#include <sys/stat.h>

#include "autostart.h"
#include "mainform.h"
#include "notifier.h"
#include "trayicon.h"
#include "windowtestsupport.h"

using namespace brellion;

namespace {

// Separators are left out, so the expected list names just the entries a user can pick.
QStringList Texts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions())
        if (!action->isSeparator())
            texts << action->text();
    return texts;
}

// Null when no entry has exactly this text. The text must be the one on show at that moment, as
// the first entry changes between "Hide window" and "Show window".
QAction* Item(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

}  // namespace

// Runs under tray_test.sh: an X display and a bus of its own with a tray host on it.
class TTrayTest final : public QObject, protected TWindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void iconIsInTheTrayWithItsMenu();
    void toolTipCountsTheAddressesAndTellsTheLastCheck();
    void closingHidesTheWindowAndTheChecksGoOn();
    void clickingTheIconShowsOrHidesTheWindow();
    void quitClosesTheWindowAndEndsTheProgram();
    void background_data();
    void background();
    void startAtLoginWritesAndRemovesTheEntry();

private:
    void StartCountingQuits(bool background = false);

    int quits_ = 0;
};

void TTrayTest::init()
{
    MakeFolder();
    WriteText("listing.txt", Row("10.0.0.1", "02-00-5e-00-01-01") + Row("10.0.0.2", "02-00-5e-00-01-02"));
    quits_ = 0;
}

void TTrayTest::cleanup()
{
    RemoveFolder();
    // The login entry lies outside the test folder, so it is removed here as well; a test that
    // fails halfway then leaves nothing for the next one.
    QFile::remove(AutostartFile());
}

void TTrayTest::StartCountingQuits(bool background)
{
    // The callback takes the place of ending the program and records that it was asked for.
    Start(background, [this] { ++quits_; });
}

void TTrayTest::iconIsInTheTrayWithItsMenu()
{
    QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    StartCountingQuits();
    QVERIFY(tray_->Visible());
    QVERIFY(!tray_->Icon().icon().isNull());
    QVERIFY(!tray_->Icon().icon().pixmap(22, 22).isNull());
    // The host saw the icon register, so it is the desktop's tray that shows it.
    const auto registered = [] {
        // Read afresh on each try, because the host writes its log from another process. A log
        // that is not there yet counts as not registered.
        QFile log(qEnvironmentVariable("TRAY_HOST_LOG"));
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("registered");
    };
    QTRY_VERIFY(registered());

    // Does what opening the menu would do, without a popup: the entries are brought up to date on
    // this signal.
    emit tray_->Menu().aboutToShow();
    QCOMPARE(Texts(tray_->Menu()),
             (QStringList{"Hide window", "Check now", "Devices…", "Notify me", "Start at login", "Quit"}));
    // "Notify me" is the window's own setting, not a copy of it.
    QAction* notify = Item(tray_->Menu(), "Notify me");
    // Compares the pointers, so a second action with the same text would fail here.
    QCOMPARE(notify, notices_->NotifyAction());
    // Compared with the value before the click and not with a fixed one, so the test does not
    // depend on the default.
    const bool enabled = notices_->Enabled();
    notify->trigger();
    QCOMPARE(notices_->Enabled(), !enabled);
    QCOMPARE(QSettings(QStringLiteral("Brellion"), QStringLiteral("Brellion")).value("notices/enabled").toBool(),
             !enabled);
}

void TTrayTest::toolTipCountsTheAddressesAndTellsTheLastCheck()
{
    // The time in the tooltip is parsed back below, so writing and reading must use the same
    // locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QTime before = QTime::currentTime();
    StartCountingQuits();
    const QString prefix = QStringLiteral("Brellion\n2 addresses\n2 here\nLast check ");
    const QString tip = tray_->Icon().toolTip();
    QVERIFY2(tip.startsWith(prefix), qPrintable(tip));
    const QTime shown = QLocale().toTime(tip.mid(prefix.size()), QLocale::ShortFormat);
    QVERIFY2(shown.isValid(), qPrintable(tip));
    // The tooltip has no seconds, so "before" is cut to the minute as well. A start at 12:00:50
    // whose check ends at 12:01:05 gives 12:00 and 12:01, 60 seconds apart, well within the 120
    // allowed.
    QVERIFY(std::abs(shown.secsTo(QTime(before.hour(), before.minute()))) <= 120);

    WriteText("listing.txt", Row("10.0.0.3", "02-00-5e-00-01-03"));
    QSignalSpy finished(watch_, &TWatch::CheckFinished);
    Item(tray_->Menu(), "Check now")->trigger();
    QVERIFY(finished.wait(CheckWait));
    // The new listing holds one device, yet three addresses are counted: the two from the first
    // check stay in the history.
    QVERIFY2(tray_->Icon().toolTip().startsWith(QStringLiteral("Brellion\n3 addresses\n")),
             qPrintable(tray_->Icon().toolTip()));
    QLocale::setDefault(QLocale::system());
}

void TTrayTest::closingHidesTheWindowAndTheChecksGoOn()
{
    StartCountingQuits();
    QSettings settings(QStringLiteral("Brellion"), QStringLiteral("Brellion"));
    QVERIFY(!settings.value("tray/told", false).toBool());
    QVERIFY(form_->isVisible());
    // close() returns false because the window refuses the close and hides instead.
    QVERIFY(!form_->close());
    QVERIFY(!form_->isVisible());
    // Brings this settings object up to date with what the program stored on closing.
    settings.sync();
    QVERIFY(settings.value("tray/told").toBool());
    QCOMPARE(quits_, 0);

    // The watch goes on with the window hidden.
    WriteText("listing.txt", Row("10.0.0.3", "02-00-5e-00-01-03"));
    QSignalSpy finished(watch_, &TWatch::CheckFinished);
    // Asks the watch directly, since the window that could ask for a check is hidden.
    watch_->RequestQuickCheck(std::chrono::milliseconds(1));
    QVERIFY(finished.wait(CheckWait));
    QCOMPARE(watch_->History().MACList().Count(), 3u);

    emit tray_->Menu().aboutToShow();
    QCOMPARE(tray_->Menu().actions().front()->text(), QStringLiteral("Show window"));
    tray_->Menu().actions().front()->trigger();
    QVERIFY(form_->isVisible());
}

void TTrayTest::clickingTheIconShowsOrHidesTheWindow()
{
    StartCountingQuits();
    emit tray_->Icon().activated(QSystemTrayIcon::Trigger);
    QVERIFY(!form_->isVisible());
    // Context is the click that opens the menu, so it must leave the window as it was.
    emit tray_->Icon().activated(QSystemTrayIcon::Context);
    QVERIFY(!form_->isVisible());
    emit tray_->Icon().activated(QSystemTrayIcon::Trigger);
    QVERIFY(form_->isVisible());
}

void TTrayTest::quitClosesTheWindowAndEndsTheProgram()
{
    StartCountingQuits();
    QSignalSpy finished(watch_, &TWatch::CheckFinished);
    // Started on purpose just before quitting, so that a check is running when the window closes.
    watch_->CheckNow();
    Item(tray_->Menu(), "Quit")->trigger();
    QCOMPARE(quits_, 1);
    QVERIFY(!form_->isVisible());
    // Closing ended the running check, which reports nothing more.
    QVERIFY(!finished.wait(500));
}

void TTrayTest::background_data()
{
    QTest::addColumn<bool>("background");
    QTest::newRow("at login") << true;
    QTest::newRow("from the menu") << false;
}

void TTrayTest::background()
{
    QFETCH(bool, background);
    StartCountingQuits(background);
    // A start in the background hides the window but still loads and checks, so the two listed
    // addresses are there either way.
    QCOMPARE(form_->isVisible(), !background);
    QCOMPARE(watch_->History().MACList().Count(), 2u);
}

void TTrayTest::startAtLoginWritesAndRemovesTheEntry()
{
    StartCountingQuits();
    // Built here from the environment and not taken from AutostartFile(), so that the function
    // itself is tested.
    const QString file =
        QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("autostart/example.brellion.Brellion.desktop");
    QCOMPARE(AutostartFile(), file);
    QAction* item = Item(tray_->Menu(), "Start at login");
    QVERIFY(!item->isChecked());
    item->trigger();
    QVERIFY(item->isChecked());
    QVERIFY(QFile::exists(file));

    QFile entry(file);
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    // The line breaks on both sides make this the whole line. --background is what starts the
    // program with its window hidden, as background() tests.
    QVERIFY2(text.contains("\nExec=" + QCoreApplication::applicationFilePath() + " --background\n"), qPrintable(text));
    for (const char* line : {"Type=Application\n", "Name=Brellion\n", "Icon=example.brellion.Brellion\n",
                             "X-GNOME-Autostart-enabled=true\n"})
        QVERIFY2(text.contains(line), line);
    QProcess validate;
    validate.start("desktop-file-validate", {file});
    // waitForFinished() is also false when the tool could not be started, so a machine without it
    // gives a warning and not a failure.
    if (validate.waitForFinished(10000) && validate.exitStatus() == QProcess::NormalExit)
        QVERIFY2(validate.exitCode() == 0, validate.readAll().constData());
    else
        qWarning("desktop-file-validate is missing; the entry is not validated");

    // Opening the menu again must leave the entry checked, in step with the file that now exists.
    emit tray_->Menu().aboutToShow();
    QVERIFY(item->isChecked());
    item->trigger();
    QVERIFY(!item->isChecked());
    QVERIFY(!QFile::exists(file));
}

QTEST_MAIN(TTrayTest)
#include "tray_test.moc"
