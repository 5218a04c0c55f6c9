#include <QCoreApplication>
#include <string>

#include "commandoutput.h"
#include "commands.h"
#include "devicestore.h"
#include "macaddress.h"
#include "outsidetext.h"

namespace brellion {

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
        return PrintOutput(out);
    } catch (const std::exception& error) {
        PrintError(error);
        return 1;
    }
}

}  // namespace brellion
