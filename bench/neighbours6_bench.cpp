#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "benchsupport.h"
#include "neighbours6.h"

namespace brellion::bench {
namespace {

constexpr std::size_t Devices = 25'000;
// A link-local and a global address from the MAC, and two temporaries: 100,000 in all.
constexpr std::size_t AddressesEach = 4;
constexpr TUnixTime Start = 1'800'000'000;
constexpr double TargetBytesPerAddress = 96;

std::uint64_t DeviceMAC(std::size_t device)
{
    // Spread as real devices' addresses are, not one after the other.
    return 0x025e00000000ull | ((device * 2654435761u) & 0xFFFFFFFF);
}

TIPv6 AddressOf(std::size_t device, std::size_t which)
{
    const std::uint64_t mac = DeviceMAC(device);
    TIPv6 ip{};
    if (which == 0) {
        ip[0] = 0xfe;
        ip[1] = 0x80;
    } else {
        // Documentation prefixes, a /64 for every 256 devices.
        ip[0] = 0x20;
        ip[1] = 0x01;
        ip[2] = 0x0d;
        ip[3] = 0xb8;
        ip[6] = static_cast<std::uint8_t>(device >> 16);
        ip[7] = static_cast<std::uint8_t>(device >> 8);
    }
    if (which < 2) {
        ip[8] = static_cast<std::uint8_t>(mac >> 40) ^ 0x02;
        ip[9] = static_cast<std::uint8_t>(mac >> 32);
        ip[10] = static_cast<std::uint8_t>(mac >> 24);
        ip[11] = 0xff;
        ip[12] = 0xfe;
        ip[13] = static_cast<std::uint8_t>(mac >> 16);
        ip[14] = static_cast<std::uint8_t>(mac >> 8);
        ip[15] = static_cast<std::uint8_t>(mac);
        return ip;
    }
    std::uint64_t random = (device * AddressesEach + which) * 0x9e3779b97f4a7c15ull;
    for (int i = 8; i < 16; ++i, random >>= 8)
        ip[i] = static_cast<std::uint8_t>(random);
    return ip;
}

// What the store would give: every device's addresses together, each kind as first decided.
std::vector<TStoredAddress6> Stored()
{
    std::vector<TStoredAddress6> stored;
    stored.reserve(Devices * AddressesEach);
    for (std::size_t device = 0; device < Devices; ++device)
        for (std::size_t which = 0; which < AddressesEach; ++which) {
            const TIPv6 ip = AddressOf(device, which);
            stored.push_back({DeviceMAC(device), ip, Start, Start, *ScopeOf(ip),
                              which < 2 ? EInterfaceID::HardwareDerived
                                        : (which == 2 ? EInterfaceID::Other : EInterfaceID::Temporary)});
        }
    return stored;
}

// A (MAC, IPv6) pair as the key of a plain hash map.
struct TPairKey {
    std::uint64_t MAC = 0;
    TIPv6 IP{};

    bool operator==(const TPairKey&) const = default;
};

struct TPairHash {
    std::size_t operator()(const TPairKey& key) const
    {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        std::memcpy(&high, key.IP.data(), 8);
        std::memcpy(&low, key.IP.data() + 8, 8);
        return std::hash<std::uint64_t>()((key.MAC * 0x9e3779b97f4a7c15ull ^ high) * 0xff51afd7ed558ccdull ^ low);
    }
};

// Every known address seen again a minute later, as a dump of the kernel's neighbour table brings
// them, against a plain hash map of (MAC, IPv6) to the last sighting, updated for each.
void BM_SeeKnownAddresses(benchmark::State& state)
{
    const std::vector<TStoredAddress6> stored = Stored();
    TNeighbours6 neighbours;
    neighbours.Load(stored);
    std::unordered_map<TPairKey, TUnixTime, TPairHash> lastSeen;
    lastSeen.reserve(stored.size());
    for (const TStoredAddress6& address : stored)
        lastSeen[{address.MAC, address.IP}] = address.LastSeen;
    TUnixTime now = Start;
    TRatio ratio(state);
    for (auto _ : state) {
        now += 60;
        ratio.Baseline([&] {
            for (const TStoredAddress6& address : stored) {
                TUnixTime& seen = lastSeen[{address.MAC, address.IP}];
                seen = std::max(seen, now);
            }
            benchmark::ClobberMemory();
        });
        ratio.Work([&] {
            for (const TStoredAddress6& address : stored)
                if (neighbours.See(address.MAC, address.IP, now).NewAddress)
                    throw std::logic_error("a known address was taken for a new one");
        });
    }
    TStoreBatch batch;
    neighbours.Flush(batch);
    if (batch.Addresses6.size() != stored.size() || !batch.DroppedAddresses6.empty())
        throw std::logic_error("the sightings did not reach the flush");
    ratio.Report("TNeighbours6::See, 100,000 known addresses of 25,000 devices",
                 "unordered_map update by (MAC, IPv6), each", 1);
}
BENCHMARK(BM_SeeKnownAddresses)->UseManualTime()->Unit(benchmark::kMillisecond);

// The heap a loaded TNeighbours6 holds for each address; the stored records it is loaded from are
// made before the first reading and kept, so only the table is counted.
void BM_Neighbours6Heap(benchmark::State& state)
{
    const std::vector<TStoredAddress6> stored = Stored();
    std::size_t held = 0;
    for (auto _ : state) {
        const std::size_t before = HeapInUse();
        auto neighbours = std::make_unique<TNeighbours6>();
        neighbours->Load(stored);
        held = HeapInUse() - before;
        if (neighbours->Count() != stored.size())
            throw std::logic_error("the table lost addresses");
        neighbours.reset();
    }
    const double perAddress = static_cast<double>(held) / static_cast<double>(stored.size());
    state.counters["held_MB"] = static_cast<double>(held) / 1e6;
    Record(state, {"heap held by TNeighbours6, 100,000 addresses of 25,000 devices, per address", "the memory target",
                   perAddress, TargetBytesPerAddress, "B", perAddress / TargetBytesPerAddress, 1});
}
BENCHMARK(BM_Neighbours6Heap)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brellion::bench

BRELLION_BENCH_MAIN()
