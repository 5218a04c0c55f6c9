// Registers as the desktop's notification service on the bus in DBUS_SESSION_BUS_ADDRESS and
// appends a line per notice to the file given: the time in seconds, urgency, summary, body.
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <cstdio>
#include <ctime>

#include "notificationserver.h"

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: notifyrecorder FILE\n");
        return 2;
    }
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::Append | QIODevice::Text)) {
        std::fprintf(stderr, "notifyrecorder: cannot open %s\n", argv[1]);
        return 1;
    }
    TNotificationServer server;
    server.Received = [&out](const TNotifyCall& call) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%lld.%03ld", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000000);
        QTextStream(&out) << seconds << '\t' << call.Hints.value(QStringLiteral("urgency")).toInt() << '\t'
                          << call.Summary << '\t' << QString(call.Body).replace(u'\n', u' ') << '\n';
        out.flush();
    };
    if (!server.Register(QDBusConnection::sessionBus())) {
        std::fprintf(stderr, "notifyrecorder: cannot register on the session bus\n");
        return 1;
    }
    return QCoreApplication::exec();
}
