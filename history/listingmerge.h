#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "checkreport.h"
#include "maclist.h"

namespace brellion {

// A pair one listing gave: the IP, in the listing's form, and the address's item.
struct TListedPair {
    IPText ip;
    const TMACItem* item = nullptr;
};

// Merges the lines of one listing into the history and reports what they changed; at the end,
// every IP that two addresses of the same listing claim and who holds the watched IPs. An address
// listed with several IPs gains an entry only for one it was not listed with at the previous check
// (its last recorded IP counting as listed), so that IPs listed together never alternate.
class TListingMerge final {
public:
    // previous: the pairs the last check's listing gave, none after a start; kept until the merge ends.
    TListingMerge(TMACList& macList, TCheckReport& report, const std::function<double()>& now,
                  const std::vector<TListedPair>& previous = {});
    TListingMerge(const TListingMerge&) = delete;
    TListingMerge& operator=(const TListingMerge&) = delete;

    void Merge(std::string_view line);
    // Reports the shared IPs, and the holders of these IPs in the listing's form, trailing blanks
    // included.
    void Finish(const std::vector<IPText>& watched);
    // Every pair the listing gave, in its order; the merge is done with them.
    std::vector<TListedPair> TakeListed() { return std::move(claims_); }

private:
    double Now();
    bool WasListed(const TMACItem* item, const IPText& ip) const;
    TMACItem* ListedHereBefore(std::string_view mac) const;

    TMACList& macList_;
    TCheckReport& report_;
    const std::function<double()>& now_;
    std::optional<double> time_;
    const std::vector<TListedPair>& previous_;
    // Every claim in listing order, appended only; a bit per hash of an IP, so that a line costs
    // one look into a small array and only IPs seen before are looked at again at the end.
    std::vector<TListedPair> claims_;
    std::vector<std::uint64_t> seen_;
    std::vector<IPText> suspects_;
    // The IPs each address was listed with besides its last recorded one; most have none, and
    // one entry each costs a single allocation.
    std::unordered_multimap<const TMACItem*, IPText> alsoListed_;
};

}  // namespace brellion
