#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "autonames.h"
#include "devicelisting.h"
#include "export.h"
#include "storerecords.h"

namespace brellion {

namespace pg {
class TResult;
}

// The most rows one query of the central store may give, and the most bytes of a text value kept:
// whoever can write to the database (another site, a user with psql) must not fill this program's
// memory or output.
inline constexpr std::size_t MostCentralRows = 100000;
inline constexpr std::size_t MostCentralText = 256;

// The rows a query gave, as text, NULL as none; row after row.
struct TTextRows {
    std::size_t Columns = 0;
    std::vector<std::optional<std::string>> Values;

    std::size_t Rows() const { return Columns == 0 ? 0 : Values.size() / Columns; }
    bool Null(std::size_t row, std::size_t column) const { return !Values[row * Columns + column]; }
    std::string_view Text(std::size_t row, std::size_t column) const;
    // 0 for a value that is no number.
    std::int64_t Integer(std::size_t row, std::size_t column) const;
};

// The result's rows; a THistoryError (EFBIG) for more than MostCentralRows of them.
TTextRows TextRows(const pg::TResult& result);

// A text column of a query cut to MostCentralText characters, so that no value of any length
// crosses the wire whole; and the query's end that reads one row past MostCentralRows, for
// TextRows to see the bound passed.
std::string CutColumn(std::string_view column);
std::string RowBound();

// A text of the central store cleaned by the rule for outside text and cut to MostCentralText bytes.
std::string CentralText(std::string_view value);

// The columns of each query the readers below take, in order, and what they make of them. A row
// whose MAC or IP does not parse as the local store's would is passed over; MACs and IPs come out
// in the local store's forms, texts cleaned.
//   heard names: site, mac, source, name, heard_at
std::map<std::string, TAutoNames> ReadCentralAutoNames(const TTextRows& rows);
//   IPv6 addresses: site, mac, ip, first_seen, last_seen, router; by site and MAC
using TCentralAddresses6 = std::map<std::pair<std::string, std::uint64_t>, std::vector<TStoredAddress6>>;
TCentralAddresses6 ReadCentralAddresses6(const TTextRows& rows);
//   devices: site, mac, name, state, last_seen, ip (NULL for none), first_seen, the site's last_sync,
//            chosen kind (EKind), recognised kind (its name), system, model, kind_confidence
std::vector<TDeviceListingRow> ReadCentralDevices(const TTextRows& rows, const TCentralAddresses6& addresses,
                                                  const std::map<std::string, TAutoNames>& autoNames,
                                                  const TMakerLookup& maker);
//   export pairs: site, mac, name, known, ip, first_seen, last_seen, family, then what the device is
//                 as for devices
void ReadCentralExportRows(const TTextRows& rows, const std::map<std::string, TAutoNames>& autoNames,
                           const TMakerLookup& maker, const std::function<void(const TExportRow&)>& row);

}  // namespace brellion
