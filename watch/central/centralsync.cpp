#include "centralsync.h"

#include <QMetaObject>
#include <QPointer>

#include "centralsender.h"
#include "outbox.h"
#include "watch.h"

namespace brellion {

TCentralSync::TCentralSync(TWatch& watch, const QString& url, const QString& site, std::filesystem::path store,
                           QObject* parent)
    : QObject(parent)
{
    if (url.isEmpty()) {
        stopOutbox_ = std::jthread([store] {
            try {
                TOutbox::Disable(store);
            } catch (const std::exception&) {
                // Tried again at the next start; the outbox only grows meanwhile.
            }
        });
        return;
    }
    QPointer<TCentralSync> self(this);
    try {
        sender_ = std::make_unique<TCentralSender>(url.toStdString(), site.toStdString(), std::move(store),
                                                   [self](const std::string& problem) {
                                                       QMetaObject::invokeMethod(
                                                           self.data(),
                                                           [self, text = QString::fromStdString(problem)] {
                                                               if (self)
                                                                   emit self->Problem(text);
                                                           },
                                                           Qt::QueuedConnection);
                                                   });
    } catch (const std::exception& error) {
        const QString text = QString::fromStdString(error.what());
        QMetaObject::invokeMethod(
            this, [this, text] { emit Problem(text); }, Qt::QueuedConnection);
        return;
    }
    // Once for each commit, which is when the outbox has news.
    connect(&watch, &TWatch::DevicesChanged, this, [this](TDeviceChanges what) {
        if (what & EDeviceChange::Stored)
            sender_->Wake();
    });
}

TCentralSync::~TCentralSync() = default;

}  // namespace brellion
