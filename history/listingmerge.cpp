#include "listingmerge.h"

#include <algorithm>
#include <cstring>

#include "capture.h"

namespace brellion {
namespace {

// Entries are indented by a blank and hold a dotted address; headings are not and do not.
bool IsEntryLine(std::string_view line)
{
    return !line.empty() && line.front() == ' ' && line.find('.') != std::string_view::npos;
}

std::uint64_t HashOf(const IPText& ip)
{
    // The unused characters are zero, so the text's 16 bytes are its whole identity.
    static_assert(sizeof(IPText) == 16);
    std::uint64_t words[2];
    std::memcpy(words, &ip, sizeof words);
    std::uint64_t hash = (words[0] * 0x9E3779B97F4A7C15ull) ^ (words[1] + 0x632BE59BD9B4E019ull);
    hash ^= hash >> 29;
    hash *= 0xBF58476D1CE4E5B9ull;
    return hash ^ (hash >> 32);
}

}  // namespace

void TListingMerge::Merge(std::string_view line)
{
    if (!IsEntryLine(line))
        return;
    const std::string_view mac = ExtractMAC(line);
    const IPText ip(ExtractIP(line));
    TMACItem* item = macList_.Find(mac);
    if (item == nullptr) {
        item = &macList_.Add(mac, {ip, now_()});
        report_.NewAddresses.push_back({item->MAC(), ip});
    } else if (!item->IPs.IsLastIP(ip.View())) {
        const IPText old = item->IPs.Entries().back().IP;
        item->IPs.AddIP(ip.View(), now_());
        report_.IPChanges.push_back({item->MAC(), old, ip});
    }
    Record(ip, *item);
}

void TListingMerge::Record(const IPText& ip, const TMACItem& item)
{
    if (2 * (claimCount_ + 1) > claims_.size())
        Grow();
    const std::size_t mask = claims_.size() - 1;
    for (std::size_t i = HashOf(ip) & mask;; i = (i + 1) & mask) {
        Claim& claim = claims_[i];
        if (claim.first == nullptr) {
            claim = {ip, &item, 0};
            ++claimCount_;
            return;
        }
        if (!(claim.ip == ip))
            continue;
        // The same address listed again, in any letter case, is no second claimant.
        if (claim.first == &item)
            return;
        if (claim.shared == 0) {
            report_.SharedIPs.push_back({ip, {claim.first->MAC()}});
            claim.shared = report_.SharedIPs.size();
        }
        auto& macs = report_.SharedIPs[claim.shared - 1].MACs;
        if (std::find(macs.begin(), macs.end(), item.MAC()) == macs.end())
            macs.push_back(item.MAC());
        return;
    }
}

const TListingMerge::Claim* TListingMerge::FindClaim(const IPText& ip) const
{
    if (claims_.empty())
        return nullptr;
    const std::size_t mask = claims_.size() - 1;
    for (std::size_t i = HashOf(ip) & mask; claims_[i].first != nullptr; i = (i + 1) & mask)
        if (claims_[i].ip == ip)
            return &claims_[i];
    return nullptr;
}

void TListingMerge::ReportHolders(const std::vector<IPText>& watched)
{
    for (const IPText& ip : watched)
        if (const Claim* claim = FindClaim(ip))
            report_.WatchedHolders.push_back({ip, claim->first->MAC()});
}

void TListingMerge::Grow()
{
    std::vector<Claim> old(std::max<std::size_t>(64, 2 * claims_.size()));
    old.swap(claims_);
    const std::size_t mask = claims_.size() - 1;
    for (const Claim& claim : old) {
        if (claim.first == nullptr)
            continue;
        std::size_t i = HashOf(claim.ip) & mask;
        while (claims_[i].first != nullptr)
            i = (i + 1) & mask;
        claims_[i] = claim;
    }
}

}  // namespace brellion
