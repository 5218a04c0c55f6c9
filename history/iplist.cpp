/*
 * Keeps a growable array of entries that either owns its storage or borrows it, with a capacity of
 * 0 marking the borrowed case. Copying, moving and growing all end in owned storage, and only
 * owned storage is ever freed.
 */
#include "iplist.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

namespace brellion {

TIPList::TIPList(const TIPList& other)
{
    if (other.count_ == 0)
        return;
    // Raw storage of exactly the needed size; the entries are constructed into it.
    entries_ = static_cast<TIPEntry*>(::operator new(other.count_ * sizeof(TIPEntry)));
    std::uninitialized_copy_n(other.entries_, other.count_, entries_);
    count_ = other.count_;
    capacity_ = other.count_;
}

TIPList::TIPList(TIPList&& other) : TIPList()
{
    // as_const picks the copy constructor; a plain move would come back here without end.
    if (other.Borrowed()) {
        *this = TIPList(std::as_const(other));
        return;
    }
    std::swap(entries_, other.entries_);
    std::swap(count_, other.count_);
    std::swap(capacity_, other.capacity_);
}

// The parameter leaves with the old entries and frees them if they were owned.
TIPList& TIPList::operator=(TIPList other) noexcept
{
    // other was copied or moved into and never borrows, so this list owns what it takes.
    std::swap(entries_, other.entries_);
    std::swap(count_, other.count_);
    std::swap(capacity_, other.capacity_);
    return *this;
}

void TIPList::Release() noexcept
{
    if (capacity_ != 0)
        ::operator delete(entries_);
    entries_ = nullptr;
    count_ = 0;
    capacity_ = 0;
}

void TIPList::AddIP(std::string_view ip, double time)
{
    AddEntry({IPText(ip), time});
}

void TIPList::AddEntry(TIPEntry entry)
{
    if (count_ == capacity_ || Borrowed()) {
        // Half again rather than double: most lists stay short, and the slack of a million entries counts.
        constexpr std::size_t most = std::numeric_limits<std::uint32_t>::max();
        if (count_ == most)
            throw std::length_error("too many entries for one address");
        // Room grows 1, 2, 4, 7, 11, and the last + 1 is what gets an empty list started.
        const std::size_t room = std::min<std::size_t>(most, std::size_t{count_} + count_ / 2 + 1);
        // Allocated before the old storage is released, so a failed allocation leaves the list as
        // it was.
        auto* entries = static_cast<TIPEntry*>(::operator new(room * sizeof(TIPEntry)));
        std::uninitialized_copy_n(entries_, count_, entries);
        // Release sets count_ to 0.
        const std::uint32_t count = count_;
        Release();
        entries_ = entries;
        count_ = count;
        capacity_ = static_cast<std::uint32_t>(room);
    }
    std::construct_at(entries_ + count_, entry);
    ++count_;
}

TIPEntry TIPList::GetEntry(std::size_t index) const
{
    if (index >= count_)
        throw std::out_of_range("no entry at that index");
    return entries_[index];
}

bool TIPList::IsLastIP(std::string_view ip) const
{
    return count_ != 0 && entries_[count_ - 1].IP.View() == ip;
}

bool TIPList::ContainsIP(std::string_view text) const
{
    // find would report an empty text at position 0 of every entry.
    if (text.empty())
        return false;
    return std::ranges::any_of(
        Entries(), [text](const TIPEntry& entry) { return entry.IP.View().find(text) != std::string_view::npos; });
}

}  // namespace brellion
