#include "noticeteller.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <ctime>

#include "chosenname.h"
#include "datetime.h"
#include "devicelisting.h"
#include "macaddress.h"
#include "virtualprefixes.h"
#include "watch.h"

namespace brellion {
namespace {

constexpr double MillisecondsADay = 24.0 * 60 * 60 * 1000;

// When, as the user reads times: the time alone for today, as most of what is told is within the day.
std::string Moment(TUnixTime time)
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(time).toLocalTime();
    return (at.date() == QDate::currentDate() ? QLocale().toString(at.time(), QLocale::ShortFormat)
                                              : QLocale().toString(at, QLocale::ShortFormat))
        .toStdString();
}

// The name the user gave the device, else the one it gave itself.
TNoticePlan::TName NoticeName(const TWatch& watch, std::string_view mac)
{
    const std::optional<std::uint64_t> bits = ParseMAC(mac);
    if (!bits)
        return {};
    const TChosenName chosen = ChosenName(&watch.Names(), &watch.AutoNames(), *bits);
    const THeardName* heard = chosen.Heard;
    if (heard == nullptr)
        return {std::string(chosen.Name), {}, {}};
    // The resolver's and NetBIOS's names are what others were told, no sign of the same device.
    const bool ownName = heard->Source == ENameSource::DHCP || heard->Source == ENameSource::MDNS;
    const THeardName* before =
        ownName && IsPrivateAddress(*bits) ? watch.AutoNames().LastOtherCalled(heard->Name, *bits) : nullptr;
    if (before == nullptr)
        return {heard->Name, {}, {}};
    return {heard->Name, FormatMAC(before->MAC), Moment(before->HeardAt)};
}

}  // namespace

std::string TranslateNotice(const char* english, int count)
{
    return QCoreApplication::translate("brellion::TNoticePlan", english, nullptr, count).toStdString();
}

QString NoticeLine(const TNotice& notice)
{
    QStringList lines = QString::fromStdString(notice.Body).split(u'\n', Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.trimmed();
    const QString body = lines.join(QStringLiteral("; "));
    const QString summary = QString::fromStdString(notice.Summary);
    return body.isEmpty() ? summary : summary + QStringLiteral(": ") + body;
}

TNoticeTeller::TNoticeTeller(TWatch& watch, const QStringList& muted, QObject* parent)
    : QObject(parent),
      watch_(watch),
      now_([] { return Now(); }),
      gatherEnd_(new QTimer(this)),
      ipv6Due_(new QTimer(this)),
      nameWaitEnd_(new QTimer(this))
{
    for (const QString& mac : muted)
        plan_.SetMuted(true, mac.toStdString());
    plan_.SetTranslate(TranslateNotice);
    // A device the user marked as known is never announced as new.
    plan_.SetKnown([this](std::string_view mac) { return watch_.Names().IsKnown(mac); });
    plan_.SetMakers([this](std::string_view mac) {
        const auto makers = watch_.Makers();
        return makers ? makers->Lookup(mac) : std::string();
    });
    plan_.SetNames([this](std::string_view mac) { return NoticeName(watch_, mac); });

    gatherEnd_->setSingleShot(true);
    connect(gatherEnd_, &QTimer::timeout, this, &TNoticeTeller::TellGathered);
    ipv6Due_->setSingleShot(true);
    connect(ipv6Due_, &QTimer::timeout, this, &TNoticeTeller::TellGatheredIPv6);
    nameWaitEnd_->setSingleShot(true);
    connect(nameWaitEnd_, &QTimer::timeout, this, [this] { TellNamed(true); });
    connect(&watch_, &TWatch::DevicesChanged, this, [this](TDeviceChanges what) {
        if (what & EDeviceChange::AutoNames)
            TellNamed(false);
        if (what & EDeviceChange::Makers)
            TellWaiting();
    });
    connect(&watch_, &TWatch::StoreReady, this, &TNoticeTeller::TakeLearning);
    connect(&watch_, &TWatch::Checked, this, &TNoticeTeller::Tell);
    connect(&watch_, &TWatch::PresenceNews, this, &TNoticeTeller::TellPresence);
    connect(&watch_, &TWatch::IPv6News, this, &TNoticeTeller::TellIPv6);
    connect(&watch_, &TWatch::NewAddressesIgnored, this, [this](quint64 total) {
        if (const auto notice = plan_.Flood(total, now_()))
            emit Notice(*notice);
    });
}

TNoticeTeller::~TNoticeTeller() = default;

void TNoticeTeller::SetKindsOff(const QStringList& names)
{
    std::vector<std::string> off;
    for (const QString& name : names)
        off.push_back(name.toStdString());
    plan_.SetKindsOff(off);
}

void TNoticeTeller::SetMuted(bool muted, const QString& mac)
{
    plan_.SetMuted(muted, mac.toStdString());
    QStringList saved;
    for (const auto& each : plan_.MutedAddresses())
        saved << QString::fromStdString(each);
    emit MutedChanged(saved);
}

bool TNoticeTeller::HasMakers() const
{
    return watch_.Makers() != nullptr;
}

void TNoticeTeller::TellAll(const std::vector<TNotice>& notices)
{
    for (const auto& notice : notices)
        emit Notice(notice);
}

void TNoticeTeller::TellWaiting()
{
    for (const auto& report : std::exchange(waitingForMakers_, {}))
        Tell(report);
}

void TNoticeTeller::Tell(const TCheckReport& report)
{
    // The first check comes at once at start, before the makers' names have been read.
    if (!HasMakers()) {
        waitingForMakers_.push_back(report);
        return;
    }
    const double now = now_();
    // A new device that has no name yet may give it within moments; the rest is told at once.
    TCheckReport rest = report;
    std::vector<TNewAddress> unnamed;
    if (nameWait_.count() > 0)
        std::erase_if(rest.NewAddresses, [&](const TNewAddress& address) {
            if (!NoticeName(watch_, address.MAC.View()).Name.empty())
                return false;
            unnamed.push_back(address);
            return true;
        });
    if (!unnamed.empty()) {
        waitingForNames_.push_back({std::move(unnamed), std::chrono::steady_clock::now() + nameWait_});
        if (!nameWaitEnd_->isActive())
            nameWaitEnd_->start(nameWait_);
    }
    const auto notices = plan_.Plan(rest, watch_.History().MACList(), now);
    ScheduleGathered(now);
    TellAll(notices);
}

void TNoticeTeller::TellNamed(bool waitOver)
{
    const auto now = std::chrono::steady_clock::now();
    std::vector<TNewAddress> due;
    for (TNameWait& wait : waitingForNames_) {
        const bool over = waitOver && wait.Due <= now;
        std::erase_if(wait.Addresses, [&](const TNewAddress& address) {
            if (!over && NoticeName(watch_, address.MAC.View()).Name.empty())
                return false;
            due.push_back(address);
            return true;
        });
    }
    std::erase_if(waitingForNames_, [](const TNameWait& wait) { return wait.Addresses.empty(); });
    if (!waitingForNames_.empty() && (waitOver || !nameWaitEnd_->isActive()))
        nameWaitEnd_->start(std::chrono::ceil<std::chrono::milliseconds>(
            std::max(waitingForNames_.front().Due - now, std::chrono::steady_clock::duration::zero())));
    if (due.empty())
        return;
    const double clock = now_();
    const auto notices = plan_.NewDeviceNotices(due, clock);
    ScheduleGathered(clock);
    TellAll(notices);
}

void TNoticeTeller::ScheduleGathered(double now)
{
    if (const auto due = plan_.GatheredDue())
        gatherEnd_->start(static_cast<int>(std::clamp(std::ceil((*due - now) * MillisecondsADay), 0.0, 3.6e6)));
}

void TNoticeTeller::TellIPv6(const std::vector<TIPv6Change>& changes)
{
    const double now = now_();
    plan_.GatherIPv6(changes, now);
    ScheduleIPv6(now);
}

void TNoticeTeller::ScheduleIPv6(double now)
{
    if (const auto due = plan_.IPv6Due())
        ipv6Due_->start(static_cast<int>(std::clamp(std::ceil((*due - now) * MillisecondsADay), 0.0, 3.6e6)));
}

void TNoticeTeller::TellGatheredIPv6()
{
    const double now = now_();
    const auto notices = plan_.TakeIPv6(now);
    ScheduleGathered(now);
    ScheduleIPv6(now);
    TellAll(notices);
}

void TNoticeTeller::TellPresence(const std::vector<TPresenceNews>& news)
{
    std::vector<TPresenceChange> changes;
    for (const TPresenceNews& item : news) {
        const std::string mac = FormatMAC(item.MAC);
        const std::string name = NoticeName(watch_, mac).Name;
        changes.push_back({mac, name.empty() ? mac : name, item.Left, Moment(item.LastSeen)});
    }
    TellAll(plan_.PresenceNotices(changes));
}

void TNoticeTeller::TakeLearning()
{
    const std::optional<TWatch::TLearning>& learning = watch_.Learning();
    if (!learning)
        return;
    const double start = FromUnixTime(learning->Start);
    // The devices an earlier run found while learning are in the history it saved, told at the end with this run's.
    std::size_t found = 0;
    if (learning->Resumed && watch_.LearningAt(static_cast<TUnixTime>(std::time(nullptr)))) {
        const auto counts = [&](const std::string& mac) { return !watch_.Names().IsKnown(mac) && !plan_.Muted(mac); };
        const TMACList& history = watch_.History().MACList();
        for (std::size_t i = 0; i < history.Count(); ++i)
            found += history[i].IPs.Entries().front().Time >= start && counts(std::string(history[i].MAC().View()));
        for (const std::uint64_t mac : DevicesOnlyByIPv6(watch_.Neighbours6(), history))
            found += FirstSeenIPv6(watch_.Neighbours6().Of(mac)) >= learning->Start && counts(FormatMAC(mac));
    }
    plan_.SetLearning(start, found);
    ScheduleGathered(now_());
}

void TNoticeTeller::TellGathered()
{
    if (const auto due = plan_.GatheredDue(); due && *due > now_()) {
        gatherEnd_->start(static_cast<int>(std::ceil((*due - now_()) * MillisecondsADay)));
        return;
    }
    if (const auto notice = plan_.TakeGathered())
        emit Notice(*notice);
}

}  // namespace brellion
