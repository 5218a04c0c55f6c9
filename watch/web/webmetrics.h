#pragma once

#include <string>
#include <string_view>

#include "websnapshot.h"

namespace brellion {

// The snapshot in Prometheus' text format 0.0.4.
std::string WebMetrics(const TWebSnapshot& snapshot);

// A label's value: cleaned by the one rule for outside text, then with backslash, quote and line
// feed escaped as the format asks.
std::string MetricLabel(std::string_view value);

}  // namespace brellion
