#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "alertpace.h"
#include "alertsender.h"
#include "alertsettings.h"
#include "alerttarget.h"
#include "alerttext.h"

class QTimer;

namespace brellion {

class TWatch;

// The first wait after a failure, doubled at each next one up to the longest.
inline constexpr std::chrono::seconds AlertFirstRetry{5};
inline constexpr std::chrono::seconds AlertLongestRetry{600};
// A summary waits this long for the rest of what comes with it, a flood's event after its first senders.
inline constexpr std::chrono::milliseconds AlertGatherWait{2000};
// New devices this soon after a flood's event (in seconds) are the flood's.
inline constexpr std::int64_t AlertFloodSeconds = 600;

// One channel made from its settings, checked; raises THistoryError with a text naming the setting.
struct TAlertChannelPlan {
    int Number = 0;
    TAlertTarget Target;
    TAlertSecrets Secrets;
    std::set<EEventKind> Kinds;
    QString Devices;
    TAlertTemplate Template;
    std::optional<TQuietHours> Quiet;
    int Rate = DefaultAlertsPerMinute;
    // The URL, which holds no secret, that the channel's place in the journal is kept by.
    std::string Key;
};
TAlertChannelPlan PlanAlertChannel(const TAlertChannelSettings& settings, const std::map<int, TAlertSecrets>& secrets);

// Passes the journal's events on to each channel's server: each channel keeps its own place in the
// journal, moved only past what its server accepted, so a restart or a crash sends again only what
// was not; failures are retried later and later, a refusal for good stops the channel. Alerts that
// come too fast are gathered, quiet hours hold all but the urgent. Its troubles go out through
// the watch's Failed, once each.
class TAlertService final : public QObject {
    Q_OBJECT

public:
    TAlertService(TWatch& watch, const TAlertSettings& settings, QObject* parent = nullptr);
    ~TAlertService() override;
    TAlertService(const TAlertService&) = delete;
    TAlertService& operator=(const TAlertService&) = delete;

    std::size_t Channels() const { return channels_.size(); }
    // A line for each channel that is down or stopped; empty while all deliver.
    QStringList Status() const;
    struct TChannelState {
        int Number = 0;
        // The journal's events past the channel's place; none before the store is open.
        std::optional<std::int64_t> Backlog;
        // When its server last took an alert, in Unix seconds; none since the start.
        std::optional<std::int64_t> LastSuccess;
    };
    std::vector<TChannelState> States() const;

signals:
    void StatusChanged();
    // The server accepted an alert of the channel.
    void Delivered(int number, const brellion::TAlert& alert);

private:
    struct TChannel;
    void OpenCursors(std::size_t unpublished);
    void DrainAll();
    void Drain(TChannel& channel);
    bool Wanted(const TChannel& channel, const TStoreEvent& event) const;
    TAlertEvent Described(const TJournalEvent& event) const;
    void Answered(TChannel& channel, const TAlertAnswer& answer, std::int64_t cursor, const TAlert& alert);
    void Later(TChannel& channel, std::chrono::milliseconds wait);
    void Tell(const QString& text);

    TWatch& watch_;
    QString site_;
    std::string authority_;
    std::vector<std::unique_ptr<TChannel>> channels_;
    // Destroyed first: no answer comes after the channels are gone.
    std::unique_ptr<TAlertSender> sender_;
};

}  // namespace brellion
