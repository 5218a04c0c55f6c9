#include "neighbourlisting6.h"

#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "historyerror.h"
#include "linereader.h"
#include "posixfile.h"

namespace brellion {
namespace {

constexpr std::string_view Blanks = " \t";

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Six pairs parted all by '-' or all by ':'.
std::optional<std::uint64_t> HardwareAddress(std::string_view text)
{
    if (text.size() != 17 || (text[2] != '-' && text[2] != ':'))
        return std::nullopt;
    std::uint64_t bits = 0;
    for (std::size_t pair = 0; pair < 6; ++pair) {
        const int high = HexValue(text[3 * pair]);
        const int low = HexValue(text[3 * pair + 1]);
        if (high < 0 || low < 0 || (pair < 5 && text[3 * pair + 2] != text[2]))
            return std::nullopt;
        bits = bits << 8 | static_cast<std::uint64_t>(high << 4 | low);
    }
    return bits;
}

std::optional<TConfirmedNeighbour6> ParseLine(std::string_view line, std::int64_t now)
{
    const std::size_t ipBegin = line.find_first_not_of(Blanks);
    if (ipBegin == std::string_view::npos)
        return std::nullopt;
    const std::size_t ipEnd = line.find_first_of(Blanks, ipBegin);
    const std::size_t macBegin = line.find_first_not_of(Blanks, ipEnd);
    if (macBegin == std::string_view::npos)
        return std::nullopt;
    const std::size_t macEnd = std::min(line.find_first_of(Blanks, macBegin), line.size());
    if (line.find_first_not_of(Blanks, macEnd) != std::string_view::npos)
        return std::nullopt;

    TConfirmedNeighbour6 neighbour;
    // Hex digits, colons and dots only: no zone ("%eth0"), no prefix ("/64"), no byte that would end
    // the text early for inet_pton.
    const std::string ip(line.substr(ipBegin, ipEnd - ipBegin));
    if (ip.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos)
        return std::nullopt;
    const std::optional<std::uint64_t> mac = HardwareAddress(line.substr(macBegin, macEnd - macBegin));
    if (::inet_pton(AF_INET6, ip.c_str(), neighbour.IP.data()) != 1 || !mac || *mac == 0 || neighbour.IP[0] == 0xFF)
        return std::nullopt;
    neighbour.MAC = *mac;
    neighbour.ConfirmedAt = now;
    return neighbour;
}

}  // namespace

std::vector<TConfirmedNeighbour6> ReadNeighbourListing6(const std::filesystem::path& file, std::int64_t now)
{
    std::vector<TConfirmedNeighbour6> neighbours;
    try {
        // Without waiting for a writer a pipe might never get, nor for a device.
        TPosixFile listing(file, O_RDONLY | O_NONBLOCK);
        struct stat status {};
        if (::fstat(listing.Descriptor(), &status) != 0 || !S_ISREG(status.st_mode))
            return neighbours;
        TLineReader reader(listing);
        std::string_view line;
        for (std::size_t read = 0; read < Listing6MaxLines && reader.Next(line); ++read) {
            if (line.size() > Listing6MaxLineLength)
                continue;
            if (const auto neighbour = ParseLine(line, now))
                neighbours.push_back(*neighbour);
        }
    } catch (const THistoryError&) {
        // What was read before the file failed still counts; the IPv4 listing tells of the capture's faults.
    }
    return neighbours;
}

std::timespec FileClockNow()
{
    // The kernel stamps files from its coarse clock, which may lag the fine one by a tick.
    std::timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

bool WrittenSince(const std::filesystem::path& file, const std::timespec& since)
{
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        return false;
    const std::timespec& written = status.st_mtim;
    return written.tv_sec > since.tv_sec || (written.tv_sec == since.tv_sec && written.tv_nsec >= since.tv_nsec);
}

}  // namespace brellion
