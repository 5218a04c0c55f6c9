#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "neighbourdump.h"
#include "neighbours6.h"
#include "noticeplan.h"
#include "sightingsource.h"

namespace brellion {

class TPresenceWatch;
class TStoreWriter;

// Keeps every device's IPv6 addresses: the kernel's neighbours at each check and what the listener
// hears between them. A new address reaches the store within a moment, so that `brellion --devices`
// lists it; refreshed times go with the presence flush. Tells what is news: a device never seen, an
// address answered by a second device or probed by two, a new router.
class TIPv6Watch final : public QObject {
    Q_OBJECT

public:
    // knownByIPv4 tells whether a device's IPv4 is in the history, where its news is told.
    TIPv6Watch(TStoreWriter& writer, TPresenceWatch& presence, std::function<bool(std::uint64_t mac)> knownByIPv4,
               QObject* parent = nullptr);

    // Takes the addresses read from the store.
    void Load(TNeighbours6 neighbours);
    const TNeighbours6& Neighbours() const { return neighbours_; }

    void Heard(const THeard6& heard, TUnixTime now);
    // Takes the kernel's rows, new devices among them only as the admission lets them in, and those
    // of a router's listing as they are; hands new addresses to the check's commit, and refreshed
    // times when the presence flush is due.
    void Checked(const std::vector<TConfirmedNeighbour6>& kernel, const std::vector<TConfirmedNeighbour6>& listed,
                 TUnixTime now);
    // Hands over what waits, as the program ends.
    void Finish();

signals:
    void News(const std::vector<brellion::TIPv6Change>& changes);
    // A device that was gone was heard again, so a check should follow at once.
    void Returned();

private:
    void See(std::uint64_t mac, const TIPv6& ip, TUnixTime when, std::vector<TIPv6Change>& changes);
    void Conflict(std::uint64_t mac, const TIPv6& ip, std::uint64_t other, TUnixTime now,
                  std::vector<TIPv6Change>& changes);
    // A probe, or a sighting of the pair, against the probes heard within the wait.
    void Contest(std::uint64_t mac, const TIPv6& ip, bool probe, TUnixTime now, std::vector<TIPv6Change>& changes);
    void Tell(std::vector<TIPv6Change> changes);
    void Hand();

    TStoreWriter& writer_;
    TPresenceWatch& presence_;
    std::function<bool(std::uint64_t)> knownByIPv4_;
    TNeighbours6 neighbours_;
    // Events waiting to be handed to the writer.
    TStoreBatch journal_;
    // Something new waits to be handed over at the next commit.
    bool due_ = false;
    bool newDevices_ = false;
    TUnixTime lastWrite_ = 0;
    // When each (address, newcomer) conflict was last told, so that one is told once an hour.
    std::map<std::pair<TIPv6, std::uint64_t>, TUnixTime> toldConflicts_;
    // The last prober of each address and when, so that a defender or a second prober heard
    // within the wait is a conflict, though the probed address was never held.
    std::map<TIPv6, std::pair<std::uint64_t, TUnixTime>> probes_;
};

}  // namespace brellion
