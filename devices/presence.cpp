#include "presence.h"

#include <algorithm>
#include <utility>

namespace brellion {

namespace {

// An unknown device counts as absent, so its first sighting opens an interval just as a return
// does.
bool Present(EPresenceState state)
{
    return state == EPresenceState::Here || state == EPresenceState::Quiet;
}

}  // namespace

EPresenceState TPresence::StateAt(TUnixTime lastSeen, TUnixTime now, int awayMinutes)
{
    if (lastSeen <= 0)
        return EPresenceState::Unknown;
    // With 60 away minutes, 300 seconds of silence is still here, 301 to 3600 is quiet and 3601 is
    // gone. With 3 away minutes, 200 seconds is already gone. Zero away minutes means the device
    // is never gone, only quiet. A last-seen time ahead of now gives a negative silence, which is
    // here.
    const TUnixTime silent = now - lastSeen;
    // The away time is the owner's word, even when it is shorter than the here time.
    if (awayMinutes > 0 && silent > TUnixTime{awayMinutes} * 60)
        return EPresenceState::Gone;
    return silent <= HereSeconds ? EPresenceState::Here : EPresenceState::Quiet;
}

void TPresence::Load(const std::vector<TStoredDevice>& devices, const std::vector<TStoredSighting>& sightings,
                     const std::vector<TPresenceInterval>& latestIntervals)
{
    BeginLoad(devices.size());
    LoadDevices(devices);
    LoadSightings(sightings);
    LoadIntervals(latestIntervals);
    EndLoad();
}

void TPresence::BeginLoad(std::size_t devices)
{
    devices_.clear();
    index_.Clear();
    unflushed_.clear();
    devices_.reserve(devices);
    index_.Reserve(devices);
}

void TPresence::LoadDevices(std::span<const TStoredDevice> devices)
{
    for (const TStoredDevice& stored : devices) {
        TDevice& device = DeviceOf(stored.MAC);
        device.Away = stored.AwayMinutes.value_or(-1);
        device.Tell = stored.TellPresence;
        device.State = stored.State;
    }
}

void TPresence::LoadSightings(std::span<const TStoredSighting> sightings)
{
    // The store gives a device's sightings together, so each list is made at its size with one
    // lookup of the device.
    for (auto run = sightings.begin(); run != sightings.end();) {
        const auto end =
            std::find_if(run, sightings.end(), [mac = run->MAC](const TStoredSighting& s) { return s.MAC != mac; });
        TDevice& device = DeviceOf(run->MAC);
        if (device.IPs.empty())
            device.IPs.reserve(static_cast<std::size_t>(end - run));
        for (; run != end; ++run) {
            const auto seen = static_cast<std::uint32_t>(std::clamp<TUnixTime>(run->LastSeen, 0, UINT32_MAX));
            const std::uint32_t heard = run->Source == ESightingSource::Listener ? seen : 0;
            device.IPs.push_back({run->IP, seen, heard, run->Source, false});
            device.LastSeen = std::max<TUnixTime>(device.LastSeen, seen);
        }
    }
}

void TPresence::LoadIntervals(std::span<const TPresenceInterval> latestIntervals)
{
    for (const TPresenceInterval& interval : latestIntervals) {
        TDevice& device = DeviceOf(interval.MAC);
        if (Present(device.State))
            device.IntervalStart = interval.Start;
    }
}

void TPresence::EndLoad()
{
    hereCount_ = static_cast<std::size_t>(std::ranges::count(devices_, EPresenceState::Here, &TDevice::State));
    settled_ = false;
}

// Adds the device when it is new. That can move the whole vector, so a reference from an earlier
// call must not be used after another one.
TPresence::TDevice& TPresence::DeviceOf(std::uint64_t mac)
{
    const auto macAt = [this](std::uint32_t i) { return devices_[i].MAC; };
    if (const std::uint32_t found = index_.Find(mac, macAt); found != TDeviceIndex::Missing)
        return devices_[found];
    index_.Add(mac, static_cast<std::uint32_t>(devices_.size()));
    devices_.emplace_back().MAC = mac;
    return devices_.back();
}

const TPresence::TDevice* TPresence::Find(std::uint64_t mac) const
{
    const std::uint32_t found = index_.Find(mac, [this](std::uint32_t i) { return devices_[i].MAC; });
    return found == TDeviceIndex::Missing ? nullptr : &devices_[found];
}

// The device must be an element of devices_, since its position comes from its address. The flag
// keeps it in the list once however often it is seen, and positions stay right when the vector
// grows.
void TPresence::MarkUnflushed(TDevice& device)
{
    if (!std::exchange(device.Unflushed, true))
        unflushed_.push_back(static_cast<std::uint32_t>(&device - devices_.data()));
}

void TPresence::See(std::uint64_t mac, std::uint32_t ip, TUnixTime when, ESightingSource source)
{
    // The check comes before DeviceOf, so that a time that does not fit creates no device.
    if (when <= 0 || when > TUnixTime{UINT32_MAX})
        return;
    SeeAt(DeviceOf(mac), ip, when, source);
}

void TPresence::SeeDevice(std::uint64_t mac, TUnixTime when)
{
    if (when <= 0 || when > TUnixTime{UINT32_MAX})
        return;
    TDevice& device = DeviceOf(mac);
    if (when <= device.LastSeen)
        return;
    // No IPv4 entry is made, so the mark serves only to have Flush write the open interval with
    // its later end.
    device.LastSeen = when;
    MarkUnflushed(device);
}

void TPresence::SeeListed(std::span<const TAddressPair> pairs, TUnixTime when, TUnixTime heardSince)
{
    if (when <= 0 || when > TUnixTime{UINT32_MAX})
        return;
    // A listing names much the same devices in much the same order check after check, and the
    // devices are kept in that order: each pair's device is looked for first right after the last
    // one's, so that a large listing reads them front to back rather than all over memory.
    std::size_t next = 0;
    std::size_t strays = 0;
    for (const TAddressPair& pair : pairs) {
        TDevice* device = next < devices_.size() && devices_[next].MAC == pair.MAC ? &devices_[next] : nullptr;
        if (device == nullptr) {
            device = &DeviceOf(pair.MAC);
            ++strays;
        }
        // After a stray the guess resumes behind it: with devices A, B, C, D and a listing of A,
        // C, D, only C needs a lookup. A position is kept, not a pointer, because DeviceOf may
        // grow the vector.
        next = static_cast<std::size_t>(device - devices_.data()) + 1;
        const auto entry = std::ranges::find(device->IPs, pair.IP, &TIPSeen::IP);
        if (entry == device->IPs.end() || entry->Heard < heardSince)
            SeeAt(*device, pair.IP, when, ESightingSource::Listing);
    }
    // For 1024 pairs it takes 129 strays to reorder. This waits for the end of the loop, which
    // relies on positions staying put.
    if (pairs.size() >= ReorderedListing && strays > pairs.size() / 8)
        Reorder(pairs);
}

// Devices A, B, C and a listing of C, A give the order 2, 0, 1 and the moves 1, 2, 0. References
// and positions held from before are wrong afterwards, so the index is rebuilt and the unflushed
// list translated.
void TPresence::Reorder(std::span<const TAddressPair> pairs)
{
    std::vector<std::uint32_t> order;
    order.reserve(devices_.size());
    std::vector<bool> taken(devices_.size());
    for (const TAddressPair& pair : pairs)
        if (const TDevice* device = Find(pair.MAC); device != nullptr) {
            const auto at = static_cast<std::uint32_t>(device - devices_.data());
            // A device listed at several addresses takes its place at the first of them and is
            // copied once.
            if (!taken[at]) {
                taken[at] = true;
                order.push_back(at);
            }
        }
    // Devices the listing left out follow in their old relative order, so none is lost.
    for (std::uint32_t at = 0; at < devices_.size(); ++at)
        if (!taken[at])
            order.push_back(at);
    // The IP lists are copied in the new order, so that they follow one another in memory too.
    std::vector<TDevice> reordered;
    reordered.reserve(devices_.size());
    std::vector<std::uint32_t> moved(devices_.size());
    for (const std::uint32_t at : order) {
        moved[at] = static_cast<std::uint32_t>(reordered.size());
        reordered.push_back(devices_[at]);
    }
    devices_ = std::move(reordered);
    index_.Clear();
    index_.Reserve(devices_.size());
    for (std::uint32_t at = 0; at < devices_.size(); ++at)
        index_.Add(devices_[at].MAC, at);
    // Without this Flush would write other devices' times and leave the marked ones flagged but
    // unlisted.
    for (std::uint32_t& at : unflushed_)
        at = moved[at];
}

void TPresence::SeeAt(TDevice& device, std::uint32_t ip, TUnixTime when, ESightingSource source)
{
    const auto seen = static_cast<std::uint32_t>(when);
    const std::uint32_t heard = source == ESightingSource::Listener ? seen : 0;
    const auto entry = std::ranges::find(device.IPs, ip, &TIPSeen::IP);
    if (entry == device.IPs.end()) {
        device.IPs.push_back({ip, seen, heard, source, true});
    } else {
        // This comes before the early return so that a late report still counts: a listener time
        // of 990 after a listing at 1000 sets Heard to 990, while the last seen and its source
        // stay. A listing passes 0 and so changes nothing here.
        entry->Heard = std::max(entry->Heard, heard);
        if (seen <= entry->LastSeen)
            return;
        entry->LastSeen = seen;
        entry->Source = source;
        entry->Unflushed = true;
    }
    // The device may have been seen later at another address, so its own time must not fall back
    // to this one's.
    device.LastSeen = std::max(device.LastSeen, when);
    MarkUnflushed(device);
}

std::vector<TPresenceNews> TPresence::Settle(TUnixTime now, TStoreBatch& batch)
{
    std::vector<TPresenceNews> news;
    for (TDevice& device : devices_) {
        // A negative away time takes the default at each settle, so a changed default applies to
        // those devices from the next one.
        const EPresenceState state = StateAt(device.LastSeen, now, device.Away < 0 ? defaultAway_ : device.Away);
        if (state == device.State)
            continue;
        const EPresenceState old = std::exchange(device.State, state);
        if (state == EPresenceState::Here)
            ++hereCount_;
        else if (old == EPresenceState::Here)
            --hereCount_;
        // A device whose state stays the same is skipped above, and its new times wait for Flush.
        batch.States.emplace_back(device.MAC, state);
        // The store's times must tell the same state, as `brellion --devices` decides from them.
        TakeSightings(device, batch);
        // Going between here and quiet continues the same interval. A new one starts and ends at
        // the last sighting, and grows as later ones are written.
        if (Present(state) && !Present(old)) {
            device.IntervalStart = device.LastSeen;
            batch.Intervals.push_back({device.MAC, device.IntervalStart, device.LastSeen});
            // A device that was unknown gets an interval but no event, since it never left.
            if (old == EPresenceState::Gone) {
                batch.Events.push_back({now, EEventKind::Back, device.MAC, {}, {}});
                if (device.Tell)
                    news.push_back({device.MAC, false, device.LastSeen});
            }
        } else if (state == EPresenceState::Gone && Present(old)) {
            // A device loaded as present without an interval has no start to write. The interval
            // ends at the last sighting, while the event below bears the time the absence was
            // noticed.
            if (device.IntervalStart != 0)
                batch.Intervals.push_back({device.MAC, device.IntervalStart, device.LastSeen});
            device.IntervalStart = 0;
            batch.Events.push_back({now, EEventKind::Gone, device.MAC, {}, {}});
            // The event above is written even at the first settle; only the news is held back.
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
    batch.Checkpoint = true;
    return true;
}

// Gives the state of the last settle or load, so a device just seen for the first time is still
// unknown.
EPresenceState TPresence::State(std::uint64_t mac) const
{
    const TDevice* device = Find(mac);
    return device == nullptr ? EPresenceState::Unknown : device->State;
}

std::vector<std::pair<std::uint64_t, EPresenceState>> TPresence::States() const
{
    std::vector<std::pair<std::uint64_t, EPresenceState>> states;
    states.reserve(devices_.size());
    for (const TDevice& device : devices_)
        states.emplace_back(device.MAC, device.State);
    return states;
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

// An unknown device is added, and stays unknown until it is seen. Nothing is marked for the store
// here, and a new away time shows in the state only at the next Settle.
void TPresence::SetWish(std::uint64_t mac, std::optional<int> awayMinutes, bool tellPresence)
{
    TDevice& device = DeviceOf(mac);
    device.Away = awayMinutes.value_or(-1);
    device.Tell = tellPresence;
}

}  // namespace brellion
