#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "centralexport.h"
#include "centralstore.h"
#include "commands.h"
#include "datafile.h"
#include "devicelisting.h"
#include "devicestore.h"
#include "instancelock.h"
#include "makertable.h"
#include "openedstore.h"
#include "recognitioninput.h"
#include "settingsreader.h"
#include "startsettings.h"
#include "terminaltext.h"

namespace brellion {

namespace {

int Print(const std::string& out)
{
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "brellion: %s\n",
                     qPrintable(QCoreApplication::translate("brellion::Commands", "standard output: %1")
                                    .arg(QString::fromLocal8Bit(std::strerror(errno)))));
        return 1;
    }
    return 0;
}

}  // namespace

namespace {

void PrintError(const QString& text)
{
    std::fprintf(stderr, "brellion: %s\n", qPrintable(text));
}

// A read-only connection to the central store the settings name; none, told, without the setting.
std::unique_ptr<pg::TConnection> OpenCentral()
{
    TSettingsReader settings;
    const QString url = settings.Value("central/url").toString();
    if (url.isEmpty()) {
        // A connection string the setting's rule refused is told for what it is.
        PrintError(settings.Problems().value(
            0, QCoreApplication::translate("brellion::Commands", "no central store is set (setting central/url)")));
        return nullptr;
    }
    auto connection = std::make_unique<pg::TConnection>(url.toStdString());
    connection->Execute("SET default_transaction_read_only = on");
    return connection;
}

std::optional<std::string> SiteOf(const QString& site)
{
    return site.isEmpty() ? std::nullopt : std::optional(site.toStdString());
}

}  // namespace

int CentralDevicesCommand(bool json, const QString& site)
{
    try {
        const auto connection = OpenCentral();
        if (!connection)
            return 1;
        const TMakerTable makers = TMakerTable::Load();
        const auto rows =
            CentralDevices(*connection, SiteOf(site), [&](std::string_view mac) { return makers.Lookup(mac); });
        return Print(json ? DevicesJSON(rows) : DevicesText(rows));
    } catch (const std::exception& error) {
        PrintError(QString::fromStdString(TerminalSafe(error.what())));
        return 1;
    }
}

int CentralExportCommand(const QString& file, const QString& site)
{
    if (!IsExportName(file))
        return 1;
    try {
        const auto connection = OpenCentral();
        if (!connection)
            return 1;
        const TMakerTable makers = TMakerTable::Load();
        const TExportRows rows = [&](const std::function<void(const TExportRow&)>& row) {
            ForEachCentralExportRow(
                *connection, SiteOf(site), [&](std::string_view mac) { return makers.Lookup(mac); }, row);
        };
        if (file != u"-") {
            ExportSites(rows, QFile::encodeName(file).toStdString());
            return 0;
        }
        std::string text;
        ExportSitesCSV(rows, [&](std::string_view bytes) { text += bytes; });
        return Print(text);
    } catch (const std::exception& error) {
        PrintError(QString::fromStdString(TerminalSafe(error.what())));
        return 1;
    }
}

int DevicesCommand(bool json)
{
    try {
        // Read only, like the export: a window may be keeping the same folder.
        TMACList history;
        TDataFile().ReadData(history);
        const TDeviceStore store(DeviceStoreFileName, TDeviceStore::EAccess::Read);
        TStoreContents contents = ReadStoreContents(store);
        const TDeviceNames& names = contents.Names;
        TPresence& presence = contents.Presence;
        presence.SetDefaultAway(ReadStartSettings().Watch.AwayMinutes);
        const TMakerTable makers = TMakerTable::Load();
        QStringList problems;
        const std::shared_ptr<const TRecognizer> recognizer = ReadRecognizer(problems);
        for (const QString& problem : problems)
            PrintError(problem);
        const auto recognition = [&](std::uint64_t mac) {
            const auto chosen = contents.ChosenKinds.find(mac);
            return WithChosenKind(
                recognizer->Recognise(RecognitionInputOf(mac, &makers, contents.Addresses6, contents.AutoNames)),
                chosen != contents.ChosenKinds.end() ? chosen->second : EKind::Unknown);
        };
        const auto rows = ListDevices(
            history, names, contents.AutoNames, presence, contents.Addresses6,
            [&](std::string_view mac) { return makers.Lookup(mac); }, static_cast<TUnixTime>(std::time(nullptr)),
            FolderIsKept("."), recognition);
        return Print(json ? DevicesJSON(rows) : DevicesText(rows));
    } catch (const std::exception& error) {
        PrintError(QString::fromStdString(TerminalSafe(error.what())));
        return 1;
    }
}

}  // namespace brellion
