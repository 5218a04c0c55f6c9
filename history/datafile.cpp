#include "datafile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "datarecord.h"
#include "datetime.h"
#include "historyerror.h"
#include "posixfile.h"

namespace brellion {
namespace {

constexpr std::size_t RecordsPerChunk = 4096;

std::filesystem::path KeepName(const std::filesystem::path& path)
{
    const auto now = DecodeDateTime(Now()).value_or(DateTimeParts{});
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%04d%02d%02d-%02d%02d%02d", now.Year, now.Month, now.Day,
                  now.Hour, now.Minute, now.Second);
    std::filesystem::path name = path.string() + suffix;
    std::error_code unknown;
    for (int n = 2; std::filesystem::exists(name, unknown); ++n)
        name = path.string() + suffix + "-" + std::to_string(n);
    return name;
}

std::filesystem::path FolderOf(const std::filesystem::path& path)
{
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

void SyncFolder(const std::filesystem::path& folder)
{
    TPosixFile(folder, O_RDONLY | O_DIRECTORY).Sync();
}

}  // namespace

void TDataFile::LoadData(TMACList& macList)
{
    try {
        ReadRecords(macList);
    } catch (const THistoryError& error) {
        keepAs_ = KeepName(path_);
        throw THistoryError(error.Code(), std::string(error.what()) + ". The data file \"" +
                                              path_.string() + "\" could not be read whole; it will be kept as \"" +
                                              keepAs_->string() + "\" before the history is next saved");
    }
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

    std::vector<char> chunk(RecordsPerChunk * DataRecordSize);
    TMACItem* current = nullptr;
    while (left > 0) {
        const std::size_t records = std::min(left, RecordsPerChunk);
        const std::size_t wanted = records * DataRecordSize;
        if (file.Read({chunk.data(), wanted}) != wanted)
            throw IOError(IOCode::ReadBeyondEnd);
        for (std::size_t r = 0; r < records; ++r) {
            const TDataRecord record = DecodeDataRecord(chunk.data() + r * DataRecordSize);
            const TIPEntry entry{record.IP, record.Time};
            if (current != nullptr && current->MAC == record.MAC) {
                current->IPs.AddEntry(entry);
                continue;
            }
            if (current != nullptr)
                current->IPs.ShrinkToFit();
            current = &macList.Add(record.MAC.View(), entry);
        }
        left -= records;
    }
    if (current != nullptr)
        current->IPs.ShrinkToFit();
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
    KeepUnreadFile();
    const std::filesystem::path folder = FolderOf(path_);
    std::string temporary = (folder / ("." + path_.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throw IOErrorFromErrno(errno);
    try {
        TPosixFile file(fd);
        std::vector<char> chunk;
        chunk.reserve(RecordsPerChunk * DataRecordSize);
        for (std::size_t i = 0; i < macList.Count(); ++i) {
            const TMACItem& item = macList[i];
            for (const TIPEntry& entry : item.IPs.Entries()) {
                const auto bytes = EncodeDataRecord({item.MAC, entry.IP, entry.Time});
                chunk.insert(chunk.end(), bytes.begin(), bytes.end());
                if (chunk.size() == chunk.capacity()) {
                    file.WriteAll(chunk);
                    chunk.clear();
                }
            }
        }
        file.WriteAll(chunk);
        file.Sync();
        file.Close();
        if (::rename(temporary.c_str(), path_.c_str()) != 0)
            throw IOErrorFromErrno(errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    SyncFolder(folder);
}

}  // namespace brellion
