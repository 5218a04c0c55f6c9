#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace brellion::listen {

// A domain name read out of a message, compression undone, kept as its labels.
class TDnsName final {
public:
    // The most bytes of a name on the wire, length bytes and the closing zero included.
    static constexpr std::size_t MaxWireSize = 255;
    // The most labels and pointers followed in one name.
    static constexpr std::size_t MaxSteps = 128;

    std::size_t LabelCount() const { return count_; }
    std::string_view Label(std::size_t index) const;
    // Whether the last label is the given one, ignoring ASCII case.
    bool EndsWith(std::string_view label) const;
    // Whether label index equals the text, ignoring ASCII case.
    bool LabelIs(std::size_t index, std::string_view text) const;

    // Appends a label; false when the name would grow past the wire limit.
    bool Add(std::span<const std::uint8_t> label);

    bool operator==(const TDnsName& other) const;

private:
    std::array<char, MaxWireSize> text_{};
    std::array<std::uint8_t, MaxWireSize / 2> starts_{};
    std::array<std::uint8_t, MaxWireSize / 2> lengths_{};
    std::size_t count_ = 0;
    // Length bytes and label bytes taken so far, with room kept for the closing zero.
    std::size_t wireSize_ = 1;
    std::size_t used_ = 0;
};

// Reads the name at offset in the message; next is set to the offset just past the name where it
// stands (after its first pointer, if any). Nothing for a name that runs past the message, uses a
// reserved label type, grows past 255 bytes or 128 steps, or holds a pointer that does not point
// before the bytes it was reached from: pointers only ever go back, so no loop can form.
std::optional<TDnsName> ReadDnsName(std::span<const std::uint8_t> message, std::size_t offset, std::size_t& next);

}  // namespace brellion::listen
