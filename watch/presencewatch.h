#pragma once

#include <functional>
#include <map>
#include <vector>

#include "checkreport.h"
#include "devicestore.h"
#include "kernelgate.h"
#include "listingmerge.h"
#include "neighbourdump.h"
#include "presence.h"
#include "storewriter.h"

namespace brellion {

// A pair the listener heard is its own evidence this long, as its listing keeps a pair ten minutes.
inline constexpr TUnixTime ListenerEvidenceSeconds = 15 * 60;

// Keeps presence over the store: takes the sightings of each check, of the kernel and of the
// listener, settles the states and hands what changed to the store's writer.
class TPresenceWatch final {
public:
    explicit TPresenceWatch(TStoreWriter& writer) : writer_(writer) {}

    // Takes the presence read from the store, keeping the default away time, and the store's last
    // conflict event of each IP, whose claimants count as told.
    void Load(TPresence presence, const std::vector<TStoreEvent>& conflicts);
    const TPresence& Presence() const { return presence_; }
    void SetDefaultAway(int minutes) { presence_.SetDefaultAway(minutes); }

    // The listener heard the pair now; true when the device was gone, so a check should follow at once.
    bool Heard(std::uint32_t ip, std::uint64_t mac, TUnixTime now);
    // Whether a kernel's row of the device may be taken: a device known, or a new one the admission
    // takes. The listener's new devices draw on the same bucket through Heard and Welcome.
    bool AdmitKernelRow(std::uint64_t mac, std::int64_t confirmedAt, TUnixTime now);
    // The listener told of the device; a new one draws on the kernel rows' bucket.
    void Welcome(std::uint64_t mac, TUnixTime now);
    // Whether the listener runs: while it does, its admission is the kernel rows' too.
    void SetListening(bool listening) { kernelGate_.SetListening(listening); }
    // The device was seen at an IPv6 address then; true when it was gone.
    bool HeardDevice(std::uint64_t mac, TUnixTime when);
    // The last check's listed pairs that read as addresses, in the listing's order.
    void ForEachListedPair(const std::function<void(const TAddressPair&)>& pair) const;
    // After a check: its listed pairs and the kernel's confirmed neighbours are sightings, its
    // report goes to the journal, and the states are settled and handed to the writer; returns
    // the devices whose owners asked to hear it left or came back. The listed pairs point into one
    // history that lives as long as this.
    std::vector<TPresenceNews> Checked(const TCheckReport& report, const std::vector<TListedPair>& listed,
                                       const std::vector<TConfirmedNeighbour>& kernel, TUnixTime now);
    void RecordFlood(std::uint64_t ignored, TUnixTime now);
    // Saves the device's away time and wish; raises when the store cannot take them.
    void SetWish(std::uint64_t mac, std::optional<int> awayMinutes, bool tellPresence);
    // Hands over every open interval, as the program ends.
    void Finish(TUnixTime now);

private:
    void Journal(const TCheckReport& report, TUnixTime now, TStoreBatch& rows);

    // A listed pair in numbers (MAC 0 when it is none), with what it was read from.
    struct TNumberedPair {
        const TMACItem* Item = nullptr;
        IPText IP;
        TAddressPair Pair;
    };

    TStoreWriter& writer_;
    TPresence presence_;
    // The last check's listing in numbers, by its order; items never move while their history lives.
    std::vector<TNumberedPair> numbered_;
    std::vector<TAddressPair> listedPairs_;
    std::map<std::string, std::string> gatewayHolders_;
    // The IPs in conflict at the last check, with their claimants as told, sorted.
    std::map<std::string, std::vector<std::uint64_t>> claims_;
    TUnixTime lastFlood_ = 0;
    TKernelGate kernelGate_;
};

}  // namespace brellion
