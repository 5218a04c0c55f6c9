#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "autonames.h"
#include "devicestore.h"

namespace brellion {

class TPresenceWatch;
class TReverseLookup;
class TStoreWriter;

// The resolver's name for an IPv4 (a << 24 | ... | d), empty when it has none; called off the
// window's thread.
using TNameLookup = std::function<std::string(std::uint32_t ip)>;

// Keeps the names devices give themselves: what the listener hears (DHCP, mDNS, NetBIOS) and what
// the resolver answers for devices that named themselves nowhere. A new or changed name reaches
// the store within a moment, so that `brellion --devices` shows it; refreshed times go with the
// presence flush.
class TNameWatch final : public QObject {
    Q_OBJECT

public:
    TNameWatch(TStoreWriter& writer, TPresenceWatch& presence, QObject* parent = nullptr);
    ~TNameWatch() override;

    // Takes the names read from the store.
    void Load(TAutoNames names);
    const TAutoNames& Names() const { return names_; }

    // Without a lookup the resolver is never asked.
    void SetLookup(TNameLookup lookup);

    void Heard(const THeardName& heard);
    // After a check: asks the resolver about the listed devices without a heard name whose last
    // answer is a day old, the ones the user named aside.
    void Checked(const std::function<bool(std::uint64_t mac)>& userNamed, TUnixTime now);
    // Hands over what waits, as the program ends.
    void Finish();

private:
    void Answered(std::uint64_t mac, const QString& name);
    // Hands the refreshed names to the writer.
    void HandRefreshed();

    TStoreWriter& writer_;
    TPresenceWatch& presence_;
    TAutoNames names_;
    TReverseLookup* lookup_ = nullptr;
    // Devices whose names were heard again since they were last handed over.
    std::unordered_set<std::uint64_t> refreshed_;
    // When the resolver was last asked about each device.
    std::unordered_map<std::uint64_t, TUnixTime> askedAt_;
    TUnixTime lastWrite_ = 0;
};

}  // namespace brellion
