// Lists every IPv4 neighbour that sends ARP on any interface (or on those its --interface names) in
// ArpSeen.txt in the working folder, and tells of the IPv6 neighbours it hears in neighbour discovery
// and of the names devices give themselves in DHCP, multicast DNS and NetBIOS and of what they say they
// are in those, DHCPv6, SSDP, LLDP and CDP, sending nothing. It needs cap_net_raw only to open its
// sockets, and drops it before the first frame.
//
// Its lines on standard output are described in protocol.h, each pair told at once when new, then at
// most once a seen interval. A DHCP request for an address from the client's own hardware address is
// a sighting of that ARP pair too.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <map>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "allmulticast.h"
#include "arpframe.h"
#include "dhcp6frame.h"
#include "dhcpframe.h"
#include "droppedframes.h"
#include "framepace.h"
#include "growingring.h"
#include "interfacefilter.h"
#include "linkframe.h"
#include "linksocket.h"
#include "listing.h"
#include "listingwriter.h"
#include "mdnsframe.h"
#include "namelines.h"
#include "namesocket.h"
#include "ndpframe.h"
#include "ndpsocket.h"
#include "neighbourlines.h"
#include "netbiosframe.h"
#include "privileges.h"
#include "protocol.h"
#include "receivering.h"
#include "seenfile.h"
#include "sightings.h"
#include "signallines.h"
#include "ssdpframe.h"
#include "udpdatagram.h"
#include "writeschedule.h"

namespace brellion::listen {
namespace {

constexpr auto SweepInterval = std::chrono::seconds(1);
// After frames were taken on a busy segment (see TFramePace), the frame sockets are left out of the
// wait this long: a wake-up costs far more than the frame it brings, so the frames of every ring are
// taken together a few dozen times a second. The rings hold many times this long of frames
// meanwhile. A quiet segment's lone frame is taken at once.
constexpr auto FramePause = std::chrono::milliseconds(20);
// An ARP frame is 28 bytes; anything past this is padding.
constexpr std::size_t MaxFrameSize = 128;
// The ARP ring's slots hold the 28 bytes of IPv4 over Ethernet; the other rings' an Ethernet frame
// whole, as their readers parse whole datagrams.
constexpr std::size_t ArpSlot = SlotFor(28);
constexpr std::size_t FrameSlot = SlotFor(1500);
constexpr std::size_t MiB = 1024 * 1024;
// The rings start this small and grow with the rate heard, up to the ceiling of the options.
constexpr std::size_t ArpRingStart = MiB;
constexpr std::size_t LesserRingStart = 256 * 1024;
constexpr auto IgnoredReportInterval = std::chrono::seconds(10);

volatile std::sig_atomic_t stopSignal = 0;

void Stop(int signal)
{
    stopSignal = signal;
}

void Complain(const char* what, int error)
{
    std::fprintf(stderr, "brellion-listen: %s: %s\n", what, std::strerror(error));
}

// Asks the socket itself, so that nothing else is opened.
TInterface Describe(int socket, int index)
{
    TInterface interface;
    ifreq request{};
    request.ifr_ifindex = index;
    if (::ioctl(socket, SIOCGIFNAME, &request) != 0) {
        interface.Name = std::to_string(index);
        return interface;
    }
    interface.Name = request.ifr_name;
    request.ifr_addr.sa_family = AF_INET;
    if (::ioctl(socket, SIOCGIFADDR, &request) == 0) {
        char text[INET_ADDRSTRLEN];
        const auto* address = reinterpret_cast<const sockaddr_in*>(&request.ifr_addr);
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr)
            interface.Address = text;
    }
    return interface;
}

// The lines for the program, kept until its end of the pipe takes them: the file is the truth,
// but a line lost would hold the program's check back to the next minute.
class TOutput final {
public:
    void Add(const std::string& line) { pending_ += line; }
    bool Pending() const { return !pending_.empty(); }

    // Writes what the pipe takes now; a reader that is gone takes nothing more.
    void Flush()
    {
        while (!pending_.empty()) {
            const ssize_t n = ::write(STDOUT_FILENO, pending_.data(), pending_.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN)
                pending_.clear();
            if (n <= 0)
                return;
            pending_.erase(0, static_cast<std::size_t>(n));
        }
    }

private:
    std::string pending_;
};

class TListener final {
public:
    TListener(TReceiveRing& ring, TReceiveRing& neighbourRing, TReceiveRing& nameRing, TReceiveRing& linkRing,
              std::size_t ringCeiling, std::size_t lesserCeiling, TAllMulticast& multicast, TAdmission admission,
              std::chrono::seconds seenInterval, std::chrono::seconds interfaceInterval, TInterfaceFilter interfaces)
        : ring_(ring),
          neighbourRing_(neighbourRing),
          nameRing_(nameRing),
          linkRing_(linkRing),
          arpGrowth_(ring, ArpSlot, ringCeiling),
          neighbourGrowth_(neighbourRing, FrameSlot, lesserCeiling),
          nameGrowth_(nameRing, FrameSlot, lesserCeiling),
          linkGrowth_(linkRing, FrameSlot, lesserCeiling),
          gate_(std::make_shared<TAdmissionGate>(admission)),
          sightings_(gate_, seenInterval),
          neighbours_(gate_, seenInterval),
          names_(gate_, seenInterval),
          signals_(gate_, seenInterval),
          multicast_(multicast),
          interfaceInterval_(interfaceInterval),
          interfaces_(std::move(interfaces))
    {
    }

    int Run()
    {
        // A fresh start lists nothing yet; the file left by an earlier run would name stale pairs.
        schedule_.NoteChange();
        sigset_t waiting;
        ::sigprocmask(SIG_SETMASK, nullptr, &waiting);
        ::sigdelset(&waiting, SIGTERM);
        ::sigdelset(&waiting, SIGINT);
        auto nextSweep = TClock::now() + SweepInterval;
        auto nextInterfaceLook = TClock::now() + interfaceInterval_;
        auto framesDue = TClock::now();
        while (stopSignal == 0) {
            auto now = TClock::now();
            if (const auto due = schedule_.Due(); due && *due <= now && !writer_.Busy())
                Write(now);
            if (const auto due = neighbours_.NextSettle(); due && *due <= now)
                output_.Add(neighbours_.Settle(now));
            if (const auto due = names_.Due(); due && *due <= now) {
                output_.Add(names_.TakeDue(now));
                output_.Flush();
            }
            if (const auto due = signals_.Due(); due && *due <= now) {
                output_.Add(signals_.TakeDue(now));
                output_.Flush();
            }
            if (now >= nextSweep) {
                if (sightings_.Expire(now))
                    schedule_.NoteChange();
                neighbours_.Expire(now);
                names_.Expire(now);
                signals_.Expire(now);
                ReportIgnored(now);
                ReportDropped(now);
                nextSweep = now + SweepInterval;
            }
            // Interfaces come and go (Wi-Fi, a dock, a VPN); a new one is asked for all multicast too.
            if (now >= nextInterfaceLook) {
                multicast_.Refresh();
                interfaces_.Refresh();
                nextInterfaceLook = now + interfaceInterval_;
            }

            auto wake = nextSweep;
            // A write that is due waits for the one running to end, which wakes the wait itself.
            if (const auto due = schedule_.Due(); due && *due < wake && !writer_.Busy())
                wake = *due;
            if (const auto due = neighbours_.NextSettle(); due && *due < wake)
                wake = *due;
            if (const auto due = names_.Due(); due && *due < wake)
                wake = *due;
            if (const auto due = signals_.Due(); due && *due < wake)
                wake = *due;
            const bool pausing = now < framesDue;
            if (pausing && framesDue < wake)
                wake = framesDue;
            const auto wait = wake <= now ? TClock::duration::zero() : wake - now;
            const timespec timeout{
                std::chrono::duration_cast<std::chrono::seconds>(wait).count(),
                std::chrono::duration_cast<std::chrono::nanoseconds>(wait % std::chrono::seconds(1)).count()};
            // A socket of -1 is passed over.
            pollfd watched[7] = {{pausing ? -1 : ring_.Socket(), POLLIN, 0},
                                 {pausing ? -1 : neighbourRing_.Socket(), POLLIN, 0},
                                 {pausing ? -1 : nameRing_.Socket(), POLLIN, 0},
                                 {pausing ? -1 : linkRing_.Socket(), POLLIN, 0},
                                 {STDIN_FILENO, POLLIN, 0},
                                 {writer_.Busy() ? writer_.Ended() : -1, POLLIN, 0},
                                 {STDOUT_FILENO, POLLOUT, 0}};
            const int ready = ::ppoll(watched, output_.Pending() ? 7 : 6, &timeout, &waiting);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0) {
                Complain("waiting for frames", errno);
                return 1;
            }
            if (watched[4].revents != 0 && InputEnded())
                return 0;
            if (watched[5].revents & POLLIN)
                Written();
            if (watched[0].revents & (POLLERR | POLLNVAL)) {
                Complain("reading ARP frames", EIO);
                return 1;
            }
            std::size_t taken = 0;
            if (watched[0].revents & POLLIN)
                taken += arpGrowth_.Receive([this](TClock::time_point now) { return ReceiveArp(now); });
            // IPv6 is the lesser part: without it, ARP goes on.
            if (watched[1].revents & (POLLERR | POLLNVAL)) {
                Complain("reading IPv6 neighbour discovery", EIO);
                neighbourRing_.Close();
            } else if (watched[1].revents & POLLIN) {
                taken += neighbourGrowth_.Receive([this](TClock::time_point now) { return ReceiveNeighbours(now); });
            }
            // So are the names.
            if (watched[2].revents & (POLLERR | POLLNVAL)) {
                Complain("reading device names", EIO);
                nameRing_.Close();
            } else if (watched[2].revents & POLLIN) {
                taken += nameGrowth_.Receive([this](TClock::time_point now) { return ReceiveNames(now); });
            }
            // And the switches' announcements.
            if (watched[3].revents & (POLLERR | POLLNVAL)) {
                Complain("reading LLDP and CDP", EIO);
                linkRing_.Close();
            } else if (watched[3].revents & POLLIN) {
                taken += linkGrowth_.Receive([this](TClock::time_point now) { return ReceiveLinkFrames(now); });
            }
            if (output_.Pending() && watched[6].revents != 0)
                output_.Flush();
            if (taken > 0) {
                const auto taking = TClock::now();
                pace_.Note(taken, taking);
                if (pace_.Busy(taking))
                    framesDue = taking + FramePause;
            }
        }
        return 0;
    }

private:
    bool InputEnded()
    {
        char ignored[256];
        const ssize_t n = ::read(STDIN_FILENO, ignored, sizeof ignored);
        return n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
    }

    static TLinkFacts Facts(const sockaddr_ll& from)
    {
        return {from.sll_hatype, ntohs(from.sll_protocol), from.sll_pkttype, from.sll_ifindex};
    }

    std::size_t ReceiveArp(TClock::time_point now)
    {
        const std::size_t taken = ring_.Drain([&](std::span<const std::uint8_t> frame, const sockaddr_ll& from) {
            if (!interfaces_.Admits(from.sll_ifindex))
                return;
            gate_->NextFrame();
            Take(frame.data(), std::min<std::size_t>(frame.size(), MaxFrameSize), from, now);
        });
        if (output_.Pending())
            output_.Flush();
        return taken;
    }

    std::size_t ReceiveNeighbours(TClock::time_point now)
    {
        const std::size_t taken =
            neighbourRing_.Drain([&](std::span<const std::uint8_t> packet, const sockaddr_ll& from) {
                THardwareAddress source;
                if (from.sll_halen != source.size() || !interfaces_.Admits(from.sll_ifindex))
                    return;
                std::copy_n(from.sll_addr, source.size(), source.begin());
                gate_->NextFrame();
                if (const auto frame = ParseNeighbourFrame(packet, Facts(from), source))
                    output_.Add(neighbours_.Take(*frame, now));
            });
        if (output_.Pending())
            output_.Flush();
        return taken;
    }

    std::size_t ReceiveNames(TClock::time_point now)
    {
        const std::size_t taken = nameRing_.Drain([&](std::span<const std::uint8_t> packet, const sockaddr_ll& from) {
            THardwareAddress source;
            if (from.sll_halen != source.size() || !interfaces_.Admits(from.sll_ifindex))
                return;
            std::copy_n(from.sll_addr, source.size(), source.begin());
            // One frame: its sighting, name and signals are one sender heard once.
            gate_->NextFrame();
            const TLinkFacts link = Facts(from);
            if (const auto dhcp6 = ParseDhcp6Frame(packet, link, source)) {
                TakeSignals(source, Dhcp6Signals(*dhcp6), now);
                if (!dhcp6->HostName.empty())
                    output_.Add(names_.Take({source, ENameSource::DHCP, dhcp6->HostName, link.InterfaceIndex}, now));
                return;
            }
            const auto datagram = ReadDatagram(packet, link);
            if (!datagram)
                return;
            std::optional<TSelfName> name;
            switch (datagram->DestinationPort) {
            case 67:
                name = TakeDhcp(packet, link, source, now);
                break;
            case 5353:
                name = ParseMdnsFrame(packet, link, source);
                TakeSignals(source, ParseMdnsSignals(packet, link, source), now);
                break;
            case 137:
                name = ParseNetbiosFrame(packet, link, source);
                if (const auto suffix = ParseNetbiosSuffix(packet, link, source))
                    TakeSignals(source, {*suffix}, now);
                break;
            case 1900:
                TakeSignals(source, ParseSsdpFrame(packet, link, source), now);
                break;
            default:
                break;
            }
            if (name)
                output_.Add(names_.Take(*name, now));
        });
        if (output_.Pending())
            output_.Flush();
        return taken;
    }

    std::size_t ReceiveLinkFrames(TClock::time_point now)
    {
        const std::size_t taken = linkRing_.Drain([&](std::span<const std::uint8_t> frame, const sockaddr_ll& from) {
            THardwareAddress source;
            if (from.sll_halen != source.size() || !interfaces_.Admits(from.sll_ifindex))
                return;
            std::copy_n(from.sll_addr, source.size(), source.begin());
            gate_->NextFrame();
            TakeSignals(source, ParseLinkFrame(frame, Facts(from), source), now);
        });
        if (output_.Pending())
            output_.Flush();
        return taken;
    }

    void TakeSignals(const THardwareAddress& source, const std::vector<TSignal>& signals, TClock::time_point now)
    {
        for (const TSignal& signal : signals)
            output_.Add(signals_.Take(source, signal, now));
    }

    // A client that asks for an address from its own hardware address holds it, or is about to:
    // a sighting of the pair as ARP would give.
    std::optional<TSelfName> TakeDhcp(std::span<const std::uint8_t> packet, const TLinkFacts& link,
                                      const THardwareAddress& source, TClock::time_point now)
    {
        const auto frame = ParseDhcpFrame(packet, link, source);
        if (!frame)
            return std::nullopt;
        if (frame->Requested)
            TakeSighting({*frame->Requested, frame->Client, frame->InterfaceIndex}, now);
        TakeSignals(frame->Client, DhcpSignals(*frame), now);
        if (frame->HostName.empty())
            return std::nullopt;
        return TSelfName{frame->Client, ENameSource::DHCP, frame->HostName, frame->InterfaceIndex};
    }

    void Take(const std::uint8_t* frame, std::size_t size, const sockaddr_ll& from, TClock::time_point now)
    {
        if (const auto sighting = ParseArpFrame({frame, size}, Facts(from)))
            TakeSighting(*sighting, now);
    }

    void TakeSighting(const TSighting& sighting, TClock::time_point now)
    {
        const auto merge = sightings_.Merge(sighting, now);
        if (merge.Seen)
            output_.Add(WriteLine(TPairLine{TPairLine::EKind::Seen, sighting.IP, sighting.MAC}));
        switch (merge.Change) {
        case TSightings::EChange::Added:
            // Told now, for the program's presence and notices; its check waits for the listed line.
            output_.Add(WriteLine(TPairLine{TPairLine::EKind::New, sighting.IP, sighting.MAC}));
            listedDue_ = true;
            schedule_.NoteChange();
            break;
        case TSightings::EChange::Moved:
            schedule_.NoteChange();
            break;
        case TSightings::EChange::Refreshed:
        case TSightings::EChange::Ignored:
            break;
        }
    }

    // Starts writing the listing from a copy of the table's rows, a few bytes a pair, on the
    // writer's thread; the rings are drained meanwhile.
    void Write(TClock::time_point now)
    {
        std::vector<TSighting> rows = sightings_.Sorted();
        std::map<int, TInterface> interfaces;
        for (const TSighting& row : rows)
            if (!interfaces.contains(row.InterfaceIndex))
                interfaces.emplace(row.InterfaceIndex, Describe(ring_.Socket(), row.InterfaceIndex));
        writing_ = {now, std::exchange(listedDue_, false), rows.size()};
        schedule_.Started();
        writer_.Start(std::move(rows), std::move(interfaces));
    }

    void Written()
    {
        const auto error = writer_.Take();
        if (!error)
            return;
        schedule_.Written(writing_.Started, TClock::now(), *error == 0);
        if (*error != 0) {
            listedDue_ = listedDue_ || writing_.NewPairs;
            // Told once per kind of failure, not at every retry.
            if (*error != lastError_)
                Complain("cannot write ArpSeen.txt", *error);
            lastError_ = *error;
            return;
        }
        lastError_ = 0;
        if (writing_.NewPairs) {
            output_.Add(WriteLine(TListedLine{writing_.Rows}));
            output_.Flush();
        }
    }

    // While new senders are being dropped, their count is told now and then, not for every one.
    void ReportIgnored(TClock::time_point now)
    {
        const std::uint64_t ignored = gate_->Ignored();
        if (ignored == reportedIgnored_ || (lastReport_ && now - *lastReport_ < IgnoredReportInterval))
            return;
        reportedIgnored_ = ignored;
        lastReport_ = now;
        output_.Add(WriteLine(TIgnoredLine{ignored}));
        output_.Flush();
    }

    // The frames the rings had no room for are counted at every sweep and told now and then.
    void ReportDropped(TClock::time_point now)
    {
        for (TReceiveRing* ring : {&ring_, &neighbourRing_, &nameRing_, &linkRing_})
            dropped_.Add(ring->TakeDropped());
        if (const auto line = dropped_.Due(now)) {
            output_.Add(WriteLine(*line));
            output_.Flush();
        }
    }

    TReceiveRing& ring_;
    TReceiveRing& neighbourRing_;
    TReceiveRing& nameRing_;
    TReceiveRing& linkRing_;
    TGrowingRing arpGrowth_;
    TGrowingRing neighbourGrowth_;
    TGrowingRing nameGrowth_;
    TGrowingRing linkGrowth_;
    TFramePace pace_;
    // One bucket for the new senders of ARP, IPv6, names and signals, so that a flood of all adds no more.
    std::shared_ptr<TAdmissionGate> gate_;
    TSightings sightings_;
    TNeighbourLines neighbours_;
    TNameLines names_;
    TSignalLines signals_;
    TWriteSchedule schedule_;
    // A pair was told new since the file was last written.
    bool listedDue_ = false;
    TListingWriter writer_;
    // The write running: when it started, whether it holds pairs told new, and how many rows.
    struct TWriting {
        TClock::time_point Started;
        bool NewPairs = false;
        std::size_t Rows = 0;
    } writing_;
    TOutput output_;
    TDroppedFrames dropped_;
    std::uint64_t reportedIgnored_ = 0;
    std::optional<TClock::time_point> lastReport_;
    int lastError_ = 0;
    TAllMulticast& multicast_;
    std::chrono::seconds interfaceInterval_;
    TInterfaceFilter interfaces_;
};

struct TOptions {
    TAdmission Admission;
    std::chrono::seconds SeenInterval = TSightings::SeenInterval;
    std::chrono::seconds InterfaceInterval{60};
    std::size_t RingMB = DefaultRingMB;
    TInterfaceFilter Interfaces;
};

// The options: "--max-pairs N", the most pairs listed at once, "--burst N", the new senders taken
// at once before the rate applies, "--seen-interval N", the least seconds between two lines of
// one pair, "--interface-interval N", the seconds between two looks for new interfaces, so that
// a test need not wait a minute, and "--ring-mb N", the most MiB the ARP receive ring grows to, up to MaxRingMB;
// "--interface NAME", once for each interface to hear, for every one when none is named.
std::optional<TOptions> ParseOptions(int argc, char* argv[])
{
    TOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--interface" && i + 1 < argc) {
            if (!options.Interfaces.Add(argv[++i]))
                return std::nullopt;
            continue;
        }
        if ((option != "--max-pairs" && option != "--burst" && option != "--seen-interval" &&
             option != "--interface-interval" && option != "--ring-mb") ||
            i + 1 >= argc)
            return std::nullopt;
        char* end = nullptr;
        errno = 0;
        const unsigned long long value = std::strtoull(argv[++i], &end, 10);
        if (errno != 0 || end == argv[i] || *end != '\0' || value == 0 || value > MaxPairsLimit)
            return std::nullopt;
        if (option == "--max-pairs")
            options.Admission.MaxPairs = static_cast<std::size_t>(value);
        else if (option == "--burst")
            options.Admission.Burst = static_cast<double>(value);
        else if (option == "--seen-interval")
            options.SeenInterval = std::chrono::seconds(value);
        else if (option == "--ring-mb" && value > MaxRingMB)
            return std::nullopt;
        else if (option == "--ring-mb")
            options.RingMB = static_cast<std::size_t>(value);
        else
            options.InterfaceInterval = std::chrono::seconds(value);
    }
    return options;
}

}  // namespace
}  // namespace brellion::listen

int main(int argc, char* argv[])
{
    using namespace brellion::listen;
    const pid_t parent = ::getppid();
    TPacketSockets arp = OpenFilteredSockets(nullptr, ETH_P_ARP);
    if (arp.Socket < 0) {
        const int error = arp.Error;
        std::fprintf(stderr, "brellion-listen: cannot read ARP frames: %s%s\n", std::strerror(error),
                     error == EPERM || error == EACCES ? " (the program needs cap_net_raw)" : "");
        return 1;
    }
    TPacketSockets neighbours = OpenNeighbourSockets();
    TPacketSockets names = OpenNameSockets();
    TPacketSockets links = OpenLinkSockets();
    // Asked while the capability is held, which an older kernel may want; the spares too, as a
    // ring that grows closes the socket it leaves and its memberships with it.
    TAllMulticast multicast;
    for (const TPacketSockets* lesser : {&neighbours, &names, &links}) {
        multicast.Add(lesser->Socket);
        for (const int spare : lesser->Spares)
            multicast.Add(spare);
    }
    if (const int error = DropPrivileges(); error != 0) {
        Complain("cannot drop its privileges", error);
        return 1;
    }
    const auto options = ParseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "brellion-listen: usage: brellion-listen [--max-pairs N] [--burst N] [--seen-interval N] "
                     "[--interface-interval N] [--ring-mb N] [--interface NAME]..., N from 1 to %zu, at most %zu "
                     "MiB of ring\n",
                     MaxPairsLimit, MaxRingMB);
        return 2;
    }
    // The rings need no capability: sized by the options, they are set up once it is gone.
    const std::size_t ringCeiling = options->RingMB * MiB;
    TReceiveRing ring(arp.Socket, std::move(arp.Spares), arp.Protocol, ArpSlot, multicast);
    if (const int error = ring.Attach(std::min(ArpRingStart, ringCeiling)); error != 0) {
        Complain("cannot set up the receive ring", error);
        return 1;
    }
    const std::size_t lesserCeiling = std::max<std::size_t>(MiB, ringCeiling / 8);
    TReceiveRing neighbourRing(neighbours.Socket, std::move(neighbours.Spares), neighbours.Protocol, FrameSlot,
                               multicast);
    TReceiveRing nameRing(names.Socket, std::move(names.Spares), names.Protocol, FrameSlot, multicast);
    TReceiveRing linkRing(links.Socket, std::move(links.Spares), links.Protocol, FrameSlot, multicast);
    for (auto [lesserRing, sockets] :
         {std::pair{&neighbourRing, &neighbours}, std::pair{&nameRing, &names}, std::pair{&linkRing, &links}}) {
        if (lesserRing->Socket() < 0)
            lesserRing->Close();
        else if (const int refused = lesserRing->Attach(LesserRingStart); refused != 0) {
            lesserRing->Close();
            sockets->Error = refused;
        }
    }
    if (neighbourRing.Socket() < 0)
        Complain("not listening for IPv6 neighbours", neighbours.Error);
    if (nameRing.Socket() < 0)
        Complain("not listening for device names", names.Error);
    if (linkRing.Socket() < 0)
        Complain("not listening for LLDP and CDP", links.Error);
    if (!FollowParent(parent))
        return 0;

    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGTERM);
    sigaddset(&stopping, SIGINT);
    // Held back except while waiting, so that a stop never cuts a write short.
    ::sigprocmask(SIG_BLOCK, &stopping, nullptr);
    struct sigaction stop {};
    stop.sa_handler = Stop;
    ::sigaction(SIGTERM, &stop, nullptr);
    ::sigaction(SIGINT, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    ::fcntl(STDOUT_FILENO, F_SETFL, ::fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);

    return TListener(ring, neighbourRing, nameRing, linkRing, ringCeiling, lesserCeiling, multicast, options->Admission,
                     options->SeenInterval, options->InterfaceInterval, options->Interfaces)
        .Run();
}
