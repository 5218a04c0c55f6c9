#include "iplist.h"

#include <algorithm>

namespace brellion {

void TIPList::AddIP(std::string_view ip, double time)
{
    AddEntry({IPText(ip), time});
}

void TIPList::AddEntry(TIPEntry entry)
{
    // Half again rather than double: most lists stay short, and the slack of a million entries counts.
    if (entries_.size() == entries_.capacity())
        entries_.reserve(entries_.size() + entries_.size() / 2 + 1);
    entries_.push_back(entry);
}

void TIPList::AddEntries(std::span<const TIPEntry> entries)
{
    // An empty list takes exactly these; a longer one grows geometrically as push_back would.
    entries_.insert(entries_.end(), entries.begin(), entries.end());
}

bool TIPList::IsLastIP(std::string_view ip) const
{
    return !entries_.empty() && entries_.back().IP.View() == ip;
}

bool TIPList::ContainsIP(std::string_view text) const
{
    if (text.empty())
        return false;
    return std::ranges::any_of(entries_, [text](const TIPEntry& entry) {
        return entry.IP.View().find(text) != std::string_view::npos;
    });
}

}  // namespace brellion
