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
#include <vector>

#include "mqttjournal.h"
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
// Events of the journal handed to the library and not yet acknowledged, at most.
inline constexpr std::size_t MQTTInFlight = 100;

struct TMQTTFeedOptions {
    QString URL;              // mqtt://host[:port][/prefix] or mqtts://...
    QString CredentialsFile;  // empty for none
    QString Site;             // the network's name, as SiteName gives it
    QString Authority;        // the certificate that TLS trusts, else the system's store
};

// Publishes the watch's events, each device's state and Home Assistant's discovery of tracked
// devices to an MQTT broker. A thread of its own talks to the broker and reconnects; the window's
// thread only queues and hands messages over without waiting. The events come from the device
// store's journal, where this broker's place moves only once the broker acknowledged them, so a
// restart or a crash sends again what it had not; after an outage only the newest
// MQTTQueuedEvents are sent. States, and events without a store to keep them, wait for the broker
// in a bounded queue; the states are all sent again at each connect. Its errors go out through the
// watch's Failed.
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
    std::uint64_t DroppedEvents() const;
    // States and events that wait for the broker, the events handed over but not acknowledged included.
    std::size_t Queued() const;

signals:
    void ConnectedChanged(bool connected);

private:
    void Start(const TMQTTFeedOptions& options);
    void Run(std::stop_token stop);
    void TakeEvents(const std::vector<TStoreEvent>& events);
    // Follows the store's journal once the store can keep this broker's place in it.
    void OpenJournal(std::size_t unpublished);
    TMQTTMessage Message(const TStoreEvent& event) const;
    // Queues the retained messages of each device whose state, tracking, name or maker changed.
    void Refresh();
    // Queues the device's retained messages that differ from the last ones queued, and clears the
    // topics it had before and has no longer; none for either side when it has none.
    void Republish(const TFeedDevice* before, const TFeedDevice* now);
    void Drain();
    void DrainJournal();
    void TakeAcknowledgements();
    void LinkUp();
    void LinkDown();
    void Tell(const QString& text);
    void ReportDrops();

    static void OnConnect(mosquitto* client, void* feed, int code);
    static void OnDisconnect(mosquitto* client, void* feed, int code);
    static void OnPublish(mosquitto* client, void* feed, int mid);

    TWatch& watch_;
    TMQTTTarget target_;
    TMQTTPlace place_;
    std::string siteName_;
    mosquitto* client_ = nullptr;
    TMQTTQueue queue_;
    std::unique_ptr<TMQTTJournal> journal_;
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
    // The messages the broker acknowledged, gathered by its thread for the window's.
    std::mutex ackLock_;
    std::vector<int> acknowledged_;
    std::mutex waitLock_;
    std::condition_variable_any wake_;
    std::jthread loop_;
};

}  // namespace brellion
