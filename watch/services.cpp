#include "services.h"

#include <cstdio>

#include "appsettings.h"
#include "centralsync.h"
#include "watch.h"

namespace brellion {

TServices::TServices(TWatch& watch, QObject* parent)
    : QObject(parent),
      watch_(watch),
      central_(new TCentralSync(watch, TCentralSync::Url(), SiteName(), std::filesystem::absolute(DeviceStoreFileName),
                                this))
{
    // The watch's own failures are the window's; the central store's trouble is told where the
    // collector's output goes.
    connect(central_, &TCentralSync::Problem, this, [](const QString& text) {
        if (!text.isEmpty())
            std::fprintf(stderr, "brellion: central store: %s\n", qPrintable(text));
    });
}

TServices::~TServices() = default;

}  // namespace brellion
