// The collector without a display: the watch, its services and its notices as lines on standard
// error, for a server or a system unit. It links no GUI module, so it starts where no display is.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <exception>

#include "appid.h"
#include "centralsync.h"
#include "collector.h"
#include "endsignals.h"
#include "language.h"
#include "listenercapability.h"
#include "noticeteller.h"
#include "watch.h"
#include "webservice.h"

namespace {

using namespace brellion;

void PrintLine(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

void PrintError(const QString& text)
{
    PrintLine(QStringLiteral("brellion: ") + text);
}

int Collect()
{
    if (!KeepRawNetworkForTheListener()) {
        PrintError(QStringLiteral("cannot narrow the capabilities given by the unit"));
        return 1;
    }
    const QString folder = QDir::currentPath();
    TCollector collector(folder, ReadStartSettings());
    try {
        if (!collector.Lock()) {
            PrintLine(QCoreApplication::translate("brellion::Commands", "Brellion is already running in %1")
                          .arg(QDir::toNativeSeparators(folder)));
            return 1;
        }
    } catch (const std::exception& error) {
        PrintError(QCoreApplication::translate("brellion::Commands", "cannot lock %1: %2")
                       .arg(folder, QString::fromLocal8Bit(error.what())));
        return 1;
    }
    TEndSignals ending;
    if (!ending.Catch()) {
        PrintError(QStringLiteral("cannot catch SIGTERM"));
        return 1;
    }

    TWatch& watch = collector.Watch();
    try {
        collector.Listen();
    } catch (const std::exception& error) {
        // Without the socket the checks still run; only later programs cannot reach this one.
        PrintError(QString::fromLocal8Bit(error.what()));
    }
    TNoticeTeller notices(watch, collector.Settings().Notices.Muted);
    QObject::connect(&notices, &TNoticeTeller::Notice, [](const TNotice& notice) { PrintLine(NoticeLine(notice)); });
    QObject::connect(&watch, &TWatch::Failed, &PrintError);
    QObject::connect(&watch, &TWatch::ListenerUnavailable, [](const QString& reason) {
        PrintError(
            QCoreApplication::translate("brellion::Headless", "kernel table only; the listener said: %1").arg(reason));
    });
    QObject::connect(&watch, &TWatch::FramesDropped, [](quint64 total) {
        PrintError(QCoreApplication::translate("brellion::Headless",
                                               "the listener missed %1 frames; raise ringMB under [listener]")
                       .arg(total));
    });
    QObject::connect(&watch, &TWatch::StoreStatus, [](const QString& text) {
        if (!text.isEmpty())
            PrintError(text);
    });
    // Told once, before the parts that run on their defaults start.
    for (const QString& problem : collector.Settings().Problems)
        PrintError(problem);
    collector.Start();
    if (!collector.WebProblem().isEmpty())
        PrintError(collector.WebProblem());
    if (collector.Web() != nullptr)
        QObject::connect(collector.Web(), &TWebService::Problem, [](const QString& text) {
            if (!text.isEmpty())
                PrintError(text);
        });
    QObject::connect(collector.Services()->Central(), &TCentralSync::Problem, [](const QString& text) {
        if (!text.isEmpty())
            PrintError(QCoreApplication::translate("brellion::Headless", "central store: %1").arg(text));
    });

    QObject::connect(&ending, &TEndSignals::Ended, [&collector] {
        collector.Stop();
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication::setApplicationName(QString::fromLatin1(brellion::ApplicationName));
    // This is the version --version prints.
    QCoreApplication::setApplicationVersion(QString::fromLatin1(brellion::ApplicationVersion));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(brellion::OrganisationDomain));
    QCoreApplication application(argc, argv);
    brellion::InstallTranslations(application);
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "brellion::Headless",
        "Watches the network from the working folder without a display, telling its notices on standard error."));
    parser.addHelpOption();
    parser.addVersionOption();
    // Started as brellion --headless, it may be handed the option itself.
    QCommandLineOption headless(QStringLiteral("headless"));
    headless.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(headless);
    // Ends the program by itself for --help, --version and unknown options. Stray arguments are no
    // error to the parser, so they are checked below and give status 2.
    parser.process(application);
    if (!parser.positionalArguments().isEmpty()) {
        PrintError(QCoreApplication::translate("brellion::CommandLine", "unexpected argument %1")
                       .arg(parser.positionalArguments().front()));
        return 2;
    }
    return Collect();
}
