#include "listingwriter.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

#include "seenfile.h"

namespace brellion::listen {

TListingWriter::TListingWriter() : ended_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TListingWriter::~TListingWriter()
{
    if (thread_.joinable())
        thread_.join();
    if (ended_ >= 0)
        ::close(ended_);
}

void TListingWriter::Start(std::vector<TSighting> rows, std::map<int, TInterface> interfaces)
{
    thread_ = std::thread([this, rows = std::move(rows), interfaces = std::move(interfaces)] {
        error_ = ReplaceSeenFile([&](int fd) {
            return RenderListing(
                rows, [&](int index) { return interfaces.at(index); },
                [fd](std::string_view text) { return WriteAll(fd, text); });
        });
        const std::uint64_t one = 1;
        // The descriptor counts up to far more than one write a second could bring.
        [[maybe_unused]] const ssize_t written = ::write(ended_, &one, sizeof one);
    });
}

std::optional<int> TListingWriter::Take()
{
    std::uint64_t count = 0;
    if (!thread_.joinable() || ::read(ended_, &count, sizeof count) != sizeof count)
        return std::nullopt;
    thread_.join();
    return error_;
}

}  // namespace brellion::listen
