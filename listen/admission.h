#pragma once

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>

#include "protocol.h"

namespace brellion::listen {

using TClock = std::chrono::steady_clock;

// How many new devices a table takes: at most MaxPairs pairs, and hardware addresses it has not
// seen through a token bucket, so that a network's first minutes pass whole while a flood of
// forged senders, however long, adds a bounded number. A sender heard again within the probation
// time comes in past the bucket while the cap allows: a real device repeats itself (its
// announcements come in pairs, its requests every few minutes), a forged one-frame sender does not.
// Once a sender had to be turned away, and until none has been for FloodQuiet, one heard once waits.
// Header only, so that the listener and the program's kernel rows take one rule.
struct TAdmission {
    std::size_t MaxPairs = DefaultMaxPairs;
    double Burst = 1024;
    double PerSecond = 2;
    std::chrono::seconds Probation{60};
    std::chrono::seconds FloodQuiet{10};
};

// A hash of an address and a hardware address, spread so that neighbouring addresses land apart.
inline std::size_t HashAddresses(std::span<const std::uint8_t> ip, const THardwareAddress& mac)
{
    std::uint64_t value = 0;
    for (const std::uint8_t octet : ip)
        value = (value << 8 | octet) ^ (value >> 56);
    for (const std::uint8_t octet : mac)
        value = (value << 8 | octet) ^ (value >> 56);
    // A multiplicative mix, so that neighbouring addresses spread over the buckets.
    value *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(value ^ (value >> 32));
}

// The admission of new senders to one table, and the count of those it turned away.
class TAdmissionGate final {
public:
    explicit TAdmissionGate(TAdmission admission) : admission_(admission), tokens_(admission.Burst) {}

    // Whether a hardware address the table does not hold may come in while it holds listed pairs;
    // a refusal is counted.
    bool Admit(const THardwareAddress& mac, std::size_t listed, TClock::time_point now)
    {
        // One frame asked about by several tables (a DHCP request names its sender, tells what it is
        // and sights its pair) is one sender heard once: the first answer stands for the others.
        if (last_ && last_->Frame == frame_ && last_->MAC == mac)
            return last_->Admitted && listed < admission_.MaxPairs;
        // Heard before or not, the sender is noted, so that its next frame counts as heard again.
        const bool admitted = Decide(HeardBefore(mac, now), listed, now);
        if (frame_ != 0)
            last_ = TLastAnswer{mac, frame_, admitted};
        return admitted;
    }
    // The tables' questions from here on are of the next frame, until the next call; without a
    // call, each question is a frame of its own.
    void NextFrame() { ++frame_; }
    // The same for a sender whose repeating its caller judged itself.
    bool Decide(bool heardAgain, std::size_t listed, TClock::time_point now)
    {
        Refill(now);
        const bool flood = lastIgnored_ && now - *lastIgnored_ < admission_.FloodQuiet;
        if (listed < admission_.MaxPairs && heardAgain)
            return true;
        if (listed < admission_.MaxPairs && tokens_ >= 1 && !flood) {
            tokens_ -= 1;
            return true;
        }
        ++ignored_;
        lastIgnored_ = now;
        return false;
    }
    // A new device another gate let in draws on this bucket all the same; past its end, as a flood.
    void Spend(TClock::time_point now)
    {
        Refill(now);
        if (tokens_ < 1)
            lastIgnored_ = now;
        tokens_ = std::max(0.0, tokens_ - 1);
    }
    // The new senders turned away so far.
    std::uint64_t Ignored() const { return ignored_; }
    const TAdmission& Figures() const { return admission_; }

private:
    void Refill(TClock::time_point now)
    {
        if (lastRefill_)
            tokens_ = std::min(admission_.Burst, tokens_ + std::chrono::duration<double>(now - *lastRefill_).count() *
                                                               admission_.PerSecond);
        lastRefill_ = now;
    }
    bool HeardBefore(const THardwareAddress& mac, TClock::time_point now)
    {
        constexpr std::size_t Ways = 4;
        // A set for every pair the cap allows, so that the room grows with the cap and no further,
        // and a real sender is pushed out only by some times the cap of forged ones heard after it.
        const std::size_t sets = std::max<std::size_t>(256, std::bit_ceil(admission_.MaxPairs));
        // Zeroed by the kernel, so that a large cap's pages are resident only once senders fill them.
        if (!heardOnce_)
            heardOnce_.reset(static_cast<std::uint64_t*>(std::calloc(sets * Ways, sizeof(std::uint64_t))));
        if (!heardOnce_)
            return false;
        std::uint64_t address = 0;
        for (const std::uint8_t octet : mac)
            address = address << 8 | octet;
        const auto second = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
        const auto age = [second](std::uint64_t slot) { return slot == 0 ? 0x10000 : (second - slot) & 0xFFFF; };
        // A few ways a set, so that two senders of one hash do not keep pushing each other out.
        const std::span set(heardOnce_.get() + (HashAddresses({}, mac) & (sets - 1)) * Ways, Ways);
        std::uint64_t* oldest = set.data();
        for (std::uint64_t& slot : set) {
            if (slot != 0 && slot >> 16 == address) {
                const bool again = age(slot) <= static_cast<std::uint64_t>(admission_.Probation.count());
                slot = again ? 0 : address << 16 | (second & 0xFFFF);
                return again;
            }
            if (age(slot) > age(*oldest))
                oldest = &slot;
        }
        *oldest = address << 16 | (second & 0xFFFF);
        return false;
    }

    struct TLastAnswer {
        THardwareAddress MAC{};
        std::uint64_t Frame = 0;
        bool Admitted = false;
    };

    TAdmission admission_;
    double tokens_;
    std::uint64_t frame_ = 0;
    std::optional<TLastAnswer> last_;
    std::optional<TClock::time_point> lastRefill_;
    std::uint64_t ignored_ = 0;
    std::optional<TClock::time_point> lastIgnored_;
    // Senders heard once: an address and the second it was heard, in a set chosen by its hash, the
    // one heard longest ago giving way, so that a flood costs a fixed room whatever it sends.
    struct TFree {
        void operator()(std::uint64_t* table) const { std::free(table); }
    };
    std::unique_ptr<std::uint64_t[], TFree> heardOnce_;
};

}  // namespace brellion::listen
