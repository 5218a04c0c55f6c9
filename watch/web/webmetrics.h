#pragma once

#include <string>
#include <string_view>

#include "websnapshot.h"

namespace brellion {

// The program's process as Prometheus' process_ series tell it.
struct TWebProcess {
    double CPUSeconds = 0;
    std::uint64_t ResidentBytes = 0;
    std::uint64_t OpenFiles = 0;
};

// This process now, from getrusage and /proc/self.
TWebProcess ReadWebProcess();

// The snapshot and the process in Prometheus' text format 0.0.4.
std::string WebMetrics(const TWebSnapshot& snapshot, const TWebProcess& process = {});

// A label's value: cleaned by the one rule for outside text, then with backslash, quote and line
// feed escaped as the format asks.
std::string MetricLabel(std::string_view value);

}  // namespace brellion
