#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <future>

#include "appsettings.h"
#include "autostart.h"
#include "settingsdialog.h"
#include "startsettings.h"
#include "usersettings.h"
#include "windowtestsupport.h"

using namespace brellion;

namespace {

// Every field away from its default, as a user may have set them.
TUserSettings Changed()
{
    TUserSettings settings;
    settings.StartAtLogin = true;
    settings.AwayMinutes = 15;
    settings.LookUpDNS = false;
    settings.NoticesEnabled = false;
    settings.NoticesOff = {"ip", "flood"};
    settings.ListenerEnabled = false;
    settings.ListenerInterfaces = {"eth0", "wlan0"};
    settings.Site = "attic";
    settings.CentralUrl = "host=127.0.0.1 dbname=brellion";
    settings.MQTTUrl = "mqtt://127.0.0.1/home";
    settings.MQTTCredentials = "/etc/brellion/mqtt";
    settings.EventCommand = "/bin/true 'an event'";
    settings.AlertChannels = {
        {.Number = 2,
         .URL = "ntfys://198.51.100.5/lan",
         .Kinds = {"new_device", "back"},
         .Devices = "watched",
         .Template = "{name} at {ip}",
         .Quiet = "22:00-07:00",
         .Rate = 60},
        {.Number = 5,
         .URL = "json://198.51.100.6/hook",
         .Kinds = {},
         .Devices = "unknown",
         .Template = {},
         .Quiet = {},
         .Rate = DefaultAlertsPerMinute},
    };
    settings.AlertCredentials = "/etc/brellion/alerts";
    return settings;
}

void ClickOK(QDialog& dialog)
{
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

}  // namespace

class TSettingsTest final : public QObject, protected TWindowFixture {
    Q_OBJECT

private slots:
    void init()
    {
        MakeFolder();
        AppSettings().clear();
    }
    void cleanup()
    {
        if (StartsAtLogin())
            SetStartAtLogin(false);
        RemoveFolder();
    }

    void dialogShowsTheSettingsAndHandsBackWhatTheUserChanged();
    void refusedValuesKeepTheDialogOpen_data();
    void refusedValuesKeepTheDialogOpen();
    void keptSettingsReachTheRunningPartsAndTheNextStart();
    void whatAppliesAtOnceNeedsNoRestart();
    void cancelKeepsEverything();
    void alertChannelsAreAddedRemovedAndChecked();
    void testAlertRunsOffTheWindowsThread();
    void listenerTurnedOffIsSaidAndNotStarted();

private:
    // Opens the Settings dialog from the window's menu, lets edit change it, then presses OK or Cancel.
    void ThroughTheMenu(const std::function<void(TSettingsDialog&)>& edit, bool keep);
};

void TSettingsTest::ThroughTheMenu(const std::function<void(TSettingsDialog&)>& edit, bool keep)
{
    bool seen = false;
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<TSettingsDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        seen = true;
        edit(*dialog);
        if (keep)
            ClickOK(*dialog);
        else
            dialog->reject();
    });
    Part<QAction>("miSettings")->trigger();
    QVERIFY(seen);
}

void TSettingsTest::dialogShowsTheSettingsAndHandsBackWhatTheUserChanged()
{
    TSettingsDialog dialog(Changed(), {});
    QCOMPARE(dialog.Settings(), Changed());
    QVERIFY2(!dialog.findChild<QLineEdit*>("edInterfaces")->isEnabled(), "the listener is off");

    // The user's own writing: a kind turned on again, another off, interfaces parted anyhow.
    dialog.findChild<QCheckBox*>("cbKind_flood")->setChecked(true);
    dialog.findChild<QCheckBox*>("cbKind_new")->setChecked(false);
    dialog.findChild<QCheckBox*>("cbListener")->setChecked(true);
    dialog.findChild<QLineEdit*>("edInterfaces")->setText(" eth1,wlan0  eth1 ,");
    dialog.findChild<QLineEdit*>("edSite")->setText("  cellar ");
    dialog.findChild<QSpinBox*>("sbAwayMinutes")->setValue(0);
    TUserSettings expected = Changed();
    expected.NoticesOff = {"new", "ip"};
    expected.ListenerEnabled = true;
    expected.ListenerInterfaces = {"eth1", "wlan0"};
    expected.Site = "cellar";
    expected.AwayMinutes = 0;
    QCOMPARE(dialog.Settings(), expected);
    QCOMPARE(dialog.findChild<QSpinBox*>("sbAwayMinutes")->text(), QStringLiteral("never"));
}

void TSettingsTest::refusedValuesKeepTheDialogOpen_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("told");
    QTest::newRow("central store with a password")
        << "edCentral"
        << "host=127.0.0.1 password=s3cret"
        << "Setting central/url is refused: The central store's connection string carries a password";
    QTest::newRow("broker of another scheme") << "edMQTT"
                                              << "ftp://127.0.0.1"
                                              << "MQTT broker: ";
    QTest::newRow("credentials file missing") << "edCredentials"
                                              << "missing"
                                              << "MQTT credentials: ";
    QTest::newRow("credentials others may read") << "edCredentials"
                                                 << "open"
                                                 << "mode 0600";
    QTest::newRow("no interface's name") << "edInterfaces"
                                         << "eth0 a/b"
                                         << "Listener: a/b is no interface name";
    QTest::newRow("command with an open quote") << "edEventCommand"
                                                << "/bin/true 'an event"
                                                << "Event command: a quote is not closed";
}

void TSettingsTest::refusedValuesKeepTheDialogOpen()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, told);
    WriteText("open", "user:secret\n");
    QFile::setPermissions("open", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    TSettingsDialog dialog({}, &CheckUserSettings);
    dialog.show();
    auto* problems = dialog.findChild<QLabel*>("lbProblems");
    QVERIFY(!problems->isVisible());
    dialog.findChild<QLineEdit*>(field)->setText(value);
    ClickOK(dialog);
    QVERIFY2(dialog.isVisible(), "a refused value keeps the dialog open");
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(problems->isVisible());
    QVERIFY2(problems->text().contains(told), qPrintable(problems->text()));
    QVERIFY2(!problems->text().contains("s3cret") && !problems->text().contains("secret"), "no password is shown");

    // Mended, it closes.
    dialog.findChild<QLineEdit*>(field)->clear();
    ClickOK(dialog);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TSettingsTest::keptSettingsReachTheRunningPartsAndTheNextStart()
{
    WriteText("listing.txt", Row("198.51.100.1", "02-00-5e-10-00-01"));
    Start();
    QVERIFY(notices_->Enabled());
    ThroughTheMenu(
        [](TSettingsDialog& dialog) {
            dialog.findChild<QSpinBox*>("sbAwayMinutes")->setValue(5);
            dialog.findChild<QCheckBox*>("cbNotices")->setChecked(false);
            dialog.findChild<QCheckBox*>("cbKind_new")->setChecked(false);
            dialog.findChild<QCheckBox*>("cbStartAtLogin")->setChecked(true);
            dialog.findChild<QCheckBox*>("cbListener")->setChecked(false);
            dialog.findChild<QLineEdit*>("edSite")->setText("attic");
            dialog.findChild<QLineEdit*>("edEventCommand")->setText("/bin/true");
        },
        true);
    // At once, where the part allows; the status line says the rest waits.
    QCOMPARE(Part<QLabel>("lbStatus")->text(), QStringLiteral("Takes effect at the next start"));
    QCOMPARE(watch_->Presence().DefaultAway(), 5);
    QVERIFY(!notices_->Enabled());
    QVERIFY(StartsAtLogin());
    // The rest as the next start reads it.
    const TStartSettings next = ReadStartSettings();
    QCOMPARE(next.Watch.AwayMinutes, 5);
    QVERIFY(!next.Notices.Enabled);
    QCOMPARE(next.Notices.KindsOff, QStringList{"new"});
    QVERIFY(!next.Watch.Listen);
    QCOMPARE(next.Services.Site, QStringLiteral("attic"));
    QCOMPARE(next.Services.EventCommand, QStringLiteral("/bin/true"));
    QVERIFY(next.Problems.isEmpty());

    // Emptied, a text gives its key back to the default.
    ThroughTheMenu([](TSettingsDialog& dialog) { dialog.findChild<QLineEdit*>("edSite")->clear(); }, true);
    QVERIFY(!AppSettings().contains("site/name"));
    QCOMPARE(ReadUserSettings().Site, QString());
}

void TSettingsTest::whatAppliesAtOnceNeedsNoRestart()
{
    Start();
    ThroughTheMenu(
        [](TSettingsDialog& dialog) {
            dialog.findChild<QSpinBox*>("sbAwayMinutes")->setValue(5);
            dialog.findChild<QCheckBox*>("cbKind_flood")->setChecked(false);
        },
        true);
    QCOMPARE(watch_->Presence().DefaultAway(), 5);
    QVERIFY(Part<QLabel>("lbStatus")->text() != QStringLiteral("Takes effect at the next start"));
}

void TSettingsTest::cancelKeepsEverything()
{
    Start();
    const QStringList keys = AppSettings().allKeys();
    ThroughTheMenu(
        [](TSettingsDialog& dialog) {
            dialog.findChild<QSpinBox*>("sbAwayMinutes")->setValue(5);
            dialog.findChild<QLineEdit*>("edSite")->setText("attic");
        },
        false);
    QCOMPARE(AppSettings().allKeys(), keys);
    QCOMPARE(watch_->Presence().DefaultAway(), DefaultAwayMinutes);
}

void TSettingsTest::alertChannelsAreAddedRemovedAndChecked()
{
    AppSettings().setValue("alerts/1/url", "ntfy://198.51.100.5/old");
    AppSettings().setValue("alerts/1/quiet", "22:00-07:00");
    AppSettings().setValue("alerts/3/url", "json://198.51.100.6/hook");
    Start();
    // Channel 1 goes, a new one comes after the highest number, so that 3 keeps its secrets' number.
    ThroughTheMenu(
        [](TSettingsDialog& dialog) {
            auto* table = dialog.findChild<QTableWidget*>("twChannels");
            QCOMPARE(table->rowCount(), 2);
            table->setCurrentCell(0, 1);
            QTest::mouseClick(dialog.findChild<QPushButton*>("btnRemoveChannel"), Qt::LeftButton);
            QTest::mouseClick(dialog.findChild<QPushButton*>("btnAddChannel"), Qt::LeftButton);
            QCOMPARE(table->item(1, 0)->text(), QStringLiteral("4"));
            table->item(1, 1)->setText("gopher://198.51.100.7/");
            ClickOK(dialog);
            auto* problems = dialog.findChild<QLabel*>("lbProblems");
            QVERIFY2(dialog.isVisible(), "a channel the alerts would refuse keeps the dialog open");
            QVERIFY2(problems->text().contains("alerts/4/url"), qPrintable(problems->text()));
            table->item(1, 1)->setText(" ntfy://198.51.100.7/lan ");
            table->item(1, 4)->setText("23:00-06:00");
        },
        true);
    QVERIFY(!AppSettings().contains("alerts/1/url"));
    QVERIFY2(!AppSettings().contains("alerts/1/quiet"), "a removed channel leaves no key behind");
    const TAlertSettings next = ReadStartSettings().Services.Alerts;
    QCOMPARE(next.Channels.size(), std::size_t{2});
    QCOMPARE(next.Channels[0].Number, 3);
    QCOMPARE(next.Channels[0].URL, QStringLiteral("json://198.51.100.6/hook"));
    QCOMPARE(next.Channels[1].Number, 4);
    QCOMPARE(next.Channels[1].URL, QStringLiteral("ntfy://198.51.100.7/lan"));
    QCOMPARE(next.Channels[1].Quiet, QStringLiteral("23:00-06:00"));
    QCOMPARE(Part<QLabel>("lbStatus")->text(), QStringLiteral("Takes effect at the next start"));
}

void TSettingsTest::testAlertRunsOffTheWindowsThread()
{
    TSettingsDialog dialog(Changed(), {});
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    dialog.SetTestAlert([released](const TUserSettings& shown, int number) {
        released.wait();
        return QStringLiteral("Accepted (200): %1 %2").arg(number).arg(shown.AlertChannels.back().URL);
    });
    dialog.show();
    auto* table = dialog.findChild<QTableWidget*>("twChannels");
    auto* send = dialog.findChild<QPushButton*>("btnTestAlert");
    auto* answer = dialog.findChild<QLabel*>("lbTestAnswer");
    QVERIFY2(!send->isEnabled(), "no channel is selected");
    // The channel as it stands on screen, not yet kept.
    table->item(1, 1)->setText("json://198.51.100.8/new");
    table->setCurrentCell(1, 1);
    QTest::mouseClick(send, Qt::LeftButton);
    QVERIFY(answer->text().startsWith("Sending a test alert through channel 5"));
    QVERIFY2(!send->isEnabled(), "one test at a time");
    // The window answers while the test waits for its server.
    QTest::qWait(50);
    QVERIFY(dialog.isVisible());
    release.set_value();
    QTRY_COMPARE(answer->text(), QStringLiteral("Accepted (200): 5 json://198.51.100.8/new"));
    QVERIFY(send->isEnabled());
    QCOMPARE(answer->textFormat(), Qt::PlainText);
}

void TSettingsTest::listenerTurnedOffIsSaidAndNotStarted()
{
    AppSettings().setValue("listener/enabled", false);
    Start();
    // The test program's folder holds no listener: one started would say "Kernel table only".
    QTest::qWait(300);
    QCOMPARE(Part<QLabel>("lbStatus")->text(), QStringLiteral("Listener off"));
}

QTEST_MAIN(TSettingsTest)
#include "settings_test.moc"
