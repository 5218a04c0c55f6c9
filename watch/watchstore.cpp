// The watch's side of the device store: taking it once it is open, and the user's own saves.
#include <QFile>
#include <ctime>
#include <utility>

#include "ipv6watch.h"
#include "macaddress.h"
#include "signalwatch.h"
#include "watch.h"

namespace brellion {

void TWatch::TakeStore()
{
    if (storeState_ != EStoreState::Opening)
        return;
    storeOpen_.join();
    store_ = std::move(opened_.Store);
    storeState_ = store_ != nullptr ? EStoreState::Ready : EStoreState::Failed;
    names_ = std::move(opened_.Contents.Names);
    TDeviceChanges shown = EDeviceChange::Presence;
    if (store_ != nullptr) {
        presence_.Load(std::move(opened_.Contents.Presence), opened_.Conflicts);
        ipv6_->Load(std::move(opened_.Contents.Addresses6));
        autoNames_->Load(std::move(opened_.Contents.AutoNames));
        signals_->Load(std::move(opened_.Contents.Signals));
        links_ = std::move(opened_.Contents.Links);
        if (autoNames_->Names().Devices() > 0)
            shown |= EDeviceChange::AutoNames;
        if (!links_.Empty())
            shown |= EDeviceChange::Links;
    }
    // A store without names changes nothing shown.
    if (names_.Count() > 0)
        shown |= EDeviceChange::Names;
    for (const std::string& problem : opened_.Problems)
        emit Failed(QString::fromLocal8Bit(problem));
    opened_.Problems.clear();
    writer_->Open(store_.get(), opened_.OpenError);
    emit DevicesChanged(shown);
    emit StoreReady();
    for (const std::function<void()>& work : std::exchange(waitingForStore_, {}))
        work();
}

void TWatch::WhenStoreReady(std::function<void()> work)
{
    if (storeState_ == EStoreState::Opening)
        waitingForStore_.push_back(std::move(work));
    else
        work();
}

void TWatch::Flush()
{
    TakeStore();
    ipv6_->Finish();
    autoNames_->Finish();
    signals_->Finish();
    presence_.Finish(static_cast<TUnixTime>(std::time(nullptr)));
    writer_->Commit();
}

void TWatch::SetDeviceName(std::string_view mac, TDeviceName device)
{
    const TDeviceName* found = names_.Find(mac);
    const TDeviceName old = found != nullptr ? *found : TDeviceName();
    const std::pair<std::uint64_t, TDeviceName> entry(ParseMAC(mac).value_or(0), device);
    names_.SetGiven(mac, std::move(device));
    try {
        TakeStore();
        writer_->Save([&](TDeviceStore& store) { store.SaveNames({&entry, 1}); });
    } catch (...) {
        names_.SetStored(entry.first, old);
        throw;
    }
    emit DevicesChanged(EDeviceChange::Names | EDeviceChange::Stored);
}

QStringList TWatch::ImportNamesFile(const QString& file)
{
    QStringList lines;
    try {
        TakeStore();
        writer_->Save([&](TDeviceStore& store) {
            for (const TImportProblem& problem :
                 ImportNamesIntoStore(store, names_, QFile::encodeName(file).toStdString()))
                lines << QString::fromUtf8(problem.Text());
        });
    } catch (const std::exception& error) {
        return {QString::fromLocal8Bit(error.what())};
    }
    if (lines.isEmpty())
        emit DevicesChanged(EDeviceChange::Names | EDeviceChange::Stored);
    return lines;
}

void TWatch::SetPresenceWish(std::uint64_t mac, std::optional<int> awayMinutes, bool tellPresence)
{
    TakeStore();
    presence_.SetWish(mac, awayMinutes, tellPresence);
    emit DevicesChanged(EDeviceChange::Presence | EDeviceChange::Stored);
}

void TWatch::SetLink(std::uint64_t mac, std::optional<std::uint64_t> sameAs)
{
    TDeviceLinks links = links_;
    if (sameAs)
        links.Link(mac, *sameAs);
    else
        links.Unlink(mac);
    TakeStore();
    writer_->Save([&](TDeviceStore& store) { store.SaveLinks(links); });
    links_ = std::move(links);
    emit DevicesChanged(EDeviceChange::Links | EDeviceChange::Stored);
}

std::vector<TPresenceInterval> TWatch::PresenceIntervals(std::uint64_t mac, TUnixTime since) const
{
    return store_ != nullptr ? store_->Intervals(mac, since) : std::vector<TPresenceInterval>();
}

}  // namespace brellion
