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

bool TSightings::HeardBefore(const THardwareAddress& mac, TClock::time_point now)
{
    constexpr std::size_t Slots = std::size_t(1) << 18;
    if (heardOnce_.empty())
        heardOnce_.resize(Slots);
    std::uint64_t address = 0;
    for (const std::uint8_t octet : mac)
        address = address << 8 | octet;
    const auto second =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
    std::uint64_t& slot = heardOnce_[TKeyHash()(mac) & (Slots - 1)];
    const bool again =
        slot >> 16 == address && ((second - slot) & 0xFFFF) <= static_cast<std::uint64_t>(admission_.Probation.count());
    slot = again ? 0 : address << 16 | (second & 0xFFFF);
    return again;
}

bool TSightings::AdmitNewSender(const THardwareAddress& mac, TClock::time_point now)
{
    if (lastRefill_)
        tokens_ = std::min(admission_.Burst,
                           tokens_ + std::chrono::duration<double>(now - *lastRefill_).count() * admission_.PerSecond);
    lastRefill_ = now;
    const bool flood = lastIgnored_ && now - *lastIgnored_ < admission_.FloodQuiet;
    // Heard before or not, the sender is noted, so that its next frame counts in a flood.
    const bool again = HeardBefore(mac, now);
    if (pairs_.size() < admission_.MaxPairs && tokens_ >= 1 && (!flood || again)) {
        tokens_ -= 1;
        return true;
    }
    ++ignored_;
    lastIgnored_ = now;
    return false;
}

TSightings::TMerge TSightings::Merge(const TSighting& sighting, TClock::time_point now)
{
    // A sender already listed takes no room when it changes its IP; only new ones are rationed.
    const TKey key{sighting.IP, sighting.MAC};
    if (!pairs_.contains(key) && !lastIP_.contains(sighting.MAC) && !AdmitNewSender(sighting.MAC, now))
        return {EChange::Ignored};
    const auto [found, added] = pairs_.try_emplace(key, TState{sighting.InterfaceIndex, now, now});
    if (added) {
        const auto [last, first] = lastIP_.try_emplace(sighting.MAC, sighting.IP);
        if (!first) {
            const auto old = pairs_.find(TKey{last->second, sighting.MAC});
            ordered_.erase(Row(old->first, old->second.InterfaceIndex));
            pairs_.erase(old);
            last->second = sighting.IP;
        }
        ordered_.insert(Row(key, sighting.InterfaceIndex));
        return {EChange::Added};
    }
    TState& state = found->second;
    state.LastSeen = now;
    const bool seen = now - state.LastTold > seenInterval_;
    if (seen)
        state.LastTold = now;
    if (state.InterfaceIndex == sighting.InterfaceIndex)
        return {EChange::Refreshed, seen};
    ordered_.erase(Row(key, state.InterfaceIndex));
    state.InterfaceIndex = sighting.InterfaceIndex;
    ordered_.insert(Row(key, state.InterfaceIndex));
    return {EChange::Moved, seen};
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
