#pragma once

#include <cstddef>
#include <optional>

#include "admission.h"

namespace brellion::listen {

// A receive ring's blocks and the frame slots in each: slots never straddle a block.
struct TRingShape {
    std::size_t Blocks = 0;
    std::size_t SlotsPerBlock = 0;

    std::size_t Slots() const { return Blocks * SlotsPerBlock; }
    bool operator==(const TRingShape&) const = default;
};

inline constexpr std::size_t RingBlockSize = 16 * 1024;

// The shape of a ring of at most that many bytes (at least one block) with slots of slotBytes.
TRingShape ShapeRing(std::size_t bytes, std::size_t slotBytes);

// When a receive ring should grow: the frames taken over RateWindow give the rate heard, and a
// ring that would not hold a second of it grows to the next power of two of bytes that holds a
// second and a quarter, at most its ceiling. It never shrinks: a segment that was that busy once
// may be again. Each growth needs a spare socket, so the last one goes straight to the ceiling.
class TRingSize final {
public:
    TRingSize(std::size_t slotBytes, std::size_t bytes, std::size_t ceiling, std::size_t growths);

    // The frames just taken from the ring; the bytes it should grow to now, if it should.
    std::optional<std::size_t> Note(std::size_t frames, TClock::time_point now);
    // The ring has grown to that many bytes, or could not (growth stops then).
    void Grown(std::size_t bytes);
    void Refused() { growths_ = 0; }
    std::size_t Bytes() const { return bytes_; }
    // Whether it may still grow; when not, its spare sockets can go.
    bool CanGrow() const { return growths_ > 0 && bytes_ < ceiling_; }

    static constexpr auto RateWindow = std::chrono::milliseconds(100);

private:
    std::size_t slotBytes_;
    std::size_t bytes_;
    std::size_t ceiling_;
    std::size_t growths_;
    std::optional<TClock::time_point> start_;
    std::optional<TClock::time_point> last_;
    std::size_t counted_ = 0;
};

}  // namespace brellion::listen
