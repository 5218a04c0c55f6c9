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

// The listing lives in memory and is opened by path as NeighCache6.txt is.
class TListing final {
public:
    TListing() : fd_(::memfd_create("NeighCache6.txt", 0)), path_("/proc/self/fd/" + std::to_string(fd_))
    {
        Require(fd_ >= 0, "memfd_create works");
    }
    ~TListing() { ::close(fd_); }

    const std::filesystem::path& Write(std::string_view bytes)
    {
        Require(::ftruncate(fd_, 0) == 0, "the listing can be emptied");
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            Require(n > 0, "the listing can be written");
            done += static_cast<std::size_t>(n);
        }
        return path_;
    }

private:
    int fd_;
    std::filesystem::path path_;
};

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
    static TListing listing;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto neighbours = ReadNeighbourListing6(listing.Write(bytes), Now);

    std::size_t lines = 0;
    for (const char c : bytes)
        lines += c == '\n' ? 1 : 0;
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
