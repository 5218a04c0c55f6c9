#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "appsettings.h"
#include "commands.h"
#include "datafile.h"
#include "devicelisting.h"
#include "devicestore.h"
#include "instancelock.h"
#include "makertable.h"
#include "openedstore.h"

namespace brellion {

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
        const std::string out = json ? DevicesJSON(rows) : DevicesText(rows);
        if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "brellion: %s\n",
                         qPrintable(QCoreApplication::translate("brellion::Commands", "standard output: %1")
                                        .arg(QString::fromLocal8Bit(std::strerror(errno)))));
            return 1;
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "brellion: %s\n", error.what());
        return 1;
    }
}

}  // namespace brellion
