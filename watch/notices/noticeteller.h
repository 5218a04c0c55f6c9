#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "noticeplan.h"
#include "presence.h"

class QTimer;

namespace brellion {

class TWatch;

// A device's DHCP REQUEST, with its host name, comes with its first ARP or just after it.
inline constexpr std::chrono::milliseconds NewDeviceNameWait{2000};

// What the user chose of the notices, read by the program at its start.
struct TNoticeSettings {
    // Notices go to the desktop.
    bool Enabled = true;
    QStringList Muted;
    // The kinds not told, by their names (NoticeKindName).
    QStringList KindsOff;

    bool operator==(const TNoticeSettings&) const = default;
};

// A notice's text in the user's language, as the notices are planned in English; count picks the
// plural form of a text with %n, when it is not negative.
std::string TranslateNotice(const char* english, int count = -1);

// Plans what each of the watch's checks, its IPv6 news, presence news and floods are worth telling
// and tells each notice once it is due: new devices a moment after they came, for their names, and
// many found at once as one. Whoever shows the notices follows Notice; whoever keeps the muted
// addresses follows MutedChanged.
class TNoticeTeller final : public QObject {
    Q_OBJECT

public:
    // muted are the addresses the user muted before.
    explicit TNoticeTeller(TWatch& watch, const QStringList& muted = {}, QObject* parent = nullptr);
    ~TNoticeTeller() override;

    bool HasMakers() const;
    // The clock the new devices' gathering is timed by; the capture's by default.
    void SetClock(std::function<double()> now) { now_ = std::move(now); }
    // How long a new device's notice waits for the device's name; none waits at zero.
    void SetNameWait(std::chrono::milliseconds wait) { nameWait_ = wait; }

    bool Muted(const QString& mac) const { return plan_.Muted(mac.toStdString()); }
    // Mutes or unmutes the address and tells the muted ones.
    void SetMuted(bool muted, const QString& mac);
    void SetKindsOff(const QStringList& names);

signals:
    // Every muted address, after the user muted or unmuted one.
    void MutedChanged(const QStringList& muted);
    // A notice is due; it was planned whether or not anyone shows it, so nothing stale is told later.
    void Notice(const brellion::TNotice& notice);

private:
    void Tell(const TCheckReport& report);
    // Tells the new devices held for their names that have one now, and those whose wait is over.
    void TellNamed(bool waitOver);
    void TellGathered();
    // Times the learning period's end by the watch's learning start, with what an earlier run found.
    void TakeLearning();
    // Times the notice of the gathered new devices, if any.
    void ScheduleGathered(double now);
    void TellPresence(const std::vector<TPresenceNews>& news);
    void TellIPv6(const std::vector<TIPv6Change>& changes);
    void TellGatheredIPv6();
    void ScheduleIPv6(double now);
    void TellWaiting();
    void TellAll(const std::vector<TNotice>& notices);

    TWatch& watch_;
    TNoticePlan plan_;
    std::vector<TCheckReport> waitingForMakers_;
    std::function<double()> now_;
    QTimer* gatherEnd_;
    QTimer* ipv6Due_;
    // New devices whose notices wait for their names, oldest first, with when the wait ends.
    struct TNameWait {
        std::vector<TNewAddress> Addresses;
        std::chrono::steady_clock::time_point Due;
    };
    std::deque<TNameWait> waitingForNames_;
    std::chrono::milliseconds nameWait_ = NewDeviceNameWait;
    QTimer* nameWaitEnd_;
};

// A notice as one line of text, for a log: "summary: body", the body's lines joined.
QString NoticeLine(const TNotice& notice);

}  // namespace brellion
