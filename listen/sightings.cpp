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
    const auto [found, added] = pairs_.try_emplace(key, TState{sighting.InterfaceIndex, now});
    if (added) {
        const auto [last, first] = lastIP_.try_emplace(sighting.MAC, sighting.IP);
        if (!first) {
            const auto old = pairs_.find(TKey{last->second, sighting.MAC});
            ordered_.erase(Row(old->first, old->second.InterfaceIndex));
            pairs_.erase(old);
            last->second = sighting.IP;
        }
        ordered_.insert(Row(key, sighting.InterfaceIndex));
        return EChange::Added;
    }
    TState& state = found->second;
    state.LastSeen = now;
    if (state.InterfaceIndex == sighting.InterfaceIndex)
        return EChange::Refreshed;
    ordered_.erase(Row(key, state.InterfaceIndex));
    state.InterfaceIndex = sighting.InterfaceIndex;
    ordered_.insert(Row(key, state.InterfaceIndex));
    return EChange::Moved;
}

bool TSightings::Expire(TClock::time_point now)
{
    const bool dropped = std::erase_if(pairs_, [this, now](const auto& pair) {
                             if (now - pair.second.LastSeen < Lifetime)
                                 return false;
                             ordered_.erase(Row(pair.first, pair.second.InterfaceIndex));
                             return true;
                         }) > 0;
    if (dropped)
        std::erase_if(lastIP_, [this](const auto& last) { return !pairs_.contains(TKey{last.second, last.first}); });
    return dropped;
}

std::vector<TSighting> TSightings::Sorted() const
{
    std::vector<TSighting> rows;
    rows.reserve(ordered_.size());
    for (const auto& [interfaceIndex, ip, mac] : ordered_)
        rows.push_back({ip, mac, interfaceIndex});
    return rows;
}

}  // namespace brellion::listen
