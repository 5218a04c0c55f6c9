/*
 * Feeds sightings from the kernel, the listener and the listings to the presence model and keeps
 * the outcome in the device store. Checked runs the whole cycle: sightings, journal, settling,
 * flushing, then one write and the signals. Everything to be stored gathers in one pending batch,
 * which Write clears on success and keeps after a store error, so the next write tries it again.
 * Load must supply the store before a wish can be set; until then pending data is announced but
 * dropped.
 */
#include "presencewatch.h"

#include <algorithm>
#include <utility>

#include "historyerror.h"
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

}  // namespace

TPresenceWatch::TPresenceWatch(QObject* parent) : QObject(parent) {}

void TPresenceWatch::Load(TDeviceStore& store, TPresence presence)
{
    // The store is borrowed, not owned, so it must outlive its use here.
    store_ = &store;
    // The default may have been set before loading, so it is carried over before the old presence
    // is replaced.
    presence.SetDefaultAway(presence_.DefaultAway());
    presence_ = std::move(presence);
}

bool TPresenceWatch::Heard(std::uint32_t ip, std::uint64_t mac, TUnixTime now)
{
    // The state is read before the sighting is recorded, as that may change it; true means the
    // device had been gone and is now heard again.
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

void TPresenceWatch::Keep(TStoreBatch more)
{
    // New entries go at the end, so the count of events already told still marks the right place
    // in the batch.
    const auto append = [](auto& to, auto& from) { to.insert(to.end(), from.begin(), from.end()); };
    append(pending_.Sightings, more.Sightings);
    append(pending_.States, more.States);
    append(pending_.Intervals, more.Intervals);
    append(pending_.Events, more.Events);
    append(pending_.Addresses6, more.Addresses6);
    append(pending_.DroppedAddresses6, more.DroppedAddresses6);
    append(pending_.AutoNames, more.AutoNames);
    Write();
}

void TPresenceWatch::ForEachListedPair(const std::function<void(const TAddressPair&)>& pair) const
{
    for (const TNumberedPair& numbered : numbered_)
        if (numbered.Pair.MAC != 0)
            pair(numbered.Pair);
}

void TPresenceWatch::Checked(const TCheckReport& report, const std::vector<TListedPair>& listed,
                             const std::vector<TConfirmedNeighbour>& kernel, TUnixTime now)
{
    std::vector<std::pair<std::uint32_t, std::uint64_t>> confirmed;
    confirmed.reserve(kernel.size());
    for (const TConfirmedNeighbour& neighbour : kernel) {
        presence_.See(neighbour.MAC, neighbour.IP, neighbour.ConfirmedAt, ESightingSource::Kernel);
        confirmed.emplace_back(neighbour.IP, neighbour.MAC);
    }
    // Sorted by IP, then address, as the binary search below needs.
    std::ranges::sort(confirmed);
    // A listing is mostly the last one's pairs in the same order, so only a pair that differs from
    // the one in its place last time is parsed again.
    numbered_.resize(listed.size());
    listedPairs_.clear();
    for (std::size_t i = 0; i < listed.size(); ++i) {
        TNumberedPair& numbered = numbered_[i];
        // Items are compared by pointer, not by their text, so this relies on an item keeping its
        // address between checks.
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
    Journal(report, now);
    // The batch may still hold states from a failed write, so growth is what counts: 3 before and
    // 3 after means no change. Both sizes must be taken before Write, which may empty the batch.
    const std::size_t statesBefore = pending_.States.size();
    std::vector<TPresenceNews> news = presence_.Settle(now, pending_);
    const bool statesChanged = pending_.States.size() != statesBefore;
    presence_.Flush(now, pending_);
    Write();
    // Signalled after the write, so a receiver that reads the store finds the new states there if
    // the write succeeded.
    if (statesChanged)
        emit StatesChanged();
    if (!news.empty())
        emit News(news);
}

void TPresenceWatch::Journal(const TCheckReport& report, TUnixTime now)
{
    for (const TNewAddress& added : report.NewAddresses)
        pending_.Events.push_back({now, EEventKind::NewDevice, MACBits(added.MAC), Trimmed(added.IP.View()), {}});
    for (const TIPChange& change : report.IPChanges)
        pending_.Events.push_back({now, EEventKind::IPChange, MACBits(change.MAC), Trimmed(change.NewIP.View()),
                                   Trimmed(change.OldIP.View())});
    // The event carries the first claimant as its address and all of them, parted by spaces, as
    // its detail. A claim must therefore name at least one.
    for (const TIPClaim& claim : report.SharedIPs) {
        std::string claimants;
        for (const MACText& mac : claim.MACs) {
            if (!claimants.empty())
                claimants += ' ';
            claimants += mac.View();
        }
        pending_.Events.push_back(
            {now, EEventKind::Conflict, MACBits(claim.MACs.front()), Trimmed(claim.IP.View()), claimants});
    }
    for (const TIPHolder& holder : report.WatchedHolders) {
        const std::string ip = Trimmed(holder.IP.View());
        const std::string mac(holder.MAC.View());
        // The first holder of an IP is just remembered. With holders A, A, B in three checks, one
        // event is recorded, at the third, with B as the address and A as the detail.
        auto [known, added] = gatewayHolders_.try_emplace(ip, mac);
        if (!added && known->second != mac) {
            pending_.Events.push_back({now, EEventKind::GatewayChanged, MACBits(holder.MAC), ip, known->second});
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
    pending_.Events.push_back({now, EEventKind::Flood, 0, {}, std::to_string(ignored)});
}

void TPresenceWatch::SetWish(std::uint64_t mac, std::optional<int> awayMinutes, bool tellPresence)
{
    if (store_ == nullptr)
        throw THistoryError(std::make_error_code(std::errc::bad_file_descriptor), "The device store is not open");
    // The store comes first: if saving throws, the wish in memory stays as it was.
    store_->SavePresenceWish(mac, awayMinutes, tellPresence);
    presence_.SetWish(mac, awayMinutes, tellPresence);
}

void TPresenceWatch::Finish(TUnixTime now)
{
    // Flushing adds to the pending batch, so it has to come before the last write.
    presence_.Flush(now, pending_, true);
    Write();
}

void TPresenceWatch::Write()
{
    if (pending_.Empty())
        return;
    // Told once each, whether or not the store can keep them.
    if (pending_.Events.size() > eventsTold_) {
        emit Events({pending_.Events.begin() + static_cast<std::ptrdiff_t>(eventsTold_), pending_.Events.end()});
        eventsTold_ = pending_.Events.size();
    }
    // Without a store, or with one of a newer program, which is read but never written, nothing is kept.
    if (store_ == nullptr || store_->ReadOnly()) {
        pending_ = {};
        eventsTold_ = 0;
        return;
    }
    try {
        store_->Write(pending_);
        // Cleared only once the write has returned; an exception skips this and the batch stays
        // for the next attempt.
        pending_ = {};
        eventsTold_ = 0;
        // An empty status takes back the message of an earlier problem, and is sent only if there
        // was one.
        if (!std::exchange(lastProblem_, QString()).isEmpty())
            emit Status({});
    } catch (const THistoryError& error) {
        const bool busy = error.Code() == std::errc::device_or_resource_busy;
        const QString text = busy ? tr("The device store is busy with another program; it is written at the next check")
                                  : QString::fromLocal8Bit(error.what());
        // The same problem at check after check is reported once, until its text changes or a
        // write succeeds. A busy store passes by itself, so it is a status and not a failure.
        if (std::exchange(lastProblem_, text) == text)
            return;
        if (busy)
            emit Status(text);
        else
            emit Failed(text);
    }
}

}  // namespace brellion
