/*
 * Asks the kernel over a netlink route socket for its neighbour table and turns the answer into
 * records of address, MAC and confirmation time. A read opens the socket, sends one dump request
 * for a family, then receives datagrams until the kernel marks the end. Each datagram goes through
 * a parser that the public parse functions also use, so both routes apply the same filters. The
 * family-specific part is a function passed in as a pointer, which either builds a record or
 * rejects the entry. No state outlives a call, and a failed read gives an empty list, not a
 * partial one.
 */
#include "neighbourdump.h"

#include <cerrno>
#include <cstring>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <optional>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "netlinkread.h"

namespace brellion {
namespace {

// The kernel answers at once; this only bounds a wait for an answer that never comes.
constexpr timeval AnswerWait{2, 0};

// Holds the rules common to both families. It must pass before a record is built, because
// ConfirmedAt dereferences the optional tick count without checking it.
bool Sighting(const TNeighbourFields& fields)
{
    constexpr std::uint16_t Unresolved = NUD_INCOMPLETE | NUD_FAILED | NUD_NOARP;
    // NUD_NONE is zero, so the mask cannot catch it and it needs its own comparison.
    return fields.State != NUD_NONE && (fields.State & Unresolved) == 0 && fields.Hardware.size() == 6 &&
           fields.ConfirmedTicksAgo.has_value();
}

std::int64_t ConfirmedAt(const TNeighbourFields& fields, std::int64_t now, long ticksPerSecond)
{
    // The cast drops part seconds: 250 ticks at 100 a second is 2 seconds, so with now at 1000 the
    // result is 998. The divisor must not be zero, which ParseDump ensures.
    return now - static_cast<std::int64_t>(*fields.ConfirmedTicksAgo / ticksPerSecond);
}

std::uint64_t MACOf(const TNeighbourFields& fields)
{
    std::uint64_t mac = 0;
    // The first octet ends up highest: 00:11:22:33:44:55 becomes 0x001122334455, leaving the top
    // 16 bits clear for six octets.
    for (const std::byte octet : fields.Hardware)
        mac = mac << 8 | static_cast<std::uint8_t>(octet);
    return mac;
}

// A neighbour of the family asked for, or none.
std::optional<TConfirmedNeighbour> Confirmed(const TNeighbourFields& fields, std::int64_t now, long ticksPerSecond)
{
    if (fields.IPv6)
        return std::nullopt;
    TConfirmedNeighbour neighbour;
    for (std::size_t i = 0; i < 4; ++i)
        neighbour.IP = neighbour.IP << 8 | fields.IP[i];
    neighbour.MAC = MACOf(fields);
    neighbour.ConfirmedAt = ConfirmedAt(fields, now, ticksPerSecond);
    return neighbour;
}

std::optional<TConfirmedNeighbour6> Confirmed6(const TNeighbourFields& fields, std::int64_t now, long ticksPerSecond)
{
    // A multicast group's entry maps to a group address, not to a device.
    if (!fields.IPv6 || fields.IP[0] == 0xff)
        return std::nullopt;
    return TConfirmedNeighbour6{fields.IP, MACOf(fields), ConfirmedAt(fields, now, ticksPerSecond)};
}

template <typename TNeighbour>
using TConfirm = std::optional<TNeighbour> (*)(const TNeighbourFields&, std::int64_t, long);

// Messages of other types, such as the end marker, are skipped here; ReadDump looks for the end
// itself.
template <typename TNeighbour>
std::vector<TNeighbour> ParseDump(std::span<const std::byte> datagram, std::int64_t now, long ticksPerSecond,
                                  TConfirm<TNeighbour> confirm)
{
    // The kernel counts in its user tick, 100 a second wherever sysconf could not say.
    if (ticksPerSecond <= 0)
        ticksPerSecond = 100;
    std::vector<TNeighbour> neighbours;
    for (const TNetlinkMessage& message : NetlinkMessages(datagram)) {
        if (message.Header.nlmsg_type != RTM_NEWNEIGH)
            continue;
        if (const auto fields = ParseNeighbourFields(message.Payload); fields && Sighting(*fields))
            if (auto neighbour = confirm(*fields, now, ticksPerSecond))
                neighbours.push_back(*neighbour);
    }
    return neighbours;
}

// Owns the descriptor and closes it once, hence no copying. A failed open leaves a negative
// descriptor, so Fd() has to be checked before use.
class TSocket final {
public:
    TSocket() = default;
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    ~TSocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    int Fd() const { return fd_; }

private:
    int fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
};

bool SendDumpRequest(int socket, std::uint32_t sequence, unsigned char family)
{
    struct {
        nlmsghdr Header;
        ndmsg Neighbour;
    } request{};
    // Header plus body, 16 + 12 = 28 bytes; the same length is sent and then compared with what
    // sendto reports.
    request.Header.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg));
    request.Header.nlmsg_type = RTM_GETNEIGH;
    request.Header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.Header.nlmsg_seq = sequence;
    request.Neighbour.ndm_family = family;
    // The port ID stays zero, which addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    for (;;) {
        const ssize_t sent = ::sendto(socket, &request, request.Header.nlmsg_len, 0,
                                      reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
        if (sent >= 0 || errno != EINTR)
            return sent == static_cast<ssize_t>(request.Header.nlmsg_len);
    }
}

template <typename TNeighbour>
std::vector<TNeighbour> ReadDump(std::int64_t now, unsigned char family, TConfirm<TNeighbour> confirm)
{
    const TSocket socket;
    constexpr std::uint32_t Sequence = 1;
    // The timeout is set before anything is sent, so no receive can block forever. It applies to
    // each recv, not to the whole dump.
    if (socket.Fd() < 0 || ::setsockopt(socket.Fd(), SOL_SOCKET, SO_RCVTIMEO, &AnswerWait, sizeof AnswerWait) != 0 ||
        !SendDumpRequest(socket.Fd(), Sequence, family))
        return {};
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    std::vector<TNeighbour> neighbours;
    // The kernel fills a datagram of at most 32 KB; a larger buffer never truncates one.
    std::vector<std::byte> datagram(64 * 1024);
    for (;;) {
        const ssize_t length = ::recv(socket.Fd(), datagram.data(), datagram.size(), 0);
        if (length < 0 && errno == EINTR)
            continue;
        // A timeout also lands here, and the neighbours gathered so far are dropped.
        if (length <= 0)
            return {};
        const std::span received(datagram.data(), static_cast<std::size_t>(length));
        // The end may share a datagram with the last neighbours.
        const auto part = ParseDump(received, now, ticksPerSecond, confirm);
        neighbours.insert(neighbours.end(), part.begin(), part.end());
        for (const TNetlinkMessage& message : NetlinkMessages(received)) {
            // A message with another sequence number cannot end the read.
            if (message.Header.nlmsg_seq != Sequence)
                continue;
            if (message.Header.nlmsg_type == NLMSG_DONE)
                return neighbours;
            if (message.Header.nlmsg_type == NLMSG_ERROR) {
                // Error 0 is an acknowledgement, which ends the answer as well.
                nlmsgerr error{};
                if (message.Payload.size() < sizeof error)
                    return {};
                std::memcpy(&error, message.Payload.data(), sizeof error);
                return error.error == 0 ? neighbours : std::vector<TNeighbour>{};
            }
        }
    }
}

}  // namespace

std::vector<TConfirmedNeighbour> ParseNeighbourDump(std::span<const std::byte> datagram, std::int64_t now,
                                                    long ticksPerSecond)
{
    return ParseDump(datagram, now, ticksPerSecond, TConfirm<TConfirmedNeighbour>(Confirmed));
}

std::vector<TConfirmedNeighbour6> ParseNeighbourDump6(std::span<const std::byte> datagram, std::int64_t now,
                                                      long ticksPerSecond)
{
    return ParseDump(datagram, now, ticksPerSecond, TConfirm<TConfirmedNeighbour6>(Confirmed6));
}

// An empty result can also mean that no neighbour qualified, so callers cannot tell that from a
// failure.
std::vector<TConfirmedNeighbour> ReadConfirmedNeighbours(std::int64_t now)
{
    return ReadDump(now, AF_INET, TConfirm<TConfirmedNeighbour>(Confirmed));
}

std::vector<TConfirmedNeighbour6> ReadConfirmedNeighbours6(std::int64_t now)
{
    return ReadDump(now, AF_INET6, TConfirm<TConfirmedNeighbour6>(Confirmed6));
}

}  // namespace brellion
