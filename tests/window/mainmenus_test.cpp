#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>

#include "appid.h"
#include "appsettings.h"
#include "datetime.h"
#include "desktopsettings.h"
#include "devicenames.h"
#include "macrowdelegate.h"
#include "mainform.h"
#include "windowtestsupport.h"

using namespace brellion;

namespace {

QStringList Shown(const QMenu* menu)
{
    QStringList shown;
    for (const QAction* action : menu->actions())
        if (action->isVisible() && !action->isSeparator())
            shown << action->text();
    return shown;
}

}  // namespace

// The main window's menu bar, its shortcuts and copies, the Devices window beside it, and its size.
class TMainMenusTest final : public QObject, protected TWindowFixture {
    Q_OBJECT

private slots:
    void init()
    {
        MakeFolder();
        AppSettings().clear();
        opensDevices_ = false;
    }
    void cleanup() { RemoveFolder(); }

    void menuBarHoldsEveryAction_data();
    void menuBarHoldsEveryAction();
    void shortcutsWorkAnywhereInTheWindow_data();
    void shortcutsWorkAnywhereInTheWindow();
    void copyTakesAddressIPOrName_data();
    void copyTakesAddressIPOrName();
    void aboutNamesVersionAndWebAddress();
    void devicesWindowOpensAsTheUserLeftIt();
    void windowFitsTheScreen_data();
    void windowFitsTheScreen();

private:
    void StartWithDevices()
    {
        WriteText("listing.txt", Row("198.51.100.7", "02-00-5e-10-00-07") + Row("198.51.100.8", "02-00-5e-10-00-08"));
        Start();
        form_->show();
        QVERIFY(QTest::qWaitForWindowActive(form_));
    }
    void SelectAddress(const char* mac)
    {
        form_->SelectAddress(mac);
        QCOMPARE(form_->SelectedAddress(), std::string(mac));
    }
};

void TMainMenusTest::menuBarHoldsEveryAction_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("File") << "mnFile"
                          << "&File" << QStringList{"Export…", "Import names…", "Quit"};
    QTest::newRow("View") << "mnView"
                          << "&View" << QStringList{"Devices…", "Show names"};
    QTest::newRow("Device") << "mnDevice"
                            << "&Device" << QStringList{"Name…",        "Tell me when it leaves or comes back",
                                                        "Notify me",    "Mute",
                                                        "Copy address", "Copy IP",
                                                        "Copy name"};
    QTest::newRow("Tools") << "mnTools"
                           << "&Tools" << QStringList{"Check now", "Settings…"};
    QTest::newRow("Help") << "mnHelp"
                          << "&Help" << QStringList{"About Brellion"};
}

void TMainMenusTest::menuBarHoldsEveryAction()
{
    QFETCH(QString, menu);
    QFETCH(QString, title);
    QFETCH(QStringList, items);
    StartWithDevices();
    auto* shown = Part<QMenu>(qPrintable(menu));
    QVERIFY(Part<QMenuBar>("mbMain")->actions().contains(shown->menuAction()));
    QCOMPARE(shown->title(), title);
    emit shown->aboutToShow();
    QCOMPARE(Shown(shown), items);
}

void TMainMenusTest::shortcutsWorkAnywhereInTheWindow_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("what");
    QTest::newRow("F5 checks") << QKeySequence(Qt::Key_F5) << "lbIP"
                               << "check";
    QTest::newRow("Ctrl+F finds") << QKeySequence(QKeySequence::Find) << "lbMAC"
                                  << "filter";
    QTest::newRow("Ctrl+D opens the devices") << QKeySequence(Qt::CTRL | Qt::Key_D) << "edIPAddr"
                                              << "devices";
    QTest::newRow("the Devices button") << QKeySequence() << "btnCheck"
                                        << "devices";
    QTest::newRow("F2 names, from the IP list") << QKeySequence(Qt::Key_F2) << "lbIP"
                                                << "name";
    QTest::newRow("Ctrl+Q quits") << QKeySequence(Qt::CTRL | Qt::Key_Q) << "btnSetFilter"
                                  << "quit";
}

void TMainMenusTest::shortcutsWorkAnywhereInTheWindow()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, focused);
    QFETCH(QString, what);
    bool quit = false;
    WriteText("listing.txt", Row("198.51.100.7", "02-00-5e-10-00-07"));
    Start(false, [&] { quit = true; });
    QVERIFY(QTest::qWaitForWindowActive(form_));
    SelectAddress("02-00-5e-10-00-07");
    QWidget* focus = Part<QWidget>(qPrintable(focused));
    focus->setFocus();
    QSignalSpy checked(watch_, &TWatch::CheckFinished);
    if (what == u"name")
        // The dialog is modal: it is seen and closed from within.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = form_->findChild<QDialog*>("NameDialog");
            QVERIFY(dialog != nullptr && dialog->isVisible());
            dialog->reject();
            what = QStringLiteral("named");
        });
    if (keys.isEmpty())
        QTest::mouseClick(Part<QPushButton>("btnDevices"), Qt::LeftButton);
    else
        QTest::keySequence(focus, keys);
    if (what == u"check")
        QVERIFY(checked.wait(CheckWait));
    else if (what == u"filter")
        QVERIFY(Part<QLineEdit>("edIPAddr")->hasFocus());
    else if (what == u"devices")
        QVERIFY(desktop_->Devices().isVisible());
    else if (what == u"quit")
        QVERIFY(quit);
    else
        QTRY_COMPARE(what, QStringLiteral("named"));
}

void TMainMenusTest::copyTakesAddressIPOrName_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("focused");
    // The IP list's line chosen, or none.
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("copied");
    QTest::newRow("address") << "miCopyAddress"
                             << "lbMAC" << -1 << "02-00-5e-10-00-07";
    QTest::newRow("address, the IP list focused") << "miCopyAddress"
                                                  << "lbIP" << 1 << "02-00-5e-10-00-07";
    QTest::newRow("newest IP") << "miCopyIP"
                               << "lbMAC" << -1 << "198.51.100.9";
    QTest::newRow("IP of the chosen line") << "miCopyIP"
                                           << "lbIP" << 1 << "198.51.100.7";
    QTest::newRow("name") << "miCopyName"
                          << "lbMAC" << -1 << "Printer";
    QTest::newRow("the whole line") << "miCopy"
                                    << "lbIP" << 1 << "198.51.100.7    12/14/26 10:00:00";
}

void TMainMenusTest::copyTakesAddressIPOrName()
{
    QFETCH(QString, action);
    QFETCH(QString, focused);
    QFETCH(int, line);
    QFETCH(QString, copied);
    SaveHistory({{"02-00-5e-10-00-07", "198.51.100.7   ", EncodeDateTime({2026, 12, 14, 10, 0, 0, 0})},
                 {"02-00-5e-10-00-07", "198.51.100.9   ", EncodeDateTime({2026, 12, 15, 10, 0, 0, 0})}});
    WriteFile(DeviceNamesFileName, "mac,name,known,note\r\n02-00-5e-10-00-07,Printer,no,\r\n");
    Start();
    QVERIFY(QTest::qWaitForWindowActive(form_));
    SelectAddress("02-00-5e-10-00-07");
    auto* ips = Part<QListView>("lbIP");
    if (line >= 0)
        ips->selectionModel()->select(ips->model()->index(line, 0), QItemSelectionModel::ClearAndSelect);
    auto* list = Part<QListView>(qPrintable(focused));
    list->setFocus();
    QVERIFY(list->hasFocus());
    // Opened from the popup menu of the focused list, or from the Device menu.
    emit list->customContextMenuRequested(QPoint(5, 5));
    QMenu* popup = Part<QMenu>(list == ips ? "pmIP" : "pm");
    QTRY_VERIFY(popup->isVisible());
    popup->close();
    emit Part<QMenu>("mnDevice")->aboutToShow();
    auto* copy = Part<QAction>(qPrintable(action));
    QVERIFY(copy->isEnabled());
    QGuiApplication::clipboard()->clear();
    copy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

void TMainMenusTest::aboutNamesVersionAndWebAddress()
{
    Start();
    QString text;
    QTimer::singleShot(0, this, [&] {
        auto* about = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(about != nullptr);
        text = about->text();
        about->accept();
    });
    Part<QAction>("miAbout")->trigger();
    QVERIFY2(text.contains(QStringLiteral("Brellion ") + QString::fromLatin1(ApplicationVersion)), qPrintable(text));
    QVERIFY2(text.contains(QString::fromLatin1(AuthorWebAddress)), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("licence")), qPrintable(text));
}

// At the first start, and after one the user left it open, the Devices window opens beside the main
// window; closed by the user it stays closed; the program's end does not count as closing it.
void TMainMenusTest::devicesWindowOpensAsTheUserLeftIt()
{
    opensDevices_ = true;
    Start();
    QVERIFY2(desktop_->Devices().isVisible(), "the first start shows the devices");
    // The main window closed for good ends the program and takes the Devices window along.
    form_->close();
    QVERIFY(!desktop_->Devices().isVisible());
    QVERIFY(ReadDesktopSettings().DevicesOpen);

    Start();
    QVERIFY2(desktop_->Devices().isVisible(), "left open, it opens again");
    desktop_->Devices().close();
    QVERIFY(!ReadDesktopSettings().DevicesOpen);
    Start();
    QTest::qWait(50);
    QVERIFY2(!desktop_->Devices().isVisible(), "closed by the user, it stays closed");
    Part<QAction>("miDevices")->trigger();
    QVERIFY(ReadDesktopSettings().DevicesOpen);
}

void TMainMenusTest::windowFitsTheScreen_data()
{
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<QSize>("kept");
    QTest::newRow("the first size") << 0 << QSize();
    QTest::newRow("the first size, with a large font") << 40 << QSize();
    QTest::newRow("kept from a larger screen") << 0 << QSize(4000, 3000);
}

void TMainMenusTest::windowFitsTheScreen()
{
    QFETCH(int, pointSize);
    QFETCH(QSize, kept);
    const QFont font = QApplication::font();
    if (pointSize > 0) {
        QFont large = font;
        large.setPointSize(pointSize);
        QApplication::setFont(large);
    }
    if (kept.isValid()) {
        QWidget large;
        large.setGeometry(QRect(QPoint(10, 10), kept));
        WriteWindowLayout(large.saveGeometry(), {});
    }
    Start();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    const QRect screen = form_->screen()->availableGeometry();
    const QRect window = form_->frameGeometry();
    QApplication::setFont(font);
    QVERIFY2(screen.contains(window), qPrintable(QStringLiteral("%1x%2 at %3,%4 on %5x%6")
                                                     .arg(window.width())
                                                     .arg(window.height())
                                                     .arg(window.x())
                                                     .arg(window.y())
                                                     .arg(screen.width())
                                                     .arg(screen.height())));
    if (pointSize == 0 && !kept.isValid()) {
        // About the designed size, with room for a name beside each address.
        QVERIFY(form_->width() >= 419);
        QVERIFY(form_->width() <= 480);
        auto* macs = Part<QListView>("lbMAC");
        const QFontMetrics list(macs->font());
        const int room = macs->viewport()->width() - TMACRowDelegate::NameColumn(list);
        QVERIFY2(room >= list.horizontalAdvance(QStringLiteral("Printer")), qPrintable(QString::number(room)));
    }
}

QTEST_MAIN(TMainMenusTest)
#include "mainmenus_test.moc"
