#include "watch.h"

#include <QFile>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <iterator>
#include <sys/resource.h>
#include <unistd.h>

#include "devicelisting.h"
#include "historyerror.h"
#include "ipv4.h"
#include "macaddress.h"
#include "neighbourlisting6.h"
#include "workingfolder.h"
#include "ipv6watch.h"
#include "neighbourwatch.h"
#include "quickcheck.h"
#include "sightingsource.h"

namespace brellion {

namespace {

TUnixTime UnixNow()
{
    return static_cast<TUnixTime>(std::time(nullptr));
}

}  // namespace

TWatch::TWatch(QObject* parent)
    : QObject(parent),
      tmr(new QTimer(this)),
      quickCheck_(new TQuickCheck([this] { return busy_; }, [this] { CheckNow(); }, this)),
      sightings_(new TSightingSource(this)),
      neighbours_(new TNeighbourWatch(this)),
      presence_(new TPresenceWatch(this)),
      ipv6_(new TIPv6Watch(
          *presence_, [this](std::uint64_t mac) { return HistoryHolds(history_.MACList(), mac); }, this)),
      autoNames_(new TNameWatch(*presence_, this))
{
    tmr->setObjectName("tmr");
    tmr->setInterval(CheckInterval);
    connect(tmr, &QTimer::timeout, this, &TWatch::CheckNow);
    // A pair the listener never saw before is checked for at once rather than at the next minute.
    connect(sightings_, &TSightingSource::NewSighting, this, [this] { RequestQuickCheck(QuickCheckDelay); });
    connect(sightings_, &TSightingSource::Unavailable, this, &TWatch::ListenerUnavailable);
    connect(sightings_, &TSightingSource::Ignored, this, &TWatch::NewAddressesIgnored);
    connect(sightings_, &TSightingSource::Ignored, this,
            [this](quint64 total) { presence_->RecordFlood(total, UnixNow()); });
    // A gone device heard again is checked for at once, so it shows here within moments.
    connect(sightings_, &TSightingSource::Heard, this, [this](quint32 ip, quint64 mac) {
        TakeStore();
        if (presence_->Heard(ip, mac, UnixNow()))
            RequestQuickCheck(QuickCheckDelay);
    });
    connect(sightings_, &TSightingSource::Heard6, this, [this](const THeard6& heard) {
        TakeStore();
        ipv6_->Heard(heard, UnixNow());
    });
    connect(sightings_, &TSightingSource::NameHeard, this, [this](THeardName name) {
        TakeStore();
        name.HeardAt = UnixNow();
        autoNames_->Heard(name);
    });
    connect(autoNames_, &TNameWatch::NamesChanged, this, &TWatch::AutoNamesChanged);
    connect(ipv6_, &TIPv6Watch::Returned, this, [this] { RequestQuickCheck(QuickCheckDelay); });
    connect(ipv6_, &TIPv6Watch::News, this, &TWatch::IPv6News);
    connect(ipv6_, &TIPv6Watch::AddressesChanged, this, &TWatch::IPv6Changed);
    connect(presence_, &TPresenceWatch::StatesChanged, this, &TWatch::PresenceChanged);
    connect(presence_, &TPresenceWatch::News, this, &TWatch::PresenceNews);
    connect(presence_, &TPresenceWatch::Status, this, &TWatch::StoreStatus);
    connect(presence_, &TPresenceWatch::Failed, this, &TWatch::Failed);
    connect(presence_, &TPresenceWatch::Events, this, &TWatch::Events);
    connect(neighbours_, &TNeighbourWatch::News, this, [this] { RequestQuickCheck(NeighbourSettleTime); });
    connect(this, &TWatch::CheckFinished, quickCheck_, &TQuickCheck::CheckEnded);

    // The makers' listings take a moment to read; nothing waits for them.
    makersLoad_ = std::jthread([this] {
        auto makers = std::make_shared<const TMakerTable>(TMakerTable::Load());
        QMetaObject::invokeMethod(
            this,
            [this, makers] {
                makers_ = makers;
                emit MakersLoaded(makers);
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
    if (started_) {
        TakeStore();
        ipv6_->Finish();
        autoNames_->Finish();
        presence_->Finish(UnixNow());
    }
}

void TWatch::Start(const TWatchSettings& settings)
{
    if (std::exchange(started_, true))
        return;
    tmr->start();
    sightings_->SetMaxPairs(settings.ListenerMaxPairs);
    sightings_->Start();
    presence_->SetDefaultAway(settings.AwayMinutes);
    storeOpen_ = std::jthread([this] {
        // Below the start's own work, which on a busy machine it would otherwise slow down.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
        opened_ = OpenDeviceStore();
        QMetaObject::invokeMethod(
            this, [this] { TakeStore(); }, Qt::QueuedConnection);
    });
    bool loaded = true;
    try {
        history_.Load();
    } catch (const std::exception& error) {
        Fail(error);
        loaded = false;
    }
    // What was read is listed either way; after a failed load the first check waits for the timer.
    emit Loaded();
    if (loaded)
        CheckNow();
}

void TWatch::TakeStore()
{
    if (!storeOpen_.joinable())
        return;
    storeOpen_.join();
    store_ = std::move(opened_.Store);
    storeError_ = opened_.OpenError;
    names_ = std::move(opened_.Contents.Names);
    if (store_ != nullptr) {
        presence_->Load(*store_, std::move(opened_.Contents.Presence));
        ipv6_->Load(std::move(opened_.Contents.Addresses6));
        autoNames_->Load(std::move(opened_.Contents.AutoNames));
        links_ = std::move(opened_.Contents.Links);
    }
    for (const std::string& problem : opened_.Problems)
        emit Failed(QString::fromLocal8Bit(problem));
    opened_.Problems.clear();
    // A store without names changes nothing shown.
    if (names_.Count() > 0)
        emit NamesChanged();
    if (autoNames_->Names().Devices() > 0)
        emit AutoNamesChanged();
    if (!links_.Empty())
        emit LinksChanged();
    emit PresenceChanged();
}

TDeviceStore& TWatch::WritableStore()
{
    TakeStore();
    if (store_ != nullptr)
        return *store_;
    if (storeError_)
        std::rethrow_exception(storeError_);
    throw THistoryError(std::make_error_code(std::errc::bad_file_descriptor), "The device store is not open yet");
}

void TWatch::Stop()
{
    tmr->stop();
    scriptRun_.request_stop();
    TakeStore();
    ipv6_->Finish();
    autoNames_->Finish();
    presence_->Finish(UnixNow());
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
    // The script runs on its own thread so the program stays responsive; the rest of the check
    // touches the history and runs here when the script has ended.
    scriptRun_ = std::jthread([this](std::stop_token stop) {
        const std::timespec started = FileClockNow();
        std::exception_ptr error;
        try {
            TAddressHistory::RunCapture(stop);
        } catch (...) {
            error = std::current_exception();
        }
        // The kernel's confirmations are read beside the listing they go with, off the window's thread.
        const TUnixTime now = UnixNow();
        TKernelNeighbours read{ReadConfirmedNeighbours(now), ReadConfirmedNeighbours6(now)};
        // A router's IPv6 neighbours, from a script that lists them; a file it no longer writes is old news.
        if (WrittenSince(NeighbourListing6File, started))
            std::ranges::copy(ReadNeighbourListing6(NeighbourListing6File, now), std::back_inserter(read.IPv6));
        auto kernel = std::make_shared<const TKernelNeighbours>(std::move(read));
        if (!stop.stop_requested())
            QMetaObject::invokeMethod(
                this, [this, error, kernel, now] { FinishCheck(error, *kernel, now); }, Qt::QueuedConnection);
    });
}

void TWatch::FinishCheck(std::exception_ptr scriptError, const TKernelNeighbours& kernel, TUnixTime now)
{
    try {
        if (scriptError)
            std::rethrow_exception(scriptError);
        const TCheckReport report = history_.Check();
        // Saved before what the check found is passed on, which needs the store's names and so may
        // wait for its thread at the first check; a failed save is told after it.
        std::exception_ptr saveError;
        try {
            history_.Save();
        } catch (const std::exception&) {
            saveError = std::current_exception();
        }
        TakeStore();
        emit Checked(report);
        presence_->Checked(report, history_.Listed(), kernel.IPv4, now);
        ipv6_->Checked(kernel.IPv6, now);
        autoNames_->Checked(
            [this](std::uint64_t mac) {
                const TDeviceName* name = names_.Find(mac);
                return name != nullptr && !name->Name.empty();
            },
            now);
        if (saveError)
            std::rethrow_exception(saveError);
    } catch (const std::exception& error) {
        Fail(error);
    }
    busy_ = false;
    tmr->start();
    emit CheckFinished();
}

void TWatch::RequestQuickCheck(std::chrono::milliseconds delay)
{
    quickCheck_->Request(delay);
}

void TWatch::SetQuickCheckDistance(std::chrono::milliseconds distance)
{
    quickCheck_->SetLeastDistance(distance);
}

void TWatch::SetDeviceName(std::string_view mac, TDeviceName device)
{
    const TDeviceName* found = names_.Find(mac);
    const TDeviceName old = found != nullptr ? *found : TDeviceName();
    const std::pair<std::uint64_t, TDeviceName> entry(ParseMAC(mac).value_or(0), device);
    names_.SetGiven(mac, std::move(device));
    try {
        WritableStore().SaveNames({&entry, 1});
    } catch (...) {
        names_.SetStored(entry.first, old);
        throw;
    }
    emit NamesChanged();
}

QStringList TWatch::ImportNamesFile(const QString& file)
{
    QStringList lines;
    try {
        for (const TImportProblem& problem :
             ImportNamesIntoStore(WritableStore(), names_, QFile::encodeName(file).toStdString()))
            lines << QString::fromUtf8(problem.Text());
    } catch (const std::exception& error) {
        return {QString::fromLocal8Bit(error.what())};
    }
    if (lines.isEmpty())
        emit NamesChanged();
    return lines;
}

void TWatch::SetPresenceWish(std::uint64_t mac, std::optional<int> awayMinutes, bool tellPresence)
{
    // Raises why there is no store to keep the wish in.
    WritableStore();
    presence_->SetWish(mac, awayMinutes, tellPresence);
    emit PresenceChanged();
}

const TNeighbours6& TWatch::Neighbours6() const
{
    return ipv6_->Neighbours();
}

const TAutoNames& TWatch::AutoNames() const
{
    return autoNames_->Names();
}

void TWatch::SetNameLookup(TNameLookup lookup)
{
    autoNames_->SetLookup(std::move(lookup));
}

void TWatch::SetLink(std::uint64_t mac, std::optional<std::uint64_t> sameAs)
{
    TDeviceLinks links = links_;
    if (sameAs)
        links.Link(mac, *sameAs);
    else
        links.Unlink(mac);
    WritableStore().SaveLinks(links);
    links_ = std::move(links);
    emit LinksChanged();
}

std::vector<TPresenceInterval> TWatch::PresenceIntervals(std::uint64_t mac, TUnixTime since) const
{
    return store_ != nullptr ? store_->Intervals(mac, since) : std::vector<TPresenceInterval>();
}

void TWatch::Fail(const std::exception& error)
{
    emit Failed(QString::fromLocal8Bit(error.what()));
}

}  // namespace brellion
