#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <vector>

#include "neighbourdump.h"

namespace brellion {

// The IPv6 neighbours a capture source lists, one a line: an IPv6 address without zone or prefix,
// blanks, and a hardware address of six hex pairs parted by '-' or ':', in any letter case; blanks
// around. Lines out of that form, longer than Listing6MaxLineLength, multicast groups and the all-zero
// hardware address are skipped; lines past Listing6MaxLines are not read. Each counts as seen now.
// A file missing or unreadable lists none.
inline constexpr std::size_t Listing6MaxLineLength = 200;
inline constexpr std::size_t Listing6MaxLines = 65536;
std::vector<TConfirmedNeighbour6> ReadNeighbourListing6(const std::filesystem::path& file, std::int64_t now);

// Now on the clock the kernel stamps files with: a file written from here on is not older.
std::timespec FileClockNow();

// Whether the file exists and was last written at or after the moment given.
bool WrittenSince(const std::filesystem::path& file, const std::timespec& since);

}  // namespace brellion
