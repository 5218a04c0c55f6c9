#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>
#include <thread>

namespace brellion {

class TCentralSender;
class TWatch;

// Passes the device store on to the central PostgreSQL store the url names (setting central/url), under
// the site's name; nothing runs without it. The sending happens on a thread of its own,
// so the checks never wait for the database; the watch's news only wake it.
class TCentralSync final : public QObject {
    Q_OBJECT

public:
    TCentralSync(TWatch& watch, const QString& url, const QString& site,
                 std::filesystem::path store = std::filesystem::absolute("brellion.sqlite"), QObject* parent = nullptr);
    ~TCentralSync() override;

signals:
    // What keeps the store from being sent, each time that changes; empty once it is sent again.
    void Problem(const QString& text);

private:
    std::unique_ptr<TCentralSender> sender_;
    // Without a central store, the outbox is stopped off the program's thread.
    std::jthread stopOutbox_;
};

}  // namespace brellion
