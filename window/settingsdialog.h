#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "presence.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;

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

    bool operator==(const TUserSettings&) const = default;
};

// The Settings dialog: pages General, Notices, Listener and Many networks. OK hands the values to
// the check; the dialog closes only when the check finds nothing wrong, and shows what it found.
class TSettingsDialog final : public QDialog {
    Q_OBJECT

public:
    // Each line the check returns names a refused value.
    using TCheck = std::function<QStringList(const TUserSettings&)>;

    TSettingsDialog(const TUserSettings& settings, TCheck check, QWidget* parent = nullptr);

    TUserSettings Settings() const;
    void accept() override;

private:
    void ChooseCredentials();

    TCheck check_;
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
    QLabel* lbProblems;
};

}  // namespace brellion
