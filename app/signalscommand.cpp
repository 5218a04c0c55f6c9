#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "devicestore.h"
#include "macaddress.h"
#include "outsidetext.h"
#include "terminaltext.h"

namespace brellion {

namespace {

void PrintError(const QString& text)
{
    std::fprintf(stderr, "brellion: %s\n", qPrintable(text));
}

}  // namespace

int SignalsCommand(const QString& mac)
{
    const auto bits = ParseMAC(mac.toStdString());
    if (!bits) {
        PrintError(QCoreApplication::translate("brellion::Commands", "%1 is no hardware address").arg(mac));
        return 1;
    }
    try {
        // Read only, like the export: a window may be keeping the same folder.
        const TDeviceStore store(DeviceStoreFileName, TDeviceStore::EAccess::Read);
        std::string out;
        // Cleaned again: the store is a file anyone with the folder's rights may have written.
        for (const TSignal& signal : store.Signals(*bits))
            if (const std::string value = listen::CleanSignal(signal.Value); !value.empty())
                out.append(SignalName(signal.Kind)).append(" ").append(value) += '\n';
        if (out.empty())
            PrintError(QCoreApplication::translate("brellion::Commands", "nothing was heard from %1 of what it is")
                           .arg(QString::fromStdString(FormatMAC(*bits))));
        if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
            PrintError(QCoreApplication::translate("brellion::Commands", "standard output: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return 1;
        }
        return 0;
    } catch (const std::exception& error) {
        PrintError(QString::fromStdString(TerminalSafe(error.what())));
        return 1;
    }
}

}  // namespace brellion
