#include "probes.h"

namespace brellion::listen {

void TProbes::Hear(const TNeighbourFrame& frame)
{
    const auto probe = waiting_.find({frame.Pair.InterfaceIndex, frame.Pair.IP});
    if (probe != waiting_.end() && probe->second.Pair.MAC != frame.Pair.MAC)
        probe->second.Contested = true;
}

void TProbes::Start(const TNeighbourSighting& pair, TClock::time_point now)
{
    if (waiting_.size() >= most_)
        return;
    const TKey key{pair.InterfaceIndex, pair.IP};
    if (waiting_.try_emplace(key, TProbe{pair, now + Wait}).second)
        order_.push_back(key);
}

std::vector<TNeighbourSighting> TProbes::Settle(TClock::time_point now)
{
    std::vector<TNeighbourSighting> settled;
    while (!order_.empty()) {
        const auto probe = waiting_.find(order_.front());
        if (probe->second.Ends > now)
            break;
        if (!probe->second.Contested)
            settled.push_back(probe->second.Pair);
        waiting_.erase(probe);
        order_.pop_front();
    }
    return settled;
}

std::optional<TClock::time_point> TProbes::Next() const
{
    if (order_.empty())
        return std::nullopt;
    return waiting_.at(order_.front()).Ends;
}

}  // namespace brellion::listen
