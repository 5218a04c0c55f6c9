#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "noticeteller.h"

class QAction;

namespace brellion {

class TWatch;

// Tells the desktop, through its notification service on the session bus, the notices the watch's
// news are worth; tells whoever keeps them the user's choice of notices and the muted addresses.
// Without a bus or a service it says so once on standard error and stays quiet.
class TNotifier final : public QObject {
    Q_OBJECT

public:
    explicit TNotifier(TWatch& watch, const TNoticeSettings& settings = {}, QObject* parent = nullptr);
    ~TNotifier() override;

    bool HasMakers() const { return teller_.HasMakers(); }
    void SetClock(std::function<double()> now) { teller_.SetClock(std::move(now)); }
    void SetNameWait(std::chrono::milliseconds wait) { teller_.SetNameWait(wait); }

    bool Enabled() const { return enabled_; }
    // The checkable "Notify me", for every menu that offers it.
    QAction* NotifyAction() const { return miNotify; }
    // "Mute" or "Unmute" for the address last chosen with SetSelectedAddress.
    QAction* MuteAction() const { return miMute; }
    void SetEnabled(bool enabled);
    bool Muted(const QString& mac) const { return teller_.Muted(mac); }
    void SetMuted(bool muted, const QString& mac);
    // The kinds of notices not told from now on, by their names.
    void SetKindsOff(const QStringList& names) { teller_.SetKindsOff(names); }
    // The address the mute action acts on, or empty for none.
    void SetSelectedAddress(const QString& mac);

signals:
    void EnabledChanged(bool enabled);
    void MutedChanged(const QStringList& muted);
    // The user asked to see this address from one of its notices.
    void AddressChosen(const QString& mac);
    // A notice went to the desktop's notification service.
    void Sent(const QString& summary);

private slots:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);

private:
    void Send(const TNotice& notice);
    bool Connected();
    void Warn(const QString& why);
    void UpdateMuteAction();

    TNoticeTeller teller_;
    QString selected_;
    bool enabled_ = true;
    QAction* miNotify;
    QAction* miMute;
    QString connectionName_;
    std::unique_ptr<QDBusConnection> bus_;
    bool warned_ = false;
    // The address each of the notices sent is about, by the service's number for it.
    std::map<uint, std::string> sent_;
};

}  // namespace brellion
