#include "namewatch.h"

#include <ctime>
#include <utility>

#include "outsidetext.h"
#include "presence.h"
#include "presencewatch.h"
#include "reverselookup.h"
#include "storewriter.h"

namespace brellion {
namespace {

// The resolver's answer, or its silence, holds this long.
constexpr TUnixTime LookupAgainSeconds = 24 * 3600;

TUnixTime UnixNow()
{
    return static_cast<TUnixTime>(std::time(nullptr));
}

bool NamedItself(const TAutoNames& names, std::uint64_t mac)
{
    const THeardName* best = names.Best(mac);
    return best != nullptr && best->Source != ENameSource::DNS;
}

}  // namespace

TNameWatch::TNameWatch(TStoreWriter& writer, TPresenceWatch& presence, QObject* parent)
    : QObject(parent),
      writer_(writer),
      presence_(presence)
{
}

TNameWatch::~TNameWatch() = default;

void TNameWatch::Load(TAutoNames names)
{
    names_ = std::move(names);
    for (const THeardName& name : names_.All())
        if (name.Source == ENameSource::DNS)
            askedAt_[name.MAC] = name.HeardAt;
}

void TNameWatch::SetLookup(TNameLookup lookup)
{
    delete lookup_;
    lookup_ = lookup ? new TReverseLookup(std::move(lookup), this) : nullptr;
    if (lookup_ != nullptr)
        connect(lookup_, &TReverseLookup::Answered, this, &TNameWatch::Answered);
}

void TNameWatch::Heard(const THeardName& heard)
{
    if (names_.Hear(heard) == TAutoNames::EHeard::Again) {
        refreshed_.insert(heard.MAC);
        return;
    }
    // Written and told within a moment, so that many heard at once go together.
    TStoreBatch rows;
    rows.AutoNames.push_back(heard);
    writer_.Keep(std::move(rows), EDeviceChange::AutoNames);
    writer_.CommitSoon();
}

void TNameWatch::Checked(const std::function<bool(std::uint64_t mac)>& userNamed, TUnixTime now)
{
    if (lookup_ != nullptr)
        presence_.ForEachListedPair([&](const TAddressPair& device) {
            if (NamedItself(names_, device.MAC) || lookup_->Asking(device.MAC) || userNamed(device.MAC))
                return;
            const auto asked = askedAt_.find(device.MAC);
            if (asked != askedAt_.end() && now - asked->second < LookupAgainSeconds)
                return;
            askedAt_[device.MAC] = now;
            lookup_->Ask(device.MAC, device.IP);
        });
    if (!refreshed_.empty() && now - lastWrite_ >= PresenceFlushSeconds)
        HandRefreshed();
}

void TNameWatch::Answered(std::uint64_t mac, const QString& answer)
{
    // The rule and the length of names heard, so that an answer hides nothing a heard name could not.
    const std::string name = listen::CleanName(answer.toStdString());
    if (name.empty())
        return;
    Heard({mac, ENameSource::DNS, name, UnixNow()});
}

void TNameWatch::HandRefreshed()
{
    lastWrite_ = UnixNow();
    TStoreBatch rows;
    for (const std::uint64_t mac : std::exchange(refreshed_, {}))
        for (const ENameSource source : NameSources)
            if (const THeardName* name = names_.Of(mac, source))
                rows.AutoNames.push_back(*name);
    if (!rows.Empty())
        writer_.Keep(std::move(rows));
}

void TNameWatch::Finish()
{
    HandRefreshed();
}

}  // namespace brellion
