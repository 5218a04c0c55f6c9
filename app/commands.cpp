#include "commands.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "collector.h"
#include "commandoutput.h"
#include "datafile.h"
#include "desktop.h"
#include "devicelisting.h"
#include "devicestore.h"
#include "endsignals.h"
#include "export.h"
#include "historyerror.h"
#include "instancelock.h"
#include "instanceserver.h"
#include "keepaside.h"
#include "makertable.h"
#include "openedstore.h"
#include "posixfile.h"
#include "recognitioninput.h"
#include "startsettings.h"
#include "toolfolder.h"

namespace brellion {
namespace {

// Returns the failure status so that callers can end with it directly. It is the last resort when
// the lock is taken but the instance gives no usable answer.
int AlreadyRunning(const QString& folder)
{
    std::fprintf(stderr, "%s\n",
                 qPrintable(QCoreApplication::translate("brellion::Commands", "Brellion is already running in %1")
                                .arg(QDir::toNativeSeparators(folder))));
    return 1;
}

// Adds the names of a names file not yet moved into the store where the store names no device; a
// damaged file raises.
void AddUnmovedNames(TDeviceNames& names)
{
    // Only a missing file counts as nothing to add. A failure of another kind, such as a denied
    // permission, goes on to the read instead of passing for an absent file.
    if (::access(DeviceNamesFileName.c_str(), F_OK) != 0 && errno == ENOENT)
        return;
    TDeviceNames unmoved;
    const std::vector<TImportProblem> problems = unmoved.Import(ReadWholeFile(DeviceNamesFileName));
    if (!problems.empty())
        throw THistoryError(
            std::make_error_code(std::errc::invalid_argument),
            "The names file \"" + DeviceNamesFileName.string() + "\" is damaged (" + problems.front().Text() + ")");
    // The store's names win. With A in the store and A and B in the file, only B is added and A
    // keeps its stored name.
    for (const auto& [mac, device] : unmoved.Devices())
        if (names.Find(mac) == nullptr)
            names.SetStored(mac, *device);
}

QStringList ProblemLines(const std::vector<TImportProblem>& problems)
{
    QStringList lines;
    for (const TImportProblem& problem : problems)
        lines << QString::fromUtf8(problem.Text());
    return lines;
}

}  // namespace

bool EnterToolFolder(const QString& named)
{
    const QString folder = ToolFolder(named);
    // The data folder is made as the launcher makes it; a folder named outright must be there.
    if (!QFileInfo(folder).isDir() && (!named.isEmpty() || !QDir().mkpath(folder))) {
        PrintError(QCoreApplication::translate("brellion::Commands", "%1 is no folder").arg(folder));
        return false;
    }
    if (!QDir::setCurrent(folder)) {
        PrintError(QCoreApplication::translate("brellion::Commands", "cannot enter the folder %1").arg(folder));
        return false;
    }
    return true;
}

void TellWithoutHistory()
{
    if (!QFileInfo::exists(QString::fromStdString(DataFileName.string())))
        PrintError(QCoreApplication::translate("brellion::Commands", "%1 holds no history (%2)")
                       .arg(QDir::currentPath(), QString::fromStdString(DataFileName.string())));
}

bool IsExportName(const QString& file)
{
    // The "-" is tested on its own because it has no ending to tell a format by.
    if (file == u"-" || ExportFormatOf(QFile::encodeName(file).toStdString()))
        return true;
    PrintError(QCoreApplication::translate(
        "brellion::Commands", "the export file's name must end in .csv or .json, or be - for CSV on standard output"));
    return false;
}

int ExportCommand(const QString& file)
{
    if (!IsExportName(file))
        return 1;
    try {
        // Read only: the command never saves, so a file it cannot read stays as it is.
        TMACList history;
        TDataFile().ReadData(history);
        if (history.Count() == 0)
            TellWithoutHistory();
        // The store is read without changing anything.
        TDeviceNames names;
        TPresence presence;
        TNeighbours6 addresses6;
        TAutoNames autoNames;
        TSignalBook heard;
        std::unordered_map<std::uint64_t, EKind> chosenKinds;
        try {
            TStoreContents contents = ReadStoreContents(TDeviceStore(DeviceStoreFileName, TDeviceStore::EAccess::Read));
            presence = std::move(contents.Presence);
            addresses6 = std::move(contents.Addresses6);
            autoNames = std::move(contents.AutoNames);
            heard = std::move(contents.Signals);
            chosenKinds = std::move(contents.ChosenKinds);
            AddUnmovedNames(contents.Names);
            names = std::move(contents.Names);
        } catch (const THistoryError& error) {
            // The history is worth having without its names or its last sightings.
            PrintError(QCoreApplication::translate("brellion::Commands", "%1; the export leaves the names out")
                           .arg(QString::fromLocal8Bit(error.what())));
        }
        const TMakerTable makers = TMakerTable::Load();
        const TMakerLookup maker = [&](std::string_view mac) { return makers.Lookup(mac); };
        QStringList problems;
        const std::shared_ptr<const TRecognizer> recognizer = ReadRecognizer(problems);
        for (const QString& problem : problems)
            PrintError(problem);
        const TRecognitionLookup recognition =
            RecognitionLookup(*recognizer, &makers, addresses6, autoNames, heard, chosenKinds);
        if (file != u"-") {
            ExportHistory(history, names, maker, QFile::encodeName(file).toStdString(), LastSeenLookup(presence),
                          &addresses6, &autoNames, recognition);
            return 0;
        }
        ExportCSV(
            history, names, maker, [](std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); },
            LastSeenLookup(presence), &addresses6, &autoNames, recognition);
        return FlushOutput();
    } catch (const std::exception& error) {
        PrintError(error);
        return 1;
    }
}

int ImportNamesCommand(const QString& file, const QString& path)
{
    const QString folder = QDir::currentPath();
    const auto report = [&](const QStringList& problems) {
        for (const QString& problem : problems)
            PrintError(file + QStringLiteral(": ") + problem);
        PrintError(QCoreApplication::translate("brellion::Commands", "nothing was imported from %1").arg(file));
        return 1;
    };
    try {
        // The list is checked here first, so its bad lines are told the same way with a window or without.
        TDeviceNames check(std::filesystem::path("/dev/null"));
        if (const QStringList problems = ProblemLines(check.ImportFile(QFile::encodeName(path).toStdString()));
            !problems.isEmpty())
            return report(problems);

        TInstanceLock lock(QFile::encodeName(folder).toStdString());
        if (lock.TryLock()) {
            // As the window would at its start: the names file goes into the store first, so that it
            // cannot later bring back names this import replaces.
            TDeviceStore store;
            if (!store.Problem().empty())
                PrintError(QString::fromLocal8Bit(store.Problem()));
            // The list may be the names file itself: moving it first would leave nothing to import.
            std::error_code unknown;
            const bool namesFile =
                std::filesystem::equivalent(QFile::encodeName(path).toStdString(), DeviceNamesFileName, unknown);
            try {
                if (!namesFile)
                    MoveNamesIntoStore(store);
            } catch (const std::exception& error) {
                PrintError(error);
            }
            QStringList problems;
            try {
                TDeviceNames names = NamesFromStore(store);
                problems = ProblemLines(ImportNamesIntoStore(store, names, QFile::encodeName(path).toStdString()));
            } catch (const std::exception& error) {
                problems << QString::fromLocal8Bit(error.what());
            }
            if (!problems.isEmpty())
                return report(problems);
            try {
                // Kept aside as the move keeps it, so that the next start does not take it again.
                if (namesFile)
                    KeepAside(DeviceNamesFileName, "imported");
            } catch (const THistoryError& error) {
                PrintError(NamingTheFile(error, DeviceNamesFileName));
            }
            std::printf(
                "%s\n",
                qPrintable(QCoreApplication::translate("brellion::Commands", "Names imported from %1").arg(file)));
            return 0;
        }
    } catch (const std::exception& error) {
        PrintError(error);
        return 1;
    }
    const auto answer = SendToInstance(folder, QStringLiteral("import-names ") + path);
    if (!answer)
        return AlreadyRunning(folder);
    const QString& result = answer->back();
    if (result.startsWith(u"ok")) {
        std::printf("%s\n", (result.size() > 3 ? result.mid(3)
                                               : QCoreApplication::translate("brellion::Commands", "Names imported"))
                                .toLocal8Bit()
                                .constData());
        return 0;
    }
    for (qsizetype i = 0; i + 1 < answer->size(); ++i)
        PrintError(file + QStringLiteral(": ") + answer->at(i));
    PrintError(result.mid(6));
    return 1;
}

int WindowCommand(bool background)
{
    const QString folder = QDir::currentPath();
    auto collector = std::make_unique<TCollector>(folder, ReadStartSettings());
    try {
        if (!collector->Lock()) {
            if (background)
                return 0;
            const auto answer = SendToInstance(folder, QStringLiteral("show"), 5000);
            if (answer && answer->back().startsWith(u"ok"))
                return 0;
            if (answer && answer->back().startsWith(u"error ")) {
                PrintError(answer->back().mid(6));
                return 1;
            }
            return AlreadyRunning(folder);
        }
    } catch (const std::exception& error) {
        PrintError(QCoreApplication::translate("brellion::Commands", "cannot lock %1: %2")
                       .arg(folder, QString::fromLocal8Bit(error.what())));
        return 1;
    }
    TEndSignals ending;
    if (!ending.Catch())
        PrintError(QStringLiteral("cannot catch SIGTERM"));
    // Not quit(), which a window that only hides as the tray keeps the program would refuse; the
    // desktop's parts, freed after the loop, write the last sightings and end the listener.
    QObject::connect(&ending, &TEndSignals::Ended, [] { QCoreApplication::exit(0); });
    TDesktop desktop(std::move(collector), ReadDesktopSettings());
    try {
        desktop.Collector().Listen();
    } catch (const std::exception& error) {
        // Without the socket the window still works; only later programs cannot reach it.
        PrintError(error);
    }
    desktop.Start(background);
    return QApplication::exec();
}

}  // namespace brellion
