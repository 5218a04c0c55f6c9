/*
 * Plays the desktop's notification service on a bus given by the test. Register puts the object
 * and its well-known name on the bus; after that each Notify is stored in Calls and answered with
 * an id, and a test emits the signals to act as the user. Slots and signals are exported as they
 * stand, so their names and parameter types are the bus interface.
 */
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>

// One call of Notify as the desktop's notification service received it.
struct TNotifyCall {
    QString App;
    uint Replaces = 0;
    QString Icon;
    QString Summary;
    QString Body;
    QStringList Actions;
    QVariantMap Hints;
    int Timeout = 0;
};

// A desktop notification service that records every notice, for a bus the test started.
class TNotificationServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    bool Register(QDBusConnection bus)
    {
        // The object goes first, so nobody finds the name without it. False if either step fails,
        // such as when the name is taken.
        return bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
               bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

    QList<TNotifyCall> Calls;
    std::function<void(const TNotifyCall&)> Received;

public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        // Filled by position: the fields of TNotifyCall must keep this order.
        Calls.append({app, replaces, icon, summary, body, actions, hints, timeout});
        if (Received)
            Received(Calls.back());
        return static_cast<uint>(Calls.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = QStringLiteral("Brellion tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("recorder");
    }

signals:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);
};
