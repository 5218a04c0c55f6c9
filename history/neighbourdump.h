#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace brellion {

// An IPv4 neighbour the kernel holds, with when it last confirmed that the address answers.
struct TConfirmedNeighbour {
    std::uint32_t IP = 0;  // a.b.c.d as a << 24 | b << 16 | c << 8 | d
    std::uint64_t MAC = 0;
    std::int64_t ConfirmedAt = 0;  // UTC seconds

    bool operator==(const TConfirmedNeighbour&) const = default;
};

// An IPv6 neighbour the kernel holds, as above.
struct TConfirmedNeighbour6 {
    std::array<std::uint8_t, 16> IP{};
    std::uint64_t MAC = 0;
    std::int64_t ConfirmedAt = 0;

    bool operator==(const TConfirmedNeighbour6&) const = default;
};

// The neighbours of one datagram of the kernel's answer to a dump, given the time of the dump.
// Entries never resolved (failed, incomplete, none), those of links without ARP, and those without
// a 6-byte address or a confirmation time are not sightings and are left out, as are the entries of
// the other family.
std::vector<TConfirmedNeighbour> ParseNeighbourDump(std::span<const std::byte> datagram, std::int64_t now,
                                                    long ticksPerSecond);
std::vector<TConfirmedNeighbour6> ParseNeighbourDump6(std::span<const std::byte> datagram, std::int64_t now,
                                                      long ticksPerSecond);

// The kernel's IPv4 neighbours now; empty when the kernel cannot be asked.
std::vector<TConfirmedNeighbour> ReadConfirmedNeighbours(std::int64_t now);
// The kernel's IPv6 neighbours now, multicast groups left out; empty when the kernel cannot be asked.
std::vector<TConfirmedNeighbour6> ReadConfirmedNeighbours6(std::int64_t now);

}  // namespace brellion
