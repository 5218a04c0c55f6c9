#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "devicesignals.h"
#include "protocol.h"
#include "storerecords.h"

namespace brellion {

// A signal heard from a device, and when it was last heard.
struct THeardSignal {
    std::uint64_t MAC = 0;
    TSignal Signal;
    TUnixTime HeardAt = 0;

    bool operator==(const THeardSignal&) const = default;
};

// What every device said of what it is: of a single-valued kind the newest value, of a
// multi-valued one (listen::MultiValued) a set of at most listen::MaxSignalValues values.
class TSignalBook final {
public:
    enum class EHeard { New, Again, Refused };

    // Keeps the signal. New when it changed what the device is said to be; Again when it was
    // known; Refused for an empty or overlong value, or one more of a full set.
    EHeard Hear(std::uint64_t mac, const TSignal& signal);
    bool Holds(std::uint64_t mac, const TSignal& signal) const;

    // The device's signals in the order of kinds, each kind's values in the order heard.
    TDeviceSignals Of(std::uint64_t mac) const;
    void ForEach(const std::function<void(std::uint64_t mac, const TDeviceSignals& heard)>& take) const;
    std::size_t Devices() const { return signals_.size(); }

private:
    // Each device's signals packed into one string, each as its kind's number plus one, its value
    // and a zero byte (cleaned values hold none): a typical device's handful costs one block.
    std::unordered_map<std::uint64_t, std::string> signals_;
};

}  // namespace brellion
