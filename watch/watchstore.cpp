// The watch's side of the device store: taking it once it is open, and the user's own saves.
#include <QFile>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <unordered_set>
#include <utility>

#include "datetime.h"
#include "devicelisting.h"
#include "ipv6watch.h"
#include "macaddress.h"
#include "recognitioninput.h"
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
        chosenKinds_ = std::move(opened_.Contents.ChosenKinds);
        if (!chosenKinds_.empty())
            shown |= EDeviceChange::Kinds;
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
    TakeLearning();
    if (store_ != nullptr)
        for (const auto& [mac, at] : store_->Forgotten())
            forgotten_[mac] = at;
    RecordKinds();
    emit DevicesChanged(shown);
    emit StoreReady();
    for (const std::function<void()>& work : std::exchange(waitingForStore_, {}))
        work();
}

void TWatch::TakeLearning()
{
    if (store_ == nullptr)
        return;
    const TUnixTime now = static_cast<TUnixTime>(std::time(nullptr));
    if (const std::optional<TUnixTime> kept = store_->LearningStart()) {
        learning_ = TLearning{*kept, true, runStart_};
        return;
    }
    // A history older than the store began the folder's life before it.
    const double clock = FromUnixTime(now);
    double oldest = clock;
    const TMACList& macs = history_.MACList();
    for (std::size_t i = 0; i < macs.Count(); ++i)
        oldest = std::min(oldest, macs[i].IPs.Entries().front().Time);
    TUnixTime start = now - static_cast<TUnixTime>(std::llround((clock - oldest) * 86400));
    try {
        writer_->Save([&](TDeviceStore& store) { start = store.KeepLearningStart(start); });
    } catch (const std::exception& error) {
        // Learning goes on for this run; the next start begins anew.
        Fail(error);
    }
    learning_ = TLearning{start, false, runStart_};
}

bool TWatch::LearningAt(TUnixTime now) const
{
    return learning_ && now < learning_->Start + static_cast<TUnixTime>(std::llround(DiscoveryDays * 86400));
}

std::size_t TWatch::DeviceCount() const
{
    return history_.MACList().Count() + DevicesOnlyByIPv6(Neighbours6(), history_.MACList()).size();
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

void TWatch::SetKnown(const std::vector<std::uint64_t>& macs, bool known)
{
    std::vector<std::pair<std::uint64_t, TDeviceName>> entries;
    for (const std::uint64_t mac : macs) {
        const TDeviceName* found = names_.Find(mac);
        TDeviceName device = found != nullptr ? *found : TDeviceName();
        if (device.Known == known)
            continue;
        device.Known = known;
        entries.emplace_back(mac, std::move(device));
    }
    if (entries.empty())
        return;
    TakeStore();
    writer_->Save([&](TDeviceStore& store) { store.SaveNames(entries); });
    for (auto& [mac, device] : entries)
        names_.SetStored(mac, std::move(device));
    emit DevicesChanged(EDeviceChange::Names | EDeviceChange::Stored);
}

void TWatch::Forget(std::uint64_t mac)
{
    TakeStore();
    // What waits for the store goes first, so that nothing of the device comes back with it.
    writer_->Commit();
    const auto now = static_cast<TUnixTime>(std::time(nullptr));
    writer_->Save([&](TDeviceStore& store) { store.Forget(mac, now); });
    forgotten_[mac] = now;
    TStoreContents contents = ReadStoreContents(*store_);
    names_ = std::move(contents.Names);
    presence_.Load(std::move(contents.Presence), store_->LastConflicts());
    ipv6_->Load(std::move(contents.Addresses6));
    autoNames_->Load(std::move(contents.AutoNames));
    links_ = std::move(contents.Links);
    emit DevicesChanged(EDeviceChange::Names | EDeviceChange::Presence | EDeviceChange::AutoNames |
                        EDeviceChange::Links | EDeviceChange::IPv6 | EDeviceChange::Stored | EDeviceChange::Forgotten);
}

void TWatch::ForgetWithHistory(std::uint64_t mac)
{
    Forget(mac);
    // The history may hold the address in more than one form.
    std::vector<std::string> forms;
    const TMACList& macs = history_.MACList();
    for (std::size_t i = 0; i < macs.Count(); ++i)
        if (ParseMAC(macs[i].MAC().View()) == mac)
            forms.emplace_back(macs[i].MAC().View());
    std::size_t removed = 0;
    for (const std::string& form : forms)
        removed += history_.Remove(form);
    if (removed == 0)
        return;
    // The presence watch's last listing pointed at the items that went.
    presence_.DropListing();
    emit HistoryShrunk();
    try {
        history_.Save();
    } catch (const std::exception& error) {
        Fail(error);
    }
}

bool TWatch::Forgotten(std::uint64_t mac) const
{
    const auto found = forgotten_.find(mac);
    // Its sightings went with it, so any sighting now is one since.
    return found != forgotten_.end() && Presence().LastSeen(mac) < found->second;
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

EKind TWatch::ChosenKind(std::uint64_t mac) const
{
    const auto found = chosenKinds_.find(mac);
    return found != chosenKinds_.end() ? found->second : EKind::Unknown;
}

TRecognition TWatch::Recognised(std::uint64_t mac) const
{
    if (recognizer_ == nullptr)
        return {};
    return recognizer_->Recognise(RecognitionInputOf(mac, makers_.get(), Neighbours6(), AutoNames(), Signals()));
}

TRecognition TWatch::Recognition(std::uint64_t mac) const
{
    return WithChosenKind(Recognised(mac), ChosenKind(mac));
}

namespace {

TStoredRecognition Stored(std::uint64_t mac, const TRecognition& recognised)
{
    return {mac, recognised.Kind, recognised.System, recognised.Model, recognised.Confidence};
}

}  // namespace

bool TWatch::KeepsRecognitions() const
{
    // Before the makers are read a device would be recognised worse than it is, and sent twice.
    return store_ != nullptr && makers_ != nullptr;
}

void TWatch::RecordKinds()
{
    if (recognizer_ == nullptr)
        return;
    recognisedKinds_.Clear();
    TStoreBatch rows;
    std::unordered_set<std::uint64_t> recorded;
    const auto record = [&](std::uint64_t mac) {
        if (!recorded.insert(mac).second)
            return;
        const TRecognition recognised = Recognised(mac);
        recognisedKinds_.Record(mac, recognised.Kind);
        // A forgotten device gets no row back before it is seen again.
        if (!Forgotten(mac))
            rows.Recognitions.push_back(Stored(mac, recognised));
    };
    const TMACList& history = history_.MACList();
    for (std::size_t i = 0; i < history.Count(); ++i)
        if (const auto mac = ParseMAC(history[i].MAC().View()))
            record(*mac);
    for (const THeardName& name : AutoNames().All())
        record(name.MAC);
    Signals().ForEach([&](std::uint64_t mac, const TDeviceSignals&) { record(mac); });
    if (!KeepsRecognitions())
        return;
    writer_->Keep(std::move(rows));
    writer_->CommitSoon();
}

void TWatch::NoteKind(std::uint64_t mac, TUnixTime now)
{
    if (recognizer_ == nullptr)
        return;
    const TRecognition recognised = Recognised(mac);
    const EKind kind = recognised.Kind;
    TStoreBatch rows;
    if (KeepsRecognitions() && !Forgotten(mac))
        rows.Recognitions.push_back(Stored(mac, recognised));
    const std::optional<EKind> was = recognisedKinds_.Note(mac, kind);
    if (was)
        rows.Events.push_back({now,
                               EEventKind::KindChanged,
                               mac,
                               {},
                               std::string(KindName(*was)) + " -> " + std::string(KindName(kind))});
    if (rows.Empty())
        return;
    writer_->Keep(std::move(rows));
    writer_->CommitSoon();
    if (was)
        kindTurns_.push_back({mac, *was, kind});
}

void TWatch::TellKindChanges(const std::vector<TStoreEvent>& events)
{
    for (const TStoreEvent& event : events) {
        if (event.Kind != EEventKind::KindChanged)
            continue;
        const auto turn = std::ranges::find(kindTurns_, event.MAC, &TKindTurn::MAC);
        if (turn == kindTurns_.end())
            continue;
        const TKindTurn told = *turn;
        kindTurns_.erase(turn);
        emit KindChanged(told.MAC, told.Was, told.Now);
    }
}

void TWatch::SetChosenKind(std::uint64_t mac, EKind kind)
{
    TakeStore();
    writer_->Save([&](TDeviceStore& store) { store.SaveChosenKind(mac, kind); });
    if (kind == EKind::Unknown)
        chosenKinds_.erase(mac);
    else
        chosenKinds_[mac] = kind;
    emit DevicesChanged(EDeviceChange::Kinds | EDeviceChange::Stored);
}

std::vector<TPresenceInterval> TWatch::PresenceIntervals(std::uint64_t mac, TUnixTime since) const
{
    return store_ != nullptr ? store_->Intervals(mac, since) : std::vector<TPresenceInterval>();
}

}  // namespace brellion
