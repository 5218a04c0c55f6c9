#include <bit>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "datafile.h"
#include "datarecord.h"
#include "datetime.h"
#include "fuzzcheck.h"

namespace brellion {
namespace {

std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const std::filesystem::path& path, std::string_view bytes)
{
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before it is loaded.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// What a save writes for these records: each one as it reads, the unused bytes zero.
std::string Canonical(std::string_view bytes)
{
    std::string canonical;
    // Leaves out an incomplete record at the end, which a load ignores too: two records and a half
    // count as two.
    const std::span<const char> records(bytes.data(), bytes.size() - bytes.size() % DataRecordSize);
    for (std::size_t i = 0; i < records.size() / DataRecordSize; ++i) {
        const auto record = EncodeDataRecord(DecodeDataRecord(RecordAt(records, i)));
        canonical.append(record.begin(), record.end());
    }
    return canonical;
}

// Equal item by item and entry by entry; times by their bits, as NaN equals nothing.
bool SameHistory(const TMACList& a, const TMACList& b)
{
    if (a.Count() != b.Count())
        return false;
    for (std::size_t i = 0; i < a.Count(); ++i) {
        const auto x = a[i].IPs.Entries();
        const auto y = b[i].IPs.Entries();
        // The numbers of entries are compared first, so that the loop below can index both lists.
        if (!(a[i].MAC() == b[i].MAC()) || x.size() != y.size())
            return false;
        // Comparing bits also tells 0.0 from -0.0, which == would call equal.
        for (std::size_t e = 0; e < x.size(); ++e)
            if (!(x[e].IP == y[e].IP) ||
                std::bit_cast<std::uint64_t>(x[e].Time) != std::bit_cast<std::uint64_t>(y[e].Time))
                return false;
    }
    return true;
}

// What the window does with a loaded history: sort it, look addresses up, show every date.
void CheckSortedUse(TMACList& macList)
{
    macList.Sort();
    for (std::size_t i = 0; i < macList.Count(); ++i) {
        Require(macList[i].Position() == i, "positions follow the order");
        Require(i == 0 || macList.CompareLastChange(i - 1, i) <= 0, "newest last change first");
        const long first = macList.IndexOf(macList[i].MAC().View());
        // An address can have several items, since only neighbouring records are joined: A, B, A
        // loads as three. The lookup may then give an earlier index than i, but never a later one.
        Require(first >= 0 && static_cast<std::size_t>(first) <= i, "an address finds its first item");
        for (const auto& entry : macList[i].IPs.Entries())
            Require(!DateTimeToStr(entry.Time).empty(), "every time has a text");
    }
}

}  // namespace
}  // namespace brellion

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace brellion;
    static const TTempFolder folder(FuzzFolderBase());
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto original = folder / "data.qtx";
    const auto copy = folder / "copy.qtx";
    WriteBytes(original, bytes);

    TMACList loaded;
    bool told = false;
    try {
        TDataFile(original).LoadData(loaded);
    } catch (const THistoryError&) {
        told = true;
    }
    Require(told == (size % DataRecordSize != 0), "bytes past the last whole record are told, and only they");
    Require(EntryCount(loaded) == size / DataRecordSize, "every whole record is read");
    for (std::size_t i = 1; i < loaded.Count(); ++i)
        Require(!(loaded[i - 1].MAC() == loaded[i].MAC()), "a run of records of one address is one item");

    TDataFile(copy).SaveData(loaded);
    const std::string saved = ReadBytes(copy);
    Require(saved == Canonical(bytes), "a save writes the records as they were read");

    TMACList reloaded;
    TDataFile(copy).LoadData(reloaded);
    Require(SameHistory(loaded, reloaded), "a saved history loads as it was");
    TDataFile(copy).SaveData(reloaded);
    Require(ReadBytes(copy) == saved, "saving it again writes the same bytes");

    CheckSortedUse(reloaded);
    return 0;
}
