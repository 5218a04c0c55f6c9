#pragma once

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <csignal>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <vector>

#include "testcertificate.h"

namespace brellion {

// One request the recorder took.
struct TRecordedRequest {
    // When it came, in seconds since the epoch.
    double Time = 0;
    QString Method;
    QString Path;
    QJsonObject Headers;  // by lower-case name
    QString Body;
};

// Python's http.server on 127.0.0.1 (testkit/httprecorder.py), recording every request; with TLS it
// serves a certificate of its own for 127.0.0.1, which is its own authority. Killed when it goes.
class THTTPRecorder final {
public:
    explicit THTTPRecorder(bool tls = false, int port = 0) : tls_(tls)
    {
        if (tls) {
            const QString key = folder_.filePath("key.pem");
            MakeTestCertificate(key, CertificateFile());
        }
        port_ = port;
        Start();
    }
    ~THTTPRecorder() { Stop(); }
    THTTPRecorder(const THTTPRecorder&) = delete;
    THTTPRecorder& operator=(const THTTPRecorder&) = delete;

    int Port() const { return port_; }
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
    QString CertificateFile() const { return folder_.filePath("certificate.pem"); }

    // How the next requests are answered: "200", "401 {...}", "hang".
    void Answer(const QString& answer)
    {
        QFile file(folder_.filePath("answer"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(answer.toUtf8()) < 0)
            throw std::runtime_error("cannot write the recorder's answer");
    }

    std::vector<TRecordedRequest> Requests() const
    {
        std::vector<TRecordedRequest> requests;
        QFile file(folder_.filePath("requests.jsonl"));
        if (!file.open(QIODevice::ReadOnly))
            return requests;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            requests.push_back({o["time"].toDouble(), o["method"].toString(), o["path"].toString(),
                                o["headers"].toObject(), o["body"].toString()});
        }
        return requests;
    }

    // Started again on the same port, as a server back from an outage.
    void Start()
    {
        if (process_.state() != QProcess::NotRunning)
            return;
        QStringList arguments{QStringLiteral(TESTKIT_DIR "/httprecorder.py"), folder_.path()};
        if (tls_)
            arguments << CertificateFile() << folder_.filePath("key.pem");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("RECORDER_PORT"), QString::number(port_));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process_.start(QStringLiteral("python3"), arguments);
        if (!process_.waitForReadyRead(10000))
            throw std::runtime_error("the HTTP recorder does not start");
        port_ = process_.readLine().trimmed().toInt();
    }
    void Stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.kill();
        process_.waitForFinished();
    }

private:
    bool tls_ = false;
    int port_ = 0;
    QTemporaryDir folder_;
    QProcess process_;
};

}  // namespace brellion
