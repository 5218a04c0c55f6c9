#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "centralexport.h"
#include "centralstore.h"
#include "commandoutput.h"
#include "commands.h"
#include "datafile.h"
#include "devicelisting.h"
#include "devicestore.h"
#include "instancelock.h"
#include "instanceserver.h"
#include "listingline.h"
#include "makertable.h"
#include "openedstore.h"
#include "recognitioninput.h"
#include "settingsreader.h"
#include "startsettings.h"

namespace brellion {

namespace {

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

// An empty name becomes nullopt, which stands for every site; "office" stays a filter for that one
// site.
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
        return PrintOutput(json ? DevicesJSON(rows) : DevicesText(rows));
    } catch (const std::exception& error) {
        PrintError(error);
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
        return PrintOutput(text);
    } catch (const std::exception& error) {
        PrintError(error);
        return 1;
    }
}

namespace {

// The listing's headings and state names, for the translations; Translated finds them there.
[[maybe_unused]] const char* const ListingWords[] = {
    QT_TRANSLATE_NOOP("brellion::Listing", "MAC"),
    QT_TRANSLATE_NOOP("brellion::Listing", "NAME"),
    QT_TRANSLATE_NOOP("brellion::Listing", "KIND"),
    QT_TRANSLATE_NOOP("brellion::Listing", "MAKER"),
    QT_TRANSLATE_NOOP("brellion::Listing", "STATE"),
    QT_TRANSLATE_NOOP("brellion::Listing", "LAST SEEN"),
    QT_TRANSLATE_NOOP("brellion::Listing", "IPV4"),
    QT_TRANSLATE_NOOP("brellion::Listing", "FIRST SEEN"),
    QT_TRANSLATE_NOOP("brellion::Listing", "IPV6"),
    QT_TRANSLATE_NOOP("brellion::Listing", "AUTO NAME"),
    QT_TRANSLATE_NOOP("brellion::Listing", "AUTO NAME SOURCE"),
    QT_TRANSLATE_NOOP("brellion::Listing", "SITE"),
    QT_TRANSLATE_NOOP("brellion::Listing", "SITE SYNCED"),
    QT_TRANSLATE_NOOP("brellion::Listing", "here"),
    QT_TRANSLATE_NOOP("brellion::Listing", "quiet"),
    QT_TRANSLATE_NOOP("brellion::Listing", "gone"),
    QT_TRANSLATE_NOOP("brellion::Listing", "unknown"),
    QT_TRANSLATE_NOOP("brellion::Listing", "private address"),
};

std::string Translated(std::string_view english)
{
    const std::string text(english);
    return QCoreApplication::translate("brellion::Listing", text.c_str()).toStdString();
}

int PrintRows(const std::vector<TDeviceListingRow>& rows, bool json, bool wide)
{
    return PrintOutput(json ? DevicesJSON(rows)
                            : DevicesText(rows, wide ? EListingWidth::Wide : EListingWidth::Narrow, Translated));
}

// The live table of the program keeping the folder; nothing when none answers with one.
std::optional<std::vector<TDeviceListingRow>> RunningProgramsRows()
{
    if (!FolderIsKept("."))
        return std::nullopt;
    const auto answer = SendToInstance(QDir::currentPath(), DevicesCommandLine, 5000);
    if (!answer || answer->back() != u"ok")
        return std::nullopt;
    std::vector<TDeviceListingRow> rows;
    for (qsizetype i = 0; i + 1 < answer->size(); ++i) {
        auto row = ListingRowOf(answer->at(i));
        if (!row)
            return std::nullopt;
        rows.push_back(std::move(*row));
    }
    return rows;
}

}  // namespace

int DevicesCommand(bool json, bool wide)
{
    try {
        // Beside a running program its own table, whose times the store's lag by up to a flush.
        if (auto rows = RunningProgramsRows()) {
            if (rows->empty())
                TellWithoutHistory();
            return PrintRows(*rows, json, wide);
        }
        // Read only, like the export: a program that did not answer may be keeping the same folder.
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
        const TRecognitionLookup recognition = RecognitionLookup(
            *recognizer, &makers, contents.Addresses6, contents.AutoNames, contents.Signals, contents.ChosenKinds);
        const auto rows = ListDevices(
            history, names, contents.AutoNames, presence, contents.Addresses6,
            [&](std::string_view mac) { return makers.Lookup(mac); }, static_cast<TUnixTime>(std::time(nullptr)),
            FolderIsKept("."), recognition);
        if (rows.empty())
            TellWithoutHistory();
        return PrintRows(rows, json, wide);
    } catch (const std::exception& error) {
        PrintError(error);
        return 1;
    }
}

}  // namespace brellion
