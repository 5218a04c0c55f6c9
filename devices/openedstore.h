#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devicenames.h"
#include "devicestore.h"
#include "presence.h"

namespace brellion {

// What a start takes from the device store: the store, its names and its presence, and what went
// wrong on the way. A large store takes longer to check and read than the history to load, so the
// watch reads it on a thread of its own.
// A store's names and the presence it keeps.
struct TStoreContents {
    TDeviceNames Names;
    TPresence Presence;
};

struct TOpenedStore {
    std::unique_ptr<TDeviceStore> Store;  // none when it could not be opened
    std::exception_ptr OpenError;         // why not
    std::vector<std::string> Problems;    // what the user should hear, in order
    TStoreContents Contents;
};

// Opens the store for writing, moves an old names file into it and reads its names and presence,
// the devices' rows once for both. Never raises: what failed is told in the result.
TOpenedStore OpenDeviceStore(const std::filesystem::path& path = DeviceStoreFileName,
                             const std::filesystem::path& namesFile = DeviceNamesFileName);

// Reads the names and the presence, the devices' rows once for both.
TStoreContents ReadStoreContents(const TDeviceStore& store);

}  // namespace brellion
