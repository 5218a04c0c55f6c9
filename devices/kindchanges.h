#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "devicekind.h"

namespace brellion {

// The kind last recognised for each device, to tell when one turns into another class of kind: a
// "printer" that now asks DHCP as Windows does is how a spoofed address shows.
class TKindChanges final {
public:
    void Clear() { kinds_.clear(); }
    // Keeps the kind without telling, as at start.
    void Record(std::uint64_t mac, EKind kind);
    // Keeps the kind; the kind before when its class was another one. An unknown kind is no news
    // and changes nothing; a device's first kind is no change.
    std::optional<EKind> Note(std::uint64_t mac, EKind kind);

private:
    std::unordered_map<std::uint64_t, EKind> kinds_;
};

}  // namespace brellion
