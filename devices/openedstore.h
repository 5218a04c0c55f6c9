#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "autonames.h"
#include "devicelinks.h"
#include "devicenames.h"
#include "devicestore.h"
#include "neighbours6.h"
#include "presence.h"
#include "signalbook.h"

namespace brellion {

// A store's names, the presence it keeps, the devices' IPv6 addresses, the names they gave
// themselves and the links between them.
struct TStoreContents {
    TDeviceNames Names;
    TPresence Presence;
    TNeighbours6 Addresses6;
    TAutoNames AutoNames;
    TDeviceLinks Links;
    // The kinds the user chose, by device.
    std::unordered_map<std::uint64_t, EKind> ChosenKinds;
    TSignalBook Signals;
};

// What a start takes from the device store: the store, its contents, and what went wrong on the
// way. A large store takes longer to check and read than the history to load, so the watch reads
// it on a thread of its own.

struct TOpenedStore {
    std::unique_ptr<TDeviceStore> Store;  // none when it could not be opened
    std::exception_ptr OpenError;         // why not
    std::vector<std::string> Problems;    // what the user should hear, in order
    TStoreContents Contents;
    // The last conflict told of each IP, so that a standing one is not told again.
    std::vector<TStoreEvent> Conflicts;
};

// Opens the store for writing, moves an old names file into it and reads its contents and last
// conflicts. Never raises: what failed is told in the result.
TOpenedStore OpenDeviceStore(const std::filesystem::path& path = DeviceStoreFileName,
                             const std::filesystem::path& namesFile = DeviceNamesFileName);

// The rows a start holds at once while it reads the devices and their sightings.
inline constexpr std::size_t StoreReadBatch = 8192;

// Reads the names, the presence and the IPv6 addresses, the devices' rows once for the first two,
// in batches of rows, so that reading a large store holds little more than what it keeps; a device
// seen only at IPv6 addresses was last seen when its newest was.
TStoreContents ReadStoreContents(const TDeviceStore& store, std::size_t batch = StoreReadBatch);

}  // namespace brellion
