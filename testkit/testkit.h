#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "datafile.h"
#include "maclist.h"

namespace brellion {

// A fresh folder, removed with everything in it; under the system's temporary folder unless a
// base is given.
class TTempFolder final {
public:
    explicit TTempFolder(const std::filesystem::path& base = std::filesystem::temp_directory_path())
    {
        std::string pattern = (base / "brellion-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::filesystem::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
        path_ = pattern;
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    ~TTempFolder()
    {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A listing row with the IP in columns 3-17 and the address in columns 25-41, without its line end.
inline std::string ListingRow(const std::string& ip, const std::string& mac)
{
    std::string row = "  " + ip;
    row.resize(24, ' ');
    return row + mac + "     dynamic";
}

inline std::size_t EntryCount(const TMACList& macList)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < macList.Count(); ++i)
        count += macList[i].IPs.Count();
    return count;
}

// Addresses numbered from 10000 after the prefix, each with entriesEach IPs one day apart from
// firstTime on.
inline void FillHistory(TMACList& macList, const std::string& prefix, int addresses, int entriesEach, double firstTime)
{
    for (int a = 0; a < addresses; ++a) {
        auto& item = macList.Add(prefix + std::to_string(10000 + a), {IPText("10.0.0.1"), firstTime + a});
        for (int e = 1; e < entriesEach; ++e)
            item.IPs.AddIP("10.1." + std::to_string(e % 256) + "." + std::to_string(a % 256), firstTime + a + e);
    }
}

// One entry of a history a test writes, the IP as stored (the capture pads it to 15 characters).
struct THistoryEntry {
    std::string MAC;
    std::string IP;
    double Time = 0;
};

// Writes the entries as the folder's history file, an address's entries in the order given.
inline void SaveHistory(const std::vector<THistoryEntry>& entries)
{
    TMACList history;
    for (const auto& [mac, ip, time] : entries) {
        if (auto* item = history.Find(mac))
            item->IPs.AddIP(ip, time);
        else
            history.Add(mac, {IPText(ip), time});
    }
    TDataFile().SaveData(history);
}

}  // namespace brellion
