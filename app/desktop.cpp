#include "desktop.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeySequence>

#include "autostart.h"
#include "centralreader.h"
#include "centralsync.h"
#include "instanceserver.h"
#include "services.h"
#include "testalert.h"
#include "usersettings.h"
#include "watch.h"
#include "webservice.h"

namespace brellion {
namespace {

// Tells when the user opens a window or closes it; the program's end closes none.
class TOpenWatch final : public QObject {
public:
    TOpenWatch(std::function<void(bool open)> told, QObject* parent) : QObject(parent), told_(std::move(told)) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            told_(true);
        else if (event->type() == QEvent::Close)
            told_(false);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(bool)> told_;
};

}  // namespace

TDesktop::TDesktop(std::unique_ptr<TCollector> collector, const TDesktopSettings& settings, std::function<void()> quit)
    : collector_(std::move(collector)),
      devicesLayout_(settings.Devices),
      devicesOpen_(settings.DevicesOpen),
      watch_(collector_->Watch()),
      exporter_(watch_),
      notifier_(watch_, collector_->Settings().Notices),
      window_(watch_, settings.Window),
      tray_(watch_, window_, notifier_.NotifyAction(), settings.TrayTold, std::move(quit)),
      miDevices(new QAction(QCoreApplication::translate("brellion::TDesktop", "Devices…"), &window_)),
      centralUrl_(collector_->Settings().Services.CentralUrl),
      site_(collector_->Settings().Services.Site)
{
    miDevices->setObjectName("miDevices");
    miDevices->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    // Its shortcut works anywhere in the window, not only while a menu shows it.
    window_.addAction(miDevices);
    window_.AddDesktopActions({miDevices, notifier_.NotifyAction(), notifier_.MuteAction(), tray_.QuitAction()});
    tray_.AddMenuAction(miDevices);
    QObject::connect(miDevices, &QAction::triggered, &window_, [this] { ShowDevices(); });
    QObject::connect(&window_, &TMainForm::SelectionChanged, &notifier_, &TNotifier::SetSelectedAddress);
    QObject::connect(&notifier_, &TNotifier::AddressChosen, &window_,
                     [this](const QString& mac) { window_.SelectAddress(mac.toStdString()); });
    QObject::connect(&Server(), &TInstanceServer::ShowRequested, &window_, &TMainForm::BringToFront);
    QObject::connect(&tray_, &TTrayIcon::Failed, &window_, &TMainForm::ShowError);
    QObject::connect(&window_, &TMainForm::ExportRequested, &exporter_, &TExporter::Export);
    QObject::connect(&window_, &TMainForm::SettingsRequested, &window_, [this] { OpenSettings(); });
    QObject::connect(&exporter_, &TExporter::Failed, &window_, &TMainForm::ShowError);
    // What the user changes is kept for the next start.
    QObject::connect(&window_, &TMainForm::LayoutChanged, &WriteWindowLayout);
    QObject::connect(&window_, &TMainForm::ShowNamesChanged, &WriteShowNames);
    QObject::connect(&tray_, &TTrayIcon::Told, &WriteTrayTold);
    QObject::connect(&notifier_, &TNotifier::EnabledChanged, &WriteNoticesEnabled);
    QObject::connect(&notifier_, &TNotifier::MutedChanged, &WriteMuted);
    if (!collector_->Settings().Watch.Listen)
        window_.ShowListenerOff();
    window_.ShowSettingProblems(collector_->Settings().Problems + settings.Problems);
    window_.SetCloseHides([this] { return tray_.WindowClosing(); });
    // Without a tray, closing the window ends the program and its checks with it.
    QObject::connect(&window_, &TMainForm::Closed, &watch_, [this] {
        collector_->Stop();
        // The program ends with its window; the Devices window goes with it, kept open for the next start.
        ending_ = true;
        if (devices_)
            devices_->close();
    });
    // The session may be cut short after asking the program to keep its data, and the checks end
    // with the loop however it was ended.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &watch_, [this] { watch_.Flush(); });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &watch_, [this] { collector_->Stop(); });
}

// The desktop's parts go before the collector they stand on.
TDesktop::~TDesktop() = default;

void TDesktop::SetCentral(const QString& url, const QString& site)
{
    centralUrl_ = url;
    site_ = site;
}

TDevicesWindow& TDesktop::Devices()
{
    if (!devices_) {
        devices_ = std::make_unique<TDevicesWindow>(
            watch_, devicesLayout_, centralUrl_.isEmpty() ? nullptr : new TCentralReader(centralUrl_), site_);
        QObject::connect(devices_.get(), &TDevicesWindow::LayoutChanged, &WriteDevicesLayout);
        devices_->installEventFilter(new TOpenWatch(
            [this](bool open) {
                if (ending_ || open == devicesOpen_)
                    return;
                devicesOpen_ = open;
                WriteDevicesOpen(open);
            },
            devices_.get()));
    }
    return *devices_;
}

void TDesktop::ShowDevices()
{
    Devices().BringToFront();
}

void TDesktop::OpenSettings()
{
    const TUserSettings before = ReadUserSettings();
    TSettingsDialog dialog(before, &CheckUserSettings, &window_);
    // The channels as the dialog shows them, before they are kept, with the authority of the start.
    dialog.SetTestAlert([started = collector_->Settings().Services](const TUserSettings& shown, int number) {
        TAlertSettings alerts = started.Alerts;
        alerts.Channels = shown.AlertChannels;
        alerts.Credentials = shown.AlertCredentials;
        return SendTestAlert(alerts, number, shown.Site.isEmpty() ? started.Site : shown.Site).Text;
    });
    if (dialog.exec() != QDialog::Accepted)
        return;
    const TUserSettings settings = dialog.Settings();
    WriteUserSettings(settings);
    ApplySettings(settings);
    // What the running parts took at their start; the rest is applied above.
    TUserSettings applied = settings;
    applied.StartAtLogin = before.StartAtLogin;
    applied.AwayMinutes = before.AwayMinutes;
    applied.NoticesEnabled = before.NoticesEnabled;
    applied.NoticesOff = before.NoticesOff;
    if (applied != before)
        window_.ShowRestartNeeded();
}

void TDesktop::ApplySettings(const TUserSettings& settings)
{
    watch_.SetDefaultAway(settings.AwayMinutes);
    notifier_.SetEnabled(settings.NoticesEnabled);
    notifier_.SetKindsOff(settings.NoticesOff);
    try {
        if (settings.StartAtLogin != StartsAtLogin())
            SetStartAtLogin(settings.StartAtLogin);
    } catch (const std::exception& error) {
        window_.ShowError(QString::fromLocal8Bit(error.what()));
    }
}

void TDesktop::Start(bool background)
{
    // The windows open before the history loads: what they make of it then runs while the first
    // check's script does, not between that script's end and the check's save.
    if (!background || !tray_.Visible()) {
        window_.show();
        if (devicesOpen_)
            ShowDevices();
    }
    collector_->Start();
    QObject::connect(collector_->Services()->Central(), &TCentralSync::Problem, &window_,
                     &TMainForm::ShowCentralProblem);
    if (const TAlertService* alerts = collector_->Services()->Alerts(); alerts != nullptr)
        QObject::connect(alerts, &TAlertService::StatusChanged, &window_,
                         [this, alerts] { window_.ShowAlertProblems(alerts->Status()); });
    if (!collector_->WebProblem().isEmpty())
        window_.ShowError(collector_->WebProblem());
    if (collector_->Web() != nullptr)
        QObject::connect(collector_->Web(), &TWebService::Problem, &window_, [this](const QString& text) {
            if (!text.isEmpty())
                window_.ShowError(text);
        });
}

}  // namespace brellion
