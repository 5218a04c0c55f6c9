#pragma once

#include <optional>
#include <string>

#include "export.h"
#include "postgres.h"

namespace brellion {

// Hands on every (device, IP) pair the central store holds of the site, or of every site without
// one, as the export writes them: by site, the IPv4 pairs then the IPv6 ones, each by MAC and then
// oldest first. One read-only snapshot; a store without the schema hands on nothing, one of another
// schema raises a THistoryError (ENOTSUP).
void ForEachCentralExportRow(pg::TConnection& connection, const std::optional<std::string>& site,
                             const TMakerLookup& maker, const std::function<void(const TExportRow&)>& row);

}  // namespace brellion
