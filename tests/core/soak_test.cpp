#include <filesystem>
#include <gtest/gtest.h>
#include <malloc.h>
#include <string>
#include <unistd.h>

#include "capture.h"
#include "datafile.h"
#include "testsupport.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRELLION_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(BRELLION_ASAN)
// From the sanitizer's allocator interface, whose header GCC does not ship.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace brellion {
namespace {

// Heap bytes in use; the sanitizer's allocator stands in for glibc's when it is there.
std::size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__) || defined(BRELLION_ASAN)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

std::size_t OpenDescriptors()
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// The listing of one check: 100 addresses, one of which moves to a new IP each time, and a newcomer
// every 50 checks.
std::string Listing(int check)
{
    std::string listing = "\nInterface: 10.0.0.9 --- eth0\n  Internet Address      Physical Address      Type\n";
    const int addresses = 100 + check / 50;
    for (int a = 0; a < addresses; ++a) {
        const int moves = a < 100 ? (check + 99 - a) / 100 : 0;
        std::string row =
            "  10." + std::to_string(moves % 256) + "." + std::to_string(a / 256) + "." + std::to_string(a % 256);
        row.resize(24, ' ');
        char mac[24];
        std::snprintf(mac, sizeof mac, "02-00-00-00-%02x-%02x", a / 256, a % 256);
        listing += row + mac + "     dynamic\n";
    }
    return listing;
}

// A memory folder where there is one, since every save syncs twice.
std::filesystem::path SoakBase()
{
    return ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path();
}

TEST(SoakTest, ThousandsOfChecksKeepMemoryAndDescriptorsFlat)
{
    constexpr int Checks = 2000;
    constexpr int WarmUp = 100;
    std::string pattern = (SoakBase() / "brellion-soak-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    const auto capture = folder / "ArpCache.txt";

    TMACList macList;
    TDataFile dataFile(folder / "data.qtx");
    double clock = 45000;
    std::size_t heapBefore = 0;
    std::size_t entriesBefore = 0;
    std::size_t itemsBefore = 0;
    std::size_t descriptorsBefore = 0;
    for (int check = 0; check < Checks; ++check) {
        if (check == WarmUp) {
            heapBefore = HeapInUse();
            entriesBefore = EntryCount(macList);
            itemsBefore = macList.Count();
            descriptorsBefore = OpenDescriptors();
        }
        WriteFile(capture, Listing(check));
        TCheckReport report;
        ReadArpCache(macList, report, capture, [&clock] { return clock += 0.001; });
        ASSERT_TRUE(report.Added()) << "check " << check;
        macList.Sort();
        dataFile.SaveData(macList);
    }
    const std::size_t heapAfter = HeapInUse();
    const std::size_t entries = EntryCount(macList) - entriesBefore;
    const std::size_t items = macList.Count() - itemsBefore;
    EXPECT_EQ(entries, static_cast<std::size_t>(Checks - WarmUp) + items) << "one move a check, plus the newcomers";

    // An entry is 24 bytes, doubled while its list grows; an item with its index is well under 512.
    const std::size_t allowed = entries * 48 + items * 512 + 64 * 1024;
    EXPECT_LE(heapAfter, heapBefore + allowed) << "the heap grew by " << heapAfter - heapBefore << " bytes for "
                                               << entries << " entries and " << items << " addresses";
    EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
    RecordProperty("heapGrowth", std::to_string(heapAfter - heapBefore));
    RecordProperty("entriesAdded", std::to_string(entries));

    TMACList loaded;
    TDataFile(folder / "data.qtx").LoadData(loaded);
    EXPECT_EQ(EntryCount(loaded), EntryCount(macList));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace brellion
