#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brellion {

// The one word for a locally administered address, as the window shows it too.
inline constexpr std::string_view LocalAddressText = "private address";

// Debian's ieee-data keeps updated listings in the first folder and the packaged ones in the second.
inline const std::vector<std::filesystem::path> IEEEDataFolders{"/var/lib/ieee-data", "/usr/share/ieee-data"};
// The 24-bit, 28-bit and 36-bit registries, and the older 36-bit one.
inline constexpr std::array<std::string_view, 4> IEEEDataFiles{"oui.csv", "mam.csv", "oui36.csv", "iab.csv"};

// The organisations the IEEE registered hardware-address prefixes to, read from its CSV listings
// ("Registry,Assignment,Organization Name,Organization Address"). An assignment of 6, 7 or 9 hex
// digits is a 24-, 28- or 36-bit prefix, whichever file it comes from. Names are the listing's
// UTF-8 text with each run of white space, line breaks included, made one blank.
class TMakerTable final {
public:
    // Each of the files, from the first folder where it can be read; empty when there are none.
    // Never raises: the names are a nicety that must not stop the program.
    static TMakerTable Load(const std::vector<std::filesystem::path>& folders = IEEEDataFolders);

    // Adds a listing's rows; raises the I/O error when it cannot be read. Rows whose assignment is
    // no prefix (the heading among them) or whose name is empty are passed over. Where a prefix is
    // listed twice the name read first stays.
    void AddFile(const std::filesystem::path& file);

    // The name for an address such as "00-11-22-33-44-55" or "00:11:22:33:44:55", in any case:
    // what a virtual machine's or container's prefix stands for, LocalAddressText for another locally
    // administered one, else the name of its longest listed prefix.
    // Empty for an unlisted prefix or a text that is no address.
    std::string Lookup(std::string_view mac) const;

    // The number of prefixes listed.
    std::size_t Size() const;

private:
    struct TPrefix {
        std::uint64_t Bits = 0;
        std::uint32_t NameOffset = 0;
        std::uint32_t NameLength = 0;
    };

    void Add(std::size_t table, std::uint64_t bits, std::string_view name);

    // Sorted by prefix, longest prefixes first: 36, 28 then 24 bits.
    std::array<std::vector<TPrefix>, 3> tables_;
    std::string names_;
};

}  // namespace brellion
