#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "devicename.h"
#include "workingfolder.h"

namespace brellion {

// A line of an import that cannot be taken, and why.
struct TImportProblem {
    std::size_t Line = 0;
    std::string Reason;

    bool operator==(const TImportProblem&) const = default;
    // "line N: reason"
    std::string Text() const;
};

// The names, notes and known flags of devices by hardware address, which need not be in the
// history. Addresses match without regard to letter case or separator ('-' or ':'). The device store
// keeps them; older versions kept them in a CSV file of their own with the header "mac,name,known,note"
// and one row per address, which Load reads once to move them there.
class TDeviceNames final {
public:
    explicit TDeviceNames(std::filesystem::path path = DeviceNamesFileName) : path_(std::move(path)) {}

    // Replaces the names with the file's; a missing or empty file holds none. A damaged file is
    // moved aside to a dated name next to it, never overwriting another, and raises the error
    // naming both, leaving no names; a file that cannot be read raises its I/O error and stays.
    void Load();

    const TDeviceName* Find(std::string_view mac) const;
    const TDeviceName* Find(std::uint64_t mac) const;
    // The hook for notices: a known device is no news.
    bool IsKnown(std::string_view mac) const;

    // Sets the device's entry, or clears it when the entry is empty; raises for an address that is
    // none and for a name or note that cannot be kept.
    void Set(std::string_view mac, TDeviceName device);
    // The same for an entry the user gives now, whose name must hold no control character.
    void SetGiven(std::string_view mac, TDeviceName device);
    // Sets the entry as the device store keeps it, which was checked when it was saved; an empty
    // entry clears it.
    void SetStored(std::uint64_t mac, TDeviceName device);
    // False when there was no entry.
    bool Clear(std::string_view mac);

    // Every entry with its address (the 48 bits ParseMAC gives; FormatMAC writes them), in address order.
    std::vector<std::pair<std::uint64_t, const TDeviceName*>> Devices() const;
    std::size_t Count() const { return devices_.size(); }
    const std::filesystem::path& Path() const { return path_; }

    // Takes a CSV with a header row naming at least the columns mac and name, with known and note
    // optional, in any order, letter case aside; other columns are passed over. Either every row is
    // taken and the problems are empty, or nothing changes and every bad line is among them. A row
    // replaces its address's name, and its note and known flag when the file has those columns.
    std::vector<TImportProblem> Import(std::string_view csv);
    // The same for a file; raises the I/O error, naming the file, when it cannot be read.
    std::vector<TImportProblem> ImportFile(const std::filesystem::path& path);

private:
    std::filesystem::path path_;
    // Hashed, since an export looks up every address of the history.
    std::unordered_map<std::uint64_t, TDeviceName> devices_;
};

}  // namespace brellion
