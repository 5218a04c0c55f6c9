/*
 * Keeps which device, by MAC, was seen at which IPv6 address and when, and tells when another
 * device held the same address shortly before. The records of one address form a list, newest
 * LastSeen first; ipIndex_ leads to its head, and Link and Unlink keep the two in step. See and
 * Router change records and mark them, and Flush hands the marked records and the dropped
 * addresses to a batch for the store. Load fills everything from stored rows. DropOne holds each
 * device to MaxPerDevice addresses.
 */
#include "neighbours6.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace brellion {
namespace {

// Records keep their times in 32 bits, so a sighting must fit, and 0 is no time of a sighting.
bool InRange(TUnixTime when)
{
    return when > 0 && when <= TUnixTime{UINT32_MAX};
}

// Stored rows are pinned to the 32-bit range rather than refused, unlike new sightings, which
// InRange turns away.
std::uint32_t Clamped(TUnixTime when)
{
    return static_cast<std::uint32_t>(std::clamp<TUnixTime>(when, 0, UINT32_MAX));
}

// The earliest last-seen time of an owner that still holds the address at when.
std::uint32_t HeldSince(std::uint32_t when)
{
    // The subtraction is unsigned, so a time up to ConflictSeconds gives 0 instead of wrapping
    // round to a huge one.
    return when > TNeighbours6::ConflictSeconds ? when - static_cast<std::uint32_t>(TNeighbours6::ConflictSeconds) : 0;
}

// The first eight octets are the 64-bit network prefix; the rest is the interface identifier.
bool SamePrefix(const TIPv6& a, const TIPv6& b)
{
    return std::equal(a.begin(), a.begin() + 8, b.begin());
}

// What the bound keeps longest: addresses that last, then those from the hardware address.
int Worth(EInterfaceID identifier)
{
    switch (identifier) {
    case EInterfaceID::Temporary:
        return 0;
    case EInterfaceID::Other:
        return 1;
    case EInterfaceID::HardwareDerived:
        return 2;
    }
    // A value outside the enumerators ranks with Other.
    return 1;
}

}  // namespace

void TNeighbours6::Load(std::vector<TStoredAddress6> stored)
{
    records_.clear();
    free_.clear();
    devices_.clear();
    deviceIndex_.Clear();
    ipIndex_.Clear();
    unflushed_.clear();
    dropped_.clear();
    routers_ = 0;
    // The store gives a device's addresses together, so its runs count the devices.
    std::size_t runs = 0;
    // Used only to reserve room: rows of a device that do not stand together make the figure too
    // high and do no other harm.
    for (std::size_t i = 0; i < stored.size(); ++i)
        runs += i == 0 || stored[i].MAC != stored[i - 1].MAC ? 1 : 0;
    records_.reserve(stored.size());
    devices_.reserve(runs);
    deviceIndex_.Reserve(runs);
    ipIndex_.Reserve(stored.size());
    for (const TStoredAddress6& row : stored) {
        if (!ScopeOf(row.IP))
            continue;
        const TDevice* found = Find(row.MAC);
        // The pointer is turned into an index at once, because AddDevice may move the devices to
        // new memory.
        const std::uint32_t at =
            found != nullptr ? static_cast<std::uint32_t>(found - devices_.data()) : AddDevice(row.MAC);
        devices_[at].Router = devices_[at].Router || row.Router;
        if (const std::uint32_t same = RecordOf(devices_[at], row.IP); same != None) {
            // The same address twice, as another program may have written it.
            TRecord& record = records_[same];
            record.FirstSeen = std::min(record.FirstSeen, Clamped(row.FirstSeen));
            record.Router = record.Router || row.Router;
            if (Clamped(row.LastSeen) > record.LastSeen) {
                // The list is ordered by LastSeen, so the record is taken out before its time
                // changes and then put back where the new time belongs.
                Unlink(same);
                record.LastSeen = Clamped(row.LastSeen);
                Link(same);
            }
            continue;
        }
        TRecord record;
        record.IP = row.IP;
        record.Device = at;
        record.FirstSeen = Clamped(row.FirstSeen);
        record.LastSeen = Clamped(row.LastSeen);
        record.Scope = row.Scope;
        record.Identifier = row.Identifier;
        record.Router = row.Router;
        // The record is not marked as unflushed, since its row came from the store.
        AddRecord(at, record);
    }
    for (TDevice& device : devices_) {
        // The bound is applied once all rows are in, so that the least worthy addresses go,
        // whatever order the rows came in. The drops are queued for the next Flush.
        while (device.Records.size() > MaxPerDevice)
            DropOne(device);
        // Counted after the loop, as any row of a device can make it a router and it must count
        // once.
        if (device.Router)
            ++routers_;
    }
}

// Records a sighting and reports what was new about it and who else holds the address. An address
// without a scope or a time out of range changes nothing and gives an empty answer.
TNeighbours6::TSeen TNeighbours6::See(std::uint64_t mac, const TIPv6& ip, TUnixTime when)
{
    TSeen seen;
    const std::optional<EIPv6Scope> scope = ScopeOf(ip);
    if (!scope || !InRange(when))
        return seen;
    const auto time = static_cast<std::uint32_t>(when);
    const TDevice* found = Find(mac);
    std::uint32_t at = found != nullptr ? static_cast<std::uint32_t>(found - devices_.data()) : None;
    const std::uint32_t known = found != nullptr ? RecordOf(*found, ip) : None;
    // Asked before a new record is linked. With known still None, the index would otherwise lead
    // to this device itself and report it as its own conflict.
    seen.ConflictWith = OtherOwner(known, ip, HeldSince(time));
    if (at == None) {
        at = AddDevice(mac);
        seen.NewDevice = true;
    }
    // Looked up again by index, since AddDevice may have moved the devices and left found
    // dangling.
    TDevice& device = devices_[at];
    if (known != None) {
        TRecord& record = records_[known];
        // Sightings may come out of order: an older one only moves FirstSeen back, and one between
        // the two times changes nothing and marks nothing.
        if (time < record.FirstSeen) {
            record.FirstSeen = time;
            MarkUnflushed(record);
        }
        if (time > record.LastSeen) {
            // The newest owner stays first without a move.
            if (record.Newer == None) {
                record.LastSeen = time;
            } else {
                Unlink(known);
                record.LastSeen = time;
                Link(known);
            }
            MarkUnflushed(record);
        }
        return seen;
    }
    TRecord record;
    record.IP = ip;
    record.Device = at;
    record.FirstSeen = time;
    record.LastSeen = time;
    record.Scope = *scope;
    // Decided from what the device has before the bound drops any of it.
    record.Identifier = IdentifierOf(device, mac, ip, time);
    // Room is made before the new record goes in, so the new address is never the one dropped, and
    // AddRecord can use the freed slot.
    if (device.Records.size() >= MaxPerDevice)
        DropOne(device);
    MarkUnflushed(records_[AddRecord(at, record)]);
    seen.NewAddress = true;
    return seen;
}

// Answers the conflict question as See does, but records nothing. An unknown device has no record
// of its own, so the address's newest holder counts as another.
std::optional<std::uint64_t> TNeighbours6::Probe(std::uint64_t mac, const TIPv6& ip, TUnixTime when) const
{
    if (!ScopeOf(ip) || !InRange(when))
        return std::nullopt;
    const TDevice* device = Find(mac);
    return OtherOwner(device != nullptr ? RecordOf(*device, ip) : None, ip,
                      HeldSince(static_cast<std::uint32_t>(when)));
}

// True only when a device turns out to be a router while another one is already known. The first
// router gives false, a second device true, and either of them again false.
bool TNeighbours6::Router(std::uint64_t mac, const TIPv6& ip, TUnixTime when)
{
    if (!ScopeOf(ip) || !InRange(when))
        return false;
    // See has passed the same tests at this point, so it leaves both the device and the record in
    // place, and the two lookups below cannot come back empty.
    See(mac, ip, when);
    TDevice& device = *Find(mac);
    TRecord& record = records_[RecordOf(device, ip)];
    if (!record.Router) {
        record.Router = true;
        MarkUnflushed(record);
    }
    // The flag belongs to the device and outlasts the record, so a router whose address was
    // dropped is not counted twice.
    if (std::exchange(device.Router, true))
        return false;
    return routers_++ > 0;
}

std::vector<TStoredAddress6> TNeighbours6::Of(std::uint64_t mac) const
{
    std::vector<TStoredAddress6> addresses;
    const TDevice* device = Find(mac);
    if (device == nullptr)
        return addresses;
    addresses.reserve(device->Records.size());
    for (const std::uint32_t record : device->Records)
        addresses.push_back(Stored(records_[record]));
    // Swapping a and b in the first place only sorts LastSeen downwards and breaks ties by
    // ascending address.
    std::ranges::sort(addresses, [](const TStoredAddress6& a, const TStoredAddress6& b) {
        return std::tie(b.LastSeen, a.IP) < std::tie(a.LastSeen, b.IP);
    });
    return addresses;
}

bool TNeighbours6::Knows(std::uint64_t mac) const
{
    return Find(mac) != nullptr;
}

std::vector<std::uint64_t> TNeighbours6::Devices() const
{
    std::vector<std::uint64_t> macs;
    macs.reserve(devices_.size());
    for (const TDevice& device : devices_)
        macs.push_back(device.MAC);
    // The devices stand in the order they were added, so the copy is sorted to give the caller a
    // steady order.
    std::ranges::sort(macs);
    return macs;
}

// Appends what changed since the last call and clears the marks on the way. From then on only the
// batch tells that these rows need writing, so it must not be thrown away.
void TNeighbours6::Flush(TStoreBatch& batch)
{
    // Rows the batch already holds are left out of the sort below.
    const std::size_t first = batch.Addresses6.size();
    for (const std::uint32_t at : unflushed_) {
        TDevice& device = devices_[at];
        device.Unflushed = false;
        // A record dropped after it was marked is no longer in this list, so it is not written.
        for (const std::uint32_t record : device.Records)
            if (std::exchange(records_[record].Unflushed, false))
                batch.Addresses6.push_back(Stored(records_[record]));
    }
    unflushed_.clear();
    // In the table's order, which keeps the store's writes close together.
    std::sort(batch.Addresses6.begin() + static_cast<std::ptrdiff_t>(first), batch.Addresses6.end(),
              [](const TStoredAddress6& a, const TStoredAddress6& b) {
                  return std::tie(a.MAC, a.IP) < std::tie(b.MAC, b.IP);
              });
    batch.DroppedAddresses6.insert(batch.DroppedAddresses6.end(), dropped_.begin(), dropped_.end());
    dropped_.clear();
}

// The pointer holds only until AddDevice is called, which may move the devices.
TNeighbours6::TDevice* TNeighbours6::Find(std::uint64_t mac)
{
    const std::uint32_t at = deviceIndex_.Find(mac, [this](std::uint32_t i) { return devices_[i].MAC; });
    return at == TDeviceIndex::Missing ? nullptr : &devices_[at];
}

const TNeighbours6::TDevice* TNeighbours6::Find(std::uint64_t mac) const
{
    const std::uint32_t at = deviceIndex_.Find(mac, [this](std::uint32_t i) { return devices_[i].MAC; });
    return at == TDeviceIndex::Missing ? nullptr : &devices_[at];
}

// The MAC must not be in the index yet. Devices are not removed one by one, so an index stays
// valid until the next Load.
std::uint32_t TNeighbours6::AddDevice(std::uint64_t mac)
{
    const auto at = static_cast<std::uint32_t>(devices_.size());
    deviceIndex_.Add(mac, at);
    devices_.emplace_back().MAC = mac;
    return at;
}

std::uint32_t TNeighbours6::RecordOf(const TDevice& device, const TIPv6& ip) const
{
    for (const std::uint32_t record : device.Records)
        if (records_[record].IP == ip)
            return record;
    return None;
}

std::optional<std::uint64_t> TNeighbours6::OtherOwner(std::uint32_t own, const TIPv6& ip, std::uint32_t since) const
{
    // The list is newest first: the newest other record is its first, unless that is the device's
    // own, whose links then lead to it without a look in the index.
    std::uint32_t other = None;
    if (own == None) {
        other = ipIndex_.Find(ip, [this](std::uint32_t i) -> const TIPv6& { return records_[i].IP; });
    } else if (records_[own].Newer == None) {
        other = records_[own].Older;
    } else {
        // The own record is not the head here, so the walk towards newer ones ends at another
        // device's record.
        other = records_[own].Newer;
        while (records_[other].Newer != None)
            other = records_[other].Newer;
    }
    // The newest other record decides alone: when it is too old, those behind it are older still
    // or of the same age.
    if (other == None || records_[other].LastSeen < since)
        return std::nullopt;
    return devices_[records_[other].Device].MAC;
}

// Judges a new address by the device's earlier ones, which keep the kind they have. The first
// address in a prefix is Other, and a second one within TemporaryWindow is Temporary.
EInterfaceID TNeighbours6::IdentifierOf(const TDevice& device, std::uint64_t mac, const TIPv6& ip,
                                        std::uint32_t when) const
{
    if (DerivedFromHardware(ip, mac))
        return EInterfaceID::HardwareDerived;
    // A device that took another address of its own in this prefix a short while ago keeps changing them.
    for (const std::uint32_t at : device.Records) {
        const TRecord& record = records_[at];
        // A hardware-derived address is no sign of change and does not count. Testing FirstSeen
        // against when first keeps the unsigned difference from wrapping for a sighting that comes
        // late.
        if (record.Identifier != EInterfaceID::HardwareDerived && SamePrefix(record.IP, ip) &&
            record.FirstSeen <= when && when - record.FirstSeen <= TemporaryWindow)
            return EInterfaceID::Temporary;
    }
    return EInterfaceID::Other;
}

// Reuses a freed slot if there is one, so the indexes held in lists stay valid. Otherwise records_
// may move, and references into it must not be kept across the call.
std::uint32_t TNeighbours6::AddRecord(std::uint32_t device, const TRecord& record)
{
    std::uint32_t at = 0;
    if (free_.empty()) {
        at = static_cast<std::uint32_t>(records_.size());
        records_.push_back(record);
    } else {
        at = free_.back();
        free_.pop_back();
        records_[at] = record;
    }
    devices_[device].Records.push_back(at);
    Link(at);
    return at;
}

void TNeighbours6::DropOne(TDevice& device)
{
    // Worth comes before age: a Temporary address seen at 500 goes before an Other one seen at
    // 100. The address as last key makes the choice definite. The device must have at least one
    // record.
    const auto least = std::ranges::min_element(device.Records, [this](std::uint32_t a, std::uint32_t b) {
        const TRecord& x = records_[a];
        const TRecord& y = records_[b];
        return std::tuple(Worth(x.Identifier), x.LastSeen, x.FirstSeen, x.IP) <
               std::tuple(Worth(y.Identifier), y.LastSeen, y.FirstSeen, y.IP);
    });
    const std::uint32_t at = *least;
    *least = device.Records.back();
    device.Records.pop_back();
    dropped_.emplace_back(device.MAC, records_[at].IP);
    // Unlink finds the list by the record's address, so the record can be emptied only afterwards.
    Unlink(at);
    records_[at] = {};
    free_.push_back(at);
}

// Puts a record that is in no list into its address's list by LastSeen. With 300 and 100 there,
// 200 goes between them. Among equal times the one linked last stands first.
void TNeighbours6::Link(std::uint32_t at)
{
    TRecord& record = records_[at];
    const auto ipAt = [this](std::uint32_t i) -> const TIPv6& { return records_[i].IP; };
    const std::uint32_t newest = ipIndex_.Find(record.IP, ipAt);
    if (newest == TIPv6Index::Missing) {
        record.Newer = record.Older = None;
        ipIndex_.Add(record.IP, at);
        return;
    }
    if (records_[newest].LastSeen <= record.LastSeen) {
        record.Newer = None;
        record.Older = newest;
        records_[newest].Newer = at;
        // The index must lead to the head of the list, so a new head takes over the entry.
        ipIndex_.Replace(record.IP, at, ipAt);
        return;
    }
    std::uint32_t before = newest;
    while (records_[before].Older != None && records_[records_[before].Older].LastSeen > record.LastSeen)
        before = records_[before].Older;
    record.Newer = before;
    record.Older = records_[before].Older;
    if (record.Older != None)
        records_[record.Older].Newer = at;
    records_[before].Older = at;
}

void TNeighbours6::Unlink(std::uint32_t at)
{
    TRecord& record = records_[at];
    const auto ipAt = [this](std::uint32_t i) -> const TIPv6& { return records_[i].IP; };
    // A record with a newer neighbour is not the head, and the index stays as it is. For the head,
    // the next older record takes over the entry, or the entry goes when there is none.
    if (record.Newer != None)
        records_[record.Newer].Older = record.Older;
    else if (record.Older != None)
        ipIndex_.Replace(record.IP, record.Older, ipAt);
    else
        ipIndex_.Remove(record.IP, ipAt);
    if (record.Older != None)
        records_[record.Older].Newer = record.Newer;
    record.Newer = record.Older = None;
}

void TNeighbours6::MarkUnflushed(TRecord& record)
{
    record.Unflushed = true;
    // The device's own flag puts it in unflushed_ once, however many of its records change before
    // the next Flush.
    if (!std::exchange(devices_[record.Device].Unflushed, true))
        unflushed_.push_back(record.Device);
}

// Puts the MAC in place of the device's index, which means nothing outside this object.
TStoredAddress6 TNeighbours6::Stored(const TRecord& record) const
{
    return {devices_[record.Device].MAC, record.IP,    record.FirstSeen, record.LastSeen, record.Scope,
            record.Identifier,           record.Router};
}

}  // namespace brellion
