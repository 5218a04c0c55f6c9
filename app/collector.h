#pragma once

#include <QString>
#include <memory>

#include "instancelock.h"
#include "startsettings.h"

namespace brellion {

class TInstanceServer;
class TServices;
class TWatch;
class TWebService;

// The program's one start-up without a window: the folder's lock, the watch, the answers to later
// programs, the name lookup and the services, started in that order with the settings read once,
// and freed in reverse. The headless collector is this alone; the desktop adds its window on top.
class TCollector final {
public:
    TCollector(const QString& folder, TStartSettings settings);
    TCollector(const TCollector&) = delete;
    TCollector& operator=(const TCollector&) = delete;
    ~TCollector();

    // Takes the folder's lock: false when another program keeps the folder; raises when it cannot lock.
    bool Lock();
    // Made when first asked for, so that a program that only finds the folder kept does not read the makers.
    TWatch& Watch();
    TInstanceServer& Server();
    // Opens the socket later programs reach this one by; raises when it cannot be made.
    void Listen();
    // The name lookup and the services as the settings ask, then the checks.
    void Start();
    // Ends the checks, the services still hearing the last sightings.
    void Stop();

    const QString& Folder() const { return folder_; }
    const TStartSettings& Settings() const { return settings_; }
    // None before Start.
    TServices* Services() const { return services_.get(); }
    // The web server, once started as the settings ask; none without.
    TWebService* Web() const { return web_.get(); }
    // Why the web server asked for could not start; empty when it did or was not asked for.
    const QString& WebProblem() const { return webProblem_; }

private:
    const QString folder_;
    const TStartSettings settings_;
    TInstanceLock lock_;
    std::unique_ptr<TWatch> watch_;
    std::unique_ptr<TInstanceServer> server_;
    std::unique_ptr<TServices> services_;
    std::unique_ptr<TWebService> web_;
    QString webProblem_;
};

}  // namespace brellion
