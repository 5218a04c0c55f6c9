#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "posixfile.h"

namespace brellion {

// Reads a file chunk by chunk, one chunk ahead on a thread of its own, so that reading the next
// chunk overlaps the work on this one. A file of one chunk, or one read on a single processor or
// without a thread to be had, is read when asked.
class TReadAhead final {
public:
    TReadAhead(TPosixFile& file, std::size_t chunkBytes, std::size_t fileBytes);
    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    // The next chunk, valid until the next call: chunkBytes, fewer only at the end of the file,
    // none past it. A failed read throws here.
    std::span<const char> Next();

private:
    struct TSlot {
        std::size_t Size = 0;
        bool Full = false;
        std::exception_ptr Error;
    };

    char* Buffer(int slot) const { return buffers_.get() + slot * chunkBytes_; }
    void ReadAhead(std::stop_token stop);

    TPosixFile& file_;
    const std::size_t chunkBytes_;
    const bool ahead_;
    const std::unique_ptr<char[]> buffers_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    TSlot slots_[2];
    int next_ = 0;
    bool handedOut_ = false;
    bool finished_ = false;  // the thread read to the end or failed
    // Last, so that it stops and is joined before the rest goes.
    std::jthread reader_;
};

}  // namespace brellion
