#include "maclist.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <stdexcept>

namespace brellion {
namespace {

constexpr std::size_t MACCapacity = std::tuple_size_v<decltype(MACText::Chars)>;

unsigned char Fold(char c)
{
    return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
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

std::uint64_t WordAt(const char* bytes)
{
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

bool SameMAC(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    if (a.size() != MACCapacity)
        return std::ranges::equal(a, b, [](char x, char y) { return Fold(x) == Fold(y); });
    // The usual full address: three words in registers (the last two overlap), where a compare of
    // 17 bytes would be a call.
    const char* x = a.data();
    const char* y = b.data();
    const std::uint64_t differ = (WordAt(x) ^ WordAt(y)) | (WordAt(x + 8) ^ WordAt(y + 8)) |
                                 (WordAt(x + MACCapacity - 8) ^ WordAt(y + MACCapacity - 8));
    if (differ == 0)
        return true;
    return ((FoldWord(WordAt(x)) ^ FoldWord(WordAt(y))) | (FoldWord(WordAt(x + 8)) ^ FoldWord(WordAt(y + 8))) |
            (FoldWord(WordAt(x + MACCapacity - 8)) ^ FoldWord(WordAt(y + MACCapacity - 8)))) == 0;
}

}  // namespace

int CompareLastChange(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) == std::isnan(b) ? 0 : (std::isnan(a) ? 1 : -1);
    return a < b ? 1 : (a > b ? -1 : 0);
}

std::uint32_t TMACList::Tag(const MACText& mac)
{
    // The text's own layout, the length byte first: read as the text was last written, a word and
    // a pair of bytes, so the loads never wait for a store they straddle.
    static_assert(sizeof mac == 18);
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::uint16_t last = 0;
    std::memcpy(&first, &mac, 8);
    std::memcpy(&second, reinterpret_cast<const char*>(&mac) + 8, 8);
    std::memcpy(&last, reinterpret_cast<const char*>(&mac) + 16, 2);
    return Tag(first, second, last);
}

std::uint32_t TMACList::Tag(std::string_view mac)
{
    if (mac.size() != MACCapacity)
        return Tag(MACText(mac));
    // The usual full address, its text's words built in registers from the characters.
    std::uint64_t chars = 0;
    std::uint64_t second = 0;
    std::uint16_t last = 0;
    std::memcpy(&chars, mac.data(), 8);
    std::memcpy(&second, mac.data() + 7, 8);
    std::memcpy(&last, mac.data() + 15, 2);
    const std::uint64_t length = MACCapacity;
    const std::uint64_t first =
        std::endian::native == std::endian::little ? (chars << 8) | length : (length << 56) | (chars >> 8);
    return Tag(first, second, last);
}

std::uint32_t TMACList::Tag(std::uint64_t first, std::uint64_t second, std::uint16_t last)
{
    // Folding leaves the length byte alone: it is never a capital letter. The three products are
    // independent, so a lookup waits for two multiplications in a row rather than a chain of them.
    std::uint64_t hash = (FoldWord(first) * 0x87c37b91114253d5ull) ^ (FoldWord(second) * 0x4cf5ad432745937full) ^
                         (FoldWord(last) * 0x9E3779B97F4A7C15ull);
    hash ^= hash >> 29;
    hash *= 0xBF58476D1CE4E5B9ull;
    return static_cast<std::uint32_t>(hash >> 32);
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
    TIPEntry* room = RoomForAFirstEntry();
    TMACItem& item = Append(MACText(mac));
    item.IPs.Borrow(std::construct_at(room, first), 1);
    ++firstEntries_;
    --firstEntriesLeft_;
    Insert(static_cast<std::uint32_t>(stored_ - 1), Tag(item.mac_));
    return item;
}

TIPEntry* TMACList::RoomForAFirstEntry()
{
    if (firstEntriesLeft_ == 0) {
        entryStores_.reserve(entryStores_.size() + 1);
        firstEntries_ = static_cast<TIPEntry*>(::operator new(FirstEntryRoom * sizeof(TIPEntry)));
        entryStores_.emplace_back(firstEntries_);
        firstEntriesLeft_ = FirstEntryRoom;
    }
    return firstEntries_;
}

TMACList::TBulkAdd::TBulkAdd(TMACList& list, std::size_t entries) : list_(list)
{
    if (entries == 0)
        return;
    if (entries > std::numeric_limits<std::size_t>::max() / sizeof(TIPEntry))
        throw std::bad_alloc();
    // Left as it comes: every entry is written before a list takes it.
    list_.entryStores_.reserve(list_.entryStores_.size() + 1);
    next_ = static_cast<TIPEntry*>(::operator new(entries * sizeof(TIPEntry)));
    list_.entryStores_.emplace_back(next_);
    left_ = entries;
}

TMACItem& TMACList::TBulkAdd::Add(const MACText& mac, std::size_t count)
{
    if (count == 0 || count > left_ || count > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("entries beyond the room of a bulk addition");
    // Still borrowing means the last list ends where the room begins.
    if (last_ != nullptr && last_->IPs.Borrowed() && SameText(last_->mac_, mac) &&
        last_->IPs.Count() + count <= std::numeric_limits<std::uint32_t>::max()) {
        last_->IPs.BorrowFollowing(count);
    } else {
        last_ = &list_.AppendPending(mac);
        last_->IPs.Borrow(next_, count);
    }
    next_ += count;
    left_ -= count;
    return *last_;
}

TMACItem& TMACList::AppendPending(const MACText& mac)
{
    // Room is made first, so that neither recording the tag nor indexing at the end can fail. The
    // index itself is built once at the end, in room that is only allocated as it goes.
    ReserveIndexRoom(indexed_ + pending_ + 1);
    if (pendingTags_.size() == pendingTags_.capacity())
        pendingTags_.reserve(std::max<std::size_t>(64, 2 * pendingTags_.capacity()));
    TMACItem& item = Append(mac);
    pendingTags_.push_back(Tag(mac));
    ++pending_;
    return item;
}

TMACList::~TMACList()
{
    for (std::uint32_t n = 0; n < stored_; ++n)
        std::destroy_at(&Stored(n));
}

TMACItem& TMACList::Append(const MACText& mac)
{
    if (stored_ == std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many addresses");
    if (stored_ == blocks_.size() * BlockSize) {
        blocks_.reserve(blocks_.size() + 1);
        // Not cleared: each item is made in its place as it is stored.
        blocks_.push_back(std::make_unique_for_overwrite<TItemBlock>());
    }
    items_.push_back(nullptr);
    auto* place = reinterpret_cast<TMACItem*>(blocks_[stored_ >> BlockBits]->Bytes) + (stored_ & (BlockSize - 1));
    TMACItem& item = *std::construct_at(place);
    items_.back() = &item;
    item.mac_ = mac;
    item.position_ = static_cast<std::uint32_t>(items_.size() - 1);
    ++stored_;
    return item;
}

int TMACList::IndexBitsFor(std::size_t count) const
{
    const int bits =
        std::max({indexBits_, 4, static_cast<int>(std::bit_width(std::max<std::size_t>(2 * count, 1) - 1))});
    if (bits > 32)
        throw std::length_error("too many addresses");
    return bits;
}

void TMACList::ReserveIndex(std::size_t count)
{
    const int bits = IndexBitsFor(count);
    if (bits == indexBits_)
        return;
    std::vector<Slot> bigger(std::size_t{1} << bits);
    MoveIndexInto(bigger, bits);
}

void TMACList::ReserveIndexRoom(std::size_t count)
{
    if (2 * count <= std::max(index_.size(), spareIndex_.capacity()))
        return;
    const int bits = IndexBitsFor(count);
    if (bits != indexBits_ && spareIndex_.capacity() < std::size_t{1} << bits) {
        spareIndex_ = {};
        spareIndex_.reserve(std::size_t{1} << bits);
    }
}

void TMACList::MoveIndexInto(std::vector<Slot>& bigger, int bits) noexcept
{
    bigger.swap(index_);
    indexBits_ = bits;
    const std::size_t mask = index_.size() - 1;
    // Slots keep their order when the index doubles, so this writes it front to back too.
    for (const Slot& slot : bigger) {
        if (slot.item == 0)
            continue;
        std::size_t i = Home(slot.tag);
        while (index_[i].item != 0)
            i = (i + 1) & mask;
        index_[i] = slot;
    }
    bigger = {};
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
    const int bits = IndexBitsFor(indexed_ + pending_);
    if (bits != indexBits_) {
        // Within the room reserved while adding, so nothing is allocated.
        spareIndex_.resize(std::size_t{1} << bits);
        MoveIndexInto(spareIndex_, bits);
    }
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
    const auto newer = [](const Key& a, const Key& b) { return brellion::CompareLastChange(a.time, b.time) < 0; };
    // After a check most items are still in order and those that changed are the newest: the ones
    // out of order are taken out, sorted alone and merged back.
    std::vector<Key> keys;
    std::vector<Key> moved;
    keys.reserve(items_.size());
    for (TMACItem* item : items_) {
        const Key key{item->IPs.LastTime(), item};
        if (!keys.empty() && newer(key, keys.back()))
            moved.push_back(key);
        else
            keys.push_back(key);
    }
    std::ranges::sort(moved, newer);
    const auto middle = keys.insert(keys.end(), moved.begin(), moved.end());
    std::inplace_merge(keys.begin(), middle, keys.end(), newer);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        items_[i] = keys[i].item;
        items_[i]->position_ = static_cast<std::uint32_t>(i);
    }
    if (hasRepeats_)
        RebuildIndex();
}

std::size_t TMACList::Remove(std::string_view mac)
{
    IndexPending();
    const auto kept = [mac](const TMACItem* item) { return !SameMAC(item->mac_.View(), mac); };
    // Partitioned rather than removed, so the items that go are still at hand at the end.
    const auto removed = std::stable_partition(items_.begin(), items_.end(), kept);
    const auto count = static_cast<std::size_t>(items_.end() - removed);
    if (count == 0)
        return 0;
    for (auto item = removed; item != items_.end(); ++item) {
        (*item)->position_ = RemovedPosition;
        (*item)->IPs = TIPList();
    }
    items_.erase(removed, items_.end());
    for (std::size_t i = 0; i < items_.size(); ++i)
        items_[i]->position_ = static_cast<std::uint32_t>(i);
    RebuildIndex();
    return count;
}

void TMACList::RebuildIndex()
{
    // Storage numbers in the history's order, so that the first of repeated addresses stays indexed.
    std::vector<std::uint32_t> numbers(items_.size());
    for (std::uint32_t n = 0; n < stored_; ++n)
        if (Stored(n).position_ != RemovedPosition)
            numbers[Stored(n).position_] = n;
    std::ranges::fill(index_, Slot{});
    indexed_ = 0;
    IndexItems(
        numbers.size(), [&numbers](std::size_t i) { return numbers[i]; },
        [&](std::size_t i) { return Tag(Stored(numbers[i]).mac_); });
}

}  // namespace brellion
