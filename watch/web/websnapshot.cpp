#include "websnapshot.h"

#include "macaddress.h"
#include "shorttext.h"

namespace brellion {

void AddWebDevices(TWebSnapshot& snapshot, const TWebDeviceSources& sources)
{
    std::vector<TDeviceListingRow> rows =
        ListDevices(sources.History, sources.Names, sources.AutoNames, sources.Presence, sources.Neighbours6,
                    sources.Maker, snapshot.Made, true, sources.Recognition);
    snapshot.Devices.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        TWebDevice& device = snapshot.Devices.emplace_back();
        device.Bits = ParseMAC(rows[i].MAC).value_or(0);
        device.Row = std::move(rows[i]);
        if (const TDeviceName* name = sources.Names.Find(device.Bits); name != nullptr) {
            device.Note = name->Note;
            device.Known = name->Known;
        }
        device.TellPresence = sources.Presence.TellPresence(device.Bits);
        device.AwayMinutes = sources.Presence.AwayMinutes(device.Bits);
        if (i < sources.History.Count())
            for (const TIPEntry& entry : sources.History[i].IPs.Entries())
                device.IPv4History.push_back({std::string(WithoutTrailingBlanks(entry.IP.View())), entry.Time});
        snapshot.ByMAC.emplace(device.Bits, snapshot.Devices.size() - 1);
    }
}

}  // namespace brellion
