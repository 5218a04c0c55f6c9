#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "addresshistory.h"
#include "devicechanges.h"
#include "devicenames.h"
#include "devicestore.h"
#include "gateways.h"
#include "kindchanges.h"
#include "makertable.h"
#include "namewatch.h"
#include "neighbours6.h"
#include "noticeplan.h"
#include "openedstore.h"
#include "presencewatch.h"
#include "recognition.h"
#include "storewriter.h"

class QTimer;

namespace brellion {

class TQuickCheck;
class TSightingSource;
class TNeighbourWatch;
class TIPv6Watch;
class TSignalWatch;

inline constexpr std::chrono::milliseconds CheckInterval{60000};
inline constexpr std::chrono::milliseconds QuickCheckDelay{50};

// What the user set for the watch, read by the program at its start.
struct TWatchSettings {
    // A device is gone after this long unheard, unless it has its own time.
    int AwayMinutes = DefaultAwayMinutes;
    // The most pairs the listener lists at once; none for the listener's own limit.
    std::optional<QString> ListenerMaxPairs;
    // The most MiB the listener's ARP receive ring grows to; none for the listener's own ceiling.
    std::optional<QString> ListenerRingMB;
    // The rules devices are recognised by; none recognises nothing.
    std::shared_ptr<const TRecognizer> Recognizer;
    // Whether the passive listener runs beside the kernel's table, and the interfaces it hears;
    // none named for every one.
    bool Listen = true;
    QStringList ListenerInterfaces;

    bool operator==(const TWatchSettings&) const = default;
};

// The watch over the working folder's network: loads the history and the device names, checks at
// start, every minute, on request and soon after the listener or the kernel sees news, and saves
// after every change. It shows nothing; the window and the services follow its signals.
class TWatch final : public QObject {
    Q_OBJECT

public:
    explicit TWatch(QObject* parent = nullptr);
    ~TWatch() override;

    // Whether the device store is being opened, open, or could not be opened (which Failed told).
    enum class EStoreState { Closed, Opening, Ready, Failed };

    // Opens the device store in the working folder on a thread of its own, which moves an old
    // names file into it and reads the names and presence; loads the history and starts the
    // checks, once. What the thread read is taken when it is done, and StoreReady tells it; what
    // needs the store meanwhile, as a check's sightings, waits for it.
    void Start(const TWatchSettings& settings = {});
    // Ends a running capture and the minute's checks, as the program is closing.
    void Stop();
    // Hands over what every part keeps, the last sightings among it, and commits it now, as the
    // program or the desktop's session ends.
    void Flush();
    void CheckNow();
    // A check soon, as something changed on the network; see TQuickCheck.
    void RequestQuickCheck(std::chrono::milliseconds delay);
    bool Checking() const { return busy_; }
    bool Started() const { return started_; }
    // The frames the listener's receive rings had no room for since the start, for a metrics page.
    quint64 DroppedFrames() const;
    EStoreState StoreState() const { return storeState_; }

    const TAddressHistory& History() const { return history_; }
    const TDeviceNames& Names() const { return names_; }
    // The device store once it is ready; none before, or when it could not be opened.
    TDeviceStore* Store() { return store_.get(); }
    const TDeviceStore* Store() const { return store_.get(); }
    // The makers' table once it is read, else nothing.
    std::shared_ptr<const TMakerTable> Makers() const { return makers_; }
    const TPresence& Presence() const { return presence_.Presence(); }
    // The away time of devices without their own, from now on.
    void SetDefaultAway(int minutes) { presence_.SetDefaultAway(minutes); }
    // Every device's IPv6 addresses.
    const TNeighbours6& Neighbours6() const;
    // The names devices gave themselves, heard or from the resolver.
    const TAutoNames& AutoNames() const;
    // What devices said of what they are.
    const TSignalBook& Signals() const;
    // Asks the resolver about devices that named themselves nowhere; without it nobody is asked.
    void SetNameLookup(TNameLookup lookup);
    // The addresses the user said are one device.
    const TDeviceLinks& Links() const { return links_; }
    // Links the address to another's device, or undoes its link with none; saved to the store, and
    // on failure nothing changes and the error is raised.
    void SetLink(std::uint64_t mac, std::optional<std::uint64_t> sameAs);
    // Saves a device's away time (none for the default, 0 for never) and whether the user wants to
    // hear when it leaves or comes back; raises when the store cannot take them.
    void SetPresenceWish(std::uint64_t mac, std::optional<int> awayMinutes, bool tellPresence);
    // When learning this network began, kept in the store so that a restart goes on with it, and
    // whether an earlier start kept it; none before the store is ready.
    struct TLearning {
        TUnixTime Start = 0;
        bool Resumed = false;
        // When this run began, as the history's times go: what it holds from before, earlier runs found.
        double RunStart = 0;
    };
    const std::optional<TLearning>& Learning() const { return learning_; }
    // Whether the network is being learnt at now: within DiscoveryDays of its start.
    bool LearningAt(TUnixTime now) const;
    // The devices listed: by their IPv4 history or only by IPv6.
    std::size_t DeviceCount() const;
    // A device's presence intervals that end at or after since.
    std::vector<TPresenceInterval> PresenceIntervals(std::uint64_t mac, TUnixTime since) const;
    // What the device tells of itself, whatever the user chose.
    TRecognition Recognised(std::uint64_t mac) const;
    // What the device is: the kind the user chose, else what it tells of itself.
    TRecognition Recognition(std::uint64_t mac) const;
    // The kind the user chose, Unknown for none.
    EKind ChosenKind(std::uint64_t mac) const;
    const std::unordered_map<std::uint64_t, EKind>& ChosenKinds() const { return chosenKinds_; }
    // The rules devices are recognised by; none without them.
    std::shared_ptr<const TRecognizer> Recognizer() const { return recognizer_; }
    // Saves the kind the user chose (Unknown to have it recognised); raises when the store cannot take it.
    void SetChosenKind(std::uint64_t mac, EKind kind);
    // The route table whose default gateways each check watches.
    void SetRouteFile(std::filesystem::path routeFile) { routeFile_ = std::move(routeFile); }
    // The shortest time between two quick checks.
    void SetQuickCheckDistance(std::chrono::milliseconds distance);

    // Sets the device's entry and saves it to the store; on failure the entry stays as it was and
    // the error is raised.
    void SetDeviceName(std::string_view mac, TDeviceName device);
    // Marks the devices as known or not, keeping their names and notes, and saves them to the store
    // in one transaction; on failure nothing changes and the error is raised.
    void SetKnown(const std::vector<std::uint64_t>& macs, bool known);
    // Forgets the device: the store loses all it held of it and its events, and the Devices window
    // lists it again only once it is seen after now; the history keeps its entries. Raises when the
    // store cannot take it, changing nothing.
    void Forget(std::uint64_t mac);
    // Forgets the device and takes its entries out of the history too, saved at once; the history's
    // readers are told by HistoryShrunk. Raises when the store cannot take it, changing nothing; a
    // failed save of the history is told and tried again at the next check.
    void ForgetWithHistory(std::uint64_t mac);
    // Whether the device was forgotten and not seen since.
    bool Forgotten(std::uint64_t mac) const;
    // Imports a names list and saves what it changed to the store, all or nothing: empty when it
    // was taken, else every bad line ("line N: reason") or the error that stopped it.
    QStringList ImportNamesFile(const QString& file);

    // Runs work now, or after the save of the first check while that check is under way: the
    // start's first save waits neither for the makers' table nor for what the windows do with it.
    void AfterFirstSave(std::function<void()> work);

signals:
    // The history and the names were read at start, as far as they could be.
    void Loaded();
    // Addresses left the history: whatever pointed at its items lets go of them all and reads it anew.
    void HistoryShrunk();
    // A check starts: its capture script is about to run.
    void CheckStarted();
    // A check read its listing; report tells what it changed.
    void Checked(const brellion::TCheckReport& report);
    // A check has ended, whether it changed anything or failed.
    void CheckFinished();
    // Something went wrong that the user should hear of.
    void Failed(const QString& text);
    // What is known about the devices changed, after the commit that holds it when it was stored.
    void DevicesChanged(brellion::TDeviceChanges what);
    // What the device store's thread read is taken, or its failure told; after StoreState() says which.
    void StoreReady();
    // Once: the passive listener cannot run, with its one-line reason.
    void ListenerUnavailable(const QString& reason);
    // Devices whose owners asked for it left or came back.
    void PresenceNews(const std::vector<brellion::TPresenceNews>& news);
    // What IPv6 brought that may be worth telling.
    void IPv6News(const std::vector<brellion::TIPv6Change>& changes);
    // A line for the status bar about the device store, empty when its trouble is over.
    void StoreStatus(const QString& text);
    // The listener drops new senders, as under a flood of forged ones: this many so far.
    void NewAddressesIgnored(quint64 total);
    // The listener's receive rings were full and the kernel dropped frames: this many since the start.
    void FramesDropped(quint64 total);
    // Events of the journal once committed, in order, each once.
    void Events(const std::vector<brellion::TStoreEvent>& events);
    // What a device tells of itself now makes it another class of kind than before; told once the
    // event that journals it is committed.
    void KindChanged(quint64 mac, brellion::EKind was, brellion::EKind now);
    // The listener told a sighting: a pair, an IPv6 neighbour or a name.
    void Sighted();
    // The device store took a transaction, in this many seconds.
    void StoreFlushed(double seconds);

protected:
    bool event(QEvent* event) override;

private:
    // Starts the capture script on its thread; its end finishes the check under way.
    void RunScript();
    void FirstSaveDone();
    // The kind of each device as recognised now, without telling: at start and once the makers are read.
    void RecordKinds();
    // Recognises the device again after it said something new, keeps what it is now for the central
    // store, and journals a change of its kind's class.
    void NoteKind(std::uint64_t mac, TUnixTime now);
    // Whether what devices are recognised as is written to the store yet.
    bool KeepsRecognitions() const;
    // Tells the kinds' changes whose events were committed.
    void TellKindChanges(const std::vector<TStoreEvent>& events);
    // The kernel's neighbours of both families, read beside a check's listing.
    struct TKernelNeighbours {
        std::vector<TConfirmedNeighbour> IPv4;
        std::vector<TConfirmedNeighbour6> IPv6;
        // A router's IPv6 neighbours, as its script listed them.
        std::vector<TConfirmedNeighbour6> Listed6;
    };
    void FinishCheck(std::exception_ptr scriptError, std::shared_ptr<const TKernelNeighbours> kernel, TUnixTime now);
    // The part of a check that needs the store's names and presence.
    void Settle(const TCheckReport& report, const TKernelNeighbours& kernel, TUnixTime now);
    void Fail(const std::exception& error);
    // Takes what the store's thread read, once, and runs what waited for it; waits for the thread
    // only for what cannot wait for StoreReady, the user's own saves and the end.
    void TakeStore();
    // Runs work now, or once the store is ready when it is still being opened.
    void WhenStoreReady(std::function<void()> work);
    // Takes the store's learning start, keeping one for the folder when it has none.
    void TakeLearning();

    TAddressHistory history_;
    TDeviceNames names_;
    std::unique_ptr<TDeviceStore> store_;
    EStoreState storeState_ = EStoreState::Closed;
    std::vector<std::function<void()>> waitingForStore_;
    std::shared_ptr<const TMakerTable> makers_;
    std::filesystem::path routeFile_ = KernelRouteFile;
    bool busy_ = false;
    bool started_ = false;
    // The first check's script was started before the history's load, and the scripts started so far.
    bool scriptAhead_ = false;
    std::uint64_t scriptRuns_ = 0;
    bool firstSaved_ = false;
    std::vector<std::function<void()>> afterFirstSave_;
    // Now() at Start(); a first check may finish before the store is taken.
    double runStart_ = 0;
    QTimer* tmr;
    TQuickCheck* quickCheck_;
    TSightingSource* sightings_;
    TNeighbourWatch* neighbours_;
    TStoreWriter* writer_;
    TPresenceWatch presence_;
    TIPv6Watch* ipv6_;
    TNameWatch* autoNames_;
    TSignalWatch* signals_;
    TDeviceLinks links_;
    std::shared_ptr<const TRecognizer> recognizer_;
    std::unordered_map<std::uint64_t, EKind> chosenKinds_;
    TKindChanges recognisedKinds_;
    // Devices whose signals changed since the last commit: a frame's signals come as several lines,
    // and the kind is noted once for all of them.
    std::unordered_set<std::uint64_t> signalled_;
    // Changes of kind journaled, told once their events are committed.
    struct TKindTurn {
        std::uint64_t MAC = 0;
        EKind Was = EKind::Unknown;
        EKind Now = EKind::Unknown;
    };
    std::vector<TKindTurn> kindTurns_;
    std::optional<TLearning> learning_;
    // When each forgotten device was forgotten.
    std::unordered_map<std::uint64_t, TUnixTime> forgotten_;
    std::jthread scriptRun_;
    std::jthread makersLoad_;
    // Written by the thread alone until it is joined.
    TOpenedStore opened_;
    std::jthread storeOpen_;
};

}  // namespace brellion
