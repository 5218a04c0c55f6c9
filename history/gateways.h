#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "shorttext.h"

namespace brellion {

inline const std::filesystem::path KernelRouteFile = "/proc/net/route";

// The IPv4 default gateways of a route table in the kernel's text form, each once, in the
// listing's form (blanks to 15 characters).
std::vector<IPText> ParseDefaultGateways(std::string_view routeTable);
// The same read from the file; none when it cannot be read.
std::vector<IPText> DefaultGateways(const std::filesystem::path& routeFile = KernelRouteFile);

}  // namespace brellion
