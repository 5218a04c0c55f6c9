#include <QApplication>
#include <QCommandLineParser>

#include "appid.h"
#include "commands.h"
#include "language.h"
#include "trayicon.h"

namespace {

// The command line's options; built again once the translations are in, for --help in the user's language.
struct TCommandLine {
    QCommandLineParser Parser;
    QCommandLineOption Export{QStringLiteral("export"),
                              QCoreApplication::translate("brellion::CommandLine",
                                                          "Writes the history with names and makers to FILE, CSV or "
                                                          "JSON by its ending (- for CSV on standard output), without "
                                                          "a window."),
                              QStringLiteral("FILE")};
    QCommandLineOption ImportNames{
        QStringLiteral("import-names"),
        QCoreApplication::translate("brellion::CommandLine",
                                    "Imports device names from the CSV FILE (columns mac and "
                                    "name, known and note optional); a file with a bad line "
                                    "imports nothing."),
        QStringLiteral("FILE")};
    QCommandLineOption Background{QStringLiteral("background"),
                                  QCoreApplication::translate("brellion::CommandLine",
                                                              "Starts the checks with the window hidden when the "
                                                              "desktop has a tray, as at login.")};

    TCommandLine()
    {
        Parser.setApplicationDescription(QCoreApplication::translate(
            "brellion::CommandLine",
            "Keeps the history of the IPs each hardware address had on the network, in the working folder."));
        Parser.addHelpOption();
        Parser.addVersionOption();
        Parser.addOption(Export);
        Parser.addOption(ImportNames);
        Parser.addOption(Background);
    }
};

}  // namespace

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // A first look decides whether a window is wanted; the display's own options are known only to QApplication.
    bool command = false;
    {
        TCommandLine first;
        first.Parser.parse(arguments);
        command = first.Parser.isSet(first.Export) || first.Parser.isSet(first.ImportNames) ||
                  arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h")) ||
                  arguments.contains(QStringLiteral("--version")) || arguments.contains(QStringLiteral("-v"));
    }
    QCoreApplication::setApplicationName(QString::fromLatin1(brellion::ApplicationName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(brellion::ApplicationVersion));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(brellion::OrganisationDomain));
    if (command) {
        QCoreApplication application(argc, argv);
        brellion::InstallTranslations(application);
        TCommandLine line;
        line.Parser.process(application);
        if (line.Parser.isSet(line.Export) && line.Parser.isSet(line.ImportNames)) {
            std::fprintf(stderr, "brellion: %s\n",
                         qPrintable(QCoreApplication::translate("brellion::CommandLine",
                                                                "--export and --import-names go one at a time")));
            return 1;
        }
        return line.Parser.isSet(line.Export) ? brellion::ExportCommand(line.Parser.value(line.Export))
                                              : brellion::ImportNamesCommand(line.Parser.value(line.ImportNames));
    }
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(brellion::DesktopEntryName));
    QApplication::setWindowIcon(brellion::BrellionIcon());
    brellion::InstallTranslations(application);
    TCommandLine line;
    line.Parser.process(application);
    return brellion::WindowCommand(line.Parser.isSet(line.Background));
}
