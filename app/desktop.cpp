/*
 * Builds the desktop program around one watch and connects its parts: a selection in the window
 * reaches the notifier, a chosen notice selects its address in the window, and a show request from
 * a later program brings the window to the front. Start sets the watch going before it decides
 * whether to show the window. The Devices window is made on first demand.
 */
#include "desktop.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>

namespace brellion {

// Members are built in the header's order, so the watch and the window exist before the parts that
// take references to them.
TDesktop::TDesktop(const QString& folder, std::function<void()> quit)
    : notifier_(watch_),
      window_(watch_),
      tray_(watch_, window_, notifier_.NotifyAction(), std::move(quit)),
      server_(watch_, folder),
      miDevices(new QAction(QCoreApplication::translate("brellion::TDesktop", "Devices…"), &window_))
{
    miDevices->setObjectName("miDevices");
    miDevices->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    // Its shortcut works anywhere in the window, not only while a menu shows it.
    window_.addAction(miDevices);
    window_.AddMenuActions({miDevices, notifier_.NotifyAction(), notifier_.MuteAction()});
    tray_.AddMenuAction(miDevices);
    QObject::connect(miDevices, &QAction::triggered, &window_, [this] { ShowDevices(); });
    QObject::connect(&window_, &TMainForm::SelectionChanged, &notifier_, &TNotifier::SetSelectedAddress);
    QObject::connect(&notifier_, &TNotifier::AddressChosen, &window_,
                     [this](const QString& mac) { window_.SelectAddress(mac.toStdString()); });
    QObject::connect(&server_, &TInstanceServer::ShowRequested, &window_, &TMainForm::BringToFront);
    QObject::connect(&tray_, &TTrayIcon::Failed, &window_, &TMainForm::ShowError);
    window_.SetCloseHides([this] { return tray_.WindowClosing(); });
    // Without a tray, closing the window ends the program and its checks with it.
    QObject::connect(&window_, &TMainForm::Closed, &watch_, &TWatch::Stop);
}

void TDesktop::SetCentral(const QString& url, const QString& site)
{
    centralUrl_ = url;
    site_ = site;
}

TDevicesWindow& TDesktop::Devices()
{
    if (!devices_)
        devices_ = std::make_unique<TDevicesWindow>(watch_, centralUrl_, site_);
    return *devices_;
}

void TDesktop::ShowDevices()
{
    Devices().BringToFront();
}

void TDesktop::Start(bool background)
{
    watch_.Start();
    // The window stays hidden only when a tray icon is there to open it again.
    if (!background || !tray_.Visible())
        window_.show();
}

}  // namespace brellion
