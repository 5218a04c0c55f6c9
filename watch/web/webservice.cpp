#include "webservice.h"

#include <QFile>
#include <QTimer>
#include <chrono>
#include <ctime>
#include <future>

#include "appid.h"
#include "centralstore.h"
#include "centralsync.h"
#include "devicename.h"
#include "macaddress.h"
#include "mqttfeed.h"
#include "postgres.h"
#include "privatefile.h"
#include "services.h"
#include "watch.h"
#include "webapi.h"
#include "webserver.h"

namespace brellion {
namespace {

// At most one snapshot a second: making one over a large network takes a while on the watch's thread.
constexpr std::chrono::milliseconds PublishDelay{1000};
// How long a request waits for the watch's thread to save an edit.
constexpr std::chrono::seconds EditWait{5};

std::int64_t UnixSeconds()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::string ReadResource(const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::logic_error("the page's file " + name.toStdString() + " is missing from the resources");
    return file.readAll().toStdString();
}

std::map<std::string, TWebFile> PageFiles()
{
    return {
        {"/", {"text/html; charset=utf-8", ReadResource(QStringLiteral(":/web/index.html"))}},
        {"/app.js", {"text/javascript; charset=utf-8", ReadResource(QStringLiteral(":/web/app.js"))}},
        {"/style.css", {"text/css; charset=utf-8", ReadResource(QStringLiteral(":/web/style.css"))}},
        {"/icon.svg", {"image/svg+xml", ReadResource(QStringLiteral(":/web/icon.svg"))}},
    };
}

std::string ReadPEM(const QString& file, const char* what)
{
    QFile pem(file);
    if (!pem.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("The web server's TLS ") + what + " " + file.toStdString() +
                                 " cannot be read: " + pem.errorString().toStdString());
    return pem.readAll().toStdString();
}

}  // namespace

TWebService::TWebService(TWatch& watch, const TServices* services, const TWebSettings& settings, QString site,
                         QString centralUrl, QObject* parent)
    : QObject(parent),
      watch_(watch),
      services_(services),
      settings_(settings),
      site_(std::move(site)),
      centralUrl_(std::move(centralUrl)),
      started_(UnixSeconds()),
      publishSoon_(new QTimer(this))
{
    counters_.CheckBuckets.resize(WebCheckBuckets.size());
    publishSoon_->setSingleShot(true);
    publishSoon_->setInterval(PublishDelay);
    connect(publishSoon_, &QTimer::timeout, this, &TWebService::Publish);
    connect(&watch_, &TWatch::Loaded, this, &TWebService::Changed);
    connect(&watch_, &TWatch::HistoryShrunk, this, &TWebService::Changed);
    connect(&watch_, &TWatch::StoreReady, this, &TWebService::Changed);
    connect(&watch_, &TWatch::Checked, this, &TWebService::Changed);
    connect(&watch_, &TWatch::DevicesChanged, this, &TWebService::Changed);
    if (services_ != nullptr && services_->Alerts() != nullptr) {
        connect(services_->Alerts(), &TAlertService::Delivered, this, &TWebService::Changed);
        connect(services_->Alerts(), &TAlertService::StatusChanged, this, &TWebService::Changed);
    }
    connect(&watch_, &TWatch::CheckStarted, this, [this] { checkTimer_.start(); });
    connect(&watch_, &TWatch::CheckFinished, this, [this] {
        if (!checkTimer_.isValid())
            return;
        const double seconds = static_cast<double>(checkTimer_.nsecsElapsed()) / 1e9;
        const auto bucket = std::ranges::find_if(WebCheckBuckets, [seconds](double bound) { return seconds <= bound; });
        if (bucket != WebCheckBuckets.end())
            ++counters_.CheckBuckets[static_cast<std::size_t>(bucket - WebCheckBuckets.begin())];
        ++counters_.Checks;
        counters_.CheckSeconds += seconds;
        checkTimer_.invalidate();
        Changed();
    });
    connect(&watch_, &TWatch::Events, this, [this](const std::vector<TStoreEvent>& events) {
        for (const TStoreEvent& event : events)
            ++counters_.Events[std::string(EventKindText(event.Kind))];
        Changed();
    });
    connect(&watch_, &TWatch::Sighted, this, [this] {
        ++counters_.Sightings;
        Changed();
    });
    connect(&watch_, &TWatch::NewAddressesIgnored, this, [this](quint64 total) {
        counters_.IgnoredUnderFlood = total;
        Changed();
    });
    connect(&watch_, &TWatch::StoreFlushed, this, [this](double seconds) {
        counters_.LastFlushSeconds = seconds;
        ++counters_.Flushes;
    });
    if (services_ != nullptr && services_->Central() != nullptr && !centralUrl_.isEmpty())
        connect(services_->Central(), &TCentralSync::Problem, this, [this](const QString& problem) {
            if (problem.isEmpty())
                counters_.CentralLastSuccess = UnixSeconds();
        });
    Publish();
}

TWebService::~TWebService() = default;

void TWebService::Start()
{
    TWebServerOptions server;
    server.Listen = settings_.Listen.value_or(TWebListen());
    if (!settings_.Certificate.isEmpty() || !settings_.Key.isEmpty()) {
        server.Certificate = ReadPEM(settings_.Certificate, "certificate");
        // The key is a secret: its file must be the owner's alone, as the other secrets' files are.
        CheckPrivateFile(QFile::encodeName(settings_.Key).toStdString(), "web server's TLS key");
        server.Key = ReadPEM(settings_.Key, "key");
    }
    TWebHandlerOptions options;
    options.UsersFile = QFile::encodeName(settings_.UsersFile).toStdString();
    options.StoreFile = DeviceStoreFileName;
    options.OpenMetrics = settings_.OpenMetrics;
    options.TLS = !server.Certificate.empty();
    options.SessionSeconds = static_cast<std::int64_t>(settings_.SessionMinutes) * 60;
    options.Files = PageFiles();
    options.Snapshot = [this] { return Snapshot(); };
    options.Edit = [this](const TWebEdit& edit) { return Edit(edit); };
    options.Clock = &UnixSeconds;
    // Told on the server's thread, shown from the watch's.
    options.Told = [this](const std::string& problem) {
        QMetaObject::invokeMethod(
            this, [this, text = QString::fromStdString(problem)] { emit Problem(text); }, Qt::QueuedConnection);
    };
    if (!centralUrl_.isEmpty()) {
        options.Sites = [url = centralUrl_.toStdString()] {
            pg::TConnection connection(url);
            connection.Execute("SET default_transaction_read_only = on");
            return CentralSites(connection);
        };
        options.SiteDevices = [url = centralUrl_.toStdString()](const std::string& site, const TWebSnapshot& snapshot) {
            pg::TConnection connection(url);
            connection.Execute("SET default_transaction_read_only = on");
            const std::shared_ptr<const TMakerTable> makers = snapshot.Makers;
            return CentralDevices(connection, site, [&makers](std::string_view mac) {
                return makers ? makers->Lookup(mac) : std::string();
            });
        };
    }
    handler_ = std::make_unique<TWebHandler>(std::move(options));
    server_ = std::make_unique<TWebServer>(
        server, [handler = handler_.get()](const TWebRequest& request) { return handler->Answer(request); });
    server_->Start();
}

int TWebService::Port() const
{
    return server_ ? server_->Port() : 0;
}

void TWebService::Changed()
{
    if (!publishSoon_->isActive())
        publishSoon_->start();
}

void TWebService::Publish()
{
    auto snapshot = std::make_shared<TWebSnapshot>();
    snapshot->Made = UnixSeconds();
    snapshot->Site = site_.toStdString();
    snapshot->Version = ApplicationVersion;
    snapshot->Started = started_;
    snapshot->HasCentral = !centralUrl_.isEmpty();
    if (services_ != nullptr && services_->MQTT() != nullptr && services_->MQTT()->Running()) {
        counters_.MQTTBacklog = static_cast<std::int64_t>(services_->MQTT()->Queued());
        counters_.MQTTConnected = services_->MQTT()->Connected();
    }
    if (services_ != nullptr && services_->Alerts() != nullptr) {
        counters_.Alerts.clear();
        for (const TAlertService::TChannelState& state : services_->Alerts()->States())
            counters_.Alerts.push_back({state.Number, state.Backlog, state.LastSuccess});
    }
    snapshot->Counters = counters_;
    const std::shared_ptr<const TMakerTable> makers = watch_.Makers();
    snapshot->Makers = makers;
    AddWebDevices(*snapshot, {watch_.History().MACList(), watch_.Names(), watch_.AutoNames(), watch_.Presence(),
                              watch_.Neighbours6(),
                              [&makers](std::string_view mac) { return makers ? makers->Lookup(mac) : std::string(); },
                              [this](std::uint64_t mac) { return watch_.Recognition(mac); }});
    const std::lock_guard lock(snapshotMutex_);
    snapshot_ = std::move(snapshot);
}

TWebSnapshotPtr TWebService::Snapshot() const
{
    const std::lock_guard lock(snapshotMutex_);
    return snapshot_;
}

std::string TWebService::Edit(const TWebEdit& edit)
{
    // Shared with the queued call, which may run after this request gave up waiting.
    auto done = std::make_shared<std::promise<std::string>>();
    std::future<std::string> answer = done->get_future();
    QMetaObject::invokeMethod(
        this, [this, edit, done] { done->set_value(Apply(edit)); }, Qt::QueuedConnection);
    if (answer.wait_for(EditWait) != std::future_status::ready)
        return WebBusy;
    return answer.get();
}

std::string TWebService::Apply(const TWebEdit& edit)
{
    const TDeviceName* found = watch_.Names().Find(edit.MAC);
    TDeviceName device = found != nullptr ? *found : TDeviceName();
    if (edit.Name) {
        std::string name = *edit.Name;
        // Blanks at its ends go, as the window's name field drops them.
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        name.erase(0, std::min(name.find_first_not_of(" \t"), name.size()));
        device.Name = std::move(name);
    }
    if (edit.Note)
        device.Note = *edit.Note;
    if (edit.Known)
        device.Known = *edit.Known;
    if (const std::string problem = GivenNameProblem(device); !problem.empty())
        return problem;
    try {
        if (edit.Name || edit.Note || edit.Known)
            watch_.SetDeviceName(FormatMAC(edit.MAC), device);
        if (edit.AwayMinutes || edit.TellPresence)
            watch_.SetPresenceWish(edit.MAC, edit.AwayMinutes.value_or(watch_.Presence().AwayMinutes(edit.MAC)),
                                   edit.TellPresence.value_or(watch_.Presence().TellPresence(edit.MAC)));
    } catch (const std::exception& error) {
        return error.what();
    }
    Publish();
    return {};
}

}  // namespace brellion
