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
        opened.Contents = ReadStoreContents(store);
        opened.Conflicts = store.LastConflicts();
    } catch (const std::exception& error) {
        opened.Problems.emplace_back(error.what());
    }
    return opened;
}

TStoreContents ReadStoreContents(const TDeviceStore& store, std::size_t batch)
{
    TStoreContents contents;
    contents.Presence.BeginLoad(store.DeviceCount());
    store.ReadDevices(batch, [&contents](std::span<TStoredDevice> devices) {
        contents.Presence.LoadDevices(devices);
        for (TStoredDevice& device : devices) {
            contents.Names.SetStored(device.MAC, std::move(device.Name));
            if (device.ChosenKind != EKind::Unknown)
                contents.ChosenKinds.emplace(device.MAC, device.ChosenKind);
        }
    });
    store.ReadSightings(
        batch, [&contents](std::span<const TStoredSighting> sightings) { contents.Presence.LoadSightings(sightings); });
    store.ReadLatestIntervals(batch, [&contents](std::span<const TPresenceInterval> intervals) {
        contents.Presence.LoadIntervals(intervals);
    });
    contents.Presence.EndLoad();
    std::vector<TStoredAddress6> addresses = store.Addresses6();
    for (const TStoredAddress6& address : addresses)
        contents.Presence.SeeDevice(address.MAC, address.LastSeen);
    contents.Addresses6.Load(std::move(addresses));
    for (const THeardName& name : store.AutoNames())
        contents.AutoNames.Hear(name);
    contents.Signals = store.AllSignals();
    contents.Links = store.Links();
    return contents;
}

}  // namespace brellion
