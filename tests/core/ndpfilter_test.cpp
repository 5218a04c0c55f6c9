#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ndpfilter.h"
#include "ndppacket.h"

namespace brellion::listen {
namespace {

// The filter on the receiving end of a local datagram pair sees each datagram as a packet socket
// sees a packet, so the kernel's own run of it is tested without any privilege.
class NeighbourFilterTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends_), 0);
        ASSERT_EQ(AttachNeighbourFilter(ends_[1]), 0);
    }

    void TearDown() override
    {
        ::close(ends_[0]);
        ::close(ends_[1]);
    }

    // Whether the packet passes whole.
    bool Passes(const std::vector<std::uint8_t>& packet)
    {
        EXPECT_EQ(::send(ends_[0], packet.data(), packet.size(), 0), static_cast<ssize_t>(packet.size()));
        std::vector<std::uint8_t> received(packet.size() + 1);
        const ssize_t n = ::recv(ends_[1], received.data(), received.size(), MSG_DONTWAIT);
        if (n < 0)
            return false;
        received.resize(static_cast<std::size_t>(n));
        EXPECT_EQ(received, packet);
        return true;
    }

    int ends_[2] = {-1, -1};
};

struct FilterCase {
    const char* name;
    TPacket packet;
    bool passes;

    friend void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.name; }
};

class NeighbourFilterCaseTest : public NeighbourFilterTest, public testing::WithParamInterface<FilterCase> {};

TEST_P(NeighbourFilterCaseTest, PassesNeighbourDiscoveryOnly)
{
    EXPECT_EQ(Passes(GetParam().packet.Bytes()), GetParam().passes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NeighbourFilterCaseTest,
    testing::Values(
        FilterCase{"RouterSolicitation", {.Source = LinkLocal, .Type = RS}, true},
        FilterCase{"RouterAdvertisement", {.Source = LinkLocal, .Type = RA, .Lifetime = 1800}, true},
        FilterCase{"NeighbourSolicitation", {.Options = {LinkOption(SourceOption, OptionMAC)}}, true},
        FilterCase{"NeighbourAdvertisement", {.Type = NA, .Flags = Override}, true},
        // What the parser refuses past the type is its business, not the filter's.
        FilterCase{"CodeNotZero", {.Code = 1}, true}, FilterCase{"TypeOnly", {.Extra = -23}, true},
        FilterCase{"Redirect", {.Type = 137}, false}, FilterCase{"MulticastListenerReport", {.Type = 143}, false},
        FilterCase{"EchoRequest", {.Type = 128}, false}, FilterCase{"Type132", {.Type = 132}, false},
        FilterCase{"HopLimit254", {.HopLimit = 254}, false}, FilterCase{"UDP", {.NextHeader = 17}, false},
        FilterCase{"BehindAHopByHopHeader", {.NextHeader = 0}, false}, FilterCase{"IPv4Version", {.Version = 4}, false},
        FilterCase{"HeaderWithoutMessage", {.Extra = -24}, false}, FilterCase{"Empty", {.Extra = -64}, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(NeighbourFilterTest, StaysOnceAttached)
{
    const int unused = 0;
    EXPECT_NE(::setsockopt(ends_[1], SOL_SOCKET, SO_DETACH_FILTER, &unused, sizeof unused), 0);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(AttachNeighbourFilter(ends_[1]), EPERM);
    EXPECT_FALSE(Passes(TPacket{.Type = 128}.Bytes()));
}

}  // namespace
}  // namespace brellion::listen
