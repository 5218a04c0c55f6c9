#include "desktop.h"

namespace brellion {

TDesktop::TDesktop(const QString& folder, std::function<void()> quit)
    : notifier_(watch_),
      window_(watch_),
      tray_(watch_, window_, notifier_.NotifyAction(), std::move(quit)),
      server_(watch_, folder)
{
    window_.AddMenuActions({notifier_.NotifyAction(), notifier_.MuteAction()});
    QObject::connect(&window_, &TMainForm::SelectionChanged, &notifier_, &TNotifier::SetSelectedAddress);
    QObject::connect(&notifier_, &TNotifier::AddressChosen, &window_,
                     [this](const QString& mac) { window_.SelectAddress(mac.toStdString()); });
    QObject::connect(&server_, &TInstanceServer::ShowRequested, &window_, &TMainForm::BringToFront);
    QObject::connect(&tray_, &TTrayIcon::Failed, &window_, &TMainForm::ShowError);
    window_.SetCloseHides([this] { return tray_.WindowClosing(); });
    // Without a tray, closing the window ends the program and its checks with it.
    QObject::connect(&window_, &TMainForm::Closed, &watch_, &TWatch::Stop);
}

void TDesktop::Start(bool background)
{
    watch_.Start();
    if (!background || !tray_.Visible())
        window_.show();
}

}  // namespace brellion
