#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mosquitto.h>
#include <mutex>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <vector>

#include "mqttmessages.h"

namespace brellion {

// A real mosquitto on 127.0.0.1 at a free port, with its configuration and its persistence in a
// folder of its own, so that a durable subscriber's session outlives a restart. Stopped by its pid
// when it goes.
class TMQTTBroker final {
public:
    // Anonymous clients are let in unless the users are given as "user:password" lines. With TLS it
    // listens with a certificate of its own for 127.0.0.1, which is its own authority.
    explicit TMQTTBroker(const std::vector<std::string>& users = {}, bool tls = false) : tls_(tls)
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("no free port");
        port_ = probe.serverPort();
        probe.close();
        const std::string folder = QDir(folder_.path()).absolutePath().toStdString();
        std::ofstream config(folder + "/mosquitto.conf");
        config << "listener " << port_ << " 127.0.0.1\npersistence true\npersistence_location " << folder
               << "/\nuser root\nlog_dest stderr\nlog_type error\n";
        // A subscriber slower than a backlog sent at once loses nothing.
        config << "max_queued_messages 0\n";
        if (users.empty()) {
            config << "allow_anonymous true\n";
        } else {
            const std::string passwords = folder + "/passwords";
            for (const std::string& user : users) {
                const auto colon = user.find(':');
                const QStringList arguments{QStringLiteral("-b"), QString::fromStdString(passwords),
                                            QString::fromStdString(user.substr(0, colon)),
                                            QString::fromStdString(user.substr(colon + 1))};
                if (QProcess::execute(QStringLiteral("mosquitto_passwd"),
                                      std::filesystem::exists(passwords)
                                          ? arguments
                                          : QStringList{QStringLiteral("-c")} + arguments) != 0)
                    throw std::runtime_error("mosquitto_passwd fails");
            }
            config << "allow_anonymous false\npassword_file " << passwords << "\n";
        }
        if (tls) {
            const QString key = folder_.filePath("key.pem");
            if (QProcess::execute(
                    QStringLiteral("openssl"),
                    {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                     "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", CertificateFile()}) != 0)
                throw std::runtime_error("openssl makes no certificate");
            config << "certfile " << CertificateFile().toStdString() << "\nkeyfile " << key.toStdString() << "\n";
        }
        config.close();
        Start();
    }
    TMQTTBroker(const TMQTTBroker&) = delete;
    TMQTTBroker& operator=(const TMQTTBroker&) = delete;
    ~TMQTTBroker() { Stop(); }

    int Port() const { return port_; }
    QString URL(const QString& prefix = QStringLiteral("brellion")) const
    {
        return QStringLiteral("%1://127.0.0.1:%2/%3").arg(tls_ ? "mqtts" : "mqtt").arg(port_).arg(prefix);
    }
    QString CertificateFile() const { return folder_.filePath("cert.pem"); }

    // Starts it and waits until it takes connections.
    void Start()
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // It goes with the process that started it, however that one ends.
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process_.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), folder_.filePath("mosquitto.conf")});
        if (!process_.waitForStarted())
            throw std::runtime_error("mosquitto does not start");
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port_));
            if (socket.waitForConnected(200))
                return;
            if (process_.state() == QProcess::NotRunning)
                break;
            QThread::msleep(20);
        }
        Stop();
        throw std::runtime_error("mosquitto takes no connections");
    }

    // Hangs it, its connections open but unanswered, and lets it go on.
    void Pause() { ::kill(static_cast<pid_t>(process_.processId()), SIGSTOP); }
    void Resume() { ::kill(static_cast<pid_t>(process_.processId()), SIGCONT); }

    // Ends it by its pid and waits, so that it has written its persistence file.
    void Stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        Resume();
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }

private:
    QTemporaryDir folder_;
    bool tls_ = false;
    int port_ = 0;
    QProcess process_;
};

// A subscriber of its own on a broker: clean, or durable under a client id, whose QoS 1
// subscriptions then keep what arrives while it is away. Its thread reconnects by itself.
class TMQTTSubscriber final {
public:
    TMQTTSubscriber(int port, std::vector<std::string> topics, const char* durableId = nullptr)
        : topics_(std::move(topics))
    {
        mosquitto_lib_init();
        client_ = mosquitto_new(durableId, durableId == nullptr, this);
        if (client_ == nullptr)
            throw std::runtime_error("cannot make an MQTT client");
        mosquitto_connect_callback_set(client_, [](mosquitto* client, void* data, int code) {
            if (code != 0)
                return;
            for (const std::string& topic : static_cast<TMQTTSubscriber*>(data)->topics_)
                mosquitto_subscribe(client, nullptr, topic.c_str(), 1);
        });
        mosquitto_subscribe_callback_set(client_, [](mosquitto*, void* data, int, int, const int*) {
            auto* self = static_cast<TMQTTSubscriber*>(data);
            const std::lock_guard lock(self->lock_);
            ++self->subscribed_;
        });
        mosquitto_message_callback_set(client_, [](mosquitto*, void* data, const mosquitto_message* message) {
            auto* self = static_cast<TMQTTSubscriber*>(data);
            const std::lock_guard lock(self->lock_);
            self->messages_.push_back(
                {message->topic,
                 std::string(static_cast<const char*>(message->payload), static_cast<std::size_t>(message->payloadlen)),
                 message->retain});
            if (self->onMessage_)
                self->onMessage_(self->messages_.back());
        });
        if (mosquitto_connect(client_, "127.0.0.1", port, 10) != MOSQ_ERR_SUCCESS ||
            mosquitto_loop_start(client_) != MOSQ_ERR_SUCCESS) {
            mosquitto_destroy(client_);
            throw std::runtime_error("the subscriber cannot connect");
        }
    }
    TMQTTSubscriber(const TMQTTSubscriber&) = delete;
    TMQTTSubscriber& operator=(const TMQTTSubscriber&) = delete;
    ~TMQTTSubscriber()
    {
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, true);
        mosquitto_destroy(client_);
    }

    // Called on the subscriber's thread for each message, under its lock.
    void OnMessage(std::function<void(const TMQTTMessage&)> call)
    {
        const std::lock_guard lock(lock_);
        onMessage_ = std::move(call);
    }
    std::vector<TMQTTMessage> Messages() const
    {
        const std::lock_guard lock(lock_);
        return messages_;
    }
    int Subscribed() const
    {
        const std::lock_guard lock(lock_);
        return subscribed_;
    }

private:
    std::vector<std::string> topics_;
    mosquitto* client_ = nullptr;
    mutable std::mutex lock_;
    std::vector<TMQTTMessage> messages_;
    int subscribed_ = 0;
    std::function<void(const TMQTTMessage&)> onMessage_;
};

}  // namespace brellion
