#include "autonames.h"

#include <algorithm>

#include "textchars.h"

namespace brellion {
namespace {

// The enum starts at 1, so DHCP lands in slot 0 and DNS in slot 3; a source of 0 would wrap to a
// huge index.
std::size_t Slot(ENameSource source)
{
    return static_cast<std::size_t>(source) - 1;
}

bool SameLetterCaseAside(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

}  // namespace

TAutoNames::EHeard TAutoNames::Hear(const THeardName& heard)
{
    THeardName& kept = names_[heard.MAC][Slot(heard.Source)];
    // Compared before kept is overwritten, and with letter case: "TV" after "tv" is New.
    const bool again = kept.Name == heard.Name;
    kept = heard;
    return again ? EHeard::Again : EHeard::New;
}

const THeardName* TAutoNames::Best(std::uint64_t mac) const
{
    const auto found = names_.find(mac);
    if (found == names_.end())
        return nullptr;
    for (const THeardName& name : found->second)
        if (!name.Name.empty())
            return &name;
    return nullptr;
}

const THeardName* TAutoNames::Of(std::uint64_t mac, ENameSource source) const
{
    const auto found = names_.find(mac);
    if (found == names_.end() || found->second[Slot(source)].Name.empty())
        return nullptr;
    return &found->second[Slot(source)];
}

std::vector<std::uint64_t> TAutoNames::OthersCalled(std::string_view name, std::uint64_t except) const
{
    std::vector<std::uint64_t> others;
    // Unheard slots hold empty names, so an empty name would match devices that never gave one.
    if (name.empty())
        return others;
    for (const auto& [mac, sources] : names_)
        if (mac != except && (SameLetterCaseAside(sources[Slot(ENameSource::DHCP)].Name, name) ||
                              SameLetterCaseAside(sources[Slot(ENameSource::MDNS)].Name, name)))
            others.push_back(mac);
    // The hash map has no order of its own.
    std::ranges::sort(others);
    return others;
}

const THeardName* TAutoNames::LastOtherCalled(std::string_view name, std::uint64_t except) const
{
    const THeardName* last = nullptr;
    if (name.empty())
        return last;
    for (const auto& [mac, sources] : names_)
        for (const ENameSource source : {ENameSource::DHCP, ENameSource::MDNS}) {
            const THeardName& heard = sources[Slot(source)];
            if (mac != except && SameLetterCaseAside(heard.Name, name) &&
                (last == nullptr || heard.HeardAt > last->HeardAt ||
                 (heard.HeardAt == last->HeardAt && heard.MAC < last->MAC)))
                last = &heard;
        }
    return last;
}

std::vector<THeardName> TAutoNames::All() const
{
    std::vector<THeardName> all;
    for (const auto& [mac, sources] : names_)
        for (const THeardName& name : sources)
            if (!name.Name.empty())
                all.push_back(name);
    std::ranges::sort(all, [](const THeardName& a, const THeardName& b) {
        return a.MAC != b.MAC ? a.MAC < b.MAC : a.Source < b.Source;
    });
    return all;
}

}  // namespace brellion
