#include "presencewatch.h"

#include <algorithm>
#include <utility>

#include "ipv4.h"
#include "macaddress.h"

namespace brellion {

namespace {

std::string Trimmed(std::string_view text)
{
    return std::string(WithoutTrailingBlanks(text));
}

std::uint64_t MACBits(const MACText& mac)
{
    // Zero stands for an address that does not parse, and the pairs with it are passed over later.
    return ParseMAC(mac.View()).value_or(0);
}

// Claimants as compared from check to check: the order a listing gives them in is no change.
std::vector<std::uint64_t> Sorted(std::vector<std::uint64_t> macs)
{
    std::ranges::sort(macs);
    return macs;
}

}  // namespace

void TPresenceWatch::Load(TPresence presence, const std::vector<TStoreEvent>& conflicts)
{
    presence.SetDefaultAway(presence_.DefaultAway());
    presence_ = std::move(presence);
    claims_.clear();
    for (const TStoreEvent& conflict : conflicts) {
        std::vector<std::uint64_t> macs;
        for (std::size_t at = 0; at < conflict.Detail.size();) {
            const std::size_t end = std::min(conflict.Detail.find(' ', at), conflict.Detail.size());
            macs.push_back(ParseMAC(std::string_view(conflict.Detail).substr(at, end - at)).value_or(0));
            at = end + 1;
        }
        claims_.emplace(conflict.IP, Sorted(std::move(macs)));
    }
}

bool TPresenceWatch::AdmitKernelRow(std::uint64_t mac, std::int64_t confirmedAt, TUnixTime now)
{
    return presence_.LastSeen(mac) != 0 || kernelGate_.Admit(mac, confirmedAt, now);
}

void TPresenceWatch::Welcome(std::uint64_t mac, TUnixTime now)
{
    if (presence_.LastSeen(mac) == 0)
        kernelGate_.Spend(now);
}

bool TPresenceWatch::Heard(std::uint32_t ip, std::uint64_t mac, TUnixTime now)
{
    Welcome(mac, now);
    const EPresenceState before = presence_.State(mac);
    presence_.See(mac, ip, now, ESightingSource::Listener);
    return before == EPresenceState::Gone;
}

bool TPresenceWatch::HeardDevice(std::uint64_t mac, TUnixTime when)
{
    const EPresenceState before = presence_.State(mac);
    presence_.SeeDevice(mac, when);
    return before == EPresenceState::Gone;
}

void TPresenceWatch::ForEachListedPair(const std::function<void(const TAddressPair&)>& pair) const
{
    for (const TNumberedPair& numbered : numbered_)
        if (numbered.Pair.MAC != 0)
            pair(numbered.Pair);
}

std::vector<TPresenceNews> TPresenceWatch::Checked(const TCheckReport& report, const std::vector<TListedPair>& listed,
                                                   const std::vector<TConfirmedNeighbour>& kernel, TUnixTime now)
{
    std::vector<std::pair<std::uint32_t, std::uint64_t>> confirmed;
    confirmed.reserve(kernel.size());
    for (const TConfirmedNeighbour& neighbour : kernel) {
        // Any host on the segment can fill the kernel's table, so its new devices are rationed.
        if (!AdmitKernelRow(neighbour.MAC, neighbour.ConfirmedAt, now))
            continue;
        presence_.See(neighbour.MAC, neighbour.IP, neighbour.ConfirmedAt, ESightingSource::Kernel);
        confirmed.emplace_back(neighbour.IP, neighbour.MAC);
    }
    std::ranges::sort(confirmed);
    // A listing is mostly the last one's pairs in the same order, so only a pair that differs from
    // the one in its place last time is parsed again.
    numbered_.resize(listed.size());
    listedPairs_.clear();
    for (std::size_t i = 0; i < listed.size(); ++i) {
        TNumberedPair& numbered = numbered_[i];
        if (numbered.Item != listed[i].item || numbered.IP != listed[i].ip) {
            const std::optional<std::uint32_t> ip = ParseIPv4(listed[i].ip.View());
            const std::uint64_t mac = MACBits(listed[i].item->MAC());
            numbered = {listed[i].item, listed[i].ip, ip ? TAddressPair{mac, *ip} : TAddressPair{}};
        }
        // A pair the kernel or, lately, the listener told of has its own time; any other listed
        // pair, as from a router, was there at the check.
        const TAddressPair& pair = numbered.Pair;
        if (pair.MAC != 0 && !std::ranges::binary_search(confirmed, std::pair{pair.IP, pair.MAC}))
            listedPairs_.push_back(pair);
    }
    presence_.SeeListed(listedPairs_, now, now - ListenerEvidenceSeconds);
    TStoreBatch rows;
    Journal(report, now, rows);
    std::vector<TPresenceNews> news = presence_.Settle(now, rows);
    const TDeviceChanges what = rows.States.empty() ? TDeviceChanges() : EDeviceChange::Presence;
    presence_.Flush(now, rows);
    writer_.Keep(std::move(rows), what);
    return news;
}

void TPresenceWatch::Journal(const TCheckReport& report, TUnixTime now, TStoreBatch& rows)
{
    for (const TNewAddress& added : report.NewAddresses)
        rows.Events.push_back({now, EEventKind::NewDevice, MACBits(added.MAC), Trimmed(added.IP.View()), {}});
    for (const TIPChange& change : report.IPChanges)
        rows.Events.push_back({now, EEventKind::IPChange, MACBits(change.MAC), Trimmed(change.NewIP.View()),
                               Trimmed(change.OldIP.View())});
    // A conflict is told when its claimants change, as its notice is, not at every check it stands.
    std::map<std::string, std::vector<std::uint64_t>> claims;
    for (const TIPClaim& claim : report.SharedIPs) {
        std::string ip = Trimmed(claim.IP.View());
        std::vector<std::uint64_t> macs;
        std::string claimants;
        for (const MACText& mac : claim.MACs) {
            macs.push_back(MACBits(mac));
            if (!claimants.empty())
                claimants += ' ';
            claimants += mac.View();
        }
        macs = Sorted(std::move(macs));
        const auto told = claims_.find(ip);
        if (told == claims_.end() || told->second != macs)
            rows.Events.push_back({now, EEventKind::Conflict, MACBits(claim.MACs.front()), ip, claimants});
        claims.emplace(std::move(ip), std::move(macs));
    }
    claims_ = std::move(claims);
    for (const TIPHolder& holder : report.WatchedHolders) {
        const std::string ip = Trimmed(holder.IP.View());
        const std::string mac(holder.MAC.View());
        auto [known, added] = gatewayHolders_.try_emplace(ip, mac);
        if (!added && known->second != mac) {
            rows.Events.push_back({now, EEventKind::GatewayChanged, MACBits(holder.MAC), ip, known->second});
            known->second = mac;
        }
    }
}

void TPresenceWatch::RecordFlood(std::uint64_t ignored, TUnixTime now)
{
    // One line an hour is enough to date a flood; its count grows in the status line meanwhile.
    if (now - lastFlood_ < 3600)
        return;
    lastFlood_ = now;
    TStoreBatch rows;
    rows.Events.push_back({now, EEventKind::Flood, 0, {}, std::to_string(ignored)});
    writer_.Keep(std::move(rows));
}

void TPresenceWatch::SetWish(std::uint64_t mac, std::optional<int> awayMinutes, bool tellPresence)
{
    writer_.Save([&](TDeviceStore& store) { store.SavePresenceWish(mac, awayMinutes, tellPresence); });
    presence_.SetWish(mac, awayMinutes, tellPresence);
}

void TPresenceWatch::Finish(TUnixTime now)
{
    TStoreBatch rows;
    presence_.Flush(now, rows, true);
    writer_.Keep(std::move(rows));
}

}  // namespace brellion
