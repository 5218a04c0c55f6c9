#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <cstdint>

#include "autonames.h"
#include "devicenames.h"

namespace brellion {

// The name the windows show for a device: the user's, else the best one the device gave itself.
struct TShownName {
    QString Text;
    // The name heard when the device named itself; none for the user's name or no name.
    const THeardName* Heard = nullptr;
};

TShownName ShownName(const TDeviceNames* names, const TAutoNames* autoNames, std::uint64_t mac);

// "DHCP", "mDNS", "NetBIOS" or "DNS".
QString NameSourceName(ENameSource source);

// "kitchen-pi, from DHCP, heard 14:02": the locale's short time, and its short date too when the
// name was not heard today.
QString HeardNameTip(const THeardName& heard, TUnixTime now);

// The name with a mark when one of its labels mixes scripts, as a look-alike's does:
// "fritz.bоx ⚠ mixed scripts".
QString MarkedName(const QString& name);

// The colour of a name the device gave itself, set apart from the user's on the palette's base.
QColor AutoNameColour(const QPalette& palette);

// The maker column's word for a private address, and what it means.
QString PrivateAddressText();
QString PrivateAddressTip();

}  // namespace brellion
