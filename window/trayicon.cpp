#include "trayicon.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTime>

#include "autostart.h"
#include "mainform.h"
#include "notifier.h"

namespace brellion {
namespace {

const QString ToldKey = QStringLiteral("tray/told");

QSettings Settings()
{
    return QSettings(QStringLiteral("Brellion"), QStringLiteral("Brellion"));
}

}  // namespace

QIcon BrellionIcon()
{
    return QIcon::fromTheme(QString::fromLatin1(DesktopEntryName),
                            QIcon(QStringLiteral(":/brellion/%1.svg").arg(QString::fromLatin1(DesktopEntryName))));
}

TTrayIcon::TTrayIcon(TMainForm& form, std::function<void()> quit)
    : QObject(&form),
      form_(form),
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
    menu_->addAction(form_.Notices().NotifyAction());
    menu_->addAction(miStartAtLogin);
    menu_->addSeparator();
    menu_->addAction(miQuit);
    MenuShown();
    icon_->setContextMenu(menu_);
    UpdateToolTip();

    connect(menu_, &QMenu::aboutToShow, this, &TTrayIcon::MenuShown);
    connect(miShow, &QAction::triggered, this, &TTrayIcon::ShowOrHide);
    connect(miCheck, &QAction::triggered, &form_, &TMainForm::CheckNow);
    connect(miStartAtLogin, &QAction::triggered, this, [this](bool start) {
        QString error;
        if (!SetStartAtLogin(start, &error))
            QMessageBox::warning(&form_, form_.windowTitle(), error);
        miStartAtLogin->setChecked(StartsAtLogin());
    });
    connect(miQuit, &QAction::triggered, this, &TTrayIcon::Quit);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            ShowOrHide();
    });
    connect(&form_, &TMainForm::CheckFinished, this, [this] {
        lastCheck_ = QLocale().toString(QTime::currentTime(), QLocale::ShortFormat);
        UpdateToolTip();
    });
    form_.installEventFilter(this);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        icon_->show();
        // A dialog closed while the window is hidden must not end the program.
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }
}

TTrayIcon::~TTrayIcon()
{
    form_.removeEventFilter(this);
}

bool TTrayIcon::Visible() const
{
    return icon_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::Start(bool background)
{
    if (background && Visible())
        form_.StartWatch();
    else
        form_.show();
}

void TTrayIcon::ShowOrHide()
{
    if (form_.isVisible() && !form_.isMinimized())
        form_.hide();
    else
        form_.BringToFront();
}

void TTrayIcon::UpdateToolTip()
{
    const auto count = static_cast<int>(form_.History().MACList().Count());
    icon_->setToolTip(lastCheck_.isEmpty() ? tr("Brellion: %1 addresses").arg(count)
                                           : tr("Brellion: %1 addresses, last check %2").arg(count).arg(lastCheck_));
}

void TTrayIcon::MenuShown()
{
    miShow->setText(form_.isVisible() ? tr("Hide window") : tr("Show window"));
    miCheck->setEnabled(!form_.Checking());
    miStartAtLogin->setChecked(StartsAtLogin());
}

void TTrayIcon::Quit()
{
    quitting_ = true;
    form_.close();
    quit_();
}

void TTrayIcon::TellOnce()
{
    QSettings settings = Settings();
    if (settings.value(ToldKey, false).toBool())
        return;
    settings.setValue(ToldKey, true);
    icon_->showMessage(tr("Brellion keeps watching"),
                       tr("The window is closed but the checks go on. Quit in the tray menu ends Brellion."),
                       BrellionIcon());
}

bool TTrayIcon::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &form_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        MenuShown();
    if (watched == &form_ && event->type() == QEvent::Close && !quitting_ && Visible()) {
        event->ignore();
        form_.hide();
        TellOnce();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace brellion
