// The program's own start-up without a window, with the alert channel its one argument names, in the
// current folder: it checks at its start and again at each line on standard input, and tells its
// troubles on standard error, so that a test can kill it between any two steps.
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

#include "collector.h"

using namespace brellion;

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: alertcollector ALERT-URL\n");
        return 2;
    }
    TStartSettings settings;
    settings.LookUpNames = false;
    settings.Services.Site = QStringLiteral("lab");
    TAlertChannelSettings channel;
    channel.Number = 1;
    channel.URL = QString::fromLocal8Bit(argv[1]);
    settings.Services.Alerts.Channels.push_back(channel);
    TCollector collector(QDir::currentPath(), settings);
    if (!collector.Lock())
        return 1;
    QObject::connect(&collector.Watch(), &TWatch::Failed, [](const QString& text) {
        std::fprintf(stderr, "alertcollector: %s\n", text.toLocal8Bit().constData());
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64];
        if (::read(STDIN_FILENO, line, sizeof line) > 0)
            collector.Watch().CheckNow();
        else
            input.setEnabled(false);
    });
    collector.Start();
    return QCoreApplication::exec();
}
