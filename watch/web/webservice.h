#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

#include "webhandler.h"
#include "weblisten.h"
#include "websnapshot.h"

class QTimer;

namespace brellion {

class TServices;
class TWatch;
class TWebServer;

// What the user set for the web server, read by the program at its start.
struct TWebSettings {
    // None for no server.
    std::optional<TWebListen> Listen;
    QString Certificate;
    QString Key;
    QString UsersFile;
    bool OpenMetrics = false;
    int SessionMinutes = 12 * 60;

    bool operator==(const TWebSettings&) const = default;
};

// The web page, the API and the metrics: the server on threads of its own, and on the watch's thread
// what they read and change. The watch's state reaches the server only as a snapshot made here after
// each change; an edit from the page is handed to the watch's thread and saved there as the window
// saves it.
class TWebService final : public QObject {
    Q_OBJECT

public:
    TWebService(TWatch& watch, const TServices* services, const TWebSettings& settings, QString site,
                QString centralUrl, QObject* parent = nullptr);
    ~TWebService() override;

    // Listens; raises with the reason, naming the address or the file, when it cannot.
    void Start();
    int Port() const;

signals:
    // What the web server's users file keeps from working, each time that changes; empty once it reads.
    void Problem(const QString& text);

private:
    // A new snapshot within a moment, so that much news at once makes one.
    void Changed();
    void Publish();
    TWebSnapshotPtr Snapshot() const;
    std::string Edit(const TWebEdit& edit);
    std::string Apply(const TWebEdit& edit);

    TWatch& watch_;
    const TServices* services_;
    const TWebSettings settings_;
    const QString site_;
    const QString centralUrl_;
    const std::int64_t started_;
    TWebCounters counters_;
    QElapsedTimer checkTimer_;
    QTimer* publishSoon_;
    mutable std::mutex snapshotMutex_;
    TWebSnapshotPtr snapshot_;
    std::unique_ptr<TWebHandler> handler_;
    std::unique_ptr<TWebServer> server_;
};

}  // namespace brellion
