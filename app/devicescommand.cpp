#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "appsettings.h"
#include "centralstore.h"
#include "centralsync.h"
#include "commands.h"
#include "datafile.h"
#include "devicelisting.h"
#include "devicestore.h"
#include "instancelock.h"
#include "makertable.h"
#include "openedstore.h"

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

int CentralDevicesCommand(bool json, const QString& site)
{
    const QString url = TCentralSync::Url();
    if (url.isEmpty()) {
        std::fprintf(stderr, "brellion: %s\n",
                     qPrintable(QCoreApplication::translate("brellion::Commands",
                                                            "no central store is set (setting central/url)")));
        return 1;
    }
    try {
        pg::TConnection connection(url.toStdString());
        connection.Execute("SET default_transaction_read_only = on");
        const TMakerTable makers = TMakerTable::Load();
        const auto rows = CentralDevices(connection, site.isEmpty() ? std::nullopt : std::optional(site.toStdString()),
                                         [&](std::string_view mac) { return makers.Lookup(mac); });
        return Print(json ? DevicesJSON(rows) : DevicesText(rows));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "brellion: %s\n", error.what());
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
        presence.SetDefaultAway(AppSettings().value("presence/awayMinutes", DefaultAwayMinutes).toInt());
        const TMakerTable makers = TMakerTable::Load();
        const auto rows = ListDevices(
            history, names, contents.AutoNames, presence, contents.Addresses6,
            [&](std::string_view mac) { return makers.Lookup(mac); }, static_cast<TUnixTime>(std::time(nullptr)),
            FolderIsKept("."));
        return Print(json ? DevicesJSON(rows) : DevicesText(rows));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "brellion: %s\n", error.what());
        return 1;
    }
}

}  // namespace brellion
