/*
 * Keeps links one step deep: the device a link points to is never itself linked, so DeviceOf needs
 * a single lookup.
 */
#include "devicelinks.h"

namespace brellion {

void TDeviceLinks::Link(std::uint64_t mac, std::uint64_t sameAs)
{
    const std::uint64_t device = DeviceOf(sameAs);
    // Also true when sameAs is already linked to mac, where a link back would close a circle.
    if (device == mac)
        return;
    // With B linked to A, linking A to C moves B to C.
    for (auto& [linked, to] : links_)
        if (to == mac)
            to = device;
    links_[mac] = device;
}

bool TDeviceLinks::Unlink(std::uint64_t mac)
{
    return links_.erase(mac) != 0;
}

std::uint64_t TDeviceLinks::DeviceOf(std::uint64_t mac) const
{
    const auto found = links_.find(mac);
    return found == links_.end() ? mac : found->second;
}

std::vector<std::uint64_t> TDeviceLinks::LinkedTo(std::uint64_t device) const
{
    std::vector<std::uint64_t> linked;
    for (const auto& [mac, to] : links_)
        if (to == device)
            linked.push_back(mac);
    return linked;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> TDeviceLinks::All() const
{
    return {links_.begin(), links_.end()};
}

}  // namespace brellion
