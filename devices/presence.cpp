#include "presence.h"

#include <algorithm>
#include <utility>

namespace brellion {

namespace {

bool Present(EPresenceState state)
{
    return state == EPresenceState::Here || state == EPresenceState::Quiet;
}

}  // namespace

EPresenceState TPresence::StateAt(TUnixTime lastSeen, TUnixTime now, int awayMinutes)
{
    if (lastSeen <= 0)
        return EPresenceState::Unknown;
    const TUnixTime silent = now - lastSeen;
    // The away time is the owner's word, even when it is shorter than the here time.
    if (awayMinutes > 0 && silent > TUnixTime{awayMinutes} * 60)
        return EPresenceState::Gone;
    return silent <= HereSeconds ? EPresenceState::Here : EPresenceState::Quiet;
}

void TPresence::Load(const std::vector<TStoredDevice>& devices, const std::vector<TStoredSighting>& sightings,
                     const std::vector<TPresenceInterval>& latestIntervals)
{
    devices_.clear();
    index_.clear();
    unflushed_.clear();
    devices_.reserve(devices.size());
    index_.reserve(devices.size());
    for (const TStoredDevice& stored : devices) {
        TDevice& device = DeviceOf(stored.MAC);
        device.Away = stored.AwayMinutes.value_or(-1);
        device.Tell = stored.TellPresence;
        device.State = stored.State;
    }
    for (const TStoredSighting& sighting : sightings) {
        TDevice& device = DeviceOf(sighting.MAC);
        const auto seen = static_cast<std::uint32_t>(std::clamp<TUnixTime>(sighting.LastSeen, 0, UINT32_MAX));
        const std::uint32_t heard = sighting.Source == ESightingSource::Listener ? seen : 0;
        device.IPs.push_back({sighting.IP, seen, heard, sighting.Source, false});
        device.LastSeen = std::max<TUnixTime>(device.LastSeen, seen);
    }
    for (const TPresenceInterval& interval : latestIntervals) {
        TDevice& device = DeviceOf(interval.MAC);
        if (Present(device.State))
            device.IntervalStart = interval.Start;
    }
    hereCount_ = static_cast<std::size_t>(std::ranges::count(devices_, EPresenceState::Here, &TDevice::State));
    settled_ = false;
}

TPresence::TDevice& TPresence::DeviceOf(std::uint64_t mac)
{
    const auto [where, added] = index_.try_emplace(mac, static_cast<std::uint32_t>(devices_.size()));
    if (added) {
        devices_.emplace_back();
        devices_.back().MAC = mac;
    }
    return devices_[where->second];
}

const TPresence::TDevice* TPresence::Find(std::uint64_t mac) const
{
    const auto where = index_.find(mac);
    return where == index_.end() ? nullptr : &devices_[where->second];
}

void TPresence::MarkUnflushed(std::size_t index)
{
    if (!std::exchange(devices_[index].Unflushed, true))
        unflushed_.push_back(static_cast<std::uint32_t>(index));
}

void TPresence::See(std::uint64_t mac, std::uint32_t ip, TUnixTime when, ESightingSource source)
{
    if (when <= 0 || when > TUnixTime{UINT32_MAX})
        return;
    const auto seen = static_cast<std::uint32_t>(when);
    TDevice& device = DeviceOf(mac);
    const std::uint32_t heard = source == ESightingSource::Listener ? seen : 0;
    const auto entry = std::ranges::find(device.IPs, ip, &TIPSeen::IP);
    if (entry == device.IPs.end()) {
        device.IPs.push_back({ip, seen, heard, source, true});
    } else {
        entry->Heard = std::max(entry->Heard, heard);
        if (seen <= entry->LastSeen)
            return;
        entry->LastSeen = seen;
        entry->Source = source;
        entry->Unflushed = true;
    }
    device.LastSeen = std::max(device.LastSeen, when);
    MarkUnflushed(index_.at(mac));
}

std::vector<TPresenceNews> TPresence::Settle(TUnixTime now, TStoreBatch& batch)
{
    std::vector<TPresenceNews> news;
    for (TDevice& device : devices_) {
        const EPresenceState state = StateAt(device.LastSeen, now, device.Away < 0 ? defaultAway_ : device.Away);
        if (state == device.State)
            continue;
        const EPresenceState old = std::exchange(device.State, state);
        if (state == EPresenceState::Here)
            ++hereCount_;
        else if (old == EPresenceState::Here)
            --hereCount_;
        batch.States.emplace_back(device.MAC, state);
        // The store's times must tell the same state, as `brellion --devices` decides from them.
        TakeSightings(device, batch);
        if (Present(state) && !Present(old)) {
            device.IntervalStart = device.LastSeen;
            batch.Intervals.push_back({device.MAC, device.IntervalStart, device.LastSeen});
            if (old == EPresenceState::Gone) {
                batch.Events.push_back({now, EEventKind::Back, device.MAC, {}, {}});
                if (device.Tell)
                    news.push_back({device.MAC, false, device.LastSeen});
            }
        } else if (state == EPresenceState::Gone && Present(old)) {
            if (device.IntervalStart != 0)
                batch.Intervals.push_back({device.MAC, device.IntervalStart, device.LastSeen});
            device.IntervalStart = 0;
            batch.Events.push_back({now, EEventKind::Gone, device.MAC, {}, {}});
            if (device.Tell && settled_)
                news.push_back({device.MAC, true, device.LastSeen});
        }
    }
    settled_ = true;
    return news;
}

void TPresence::TakeSightings(TDevice& device, TStoreBatch& batch)
{
    for (TIPSeen& ip : device.IPs)
        if (std::exchange(ip.Unflushed, false))
            batch.Sightings.push_back({device.MAC, ip.IP, ip.LastSeen, ip.Source});
}

bool TPresence::Flush(TUnixTime now, TStoreBatch& batch, bool force)
{
    if (lastFlush_ == 0)
        lastFlush_ = now;
    if (unflushed_.empty() || (!force && now - lastFlush_ < PresenceFlushSeconds))
        return false;
    for (const std::uint32_t index : unflushed_) {
        TDevice& device = devices_[index];
        device.Unflushed = false;
        TakeSightings(device, batch);
        if (device.IntervalStart != 0)
            batch.Intervals.push_back({device.MAC, device.IntervalStart, device.LastSeen});
    }
    unflushed_.clear();
    lastFlush_ = now;
    return true;
}

EPresenceState TPresence::State(std::uint64_t mac) const
{
    const TDevice* device = Find(mac);
    return device == nullptr ? EPresenceState::Unknown : device->State;
}

TUnixTime TPresence::LastSeen(std::uint64_t mac) const
{
    const TDevice* device = Find(mac);
    return device == nullptr ? 0 : device->LastSeen;
}

TUnixTime TPresence::LastSeen(std::uint64_t mac, std::uint32_t ip) const
{
    const TDevice* device = Find(mac);
    if (device == nullptr)
        return 0;
    const auto entry = std::ranges::find(device->IPs, ip, &TIPSeen::IP);
    return entry == device->IPs.end() ? 0 : entry->LastSeen;
}

TUnixTime TPresence::HeardByListener(std::uint64_t mac, std::uint32_t ip) const
{
    const TDevice* device = Find(mac);
    if (device == nullptr)
        return 0;
    const auto entry = std::ranges::find(device->IPs, ip, &TIPSeen::IP);
    return entry == device->IPs.end() ? 0 : entry->Heard;
}

std::optional<int> TPresence::AwayMinutes(std::uint64_t mac) const
{
    const TDevice* device = Find(mac);
    if (device == nullptr || device->Away < 0)
        return std::nullopt;
    return device->Away;
}

bool TPresence::TellPresence(std::uint64_t mac) const
{
    const TDevice* device = Find(mac);
    return device != nullptr && device->Tell;
}

void TPresence::SetWish(std::uint64_t mac, std::optional<int> awayMinutes, bool tellPresence)
{
    TDevice& device = DeviceOf(mac);
    device.Away = awayMinutes.value_or(-1);
    device.Tell = tellPresence;
}

}  // namespace brellion
