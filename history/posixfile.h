#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace brellion {

// An open file descriptor, closed when it goes; every failure raises the I/O error for its errno.
class TPosixFile final {
public:
    TPosixFile(const std::filesystem::path& path, int flags, int mode = 0);
    explicit TPosixFile(int fd) : fd_(fd) {}
    TPosixFile(const TPosixFile&) = delete;
    TPosixFile& operator=(const TPosixFile&) = delete;
    ~TPosixFile();

    int Descriptor() const { return fd_; }

    // Up to buffer.size() bytes; fewer only at the end of the file, 0 there.
    std::size_t Read(std::span<char> buffer);
    void WriteAll(std::span<const char> bytes);
    // The same at an offset, leaving the file's position alone, so several threads may write at once.
    void WriteAllAt(std::span<const char> bytes, std::uint64_t offset);
    void Sync();
    // Closes now, so that a failing close is reported rather than lost in the destructor.
    void Close();

private:
    int fd_ = -1;
};

// The whole file's bytes; raises the I/O error when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace brellion
