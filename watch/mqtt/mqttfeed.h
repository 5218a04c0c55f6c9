#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "mqttmessages.h"
#include "mqttqueue.h"
#include "mqtttarget.h"

struct mosquitto;

namespace brellion {

class TWatch;

// The longest wait between two tries to reach the broker; the first is a second, then doubled.
inline constexpr std::chrono::seconds MQTTLongestRetry{60};
// Dropped events are told at most this often.
inline constexpr std::chrono::seconds MQTTDropReportInterval{60};

struct TMQTTFeedOptions {
    QString URL;              // mqtt://host[:port][/prefix] or mqtts://...
    QString CredentialsFile;  // empty for none
    QString Site;             // the network's name, as SiteName gives it
    QString Authority;        // the certificate that TLS trusts, else the system's store
};

// Publishes the watch's events, each device's state and Home Assistant's discovery of tracked
// devices to an MQTT broker. A thread of its own talks to the broker and reconnects; the window's
// thread only queues and hands messages over without waiting. While the broker is away the
// messages wait in a bounded queue. Its errors go out through the watch's Failed.
class TMQTTFeed final : public QObject {
    Q_OBJECT

public:
    TMQTTFeed(TWatch& watch, const TMQTTFeedOptions& options, QObject* parent = nullptr);
    ~TMQTTFeed() override;
    TMQTTFeed(const TMQTTFeed&) = delete;
    TMQTTFeed& operator=(const TMQTTFeed&) = delete;

    // False when the address or the credentials were refused, and nothing runs.
    bool Running() const { return client_ != nullptr; }
    bool Connected() const { return connected_; }
    std::uint64_t DroppedEvents() const { return queue_.DroppedEvents(); }
    std::size_t Queued() const { return queue_.Size(); }

signals:
    void ConnectedChanged(bool connected);

private:
    void Start(const TMQTTFeedOptions& options);
    void Run(std::stop_token stop);
    void TakeEvents(const std::vector<TStoreEvent>& events);
    // Queues the retained messages of each device whose state, tracking, name or maker changed.
    void Refresh();
    // Queues the device's retained messages that differ from the last ones queued, and clears the
    // topics it had before and has no longer; none for either side when it has none.
    void Republish(const TFeedDevice* before, const TFeedDevice* now);
    void Drain();
    void LinkUp();
    void LinkDown();
    void Tell(const QString& text);
    void ReportDrops();

    static void OnConnect(mosquitto* client, void* feed, int code);
    static void OnDisconnect(mosquitto* client, void* feed, int code);

    TWatch& watch_;
    TMQTTTarget target_;
    TMQTTPlace place_;
    std::string siteName_;
    mosquitto* client_ = nullptr;
    TMQTTQueue queue_;
    // The last payload queued for each retained topic, sent again after each connect.
    std::map<std::string, std::string> retained_;
    // What the retained messages of each device were last made from.
    std::unordered_map<std::uint64_t, TFeedDevice> published_;
    bool connected_ = false;
    std::uint64_t toldDrops_ = 0;
    std::chrono::steady_clock::time_point lastDropReport_{};
    // Written by the broker's thread.
    std::atomic<bool> linkUp_ = false;
    std::atomic<bool> welcomed_ = false;
    // Whether the broker's thread told why it cannot connect, since it last could; its own.
    bool unreachableTold_ = false;
    std::mutex waitLock_;
    std::condition_variable_any wake_;
    std::jthread loop_;
};

}  // namespace brellion
