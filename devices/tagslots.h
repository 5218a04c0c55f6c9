#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brellion {

// Numbers by key in open addressing: one array of 8-byte slots, never more than half full, each
// with a tag of its key's hash and the number, so that a lookup looks at one slot and the record
// it names, where a node-based map looks at a bucket and a node first. The indexes give the tags
// and compare the keys.
class TTagSlots {
public:
    static constexpr std::uint32_t Missing = UINT32_MAX;

    void Clear();
    // Room for this many numbers without growing.
    void Reserve(std::size_t count);
    std::size_t Count() const { return count_; }

protected:
    static constexpr std::size_t NoSlot = SIZE_MAX;

    struct TSlot {
        std::uint32_t Tag = 0;
        std::uint32_t Number = 0;  // number + 1; 0 for a free slot
    };

    // The slot whose tag is this and whose number isKey takes, or NoSlot.
    template <class IsKey>
    std::size_t SlotOf(std::uint32_t tag, IsKey&& isKey) const
    {
        if (slots_.empty())
            return NoSlot;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = Home(tag);; i = (i + 1) & mask) {
            const TSlot& slot = slots_[i];
            if (slot.Number == 0)
                return NoSlot;
            if (slot.Tag == tag && isKey(slot.Number - 1))
                return i;
        }
    }
    template <class IsKey>
    std::uint32_t Number(std::uint32_t tag, IsKey&& isKey) const
    {
        const std::size_t at = SlotOf(tag, isKey);
        return at == NoSlot ? Missing : slots_[at].Number - 1;
    }
    // Adds a key that is not in yet.
    void Add(std::uint32_t tag, std::uint32_t number);
    // Empties the slot and moves back the slots after it that could not sit in their home.
    void Free(std::size_t at);

    // The makers' part of an address, and an IPv6 prefix, are shared by many keys, so every bit is mixed in.
    static std::uint32_t Mixed(std::uint64_t key)
    {
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdull;
        key ^= key >> 33;
        key *= 0xc4ceb9fe1a85ec53ull;
        key ^= key >> 33;
        return static_cast<std::uint32_t>(key >> 32);
    }

    std::vector<TSlot> slots_;

private:
    std::size_t Home(std::uint32_t tag) const { return tag >> (32 - bits_); }
    void Place(TSlot slot);
    void Grow(std::size_t count);

    std::size_t count_ = 0;
    int bits_ = 0;
};

}  // namespace brellion
