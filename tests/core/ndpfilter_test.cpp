#include "ndpfilter.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "filterpair.h"
#include "ndppacket.h"

namespace brellion::listen {
namespace {

class NeighbourFilterTest : public TFilterPairTest<AttachNeighbourFilter> {};

struct FilterCase {
    const char* name;
    TPacket packet;
    bool passes;

    friend void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.name; }
};

// Takes only the parameter interface as its second base, because the fixture already derives from
// testing::Test.
class NeighbourFilterCaseTest : public NeighbourFilterTest, public testing::WithParamInterface<FilterCase> {};

TEST_P(NeighbourFilterCaseTest, PassesNeighbourDiscoveryOnly)
{
    EXPECT_EQ(Passes(GetParam().packet.Bytes()), GetParam().passes);
}

// The types let through are 133 to 136, so 132 and 137 test both edges. Routers lower the hop
// limit, so only 255 shows that a packet was sent on this link. The default packet is 64 bytes, 40
// of them header: an Extra of -23 leaves the header and the type byte, which is enough, while -24
// leaves no type to read.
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
    // Linux answers EPERM here when the filter has been locked on the socket.
    EXPECT_NE(::setsockopt(Receiver(), SOL_SOCKET, SO_DETACH_FILTER, &unused, sizeof unused), 0);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(AttachNeighbourFilter(Receiver()), EPERM);
    // An echo request is still held back, so the refused calls above changed nothing.
    EXPECT_FALSE(Passes(TPacket{.Type = 128}.Bytes()));
}

}  // namespace
}  // namespace brellion::listen
