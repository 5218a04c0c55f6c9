#include "chosenname.h"

namespace brellion {

EChosenName ChooseName(std::string_view given, std::string_view heard)
{
    // An entry may hold only a note or the known flag.
    if (!given.empty())
        return EChosenName::Given;
    return heard.empty() ? EChosenName::None : EChosenName::Heard;
}

TChosenName ChosenName(const TDeviceNames* names, const TAutoNames* autoNames, std::uint64_t mac)
{
    const TDeviceName* device = names != nullptr ? names->Find(mac) : nullptr;
    const THeardName* heard = autoNames != nullptr ? autoNames->Best(mac) : nullptr;
    switch (ChooseName(device != nullptr ? std::string_view(device->Name) : std::string_view(),
                       heard != nullptr ? std::string_view(heard->Name) : std::string_view())) {
    case EChosenName::Given:
        return {device->Name, nullptr};
    case EChosenName::Heard:
        return {heard->Name, heard};
    case EChosenName::None:
        break;
    }
    return {};
}

std::string NamedDevice(std::string_view name, std::string_view mac, std::string_view maker)
{
    std::string named(name.empty() ? mac : name);
    if (!name.empty())
        named.append(" (").append(mac).append(maker.empty() ? "" : ", ").append(maker).append(")");
    else if (!maker.empty())
        named.append(" (").append(maker).append(")");
    return named;
}

}  // namespace brellion
