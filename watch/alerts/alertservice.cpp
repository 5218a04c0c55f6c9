#include "alertservice.h"

#include <QDateTime>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>

#include "alertrequest.h"
#include "chosenname.h"
#include "devicestore.h"
#include "historyerror.h"
#include "macaddress.h"
#include "watch.h"

namespace brellion {

namespace {

// Journal events read at once; more wait for the next round.
constexpr std::size_t ReadAtOnce = 2000;

const std::vector<EEventKind>& AllKinds()
{
    static const std::vector<EEventKind> kinds{
        EEventKind::NewDevice, EEventKind::IPChange,       EEventKind::Gone,
        EEventKind::Back,      EEventKind::GatewayChanged, EEventKind::Conflict,
        EEventKind::Flood,     EEventKind::NewRouter,      EEventKind::KindChanged};
    return kinds;
}

[[noreturn]] void Refuse(const QString& text)
{
    throw THistoryError(std::make_error_code(std::errc::invalid_argument), text.toStdString());
}

QString Setting(int number, const char* name)
{
    return QStringLiteral("alerts/%1/%2").arg(number).arg(QLatin1String(name));
}

int MinuteOfDay()
{
    const QTime time = QTime::currentTime();
    return time.hour() * 60 + time.minute();
}

}  // namespace

struct TAlertService::TChannel {
    TAlertChannelPlan Plan;
    TAlertPace Pace;
    std::optional<std::int64_t> Cursor;
    bool Busy = false;
    bool Stopped = false;
    bool Down = false;
    QString Problem;
    std::chrono::seconds Delay{0};
    TAlertPace::TClock::time_point RetryAt{};
    // When a summary was first due; it waits AlertGatherWait for what comes with it.
    std::optional<TAlertPace::TClock::time_point> GatherSince;
    // Urgent events sent in quiet hours past the place kept, which waits for the held ones.
    std::set<std::int64_t> SentAhead;
    // Events wait for the quiet hours' end, when they go as one.
    bool HeldForQuiet = false;
    // The time of the newest flood's event seen.
    std::int64_t LastFlood = -AlertFloodSeconds - 1;
    QTimer* Timer = nullptr;
    std::optional<std::int64_t> LastSuccess;
};

TAlertChannelPlan PlanAlertChannel(const TAlertChannelSettings& settings, const std::map<int, TAlertSecrets>& secrets)
{
    TAlertChannelPlan plan;
    plan.Number = settings.Number;
    const int n = settings.Number;
    try {
        plan.Target = ParseAlertURL(settings.URL.toStdString());
    } catch (const THistoryError& error) {
        Refuse(Setting(n, "url") + ": " + QString::fromStdString(error.what()));
    }
    plan.Key = settings.URL.toStdString();
    const auto found = secrets.find(n);
    if (found != secrets.end())
        plan.Secrets = found->second;
    const std::string needed = NeededSecret(plan.Target);
    if (needed == "token" ? plan.Secrets.Token.empty() : needed == "password" && plan.Secrets.Password.empty())
        Refuse(Setting(n, "url") + QStringLiteral(": the credentials file (alerts/credentials) holds no %1.%2=")
                                       .arg(n)
                                       .arg(QString::fromStdString(needed)));
    for (const QString& kind : settings.Kinds.isEmpty() ? DefaultAlertKinds() : settings.Kinds) {
        const auto known = std::ranges::find_if(
            AllKinds(), [&](EEventKind k) { return QString::fromLatin1(EventKindText(k).data()) == kind.trimmed(); });
        if (known == AllKinds().end())
            Refuse(Setting(n, "kinds") + QStringLiteral(": %1 is no event kind (new_device, ip_change, gone, back, "
                                                        "gateway_changed, conflict, flood, new_router, kind_changed)")
                                             .arg(kind));
        plan.Kinds.insert(*known);
    }
    static const QStringList Devices{QStringLiteral("all"), QStringLiteral("known"), QStringLiteral("unknown"),
                                     QStringLiteral("watched")};
    plan.Devices = settings.Devices.isEmpty() ? QStringLiteral("all") : settings.Devices;
    if (!Devices.contains(plan.Devices))
        Refuse(Setting(n, "devices") + QStringLiteral(": %1 is not all, known, unknown or watched").arg(plan.Devices));
    std::vector<std::string> unknown;
    plan.Template = TAlertTemplate(settings.Template.toStdString(), &unknown);
    if (!unknown.empty())
        Refuse(Setting(n, "template") +
               QStringLiteral(": {%1} is no field ({kind} {name} {mac} {ip} {old_ip} {maker} {site} {time})")
                   .arg(QString::fromStdString(unknown.front())));
    if (!settings.Quiet.isEmpty()) {
        plan.Quiet = ParseQuietHours(settings.Quiet.toStdString());
        if (!plan.Quiet)
            Refuse(Setting(n, "quiet") + QStringLiteral(": %1 is not of the form 22:00-07:00").arg(settings.Quiet));
    }
    plan.Rate = std::max(1, settings.Rate);
    return plan;
}

TAlertService::TAlertService(TWatch& watch, const TAlertSettings& settings, QObject* parent)
    : QObject(parent),
      watch_(watch),
      site_(settings.Site),
      authority_(settings.Authority.toStdString())
{
    std::map<int, TAlertSecrets> secrets;
    if (!settings.Credentials.isEmpty()) {
        try {
            secrets = ReadAlertCredentials(settings.Credentials.toStdString());
        } catch (const THistoryError& error) {
            Tell(tr("Alerts are off: %1").arg(QString::fromLocal8Bit(error.what())));
            return;
        }
    }
    for (const TAlertChannelSettings& each : settings.Channels) {
        try {
            auto channel = std::make_unique<TChannel>();
            channel->Plan = PlanAlertChannel(each, secrets);
            channel->Pace = TAlertPace(channel->Plan.Rate);
            channel->Timer = new QTimer(this);
            channel->Timer->setSingleShot(true);
            connect(channel->Timer, &QTimer::timeout, this, [this, c = channel.get()] { Drain(*c); });
            channels_.push_back(std::move(channel));
        } catch (const THistoryError& error) {
            Tell(tr("An alert channel is off: %1").arg(QString::fromStdString(error.what())));
        }
    }
    if (channels_.empty())
        return;
    sender_ = std::make_unique<TAlertSender>();
    connect(&watch_, &TWatch::Events, this, [this](const std::vector<TStoreEvent>& events) {
        // The store's first commit may come before it is told ready.
        OpenCursors(events.size());
        DrainAll();
    });
    connect(&watch_, &TWatch::StoreReady, this, [this] {
        OpenCursors(0);
        DrainAll();
    });
    OpenCursors(0);
    DrainAll();
}

TAlertService::~TAlertService()
{
    sender_.reset();
}

QStringList TAlertService::Status() const
{
    QStringList lines;
    for (const auto& channel : channels_)
        if (!channel->Problem.isEmpty())
            lines << channel->Problem;
    return lines;
}

std::vector<TAlertService::TChannelState> TAlertService::States() const
{
    std::vector<TChannelState> states;
    const TDeviceStore* store = watch_.Store();
    for (const auto& channel : channels_) {
        TChannelState& state = states.emplace_back();
        state.Number = channel->Plan.Number;
        state.LastSuccess = channel->LastSuccess;
        if (store != nullptr && channel->Cursor) {
            try {
                state.Backlog = store->CountEventsAfter(*channel->Cursor);
            } catch (const THistoryError&) {
                // A busy store gives the count at the next look.
            }
        }
    }
    return states;
}

void TAlertService::OpenCursors(std::size_t unpublished)
{
    TDeviceStore* store = watch_.Store();
    if (store == nullptr || store->ReadOnly())
        return;
    for (const auto& channel : channels_) {
        if (channel->Cursor)
            continue;
        try {
            channel->Cursor = store->AlertCursor(channel->Plan.Key);
            if (!channel->Cursor) {
                // The journal from before the channel was set is not sent to it.
                channel->Cursor = store->LastEventId(unpublished);
                store->SaveAlertCursor(channel->Plan.Key, *channel->Cursor);
            }
        } catch (const THistoryError& error) {
            channel->Cursor.reset();
            Tell(QString::fromLocal8Bit(error.what()));
        }
    }
}

void TAlertService::DrainAll()
{
    for (const auto& channel : channels_)
        Drain(*channel);
}

bool TAlertService::Wanted(const TChannel& channel, const TStoreEvent& event) const
{
    if (!channel.Plan.Kinds.contains(event.Kind))
        return false;
    if (event.Kind == EEventKind::NewDevice && event.Time - channel.LastFlood <= AlertFloodSeconds &&
        event.Time >= channel.LastFlood)
        return false;
    const QString& devices = channel.Plan.Devices;
    if (devices == u"all" || event.MAC == 0)
        return true;
    const TDeviceName* name = watch_.Names().Find(event.MAC);
    const bool known = name != nullptr && name->Known;
    if (devices == u"known")
        return known;
    if (devices == u"unknown")
        return !known;
    // Watched: presence kinds only of the devices whose owners asked to hear of them.
    const bool presence = event.Kind == EEventKind::Gone || event.Kind == EEventKind::Back;
    return !presence || watch_.Presence().TellPresence(event.MAC);
}

TAlertEvent TAlertService::Described(const TJournalEvent& event) const
{
    TAlertEvent described{event.Id, event.Event, {}, {}};
    if (event.Event.MAC == 0)
        return described;
    described.Name = std::string(ChosenName(&watch_.Names(), &watch_.AutoNames(), event.Event.MAC).Name);
    if (const auto makers = watch_.Makers())
        described.Maker = makers->Lookup(FormatMAC(event.Event.MAC));
    return described;
}

void TAlertService::Drain(TChannel& channel)
{
    TDeviceStore* store = watch_.Store();
    if (channel.Stopped || channel.Busy || !channel.Cursor || store == nullptr)
        return;
    const auto now = TAlertPace::TClock::now();
    if (now < channel.RetryAt)
        return Later(channel, std::chrono::duration_cast<std::chrono::milliseconds>(channel.RetryAt - now));
    const std::vector<TJournalEvent> events = store->EventsAfter(*channel.Cursor, ReadAtOnce);
    if (events.empty())
        return;
    const bool quiet = channel.Plan.Quiet && channel.Plan.Quiet->Quiet(MinuteOfDay());
    std::vector<const TJournalEvent*> pending;
    std::optional<std::int64_t> firstHeld;
    for (const TJournalEvent& event : events) {
        const bool wanted = Wanted(channel, event.Event);
        if (event.Event.Kind == EEventKind::Flood)
            channel.LastFlood = std::max(channel.LastFlood, event.Event.Time);
        if (!wanted || channel.SentAhead.contains(event.Id))
            continue;
        if (quiet && !UrgentKind(event.Event.Kind)) {
            firstHeld = firstHeld.value_or(event.Id);
            channel.HeldForQuiet = true;
            continue;
        }
        pending.push_back(&event);
    }
    // A place past every event that goes in this alert, but not past one held or left for later.
    const auto placeBefore = [&](std::optional<std::int64_t> next) {
        if (firstHeld && (!next || *firstHeld < *next))
            next = firstHeld;
        return next ? *next - 1 : events.back().Id;
    };
    if (pending.empty()) {
        const std::int64_t place = placeBefore(std::nullopt);
        if (place != *channel.Cursor) {
            channel.Cursor = place;
            std::erase_if(channel.SentAhead, [&](std::int64_t id) { return id <= place; });
            try {
                store->SaveAlertCursor(channel.Plan.Key, place);
            } catch (const THistoryError&) {
                // Kept with the next alert; until then a restart reads these events again and skips them.
            }
        }
        if (firstHeld)
            Later(channel, std::chrono::minutes(channel.Plan.Quiet->Left(MinuteOfDay())));
        return;
    }
    if (const auto wait = channel.Pace.Wait(now))
        return Later(channel,
                     std::chrono::duration_cast<std::chrono::milliseconds>(*wait) + std::chrono::milliseconds(1));
    std::vector<const TJournalEvent*> batch;
    if (channel.HeldForQuiet && !quiet) {
        channel.HeldForQuiet = false;
        batch = pending;
    } else if (channel.Pace.OneByOne(pending.size(), now)) {
        channel.GatherSince.reset();
        batch = {pending.front()};
    } else {
        if (!channel.GatherSince)
            channel.GatherSince = now;
        if (now - *channel.GatherSince < AlertGatherWait)
            return Later(channel, std::chrono::duration_cast<std::chrono::milliseconds>(*channel.GatherSince +
                                                                                        AlertGatherWait - now));
        // Kept until it is accepted: a summary tried before goes again at once.
        batch = pending;
    }
    std::vector<TAlertEvent> described;
    for (const TJournalEvent* event : batch)
        described.push_back(Described(*event));
    const TAlert alert = MakeAlert(described, site_.toStdString(), channel.Plan.Template);
    const bool all = batch.size() == pending.size();
    std::optional<std::int64_t> next;
    if (!all)
        next = pending[batch.size()]->Id;
    const std::int64_t place = placeBefore(next);
    // Urgent events sent past the place kept, in quiet hours, are not sent again in this run.
    std::vector<std::int64_t> ahead;
    for (const TJournalEvent* event : batch)
        if (event->Id > place)
            ahead.push_back(event->Id);
    channel.Busy = true;
    sender_->Send(AlertRequest(channel.Plan.Target, channel.Plan.Secrets, alert, authority_),
                  [this, c = &channel, place, alert, ahead](const TAlertAnswer& answer) {
                      QMetaObject::invokeMethod(
                          this,
                          [this, c, place, alert, ahead, answer] {
                              if (answer.Accepted)
                                  c->SentAhead.insert(ahead.begin(), ahead.end());
                              Answered(*c, answer, place, alert);
                          },
                          Qt::QueuedConnection);
                  });
}

void TAlertService::Answered(TChannel& channel, const TAlertAnswer& answer, std::int64_t place, const TAlert& alert)
{
    channel.Busy = false;
    const QString name =
        QStringLiteral("alerts/%1 (%2)").arg(channel.Plan.Number).arg(QString::fromStdString(channel.Plan.Key));
    const QString said = QString::fromStdString(answer.Text);
    if (answer.Accepted) {
        channel.Pace.Sent(TAlertPace::TClock::now());
        channel.GatherSince.reset();
        channel.Cursor = place;
        std::erase_if(channel.SentAhead, [&](std::int64_t id) { return id <= place; });
        try {
            watch_.Store()->SaveAlertCursor(channel.Plan.Key, place);
        } catch (const THistoryError&) {
            // A busy store takes it with the next alert; until then a restart sends this one again.
        }
        channel.Delay = std::chrono::seconds{0};
        channel.LastSuccess = QDateTime::currentSecsSinceEpoch();
        if (channel.Down) {
            channel.Down = false;
            channel.Problem.clear();
            emit StatusChanged();
        }
        emit Delivered(channel.Plan.Number, alert);
        return Drain(channel);
    }
    if (answer.Permanent) {
        channel.Stopped = true;
        channel.Problem = tr("The alert channel %1 stopped: its server refused the alert: %2").arg(name, said);
        Tell(channel.Problem);
        emit StatusChanged();
        return;
    }
    channel.Delay = channel.Delay.count() == 0 ? std::chrono::seconds{AlertFirstRetry}
                                               : std::min(channel.Delay * 2, std::chrono::seconds{AlertLongestRetry});
    channel.RetryAt = TAlertPace::TClock::now() + channel.Delay;
    if (!channel.Down) {
        channel.Down = true;
        channel.Problem = tr("The alert channel %1 is down, retrying: %2").arg(name, said);
        Tell(channel.Problem);
        emit StatusChanged();
    }
    Later(channel, channel.Delay);
}

void TAlertService::Later(TChannel& channel, std::chrono::milliseconds wait)
{
    if (!channel.Timer->isActive() || channel.Timer->remainingTime() > wait.count())
        channel.Timer->start(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
}

void TAlertService::Tell(const QString& text)
{
    emit watch_.Failed(text);
}

}  // namespace brellion
