/*
 * Writes the input to a TMemoryFile, has ReadNeighbourListing6 read it back as a listing, and
 * holds each neighbour returned against the raw bytes. The reader is given a fixed time, so the
 * result depends on the input alone. Folded supplies a copy of the input in which a formatted
 * hardware address can be searched for.
 */
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

#include "fuzzcheck.h"
#include "ipv6.h"
#include "macaddress.h"
#include "neighbourlisting6.h"

namespace brellion {
namespace {

constexpr std::int64_t Now = 1'700'000'000;

// Gives the form the search below expects of FormatMAC, lower case with dashes: "0A:1B" becomes
// "0a-1b".
std::string Folded(std::string_view text)
{
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == ':')
            c = '-';
    return folded;
}

}  // namespace
}  // namespace brellion

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace brellion;
    static TMemoryFile listing("NeighCache6.txt");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto neighbours = ReadNeighbourListing6(listing.Write(bytes), Now);

    std::size_t lines = 0;
    for (const char c : bytes)
        lines += c == '\n' ? 1 : 0;
    // The last line may lack its newline, hence the one more: "a\nb" has one newline but two
    // lines.
    Require(neighbours.size() <= lines + 1, "at most one neighbour a line");
    // Every neighbour's hardware address stands in the input, in one letter case and separator or another.
    const std::string folded = Folded(bytes);
    for (const TConfirmedNeighbour6& neighbour : neighbours) {
        Require(neighbour.ConfirmedAt == Now, "each neighbour is seen now");
        Require(neighbour.MAC != 0 && neighbour.MAC >> 48 == 0, "a hardware address of 48 bits, not zero");
        Require(neighbour.IP[0] != 0xFF, "no multicast group");
        Require(folded.find(FormatMAC(neighbour.MAC)) != std::string::npos, "the hardware address is the input's");
        Require(ParseIPv6(FormatIPv6(neighbour.IP)) == neighbour.IP, "the address is a whole IPv6 address");
    }
    return 0;
}
