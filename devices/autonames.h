#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "protocol.h"
#include "storerecords.h"

namespace brellion {

// A name heard for a device, and when it was last heard.
struct THeardName {
    std::uint64_t MAC = 0;
    ENameSource Source = ENameSource::DHCP;
    std::string Name;
    TUnixTime HeardAt = 0;

    bool operator==(const THeardName&) const = default;
};

// The names devices gave themselves, the latest of each source per device.
class TAutoNames final {
public:
    enum class EHeard { New, Again };

    // Keeps the name and its time. New when the device had no name from that source or another
    // one; Again when only the time moved on.
    EHeard Hear(const THeardName& heard);

    // The name of the most trusted source the device has one from, or none.
    const THeardName* Best(std::uint64_t mac) const;
    const THeardName* Of(std::uint64_t mac, ENameSource source) const;

    // The other devices whose DHCP or mDNS name is the name, letter case aside, in address order:
    // a phone that takes a new private address keeps the host name it gives.
    std::vector<std::uint64_t> OthersCalled(std::string_view name, std::uint64_t except) const;
    // Of those names, the one heard last (the lower address on a tie), or none.
    const THeardName* LastOtherCalled(std::string_view name, std::uint64_t except) const;

    // Every name, by device and source.
    std::vector<THeardName> All() const;
    std::size_t Devices() const { return names_.size(); }

private:
    // By source, in the order of trust; an empty name for none.
    using TSources = std::array<THeardName, NameSources.size()>;

    std::unordered_map<std::uint64_t, TSources> names_;
};

}  // namespace brellion
