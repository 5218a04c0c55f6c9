#pragma once

#include <QString>
#include <optional>

#include "storerecords.h"

namespace brellion {

class TWatch;

// The status line while the watch learns the network: its words, and how long until they change.
struct TLearningLine {
    QString Text;
    int RefreshMilliseconds = 0;
};

// None once the learning is over, or before the store said when it began.
std::optional<TLearningLine> LearningLine(const TWatch& watch, TUnixTime now);

}  // namespace brellion
