#include "readahead.h"

#include <sched.h>
#include <system_error>

namespace brellion {
namespace {

// A second thread pays only where it can run beside this one; on one processor it only switches.
bool SpareProcessor()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 1;
}

}  // namespace

TReadAhead::TReadAhead(TPosixFile& file, std::size_t chunkBytes, std::size_t fileBytes)
    : file_(file),
      chunkBytes_(chunkBytes),
      ahead_(fileBytes > chunkBytes && SpareProcessor()),
      buffers_(std::make_unique_for_overwrite<char[]>((ahead_ ? 2 : 1) * chunkBytes))
{
    if (!ahead_)
        return;
    try {
        reader_ = std::jthread([this](std::stop_token stop) { ReadAhead(stop); });
    } catch (const std::system_error&) {
        // No thread to be had: Next() reads for itself.
    }
}

void TReadAhead::ReadAhead(std::stop_token stop)
{
    for (int slot = 0;; slot ^= 1) {
        {
            std::unique_lock lock(mutex_);
            if (!changed_.wait(lock, stop, [&] { return !slots_[slot].Full; }))
                return;
        }
        TSlot read;
        try {
            read.Size = file_.Read({Buffer(slot), chunkBytes_});
        } catch (...) {
            read.Error = std::current_exception();
        }
        read.Full = true;
        const bool last = read.Error || read.Size < chunkBytes_;
        {
            std::lock_guard lock(mutex_);
            slots_[slot] = read;
            finished_ = last;
        }
        changed_.notify_all();
        if (last)
            return;
    }
}

std::span<const char> TReadAhead::Next()
{
    if (!reader_.joinable())
        return {Buffer(0), file_.Read({Buffer(0), chunkBytes_})};
    TSlot slot;
    {
        std::unique_lock lock(mutex_);
        // The chunk handed out last is done with, so its buffer may be read into again.
        if (handedOut_) {
            slots_[next_ ^ 1].Full = false;
            changed_.notify_all();
        }
        changed_.wait(lock, [&] { return slots_[next_].Full || finished_; });
        if (!slots_[next_].Full)
            return {};
        slot = slots_[next_];
        handedOut_ = true;
    }
    if (slot.Error)
        std::rethrow_exception(slot.Error);
    const std::span<const char> chunk(Buffer(next_), slot.Size);
    next_ ^= 1;
    return chunk;
}

}  // namespace brellion
