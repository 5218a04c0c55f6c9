#include "neighbourlines.h"

namespace brellion::listen {

std::string NeighbourLine(TPair6Line::EKind kind, const TNeighbourSighting& pair)
{
    return WriteLine(TPair6Line{kind, pair.IP, pair.MAC});
}

std::string TNeighbourLines::Take(const TNeighbourFrame& frame, TClock::time_point now)
{
    const TNeighbourSighting& pair = frame.Pair;
    if (frame.Tentative) {
        // A new prober is rationed as a new sender is, so that forged probes cannot flood the lines.
        if (!probes_.Due(pair, now) || !table_.Admit(pair.MAC, now) || !probes_.Tell(pair, now))
            return {};
        return NeighbourLine(TPair6Line::EKind::Tentative, pair);
    }
    const auto merge = table_.Merge(pair, now);
    std::string lines;
    if (merge.Change == TNeighbourSightings::EChange::Added)
        lines = NeighbourLine(TPair6Line::EKind::New, pair);
    else if (merge.Seen)
        lines = NeighbourLine(TPair6Line::EKind::Seen, pair);
    if (frame.Router && merge.Change != TNeighbourSightings::EChange::Ignored && routers_.Due(pair, now) &&
        routers_.Tell(pair, now))
        lines += NeighbourLine(TPair6Line::EKind::Router, pair);
    return lines;
}

void TNeighbourLines::Expire(TClock::time_point now)
{
    table_.Expire(now);
    probes_.Expire(now);
    routers_.Expire(now);
}

}  // namespace brellion::listen
