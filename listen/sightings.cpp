#include "sightings.h"

#include <algorithm>

namespace brellion::listen {

template <class TRecord, std::size_t PerMAC>
auto TPairTable<TRecord, PerMAC>::Merge(const TRecord& sighting, TClock::time_point now) -> TMerge
{
    const TKey key{sighting.IP, sighting.MAC};
    if (const auto found = pairs_.find(key); found != pairs_.end())
        return Refresh(key, found->second, sighting.InterfaceIndex, now);
    // A sender already listed takes no new room; only new ones are rationed.
    auto held = held_.find(sighting.MAC);
    if (held == held_.end()) {
        if (!gate_->Admit(sighting.MAC, pairs_.size(), now))
            return {EChange::Ignored};
        held = held_.try_emplace(sighting.MAC).first;
    } else if (held->second.All().size() >= PerMAC || pairs_.size() >= gate_->Figures().MaxPairs) {
        DropOldest(held->second, sighting.MAC);
    }
    held->second.Add(sighting.IP);
    pairs_.try_emplace(key, TState{sighting.InterfaceIndex, now, now});
    nextExpiry_ = std::min(nextExpiry_, now + Lifetime);
    ordered_.insert(Row(key, sighting.InterfaceIndex));
    return {EChange::Added};
}

template <class TRecord, std::size_t PerMAC>
auto TPairTable<TRecord, PerMAC>::Refresh(const TKey& key, TState& state, int interfaceIndex, TClock::time_point now)
    -> TMerge
{
    state.LastSeen = now;
    const bool seen = now - state.LastTold > seenInterval_;
    if (seen)
        state.LastTold = now;
    if (state.InterfaceIndex == interfaceIndex)
        return {EChange::Refreshed, seen};
    ordered_.erase(Row(key, state.InterfaceIndex));
    state.InterfaceIndex = interfaceIndex;
    ordered_.insert(Row(key, state.InterfaceIndex));
    return {EChange::Moved, seen};
}

template <class TRecord, std::size_t PerMAC>
void TPairTable<TRecord, PerMAC>::DropOldest(THeld& held, const THardwareAddress& mac)
{
    auto oldest = pairs_.end();
    for (const TAddress& ip : held.All()) {
        const auto pair = pairs_.find(TKey{ip, mac});
        if (oldest == pairs_.end() || pair->second.LastSeen < oldest->second.LastSeen)
            oldest = pair;
    }
    ordered_.erase(Row(oldest->first, oldest->second.InterfaceIndex));
    held.Remove(oldest->first.IP);
    pairs_.erase(oldest);
}

template <class TRecord, std::size_t PerMAC>
bool TPairTable<TRecord, PerMAC>::Admit(const THardwareAddress& mac, TClock::time_point now)
{
    return held_.contains(mac) || gate_->Admit(mac, pairs_.size(), now);
}

template <class TRecord, std::size_t PerMAC>
bool TPairTable<TRecord, PerMAC>::Expire(TClock::time_point now)
{
    if (now < nextExpiry_)
        return false;
    nextExpiry_ = TClock::time_point::max();
    return std::erase_if(pairs_, [this, now](const auto& pair) {
               if (now - pair.second.LastSeen < Lifetime) {
                   nextExpiry_ = std::min(nextExpiry_, pair.second.LastSeen + Lifetime);
                   return false;
               }
               ordered_.erase(Row(pair.first, pair.second.InterfaceIndex));
               if (const auto held = held_.find(pair.first.MAC); held->second.Remove(pair.first.IP))
                   held_.erase(held);
               return true;
           }) > 0;
}

template <class TRecord, std::size_t PerMAC>
std::vector<TRecord> TPairTable<TRecord, PerMAC>::Sorted() const
{
    std::vector<TRecord> rows;
    rows.reserve(ordered_.size());
    for (const auto& [interfaceIndex, ip, mac] : ordered_)
        rows.push_back({ip, mac, interfaceIndex});
    return rows;
}

template class TPairTable<TSighting, 1>;
template class TPairTable<TNeighbourSighting, 64>;

}  // namespace brellion::listen
