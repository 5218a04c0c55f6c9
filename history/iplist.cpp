#include "iplist.h"

#include <algorithm>

namespace brellion {

void TIPList::AddIP(std::string_view ip, double time)
{
    entries_.push_back({IPText(ip), time});
}

void TIPList::AddEntry(const TIPEntry& entry)
{
    entries_.push_back(entry);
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
