#include "listingmerge.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "capture.h"

namespace brellion {
namespace {

constexpr int SeenBits = 20;

// Entries are indented by a blank and hold a dotted address; headings are not and do not.
bool IsEntryLine(std::string_view line)
{
    return !line.empty() && line.front() == ' ' && line.find('.') != std::string_view::npos;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c)
{
    const char lower = static_cast<char>(c | 0x20);
    return IsDigit(c) || (lower >= 'a' && lower <= 'f');
}

// Four parts of 1-3 digits joined by dots, then blanks to the end of the columns.
bool IsDottedDecimal(std::string_view ip)
{
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && (at == ip.size() || ip[at++] != '.'))
            return false;
        const std::size_t start = at;
        while (at < ip.size() && at - start < 3 && IsDigit(ip[at]))
            ++at;
        if (at == start)
            return false;
    }
    for (; at < ip.size(); ++at)
        if (ip[at] != ' ')
            return false;
    return true;
}

// Six pairs of hexadecimal digits, split by '-' or ':', in either letter case.
bool IsHardwareAddress(std::string_view mac)
{
    if (mac.size() != 17)
        return false;
    for (std::size_t at = 0; at < 17; at += 3) {
        if (!IsHexDigit(mac[at]) || !IsHexDigit(mac[at + 1]))
            return false;
        if (at < 15 && mac[at + 2] != '-' && mac[at + 2] != ':')
            return false;
    }
    return true;
}

// An entry line whose fields another program could have garbled (a router's interface name with a
// line break in it, an IP too long for its columns) is no entry. The column after each field must
// be blank too, or a longer text cut at the field's edge would pass for another address.
bool IsWellFormedEntry(std::string_view line)
{
    constexpr std::size_t MACEnd = 41;
    return line.size() >= MACEnd && (line.size() == MACEnd || line[MACEnd] == ' ') && line[17] == ' ' &&
           IsHardwareAddress(ExtractMAC(line)) && IsDottedDecimal(ExtractIP(line));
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

// An IP's bit in the seen array: its word there and the mask within it.
struct TSeenBit {
    std::size_t Word;
    std::uint64_t Mask;
};

TSeenBit SeenBit(const IPText& ip)
{
    const std::uint64_t bit = HashOf(ip) >> (64 - SeenBits);
    return {static_cast<std::size_t>(bit / 64), std::uint64_t{1} << (bit % 64)};
}

struct TIPHash {
    std::size_t operator()(const IPText& ip) const noexcept { return HashOf(ip); }
};

}  // namespace

TListingMerge::TListingMerge(TMACList& macList, TCheckReport& report, const std::function<double()>& now)
    : macList_(macList),
      report_(report),
      now_(now),
      seen_((std::size_t{1} << SeenBits) / 64)
{
}

void TListingMerge::Merge(std::string_view line)
{
    if (!IsEntryLine(line))
        return;
    if (!IsWellFormedEntry(line)) {
        ++report_.SkippedRows;
        return;
    }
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
    claims_.push_back({ip, item});
    const TSeenBit bit = SeenBit(ip);
    if ((seen_[bit.Word] & bit.Mask) != 0)
        suspects_.push_back(ip);
    seen_[bit.Word] |= bit.Mask;
}

void TListingMerge::Finish(const std::vector<IPText>& watched)
{
    for (const IPText& ip : watched) {
        const auto holder = std::ranges::find(claims_, ip, &Claim::ip);
        if (holder != claims_.end())
            report_.WatchedHolders.push_back({ip, holder->item->MAC()});
    }
    if (suspects_.empty())
        return;
    // An IP seen twice (or sharing its bit with another) gathers its claimants in listing order.
    std::unordered_map<IPText, std::vector<const TMACItem*>, TIPHash> claimants;
    // The bits of the suspects alone, so that most claims are passed over without a look-up.
    std::ranges::fill(seen_, 0);
    for (const IPText& ip : suspects_) {
        claimants.try_emplace(ip);
        const TSeenBit bit = SeenBit(ip);
        seen_[bit.Word] |= bit.Mask;
    }
    std::vector<IPText> order;
    for (const Claim& claim : claims_) {
        const TSeenBit bit = SeenBit(claim.ip);
        if ((seen_[bit.Word] & bit.Mask) == 0)
            continue;
        const auto found = claimants.find(claim.ip);
        if (found == claimants.end())
            continue;
        auto& items = found->second;
        if (items.empty())
            order.push_back(claim.ip);
        // The same address listed again, in any letter case, is no second claimant.
        if (std::ranges::find(items, claim.item) == items.end())
            items.push_back(claim.item);
    }
    for (const IPText& ip : order) {
        const auto& items = claimants[ip];
        if (items.size() < 2)
            continue;
        TIPClaim shared{ip, {}};
        for (const TMACItem* item : items)
            shared.MACs.push_back(item->MAC());
        report_.SharedIPs.push_back(std::move(shared));
    }
}

}  // namespace brellion
