#include "mqttfeed.h"

#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mosquitto.h>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "chosenname.h"
#include "historyerror.h"
#include "macaddress.h"
#include "watch.h"

namespace brellion {

namespace {

constexpr int KeepAliveSeconds = 30;
// How long the broker's thread waits on its socket before it looks at whether to stop; a publish
// wakes it at once.
constexpr int LoopWaitMilliseconds = 100;
constexpr int QoS = 1;
const char* const SystemCertificates = "/etc/ssl/certs";

QString FromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

TMQTTFeed::TMQTTFeed(TWatch& watch, const TMQTTFeedOptions& options, QObject* parent) : QObject(parent), watch_(watch)
{
    try {
        Start(options);
    } catch (const std::exception& error) {
        if (client_ != nullptr)
            mosquitto_destroy(client_);
        client_ = nullptr;
        Tell(tr("MQTT is off: %1").arg(QString::fromLocal8Bit(error.what())));
        return;
    }
    connect(&watch_, &TWatch::Events, this, &TMQTTFeed::TakeEvents);
    connect(&watch_, &TWatch::DevicesChanged, this, [this](TDeviceChanges what) {
        if (what & (EDeviceChange::Presence | EDeviceChange::Names | EDeviceChange::AutoNames | EDeviceChange::Makers))
            Refresh();
    });
    connect(&watch_, &TWatch::Loaded, this, &TMQTTFeed::Refresh);
    connect(&watch_, &TWatch::HistoryShrunk, this, &TMQTTFeed::Refresh);
    connect(&watch_, &TWatch::StoreReady, this, [this] { OpenJournal(0); });
    OpenJournal(0);
    Refresh();
    loop_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

TMQTTFeed::~TMQTTFeed()
{
    if (loop_.joinable()) {
        loop_.request_stop();
        wake_.notify_all();
        loop_.join();
    }
    if (client_ != nullptr)
        mosquitto_destroy(client_);
}

void TMQTTFeed::Start(const TMQTTFeedOptions& options)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { mosquitto_lib_init(); });
    target_ = ParseMQTTURL(options.URL.toStdString());
    place_ = {TopicSafe(target_.Prefix), TopicSafe(options.Site.toStdString())};
    siteName_ = options.Site.toStdString();
    std::optional<TMQTTCredentials> credentials;
    if (!options.CredentialsFile.isEmpty())
        credentials = ReadMQTTCredentials(options.CredentialsFile.toStdString());

    client_ = mosquitto_new(nullptr, true, this);
    if (client_ == nullptr)
        throw std::runtime_error("cannot make an MQTT client");
    mosquitto_threaded_set(client_, true);
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(client_, &TMQTTFeed::OnConnect);
    mosquitto_disconnect_callback_set(client_, &TMQTTFeed::OnDisconnect);
    mosquitto_publish_callback_set(client_, &TMQTTFeed::OnPublish);
    if (credentials && mosquitto_username_pw_set(client_, credentials->User.c_str(), credentials->Password.c_str()) !=
                           MOSQ_ERR_SUCCESS)
        throw std::runtime_error("the MQTT user name or password cannot be used");
    if (target_.TLS) {
        const std::string authority = options.Authority.toStdString();
        const int code = authority.empty()
                             ? mosquitto_tls_set(client_, nullptr, SystemCertificates, nullptr, nullptr, nullptr)
                             : mosquitto_tls_set(client_, authority.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (code != MOSQ_ERR_SUCCESS)
            throw std::runtime_error(std::string("cannot use TLS: ") + mosquitto_strerror(code));
    }
}

void TMQTTFeed::Run(std::stop_token stop)
{
    std::chrono::seconds delay{1};
    while (!stop.stop_requested()) {
        welcomed_ = false;
        int code = mosquitto_connect_async(client_, target_.Host.c_str(), target_.Port, KeepAliveSeconds);
        if (code == MOSQ_ERR_SUCCESS) {
            while (!stop.stop_requested() &&
                   (code = mosquitto_loop(client_, LoopWaitMilliseconds, 1)) == MOSQ_ERR_SUCCESS) {
            }
            if (stop.stop_requested()) {
                mosquitto_disconnect(client_);
                break;
            }
        }
        if (linkUp_.exchange(false))
            QMetaObject::invokeMethod(
                this, [this] { LinkDown(); }, Qt::QueuedConnection);
        if (welcomed_) {
            delay = std::chrono::seconds{1};
            unreachableTold_ = false;
        } else if (!unreachableTold_) {
            unreachableTold_ = true;
            const QString reason = code == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(std::strerror(errno))
                                                          : QString::fromUtf8(mosquitto_strerror(code));
            const QString where = FromStd(target_.Host) + ':' + QString::number(target_.Port);
            QMetaObject::invokeMethod(
                this, [this, where, reason] { Tell(tr("Cannot reach the MQTT broker %1: %2").arg(where, reason)); },
                Qt::QueuedConnection);
        }
        std::unique_lock lock(waitLock_);
        wake_.wait_for(lock, stop, delay, [] { return false; });
        delay = std::min(delay * 2, std::chrono::seconds{MQTTLongestRetry});
    }
}

void TMQTTFeed::OnConnect(mosquitto*, void* data, int code)
{
    auto* feed = static_cast<TMQTTFeed*>(data);
    if (code != 0) {
        // The broker answered, so this is the one thing to tell until it lets us in.
        if (std::exchange(feed->unreachableTold_, true))
            return;
        const QString reason = QString::fromUtf8(mosquitto_connack_string(code));
        QMetaObject::invokeMethod(
            feed, [feed, reason] { feed->Tell(tr("The MQTT broker refused the connection: %1").arg(reason)); },
            Qt::QueuedConnection);
        return;
    }
    feed->welcomed_ = true;
    feed->linkUp_ = true;
    QMetaObject::invokeMethod(
        feed, [feed] { feed->LinkUp(); }, Qt::QueuedConnection);
}

void TMQTTFeed::OnDisconnect(mosquitto*, void* data, int)
{
    auto* feed = static_cast<TMQTTFeed*>(data);
    if (feed->linkUp_.exchange(false))
        QMetaObject::invokeMethod(
            feed, [feed] { feed->LinkDown(); }, Qt::QueuedConnection);
}

void TMQTTFeed::OnPublish(mosquitto*, void* data, int mid)
{
    auto* feed = static_cast<TMQTTFeed*>(data);
    const std::lock_guard lock(feed->ackLock_);
    feed->acknowledged_.push_back(mid);
    // One call on the window's thread takes all that came meanwhile.
    if (feed->acknowledged_.size() == 1)
        QMetaObject::invokeMethod(
            feed, [feed] { feed->TakeAcknowledgements(); }, Qt::QueuedConnection);
}

void TMQTTFeed::TakeAcknowledgements()
{
    std::vector<int> mids;
    {
        const std::lock_guard lock(ackLock_);
        mids.swap(acknowledged_);
    }
    if (!journal_)
        return;
    journal_->Acknowledged(mids);
    Drain();
}

void TMQTTFeed::LinkUp()
{
    if (!linkUp_)
        return;
    connected_ = true;
    // A broker that restarted without keeping its retained messages learns every state again.
    for (const auto& [topic, payload] : retained_)
        queue_.Push({topic, payload, true});
    if (journal_)
        journal_->Bound(MQTTQueuedEvents);
    ReportDrops();
    Drain();
    emit ConnectedChanged(true);
}

void TMQTTFeed::LinkDown()
{
    if (!connected_)
        return;
    connected_ = false;
    emit ConnectedChanged(false);
}

void TMQTTFeed::OpenJournal(std::size_t unpublished)
{
    TDeviceStore* store = watch_.Store();
    if (journal_ || !Running() || store == nullptr || store->ReadOnly())
        return;
    const std::string broker =
        target_.Host + ':' + std::to_string(target_.Port) + '/' + place_.Prefix + '/' + place_.Site;
    try {
        journal_ = std::make_unique<TMQTTJournal>(*store, broker, unpublished);
    } catch (const THistoryError& error) {
        // The events then wait in the queue, as without a store.
        Tell(QString::fromLocal8Bit(error.what()));
    }
}

TMQTTMessage TMQTTFeed::Message(const TStoreEvent& event) const
{
    const auto makers = watch_.Makers();
    const std::string name(ChosenName(&watch_.Names(), &watch_.AutoNames(), event.MAC).Name);
    const std::string maker = makers && event.MAC != 0 ? makers->Lookup(FormatMAC(event.MAC)) : std::string();
    return EventMessage(place_, siteName_, event, name, maker);
}

void TMQTTFeed::TakeEvents(const std::vector<TStoreEvent>& events)
{
    // The store's first commit may come before it is told ready.
    OpenJournal(events.size());
    if (!journal_)
        for (const TStoreEvent& event : events)
            queue_.Push(Message(event));
    // Once for the whole batch, with every event it dropped.
    ReportDrops();
    Drain();
}

void TMQTTFeed::Refresh()
{
    const TPresence& presence = watch_.Presence();
    const auto makers = watch_.Makers();
    const auto states = presence.States();
    for (const auto& [mac, state] : states) {
        TFeedDevice device;
        device.MAC = mac;
        device.State = state;
        const TDeviceName* given = watch_.Names().Find(mac);
        device.Tracked = given != nullptr && given->Known && presence.TellPresence(mac);
        if (device.Tracked) {
            device.Name = ChosenName(&watch_.Names(), &watch_.AutoNames(), mac).Name;
            if (makers)
                device.Maker = makers->Lookup(FormatMAC(mac));
        }
        if (const TRecognition recognition = watch_.Recognition(mac); recognition.Kind != EKind::Unknown) {
            device.Kind = KindName(recognition.Kind);
            device.System = recognition.System;
            device.Model = recognition.Model;
            device.KindConfidence = recognition.Confidence;
        }
        // Most devices are as they were: their messages are not made again.
        const auto [it, added] = published_.try_emplace(mac, device);
        if (!added && it->second == device)
            continue;
        Republish(added ? nullptr : &it->second, &device);
        it->second = std::move(device);
    }
    if (published_.size() > states.size()) {
        std::unordered_set<std::uint64_t> current;
        for (const auto& [mac, state] : states)
            current.insert(mac);
        for (auto it = published_.begin(); it != published_.end();)
            if (!current.contains(it->first)) {
                Republish(&it->second, nullptr);
                it = published_.erase(it);
            } else {
                ++it;
            }
    }
    Drain();
}

void TMQTTFeed::Republish(const TFeedDevice* before, const TFeedDevice* now)
{
    std::vector<TMQTTMessage> messages = now != nullptr ? DeviceMessages(place_, *now) : std::vector<TMQTTMessage>();
    // A device no longer tracked leaves Home Assistant: an empty retained message clears its topic.
    if (before != nullptr)
        for (const TMQTTMessage& old : DeviceMessages(place_, *before))
            if (std::ranges::none_of(messages, [&](const TMQTTMessage& m) { return m.Topic == old.Topic; }) &&
                retained_.erase(old.Topic) > 0)
                queue_.Push({old.Topic, {}, true});
    for (TMQTTMessage& message : messages) {
        const auto [it, added] = retained_.try_emplace(message.Topic, message.Payload);
        if (!added && it->second == message.Payload)
            continue;
        it->second = message.Payload;
        queue_.Push({std::move(message.Topic), std::move(message.Payload), true});
    }
}

void TMQTTFeed::Drain()
{
    while (connected_ && linkUp_ && !queue_.Empty()) {
        const TMQTTMessage& message = *queue_.Front();
        const int code =
            mosquitto_publish(client_, nullptr, message.Topic.c_str(), static_cast<int>(message.Payload.size()),
                              message.Payload.data(), QoS, message.Retained);
        // Without a connection the library keeps a message of QoS 1 and sends it after the next.
        if (code == MOSQ_ERR_NOMEM)
            return;
        queue_.Pop();
        if (code == MOSQ_ERR_NO_CONN)
            return;
    }
    if (journal_ && queue_.Empty())
        DrainJournal();
}

void TMQTTFeed::DrainJournal()
{
    while (connected_ && linkUp_ && journal_->InFlight() < MQTTInFlight) {
        const std::vector<TJournalEvent> events = journal_->Next(MQTTInFlight - journal_->InFlight());
        if (events.empty())
            return;
        for (const TJournalEvent& event : events) {
            const TMQTTMessage message = Message(event.Event);
            int mid = 0;
            const int code =
                mosquitto_publish(client_, &mid, message.Topic.c_str(), static_cast<int>(message.Payload.size()),
                                  message.Payload.data(), QoS, false);
            if (code == MOSQ_ERR_NOMEM)
                return;
            // The library keeps what it took without a connection, and sends it after the next;
            // what it refused never goes.
            const bool taken = code == MOSQ_ERR_SUCCESS || code == MOSQ_ERR_NO_CONN;
            journal_->Sent(event.Id, taken ? std::optional<int>(mid) : std::nullopt);
            if (code == MOSQ_ERR_NO_CONN)
                return;
        }
    }
}

std::uint64_t TMQTTFeed::DroppedEvents() const
{
    return queue_.DroppedEvents() + (journal_ ? journal_->Skipped() : 0);
}

std::size_t TMQTTFeed::Queued() const
{
    return queue_.Size() + (journal_ ? static_cast<std::size_t>(journal_->Waiting()) : 0);
}

void TMQTTFeed::ReportDrops()
{
    const std::uint64_t dropped = DroppedEvents();
    if (dropped == toldDrops_)
        return;
    const auto time = std::chrono::steady_clock::now();
    if (lastDropReport_ != std::chrono::steady_clock::time_point{} && time - lastDropReport_ < MQTTDropReportInterval)
        return;
    Tell(tr("The MQTT broker was away: %n event(s) were dropped", nullptr, static_cast<int>(dropped - toldDrops_)));
    toldDrops_ = dropped;
    lastDropReport_ = time;
}

void TMQTTFeed::Tell(const QString& text)
{
    emit watch_.Failed(text);
}

}  // namespace brellion
