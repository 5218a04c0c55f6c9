/*
 * Decides whether a new sender may enter a table, by a token bucket and a memory of senders heard
 * lately. Admit refills the bucket, asks HeardBefore, then spends a token or counts a refusal.
 * Each refusal restarts the FloodQuiet span in which only repeated senders pass.
 */
#include "admission.h"

#include <algorithm>

namespace brellion::listen {

std::size_t HashAddresses(std::span<const std::uint8_t> ip, const THardwareAddress& mac)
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

bool TAdmissionGate::HeardBefore(const THardwareAddress& mac, TClock::time_point now)
{
    constexpr std::size_t Slots = std::size_t(1) << 18;
    // The slots, 2 MiB in all, are allocated at the first sender and never grow; a colliding
    // sender overwrites the one before.
    if (heardOnce_.empty())
        heardOnce_.resize(Slots);
    std::uint64_t address = 0;
    for (const std::uint8_t octet : mac)
        address = address << 8 | octet;
    const auto second =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
    std::uint64_t& slot = heardOnce_[HashAddresses({}, mac) & (Slots - 1)];
    // A slot holds the address above 16 bits of seconds. The masked difference survives their
    // wrap: noted at 65530 and heard at 65540, it gives 10.
    const bool again =
        slot >> 16 == address && ((second - slot) & 0xFFFF) <= static_cast<std::uint64_t>(admission_.Probation.count());
    slot = again ? 0 : address << 16 | (second & 0xFFFF);
    return again;
}

bool TAdmissionGate::Admit(const THardwareAddress& mac, std::size_t listed, TClock::time_point now)
{
    // At 2 tokens a second, 3 seconds add 6, never beyond Burst.
    if (lastRefill_)
        tokens_ = std::min(admission_.Burst,
                           tokens_ + std::chrono::duration<double>(now - *lastRefill_).count() * admission_.PerSecond);
    lastRefill_ = now;
    const bool flood = lastIgnored_ && now - *lastIgnored_ < admission_.FloodQuiet;
    // Heard before or not, the sender is noted, so that its next frame counts in a flood.
    const bool again = HeardBefore(mac, now);
    if (listed < admission_.MaxPairs && tokens_ >= 1 && (!flood || again)) {
        tokens_ -= 1;
        return true;
    }
    ++ignored_;
    lastIgnored_ = now;
    return false;
}

}  // namespace brellion::listen
