#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "autonames.h"
#include "storerecords.h"
#include "webhandler.h"
#include "websnapshot.h"

namespace brellion {

// The answer of an edit that could not reach the watch in time.
inline const std::string WebBusy = "the watch is busy; try again";

// What /api/v1/devices asks for: a text each listed device holds somewhere, its state and known
// mark, the column it is sorted by, and the page.
struct TDeviceQuery {
    std::string Text;
    // A site of the central store whose devices are listed in place of this collector's.
    std::optional<std::string> Site;
    std::optional<EPresenceState> State;
    std::optional<bool> Known;
    std::string Sort = "mac";
    bool Descending = false;
    std::size_t Offset = 0;
    // 0 for all.
    std::size_t Limit = 0;
    // Why the parameters are refused; empty when they are not.
    std::string Problem;
};

TDeviceQuery DeviceQuery(const std::map<std::string, std::string>& parameters);
// {"total", "offset", "devices": [...]}: the devices the query picks, sorted, one page of them.
std::string DevicesPage(const TWebSnapshot& snapshot, const TDeviceQuery& query);
// The device with its IPv4 history, IPv6, the names it gave itself and its presence intervals.
std::string DeviceDetail(const TWebDevice& device, const std::vector<THeardName>& heard,
                         const std::vector<TPresenceInterval>& intervals);
// {"events": [...], "last": N}: the journal's events in order; last is where the next page starts.
std::string EventsPage(const std::vector<TJournalEvent>& events, std::int64_t since);
// The change a PATCH body asks for, or none with the problem.
std::optional<TWebEdit> ParseEdit(std::uint64_t mac, const std::string& body, std::string& problem);

}  // namespace brellion
