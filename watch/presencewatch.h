#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <vector>

#include "checkreport.h"
#include "devicestore.h"
#include "listingmerge.h"
#include "neighbourdump.h"
#include "presence.h"

namespace brellion {

// A pair the listener heard is its own evidence this long, as its listing keeps a pair ten minutes.
inline constexpr TUnixTime ListenerEvidenceSeconds = 15 * 60;

// Keeps presence over the store: takes the sightings of each check, of the kernel and of the
// listener, settles the states and writes what changed. A store held by another writer costs one
// status line, and what it could not take is written with the next check's.
class TPresenceWatch final : public QObject {
    Q_OBJECT

public:
    explicit TPresenceWatch(QObject* parent = nullptr);

    // Takes the store, which must outlive this, with the presence read from it, keeping the default
    // away time.
    void Load(TDeviceStore& store, TPresence presence);
    const TPresence& Presence() const { return presence_; }
    void SetDefaultAway(int minutes) { presence_.SetDefaultAway(minutes); }

    // The listener heard the pair now; true when the device was gone, so a check should follow at once.
    bool Heard(std::uint32_t ip, std::uint64_t mac, TUnixTime now);
    // The device was seen at an IPv6 address then; true when it was gone.
    bool HeardDevice(std::uint64_t mac, TUnixTime when);
    // Writes another part's rows with what waits here, in one transaction; what the store cannot
    // take now waits with the rest.
    void Keep(TStoreBatch more);
    // After a check: its listed pairs and the kernel's confirmed neighbours are sightings, its
    // report goes to the journal, and the states are settled and written. The listed pairs point
    // into one history that lives as long as this.
    // The last check's listed pairs that read as addresses, in the listing's order.
    void ForEachListedPair(const std::function<void(const TAddressPair&)>& pair) const;
    void Checked(const TCheckReport& report, const std::vector<TListedPair>& listed,
                 const std::vector<TConfirmedNeighbour>& kernel, TUnixTime now);
    void RecordFlood(std::uint64_t ignored, TUnixTime now);
    // Saves the device's away time and wish; raises when the store cannot take them.
    void SetWish(std::uint64_t mac, std::optional<int> awayMinutes, bool tellPresence);
    // Writes what waits, as the program ends.
    void Finish(TUnixTime now);

signals:
    // Devices whose owners asked to hear it left or came back.
    void News(const std::vector<brellion::TPresenceNews>& news);
    // Some device's state changed.
    void StatesChanged();
    // A line for the status bar, or empty when the last trouble is over.
    void Status(const QString& text);
    void Failed(const QString& text);
    // Events of the journal as they are written, in order, each once.
    void Events(const std::vector<brellion::TStoreEvent>& events);

private:
    void Journal(const TCheckReport& report, TUnixTime now);
    void Write();

    // A listed pair in numbers (MAC 0 when it is none), with what it was read from.
    struct TNumberedPair {
        const TMACItem* Item = nullptr;
        IPText IP;
        TAddressPair Pair;
    };

    // How many of the pending events were told already.
    std::size_t eventsTold_ = 0;
    TDeviceStore* store_ = nullptr;
    TPresence presence_;
    // The last check's listing in numbers, by its order; items never move while their history lives.
    std::vector<TNumberedPair> numbered_;
    std::vector<TAddressPair> listedPairs_;
    TStoreBatch pending_;
    std::map<std::string, std::string> gatewayHolders_;
    TUnixTime lastFlood_ = 0;
    QString lastProblem_;
};

}  // namespace brellion
