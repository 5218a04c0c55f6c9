#pragma once

#include <QString>
#include <QStringList>

#include "noticeteller.h"
#include "services.h"
#include "watch.h"
#include "webservice.h"

namespace brellion {

// What the user set for the collector, read once at its start and handed to each part.
struct TStartSettings {
    // Asks the resolver about devices that named themselves nowhere.
    bool LookUpNames = true;
    TWatchSettings Watch;
    TServiceSettings Services;
    TNoticeSettings Notices;
    TWebSettings Web;
    // The settings that kept their default, each named once.
    QStringList Problems;

    bool operator==(const TStartSettings&) const = default;
};

class TSettingsReader;

// Each setting by its rule in settingsreader.cpp.
TStartSettings ReadStartSettings();
// The alert channels alerts/N/..., for the collector and for --test-alert.
TAlertSettings ReadAlertSettings(TSettingsReader& settings);

// The rules the program ships and the user's own, each line that was refused told in problems.
std::shared_ptr<const TRecognizer> ReadRecognizer(QStringList& problems);

// Keeps what the user changed while the program runs, for the next start.
void WriteNoticesEnabled(bool enabled);
void WriteMuted(const QStringList& muted);

}  // namespace brellion
