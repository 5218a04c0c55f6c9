/*
 * Feeds a stream of frames through ParseArpFrame into a table of sightings, then renders the table
 * as a listing and reads it back with ExtractIP and ExtractMAC. CheckFrame holds each sighting
 * against the bytes it came from, and the loop checks what each merge reports. Time is counted up
 * from a fixed start rather than read from a clock, so an input gives the same times on every run.
 */
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "arpframe.h"
#include "capture.h"
#include "fuzzcheck.h"
#include "listing.h"
#include "sightings.h"

namespace brellion::listen {
namespace {

// The link facts a frame may come with: the socket's protocol is always ARP.
constexpr std::uint16_t HardwareTypes[] = {1, 772, 32, 6};
constexpr std::uint8_t PacketTypes[] = {0, 1, 2, 3, 4};

// Checks one frame against what the parser promises; the sighting when there is one.
std::optional<TSighting> CheckFrame(std::uint8_t facts, std::span<const std::uint8_t> body)
{
    // One byte picks all three facts: 27 gives hardware type index 27 % 4 = 3, packet type index 6
    // % 5 = 1 and interface 27 / 20 = 1. Interfaces run from 0 to 12.
    const TLinkFacts link{HardwareTypes[facts % 4], 0x0806, PacketTypes[(facts / 4) % 5], facts / 20};
    const auto sighting = ParseArpFrame(body, link);
    if (!sighting)
        return std::nullopt;
    // Comes first because the comparisons below read the body at fixed offsets.
    Require(body.size() >= ArpBodySize, "a sighting comes from a whole body");
    Require(link.HardwareType == 1 && link.PacketType <= 2, "only Ethernet frames this host takes in");
    Require(std::equal(sighting->MAC.begin(), sighting->MAC.end(), body.begin() + 8), "the sender's hardware address");
    Require(std::equal(sighting->IP.begin(), sighting->IP.end(), body.begin() + 14), "the sender's IP");
    Require((sighting->MAC[0] & 1) == 0, "no group hardware address");
    Require(sighting->IP[0] != 0, "no probe");
    Require(sighting->InterfaceIndex == link.InterfaceIndex, "the interface it came in on");
    return sighting;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

}  // namespace
}  // namespace brellion::listen

// The input is a stream of frames, each a length byte, a byte choosing its link facts, then the body.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace brellion::listen;
    std::span<const std::uint8_t> input(data, size);
    TSightings table;
    auto now = TClock::time_point() + std::chrono::hours(1);
    std::size_t added = 0;
    while (input.size() >= 2) {
        // A length beyond the input is cut to what is left: 40 with 12 bytes remaining gives a
        // body of 10. Each pass takes at least the two leading bytes, so the loop ends; a single
        // byte left over is ignored.
        const std::size_t length = std::min<std::size_t>(input[0], input.size() - 2);
        const auto sighting = CheckFrame(input[1], input.subspan(2, length));
        input = input.subspan(2 + length);
        // Moves on for refused frames too, so they let the known pairs grow older.
        now += std::chrono::minutes(1);
        if (!sighting)
            continue;
        const auto merge = table.Merge(*sighting, now);
        brellion::Require(
            !merge.Seen || merge.Change == TSightings::EChange::Refreshed || merge.Change == TSightings::EChange::Moved,
            "only a known pair is seen again");
        added += merge.Change == TSightings::EChange::Added;
    }
    // Only an upper bound, as the table may hold fewer pairs than were added.
    brellion::Require(table.Count() <= added, "no pair without a sighting");
    table.Expire(now);

    // Every row must read back through the capture's own columns.
    const auto rows = table.Sorted();
    const std::string listing = RenderListing(rows, [](int index) {
        return TInterface{"if" + std::to_string(index), "0.0.0.0"};
    });
    std::size_t row = 0;
    for (std::size_t start = 0; start < listing.size();) {
        const std::size_t end = listing.find('\n', start);
        const std::string_view line(listing.data() + start, end - start);
        start = end + 1;
        // Only table rows are compared; headings and other lines must not advance the row number,
        // or later rows would be held against the wrong pair.
        if (!line.starts_with("  ") || line.find('.') == std::string_view::npos ||
            line.find("Address") != std::string_view::npos)
            continue;
        // Checked before the row number is used as an index.
        brellion::Require(row < rows.size(), "one row per pair");
        brellion::Require(Trimmed(brellion::ExtractIP(line)) == FormatIPv4(rows[row].IP), "the IP is columns 3-17");
        brellion::Require(brellion::ExtractMAC(line) == FormatHardwareAddress(rows[row].MAC),
                          "the address is columns 25-41");
        ++row;
    }
    // Catches rows missing from the listing, which the loop alone would not notice.
    brellion::Require(row == rows.size(), "every pair is listed");
    return 0;
}
