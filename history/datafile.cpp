#include "datafile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "atomicfile.h"
#include "datarecord.h"
#include "datetime.h"
#include "historyerror.h"
#include "posixfile.h"

namespace brellion {
namespace {

constexpr std::size_t RecordsPerChunk = 4096;

std::filesystem::path KeepName(const std::filesystem::path& path)
{
    const std::string suffix = "." + FileTimeStamp();
    std::filesystem::path name = path.string() + suffix;
    std::error_code unknown;
    for (int n = 2; std::filesystem::exists(name, unknown); ++n)
        name = path.string() + suffix + "-" + std::to_string(n);
    return name;
}

// Texts keep their unused characters zero, so equal texts have equal bytes: one compare of fixed size.
bool SameText(const MACText& a, const MACText& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

void TDataFile::LoadData(TMACList& macList)
{
    std::error_code code;
    std::string text;
    try {
        ReadRecords(macList);
        return;
    } catch (const THistoryError& error) {
        code = error.Code();
        text = error.what();
    } catch (const std::bad_alloc&) {
        code = std::make_error_code(std::errc::not_enough_memory);
        text = "Out of memory";
    } catch (const std::exception& error) {
        code = std::make_error_code(std::errc::io_error);
        text = error.what();
    }
    keepAs_ = KeepName(path_);
    throw THistoryError(code, text + ". The data file \"" + path_.string() +
                                  "\" could not be read whole; it will be kept as \"" + keepAs_->string() +
                                  "\" before the history is next saved");
}

void TDataFile::ReadRecords(TMACList& macList)
{
    if (::access(path_.c_str(), F_OK) != 0 && errno == ENOENT)
        return;
    TPosixFile file(path_, O_RDONLY);
    struct stat status {};
    if (::fstat(file.Descriptor(), &status) != 0)
        throw IOErrorFromErrno(errno);
    std::size_t left = static_cast<std::size_t>(status.st_size) / DataRecordSize;

    const std::size_t chunkRecords = std::min(left, RecordsPerChunk);
    // Read and decoded into before they are looked at, so none of them is cleared first.
    const auto chunk = std::make_unique_for_overwrite<char[]>(chunkRecords * DataRecordSize);
    const auto macs = std::make_unique_for_overwrite<MACText[]>(chunkRecords);
    const auto entries = std::make_unique_for_overwrite<TIPEntry[]>(chunkRecords);
    TMACList::TBulkAdd bulk(macList);
    TMACItem* current = nullptr;
    while (left > 0) {
        const std::size_t records = std::min(left, RecordsPerChunk);
        const std::span<char> bytes(chunk.get(), records * DataRecordSize);
        if (file.Read(bytes) != bytes.size())
            throw IOError(IOCode::ReadBeyondEnd);
        DecodeDataRecords(bytes, std::span(macs.get(), records), std::span(entries.get(), records));
        // A run of one address's records goes into its list at once, so the list is sized once.
        for (std::size_t run = 0, end = 0; run < records; run = end) {
            const MACText& mac = macs[run];
            for (end = run + 1; end < records && SameText(macs[end], mac);)
                ++end;
            const std::span<const TIPEntry> runEntries(entries.get() + run, end - run);
            if (current != nullptr && SameText(current->MAC(), mac)) {
                current->IPs.AddEntries(runEntries);
                continue;
            }
            current = &bulk.Add(mac, runEntries.size(), [&](TIPList& list) { list.AddEntries(runEntries); });
        }
        left -= records;
    }
}

void TDataFile::KeepUnreadFile()
{
    if (!keepAs_)
        return;
    // A link keeps the old file's bytes under the new name without copying them.
    if (::link(path_.c_str(), keepAs_->c_str()) != 0 && errno != ENOENT &&
        ::rename(path_.c_str(), keepAs_->c_str()) != 0)
        throw IOErrorFromErrno(errno);
    keepAs_.reset();
}

void TDataFile::SaveData(const TMACList& macList)
{
    try {
        KeepUnreadFile();
        WriteRecords(macList);
    } catch (const THistoryError& error) {
        throw NamingTheFile(error, path_);
    }
}

void TDataFile::WriteRecords(const TMACList& macList)
{
    ReplaceFile(path_, [&](TPosixFile& file) {
        std::vector<char> chunk(RecordsPerChunk * DataRecordSize);
        std::size_t used = 0;
        for (std::size_t i = 0; i < macList.Count(); ++i) {
            const TMACItem& item = macList[i];
            for (const TIPEntry& entry : item.IPs.Entries()) {
                EncodeDataRecord(item.MAC(), entry.IP, entry.Time, RecordAt(std::span<char>(chunk), used++));
                if (used == RecordsPerChunk) {
                    file.WriteAll(chunk);
                    used = 0;
                }
            }
        }
        file.WriteAll(std::span(chunk).first(used * DataRecordSize));
    }, sync_ == Sync::Durable);
}

}  // namespace brellion
