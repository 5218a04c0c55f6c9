#include "sightings.h"

#include <algorithm>

namespace brellion::listen {

template <class TRecord, std::size_t PerMAC>
auto TPairTable<TRecord, PerMAC>::Find(const TAddress& ip, const THardwareAddress& mac) const -> TFound
{
    TFound found;
    pairs_.ForEachOf(mac, [&](std::size_t position) {
        ++found.Held;
        if (pairs_.At(position).IP == ip)
            found.Position = position;
    });
    return found;
}

template <class TRecord, std::size_t PerMAC>
auto TPairTable<TRecord, PerMAC>::Merge(const TRecord& sighting, TClock::time_point now) -> TMerge
{
    const TFound found = Find(sighting.IP, sighting.MAC);
    if (found.Position != TPairStore<TEntry>::None)
        return Refresh(pairs_.At(found.Position), sighting.InterfaceIndex, now);
    // A sender already listed takes no new room; only new ones are rationed.
    if (found.Held == 0) {
        if (!gate_->Admit(sighting.MAC, pairs_.Count(), now))
            return {EChange::Ignored};
    } else if (found.Held >= PerMAC || pairs_.Count() >= gate_->Figures().MaxPairs) {
        DropOldest(sighting.MAC);
    }
    const TEntry& added = pairs_.At(pairs_.Add({.LastSeen = now,
                                                .LastTold = now,
                                                .IP = sighting.IP,
                                                .InterfaceIndex = sighting.InterfaceIndex,
                                                .MAC = sighting.MAC}));
    nextExpiry_ = std::min(nextExpiry_, now + Lifetime);
    ordered_.insert(Row(added));
    return {EChange::Added};
}

template <class TRecord, std::size_t PerMAC>
auto TPairTable<TRecord, PerMAC>::Refresh(TEntry& entry, int interfaceIndex, TClock::time_point now) -> TMerge
{
    entry.LastSeen = now;
    const bool seen = now - entry.LastTold > seenInterval_;
    if (seen)
        entry.LastTold = now;
    if (entry.InterfaceIndex == interfaceIndex)
        return {EChange::Refreshed, seen};
    ordered_.erase(Row(entry));
    entry.InterfaceIndex = interfaceIndex;
    ordered_.insert(Row(entry));
    return {EChange::Moved, seen};
}

template <class TRecord, std::size_t PerMAC>
void TPairTable<TRecord, PerMAC>::DropOldest(const THardwareAddress& mac)
{
    std::size_t oldest = TPairStore<TEntry>::None;
    pairs_.ForEachOf(mac, [&](std::size_t position) {
        if (oldest == TPairStore<TEntry>::None || pairs_.At(position).LastSeen < pairs_.At(oldest).LastSeen)
            oldest = position;
    });
    Remove(oldest);
}

template <class TRecord, std::size_t PerMAC>
void TPairTable<TRecord, PerMAC>::Remove(std::size_t position)
{
    ordered_.erase(Row(pairs_.At(position)));
    pairs_.Remove(position);
}

template <class TRecord, std::size_t PerMAC>
bool TPairTable<TRecord, PerMAC>::Admit(const THardwareAddress& mac, TClock::time_point now)
{
    return Find({}, mac).Held > 0 || gate_->Admit(mac, pairs_.Count(), now);
}

template <class TRecord, std::size_t PerMAC>
bool TPairTable<TRecord, PerMAC>::Expire(TClock::time_point now)
{
    if (now < nextExpiry_)
        return false;
    nextExpiry_ = TClock::time_point::max();
    bool dropped = false;
    // A removed entry's place is taken by the last one, which is looked at next.
    for (std::size_t position = 0; position < pairs_.Count();) {
        const TEntry& entry = pairs_.At(position);
        if (now - entry.LastSeen < Lifetime) {
            nextExpiry_ = std::min(nextExpiry_, entry.LastSeen + Lifetime);
            ++position;
            continue;
        }
        Remove(position);
        dropped = true;
    }
    return dropped;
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

// The member definitions are visible only here, so a table of another kind needs its own line
// here.
template class TPairTable<TSighting, 1>;
template class TPairTable<TNeighbourSighting, 64>;

}  // namespace brellion::listen
