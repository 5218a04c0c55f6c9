#pragma once

#include <QString>
#include <optional>

#include "devicelisting.h"

namespace brellion {

// A row of the device listing as one line of the instance socket's answer to "devices", which a
// later program on the same folder prints: the running program's live table, not the store's
// times that lag it by up to a flush.
QString ListingLine(const TDeviceListingRow& row);
// The row of such a line; nothing for a line that is no row.
std::optional<TDeviceListingRow> ListingRowOf(const QString& line);

}  // namespace brellion
