#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "datetime.h"
#include "maclist.h"

namespace brellion {

inline const std::filesystem::path ArpCacheFile = "ArpCache.txt";

// Columns 25-41 of a listing line, as many as exist.
std::string_view ExtractMAC(std::string_view line);
// Columns 3-17 of a listing line, as many as exist, trailing blanks kept.
std::string_view ExtractIP(std::string_view line);

// Merges one listing line: a new address, or an IP other than the address's last, adds an entry
// stamped now. Lines that are no entry (headings, blank lines) are skipped. True when it added.
bool MergeArpLine(TMACList& macList, std::string_view line, const std::function<double()>& now);

// Merges every line of the capture file. changed is set as soon as an entry is added, so it
// stays set for what was merged before a read error.
void ReadArpCache(TMACList& macList, bool& changed,
                  const std::filesystem::path& file = ArpCacheFile,
                  const std::function<double()>& now = TLocalClock());

}  // namespace brellion
