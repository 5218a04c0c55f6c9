#include "receivering.h"

#include <algorithm>
#include <cerrno>
#include <sys/mman.h>
#include <sys/socket.h>

namespace brellion::listen {
namespace {

constexpr unsigned FrameSize = 2048;
// A block that fills slowly is handed over after this long, so a lone frame does not wait for more.
constexpr unsigned RetireMilliseconds = 4;

}  // namespace

TReceiveRing::~TReceiveRing()
{
    if (ring_ != nullptr)
        ::munmap(ring_, BlockSize * blocks_);
}

int TReceiveRing::Attach(int socket, std::size_t bytes)
{
    const std::size_t blocks = std::max<std::size_t>(1, bytes / BlockSize);
    const int version = TPACKET_V3;
    if (::setsockopt(socket, SOL_PACKET, PACKET_VERSION, &version, sizeof version) != 0)
        return errno;
    tpacket_req3 request{};
    request.tp_block_size = BlockSize;
    request.tp_block_nr = static_cast<unsigned>(blocks);
    request.tp_frame_size = FrameSize;
    request.tp_frame_nr = static_cast<unsigned>(BlockSize / FrameSize * blocks);
    request.tp_retire_blk_tov = RetireMilliseconds;
    if (::setsockopt(socket, SOL_PACKET, PACKET_RX_RING, &request, sizeof request) != 0)
        return errno;
    void* ring = ::mmap(nullptr, BlockSize * blocks, PROT_READ | PROT_WRITE, MAP_SHARED, socket, 0);
    if (ring == MAP_FAILED)
        return errno;
    ring_ = static_cast<std::uint8_t*>(ring);
    blocks_ = blocks;
    return 0;
}

void TReceiveRing::Drain(const TTake& take)
{
    for (std::size_t handled = 0; handled < blocks_; ++handled, next_ = (next_ + 1) % blocks_) {
        auto* block = reinterpret_cast<tpacket_block_desc*>(ring_ + next_ * BlockSize);
        if ((__atomic_load_n(&block->hdr.bh1.block_status, __ATOMIC_ACQUIRE) & TP_STATUS_USER) == 0)
            return;
        const std::uint32_t frames = block->hdr.bh1.num_pkts;
        std::size_t offset = block->hdr.bh1.offset_to_first_pkt;
        for (std::uint32_t i = 0; i < frames && offset + sizeof(tpacket3_hdr) <= BlockSize; ++i) {
            const auto* header = reinterpret_cast<const tpacket3_hdr*>(ring_ + next_ * BlockSize + offset);
            const auto* from = reinterpret_cast<const sockaddr_ll*>(reinterpret_cast<const std::uint8_t*>(header) +
                                                                    TPACKET_ALIGN(sizeof(tpacket3_hdr)));
            // The kernel's own offsets, checked against the block all the same.
            if (offset + header->tp_net + header->tp_snaplen <= BlockSize)
                take({reinterpret_cast<const std::uint8_t*>(header) + header->tp_net, header->tp_snaplen}, *from);
            if (header->tp_next_offset == 0)
                break;
            offset += header->tp_next_offset;
        }
        __atomic_store_n(&block->hdr.bh1.block_status, TP_STATUS_KERNEL, __ATOMIC_RELEASE);
    }
}

}  // namespace brellion::listen
