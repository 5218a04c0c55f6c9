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
    const auto wake = [this] { sender_->Wake(); };
    connect(&watch, &TWatch::Events, this, wake);
    connect(&watch, &TWatch::CheckFinished, this, wake);
    connect(&watch, &TWatch::NamesChanged, this, wake);
    connect(&watch, &TWatch::LinksChanged, this, wake);
    connect(&watch, &TWatch::PresenceChanged, this, wake);
}

TCentralSync::~TCentralSync() = default;

}  // namespace brellion
