#include "droppedframes.h"

#include <linux/if_packet.h>
#include <sys/socket.h>

namespace brellion::listen {

std::optional<TDroppedLine> TDroppedFrames::Due(TClock::time_point now)
{
    if (total_ == told_ || (lastTold_ && now - *lastTold_ < DroppedInterval))
        return std::nullopt;
    told_ = total_;
    lastTold_ = now;
    return TDroppedLine{total_};
}

std::uint64_t TakeDroppedFrames(int socket)
{
    if (socket < 0)
        return 0;
    // A ring of TPACKET_V2 answers with the smaller form, whose two fields begin the larger one.
    tpacket_stats_v3 statistics{};
    socklen_t size = sizeof statistics;
    if (::getsockopt(socket, SOL_PACKET, PACKET_STATISTICS, &statistics, &size) != 0)
        return 0;
    return statistics.tp_drops;
}

}  // namespace brellion::listen
