#include "sightings.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

namespace brellion::listen {

std::size_t TSightings::TKeyHash::operator()(const TKey& key) const noexcept
{
    std::uint64_t value = 0;
    for (const std::uint8_t octet : key.IP)
        value = value << 8 | octet;
    for (const std::uint8_t octet : key.MAC)
        value = (value << 8 | octet) ^ (value >> 56);
    // A multiplicative mix, so that neighbouring addresses spread over the buckets.
    value *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(value ^ (value >> 32));
}

std::size_t TSightings::TKeyHash::operator()(const THardwareAddress& mac) const noexcept
{
    return (*this)(TKey{{}, mac});
}

bool TSightings::AdmitNewSender(TClock::time_point now)
{
    if (lastRefill_)
        tokens_ = std::min(admission_.Burst,
                           tokens_ + std::chrono::duration<double>(now - *lastRefill_).count() * admission_.PerSecond);
    lastRefill_ = now;
    if (pairs_.size() >= admission_.MaxPairs || tokens_ < 1) {
        ++ignored_;
        return false;
    }
    tokens_ -= 1;
    return true;
}

TSightings::EChange TSightings::Merge(const TSighting& sighting, TClock::time_point now)
{
    // A sender already listed takes no room when it changes its IP; only new ones are rationed.
    const TKey key{sighting.IP, sighting.MAC};
    if (!pairs_.contains(key) && !lastIP_.contains(sighting.MAC) && !AdmitNewSender(now))
        return EChange::Ignored;
    const auto [found, added] =
        pairs_.try_emplace(TKey{sighting.IP, sighting.MAC}, TState{sighting.InterfaceIndex, now});
    if (added) {
        const auto [last, first] = lastIP_.try_emplace(sighting.MAC, sighting.IP);
        if (!first) {
            pairs_.erase(TKey{last->second, sighting.MAC});
            last->second = sighting.IP;
        }
        return EChange::Added;
    }
    TState& state = found->second;
    state.LastSeen = now;
    if (state.InterfaceIndex == sighting.InterfaceIndex)
        return EChange::Refreshed;
    state.InterfaceIndex = sighting.InterfaceIndex;
    return EChange::Moved;
}

bool TSightings::Expire(TClock::time_point now)
{
    const bool dropped =
        std::erase_if(pairs_, [now](const auto& pair) { return now - pair.second.LastSeen >= Lifetime; }) > 0;
    if (dropped)
        std::erase_if(lastIP_, [this](const auto& last) { return !pairs_.contains(TKey{last.second, last.first}); });
    return dropped;
}

std::vector<TSighting> TSightings::Sorted() const
{
    std::vector<TSighting> rows;
    rows.reserve(pairs_.size());
    for (const auto& [key, state] : pairs_)
        rows.push_back({key.IP, key.MAC, state.InterfaceIndex});
    std::ranges::sort(rows, {}, [](const TSighting& row) { return std::tie(row.InterfaceIndex, row.IP, row.MAC); });
    return rows;
}

}  // namespace brellion::listen
