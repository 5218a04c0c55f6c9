#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "alertpace.h"

namespace brellion {

// What the user set for one channel: alerts/N/url, kinds, devices, template, quiet, rate.
struct TAlertChannelSettings {
    int Number = 0;
    QString URL;
    // Event kinds as the journal names them (new_device, ...); empty for the default ones.
    QStringList Kinds;
    // all, known, unknown, or watched (those told when they leave or come back).
    QString Devices = QStringLiteral("all");
    QString Template;
    // "22:00-07:00"; empty for none.
    QString Quiet;
    int Rate = DefaultAlertsPerMinute;

    bool operator==(const TAlertChannelSettings&) const = default;
};

struct TAlertSettings {
    std::vector<TAlertChannelSettings> Channels;
    // The file of the channels' secrets; empty for none.
    QString Credentials;
    // The certificate that TLS trusts, else the system's store.
    QString Authority;
    QString Site;

    bool operator==(const TAlertSettings&) const = default;
};

// The kinds a channel takes unless told: new devices, the gateway, conflicts, new routers, floods.
inline QStringList DefaultAlertKinds()
{
    return {QStringLiteral("new_device"), QStringLiteral("gateway_changed"), QStringLiteral("conflict"),
            QStringLiteral("new_router"), QStringLiteral("flood")};
}

}  // namespace brellion
