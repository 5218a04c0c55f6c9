#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "appid.h"
#include "commandoutput.h"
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
                              QCoreApplication::translate("brellion::CommandLine", "FILE")};
    QCommandLineOption ImportNames{
        QStringLiteral("import-names"),
        QCoreApplication::translate("brellion::CommandLine",
                                    "Imports device names from the CSV FILE (columns mac and "
                                    "name, known and note optional); a file with a bad line "
                                    "imports nothing."),
        QCoreApplication::translate("brellion::CommandLine", "FILE")};
    QCommandLineOption Devices{QStringLiteral("devices"),
                               QCoreApplication::translate("brellion::CommandLine",
                                                           "Lists every device with its state (here, quiet, gone or "
                                                           "unknown), last sighting and IPv4, without a window.")};
    QCommandLineOption Signals{
        QStringLiteral("signals"),
        QCoreApplication::translate("brellion::CommandLine",
                                    "Prints what the device MAC said of what it is (DHCP, mDNS, SSDP, NetBIOS, "
                                    "LLDP), one \"name value\" line each, ready for a rules file."),
        QCoreApplication::translate("brellion::CommandLine", "MAC")};
    QCommandLineOption Json{
        QStringLiteral("json"),
        QCoreApplication::translate("brellion::CommandLine", "With --devices: a JSON array for scripts.")};
    QCommandLineOption Wide{QStringLiteral("wide"),
                            QCoreApplication::translate("brellion::CommandLine",
                                                        "With --devices: every column, names not cut, however wide.")};
    QCommandLineOption Folder{QStringLiteral("folder"),
                              QCoreApplication::translate(
                                  "brellion::CommandLine",
                                  "With --devices, --signals, --export, --import-names, --web-user, --web-token or "
                                  "--test-alert: the folder DIR of the history. Without it the current folder when it "
                                  "holds one, else the data folder."),
                              QCoreApplication::translate("brellion::CommandLine", "DIR")};
    QCommandLineOption Headless{QStringLiteral("headless"),
                                QCoreApplication::translate("brellion::CommandLine",
                                                            "Runs the checks, the listener and the event command "
                                                            "without a display, telling notices on standard error.")};
    QCommandLineOption Site{QStringLiteral("site"),
                            QCoreApplication::translate("brellion::CommandLine",
                                                        "With --devices or --export: the devices the central store "
                                                        "(setting central/url) holds of the site NAME, with a site "
                                                        "column."),
                            QCoreApplication::translate("brellion::CommandLine", "NAME")};
    QCommandLineOption AllSites{
        QStringLiteral("all-sites"),
        QCoreApplication::translate("brellion::CommandLine",
                                    "With --devices or --export: the devices of every site in the central "
                                    "store.")};
    QCommandLineOption WebUser{QStringLiteral("web-user"),
                               QCoreApplication::translate("brellion::CommandLine",
                                                           "Adds the web page's user NAME or changes its password, "
                                                           "read from the terminal without echo."),
                               QCoreApplication::translate("brellion::CommandLine", "NAME")};
    QCommandLineOption WebToken{QStringLiteral("web-token"),
                                QCoreApplication::translate("brellion::CommandLine",
                                                            "Prints a new API token NAME for scripts and Prometheus "
                                                            "once; only its hash is kept."),
                                QCoreApplication::translate("brellion::CommandLine", "NAME")};
    QCommandLineOption Background{QStringLiteral("background"),
                                  QCoreApplication::translate("brellion::CommandLine",
                                                              "Starts the checks with the window hidden when the "
                                                              "desktop has a tray, as at login.")};

    QCommandLineOption TestAlert{QStringLiteral("test-alert"),
                                 QCoreApplication::translate("brellion::CommandLine",
                                                             "Sends a test alert through the alert channel N "
                                                             "(alerts/N/url) now and prints the server's answer."),
                                 QStringLiteral("N")};

    TCommandLine()
    {
        Parser.setApplicationDescription(QCoreApplication::translate(
            "brellion::CommandLine",
            "Keeps the history of the IPs each hardware address had on the network, in the working folder."));
        Parser.addHelpOption();
        Parser.addVersionOption();
        Parser.addOption(Export);
        Parser.addOption(ImportNames);
        Parser.addOption(Devices);
        Parser.addOption(Signals);
        Parser.addOption(Json);
        Parser.addOption(Wide);
        Parser.addOption(Folder);
        Parser.addOption(Site);
        Parser.addOption(AllSites);
        Parser.addOption(Background);
        Parser.addOption(Headless);
        Parser.addOption(TestAlert);
        Parser.addOption(WebUser);
        Parser.addOption(WebToken);
    }
};

// The options QApplication takes for itself (Qt's own list), with "-" or "--", a value apart or after "=".
QStringList WithoutDisplayOptions(const QStringList& arguments)
{
    // These must be taken out by hand because only a GUI application object removes them, and the
    // parser would reject them as unknown. For "brellion -platform offscreen --devices" the option
    // and its value are skipped, and "brellion --devices" remains.
    static const QStringList WithValue{
        "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
        "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
        "style",       "stylesheet",         "title",         "name"};
    static const QStringList Alone{"reverse", "widgetcount", "nograb", "dograb", "testability"};
    QStringList own;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // After "--" nothing is an option any more, so it and the rest are kept as they are, even
        // an argument such as "-style".
        if (argument == u"--") {
            own << arguments.mid(i);
            break;
        }
        // Both "-style" and "--style" give "style". For an argument without a dash the result is
        // meaningless, but the next test keeps such an argument before the name is used.
        const QString name = argument.startsWith(u"--") ? argument.mid(2) : argument.mid(1);
        // The program's name at index 0 is kept because the parser skips the first entry and
        // ExecHeadless starts copying at 1.
        if (i == 0 || !argument.startsWith(u'-')) {
            own << argument;
        } else if (WithValue.contains(name)) {
            // Skips the value that follows. If the option is the last argument, the index just
            // passes the end and the loop stops.
            ++i;
        } else if (!Alone.contains(name) && !name.startsWith(u"qmljsdebugger=") && !name.startsWith(u"style=") &&
                   !name.startsWith(u"stylesheet=")) {
            // Unknown options are kept too, so that the parser can report them. A form such as
            // "-style=fusion" does not get here: its value is in the same argument, so dropping
            // that one is enough.
            own << argument;
        }
    }
    return own;
}

int UsageError(const QString& text)
{
    brellion::PrintError(text);
    return 2;
}

// Becomes the collector without a display, from the program's own folder, with the other arguments.
int ExecHeadless(const QStringList& own)
{
    // A full path, as execv does not search PATH. Finding the program's folder needs an
    // application object, so this function is called only after one exists.
    const QByteArray program =
        QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/brellion-headless"));
    std::vector<QByteArray> arguments{program};
    // Starts at 1 because the new program's path already fills the first place. The parser accepts
    // long options with one dash or two, so both spellings of the option are dropped.
    for (qsizetype i = 1; i < own.size(); ++i)
        if (own[i] != u"--headless" && own[i] != u"-headless")
            arguments.push_back(QFile::encodeName(own[i]));
    // The pointers lead into the byte arrays above, so that list has to be complete before this
    // loop and stay unchanged until execv. The closing null pointer is how execv finds the end.
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(program.constData(), argv.data());
    // Reached only when execv fails, since on success the new program has replaced this one.
    std::fprintf(stderr, "brellion: %s: %s\n", program.constData(), std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QStringList own = WithoutDisplayOptions(arguments);
    // A first look decides whether a window is wanted: anything else, a wrong command line included, is
    // answered without one, as there may be no display to open.
    bool window = false;
    {
        TCommandLine first;
        window = first.Parser.parse(own) && first.Parser.positionalArguments().isEmpty() &&
                 !first.Parser.isSet(first.Export) && !first.Parser.isSet(first.ImportNames) &&
                 !first.Parser.isSet(first.Devices) && !first.Parser.isSet(first.Signals) &&
                 !first.Parser.isSet(first.Json) && !first.Parser.isSet(first.Wide) &&
                 !first.Parser.isSet(first.Folder) && !first.Parser.isSet(first.Headless) &&
                 !first.Parser.isSet(first.Site) && !first.Parser.isSet(first.AllSites) &&
                 !first.Parser.isSet(first.TestAlert) && !first.Parser.isSet(first.WebUser) &&
                 !first.Parser.isSet(first.WebToken) && !first.Parser.isSet(QStringLiteral("help")) &&
                 !first.Parser.isSet(QStringLiteral("help-all")) && !first.Parser.isSet(QStringLiteral("version"));
    }
    QCoreApplication::setApplicationName(QString::fromLatin1(brellion::ApplicationName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(brellion::ApplicationVersion));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(brellion::OrganisationDomain));
    if (!window) {
        QCoreApplication application(argc, argv);
        brellion::InstallTranslations(application);
        TCommandLine line;
        if (!line.Parser.parse(own))
            return UsageError(line.Parser.errorText());
        if (!line.Parser.positionalArguments().isEmpty())
            return UsageError(QCoreApplication::translate("brellion::CommandLine", "unexpected argument %1")
                                  .arg(line.Parser.positionalArguments().front()));
        // Help and version end here.
        line.Parser.process(own);
        if (line.Parser.isSet(line.Export) + line.Parser.isSet(line.ImportNames) + line.Parser.isSet(line.Devices) +
                line.Parser.isSet(line.Signals) >
            1) {
            return UsageError(QCoreApplication::translate(
                "brellion::CommandLine", "--export, --import-names, --devices and --signals go one at a time"));
        }
        if (line.Parser.isSet(line.WebUser) || line.Parser.isSet(line.WebToken)) {
            if (line.Parser.optionNames().size() != (line.Parser.isSet(line.Folder) ? 2 : 1))
                return UsageError(QCoreApplication::translate("brellion::CommandLine",
                                                              "--web-user and --web-token go alone, or with --folder"));
            // A users file named relative is the history folder's, as the collector reads it there.
            if (!brellion::EnterToolFolder(line.Parser.value(line.Folder)))
                return 1;
            return line.Parser.isSet(line.WebUser) ? brellion::WebUserCommand(line.Parser.value(line.WebUser))
                                                   : brellion::WebTokenCommand(line.Parser.value(line.WebToken));
        }
        if (line.Parser.isSet(line.Headless)) {
            if (line.Parser.isSet(line.Export) || line.Parser.isSet(line.ImportNames) ||
                line.Parser.isSet(line.Devices) || line.Parser.isSet(line.Signals) || line.Parser.isSet(line.Json) ||
                line.Parser.isSet(line.Wide) || line.Parser.isSet(line.Folder) || line.Parser.isSet(line.Background) ||
                line.Parser.isSet(line.TestAlert))
                return UsageError(QCoreApplication::translate("brellion::CommandLine", "--headless goes alone"));
            return ExecHeadless(own);
        }
        if (line.Parser.isSet(line.TestAlert)) {
            if (line.Parser.optionNames().size() != (line.Parser.isSet(line.Folder) ? 2 : 1))
                return UsageError(
                    QCoreApplication::translate("brellion::CommandLine", "--test-alert goes alone, or with --folder"));
            bool number = false;
            const int channel = line.Parser.value(line.TestAlert).toInt(&number);
            if (!number || channel < 1)
                return UsageError(QCoreApplication::translate(
                    "brellion::CommandLine", "--test-alert takes a channel's number, as in alerts/1/url"));
            // A credentials file named relative is the history folder's, as the collector reads it there.
            if (!brellion::EnterToolFolder(line.Parser.value(line.Folder)))
                return 1;
            return brellion::TestAlertCommand(channel);
        }
        if (line.Parser.isSet(line.Json) && !line.Parser.isSet(line.Devices))
            return UsageError(QCoreApplication::translate("brellion::CommandLine", "--json goes with --devices"));
        if (line.Parser.isSet(line.Wide) && (!line.Parser.isSet(line.Devices) || line.Parser.isSet(line.Json)))
            return UsageError(QCoreApplication::translate("brellion::CommandLine", "--wide goes with --devices"));
        const bool central = line.Parser.isSet(line.Site) || line.Parser.isSet(line.AllSites);
        const bool tool = line.Parser.isSet(line.Devices) || line.Parser.isSet(line.Export) ||
                          line.Parser.isSet(line.ImportNames) || line.Parser.isSet(line.Signals);
        if (line.Parser.isSet(line.Folder) && (central || !tool))
            return UsageError(QCoreApplication::translate(
                "brellion::CommandLine", "--folder goes with --devices, --signals, --export or --import-names"));
        if (central && !line.Parser.isSet(line.Devices) && !line.Parser.isSet(line.Export))
            return UsageError(QCoreApplication::translate("brellion::CommandLine",
                                                          "--site and --all-sites go with --devices or --export"));
        if (line.Parser.isSet(line.Site) && line.Parser.isSet(line.AllSites))
            return UsageError(
                QCoreApplication::translate("brellion::CommandLine", "--site and --all-sites go one at a time"));
        if (central && line.Parser.isSet(line.Export))
            return brellion::CentralExportCommand(line.Parser.value(line.Export), line.Parser.value(line.Site));
        if (central)
            return brellion::CentralDevicesCommand(line.Parser.isSet(line.Json), line.Parser.value(line.Site));
        // The files named are the user's, from where the command was given; the folder is entered after.
        const auto given = [](const QString& file) { return file == u"-" ? file : QFileInfo(file).absoluteFilePath(); };
        const QString exportFile = given(line.Parser.value(line.Export));
        const QString namesFile = given(line.Parser.value(line.ImportNames));
        if (!brellion::EnterToolFolder(line.Parser.value(line.Folder)))
            return 1;
        if (line.Parser.isSet(line.Signals))
            return brellion::SignalsCommand(line.Parser.value(line.Signals));
        if (line.Parser.isSet(line.Devices))
            return brellion::DevicesCommand(line.Parser.isSet(line.Json), line.Parser.isSet(line.Wide));
        return line.Parser.isSet(line.Export)
                   ? brellion::ExportCommand(exportFile)
                   : brellion::ImportNamesCommand(line.Parser.value(line.ImportNames), namesFile);
    }
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(brellion::DesktopEntryName));
    QApplication::setWindowIcon(brellion::BrellionIcon());
    brellion::InstallTranslations(application);
    TCommandLine line;
    line.Parser.process(application);
    return brellion::WindowCommand(line.Parser.isSet(line.Background));
}
