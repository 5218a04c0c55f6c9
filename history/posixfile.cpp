#include "posixfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "historyerror.h"

namespace brellion {

TPosixFile::TPosixFile(const std::filesystem::path& path, int flags, int mode)
    : fd_(::open(path.c_str(), flags | O_CLOEXEC, mode))
{
    if (fd_ < 0)
        throw IOErrorFromErrno(errno);
    struct stat status {};
    // A folder opens for reading on Linux; refuse it here as the reads would.
    if ((flags & O_DIRECTORY) == 0 && ::fstat(fd_, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(fd_);
        // A constructor that throws gets no destructor call, hence the close by hand just before.
        throw IOErrorFromErrno(EISDIR);
    }
}

TPosixFile::~TPosixFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::size_t TPosixFile::Read(std::span<char> buffer)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::read(fd_, buffer.data() + done, buffer.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw IOErrorFromErrno(errno);
        // Only a zero read ends the loop early; a short one, as from a pipe, is continued.
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void TPosixFile::WriteAll(std::span<const char> bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw IOErrorFromErrno(errno);
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
}

void TPosixFile::WriteAllAt(std::span<const char> bytes, std::uint64_t offset)
{
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw IOErrorFromErrno(errno);
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
}

void TPosixFile::Sync()
{
    if (::fsync(fd_) != 0)
        throw IOErrorFromErrno(errno);
}

void TPosixFile::Close()
{
    const int fd = fd_;
    // Cleared before closing, so that the destructor cannot close the number again, even when this
    // throws. Linux has released the descriptor even on EINTR, so there is no retry.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
        throw IOErrorFromErrno(errno);
}

std::string ReadWholeFile(const std::filesystem::path& path)
{
    TPosixFile input(path, O_RDONLY);
    struct stat status {};
    // Some files, such as those in /proc, report size 0 yet have content; they start with the 64
    // KiB buffer.
    const bool sized = ::fstat(input.Descriptor(), &status) == 0 && status.st_size > 0;
    // One byte more than the size, so that a single read meets the end.
    std::string text(sized ? static_cast<std::size_t>(status.st_size) + 1 : 64 * 1024, '\0');
    std::size_t used = 0;
    while (true) {
        used += input.Read({text.data() + used, text.size() - used});
        // A 100-byte file gets 101 bytes of room and ends here at once; had it grown to fill them,
        // the buffer doubles to 202 and reading goes on.
        if (used < text.size())
            break;
        text.resize(text.size() * 2);
    }
    text.resize(used);
    return text;
}

}  // namespace brellion
