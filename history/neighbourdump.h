#pragma once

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

// The neighbours of one datagram of the kernel's answer to a dump, given the time of the dump.
// Entries never resolved (failed, incomplete, none), those of links without ARP, and those without
// a 6-byte address or a confirmation time are not sightings and are left out.
std::vector<TConfirmedNeighbour> ParseNeighbourDump(std::span<const std::byte> datagram, std::int64_t now,
                                                    long ticksPerSecond);

// The kernel's IPv4 neighbours now; empty when the kernel cannot be asked.
std::vector<TConfirmedNeighbour> ReadConfirmedNeighbours(std::int64_t now);

}  // namespace brellion
