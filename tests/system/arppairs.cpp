// Sends gratuitous ARP requests from forged senders, COUNT of them SPACING milliseconds apart, each
// from a hardware address not used before (numbered from FIRST), and prints for each the time it
// was sent (nanoseconds since the epoch) and its pair as the listener's lines write it.
// Usage: arppairs INTERFACE SPACING-MS COUNT FIRST
#include <chrono>
#include <cstdio>
#include <thread>

#include "flood.h"

int main(int argc, char** argv)
{
    using namespace brellion::flood;
    if (argc != 5) {
        std::fprintf(stderr, "usage: arppairs INTERFACE SPACING-MS COUNT FIRST\n");
        return 2;
    }
    const long spacing = Positive(argv[2]);
    const long count = Positive(argv[3]);
    const long first = Positive(argv[4]);
    if (spacing == 0 || count == 0 || first == 0) {
        std::fprintf(stderr, "arppairs: the spacing, the count and the first number must be positive\n");
        return 2;
    }
    const TFrameSender sender("arppairs", argv[1]);
    if (!sender.Ready())
        return 1;
    std::uint8_t frame[ArpFrameSize];
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(i * spacing));
        const auto n = static_cast<std::uint32_t>(first + i);
        ForgeArp(frame, n);
        const auto sent = std::chrono::system_clock::now();
        if (!sender.Send(frame))
            return 1;
        const std::uint8_t* mac = frame + 6;
        std::printf("%lld 203.0.113.%u %02x-%02x-%02x-%02x-%02x-%02x\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(sent.time_since_epoch()).count()),
                    1 + n % 254, mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    }
    return 0;
}
