#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "alertsettings.h"
#include "presence.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace brellion {
class TAlertsPage;
}

namespace brellion {

// What the Settings dialog shows and hands back, as plain values; the start-up reads, checks,
// writes and applies them.
struct TUserSettings {
    bool StartAtLogin = false;
    // A device is gone after this long unheard; 0 for never.
    int AwayMinutes = DefaultAwayMinutes;
    bool LookUpDNS = true;
    bool NoticesEnabled = true;
    // The kinds of notices the user turned off, by their setting names.
    QStringList NoticesOff;
    bool ListenerEnabled = true;
    // The interfaces the listener hears; none for every one.
    QStringList ListenerInterfaces;
    // Empty for the computer's name.
    QString Site;
    // The central store's connection string, which never holds a password.
    QString CentralUrl;
    QString MQTTUrl;
    QString MQTTCredentials;
    QString EventCommand;
    // The alert channels, whose secrets stand only in the file AlertCredentials names.
    std::vector<TAlertChannelSettings> AlertChannels;
    QString AlertCredentials;

    bool operator==(const TUserSettings&) const = default;
};

// The Settings dialog: pages General, Notices, Listener, Many networks and Alerts. OK hands the values to
// the check; the dialog closes only when the check finds nothing wrong, and shows what it found.
class TSettingsDialog final : public QDialog {
    Q_OBJECT

public:
    // Each line the check returns names a refused value.
    using TCheck = std::function<QStringList(const TUserSettings&)>;
    // Sends a test alert through the channel of that number as the settings on screen make it, and
    // gives what came of it; it runs on a thread of its own, so that the window goes on meanwhile.
    using TTestAlert = std::function<QString(const TUserSettings&, int number)>;

    TSettingsDialog(const TUserSettings& settings, TCheck check, QWidget* parent = nullptr);

    TUserSettings Settings() const;
    void accept() override;
    // Without one, "Send a test alert" says that it cannot.
    void SetTestAlert(TTestAlert test) { testAlert_ = std::move(test); }

private:
    void ChooseCredentials();
    void TestAlert(int number);

    TCheck check_;
    TTestAlert testAlert_;
    QTabWidget* tabs;
    QCheckBox* cbStartAtLogin;
    QSpinBox* sbAwayMinutes;
    QCheckBox* cbLookUpDNS;
    QCheckBox* cbNotices;
    std::vector<std::pair<const char*, QCheckBox*>> noticeKinds_;
    QCheckBox* cbListener;
    QLineEdit* edInterfaces;
    QLineEdit* edSite;
    QLineEdit* edCentral;
    QLineEdit* edMQTT;
    QLineEdit* edCredentials;
    QLineEdit* edEventCommand;
    TAlertsPage* alerts_;
    QLabel* lbProblems;
};

}  // namespace brellion
