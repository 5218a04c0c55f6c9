#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "alertservice.h"

namespace brellion {

class TEventCommand;
class TCentralSync;
class TWatch;
class TMQTTFeed;
class TAlertService;

// What the user set for the services, read by the program at its start.
struct TServiceSettings {
    // The network's name among several, as the events, MQTT and the central store tell it.
    QString Site;
    // The command run for each event; empty for none.
    QString EventCommand;
    // The broker's address; empty for no MQTT feed.
    QString MQTTUrl;
    QString MQTTCredentials;
    QString MQTTAuthority;
    // The central store's connection string; empty for none.
    QString CentralUrl;
    // The alert channels; none for no alerts.
    TAlertSettings Alerts;

    bool operator==(const TServiceSettings&) const = default;
};

// What passes the watch's news on beyond this program, as the settings ask; the desktop and the
// headless collector both run it.
class TServices final : public QObject {
    Q_OBJECT

public:
    TServices(TWatch& watch, const TServiceSettings& settings, QObject* parent = nullptr);
    ~TServices() override;

    // The MQTT feed, when the settings name a broker.
    TMQTTFeed* MQTT() const { return mqtt_.get(); }
    // Passes the device store on to the central store; its Problem tells what keeps it from that.
    TCentralSync* Central() const { return central_; }
    // The alerts, when the settings name a channel.
    TAlertService* Alerts() const { return alerts_.get(); }

private:
    TWatch& watch_;
    TEventCommand* events_;
    std::unique_ptr<TMQTTFeed> mqtt_;
    TCentralSync* central_;
    std::unique_ptr<TAlertService> alerts_;
};

}  // namespace brellion
