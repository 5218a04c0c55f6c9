#include "watch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

#include "datetime.h"
#include "devicelisting.h"
#include "ipv4.h"
#include "ipv6watch.h"
#include "macaddress.h"
#include "neighbourlisting6.h"
#include "neighbourwatch.h"
#include "quickcheck.h"
#include "sightingsource.h"
#include "signalwatch.h"
#include "workingfolder.h"

namespace brellion {

namespace {

TUnixTime UnixNow()
{
    return static_cast<TUnixTime>(std::time(nullptr));
}

// A capture script's end, told to the watch's thread.
class TScriptEnded final : public QEvent {
public:
    static inline const QEvent::Type Type = static_cast<QEvent::Type>(QEvent::registerEventType());

    explicit TScriptEnded(std::function<void()> ended) : QEvent(Type), Ended(std::move(ended)) {}

    const std::function<void()> Ended;
};

}  // namespace

TWatch::TWatch(QObject* parent)
    : QObject(parent),
      tmr(new QTimer(this)),
      quickCheck_(new TQuickCheck([this] { return busy_; }, [this] { CheckNow(); }, this)),
      sightings_(new TSightingSource(this)),
      neighbours_(new TNeighbourWatch(this)),
      writer_(new TStoreWriter(this)),
      presence_(*writer_),
      ipv6_(new TIPv6Watch(
          *writer_, presence_, [this](std::uint64_t mac) { return HistoryHolds(history_.MACList(), mac); }, this)),
      autoNames_(new TNameWatch(*writer_, presence_, this)),
      signals_(new TSignalWatch(*writer_, this))
{
    tmr->setObjectName("tmr");
    tmr->setInterval(CheckInterval);
    connect(tmr, &QTimer::timeout, this, &TWatch::CheckNow);
    // A pair the listener never saw before is checked for at once rather than at the next minute.
    connect(sightings_, &TSightingSource::NewSighting, this, [this] { RequestQuickCheck(QuickCheckDelay); });
    connect(sightings_, &TSightingSource::Unavailable, this, &TWatch::ListenerUnavailable);
    connect(sightings_, &TSightingSource::Listening, this, [this](bool running) { presence_.SetListening(running); });
    connect(sightings_, &TSightingSource::Ignored, this, &TWatch::NewAddressesIgnored);
    connect(sightings_, &TSightingSource::Dropped, this, &TWatch::FramesDropped);
    connect(sightings_, &TSightingSource::Ignored, this,
            [this](quint64 total) { presence_.RecordFlood(total, UnixNow()); });
    // What is heard before the store's presence and names are read is added to them once they are.
    // A gone device heard again is checked for at once, so it shows here within moments.
    connect(sightings_, &TSightingSource::Heard, this, [this](quint32 ip, quint64 mac) {
        WhenStoreReady([this, ip, mac, now = UnixNow()] {
            if (presence_.Heard(ip, mac, now))
                RequestQuickCheck(QuickCheckDelay);
        });
    });
    connect(sightings_, &TSightingSource::Heard6, this, [this](const THeard6& heard) {
        WhenStoreReady([this, heard, now = UnixNow()] { ipv6_->Heard(heard, now); });
    });
    connect(sightings_, &TSightingSource::NameHeard, this, [this](THeardName name) {
        name.HeardAt = UnixNow();
        WhenStoreReady([this, name] {
            autoNames_->Heard(name);
            NoteKind(name.MAC, name.HeardAt);
        });
    });
    connect(sightings_, &TSightingSource::SignalHeard, this, [this](THeardSignal signal) {
        signal.HeardAt = UnixNow();
        WhenStoreReady([this, signal] {
            if (signals_->Heard(signal))
                signalled_.insert(signal.MAC);
        });
    });
    connect(ipv6_, &TIPv6Watch::Returned, this, [this] { RequestQuickCheck(QuickCheckDelay); });
    connect(ipv6_, &TIPv6Watch::News, this, &TWatch::IPv6News);
    connect(writer_, &TStoreWriter::Events, this, &TWatch::Events);
    connect(writer_, &TStoreWriter::Events, this, &TWatch::TellKindChanges);
    connect(writer_, &TStoreWriter::DevicesChanged, this, [this](TDeviceChanges what) {
        if (what & EDeviceChange::Signals)
            for (const std::uint64_t mac : std::exchange(signalled_, {}))
                NoteKind(mac, UnixNow());
    });
    connect(writer_, &TStoreWriter::Flushed, this, &TWatch::StoreFlushed);
    connect(sightings_, &TSightingSource::Heard, this, &TWatch::Sighted);
    connect(sightings_, &TSightingSource::Heard6, this, &TWatch::Sighted);
    connect(sightings_, &TSightingSource::NameHeard, this, &TWatch::Sighted);
    connect(writer_, &TStoreWriter::DevicesChanged, this, &TWatch::DevicesChanged);
    connect(writer_, &TStoreWriter::Status, this, &TWatch::StoreStatus);
    connect(writer_, &TStoreWriter::Failed, this, &TWatch::Failed);
    connect(neighbours_, &TNeighbourWatch::News, this, [this] { RequestQuickCheck(NeighbourSettleTime); });
    connect(this, &TWatch::CheckFinished, quickCheck_, &TQuickCheck::CheckEnded);

    // The makers' listings take a moment to read; nothing waits for them.
    makersLoad_ = std::jthread([this] {
        auto makers = std::make_shared<const TMakerTable>(TMakerTable::Load());
        QMetaObject::invokeMethod(
            this,
            [this, makers] {
                AfterFirstSave([this, makers] {
                    makers_ = makers;
                    RecordKinds();
                    emit DevicesChanged(EDeviceChange::Makers);
                });
            },
            Qt::QueuedConnection);
    });
}

TWatch::~TWatch()
{
    // Ends a running capture script before the watch it reports to is gone.
    scriptRun_.request_stop();
    if (scriptRun_.joinable())
        scriptRun_.join();
    if (makersLoad_.joinable())
        makersLoad_.join();
    // The last sightings reach the store however the program ends.
    if (started_)
        Flush();
}

void TWatch::Start(const TWatchSettings& settings)
{
    if (std::exchange(started_, true))
        return;
    runStart_ = Now();
    tmr->start();
    sightings_->SetOptions(settings.ListenerMaxPairs, settings.ListenerRingMB, settings.ListenerInterfaces);
    recognizer_ = settings.Recognizer;
    if (settings.Listen)
        sightings_->Start();
    presence_.SetDefaultAway(settings.AwayMinutes);
    storeState_ = EStoreState::Opening;
    storeOpen_ = std::jthread([this] {
        // Below the start's own work, which on a busy machine it would otherwise slow down.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
        opened_ = OpenDeviceStore();
        QMetaObject::invokeMethod(
            this, [this] { TakeStore(); }, Qt::QueuedConnection);
    });
    // The first listing is made while the history loads, which its script does not need.
    RunScript();
    scriptAhead_ = true;
    bool loaded = true;
    try {
        history_.Load();
    } catch (const std::exception& error) {
        Fail(error);
        loaded = false;
    }
    // After a failed load the first check waits for the timer.
    if (!loaded) {
        scriptRun_.request_stop();
        scriptAhead_ = false;
    }
    // What was read is listed either way.
    emit Loaded();
    if (loaded)
        CheckNow();
}

void TWatch::Stop()
{
    // What waited for the store runs before the checks end.
    TakeStore();
    tmr->stop();
    scriptRun_.request_stop();
    Flush();
}

void TWatch::CheckNow()
{
    if (busy_)
        return;
    busy_ = true;
    tmr->stop();
    // The router's hardware address changing hands is news, so each check looks at who holds it.
    history_.WatchIPs(DefaultGateways(routeFile_));
    emit CheckStarted();
    if (!std::exchange(scriptAhead_, false))
        RunScript();
}

void TWatch::RunScript()
{
    const std::uint64_t run = ++scriptRuns_;
    // The script runs on its own thread so the program stays responsive; the rest of the check
    // touches the history and runs here when the script has ended.
    scriptRun_ = std::jthread([this, run](std::stop_token stop) {
        const std::timespec started = FileClockNow();
        std::exception_ptr error;
        try {
            TAddressHistory::RunCapture(stop);
        } catch (...) {
            error = std::current_exception();
        }
        // The kernel's confirmations are read beside the listing they go with, off the window's thread.
        const TUnixTime now = UnixNow();
        TKernelNeighbours read{ReadConfirmedNeighbours(now), ReadConfirmedNeighbours6(now), {}};
        // A router's IPv6 neighbours, from a script that lists them; a file it no longer writes is old news.
        if (WrittenSince(NeighbourListing6File, started))
            read.Listed6 = ReadNeighbourListing6(NeighbourListing6File, now);
        auto kernel = std::make_shared<const TKernelNeighbours>(std::move(read));
        // Ahead of the work the windows queued, so that a check's save never waits for their models.
        if (!stop.stop_requested())
            QCoreApplication::postEvent(this, new TScriptEnded([this, run, error, kernel, now] {
                                            // A script started with a load that failed ends no check.
                                            if (busy_ && run == scriptRuns_)
                                                FinishCheck(error, kernel, now);
                                        }),
                                        Qt::HighEventPriority);
    });
}

bool TWatch::event(QEvent* event)
{
    if (event->type() != TScriptEnded::Type)
        return QObject::event(event);
    static_cast<TScriptEnded*>(event)->Ended();
    return true;
}

void TWatch::AfterFirstSave(std::function<void()> work)
{
    // The first check is under way from the load's end, its script from before.
    if ((busy_ || scriptAhead_) && !firstSaved_)
        afterFirstSave_.push_back(std::move(work));
    else
        work();
}

void TWatch::FirstSaveDone()
{
    if (std::exchange(firstSaved_, true))
        return;
    for (const std::function<void()>& work : std::exchange(afterFirstSave_, {}))
        work();
}

void TWatch::FinishCheck(std::exception_ptr scriptError, std::shared_ptr<const TKernelNeighbours> kernel, TUnixTime now)
{
    TCheckReport report;
    try {
        if (scriptError)
            std::rethrow_exception(scriptError);
        report = history_.Check();
    } catch (const std::exception& error) {
        Fail(error);
        busy_ = false;
        FirstSaveDone();
        tmr->start();
        emit CheckFinished();
        return;
    }
    // Saved before what the check found is passed on, which needs the store's names and so may
    // wait for it at the first check; a failed save is told after it.
    std::exception_ptr saveError;
    try {
        history_.Save();
    } catch (const std::exception&) {
        saveError = std::current_exception();
    }
    FirstSaveDone();
    WhenStoreReady([this, report = std::move(report), kernel, now, saveError] {
        try {
            Settle(report, *kernel, now);
            if (saveError)
                std::rethrow_exception(saveError);
        } catch (const std::exception& error) {
            Fail(error);
        }
        busy_ = false;
        tmr->start();
        emit CheckFinished();
    });
}

void TWatch::Settle(const TCheckReport& report, const TKernelNeighbours& kernel, TUnixTime now)
{
    emit Checked(report);
    // Each part hands its rows to the writer, which writes the whole check in one transaction.
    const std::vector<TPresenceNews> news = presence_.Checked(report, history_.Listed(), kernel.IPv4, now);
    ipv6_->Checked(kernel.IPv6, kernel.Listed6, now);
    autoNames_->Checked(
        [this](std::uint64_t mac) {
            const TDeviceName* name = names_.Find(mac);
            return name != nullptr && !name->Name.empty();
        },
        now);
    signals_->Checked(now);
    writer_->Commit();
    if (std::erase_if(forgotten_, [this](const auto& forgotten) { return !Forgotten(forgotten.first); }) > 0)
        emit DevicesChanged(EDeviceChange::Forgotten);
    if (!news.empty())
        emit PresenceNews(news);
}

void TWatch::RequestQuickCheck(std::chrono::milliseconds delay)
{
    quickCheck_->Request(delay);
}

void TWatch::SetQuickCheckDistance(std::chrono::milliseconds distance)
{
    quickCheck_->SetLeastDistance(distance);
}

const TNeighbours6& TWatch::Neighbours6() const
{
    return ipv6_->Neighbours();
}

quint64 TWatch::DroppedFrames() const
{
    return sightings_->DroppedFrames();
}

const TAutoNames& TWatch::AutoNames() const
{
    return autoNames_->Names();
}

const TSignalBook& TWatch::Signals() const
{
    return signals_->Signals();
}

void TWatch::SetNameLookup(TNameLookup lookup)
{
    autoNames_->SetLookup(std::move(lookup));
}

void TWatch::Fail(const std::exception& error)
{
    emit Failed(QString::fromLocal8Bit(error.what()));
}

}  // namespace brellion
