#pragma once

#include <QString>

#include "alertsettings.h"

namespace brellion {

// What one test alert came to: the server's answer ("Accepted (200): ...", "Refused (401): ..."),
// or, when nothing was sent, why.
struct TTestAlertOutcome {
    bool Sent = false;
    bool Accepted = false;
    QString Text;
};

// Sends one alert now through the channel of that number, as the settings make it, and waits for the
// server's answer (at most the sender's time limit): `brellion --test-alert N` and the Settings
// dialog's "Send a test alert" both go this way, the dialog off the window's thread.
TTestAlertOutcome SendTestAlert(const TAlertSettings& alerts, int number, const QString& site);

}  // namespace brellion
