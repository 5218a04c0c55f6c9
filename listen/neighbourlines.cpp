#include "neighbourlines.h"

namespace brellion::listen {

std::string NeighbourLine(TPair6Line::EKind kind, const TNeighbourSighting& pair)
{
    return WriteLine(TPair6Line{kind, pair.IP, pair.MAC});
}

std::string TNeighbourLines::Take(const TNeighbourFrame& frame, TClock::time_point now)
{
    const TNeighbourSighting& pair = frame.Pair;
    // Contested by whoever is heard, before the admission turns anyone away.
    waiting_.Hear(frame);
    if (frame.Tentative) {
        // A new prober is rationed as a new sender is, so that forged probes cannot flood the lines.
        if (!probes_.Due(pair, now) || !table_.Admit(pair.MAC, now) || !probes_.Tell(pair, now))
            return {};
        waiting_.Start(pair, now);
        return NeighbourLine(TPair6Line::EKind::Tentative, pair);
    }
    const auto merge = table_.Merge(pair, now);
    std::string lines = Sighted(pair, merge);
    if (frame.Router && merge.Change != TNeighbourSightings::EChange::Ignored && routers_.Due(pair, now) &&
        routers_.Tell(pair, now))
        lines += NeighbourLine(TPair6Line::EKind::Router, pair);
    return lines;
}

std::string TNeighbourLines::Settle(TClock::time_point now)
{
    std::string lines;
    // Through the table's admission, as any new pair.
    for (const TNeighbourSighting& pair : waiting_.Settle(now))
        lines += Sighted(pair, table_.Merge(pair, now));
    return lines;
}

std::string TNeighbourLines::Sighted(const TNeighbourSighting& pair, const TNeighbourSightings::TMerge& merge)
{
    if (merge.Change == TNeighbourSightings::EChange::Added)
        return NeighbourLine(TPair6Line::EKind::New, pair);
    if (merge.Seen)
        return NeighbourLine(TPair6Line::EKind::Seen, pair);
    return {};
}

void TNeighbourLines::Expire(TClock::time_point now)
{
    table_.Expire(now);
    probes_.Expire(now);
    routers_.Expire(now);
}

}  // namespace brellion::listen
