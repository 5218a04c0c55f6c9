#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

#include "testkit.h"

namespace brellion {

// A broken promise aborts, so that the fuzzer keeps the input that showed it.
inline void Require(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

// A folder for the files of one fuzzing run, in memory where possible since every save syncs.
inline std::filesystem::path FuzzFolderBase()
{
    return ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path();
}

// A file in memory, opened by path as the program opens the file it stands for.
class TMemoryFile final {
public:
    explicit TMemoryFile(const char* name) : fd_(::memfd_create(name, 0)), path_("/proc/self/fd/" + std::to_string(fd_))
    {
        Require(fd_ >= 0, "memfd_create works");
    }
    ~TMemoryFile() { ::close(fd_); }
    TMemoryFile(const TMemoryFile&) = delete;
    TMemoryFile& operator=(const TMemoryFile&) = delete;

    const std::filesystem::path& Write(std::string_view bytes)
    {
        Require(::ftruncate(fd_, 0) == 0, "the file can be emptied");
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            Require(n > 0, "the file can be written");
            done += static_cast<std::size_t>(n);
        }
        return path_;
    }

private:
    int fd_;
    std::filesystem::path path_;
};

}  // namespace brellion
