#pragma once

#include <QColor>
#include <QString>
#include <optional>

#include "storerecords.h"

namespace brellion {

// "here", "quiet", "gone" or "unknown", in the user's language.
QString StateWord(EPresenceState state);
// Where the state sorts: here first, then quiet, gone and unknown.
int StateRank(EPresenceState state);
// The mark beside the word: green, amber, grey, or none for unknown.
QColor StateColour(EPresenceState state);
// "just now", "3 min ago", "2 h ago", "5 days ago", or "never" when lastSeen is zero.
QString SeenAgo(TUnixTime lastSeen, TUnixTime now);
// The local date and time of a store time, in the user's format.
QString LocalTimeText(TUnixTime time);
// A device's away time: its own, or the default's in brackets; 0 minutes is never.
QString AwayText(std::optional<int> minutes, int defaultMinutes);

}  // namespace brellion
