#include "namefilter.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "filterpair.h"
#include "namepacket.h"

namespace brellion::listen {
namespace {

class NameFilterTest : public TFilterPairTest<AttachNameFilter> {};

struct FilterCase {
    const char* name;
    TUdpPacket packet;
    bool passes;

    friend void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.name; }
};

// The fixture already is a testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class NameFilterCaseTest : public NameFilterTest, public testing::WithParamInterface<FilterCase> {};

TEST_P(NameFilterCaseTest, PassesNameServicesOnly)
{
    EXPECT_EQ(Passes(GetParam().packet.Bytes()), GetParam().passes);
}

// Any two of these bytes read as port 43690, so payload taken for a port cannot match a wanted
// one.
const TBytes Body(40, 0xaa);

INSTANTIATE_TEST_SUITE_P(
    Cases, NameFilterCaseTest,
    testing::Values(
        FilterCase{"Dhcp", {.Payload = Body}, true},
        FilterCase{"Mdns", {.Payload = Body, .DestinationPort = 5353}, true},
        FilterCase{"Netbios", {.Payload = Body, .DestinationPort = 137}, true},
        FilterCase{"Ssdp", {.Payload = Body, .DestinationPort = 1900}, true},
        FilterCase{"DhcpV6PortOverIPv4", {.Payload = Body, .DestinationPort = 547}, false},
        // The port is found past header options too.
        FilterCase{"DhcpBehindHeaderOptions", {.Payload = Body, .HeaderWords = 7}, true},
        FilterCase{"PortInOptionsIsNotTheHeaders", {.Payload = Body, .DestinationPort = 9, .HeaderWords = 6}, false},
        FilterCase{"DontFragment", {.Payload = Body, .Fragment = 0x4000}, true},
        FilterCase{"MoreFragments", {.Payload = Body, .Fragment = 0x2000}, false},
        FilterCase{"LaterFragment", {.Payload = Body, .Fragment = 0x0001}, false},
        FilterCase{"DhcpReply", {.Payload = Body, .DestinationPort = 68}, false},
        FilterCase{"Dns", {.Payload = Body, .DestinationPort = 53}, false},
        FilterCase{"NetbiosDatagram", {.Payload = Body, .DestinationPort = 138}, false},
        FilterCase{"FromPort67ToAnother", {.Payload = Body, .SourcePort = 67, .DestinationPort = 80}, false},
        FilterCase{"TcpToPort67", {.Payload = Body, .Protocol = 6}, false},
        FilterCase{"IPv6Version", {.Payload = Body, .Version = 6}, false},
        FilterCase{"CutBeforeThePort", {.Extra = -6}, false}, FilterCase{"Empty", {.Extra = -28}, false}),
    [](const auto& info) { return info.param.name; });

struct Filter6Case {
    const char* name;
    TUdp6Packet packet;
    bool passes;

    friend void PrintTo(const Filter6Case& c, std::ostream* out) { *out << c.name; }
};

class NameFilter6Test : public NameFilterTest, public testing::WithParamInterface<Filter6Case> {};

TEST_P(NameFilter6Test, PassesDhcp6ClientMessagesOnly)
{
    EXPECT_EQ(Passes(GetParam().packet.Bytes()), GetParam().passes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameFilter6Test,
    testing::Values(Filter6Case{"Dhcp6", {.Payload = Body}, true},
                    Filter6Case{"Dhcp6Reply", {.Payload = Body, .SourcePort = 547, .DestinationPort = 546}, false},
                    Filter6Case{"Mdns6", {.Payload = Body, .SourcePort = 5353, .DestinationPort = 5353}, false},
                    Filter6Case{"BehindAHopByHopHeader", {.Payload = Body, .NextHeader = 0}, false},
                    Filter6Case{"Tcp", {.Payload = Body, .NextHeader = 6}, false},
                    Filter6Case{"CutBeforeThePort", {.Extra = -6}, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(NameFilterTest, StaysOnceAttached)
{
    // Linux wants an int passed with this option, though its value has no effect.
    const int unused = 0;
    EXPECT_NE(::setsockopt(Receiver(), SOL_SOCKET, SO_DETACH_FILTER, &unused, sizeof unused), 0);
    EXPECT_EQ(errno, EPERM);
    // The attach function returns the error number itself, unlike setsockopt, which sets errno.
    EXPECT_EQ(AttachNameFilter(Receiver()), EPERM);
    // A refused port still being held back shows that the failed calls left the filter working.
    EXPECT_FALSE(Passes(TUdpPacket{.Payload = Body, .DestinationPort = 53}.Bytes()));
}

}  // namespace
}  // namespace brellion::listen
