#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "capture.h"
#include "fuzzcheck.h"
#include "linereader.h"

namespace brellion {
namespace {

// Past one buffer of the line reader, so that lines cross its refills and grow it.
constexpr std::size_t RepeatedSize = 66 * 1024;

// An address as its first line spelled it, with each IP's text, padding blanks included, and its
// time.
struct TExpectedItem {
    std::string MAC;
    std::vector<std::pair<std::string, double>> Entries;
};

std::string Folded(std::string_view text)
{
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

std::string_view Columns(std::string_view line, std::size_t first, std::size_t width)
{
    // Columns count from 1, so first must not be 0. The test keeps substr from throwing on a short
    // line, and a field cut off by the line's end comes back shorter.
    return first <= line.size() ? line.substr(first - 1, width) : std::string_view{};
}

// The listing's form, told another way than the merge does: an IP of four dot-separated runs of
// 1-3 digits and blanks after it, a blank beyond its columns, six pairs of hexadecimal digits split
// by '-' or ':' and nothing or a blank after them.
bool WellFormed(std::string_view line)
{
    // The address ends in column 25 + 17 - 1 = 41, so from here on both fields have their full
    // width.
    if (line.size() < 41 || line[17] != ' ' || (line.size() > 41 && line[41] != ' '))
        return false;
    std::string_view ip = Columns(line, 3, 15);
    ip = ip.substr(0, ip.find(' '));
    if (Columns(line, 3, 15).substr(ip.size()).find_first_not_of(' ') != std::string_view::npos)
        return false;
    int parts = 0;
    for (std::size_t start = 0; start <= ip.size(); ++parts) {
        const std::size_t dot = std::min(ip.find('.', start), ip.size());
        const std::string_view part = ip.substr(start, dot - start);
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        start = dot + 1;
    }
    const std::string_view mac = Columns(line, 25, 17);
    for (std::size_t i = 0; i < mac.size(); ++i) {
        const bool separator = i % 3 == 2;
        if (separator ? (mac[i] != '-' && mac[i] != ':') : !std::isxdigit(static_cast<unsigned char>(mac[i])))
            return false;
    }
    return parts == 4;
}

// The history a listing must give, worked out line by line from the whole text at once.
std::vector<TExpectedItem> ExpectedHistory(std::string_view listing, std::size_t& skipped)
{
    std::vector<TExpectedItem> items;
    std::map<std::string, std::size_t> byMAC;
    while (!listing.empty()) {
        const std::size_t feed = listing.find('\n');
        std::string_view line = listing.substr(0, feed);
        listing.remove_prefix(feed == std::string_view::npos ? listing.size() : feed + 1);
        if (feed != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.size() > TLineReader::MaxLineLength)
            continue;
        if (line.empty() || line.front() != ' ' || line.find('.') == std::string_view::npos)
            continue;
        if (!WellFormed(line)) {
            ++skipped;
            continue;
        }
        const std::string mac(Columns(line, 25, 17));
        const std::string ip(Columns(line, 3, 15));
        const auto [found, added] = byMAC.try_emplace(Folded(mac), items.size());
        if (added)
            items.push_back({mac, {}});
        // Within one listing, an address gains an entry only for an IP it was not listed with yet,
        // stamped with the one reading of the clock the listing takes.
        auto& entries = items[found->second].Entries;
        if (std::ranges::find(entries, ip, &std::pair<std::string, double>::first) == entries.end())
            entries.emplace_back(ip, 1);
    }
    return items;
}

void CheckHistory(std::string_view listing, const std::filesystem::path& file)
{
    TMACList macList;
    TCheckReport report;
    double clock = 0;
    ReadArpCache(macList, report, file, [&clock] { return ++clock; });

    std::size_t skipped = 0;
    const auto expected = ExpectedHistory(listing, skipped);
    Require(report.SkippedRows == skipped, "every entry line out of form is counted");
    Require(report.Added() == !expected.empty(), "the report tells whether an entry was added");
    Require(macList.Count() == expected.size(), "one item per address");
    Require(clock == (expected.empty() ? 0 : 1), "the clock is read once for a listing that adds, else never");
    for (std::size_t i = 0; i < macList.Count(); ++i) {
        const TMACItem& item = macList[i];
        Require(item.MAC().View() == expected[i].MAC, "the address is columns 25-41");
        Require(macList.IndexOf(item.MAC().View()) == static_cast<long>(i), "the address is found where it is");
        const auto entries = item.IPs.Entries();
        Require(entries.size() == expected[i].Entries.size(), "an entry for each IP new to the address");
        for (std::size_t e = 0; e < entries.size(); ++e) {
            Require(entries[e].IP.View() == expected[i].Entries[e].first, "the IP is columns 3-17");
            Require(entries[e].Time == expected[i].Entries[e].second, "entries are stamped with the listing's reading");
        }
    }
}

}  // namespace
}  // namespace brellion

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace brellion;
    static TMemoryFile listing("ArpCache.txt");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckHistory(bytes, listing.Write(bytes));

    // Appending nothing would never reach the wanted size.
    if (size == 0)
        return 0;
    std::string repeated;
    // Whole copies are joined with no line feed between them, so an unfinished last line runs into
    // the next copy's first. The expected history is therefore worked out anew. An input of 1000
    // bytes is repeated 68 times.
    while (repeated.size() < RepeatedSize)
        repeated += bytes;
    CheckHistory(repeated, listing.Write(repeated));
    return 0;
}
