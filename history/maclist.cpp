#include "maclist.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <limits>
#include <stdexcept>
#include <new>
#include <numeric>

namespace brellion {
namespace {

constexpr std::size_t MACCapacity = std::tuple_size_v<decltype(MACText::Chars)>;

unsigned char Fold(char c)
{
    return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

bool SameMAC(std::string_view a, std::string_view b)
{
    return a == b || std::ranges::equal(a, b, [](char x, char y) { return Fold(x) == Fold(y); });
}

// Fold() on the eight bytes of a word at once.
std::uint64_t FoldWord(std::uint64_t word)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    const std::uint64_t low = word & (0x7F * ones);
    const std::uint64_t fromA = low + (0x80 - 'A') * ones;
    const std::uint64_t pastZ = low + (0x80 - 'Z' - 1) * ones;
    return word | ((fromA & ~pastZ & ~word & (0x80 * ones)) >> 2);
}

std::uint64_t Mix(std::uint64_t value)
{
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdull;
    value ^= value >> 33;
    value *= 0xc4ceb9fe1a85ec53ull;
    value ^= value >> 33;
    return value;
}

}  // namespace

int CompareLastChange(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) == std::isnan(b) ? 0 : (std::isnan(a) ? 1 : -1);
    return a < b ? 1 : (a > b ? -1 : 0);
}

std::uint32_t TMACList::Tag(std::string_view mac)
{
    std::uint64_t words[3]{};
    static_assert(sizeof words >= MACCapacity && MACCapacity == 17);
    if (mac.size() == MACCapacity) {
        // The usual full address, read straight into the words; a copy of varying length would go
        // through memory, and a load that straddles its stores waits for them.
        std::memcpy(&words[0], mac.data(), 8);
        std::memcpy(&words[1], mac.data() + 8, 8);
        words[2] = static_cast<unsigned char>(mac[16]);
    } else if (!mac.empty()) {
        // An empty view may carry a null pointer, which memcpy must never be given, even for no bytes.
        std::memcpy(words, mac.data(), mac.size());
    }
    std::uint64_t hash = mac.size();
    for (std::uint64_t word : words)
        hash = std::rotl(hash ^ (FoldWord(word) * 0x87c37b91114253d5ull), 31) * 0x4cf5ad432745937full;
    return static_cast<std::uint32_t>(Mix(hash) >> 32);
}

std::size_t TMACList::Probe(std::string_view mac, std::uint32_t tag) const
{
    const std::size_t mask = index_.size() - 1;
    for (std::size_t i = Home(tag);; i = (i + 1) & mask) {
        const Slot& slot = index_[i];
        if (slot.item == 0 || (slot.tag == tag && SameMAC(Stored(slot.item - 1).mac_.View(), mac)))
            return i;
    }
}

const TMACItem* TMACList::Lookup(std::string_view mac) const
{
    // An item holds at most the capacity, so a longer text is no address of the list.
    if (index_.empty() || mac.size() > MACCapacity)
        return nullptr;
    const Slot& slot = index_[Probe(mac, Tag(mac))];
    return slot.item == 0 ? nullptr : &Stored(slot.item - 1);
}

TMACItem* TMACList::Find(std::string_view mac)
{
    return const_cast<TMACItem*>(Lookup(mac));
}

long TMACList::IndexOf(std::string_view mac) const
{
    const TMACItem* item = Lookup(mac);
    return item == nullptr ? -1 : static_cast<long>(item->position_);
}

TMACItem& TMACList::Add(std::string_view mac, const TIPEntry& first)
{
    // Bulk additions are indexed first so that the pending ones stay the last stored.
    IndexPending();
    ReserveIndex(indexed_ + 1);
    TMACItem& item = Append(MACText(mac), 1);
    item.IPs.AddEntry(first);
    Insert(static_cast<std::uint32_t>(stored_ - 1), Tag(item.mac_.View()));
    return item;
}

TMACItem& TMACList::StartBulkItem(const MACText& mac, std::size_t capacity)
{
    // Room is made first, so that neither recording the tag nor indexing at the end can fail.
    ReserveIndex(indexed_ + pending_ + 1);
    if (pendingTags_.size() == pendingTags_.capacity())
        pendingTags_.reserve(std::max<std::size_t>(64, 2 * pendingTags_.capacity()));
    TMACItem& item = Append(mac, capacity);
    pendingTags_.push_back(Tag(mac.View()));
    ++pending_;
    return item;
}

void TMACList::DropLastItem() noexcept
{
    TMACItem& item = *items_.back();
    items_.pop_back();
    item.IPs = {};
    --stored_;
    --pending_;
    pendingTags_.pop_back();
}

TMACItem& TMACList::Append(const MACText& mac, std::size_t capacity)
{
    constexpr std::size_t blockSize = std::size_t{1} << BlockBits;
    if (stored_ == std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many addresses");
    if (stored_ == blocks_.size() * blockSize)
        blocks_.push_back(std::make_unique<TMACItem[]>(blockSize));
    TMACItem& item = Stored(static_cast<std::uint32_t>(stored_));
    item.IPs.Reserve(capacity);
    items_.push_back(&item);
    item.mac_ = mac;
    item.position_ = items_.size() - 1;
    ++stored_;
    return item;
}

void TMACList::ReserveIndex(std::size_t count)
{
    int bits = std::max(indexBits_, 4);
    while (2 * count > std::size_t{1} << bits)
        ++bits;
    if (bits == indexBits_)
        return;
    if (bits > 32)
        throw std::length_error("too many addresses");
    std::vector<Slot> old(std::size_t{1} << bits);
    old.swap(index_);
    indexBits_ = bits;
    const std::size_t mask = index_.size() - 1;
    // Slots keep their order when the index doubles, so this writes it front to back too.
    for (const Slot& slot : old) {
        if (slot.item == 0)
            continue;
        std::size_t i = Home(slot.tag);
        while (index_[i].item != 0)
            i = (i + 1) & mask;
        index_[i] = slot;
    }
}

void TMACList::Insert(std::uint32_t number, std::uint32_t tag)
{
    const std::size_t mask = index_.size() - 1;
    for (std::size_t i = Home(tag);; i = (i + 1) & mask) {
        Slot& slot = index_[i];
        if (slot.item == 0) {
            slot = {tag, number + 1};
            ++indexed_;
            return;
        }
        // The item's own text is read only for a slot of the same tag, which is rare.
        if (slot.tag == tag && SameMAC(Stored(slot.item - 1).mac_.View(), Stored(number).mac_.View())) {
            hasRepeats_ = true;
            return;
        }
    }
}

template <class NumberAt, class TagAt>
void TMACList::IndexItems(std::size_t count, NumberAt numberAt, TagAt tagAt) noexcept
{
    try {
        // A stable counting sort by the region of the index each belongs in; repeats of an address
        // share a region, so the first of them in the order given is still the one indexed.
        const int regionBits = std::min(indexBits_, 12);
        const auto region = [regionBits](std::uint32_t tag) { return tag >> (32 - regionBits); };
        struct Key {
            std::uint32_t tag;
            std::uint32_t number;
        };
        // Every key is written before it is read, so neither array is cleared first.
        const auto keys = std::make_unique_for_overwrite<Key[]>(count);
        std::vector<std::size_t> starts((std::size_t{1} << regionBits) + 1);
        for (std::size_t i = 0; i < count; ++i) {
            keys[i] = {tagAt(i), numberAt(i)};
            ++starts[region(keys[i].tag) + 1];
        }
        std::partial_sum(starts.begin(), starts.end(), starts.begin());
        const auto sorted = std::make_unique_for_overwrite<Key[]>(count);
        for (std::size_t i = 0; i < count; ++i)
            sorted[starts[region(keys[i].tag)]++] = keys[i];
        for (std::size_t i = 0; i < count; ++i)
            Insert(sorted[i].number, sorted[i].tag);
    } catch (const std::bad_alloc&) {
        // Without room to sort, one by one, which needs none.
        for (std::size_t i = 0; i < count; ++i)
            Insert(numberAt(i), tagAt(i));
    }
}

void TMACList::IndexPending() noexcept
{
    if (pending_ == 0)
        return;
    const std::size_t first = stored_ - pending_;
    IndexItems(
        pending_, [first](std::size_t i) { return static_cast<std::uint32_t>(first + i); },
        [this](std::size_t i) { return pendingTags_[i]; });
    pending_ = 0;
    pendingTags_ = {};
}

int TMACList::CompareLastChange(std::size_t i, std::size_t j) const
{
    return brellion::CompareLastChange(items_[i]->IPs.LastTime(), items_[j]->IPs.LastTime());
}

void TMACList::Sort()
{
    IndexPending();
    if (items_.size() < 2)
        return;
    // Sorting the keys beside the items keeps the comparisons in one array.
    struct Key {
        double time;
        TMACItem* item;
    };
    std::vector<Key> keys;
    keys.reserve(items_.size());
    for (TMACItem* item : items_)
        keys.push_back({item->IPs.LastTime(), item});
    std::ranges::sort(keys, [](const Key& a, const Key& b) {
        return brellion::CompareLastChange(a.time, b.time) < 0;
    });
    for (std::size_t i = 0; i < keys.size(); ++i) {
        items_[i] = keys[i].item;
        items_[i]->position_ = i;
    }
    if (hasRepeats_)
        RebuildIndex();
}

void TMACList::RebuildIndex()
{
    // Storage numbers in the history's order, so that the first of repeated addresses stays indexed.
    std::vector<std::uint32_t> numbers(stored_);
    for (std::uint32_t n = 0; n < stored_; ++n)
        numbers[Stored(n).position_] = n;
    std::ranges::fill(index_, Slot{});
    indexed_ = 0;
    IndexItems(
        numbers.size(), [&numbers](std::size_t i) { return numbers[i]; },
        [&](std::size_t i) { return Tag(Stored(numbers[i]).mac_.View()); });
}

}  // namespace brellion
