#include "receivering.h"

#include <arpa/inet.h>
#include <cerrno>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "droppedframes.h"
#include "ringsize.h"

namespace brellion::listen {
namespace {

// The second copy of a frame during a growth is looked for this long after the old ring closed: by
// then the kernel has long written every copy it was writing as the old socket went.
constexpr auto GrowthEcho = std::chrono::milliseconds(10);

// FNV-1a over a frame and where it came from.
std::uint64_t FrameHash(std::span<const std::uint8_t> frame, const sockaddr_ll& from)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    const auto mix = [&hash](std::uint64_t byte) { hash = (hash ^ byte) * 0x100000001b3ull; };
    for (const std::uint8_t byte : frame)
        mix(byte);
    for (const int part : {from.sll_ifindex, int{from.sll_pkttype}, int{from.sll_protocol}})
        mix(static_cast<std::uint64_t>(static_cast<unsigned>(part)));
    return hash;
}

}  // namespace

TReceiveRing::TReceiveRing(int socket, std::vector<int> spares, std::uint16_t protocol, std::size_t slotBytes,
                           TAllMulticast& multicast)
    : spares_(std::move(spares)),
      protocol_(protocol),
      slotBytes_(slotBytes),
      multicast_(multicast)
{
    live_.Socket = socket;
    std::erase(spares_, -1);
}

TReceiveRing::~TReceiveRing()
{
    Close();
}

int TReceiveRing::Map(TMapped& mapped, std::size_t bytes) const
{
    const TRingShape shape = ShapeRing(bytes, slotBytes_);
    const int version = TPACKET_V2;
    if (::setsockopt(mapped.Socket, SOL_PACKET, PACKET_VERSION, &version, sizeof version) != 0)
        return errno;
    tpacket_req request{};
    request.tp_block_size = RingBlockSize;
    request.tp_block_nr = static_cast<unsigned>(shape.Blocks);
    request.tp_frame_size = static_cast<unsigned>(slotBytes_);
    request.tp_frame_nr = static_cast<unsigned>(shape.Slots());
    if (::setsockopt(mapped.Socket, SOL_PACKET, PACKET_RX_RING, &request, sizeof request) != 0)
        return errno;
    const std::size_t size = RingBlockSize * shape.Blocks;
    void* ring = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, mapped.Socket, 0);
    if (ring == MAP_FAILED)
        return errno;
    mapped.Ring = static_cast<std::uint8_t*>(ring);
    mapped.Bytes = size;
    mapped.SlotsPerBlock = shape.SlotsPerBlock;
    mapped.Slots = shape.Slots();
    mapped.Next = 0;
    return 0;
}

int TReceiveRing::Attach(std::size_t bytes)
{
    return Map(live_, bytes);
}

std::size_t TReceiveRing::DrainMapped(TMapped& mapped, const TTake& take, std::unordered_multiset<std::uint64_t>* mine,
                                      std::unordered_multiset<std::uint64_t>* theirs) const
{
    if (mapped.Ring == nullptr)
        return 0;
    std::size_t taken = 0;
    // At most one lap, so that a ring filled as fast as it is read still lets the rest run.
    for (; taken < mapped.Slots; ++taken, mapped.Next = (mapped.Next + 1) % mapped.Slots) {
        auto* slot = mapped.Ring + mapped.Next / mapped.SlotsPerBlock * RingBlockSize +
                     mapped.Next % mapped.SlotsPerBlock * slotBytes_;
        auto* header = reinterpret_cast<tpacket2_hdr*>(slot);
        if ((__atomic_load_n(&header->tp_status, __ATOMIC_ACQUIRE) & TP_STATUS_USER) == 0)
            break;
        const auto* from = reinterpret_cast<const sockaddr_ll*>(slot + TPACKET_ALIGN(sizeof(tpacket2_hdr)));
        // The kernel's own offsets, checked against the slot all the same.
        if (header->tp_net + std::size_t{header->tp_snaplen} <= slotBytes_) {
            const std::span<const std::uint8_t> frame{slot + header->tp_net, header->tp_snaplen};
            bool echo = false;
            if (theirs != nullptr) {
                const std::uint64_t hash = FrameHash(frame, *from);
                const auto copy = theirs->find(hash);
                echo = copy != theirs->end();
                if (echo)
                    theirs->erase(copy);
                else if (mine != nullptr)
                    mine->insert(hash);
            }
            if (!echo)
                take(frame, *from);
        }
        __atomic_store_n(&header->tp_status, TP_STATUS_KERNEL, __ATOMIC_RELEASE);
    }
    return taken;
}

std::size_t TReceiveRing::Drain(const TTake& take)
{
    if (!growing_)
        return DrainMapped(live_, take, nullptr, nullptr);
    const bool leaving = leaving_.Socket >= 0;
    const std::size_t left = DrainMapped(leaving_, take, &fromLeaving_, &fromLive_);
    const std::size_t taken = left + DrainMapped(live_, take, leaving ? &fromLive_ : nullptr, &fromLeaving_);
    if (!leaving && std::chrono::steady_clock::now() - retired_ > GrowthEcho) {
        growing_ = false;
        fromLeaving_ = {};
        fromLive_ = {};
    }
    return taken;
}

int TReceiveRing::Grow(std::size_t bytes)
{
    if (spares_.empty() || leaving_.Socket >= 0)
        return EAGAIN;
    TMapped grown;
    grown.Socket = spares_.back();
    tpacket_req none{};
    if (const int error = Map(grown, bytes); error != 0) {
        // A ring set but not mapped is given back, so that the spare stays as it was made.
        ::setsockopt(grown.Socket, SOL_PACKET, PACKET_RX_RING, &none, sizeof none);
        return error;
    }
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(protocol_);
    if (::bind(grown.Socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::munmap(grown.Ring, grown.Bytes);
        ::setsockopt(grown.Socket, SOL_PACKET, PACKET_RX_RING, &none, sizeof none);
        return error;
    }
    spares_.pop_back();
    leaving_ = std::exchange(live_, grown);
    growing_ = true;
    return 0;
}

void TReceiveRing::Unmap(TMapped& mapped)
{
    if (mapped.Ring != nullptr)
        ::munmap(mapped.Ring, mapped.Bytes);
    if (mapped.Socket >= 0) {
        multicast_.Forget(mapped.Socket);
        ::close(mapped.Socket);
    }
    mapped = {};
}

void TReceiveRing::Retire()
{
    carriedDrops_ += TakeDroppedFrames(leaving_.Socket);
    Unmap(leaving_);
    retired_ = std::chrono::steady_clock::now();
}

void TReceiveRing::DropSpares()
{
    for (const int spare : spares_) {
        multicast_.Forget(spare);
        ::close(spare);
    }
    spares_.clear();
}

void TReceiveRing::Close()
{
    Unmap(leaving_);
    Unmap(live_);
    DropSpares();
}

std::uint64_t TReceiveRing::TakeDropped()
{
    const std::uint64_t dropped = std::exchange(carriedDrops_, 0) + TakeDroppedFrames(leaving_.Socket);
    return dropped + TakeDroppedFrames(live_.Socket);
}

}  // namespace brellion::listen
