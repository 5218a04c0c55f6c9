#include "centralreader.h"

#include <QMetaObject>
#include <utility>

#include "centralstore.h"
#include "makertable.h"

namespace brellion {

TCentralReader::TCentralReader(const QString& url, QObject* parent)
    : QObject(parent),
      url_(url.toStdString()),
      thread_([this](const std::stop_token& stop) { Run(stop); })
{
}

TCentralReader::~TCentralReader() = default;

void TCentralReader::SetMakers(std::shared_ptr<const TMakerTable> makers)
{
    const std::lock_guard lock(mutex_);
    makers_ = std::move(makers);
}

void TCentralReader::Read(const TCentralQuery& query)
{
    {
        const std::lock_guard lock(mutex_);
        waiting_ = query;
    }
    wake_.notify_one();
}

void TCentralReader::Run(const std::stop_token& stop)
{
    std::unique_ptr<pg::TConnection> connection;
    while (true) {
        TCentralQuery query;
        std::shared_ptr<const TMakerTable> makers;
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, stop, [this] { return waiting_.has_value(); }))
                return;
            query = *std::exchange(waiting_, std::nullopt);
            makers = makers_;
        }
        try {
            if (!connection) {
                connection = std::make_unique<pg::TConnection>(url_, stop);
                connection->Execute("SET default_transaction_read_only = on");
            }
            QStringList sites;
            for (const std::string& site : CentralSites(*connection))
                sites << QString::fromStdString(site);
            std::vector<TDeviceListingRow> rows;
            if (query.Devices)
                rows =
                    CentralDevices(*connection, query.Site ? std::optional(query.Site->toStdString()) : std::nullopt,
                                   [&](std::string_view mac) { return makers ? makers->Lookup(mac) : std::string(); });
            // Posted to this object, so that an answer arriving after it is gone goes with it.
            QMetaObject::invokeMethod(
                this, [this, query, sites, rows = std::move(rows)] { emit Listed(query, sites, rows); },
                Qt::QueuedConnection);
        } catch (const std::exception& error) {
            // The next read connects again.
            connection.reset();
            QMetaObject::invokeMethod(
                this, [this, query, text = QString::fromStdString(error.what())] { emit Failed(query, text); },
                Qt::QueuedConnection);
        }
    }
}

}  // namespace brellion
