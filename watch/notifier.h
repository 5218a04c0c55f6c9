#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "noticeplan.h"
#include "presence.h"

class QAction;
class QTimer;

namespace brellion {

class TWatch;

// A device's DHCP REQUEST, with its host name, comes with its first ARP or just after it.
inline constexpr std::chrono::milliseconds NewDeviceNameWait{2000};

// A notice's text in the user's language, as the notices are planned in English.
std::string TranslateNotice(const char* english);

// Tells the desktop, through its notification service on the session bus, what each of the
// watch's checks found; keeps the user's choice of notices and the muted addresses in the
// settings. Without a bus or a service it says so once on standard error and stays quiet.
class TNotifier final : public QObject {
    Q_OBJECT

public:
    explicit TNotifier(TWatch& watch, QObject* parent = nullptr);
    ~TNotifier() override;

    bool HasMakers() const;
    // The clock the new devices' gathering is timed by; the capture's by default.
    void SetClock(std::function<double()> now) { now_ = std::move(now); }
    // How long a new device's notice waits for the device's name; none waits at zero.
    void SetNameWait(std::chrono::milliseconds wait) { nameWait_ = wait; }

    bool Enabled() const { return enabled_; }
    // The checkable "Notify me", for every menu that offers it.
    QAction* NotifyAction() const { return miNotify; }
    // "Mute" or "Unmute" for the address last chosen with SetSelectedAddress.
    QAction* MuteAction() const { return miMute; }
    void SetEnabled(bool enabled);
    bool Muted(const QString& mac) const { return plan_.Muted(mac.toStdString()); }
    void SetMuted(bool muted, const QString& mac);
    // The address the mute action acts on, or empty for none.
    void SetSelectedAddress(const QString& mac);

signals:
    // The user asked to see this address from one of its notices.
    void AddressChosen(const QString& mac);
    // A notice went to the desktop's notification service.
    void Sent(const QString& summary);

private slots:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);

private:
    void Tell(const TCheckReport& report);
    // Tells the new devices held for their names that have one now, and those whose wait is over.
    void TellNamed(bool waitOver);
    void TellGathered();
    // Times the notice of the gathered new devices, if any.
    void ScheduleGathered(double now);
    void TellPresence(const std::vector<TPresenceNews>& news);
    void TellIPv6(const std::vector<TIPv6Change>& changes);
    void Send(const TNotice& notice);
    bool Connected();
    void Warn(const QString& why);
    void SaveMuted() const;
    void TellWaiting();
    void UpdateMuteAction();

    TWatch& watch_;
    TNoticePlan plan_;
    std::vector<TCheckReport> waitingForMakers_;
    QString selected_;
    std::function<double()> now_;
    bool enabled_ = true;
    QTimer* gatherEnd_;
    // New devices whose notices wait for their names, oldest first, with when the wait ends.
    struct TNameWait {
        std::vector<TNewAddress> Addresses;
        std::chrono::steady_clock::time_point Due;
    };
    std::deque<TNameWait> waitingForNames_;
    std::chrono::milliseconds nameWait_ = NewDeviceNameWait;
    QTimer* nameWaitEnd_;
    QAction* miNotify;
    QAction* miMute;
    QString connectionName_;
    std::unique_ptr<QDBusConnection> bus_;
    bool warned_ = false;
    // The address each of the notices sent is about, by the service's number for it.
    std::map<uint, std::string> sent_;
};

}  // namespace brellion
