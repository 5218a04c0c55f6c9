#include "datafile.h"

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <new>
#include <span>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "atomicfile.h"
#include "datarecord.h"
#include "datetime.h"
#include "historyerror.h"
#include "posixfile.h"
#include "readahead.h"

namespace brellion {
namespace {

// Reads in large chunks, so that handing them over from the reading thread costs little; writes
// in chunks that stay in the cache.
constexpr std::size_t RecordsPerRead = 16384;
constexpr std::size_t RecordsPerWrite = 4096;

// A history this long is written by several threads, each encoding its share.
constexpr std::size_t ItemsPerWriter = 16384;
constexpr std::size_t WriteThreads = 4;

// Items [First, Last) of the history, whose first record is the file's record number Record.
struct TWritePart {
    std::size_t First = 0;
    std::size_t Last = 0;
    std::uint64_t Record = 0;
};

// Encodes the part's records a chunk at a time and writes each where it belongs; returns what stopped it.
std::exception_ptr WritePart(const TMACList& macList, const TWritePart& part, TPosixFile& file, bool durable) noexcept
{
    try {
        std::vector<char> chunk(RecordsPerWrite * DataRecordSize);
        std::size_t used = 0;
        std::uint64_t record = part.Record;
        const auto flush = [&] {
            file.WriteAllAt(std::span(chunk).first(used * DataRecordSize), record * DataRecordSize);
            // The disk starts on each chunk at once, so the sync at the end waits for less; it
            // reports what failed.
            if (durable)
                ::sync_file_range(file.Descriptor(), static_cast<off_t>(record * DataRecordSize),
                                  static_cast<off_t>(used * DataRecordSize), SYNC_FILE_RANGE_WRITE);
            record += used;
            used = 0;
        };
        for (std::size_t i = part.First; i < part.Last; ++i) {
            const TMACItem& item = macList[i];
            for (const TIPEntry& entry : item.IPs.Entries()) {
                EncodeDataRecord(item.MAC(), entry.IP, entry.Time, RecordAt(std::span<char>(chunk), used++));
                if (used == RecordsPerWrite)
                    flush();
            }
        }
        if (used > 0)
            flush();
        return {};
    } catch (...) {
        return std::current_exception();
    }
}

// Tries the stamped name, then the same with -2, -3 and so on until one is free. An error while
// looking counts as free, so it ends the search instead of throwing.
std::filesystem::path KeepName(const std::filesystem::path& path)
{
    std::string suffix = ".";
    suffix += FileTimeStamp();
    std::filesystem::path name = path.string() + suffix;
    std::error_code unknown;
    for (int n = 2; std::filesystem::exists(name, unknown); ++n)
        name = path.string() + suffix + "-" + std::to_string(n);
    return name;
}

}  // namespace

std::optional<THistoryError> TDataFile::TryReadRecords(TMACList& macList, std::size_t& torn)
{
    try {
        torn = ReadRecords(macList);
        return std::nullopt;
    } catch (const THistoryError& error) {
        return error;
    } catch (const std::bad_alloc&) {
        return THistoryError(std::make_error_code(std::errc::not_enough_memory), "Out of memory");
    } catch (const std::exception& error) {
        return THistoryError(std::make_error_code(std::errc::io_error), error.what());
    }
}

void TDataFile::LoadData(TMACList& macList)
{
    std::size_t torn = 0;
    auto error = TryReadRecords(macList, torn);
    if (!error && torn == 0)
        return;
    // The next save writes whole records only: the bytes left out stay in the kept file.
    if (!error)
        error = THistoryError(IOCode::ReadBeyondEnd,
                              "The last " + std::to_string(torn) + " bytes are no whole record and were left out");
    keepAs_ = KeepName(path_);
    throw THistoryError(error->Code(), std::string(error->what()) + ". The data file \"" + path_.string() +
                                           "\" could not be read whole; it will be kept as \"" + keepAs_->string() +
                                           "\" before the history is next saved");
}

void TDataFile::ReadData(TMACList& macList)
{
    std::size_t torn = 0;
    if (const auto error = TryReadRecords(macList, torn))
        throw THistoryError(error->Code(),
                            std::string(error->what()) + ". The data file \"" + path_.string() + "\" cannot be read");
}

std::size_t TDataFile::ReadRecords(TMACList& macList)
{
    if (::access(path_.c_str(), F_OK) != 0 && errno == ENOENT)
        return 0;
    TPosixFile file(path_, O_RDONLY);
    struct stat status {};
    if (::fstat(file.Descriptor(), &status) != 0)
        throw IOErrorFromErrno(errno);
    const std::size_t torn = static_cast<std::size_t>(status.st_size) % DataRecordSize;
    std::size_t left = static_cast<std::size_t>(status.st_size) / DataRecordSize;
    if (left == 0)
        return torn;

    // The next chunk is read while this one is decoded.
    TReadAhead chunks(file, std::min(left, RecordsPerRead) * DataRecordSize, static_cast<std::size_t>(status.st_size));
    // Every entry is decoded straight into the room the lists will share, in the file's order, so
    // one address's run of records is one piece of it even across chunks.
    TMACList::TBulkAdd bulk(macList, left);
    while (left > 0) {
        const std::size_t records = std::min(left, RecordsPerRead);
        const std::span<const char> chunk = chunks.Next();
        if (chunk.size() < records * DataRecordSize)
            throw IOError(IOCode::ReadBeyondEnd);
        const std::span<const char> bytes = chunk.first(records * DataRecordSize);
        DecodeRecordEntries(bytes, bulk.Room().first(records));
        for (std::size_t run = 0, end = 0; run < records; run = end) {
            const ConstRecordSpan first = RecordAt(bytes, run);
            for (end = run + 1; end < records && SameMACField(RecordAt(bytes, end), first);)
                ++end;
            bulk.Add(DecodeRecordMAC(first), end - run);
        }
        left -= records;
    }
    return torn;
}

// A file that is gone by now needs no keeping; if the link fails for another reason, a rename is
// tried. When both fail, the throw stops the save before it replaces the unread file, and keepAs_
// stays set for the next save to try again.
void TDataFile::KeepUnreadFile()
{
    if (!keepAs_)
        return;
    // A link keeps the old file's bytes under the new name without copying them.
    if (::link(path_.c_str(), keepAs_->c_str()) != 0 && errno != ENOENT &&
        ::rename(path_.c_str(), keepAs_->c_str()) != 0)
        throw IOErrorFromErrno(errno);
    keepAs_.reset();
    // Stays set until a write succeeds, so a retry after a failed write still gets fresh
    // permissions although keepAs_ is empty by then.
    freshMode_ = true;
}

void TDataFile::SaveData(const TMACList& macList)
{
    try {
        KeepUnreadFile();
        WriteRecords(macList, freshMode_ ? TNewFileMode::Fresh : TNewFileMode::AsTheOld);
        freshMode_ = false;
    } catch (const THistoryError& error) {
        throw NamingTheFile(error, path_);
    }
}

void TDataFile::WriteRecords(const TMACList& macList, TNewFileMode mode)
{
    const int replaced = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const auto old = replaced < 0 ? nullptr : std::make_unique<TPosixFile>(replaced);
    const bool durable = sync_ == Sync::Durable;
    ReplaceFile(
        path_,
        [&](TPosixFile& file) {
            // The file replaced lets go of its cached pages meanwhile, rather than all at once when
            // the rename takes its name; it is done before the rename.
            const std::jthread dropper([&old] {
                if (old)
                    ::posix_fadvise(old->Descriptor(), 0, 0, POSIX_FADV_DONTNEED);
            });
            // Each part of the history is encoded by a thread of its own while the others' chunks
            // are written, so the encoding does not wait for the writes, which take their turns.
            const std::size_t count = macList.Count();
            const std::size_t parts = count < ItemsPerWriter ? 1 : WriteThreads;
            std::vector<TWritePart> shares(parts);
            std::uint64_t records = 0;
            for (std::size_t part = 0, i = 0; part < parts; ++part) {
                shares[part].First = i;
                shares[part].Record = records;
                const std::size_t last = count * (part + 1) / parts;
                for (; i < last; ++i)
                    records += macList[i].IPs.Entries().size();
                shares[part].Last = last;
            }
            std::vector<std::exception_ptr> errors(parts);
            {
                std::vector<std::jthread> writers;
                for (std::size_t part = 1; part < parts; ++part)
                    writers.emplace_back([&, part] { errors[part] = WritePart(macList, shares[part], file, durable); });
                errors[0] = WritePart(macList, shares[0], file, durable);
            }
            for (const std::exception_ptr& error : errors)
                if (error)
                    std::rethrow_exception(error);
        },
        durable, mode);
}

}  // namespace brellion
