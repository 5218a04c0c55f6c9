#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "autonames.h"
#include "devicenames.h"

namespace brellion {

enum class EChosenName { None, Given, Heard };

// The user's name for a device when it is not empty, else the name the device gave itself.
EChosenName ChooseName(std::string_view given, std::string_view heard);

// The name a device goes by, pointing into the stores it was taken from.
struct TChosenName {
    // Empty for none.
    std::string_view Name;
    // The name the device gave itself when that one was chosen; none for the user's name or no name.
    const THeardName* Heard = nullptr;
};

// The name ChooseName picks from the user's names and the best one the device gave itself. Either
// store may be missing.
TChosenName ChosenName(const TDeviceNames* names, const TAutoNames* autoNames, std::uint64_t mac);

// How notices and alerts call a device: "kitchen-pi (dc-a6-32-01-02-03, Raspberry Pi)" with its
// name, "dc-a6-32-01-02-03 (Raspberry Pi)" without; the parts that are empty are left out.
std::string NamedDevice(std::string_view name, std::string_view mac, std::string_view maker);

}  // namespace brellion
