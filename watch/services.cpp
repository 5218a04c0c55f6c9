/*
 * Sets up what carries the watch's events outside: the event command, the sync with the central
 * store and, if configured, an MQTT feed. The command and the MQTT settings are read once, in the
 * constructor.
 */
#include "services.h"

#include "appsettings.h"
#include "centralsync.h"
#include "eventcommand.h"
#include "mqttfeed.h"
#include "watch.h"

namespace brellion {

TServices::TServices(TWatch& watch, QObject* parent)
    : QObject(parent),
      watch_(watch),
      events_(new TEventCommand(watch, AppSettings().value("events/command").toString(), EventCommandTimeLimit,
                                EventCommandReportInterval, this)),
      central_(new TCentralSync(watch, TCentralSync::Url(), SiteName(), std::filesystem::absolute(DeviceStoreFileName),
                                this))
{
    // Told where the watch's own troubles are: the window's error report, or standard error without one.
    connect(events_, &TEventCommand::Failed, &watch_, &TWatch::Failed);
    QSettings settings = AppSettings();
    // A setting of blanks alone counts as unset, and MQTT() then returns null.
    if (const QString url = settings.value("mqtt/url").toString().trimmed(); !url.isEmpty())
        mqtt_ = std::make_unique<TMQTTFeed>(
            watch_, TMQTTFeedOptions{url, settings.value("mqtt/credentials").toString().trimmed(), SiteName(),
                                     settings.value("mqtt/authority").toString().trimmed()});
}

// Defined here because the unique_ptr must see the whole of TMQTTFeed to delete it, and the header
// only declares it.
TServices::~TServices() = default;

}  // namespace brellion
