#include "notifier.h"

#include <QAction>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "appid.h"

namespace brellion {
namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString ObjectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

// Notification servers read the body as markup; names and listings must show as they are.
QString MarkupEscaped(QString text)
{
    return text.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
}

}  // namespace

TNotifier::TNotifier(TWatch& watch, const TNoticeSettings& settings, QObject* parent)
    : QObject(parent),
      teller_(watch, settings.Muted),
      enabled_(settings.Enabled),
      miNotify(new QAction(tr("Notify me"), this)),
      miMute(new QAction(tr("Mute"), this)),
      connectionName_(QStringLiteral("brellion-notices-%1").arg(reinterpret_cast<quintptr>(this)))
{
    miNotify->setObjectName("miNotify");
    miMute->setObjectName("miMute");
    miNotify->setCheckable(true);
    miMute->setEnabled(false);

    miNotify->setChecked(enabled_);
    teller_.SetKindsOff(settings.KindsOff);
    connect(&teller_, &TNoticeTeller::MutedChanged, this, &TNotifier::MutedChanged);
    // Planned even when notices are off, so that turning them on tells nothing stale.
    connect(&teller_, &TNoticeTeller::Notice, this, [this](const TNotice& notice) {
        if (enabled_)
            Send(notice);
    });
    connect(miNotify, &QAction::toggled, this, &TNotifier::SetEnabled);
    connect(miMute, &QAction::triggered, this, [this] {
        if (!selected_.isEmpty())
            SetMuted(!Muted(selected_), selected_);
    });
}

TNotifier::~TNotifier()
{
    if (bus_ && bus_->name() == connectionName_)
        QDBusConnection::disconnectFromBus(connectionName_);
}

void TNotifier::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    miNotify->setChecked(enabled);
    emit EnabledChanged(enabled);
}

void TNotifier::SetMuted(bool muted, const QString& mac)
{
    teller_.SetMuted(muted, mac);
    UpdateMuteAction();
}

void TNotifier::SetSelectedAddress(const QString& mac)
{
    selected_ = mac;
    UpdateMuteAction();
}

void TNotifier::UpdateMuteAction()
{
    miMute->setEnabled(!selected_.isEmpty());
    miMute->setText(!selected_.isEmpty() && Muted(selected_) ? tr("Unmute") : tr("Mute"));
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
    QStringList actions{QStringLiteral("default"), tr("Show")};
    if (!notice.Gathered)
        actions << QStringLiteral("mute") << tr("Mute this address");
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QString::fromLatin1(DesktopEntryName)},
                            {QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(notice.Urgency))}};
    QDBusMessage call = QDBusMessage::createMethodCall(Service, ObjectPath, Interface, QStringLiteral("Notify"));
    call << QStringLiteral("Brellion") << 0u << QString::fromLatin1(DesktopEntryName)
         << QString::fromStdString(notice.Summary) << MarkupEscaped(QString::fromStdString(notice.Body)) << actions
         << hints << -1;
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
    sent_.erase(id);
}

}  // namespace brellion
