#pragma once

#include <QObject>
#include <memory>

namespace brellion {

class TEventCommand;
class TCentralSync;
class TWatch;
class TMQTTFeed;

// What passes the watch's news on beyond this program, as the settings ask; the desktop and the
// headless collector both run it.
class TServices final : public QObject {
    Q_OBJECT

public:
    explicit TServices(TWatch& watch, QObject* parent = nullptr);
    ~TServices() override;

    // The MQTT feed, when the setting mqtt/url names a broker.
    TMQTTFeed* MQTT() const { return mqtt_.get(); }
    // Passes the device store on to the central store; its Problem tells what keeps it from that.
    TCentralSync* Central() const { return central_; }

private:
    TWatch& watch_;
    // The command run for each event (setting events/command).
    TEventCommand* events_;
    std::unique_ptr<TMQTTFeed> mqtt_;
    TCentralSync* central_;
};

}  // namespace brellion
