#include "notifier.h"

#include <QDateTime>
#include <QLocale>

#include <QAction>
#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "datetime.h"
#include "appsettings.h"
#include "macaddress.h"
#include "virtualprefixes.h"
#include "watch.h"

namespace brellion {
namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString ObjectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString EnabledKey = QStringLiteral("notices/enabled");
const QString MutedKey = QStringLiteral("notices/muted");
constexpr double MillisecondsADay = 24.0 * 60 * 60 * 1000;

// Notification servers read the body as markup; names and listings must show as they are.
QString MarkupEscaped(QString text)
{
    // The ampersand must go first: replaced last, it would also escape those of the other two, and
    // "<" would show as "&lt;".
    return text.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
}

// The name the user gave the device, else the one it gave itself.
TNoticePlan::TName NoticeName(const TWatch& watch, std::string_view mac)
{
    const std::optional<std::uint64_t> bits = ParseMAC(mac);
    if (!bits)
        return {};
    if (const TDeviceName* device = watch.Names().Find(*bits); device != nullptr && !device->Name.empty())
        return {device->Name};
    const THeardName* heard = watch.AutoNames().Best(*bits);
    if (heard == nullptr)
        return {};
    // The resolver's and NetBIOS's names are what others were told, no sign of the same device.
    const bool ownName = heard->Source == ENameSource::DHCP || heard->Source == ENameSource::MDNS;
    return {heard->Name,
            ownName && IsPrivateAddress(*bits) && !watch.AutoNames().OthersCalled(heard->Name, *bits).empty()};
}

}  // namespace

std::string TranslateNotice(const char* english)
{
    return QCoreApplication::translate("brellion::TNoticePlan", english).toStdString();
}

TNotifier::TNotifier(TWatch& watch, QObject* parent)
    : QObject(parent),
      watch_(watch),
      now_([] { return Now(); }),
      gatherEnd_(new QTimer(this)),
      nameWaitEnd_(new QTimer(this)),
      miNotify(new QAction(tr("Notify me"), this)),
      miMute(new QAction(tr("Mute"), this)),
      connectionName_(QStringLiteral("brellion-notices-%1").arg(reinterpret_cast<quintptr>(this)))
{
    miNotify->setObjectName("miNotify");
    miMute->setObjectName("miMute");
    miNotify->setCheckable(true);
    miMute->setEnabled(false);

    const QSettings settings = AppSettings();
    enabled_ = settings.value(EnabledKey, true).toBool();
    miNotify->setChecked(enabled_);
    for (const QString& mac : settings.value(MutedKey).toStringList())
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
    connect(gatherEnd_, &QTimer::timeout, this, &TNotifier::TellGathered);
    nameWaitEnd_->setSingleShot(true);
    connect(nameWaitEnd_, &QTimer::timeout, this, [this] { TellNamed(true); });
    connect(&watch_, &TWatch::AutoNamesChanged, this, [this] { TellNamed(false); });
    connect(&watch_, &TWatch::Checked, this, &TNotifier::Tell);
    connect(&watch_, &TWatch::MakersLoaded, this, &TNotifier::TellWaiting);
    connect(&watch_, &TWatch::PresenceNews, this, &TNotifier::TellPresence);
    connect(&watch_, &TWatch::IPv6News, this, &TNotifier::TellIPv6);
    connect(&watch_, &TWatch::NewAddressesIgnored, this, [this](quint64 total) {
        if (const auto notice = plan_.Flood(total, now_()); notice && enabled_)
            Send(*notice);
    });
    connect(miNotify, &QAction::toggled, this, &TNotifier::SetEnabled);
    connect(miMute, &QAction::triggered, this, [this] {
        if (!selected_.isEmpty())
            SetMuted(!Muted(selected_), selected_);
    });
}

TNotifier::~TNotifier()
{
    // Only a connection opened under this name is closed; the process's shared session bus stays
    // open for its other users.
    if (bus_ && bus_->name() == connectionName_)
        QDBusConnection::disconnectFromBus(connectionName_);
}

void TNotifier::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    // This emits toggled when the state differs, which enters SetEnabled once more with the same
    // value; the check mark then no longer changes and the calls end.
    miNotify->setChecked(enabled);
    AppSettings().setValue(EnabledKey, enabled);
}

void TNotifier::SetMuted(bool muted, const QString& mac)
{
    plan_.SetMuted(muted, mac.toStdString());
    SaveMuted();
    UpdateMuteAction();
}

void TNotifier::SetSelectedAddress(const QString& mac)
{
    selected_ = mac;
    UpdateMuteAction();
}

void TNotifier::SaveMuted() const
{
    QStringList muted;
    for (const auto& mac : plan_.MutedAddresses())
        muted << QString::fromStdString(mac);
    AppSettings().setValue(MutedKey, muted);
}

void TNotifier::UpdateMuteAction()
{
    miMute->setEnabled(!selected_.isEmpty());
    miMute->setText(!selected_.isEmpty() && Muted(selected_) ? tr("Unmute") : tr("Mute"));
}

bool TNotifier::HasMakers() const
{
    return watch_.Makers() != nullptr;
}

void TNotifier::TellWaiting()
{
    for (const auto& report : std::exchange(waitingForMakers_, {}))
        Tell(report);
}

void TNotifier::Tell(const TCheckReport& report)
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
    // Planned even when notices are off, so that turning them on tells nothing stale.
    const auto notices = plan_.Plan(rest, watch_.History().MACList(), now);
    ScheduleGathered(now);
    if (!enabled_)
        return;
    for (const auto& notice : notices)
        Send(notice);
}

void TNotifier::TellNamed(bool waitOver)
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
    if (!enabled_)
        return;
    for (const auto& notice : notices)
        Send(notice);
}

void TNotifier::ScheduleGathered(double now)
{
    if (const auto due = plan_.GatheredDue())
        gatherEnd_->start(static_cast<int>(std::clamp(std::ceil((*due - now) * MillisecondsADay), 0.0, 3.6e6)));
}

void TNotifier::TellIPv6(const std::vector<TIPv6Change>& changes)
{
    const double now = now_();
    const auto notices = plan_.IPv6Notices(changes, now);
    ScheduleGathered(now);
    if (!enabled_)
        return;
    for (const auto& notice : notices)
        Send(notice);
}

void TNotifier::TellPresence(const std::vector<TPresenceNews>& news)
{
    std::vector<TPresenceChange> changes;
    for (const TPresenceNews& item : news) {
        const std::string mac = FormatMAC(item.MAC);
        const std::string name = NoticeName(watch_, mac).Name;
        const QDateTime seen = QDateTime::fromSecsSinceEpoch(item.LastSeen).toLocalTime();
        // The time alone for today, as most leaving is told within the day.
        const QString lastSeen = seen.date() == QDate::currentDate()
                                     ? QLocale().toString(seen.time(), QLocale::ShortFormat)
                                     : QLocale().toString(seen, QLocale::ShortFormat);
        changes.push_back({mac, name.empty() ? mac : name, item.Left, lastSeen.toStdString()});
    }
    if (!enabled_)
        return;
    for (const auto& notice : plan_.PresenceNotices(changes))
        Send(notice);
}

void TNotifier::TellGathered()
{
    if (const auto due = plan_.GatheredDue(); due && *due > now_()) {
        gatherEnd_->start(static_cast<int>(std::ceil((*due - now_()) * MillisecondsADay)));
        return;
    }
    const auto notice = plan_.TakeGathered();
    if (notice && enabled_)
        Send(*notice);
}

bool TNotifier::Connected()
{
    if (!bus_) {
        // A bus of its own, so the address in the environment now is the one used.
        const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        bus_ = std::make_unique<QDBusConnection>(address.isEmpty()
                                                     ? QDBusConnection::sessionBus()
                                                     : QDBusConnection::connectToBus(address, connectionName_));
        if (bus_->isConnected()) {
            // Subscribed once, when the bus is made, so one button press does not reach the slot
            // several times.
            bus_->connect(QString(), ObjectPath, Interface, QStringLiteral("ActionInvoked"), this,
                          SLOT(ActionInvoked(uint, QString)));
            bus_->connect(QString(), ObjectPath, Interface, QStringLiteral("NotificationClosed"), this,
                          SLOT(NotificationClosed(uint, uint)));
        }
    }
    if (!bus_->isConnected())
        Warn(tr("no session bus"));
    return bus_->isConnected();
}

void TNotifier::Warn(const QString& why)
{
    if (!std::exchange(warned_, true))
        qWarning().noquote() << tr("Brellion: notices cannot be shown: %1").arg(why);
}

void TNotifier::Send(const TNotice& notice)
{
    if (!Connected())
        return;
    // The list alternates key and label. The key "default" stands for a click on the notice
    // itself.
    QStringList actions{QStringLiteral("default"), tr("Show")};
    if (!notice.Gathered)
        actions << QStringLiteral("mute") << tr("Mute this address");
    // The urgency has to travel as a D-Bus byte, hence uchar; a plain int would be sent as another
    // type.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QString::fromLatin1(DesktopEntryName)},
                            {QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(notice.Urgency))}};
    QDBusMessage call = QDBusMessage::createMethodCall(Service, ObjectPath, Interface, QStringLiteral("Notify"));
    // The 0u asks for a new notice rather than replacing one, and -1 leaves the time on screen to
    // the server.
    call << QStringLiteral("Brellion") << 0u << QString::fromLatin1(DesktopEntryName)
         << QString::fromStdString(notice.Summary) << MarkupEscaped(QString::fromStdString(notice.Body)) << actions
         << hints << -1;
    // The call returns at once, so Sent means handed over, not shown. The address is copied into
    // the handler because the notice may be gone when the reply comes.
    auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call), this);
    emit Sent(QString::fromStdString(notice.Summary));
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, mac = notice.MAC] {
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError())
            Warn(reply.error().message());
        else
            sent_[reply.value()] = mac;
        watcher->deleteLater();
    });
}

void TNotifier::ActionInvoked(uint id, const QString& action)
{
    // The service announces actions on other programs' notices too; an id not in the map is
    // ignored.
    const auto notice = sent_.find(id);
    if (notice == sent_.end())
        return;
    if (action == QLatin1String("default"))
        emit AddressChosen(QString::fromStdString(notice->second));
    else if (action == QLatin1String("mute"))
        SetMuted(true, QString::fromStdString(notice->second));
}

void TNotifier::NotificationClosed(uint id, uint)
{
    // Without this the map would grow with each notice; erasing an unknown id does nothing.
    sent_.erase(id);
}

}  // namespace brellion
