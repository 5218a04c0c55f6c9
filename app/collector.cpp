#include "collector.h"

#include <QFile>

#include "instanceserver.h"
#include "reverselookup.h"
#include "services.h"
#include "watch.h"
#include "webservice.h"

namespace brellion {

TCollector::TCollector(const QString& folder, TStartSettings settings)
    : folder_(folder),
      settings_(std::move(settings)),
      lock_(QFile::encodeName(folder).toStdString())
{
}

// The members go in reverse: the web server, the services, the answers to later programs, the watch, the lock.
TCollector::~TCollector() = default;

bool TCollector::Lock()
{
    return lock_.TryLock();
}

TWatch& TCollector::Watch()
{
    if (!watch_)
        watch_ = std::make_unique<TWatch>();
    return *watch_;
}

TInstanceServer& TCollector::Server()
{
    if (!server_)
        server_ = std::make_unique<TInstanceServer>(Watch(), folder_);
    return *server_;
}

void TCollector::Listen()
{
    Server().Listen();
}

void TCollector::Start()
{
    if (settings_.LookUpNames)
        Watch().SetNameLookup(SystemReverseLookup);
    if (!services_)
        services_ = std::make_unique<TServices>(Watch(), settings_.Services);
    if (settings_.Web.Listen && !web_) {
        auto web = std::make_unique<TWebService>(Watch(), services_.get(), settings_.Web, settings_.Services.Site,
                                                 settings_.Services.CentralUrl);
        try {
            web->Start();
            web_ = std::move(web);
        } catch (const std::exception& error) {
            webProblem_ = QString::fromLocal8Bit(error.what());
        }
    }
    Watch().Start(settings_.Watch);
}

void TCollector::Stop()
{
    if (watch_)
        watch_->Stop();
}

}  // namespace brellion
