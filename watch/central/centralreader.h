#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "devicelisting.h"

namespace brellion {

class TMakerTable;

// What to read of the central store: the sites' names alone, or with the devices of one site or of every site.
struct TCentralQuery {
    bool Devices = false;
    // None for every site.
    std::optional<QString> Site;

    bool operator==(const TCentralQuery&) const = default;
};

// Reads the central store the url names on a thread of its own, so that a slow or absent database
// never holds up the caller; only reads. One read runs at a time, and a newer query replaces one
// still waiting.
class TCentralReader final : public QObject {
    Q_OBJECT

public:
    explicit TCentralReader(const QString& url, QObject* parent = nullptr);
    ~TCentralReader() override;

    // The table the rows' makers are looked up in from the next read on; none leaves them empty.
    void SetMakers(std::shared_ptr<const TMakerTable> makers);
    void Read(const TCentralQuery& query);

signals:
    void Listed(const brellion::TCentralQuery& query, const QStringList& sites,
                const std::vector<brellion::TDeviceListingRow>& rows);
    void Failed(const brellion::TCentralQuery& query, const QString& text);

private:
    void Run(const std::stop_token& stop);

    const std::string url_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::optional<TCentralQuery> waiting_;
    std::shared_ptr<const TMakerTable> makers_;
    // Last, so that it stops before the rest goes.
    std::jthread thread_;
};

}  // namespace brellion
