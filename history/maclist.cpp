#include "maclist.h"

#include <algorithm>
#include <cmath>

namespace brellion {
namespace {

unsigned char Fold(char c)
{
    return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

}  // namespace

int CompareLastChange(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) == std::isnan(b) ? 0 : (std::isnan(a) ? 1 : -1);
    return a < b ? 1 : (a > b ? -1 : 0);
}

std::size_t TMACList::FoldedHash::operator()(std::string_view mac) const
{
    std::size_t hash = 14695981039346656037ull;  // FNV-1a
    for (char c : mac)
        hash = (hash ^ Fold(c)) * 1099511628211ull;
    return hash;
}

bool TMACList::FoldedEqual::Equal(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return Fold(x) == Fold(y); });
}

TMACItem* TMACList::Find(std::string_view mac)
{
    const auto found = index_.find(mac);
    return found == index_.end() ? nullptr : *found;
}

long TMACList::IndexOf(std::string_view mac) const
{
    const auto found = index_.find(mac);
    return found == index_.end() ? -1 : static_cast<long>((*found)->Position);
}

TMACItem& TMACList::Add(std::string_view mac, const TIPEntry& first)
{
    auto& item = *items_.emplace_back(std::make_unique<TMACItem>());
    item.MAC = MACText(mac);
    item.IPs.AddEntry(first);
    item.Position = items_.size() - 1;
    if (!index_.insert(&item).second)
        hasRepeats_ = true;
    return item;
}

int TMACList::CompareLastChange(std::size_t i, std::size_t j) const
{
    return brellion::CompareLastChange(items_[i]->IPs.LastTime(), items_[j]->IPs.LastTime());
}

void TMACList::Sort()
{
    if (items_.size() < 2)
        return;
    // Sorting the keys beside the items keeps the comparisons in one array.
    struct Key {
        double time;
        TMACItem* item;
    };
    std::vector<Key> keys;
    keys.reserve(items_.size());
    for (auto& item : items_)
        keys.push_back({item->IPs.LastTime(), item.release()});
    std::ranges::sort(keys, [](const Key& a, const Key& b) {
        return brellion::CompareLastChange(a.time, b.time) < 0;
    });
    for (std::size_t i = 0; i < keys.size(); ++i) {
        items_[i].reset(keys[i].item);
        items_[i]->Position = i;
    }
    if (hasRepeats_)
        RebuildIndex();
}

void TMACList::RebuildIndex()
{
    index_.clear();
    for (auto& item : items_)
        index_.insert(item.get());
}

}  // namespace brellion
