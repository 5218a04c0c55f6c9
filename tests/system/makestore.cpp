// Writes a device store for the program to start from, with a device whose owner wants to hear when
// it leaves or comes back; with an IP and a time, the device was here at that IP then:
// makestore FOLDER MAC [IP LAST-SEEN]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>

#include "devicestore.h"
#include "ipv4.h"
#include "macaddress.h"

int main(int argc, char* argv[])
{
    const std::optional<std::uint64_t> mac = argc == 3 || argc == 5 ? brellion::ParseMAC(argv[2]) : std::nullopt;
    const std::optional<std::uint32_t> ip = argc == 5 ? brellion::ParseIPv4(argv[3]) : std::nullopt;
    if (!mac || (argc == 5 && !ip)) {
        std::fprintf(stderr, "usage: makestore FOLDER MAC [IP LAST-SEEN]\n");
        return 2;
    }
    try {
        brellion::TDeviceStore store(std::filesystem::path(argv[1]) / brellion::DeviceStoreFileName);
        store.SavePresenceWish(*mac, std::nullopt, true);
        if (ip) {
            brellion::TStoreBatch batch;
            batch.Sightings.push_back(
                {*mac, *ip, std::strtoll(argv[4], nullptr, 10), brellion::ESightingSource::Listener});
            batch.States.emplace_back(*mac, brellion::EPresenceState::Here);
            store.Write(batch);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "makestore: %s\n", error.what());
        return 1;
    }
    return 0;
}
