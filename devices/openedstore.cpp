#include "openedstore.h"

namespace brellion {

TOpenedStore OpenDeviceStore(const std::filesystem::path& path, const std::filesystem::path& namesFile)
{
    TOpenedStore opened;
    try {
        opened.Store = std::make_unique<TDeviceStore>(path);
    } catch (const std::exception& error) {
        opened.OpenError = std::current_exception();
        opened.Problems.emplace_back(error.what());
        return opened;
    }
    TDeviceStore& store = *opened.Store;
    if (!store.Problem().empty())
        opened.Problems.push_back(store.Problem());
    try {
        MoveNamesIntoStore(store, namesFile);
    } catch (const std::exception& error) {
        opened.Problems.emplace_back(error.what());
    }
    try {
        std::vector<TStoredDevice> devices = store.Devices();
        for (TStoredDevice& device : devices)
            opened.Names.SetStored(device.MAC, std::move(device.Name));
        opened.Presence.Load(devices, store.Sightings(), store.LatestIntervals());
    } catch (const std::exception& error) {
        opened.Problems.emplace_back(error.what());
    }
    return opened;
}

TPresence ReadPresence(const TDeviceStore& store)
{
    TPresence presence;
    presence.Load(store.Devices(), store.Sightings(), store.LatestIntervals());
    return presence;
}

}  // namespace brellion
