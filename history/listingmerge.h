#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "checkreport.h"
#include "maclist.h"

namespace brellion {

// Merges the lines of one listing into the history and reports what they changed, including
// every IP that two addresses of the same listing claim.
class TListingMerge final {
public:
    TListingMerge(TMACList& macList, TCheckReport& report, const std::function<double()>& now)
        : macList_(macList), report_(report), now_(now)
    {
    }
    TListingMerge(const TListingMerge&) = delete;
    TListingMerge& operator=(const TListingMerge&) = delete;

    void Merge(std::string_view line);
    // Reports who holds each of these IPs, as the listing gives them, trailing blanks included.
    void ReportHolders(const std::vector<IPText>& watched);

private:
    // The first address that claimed an IP in this listing, and where the report holds the
    // IP's claimants once a second one came.
    struct Claim {
        IPText ip;
        const TMACItem* first = nullptr;
        std::size_t shared = 0;  // its number in the report's SharedIPs, plus one
    };

    void Record(const IPText& ip, const TMACItem& item);
    const Claim* FindClaim(const IPText& ip) const;
    void Grow();

    TMACList& macList_;
    TCheckReport& report_;
    const std::function<double()>& now_;
    std::vector<Claim> claims_;  // open addressing, never more than half full
    std::size_t claimCount_ = 0;
};

}  // namespace brellion
