#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "checkreport.h"
#include "datetime.h"
#include "listingmerge.h"
#include "maclist.h"
#include "workingfolder.h"

namespace brellion {

// Columns 25-41 of a listing line, as many as exist.
std::string_view ExtractMAC(std::string_view line);
// Columns 3-17 of a listing line, as many as exist, trailing blanks kept.
std::string_view ExtractIP(std::string_view line);

// Merges every line of the capture file: a new address, or an IP the address was listed with neither
// at the previous check nor as its last, adds an entry stamped now, read once for the whole listing and only when
// it adds one. Lines that are no entry (headings, blank lines) are skipped, and so are entry lines whose IP or hardware
// address is not in the listing's form (counted in the report). The report grows line by line, so after a read error it
// still tells what was merged before it; at the end it names the holders of the watched IPs. Returns every pair the
// listing gave.
std::vector<TListedPair> ReadArpCache(TMACList& macList, TCheckReport& report,
                                      const std::filesystem::path& file = ArpCacheFile,
                                      const std::function<double()>& now = TLocalClock(),
                                      const std::vector<IPText>& watched = {},
                                      const std::vector<TListedPair>& previous = {});

}  // namespace brellion
