#include "services.h"

#include "alertservice.h"
#include "centralsync.h"
#include "eventcommand.h"
#include "mqttfeed.h"
#include "watch.h"

namespace brellion {

TServices::TServices(TWatch& watch, const TServiceSettings& settings, QObject* parent)
    : QObject(parent),
      watch_(watch),
      events_(new TEventCommand(watch, settings.EventCommand, settings.Site, EventCommandTimeLimit,
                                EventCommandReportInterval, this)),
      central_(new TCentralSync(watch, settings.CentralUrl, settings.Site,
                                std::filesystem::absolute(DeviceStoreFileName), this))
{
    // Told where the watch's own troubles are: the window's error report, or standard error without one.
    connect(events_, &TEventCommand::Failed, &watch_, &TWatch::Failed);
    if (!settings.MQTTUrl.isEmpty())
        mqtt_ = std::make_unique<TMQTTFeed>(watch_, TMQTTFeedOptions{settings.MQTTUrl, settings.MQTTCredentials,
                                                                     settings.Site, settings.MQTTAuthority});
    if (!settings.Alerts.Channels.empty()) {
        TAlertSettings alerts = settings.Alerts;
        alerts.Site = settings.Site;
        alerts_ = std::make_unique<TAlertService>(watch_, alerts);
    }
}

// Defined here because the unique_ptr must see the whole of TMQTTFeed to delete it, and the header
// only declares it.
TServices::~TServices() = default;

}  // namespace brellion
