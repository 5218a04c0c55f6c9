#include "alertservice.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <sys/stat.h>

#include "devicestore.h"
#include "httprecorder.h"
#include "macaddress.h"
#include "mailserver.h"
#include "testfolder.h"
#include "watch.h"

using namespace brellion;

namespace {

constexpr int Wait = 10000;
const QString Token = QStringLiteral("tok3n-s3cret");
const QString Password = QStringLiteral("pa55-s3cret");

std::string MACOf(int i)
{
    char mac[18];
    std::snprintf(mac, sizeof mac, "02-00-00-00-01-%02x", i);
    return mac;
}

std::string Rows(const std::vector<std::string>& macs)
{
    std::string rows;
    for (std::size_t i = 0; i < macs.size(); ++i)
        rows += ListingRow("198.51.100." + std::to_string(i + 1), macs[i]) + "\n";
    return rows;
}

// What the watch told, one line each.
QString Told(const QSignalSpy& failed)
{
    QStringList lines;
    for (const QList<QVariant>& arguments : failed)
        lines << arguments.front().toString();
    return lines.join(u'\n');
}

QJsonObject Json(const QString& body)
{
    return QJsonDocument::fromJson(body.toUtf8()).object();
}

// The MACs of the events a json:// channel posted, in the order they came, each post one or several.
std::vector<std::string> PostedMACs(const std::vector<TRecordedRequest>& requests)
{
    std::vector<std::string> macs;
    for (const TRecordedRequest& request : requests) {
        const QJsonDocument body = QJsonDocument::fromJson(request.Body.toUtf8());
        const QJsonArray events = body.isArray() ? body.array() : QJsonArray{body.object()};
        for (const QJsonValue& event : events)
            if (event.toObject()["kind"].toString() == u"new_device")
                macs.push_back(event.toObject()["mac"].toString().toStdString());
    }
    return macs;
}

// The program's start-up as a process of its own in the current folder with one alert channel,
// checking when told; it is only ever killed, as by a crash or the OOM killer.
class TCollectorProcess final {
public:
    explicit TCollectorProcess(const QString& url)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process_.start(QStringLiteral(ALERT_COLLECTOR), {url});
    }
    ~TCollectorProcess() { Kill(); }
    TCollectorProcess(const TCollectorProcess&) = delete;
    TCollectorProcess& operator=(const TCollectorProcess&) = delete;

    void Check() { process_.write("check\n"); }
    void Kill()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.kill();
        process_.waitForFinished();
    }

private:
    QProcess process_;
};

}  // namespace

// The alerts between a real watch over a folder of its own and real servers the test starts: a
// recording HTTP(S) server and exim.
class TAlertServiceTest final : public QObject, protected TTestFolder {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void eachServiceGetsItsRequest_data();
    void eachServiceGetsItsRequest();
    void tlsTrustsOnlyItsAuthority();
    void theEnvironmentsProxyIsTaken();
    void mailIsDelivered_data();
    void mailIsDelivered();
    void mailRefusedStopsTheChannelOnce();
    void refusalStopsTheChannelOnce_data();
    void refusalStopsTheChannelOnce();
    void manyAtOnceBecomeOne();
    void aSteadyStreamGoesAtMostThreeInTenSeconds();
    void aFloodIsOneAlert();
    void quietHoursLetOnlyUrgentKindsThrough();
    void serverThatNeverAnswersIsCutAndRetried();
    void collectorKilledInAnOutageDeliversEachOnceInOrder_data();
    void collectorKilledInAnOutageDeliversEachOnceInOrder();
    void refusedSettingsAreToldNamingTheSetting_data();
    void refusedSettingsAreToldNamingTheSetting();

private:
    void StartWatch(const std::string& listing = {});
    // The events as the store's writer commits and tells them.
    void Commit(const std::vector<TStoreEvent>& events);
    std::unique_ptr<TAlertService> Service(const QString& url, const QString& credentials = {},
                                           const QString& authority = {}, TAlertChannelSettings channel = {});
    QString Credentials(const QString& text);

    std::unique_ptr<TWatch> watch_;
};

void TAlertServiceTest::init()
{
    MakeFolder();
    qunsetenv("http_proxy");
    qunsetenv("https_proxy");
    qunsetenv("HTTPS_PROXY");
    qunsetenv("ALL_PROXY");
    qunsetenv("all_proxy");
    watch_ = std::make_unique<TWatch>();
}

void TAlertServiceTest::cleanup()
{
    watch_.reset();
    RemoveFolder();
}

void TAlertServiceTest::StartWatch(const std::string& listing)
{
    WriteText("listing.txt", listing);
    QSignalSpy finished(watch_.get(), &TWatch::CheckFinished);
    watch_->Start();
    QVERIFY(finished.wait(Wait));
    QTRY_VERIFY_WITH_TIMEOUT(watch_->StoreState() == TWatch::EStoreState::Ready, Wait);
}

void TAlertServiceTest::Commit(const std::vector<TStoreEvent>& events)
{
    TStoreBatch batch;
    batch.Events = events;
    watch_->Store()->Write(batch);
    emit watch_->Events(batch.Events);
}

QString TAlertServiceTest::Credentials(const QString& text)
{
    const QString file = Folder() + "/alerts.credentials";
    WriteText(file, text.toStdString());
    ::chmod(file.toLocal8Bit().constData(), 0600);
    return file;
}

std::unique_ptr<TAlertService> TAlertServiceTest::Service(const QString& url, const QString& credentials,
                                                          const QString& authority, TAlertChannelSettings channel)
{
    channel.Number = 1;
    channel.URL = url;
    TAlertSettings settings;
    settings.Channels = {channel};
    settings.Credentials = credentials;
    settings.Authority = authority;
    settings.Site = QStringLiteral("lab");
    return std::make_unique<TAlertService>(*watch_, settings);
}

void TAlertServiceTest::eachServiceGetsItsRequest_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    // A header the service expects ("name: value"), or empty.
    QTest::addColumn<QString>("header");
    // The JSON field that holds the text, or empty for a form.
    QTest::addColumn<QString>("field");
    // Where the secret goes: "path", "header" or "" for nowhere.
    QTest::addColumn<QString>("secret");

    QTest::newRow("ntfy") << "ntfy://%1/lan"
                          << "POST"
                          << "/"
                          << "content-type: application/json"
                          << "message"
                          << "";
    QTest::newRow("ntfy with a token") << "ntfy://%1/lan"
                                       << "POST"
                                       << "/"
                                       << "authorization: Bearer " + Token << "message"
                                       << "header";
    QTest::newRow("ntfy with a user") << "ntfy://ha@%1/lan"
                                      << "POST"
                                      << "/"
                                      << "authorization: Basic " +
                                             QString::fromLatin1(("ha:" + Password).toUtf8().toBase64())
                                      << "message"
                                      << "header";
    QTest::newRow("gotify") << "gotify://%1/gotify"
                            << "POST"
                            << "/gotify/message"
                            << "x-gotify-key: " + Token << "message"
                            << "header";
    QTest::newRow("telegram") << "tgram://-100123?server=http://%1"
                              << "POST"
                              << "/bot" + Token + "/sendMessage"
                              << ""
                              << "text"
                              << "path";
    QTest::newRow("matrix") << "matrix://%1/!room:example.org"
                            << "PUT"
                            << "/_matrix/client/v3/rooms/%21room%3Aexample.org/send/m.room.message/brellion-"
                            << "authorization: Bearer " + Token << "body"
                            << "header";
    QTest::newRow("discord") << "discord://4242?server=http://%1"
                             << "POST"
                             << "/api/webhooks/4242/" + Token << ""
                             << "content"
                             << "path";
    QTest::newRow("slack") << "slack://T01/B02?server=http://%1"
                           << "POST"
                           << "/services/T01/B02/" + Token << ""
                           << "text"
                           << "path";
    QTest::newRow("json") << "json://%1/hooks/lan"
                          << "POST"
                          << "/hooks/lan"
                          << "content-type: application/json"
                          << ""
                          << "";
    QTest::newRow("form") << "form://%1/post"
                          << "POST"
                          << "/post"
                          << "content-type: application/x-www-form-urlencoded"
                          << ""
                          << "";
}

void TAlertServiceTest::eachServiceGetsItsRequest()
{
    QFETCH(QString, url);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, header);
    QFETCH(QString, field);
    QFETCH(QString, secret);
    THTTPRecorder recorder;
    StartWatch();
    watch_->SetDeviceName("dc-a6-32-01-02-03", {"kitchen-pi", "", false});
    const QString credentials =
        Credentials(secret.isEmpty() ? QString() : "1.token=" + Token + "\n1.password=" + Password + "\n");
    const auto service = Service(url.arg(recorder.Address()), credentials);
    QSignalSpy failed(watch_.get(), &TWatch::Failed);
    Commit({{1765770000, EEventKind::NewDevice, 0xdca632010203, "198.51.100.7", ""}});
    QTRY_COMPARE_WITH_TIMEOUT(recorder.Requests().size(), 1u, Wait);
    const TRecordedRequest request = recorder.Requests().front();
    QCOMPARE(request.Method, method);
    QVERIFY2(request.Path.startsWith(path), qPrintable(request.Path));
    if (!header.isEmpty()) {
        const QString name = header.section(": ", 0, 0);
        QCOMPARE(request.Headers[name].toString(), header.section(": ", 1));
    }
    // Named as the desktop's notices name it, with its maker from the program's table.
    const QString line =
        QStringLiteral("New device kitchen-pi (dc-a6-32-01-02-03, Raspberry Pi Trading Ltd), IP 198.51.100.7");
    if (!field.isEmpty()) {
        const QString text = Json(request.Body)[field].toString();
        QVERIFY2(text.contains(line), qPrintable(request.Body));
    } else if (header.contains("form")) {
        QVERIFY2(request.Body.contains("message=New%20device%20kitchen-pi%20%28dc-a6-32-01-02-03%2C%20Raspberry%20Pi%"
                                       "20Trading%20Ltd%29%2C%20IP%20198.51.100.7"),
                 qPrintable(request.Body));
        QVERIFY(request.Body.contains("kind=new_device"));
    } else {
        const QJsonObject event = Json(request.Body);
        QCOMPARE(event["mac"].toString(), QStringLiteral("dc-a6-32-01-02-03"));
        QCOMPARE(event["name"].toString(), QStringLiteral("kitchen-pi"));
        QCOMPARE(event["site"].toString(), QStringLiteral("lab"));
    }
    // The secret only where the service expects it.
    QVERIFY(!request.Body.contains("s3cret"));
    QCOMPARE(request.Path.contains("s3cret"), secret == u"path");
    int inHeaders = 0;
    for (const QString& name : request.Headers.keys())
        inHeaders += request.Headers[name].toString().contains("s3cret") || name == u"authorization";
    QCOMPARE(inHeaders, secret == u"header" ? 1 : 0);
    QCOMPARE(failed.size(), 0);
}

void TAlertServiceTest::tlsTrustsOnlyItsAuthority()
{
    THTTPRecorder recorder(true);
    StartWatch();
    QSignalSpy failed(watch_.get(), &TWatch::Failed);
    {
        const auto untrusting = Service("jsons://" + recorder.Address() + "/hook");
        Commit({{1765770000, EEventKind::Conflict, 0x020000000001, "198.51.100.7", "x"}});
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, Wait);
        QVERIFY2(failed.front().front().toString().contains("is down, retrying"),
                 qPrintable(failed.front().front().toString()));
        QVERIFY(recorder.Requests().empty());
    }
    // The same channel, trusting the server's authority, sends what the first could not.
    const auto trusting = Service("jsons://" + recorder.Address() + "/hook", {}, recorder.CertificateFile());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.Requests().size(), 1u, Wait);
    QCOMPARE(Json(recorder.Requests().front().Body)["kind"].toString(), QStringLiteral("conflict"));
}

void TAlertServiceTest::theEnvironmentsProxyIsTaken()
{
    THTTPRecorder proxy;
    qputenv("http_proxy", ("http://" + proxy.Address()).toLatin1());
    StartWatch();
    // Nothing listens there: only the proxy can take it.
    const auto service = Service(QStringLiteral("json://198.51.100.200:9/hook"));
    Commit({{1765770000, EEventKind::Conflict, 0x020000000001, "198.51.100.7", "x"}});
    QTRY_COMPARE_WITH_TIMEOUT(proxy.Requests().size(), 1u, Wait);
    QCOMPARE(proxy.Requests().front().Path, QStringLiteral("http://198.51.100.200:9/hook"));
}

void TAlertServiceTest::mailIsDelivered_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("implicit");
    QTest::addColumn<bool>("login");
    QTest::newRow("plain, no login") << false << false << false;
    QTest::newRow("STARTTLS with a login") << true << false << true;
    QTest::newRow("implicit TLS with a login") << true << true << true;
}

void TAlertServiceTest::mailIsDelivered()
{
    QFETCH(bool, tls);
    QFETCH(bool, implicit);
    QFETCH(bool, login);
    TMailServer server(tls, login ? "ha" : "", login ? Password.toStdString() : "");
    StartWatch();
    watch_->SetDeviceName("dc-a6-32-01-02-03", {"Küche", "", false});
    const QString url = QString::fromLatin1(implicit ? "mailtos://" : "mailto://") + (login ? "ha@" : "") +
                        "127.0.0.1:" + QString::number(implicit ? server.TLSPort() : server.Port()) +
                        "?to=owner@example.org,second@example.org&from=lan@example.org";
    TAlertChannelSettings channel;
    channel.Kinds = QStringList{"back"};
    QSignalSpy failed(watch_.get(), &TWatch::Failed);
    const auto service = Service(url, Credentials(login ? "1.password=" + Password + "\n" : QString()),
                                 tls ? server.CertificateFile() : QString(), channel);
    Commit({{1765770000, EEventKind::Back, 0xdca632010203, "", ""}});
    QTRY_VERIFY2_WITH_TIMEOUT(server.Messages().size() == 2, qPrintable(Told(failed) + server.Log()), Wait);
    const QString message = server.Messages().front();
    const QString headers = message.section("\n\n", 0, 0);
    QVERIFY2(headers.contains("\nFrom: lan@example.org"), qPrintable(headers));
    QVERIFY2(headers.contains("\nTo: owner@example.org, second@example.org"), qPrintable(headers));
    QVERIFY2(headers.contains("\nSubject: A device is back"), qPrintable(headers));
    QVERIFY2(headers.contains("Content-Type: text/plain; charset=utf-8"), qPrintable(headers));
    QVERIFY2(message.contains("\nKüche (dc-a6-32-01-02-03, Raspberry Pi Trading Ltd) is back"), qPrintable(message));
    QCOMPARE(failed.size(), 0);
}

// A server that takes mail only after a login refuses the recipient for good (550) to one without.
void TAlertServiceTest::mailRefusedStopsTheChannelOnce()
{
    TMailServer server(true, "ha", Password.toStdString());
    StartWatch();
    QSignalSpy failed(watch_.get(), &TWatch::Failed);
    const auto service = Service("mailto://127.0.0.1:" + QString::number(server.Port()) + "?to=owner@example.org", {},
                                 server.CertificateFile());
    Commit({{1765770000, EEventKind::Conflict, 0x020000000001, "198.51.100.7", "x"}});
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, Wait);
    const QString told = failed.front().front().toString();
    QVERIFY2(told.contains(") stopped: its server refused the alert: ") && told.contains("550"), qPrintable(told));
    Commit({{1765770001, EEventKind::Conflict, 0x020000000002, "198.51.100.8", "y"}});
    QTest::qWait(500);
    QCOMPARE(failed.size(), 1);
    QVERIFY(server.Messages().isEmpty());
}

void TAlertServiceTest::refusalStopsTheChannelOnce_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("401") << "401 {\"error\":\"unauthorized\"}";
    QTest::newRow("403") << "403 forbidden";
    QTest::newRow("404") << "404 no such topic";
}

void TAlertServiceTest::refusalStopsTheChannelOnce()
{
    QFETCH(QString, answer);
    THTTPRecorder recorder;
    recorder.Answer(answer);
    StartWatch();
    const auto service = Service("ntfy://" + recorder.Address() + "/lan");
    QSignalSpy failed(watch_.get(), &TWatch::Failed);
    Commit({{1765770000, EEventKind::Conflict, 0x020000000001, "198.51.100.7", "x"}});
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, Wait);
    const QString told = failed.front().front().toString();
    QVERIFY2(told.startsWith("The alert channel alerts/1 (ntfy://127.0.0.1:") && told.contains(") stopped") &&
                 told.endsWith(answer.section(' ', 1)),
             qPrintable(told));
    QCOMPARE(service->Status(), QStringList{told});
    Commit({{1765770001, EEventKind::Conflict, 0x020000000002, "198.51.100.8", "y"}});
    QTest::qWait(500);
    QCOMPARE(recorder.Requests().size(), 1u);
    QCOMPARE(failed.size(), 1);
}

void TAlertServiceTest::manyAtOnceBecomeOne()
{
    THTTPRecorder recorder;
    StartWatch();
    const auto service = Service("ntfy://" + recorder.Address() + "/lan");
    std::vector<TStoreEvent> events;
    for (int i = 1; i <= 5; ++i)
        events.push_back(
            {1765770000, EEventKind::NewDevice, 0x020000000100u + i, "198.51.100." + std::to_string(i), ""});
    Commit(events);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.Requests().size(), 1u, Wait);
    const QJsonObject body = Json(recorder.Requests().front().Body);
    QCOMPARE(body["title"].toString(), QStringLiteral("5 new device(s)"));
    QVERIFY2(body["message"].toString().endsWith("\nand 2 more"), qPrintable(body["message"].toString()));
    QCOMPARE(body["priority"].toInt(), 3);
}

void TAlertServiceTest::aSteadyStreamGoesAtMostThreeInTenSeconds()
{
    THTTPRecorder recorder;
    StartWatch();
    const auto service = Service("json://" + recorder.Address() + "/hook");
    std::vector<std::string> macs;
    for (int i = 1; i <= 12; ++i) {
        macs.push_back(MACOf(i));
        Commit({{1765770000, EEventKind::NewDevice, *ParseMAC(macs.back()), "198.51.100." + std::to_string(i), ""}});
        QTest::qWait(400);
    }
    QTRY_COMPARE_WITH_TIMEOUT(PostedMACs(recorder.Requests()), macs, 3 * Wait);
    const auto requests = recorder.Requests();
    QVERIFY2(requests.size() < macs.size(), qPrintable(QString::number(requests.size())));
    for (std::size_t i = AlertBurst; i < requests.size(); ++i)
        QVERIFY2(requests[i].Time - requests[i - AlertBurst].Time >= 9.9, qPrintable(QString::number(i)));
}

void TAlertServiceTest::aFloodIsOneAlert()
{
    THTTPRecorder recorder;
    StartWatch();
    const auto service = Service("json://" + recorder.Address() + "/hook");
    // The listener lets the first senders through before it tells of the flood, then drops the
    // rest; devices found after it in the flood's wake are its own.
    std::vector<TStoreEvent> first;
    for (int i = 0; i < 64; ++i)
        first.push_back({1765770000, EEventKind::NewDevice, 0x020000010000u + i, "198.51.100.1", ""});
    Commit(first);
    QTest::qWait(300);
    Commit({{1765770001, EEventKind::Flood, 0, "", "9936"}});
    QTest::qWait(300);
    Commit({{1765770030, EEventKind::NewDevice, 0x020000020000u, "198.51.100.2", ""}});
    QTRY_COMPARE_WITH_TIMEOUT(recorder.Requests().size(), 1u, Wait);
    QTest::qWait(AlertGatherWait.count() + 1000);
    QCOMPARE(recorder.Requests().size(), 1u);
    const QJsonArray events = QJsonDocument::fromJson(recorder.Requests().front().Body.toUtf8()).array();
    QCOMPARE(events.size(), 65);
    QCOMPARE(events.last().toObject()["detail"].toString(), QStringLiteral("9936"));
}

void TAlertServiceTest::quietHoursLetOnlyUrgentKindsThrough()
{
    THTTPRecorder recorder;
    StartWatch();
    // Quiet hours that began an hour ago and end with the next minute, or the one after when this one
    // is nearly over.
    const QTime now = QTime::currentTime();
    TAlertChannelSettings channel;
    channel.Kinds = QStringList{"new_device", "conflict"};
    channel.Quiet =
        now.addSecs(-3600).toString("HH:mm") + "-" + now.addSecs(now.second() > 40 ? 120 : 60).toString("HH:mm");
    const auto service = Service("ntfy://" + recorder.Address() + "/lan", {}, {}, channel);
    Commit({{1765770000, EEventKind::NewDevice, 0x020000000001, "198.51.100.1", ""},
            {1765770000, EEventKind::Conflict, 0x020000000002, "198.51.100.2", "02-00-00-00-00-02 02-00-00-00-00-03"},
            {1765770000, EEventKind::NewDevice, 0x020000000004, "198.51.100.4", ""}});
    QTRY_COMPARE_WITH_TIMEOUT(recorder.Requests().size(), 1u, Wait);
    QCOMPARE(Json(recorder.Requests().front().Body)["title"].toString(), QStringLiteral("Address conflict"));
    QTest::qWait(500);
    QCOMPARE(recorder.Requests().size(), 1u);
    // The held new devices are still due: the channel's place stays before them.
    const std::string key = "ntfy://" + recorder.Address().toStdString() + "/lan";
    QCOMPARE(watch_->Store()->AlertCursor(key), std::optional<std::int64_t>(watch_->Store()->LastEventId() - 3));
    // At the end they come as one, and the place moves past all three.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.Requests().size(), 2u, 130000);
    QCOMPARE(Json(recorder.Requests().back().Body)["title"].toString(), QStringLiteral("2 new device(s)"));
    // The place moves once the answer is in, a moment after the server has the request.
    QTRY_COMPARE_WITH_TIMEOUT(watch_->Store()->AlertCursor(key),
                              std::optional<std::int64_t>(watch_->Store()->LastEventId()), Wait);
    QTest::qWait(500);
    QCOMPARE(recorder.Requests().size(), 2u);
}

void TAlertServiceTest::serverThatNeverAnswersIsCutAndRetried()
{
    THTTPRecorder recorder;
    recorder.Answer("hang");
    StartWatch();
    const auto service = Service("ntfy://" + recorder.Address() + "/lan");
    QSignalSpy failed(watch_.get(), &TWatch::Failed);
    QElapsedTimer clock;
    clock.start();
    Commit({{1765770000, EEventKind::Conflict, 0x020000000001, "198.51.100.7", "x"}});
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
    QVERIFY2(clock.elapsed() >= 14500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(failed.front().front().toString().contains("timed out"), qPrintable(failed.front().front().toString()));
    recorder.Answer("200");
    QTRY_COMPARE_WITH_TIMEOUT(recorder.Requests().size(), 2u, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(service->Status().isEmpty(), Wait);
    QCOMPARE(Json(recorder.Requests().back().Body)["title"].toString(), QStringLiteral("Address conflict"));
}

void TAlertServiceTest::collectorKilledInAnOutageDeliversEachOnceInOrder_data()
{
    QTest::addColumn<bool>("hung");
    QTest::newRow("server down a minute") << false;
    QTest::newRow("server hung") << true;
}

void TAlertServiceTest::collectorKilledInAnOutageDeliversEachOnceInOrder()
{
    QFETCH(bool, hung);
    THTTPRecorder recorder;
    std::vector<std::string> macs{MACOf(0)};
    WriteText("listing.txt", Rows(macs));
    const QString url = "json://" + recorder.Address() + "/hook";
    auto collector = std::make_unique<TCollectorProcess>(url);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.Requests().size(), 1u, Wait);
    QElapsedTimer down;
    down.start();
    if (hung)
        recorder.Answer("hang");
    else
        recorder.Stop();
    for (int round = 1; round <= 3; ++round) {
        macs.push_back(MACOf(round));
        WriteText("listing.txt", Rows(macs));
        collector->Check();
        QTest::qWait(700);
    }
    // Killed with an alert under way, or waiting for its next try.
    collector->Kill();
    collector = std::make_unique<TCollectorProcess>(url);
    macs.push_back(MACOf(4));
    WriteText("listing.txt", Rows(macs));
    QTest::qWait(1000);
    collector->Check();
    if (hung) {
        recorder.Answer("200");
    } else {
        QTest::qWait(std::max<qint64>(0, 60000 - down.elapsed()));
        recorder.Start();
    }
    QTRY_COMPARE_WITH_TIMEOUT(PostedMACs(recorder.Requests()).size() >= macs.size(), true, 60000);
    QTest::qWait(500);
    std::vector<std::string> posted = PostedMACs(recorder.Requests());
    // Only what was under way when the collector died may come twice, and only next to itself.
    posted.erase(std::unique(posted.begin(), posted.end()), posted.end());
    QCOMPARE(posted, macs);
}

void TAlertServiceTest::refusedSettingsAreToldNamingTheSetting_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("credentials");
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<QString>("quiet");
    QTest::addColumn<QString>("template_");
    QTest::addColumn<QString>("told");
    QTest::newRow("bad url") << "ntfy://host"
                             << "" << QStringList() << ""
                             << ""
                             << "An alert channel is off: alerts/1/url: The alert address ntfy://host names no topic";
    QTest::newRow("missing token")
        << "gotify://host/g"
        << "" << QStringList() << ""
        << ""
        << "An alert channel is off: alerts/1/url: the credentials file (alerts/credentials) "
           "holds no 1.token=";
    QTest::newRow("unknown kind")
        << "ntfy://host/t"
        << "" << QStringList{"new_device", "earthquake"} << ""
        << ""
        << "An alert channel is off: alerts/1/kinds: earthquake is no event kind (new_device, "
           "ip_change, gone, back, gateway_changed, conflict, flood, new_router, kind_changed)";
    QTest::newRow("bad quiet hours") << "ntfy://host/t"
                                     << "" << QStringList() << "22-7"
                                     << ""
                                     << "An alert channel is off: alerts/1/quiet: 22-7 is not of the form 22:00-07:00";
    QTest::newRow("unknown field") << "ntfy://host/t"
                                   << "" << QStringList() << ""
                                   << "{name} at {where} and {where}"
                                   << "An alert channel is off: alerts/1/template: {where} is no field ({kind} {name} "
                                      "{mac} {ip} {old_ip} {maker} {site} {time})";
    QTest::newRow("open credentials") << "ntfy://host/t"
                                      << "open" << QStringList() << ""
                                      << ""
                                      << "Alerts are off: The alerts' credentials file %1 may be read by others (mode "
                                         "0644); it must be mode 0600";
}

void TAlertServiceTest::refusedSettingsAreToldNamingTheSetting()
{
    QFETCH(QString, url);
    QFETCH(QString, credentials);
    QFETCH(QStringList, kinds);
    QFETCH(QString, quiet);
    QFETCH(QString, template_);
    QFETCH(QString, told);
    QString file;
    if (!credentials.isEmpty()) {
        file = Credentials("1.token=" + Token + "\n");
        ::chmod(file.toLocal8Bit().constData(), 0644);
    }
    QSignalSpy failed(watch_.get(), &TWatch::Failed);
    TAlertChannelSettings channel;
    channel.Kinds = kinds;
    channel.Quiet = quiet;
    channel.Template = template_;
    const auto service = Service(url, file, {}, channel);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.front().front().toString(), told.contains("%1") ? told.arg(file) : told);
    QCOMPARE(service->Channels(), 0u);
    QVERIFY(!failed.front().front().toString().contains("s3cret"));
}

QTEST_GUILESS_MAIN(TAlertServiceTest)
#include "alertservice_test.moc"
