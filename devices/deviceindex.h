#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brellion {

// Positions in a list of devices by their 48-bit address: open addressing in one array of 8-byte
// slots, never more than half full, each with a tag of the address's hash, so that a lookup looks
// at one slot and the device it names, where a node-based map looks at a bucket and a node first.
class TDeviceIndex final {
public:
    static constexpr std::uint32_t Missing = UINT32_MAX;

    void Clear();
    // Room for this many devices without growing.
    void Reserve(std::size_t count);
    // The position of mac, or Missing; macAt(position) is the address at a position.
    template <class MACAt>
    std::uint32_t Find(std::uint64_t mac, MACAt&& macAt) const
    {
        if (slots_.empty())
            return Missing;
        const std::uint32_t tag = Tag(mac);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = Home(tag);; i = (i + 1) & mask) {
            const TSlot& slot = slots_[i];
            if (slot.Number == 0)
                return Missing;
            if (slot.Tag == tag && macAt(slot.Number - 1) == mac)
                return slot.Number - 1;
        }
    }
    // Adds an address that is not in yet.
    void Add(std::uint64_t mac, std::uint32_t position);

private:
    struct TSlot {
        std::uint32_t Tag = 0;
        std::uint32_t Number = 0;  // position + 1; 0 for a free slot
    };

    static std::uint32_t Tag(std::uint64_t mac)
    {
        // The makers' part of an address is shared by many devices, so every bit is mixed in.
        mac ^= mac >> 33;
        mac *= 0xff51afd7ed558ccdull;
        mac ^= mac >> 33;
        mac *= 0xc4ceb9fe1a85ec53ull;
        mac ^= mac >> 33;
        return static_cast<std::uint32_t>(mac >> 32);
    }
    std::size_t Home(std::uint32_t tag) const { return tag >> (32 - bits_); }
    void Place(TSlot slot);
    void Grow(std::size_t count);

    std::vector<TSlot> slots_;
    std::size_t count_ = 0;
    int bits_ = 0;
};

}  // namespace brellion
