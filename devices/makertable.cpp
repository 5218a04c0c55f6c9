/*
 * Maps MAC prefixes to the names they are registered to. AddFile reads a listing, and Add appends
 * each row's cleaned name to one shared string and its prefix to the table for that length. After
 * the last row the tables are sorted and rid of duplicates, which the binary search in Lookup
 * depends on. Load does this for a list of files and folders.
 */
#include "makertable.h"

#include <algorithm>
#include <optional>

#include "csv.h"
#include "historyerror.h"
#include "macaddress.h"
#include "posixfile.h"
#include "textchars.h"
#include "virtualprefixes.h"

namespace brellion {
namespace {

struct TPrefixLength {
    std::size_t Digits;
    int Bits;
};

// In the order of the tables: the longest prefix is tried first.
constexpr std::array<TPrefixLength, 3> PrefixLengths{{{9, 36}, {7, 28}, {6, 24}}};

constexpr int MACBits = 48;
// The second lowest bit of the first octet, which is bit 41 of the 48.
constexpr std::uint64_t LocalBit = std::uint64_t{0x02} << 40;

// The index of the table for an assignment's digits and the prefix they stand for.
std::optional<std::pair<std::size_t, std::uint64_t>> ParseAssignment(std::string_view text)
{
    text = TrimBlanks(text);
    const auto length = std::find_if(PrefixLengths.begin(), PrefixLengths.end(),
                                     [&](const TPrefixLength& l) { return l.Digits == text.size(); });
    if (length == PrefixLengths.end())
        return std::nullopt;
    std::uint64_t bits = 0;
    for (const char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0)
            return std::nullopt;
        bits = bits << 4 | static_cast<std::uint64_t>(digit);
    }
    // The position in PrefixLengths is also the index into tables_: 001122 has six digits and
    // gives table 2 with the prefix 0x001122.
    return std::pair{static_cast<std::size_t>(length - PrefixLengths.begin()), bits};
}

}  // namespace

TMakerTable TMakerTable::Load(const std::vector<std::filesystem::path>& folders)
{
    TMakerTable table;
    for (const auto name : IEEEDataFiles) {
        for (const auto& folder : folders) {
            try {
                // AddFile reads the whole file before it adds a row, so a copy that cannot be read
                // leaves nothing behind when the next folder is tried.
                table.AddFile(folder / name);
                break;
            } catch (const THistoryError&) {
                // Not there or not readable: the next folder may have it.
            }
        }
    }
    return table;
}

void TMakerTable::AddFile(const std::filesystem::path& file)
{
    const std::string text = ReadWholeFile(file);
    TCSVReader reader(text);
    std::vector<std::string> fields;
    // A malformed row is taken as far as it reads: the listings are not ours to refuse.
    while (reader.Next(fields) != TCSVReader::Result::End) {
        if (fields.size() < 3)
            continue;
        if (const auto prefix = ParseAssignment(fields[1]))
            Add(prefix->first, prefix->second, fields[2]);
    }
    for (auto& table : tables_) {
        // All the tables are sorted, as a listing may hold prefixes of any length. New rows stand
        // behind those of earlier files, and a stable sort keeps that order among equal prefixes,
        // so unique leaves the name read first.
        std::stable_sort(table.begin(), table.end(),
                         [](const TPrefix& a, const TPrefix& b) { return a.Bits < b.Bits; });
        table.erase(std::unique(table.begin(), table.end(),
                                [](const TPrefix& a, const TPrefix& b) { return a.Bits == b.Bits; }),
                    table.end());
    }
}

void TMakerTable::Add(std::size_t table, std::uint64_t bits, std::string_view name)
{
    const std::size_t offset = names_.size();
    for (std::size_t i = 0; i < name.size();) {
        if (!IsBlank(name[i])) {
            names_ += name[i++];
            continue;
        }
        while (i < name.size() && IsBlank(name[i]))
            ++i;
        // A blank is written only between two words, so leading and trailing ones vanish and "
        // Acme   Ltd " becomes "Acme Ltd".
        if (names_.size() > offset && i < name.size())
            names_ += ' ';
    }
    // Nothing was appended in this case, so there is nothing to take back from names_.
    if (names_.size() == offset)
        return;
    tables_[table].push_back(
        {bits, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(names_.size() - offset)});
}

std::string TMakerTable::Lookup(std::string_view mac) const
{
    const auto bits = ParseMAC(mac);
    if (!bits)
        return {};
    // Asked before the local bit is tested, as a virtual kind's prefix may have that bit set too
    // and would then get the general text.
    if (const std::string_view virtualKind = VirtualKind(*bits); !virtualKind.empty())
        return std::string(virtualKind);
    if ((*bits & LocalBit) != 0)
        return std::string(LocalAddressText);
    for (std::size_t i = 0; i < tables_.size(); ++i) {
        // For 00-0c-29-aa-bb-cc the prefixes tried are 0x000c29aab, 0x000c29a and 0x000c29.
        const std::uint64_t prefix = *bits >> (MACBits - PrefixLengths[i].Bits);
        const auto& table = tables_[i];
        const auto found = std::lower_bound(table.begin(), table.end(), prefix,
                                            [](const TPrefix& entry, std::uint64_t bits) { return entry.Bits < bits; });
        if (found != table.end() && found->Bits == prefix)
            return names_.substr(found->NameOffset, found->NameLength);
    }
    return {};
}

std::size_t TMakerTable::Size() const
{
    std::size_t size = 0;
    for (const auto& table : tables_)
        size += table.size();
    return size;
}

}  // namespace brellion
