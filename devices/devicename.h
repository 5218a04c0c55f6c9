#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brellion {

inline constexpr std::size_t MaxNameCharacters = 64;

// What the user tells about one device: what to call it, a note of any length, and whether it
// belongs on this network.
struct TDeviceName {
    std::string Name;
    std::string Note;
    bool Known = false;

    bool operator==(const TDeviceName&) const = default;
    bool Empty() const { return Name.empty() && Note.empty() && !Known; }
};

// The number of characters of a UTF-8 text; empty when it is not valid UTF-8.
std::optional<std::size_t> UTF8Characters(std::string_view text);

// Why the name or the note cannot be kept, or empty when they can.
std::string DeviceNameProblem(const TDeviceName& device);

// The same for a name the user gives now, which must hold no control character (C0, DEL or C1):
// it would move a terminal's cursor or split an exported line. Older names files may hold them
// and still load.
std::string GivenNameProblem(const TDeviceName& device);

// The text with each control character written as \xNN (C0 and DEL) or \uNNNN (C1), so that
// printing it cannot drive a terminal.
std::string EscapedControls(std::string_view text);

}  // namespace brellion
