#include "neighbourlisting6.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ipv6.h"
#include "macaddress.h"
#include "testkit.h"

namespace brellion {
namespace {

constexpr std::int64_t Now = 1'700'000'000;
const std::string Good = "2001:db8::9 02-00-5e-00-00-09";

struct TListingCase {
    std::string Name;
    std::string Text;
    // Each neighbour as "IP MAC", in the listing's order.
    std::vector<std::string> Neighbours;
};

// The listing holds no times, so each neighbour must carry the one passed in. Formatting gives one
// spelling, lower case with hyphens, whatever the line used.
std::vector<std::string> Read(const std::filesystem::path& file)
{
    std::vector<std::string> lines;
    for (const TConfirmedNeighbour6& neighbour : ReadNeighbourListing6(file, Now)) {
        EXPECT_EQ(neighbour.ConfirmedAt, Now);
        lines.push_back(FormatIPv6(neighbour.IP) + " " + FormatMAC(neighbour.MAC));
    }
    return lines;
}

std::vector<TListingCase> Cases()
{
    // The longest line taken: the address padded with blanks to the limit.
    const std::string longest = Good + std::string(Listing6MaxLineLength - Good.size(), ' ');
    // Holds one empty line less than the limit, as the count starts at 1. Empty lines count too,
    // so in the last case Good is the final line read and the one after it is left out.
    std::string atLimit;
    for (std::size_t i = 1; i < Listing6MaxLines; ++i)
        atLimit += "\n";
    // ControlBytes passes its length, 11 + 1 + 1 + 17 + 1 = 31, because a string made from the
    // bare literal would end at the zero byte.
    return {
        {"OneLinePerNeighbour", Good + "\nfe80::1:9 02-00-5e-00-00-19\n", {Good, "fe80::1:9 02-00-5e-00-00-19"}},
        {"ColonsAndUpperCase", "2001:DB8::A 02:00:5E:00:00:0A\n", {"2001:db8::a 02-00-5e-00-00-0a"}},
        {"BlanksAroundAndBetween", " \t2001:db8::9 \t 02-00-5e-00-00-09 \t\r\n", {Good}},
        {"LastLineWithoutLineEnd", "\n" + Good, {Good}},
        {"AnyFormInetPtonTakes", "2001:0db8:0:0:0:0:0:0009 02-00-5e-00-00-09\n", {Good}},
        {"Zone", "fe80::9%eth0 02-00-5e-00-00-09\n" + Good + "\n", {Good}},
        {"Prefix", "2001:db8::9/64 02-00-5e-00-00-09\n", {}},
        {"IPv4", "198.51.100.9 02-00-5e-00-00-09\n", {}},
        {"NotAnAddress", "2001:db8::g 02-00-5e-00-00-09\n2001:db8:::9 02-00-5e-00-00-09\n", {}},
        {"MixedSeparators", "2001:db8::9 02-00:5e-00-00-09\n", {}},
        {"ShortHardwareAddress", "2001:db8::9 02-00-5e-00-00-9\n", {}},
        {"NotHex", "2001:db8::9 02-00-5e-00-00-0g\n", {}},
        {"AddressAlone", "2001:db8::9\n2001:db8::9 \n", {}},
        {"ThirdField", Good + " static\n", {}},
        {"MulticastGroup", "ff02::1:ff00:9 33-33-ff-00-00-09\n", {}},
        {"ZeroHardwareAddress", "2001:db8::9 00-00-00-00-00-00\n", {}},
        {"ControlBytes", std::string("2001:db8::9\0 02-00-5e-00-00-09\n", 31) + "\x1b[2J\n", {}},
        {"LongestLineTaken", longest + "\n", {Good}},
        {"LongerLineSkipped", longest + " \n" + Good + "\n", {Good}},
        {"LinesPastTheLimitNotRead", atLimit + Good + "\n" + "2001:db8::a 02-00-5e-00-00-0a\n", {Good}},
    };
}

class TNeighbourListing6Test : public testing::TestWithParam<TListingCase> {};

TEST_P(TNeighbourListing6Test, ReadsTheWellFormedLines)
{
    const TTempFolder folder;
    WriteFile(folder / "NeighCache6.txt", GetParam().Text);
    EXPECT_EQ(Read(folder / "NeighCache6.txt"), GetParam().Neighbours);
}

INSTANTIATE_TEST_SUITE_P(listing6, TNeighbourListing6Test, testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.Name; });

// Nothing to read is no error: the capture script of most users writes no such file.
TEST(listing6, NothingToReadListsNone)
{
    const TTempFolder folder;
    EXPECT_TRUE(Read(folder / "NeighCache6.txt").empty());
    // A folder in the file's place gives an empty list as well.
    EXPECT_TRUE(Read(folder.Path()).empty());
}

// A file written after the moment is fresh, one last written before it is not, nor a missing one.
TEST(listing6, WrittenSinceComparesWithTheFileClock)
{
    const TTempFolder folder;
    const auto file = folder / "NeighCache6.txt";
    EXPECT_FALSE(WrittenSince(file, FileClockNow()));
    const std::timespec before = FileClockNow();
    WriteFile(file, Good + "\n");
    // Should the write fall in the same clock tick as the moment, the equal stamp still has to
    // count as fresh.
    EXPECT_TRUE(WrittenSince(file, before));
    // Setting the stamp back saves a wait, and puts it before the moment as long as the write took
    // less than two seconds.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) - std::chrono::seconds(2));
    EXPECT_FALSE(WrittenSince(file, before));
}

}  // namespace
}  // namespace brellion
