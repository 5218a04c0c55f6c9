#include "ipv6watch.h"

#include <ctime>
#include <utility>

#include "ipv6.h"
#include "ipv6kind.h"
#include "macaddress.h"
#include "presence.h"
#include "presencewatch.h"
#include "storewriter.h"

namespace brellion {
namespace {

constexpr TUnixTime ConflictRepeatSeconds = 3600;
// Forged conflicts cannot grow the list past this; it starts again when full.
constexpr std::size_t MostConflictsKept = 1024;
// A prober takes the address a second after its probe; the lines' times are whole seconds.
constexpr TUnixTime ProbeWaitSeconds = 1;

}  // namespace

TIPv6Watch::TIPv6Watch(TStoreWriter& writer, TPresenceWatch& presence,
                       std::function<bool(std::uint64_t mac)> knownByIPv4, QObject* parent)
    : QObject(parent),
      writer_(writer),
      presence_(presence),
      knownByIPv4_(std::move(knownByIPv4))
{
    // Once a commit, so that an address dropped after it was seen is dropped in the same flush.
    connect(&writer_, &TStoreWriter::Committing, this, [this] {
        if (due_)
            Hand();
    });
}

void TIPv6Watch::Load(TNeighbours6 neighbours)
{
    neighbours_ = std::move(neighbours);
}

void TIPv6Watch::Heard(const THeard6& heard, TUnixTime now)
{
    std::vector<TIPv6Change> changes;
    if (heard.Kind != THeard6::EKind::Tentative && !neighbours_.Knows(heard.MAC))
        presence_.Welcome(heard.MAC, now);
    switch (heard.Kind) {
    case THeard6::EKind::Sighting:
        Contest(heard.MAC, heard.IP, false, now, changes);
        See(heard.MAC, heard.IP, now, changes);
        break;
    case THeard6::EKind::Tentative:
        if (const auto other = neighbours_.Probe(heard.MAC, heard.IP, now))
            Conflict(heard.MAC, heard.IP, *other, now, changes);
        else
            Contest(heard.MAC, heard.IP, true, now, changes);
        break;
    case THeard6::EKind::Router:
        See(heard.MAC, heard.IP, now, changes);
        if (neighbours_.Router(heard.MAC, heard.IP, now)) {
            changes.push_back({TIPv6Change::EKind::NewRouter, FormatMAC(heard.MAC), FormatIPv6(heard.IP), {}});
            journal_.Events.push_back({now, EEventKind::NewRouter, heard.MAC, FormatIPv6(heard.IP), {}});
        }
        // The router's mark is kept with its address.
        due_ = true;
        break;
    }
    Tell(std::move(changes));
    if (due_)
        writer_.CommitSoon();
}

void TIPv6Watch::Checked(const std::vector<TConfirmedNeighbour6>& kernel,
                         const std::vector<TConfirmedNeighbour6>& listed, TUnixTime now)
{
    std::vector<TIPv6Change> changes;
    for (const TConfirmedNeighbour6& neighbour : kernel)
        if (neighbours_.Knows(neighbour.MAC) || knownByIPv4_(neighbour.MAC) ||
            presence_.AdmitKernelRow(neighbour.MAC, neighbour.ConfirmedAt, now))
            See(neighbour.MAC, neighbour.IP, neighbour.ConfirmedAt, changes);
    for (const TConfirmedNeighbour6& neighbour : listed)
        See(neighbour.MAC, neighbour.IP, neighbour.ConfirmedAt, changes);
    Tell(std::move(changes));
    if (now - lastWrite_ >= PresenceFlushSeconds)
        Hand();
}

void TIPv6Watch::See(std::uint64_t mac, const TIPv6& ip, TUnixTime when, std::vector<TIPv6Change>& changes)
{
    const TNeighbours6::TSeen seen = neighbours_.See(mac, ip, when);
    if (presence_.HeardDevice(mac, when))
        emit Returned();
    newDevices_ = newDevices_ || seen.NewDevice;
    if (seen.NewDevice && !knownByIPv4_(mac)) {
        changes.push_back({TIPv6Change::EKind::NewDevice, FormatMAC(mac), FormatIPv6(ip), {}});
        journal_.Events.push_back({when, EEventKind::NewDevice, mac, FormatIPv6(ip), {}});
    }
    if (seen.ConflictWith)
        Conflict(mac, ip, *seen.ConflictWith, when, changes);
    if (seen.NewAddress)
        due_ = true;
}

void TIPv6Watch::Conflict(std::uint64_t mac, const TIPv6& ip, std::uint64_t other, TUnixTime now,
                          std::vector<TIPv6Change>& changes)
{
    // A link-local address is unique on its link only, and two links' routers often share fe80::1.
    if (ScopeOf(ip) == EIPv6Scope::LinkLocal)
        return;
    if (toldConflicts_.size() >= MostConflictsKept)
        toldConflicts_.clear();
    auto [told, added] = toldConflicts_.try_emplace({ip, mac}, now);
    if (!added && now - told->second < ConflictRepeatSeconds)
        return;
    told->second = now;
    changes.push_back({TIPv6Change::EKind::Conflict, FormatMAC(mac), FormatIPv6(ip), FormatMAC(other)});
    journal_.Events.push_back(
        {now, EEventKind::Conflict, mac, FormatIPv6(ip), FormatMAC(mac) + " " + FormatMAC(other)});
    due_ = true;
}

void TIPv6Watch::Contest(std::uint64_t mac, const TIPv6& ip, bool probe, TUnixTime now,
                         std::vector<TIPv6Change>& changes)
{
    const auto found = probes_.find(ip);
    if (found != probes_.end() && found->second.first != mac && now - found->second.second <= ProbeWaitSeconds) {
        const std::uint64_t prober = found->second.first;
        probes_.erase(found);
        if (probe)
            Conflict(mac, ip, prober, now, changes);
        // A prober that took the address after all is the sighting's conflict.
        else if (neighbours_.Probe(mac, ip, now) != prober)
            Conflict(prober, ip, mac, now, changes);
        return;
    }
    if (!probe)
        return;
    if (probes_.size() >= MostConflictsKept)
        probes_.clear();
    probes_.insert_or_assign(ip, std::pair{mac, now});
}

void TIPv6Watch::Tell(std::vector<TIPv6Change> changes)
{
    if (!changes.empty())
        emit News(changes);
}

void TIPv6Watch::Hand()
{
    due_ = false;
    lastWrite_ = std::time(nullptr);
    TStoreBatch batch = std::exchange(journal_, {});
    neighbours_.Flush(batch);
    TDeviceChanges what;
    if (!batch.Addresses6.empty() || !batch.DroppedAddresses6.empty())
        what = std::exchange(newDevices_, false) ? EDeviceChange::IPv6 | EDeviceChange::NewIPv6Devices
                                                 : TDeviceChanges(EDeviceChange::IPv6);
    if (!batch.Empty())
        writer_.Keep(std::move(batch), what);
}

void TIPv6Watch::Finish()
{
    Hand();
}

}  // namespace brellion
