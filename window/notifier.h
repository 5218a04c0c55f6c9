#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "gateways.h"
#include "noticeplan.h"
#include "vendortable.h"

class QAction;
class QMenu;
class QTimer;

namespace brellion {

class TMainForm;

// A notice's text in the user's language, as the notices are planned in English.
std::string TranslateNotice(const char* english);

inline constexpr const char* DesktopEntryName = "example.brellion.Brellion";

// Tells the desktop, through its notification service on the session bus, what each of the
// window's checks found; keeps the user's choice of notices and the muted addresses in the
// settings. Without a bus or a service it says so once on standard error and stays quiet.
class TNotifier final : public QObject {
    Q_OBJECT

public:
    // Adds "Notify me" and "Mute" to the menu, which acts on the window's selected address.
    TNotifier(TMainForm& form, QMenu* menu);
    ~TNotifier() override;

    // The names store's hook: a known device is no news.
    void SetKnown(TNoticePlan::TIsKnown isKnown) { plan_.SetKnown(std::move(isKnown)); }
    // Reports that came before the makers' names were read are told now.
    void SetVendors(std::shared_ptr<const TVendorTable> vendors);
    bool HasVendors() const { return vendors_ != nullptr; }
    void SetRouteFile(std::filesystem::path routeFile) { routeFile_ = std::move(routeFile); }
    // The clock the new devices' gathering is timed by; the capture's by default.
    void SetClock(std::function<double()> now) { now_ = std::move(now); }

    bool Enabled() const { return enabled_; }
    // The checkable "Notify me", for every menu that offers it.
    QAction* NotifyAction() const { return miNotify; }
    void SetEnabled(bool enabled);
    bool Muted(const QString& mac) const { return plan_.Muted(mac.toStdString()); }
    void SetMuted(bool muted, const QString& mac);

private slots:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);

private:
    void Tell(const TCheckReport& report);
    void TellGathered();
    void Send(const TNotice& notice);
    bool Connected();
    void Warn(const QString& why);
    void SaveMuted() const;
    void MenuShown();

    TMainForm& form_;
    TNoticePlan plan_;
    std::shared_ptr<const TVendorTable> vendors_;
    std::vector<TCheckReport> waitingForVendors_;
    std::filesystem::path routeFile_ = KernelRouteFile;
    std::function<double()> now_;
    bool enabled_ = true;
    QTimer* gatherEnd_;
    QAction* miNotify;
    QAction* miMute;
    QString connectionName_;
    std::unique_ptr<QDBusConnection> bus_;
    bool warned_ = false;
    // The address each of the notices sent is about, by the service's number for it.
    std::map<uint, std::string> sent_;
};

}  // namespace brellion
