#include <QApplication>
#include <QCommandLineParser>

#include "commands.h"
#include "trayicon.h"

int main(int argc, char* argv[])
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Keeps the history of the IPs each hardware address had on the network, "
                                                    "in the working folder."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption exportOption(
        QStringLiteral("export"),
        QStringLiteral("Writes the history with names and makers to FILE, CSV or JSON by its ending (- for CSV on "
                       "standard output), without a window."),
        QStringLiteral("FILE"));
    const QCommandLineOption importOption(
        QStringLiteral("import-names"),
        QStringLiteral("Imports device names from the CSV FILE (columns mac and name, known and note optional); a "
                       "file with a bad line imports nothing."),
        QStringLiteral("FILE"));
    const QCommandLineOption backgroundOption(
        QStringLiteral("background"),
        QStringLiteral("Starts the checks with the window hidden when the desktop has a tray, as at login."));
    parser.addOption(exportOption);
    parser.addOption(importOption);
    parser.addOption(backgroundOption);

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // A first look decides whether a window is wanted; the display's own options are known only to QApplication.
    parser.parse(arguments);
    const bool command = parser.isSet(exportOption) || parser.isSet(importOption) ||
                         arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h")) ||
                         arguments.contains(QStringLiteral("--version")) || arguments.contains(QStringLiteral("-v"));
    QCoreApplication::setApplicationName(QStringLiteral("Brellion"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BRELLION_VERSION));
    QCoreApplication::setOrganizationDomain(QStringLiteral("brellion.example"));
    if (command) {
        QCoreApplication application(argc, argv);
        parser.process(application);
        if (parser.isSet(exportOption) && parser.isSet(importOption)) {
            std::fprintf(stderr, "brellion: --export and --import-names go one at a time\n");
            return 1;
        }
        return parser.isSet(exportOption) ? brellion::ExportCommand(parser.value(exportOption))
                                          : brellion::ImportNamesCommand(parser.value(importOption));
    }
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("example.brellion.Brellion"));
    QApplication::setWindowIcon(brellion::BrellionIcon());
    parser.process(application);
    return brellion::WindowCommand(parser.isSet(backgroundOption));
}
