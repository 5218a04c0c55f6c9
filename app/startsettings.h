#pragma once

#include <QString>
#include <QStringList>

#include "noticeteller.h"
#include "services.h"
#include "watch.h"

namespace brellion {

// What the user set for the collector, read once at its start and handed to each part.
struct TStartSettings {
    // Asks the resolver about devices that named themselves nowhere.
    bool LookUpNames = true;
    TWatchSettings Watch;
    TServiceSettings Services;
    TNoticeSettings Notices;

    bool operator==(const TStartSettings&) const = default;
};

TStartSettings ReadStartSettings();

// The name this program's network goes by among several: setting site/name, else the host's name.
QString SiteName();
// The central store's connection string (setting central/url), or empty for none.
QString CentralUrl();

// Keeps what the user changed while the program runs, for the next start.
void WriteNoticesEnabled(bool enabled);
void WriteMuted(const QStringList& muted);

}  // namespace brellion
