#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "iplist.h"

namespace brellion {

// One hardware address of the history with its IP list. Items never move in memory, so the
// window's rows can point at them while the list is sorted or grows.
struct TMACItem {
    MACText MAC;
    TIPList IPs;
    std::size_t Position = 0;
};

// The order of the history: 1 when a sorts after b (a is the older last change), -1 before, 0 equal.
// NaN, which only a damaged data file holds, counts as older than any time, so the order stays strict.
int CompareLastChange(double a, double b);

// The whole history: addresses in order, appended at the end, looked up without regard to case.
class TMACList final {
public:
    TMACList() = default;
    TMACList(const TMACList&) = delete;
    TMACList& operator=(const TMACList&) = delete;

    std::size_t Count() const { return items_.size(); }
    const TMACItem& operator[](std::size_t index) const { return *items_[index]; }
    TMACItem& operator[](std::size_t index) { return *items_[index]; }

    // The first item, in the current order, whose address equals mac letter case aside; null if none.
    TMACItem* Find(std::string_view mac);
    // Its position, or -1.
    long IndexOf(std::string_view mac) const;

    // Appends an address with its first entry, so no list is ever empty.
    TMACItem& Add(std::string_view mac, const TIPEntry& first);

    int CompareLastChange(std::size_t i, std::size_t j) const;

    // Newest last change first; not stable.
    void Sort();

private:
    struct FoldedHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view mac) const;
        std::size_t operator()(const TMACItem* item) const { return (*this)(item->MAC.View()); }
    };
    struct FoldedEqual {
        using is_transparent = void;
        static std::string_view Text(std::string_view mac) { return mac; }
        static std::string_view Text(const TMACItem* item) { return item->MAC.View(); }
        bool operator()(const auto& a, const auto& b) const { return Equal(Text(a), Text(b)); }
        static bool Equal(std::string_view a, std::string_view b);
    };

    void RebuildIndex();

    std::vector<std::unique_ptr<TMACItem>> items_;
    // The first item of each address; later items of the same address (only a data file can hold
    // them) are left out and picked up again when a sort changes which one is first.
    std::unordered_set<TMACItem*, FoldedHash, FoldedEqual> index_;
    bool hasRepeats_ = false;
};

}  // namespace brellion
