#include "trayicon.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTime>
#include <utility>

#include "appid.h"
#include "autostart.h"
#include "mainform.h"
#include "watch.h"

namespace brellion {

QIcon BrellionIcon()
{
    // The built-in picture is used only when the icon theme has none by this name.
    return QIcon::fromTheme(QString::fromLatin1(DesktopEntryName),
                            QIcon(QStringLiteral(":/brellion/%1.svg").arg(QString::fromLatin1(DesktopEntryName))));
}

TTrayIcon::TTrayIcon(TWatch& watch, TMainForm& form, QAction* notify, bool told, std::function<void()> quit)
    : watch_(watch),
      form_(form),
      told_(told),
      quit_(quit ? std::move(quit) : [] { QCoreApplication::quit(); }),
      menu_(new QMenu(&form)),
      icon_(new QSystemTrayIcon(BrellionIcon(), this)),
      miShow(new QAction(menu_)),
      miCheck(new QAction(tr("Check now"), menu_)),
      miStartAtLogin(new QAction(tr("Start at login"), menu_)),
      miQuit(new QAction(tr("Quit"), menu_))
{
    menu_->setObjectName("trayMenu");
    miShow->setObjectName("miShow");
    miCheck->setObjectName("miTrayCheck");
    miStartAtLogin->setObjectName("miStartAtLogin");
    miQuit->setObjectName("miQuit");
    miStartAtLogin->setCheckable(true);
    menu_->addAction(miShow);
    menu_->addAction(miCheck);
    menu_->addSeparator();
    menu_->addAction(notify);
    menu_->addAction(miStartAtLogin);
    menu_->addSeparator();
    menu_->addAction(miQuit);
    UpdateMenu();
    icon_->setContextMenu(menu_);
    UpdateToolTip();

    connect(menu_, &QMenu::aboutToShow, this, &TTrayIcon::UpdateMenu);
    connect(miShow, &QAction::triggered, this, &TTrayIcon::ShowOrHide);
    connect(miCheck, &QAction::triggered, &watch_, &TWatch::CheckNow);
    connect(miStartAtLogin, &QAction::triggered, this, [this](bool start) {
        try {
            SetStartAtLogin(start);
        } catch (const std::exception& error) {
            emit Failed(QString::fromLocal8Bit(error.what()));
        }
        miStartAtLogin->setChecked(StartsAtLogin());
    });
    connect(miQuit, &QAction::triggered, this, &TTrayIcon::Quit);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            ShowOrHide();
    });
    connect(&watch_, &TWatch::CheckFinished, this, [this] {
        lastCheck_ = QLocale().toString(QTime::currentTime(), QLocale::ShortFormat);
        UpdateToolTip();
        UpdateMenu();
    });
    connect(&watch_, &TWatch::CheckStarted, this, &TTrayIcon::UpdateMenu);
    connect(&watch_, &TWatch::DevicesChanged, this, [this](TDeviceChanges what) {
        if (what & EDeviceChange::Presence)
            UpdateToolTip();
    });
    connect(&form_, &TMainForm::VisibilityChanged, this, &TTrayIcon::UpdateMenu);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        icon_->show();
        // A dialog closed while the window is hidden must not end the program.
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }
}

TTrayIcon::~TTrayIcon() = default;

void TTrayIcon::AddMenuAction(QAction* action)
{
    const QList<QAction*> actions = menu_->actions();
    const qsizetype after = actions.indexOf(miCheck);
    // The action goes before whatever follows "Check now", or at the end when nothing does, as a
    // null position appends. Later additions therefore come first: adding A and then B gives
    // "Check now", B, A.
    menu_->insertAction(after + 1 < actions.size() ? actions[after + 1] : nullptr, action);
}

bool TTrayIcon::Visible() const
{
    // The tray itself is asked each time, since a desktop can lose it while the program runs; a
    // window hidden then would have no icon to bring it back.
    return icon_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::ShowOrHide()
{
    // A minimised window still counts as visible to Qt, so it is tested apart and brought back
    // instead of hidden.
    if (form_.isVisible() && !form_.isMinimized())
        form_.hide();
    else
        form_.BringToFront();
}

void TTrayIcon::UpdateToolTip()
{
    const auto count = static_cast<int>(watch_.History().MACList().Count());
    // One short line each, as a tray shows a tooltip narrow. English has no translation file, so
    // its singular is a text of its own; other languages give their forms to both.
    QStringList lines{QStringLiteral("Brellion"),
                      count == 1 ? tr("%n address", nullptr, count) : tr("%n addresses", nullptr, count)};
    if (const auto here = static_cast<int>(watch_.Presence().HereCount()); here > 0)
        lines << tr("%n here", nullptr, here);
    if (!lastCheck_.isEmpty())
        lines << tr("Last check %1").arg(lastCheck_);
    icon_->setToolTip(lines.join(u'\n'));
}

void TTrayIcon::UpdateMenu()
{
    miShow->setText(form_.isVisible() ? tr("Hide window") : tr("Show window"));
    miCheck->setEnabled(!watch_.Checking());
    miStartAtLogin->setChecked(StartsAtLogin());
}

void TTrayIcon::Quit()
{
    // Must be set before the close, or WindowClosing would answer that the window only hides.
    quitting_ = true;
    form_.close();
    // Closing the window does not end the program while the tray is in use, so the quit is called
    // outright.
    quit_();
}

void TTrayIcon::TellOnce()
{
    if (std::exchange(told_, true))
        return;
    emit Told();
    icon_->showMessage(tr("Brellion keeps watching"),
                       tr("The window is closed but the checks go on. Quit in the tray menu ends Brellion."),
                       BrellionIcon());
}

bool TTrayIcon::WindowClosing()
{
    // The message is shown only when the window really goes to the tray, not on quitting or where
    // there is no tray.
    if (quitting_ || !Visible())
        return false;
    TellOnce();
    return true;
}

}  // namespace brellion
