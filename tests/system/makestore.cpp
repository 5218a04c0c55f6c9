// Writes a device store for the program to start from, with a device whose owner wants to hear when
// it leaves or comes back: makestore FOLDER MAC
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>

#include "devicestore.h"
#include "macaddress.h"

int main(int argc, char* argv[])
{
    const std::optional<std::uint64_t> mac = argc == 3 ? brellion::ParseMAC(argv[2]) : std::nullopt;
    if (!mac) {
        std::fprintf(stderr, "usage: makestore FOLDER MAC\n");
        return 2;
    }
    try {
        brellion::TDeviceStore store(std::filesystem::path(argv[1]) / brellion::DeviceStoreFileName);
        store.SavePresenceWish(*mac, std::nullopt, true);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "makestore: %s\n", error.what());
        return 1;
    }
    return 0;
}
