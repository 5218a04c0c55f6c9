#include "neighbourmessage.h"

#include <cstring>
#include <gtest/gtest.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <ostream>
#include <sys/socket.h>

#include "gateways.h"
#include "netlinkbuilder.h"

namespace brellion {
namespace {

const std::vector<std::uint8_t> IP9{198, 51, 100, 9};
const std::vector<std::uint8_t> MAC9{0x02, 0x00, 0x5e, 0x00, 0x00, 0x09};
const std::vector<std::uint8_t> MAC10{0x02, 0x00, 0x5e, 0x00, 0x00, 0x0a};
// The intact message that the damaged and joined datagrams below are made from. It has to stay
// below IP9 and MAC9, which are initialised first.
const TBytes Added = Message(RTM_NEWNEIGH, AF_INET, NUD_REACHABLE, IP9, MAC9);

TNeighbourEvent Event(bool deleted, std::uint16_t state, std::vector<std::uint8_t> hardware)
{
    return {deleted, {198, 51, 100, 9}, std::move(hardware), state};
}

// An IPv6 neighbour whose sixteen bytes are all first.
TNeighbourEvent Event6(bool deleted, std::uint16_t state, std::vector<std::uint8_t> hardware, std::uint8_t first)
{
    // The closing true marks the event as IPv6. A first of 0xff makes the address a multicast one,
    // as those begin with ff.
    TNeighbourEvent event{deleted, {}, std::move(hardware), state, true};
    event.IP.fill(first);
    return event;
}

struct TParseCase {
    std::string Name;
    TBytes Datagram;
    std::vector<TNeighbourEvent> Events;

    friend void PrintTo(const TParseCase& row, std::ostream* os) { *os << row.Name; }
};

class ParseNeighbourMessagesTest : public testing::TestWithParam<TParseCase> {};

TEST_P(ParseNeighbourMessagesTest, Events)
{
    EXPECT_EQ(ParseNeighbourMessages(GetParam().Datagram), GetParam().Events);
}

// Events come back in the order of the datagram, and a message of no interest does not stop the
// ones after it. A deletion is reported even without a hardware address. TruncatedAfterAWholeOne
// leaves 20 bytes of the second message, its 16-byte header and four more, and must still yield
// the first.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseNeighbourMessagesTest,
    testing::Values(
        TParseCase{"Added", Added, {Event(false, NUD_REACHABLE, MAC9)}},
        TParseCase{"Deleted", Message(RTM_DELNEIGH, AF_INET, NUD_FAILED, IP9, {}), {Event(true, NUD_FAILED, {})}},
        TParseCase{"TwoInOneDatagram",
                   Added + Message(RTM_NEWNEIGH, AF_INET, NUD_STALE, IP9, MAC10),
                   {Event(false, NUD_REACHABLE, MAC9), Event(false, NUD_STALE, MAC10)}},
        TParseCase{"IPv6",
                   Message(RTM_NEWNEIGH, AF_INET6, NUD_REACHABLE, std::vector<std::uint8_t>(16, 0xfe), MAC9) + Added,
                   {Event6(false, NUD_REACHABLE, MAC9, 0xfe), Event(false, NUD_REACHABLE, MAC9)}},
        TParseCase{"IPv4LengthInAnIPv6Message", Message(RTM_NEWNEIGH, AF_INET6, NUD_REACHABLE, IP9, MAC9), {}},
        TParseCase{"OtherFamilyPassedOver", Message(RTM_NEWNEIGH, AF_BRIDGE, NUD_REACHABLE, IP9, MAC9), {}},
        TParseCase{"OtherMessagePassedOver",
                   Message(RTM_NEWROUTE, AF_INET, 0, IP9, MAC9) + Added,
                   {Event(false, NUD_REACHABLE, MAC9)}},
        TParseCase{"WithoutAnIP", Message(RTM_NEWNEIGH, AF_INET, NUD_REACHABLE, {}, MAC9), {}},
        TParseCase{"IPOfTheWrongLength", Message(RTM_NEWNEIGH, AF_INET, NUD_REACHABLE, {198, 51, 100}, MAC9), {}},
        TParseCase{"TruncatedMessage", TBytes(Added.begin(), Added.end() - 4), {}},
        TParseCase{"TruncatedAfterAWholeOne",
                   Added + TBytes(Added.begin(), Added.begin() + 20),
                   {Event(false, NUD_REACHABLE, MAC9)}},
        TParseCase{"ShorterThanAHeader", TBytes(Added.begin(), Added.begin() + 8), {}}, TParseCase{"Empty", {}, {}},
        TParseCase{"LengthBelowTheHeader",
                   [] {
                       TBytes bytes = Added;
                       // The message length is the first field of the header and counts the header
                       // itself, so anything below 16 is impossible. Stepping on by 4 would read
                       // the rest of this header as a new message.
                       const std::uint32_t length = 4;
                       std::memcpy(bytes.data(), &length, sizeof length);
                       return bytes;
                   }(),
                   {}},
        TParseCase{"AttributeRunningPastTheMessage",
                   [] {
                       TBytes bytes = Added;
                       // Overwrites the length of the first attribute, which follows the 16-byte
                       // header and the 12-byte ndmsg, at offset 28. The message ends well before
                       // the 200 bytes now claimed, so the attribute must not be read.
                       const unsigned short length = 200;
                       std::memcpy(bytes.data() + NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(ndmsg)), &length, sizeof length);
                       return bytes;
                   }(),
                   {}}),
    [](const auto& info) { return info.param.Name; });

struct TNoteCase {
    std::string Name;
    std::vector<TNeighbourEvent> Events;
    // Whether each event is news worth a check.
    std::vector<bool> News;

    friend void PrintTo(const TNoteCase& row, std::ostream* os) { *os << row.Name; }
};

class NeighbourTableTest : public testing::TestWithParam<TNoteCase> {};

TEST_P(NeighbourTableTest, News)
{
    // One table sees all events of a case, so an answer depends on the events before it.
    TNeighbourTable table;
    std::vector<bool> news;
    for (const auto& event : GetParam().Events)
        news.push_back(table.Note(event));
    EXPECT_EQ(news, GetParam().News);
}

// News is a usable state with a hardware address that differs from the one last noted for that
// neighbour. EachUsableStateCounts therefore alternates MAC9 and MAC10, so that each of the six
// states has a change to report; with the address unchanged, as in the first case, only the first
// event counts. A deletion is no news itself but makes the table forget, and the address family is
// part of what tells neighbours apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, NeighbourTableTest,
    testing::Values(
        TNoteCase{"AppearsOnceInEachUsableState",
                  {Event(false, NUD_REACHABLE, MAC9), Event(false, NUD_STALE, MAC9), Event(false, NUD_DELAY, MAC9),
                   Event(false, NUD_PROBE, MAC9), Event(false, NUD_PERMANENT, MAC9)},
                  {true, false, false, false, false}},
        TNoteCase{"EachUsableStateCounts",
                  {Event(false, NUD_STALE, MAC9), Event(false, NUD_PERMANENT, MAC10), Event(false, NUD_NOARP, MAC9),
                   Event(false, NUD_DELAY, MAC10), Event(false, NUD_PROBE, MAC9), Event(false, NUD_REACHABLE, MAC10)},
                  {true, true, true, true, true, true}},
        TNoteCase{"IncompleteAndFailedAreNoNews",
                  {Event(false, NUD_INCOMPLETE, {}), Event(false, NUD_FAILED, MAC9), Event(false, NUD_NONE, MAC9)},
                  {false, false, false}},
        TNoteCase{"UsableWithoutAnAddressIsNoNews", {Event(false, NUD_REACHABLE, {})}, {false}},
        TNoteCase{
            "AnIPv6IsNotTheIPv4OfItsFirstBytes",
            {Event(false, NUD_REACHABLE, MAC9), TNeighbourEvent{false, {198, 51, 100, 9}, MAC9, NUD_REACHABLE, true},
             TNeighbourEvent{false, {198, 51, 100, 9}, MAC9, NUD_REACHABLE, true}},
            {true, true, false}},
        TNoteCase{"IPv6MulticastIsNoNews", {Event6(false, NUD_NOARP, MAC9, 0xff)}, {false}},
        TNoteCase{"DeletedThenBackIsNewsAgain",
                  {Event(false, NUD_REACHABLE, MAC9), Event(true, NUD_FAILED, {}), Event(false, NUD_REACHABLE, MAC9)},
                  {true, false, true}}),
    [](const auto& info) { return info.param.Name; });

struct TGatewayCase {
    std::string Name;
    std::string Table;
    std::vector<std::string> Gateways;

    friend void PrintTo(const TGatewayCase& row, std::ostream* os) { *os << row.Name; }
};

class DefaultGatewaysTest : public testing::TestWithParam<TGatewayCase> {};

TEST_P(DefaultGatewaysTest, Gateways)
{
    std::vector<std::string> gateways;
    // View gives the address padded with blanks to 15 characters, which is why the expected texts
    // end in blanks.
    for (const auto& ip : ParseDefaultGateways(GetParam().Table))
        gateways.emplace_back(ip.View());
    EXPECT_EQ(gateways, GetParam().Gateways);
}

const std::string Heading = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// Addresses are in hex with the lowest byte first: 097100CB read from its end is CB 00 71 09, so
// 203.0.113.9. A default route has destination and mask zero and flags 0003, up (1) and through a
// gateway (2); the last route of OtherRoutesPassedOver has only 0001 and is left out though it
// names a gateway. 016433C6 appears on eth0 and eth2 but is listed once, at its first place.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultGatewaysTest,
    testing::Values(TGatewayCase{"LowestByteFirst",
                                 Heading + "eth0\t00000000\t097100CB\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
                                 {"203.0.113.9    "}},
                    TGatewayCase{"OnePerInterfaceEachOnce",
                                 Heading + "eth0\t00000000\t016433C6\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                                           "eth1\t00000000\t017100CB\t0003\t0\t0\t200\t00000000\t0\t0\t0\n"
                                           "eth2\t00000000\t016433C6\t0003\t0\t0\t300\t00000000\t0\t0\t0\n",
                                 {"198.51.100.1   ", "203.0.113.1    "}},
                    TGatewayCase{"OtherRoutesPassedOver",
                                 Heading + "eth0\t006433C6\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
                                           "eth0\t007100CB\t016433C6\t0003\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
                                           "eth0\t00000000\t016433C6\t0001\t0\t0\t0\t00000000\t0\t0\t0\n",
                                 {}},
                    TGatewayCase{"DamagedLinesPassedOver",
                                 Heading + "eth0\t00000000\n" + "eth0\t00000000\tXYZ\t0003\n" +
                                     "eth0\t00000000\tFE7100CB\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
                                 {"203.0.113.254  "}},
                    TGatewayCase{"HeadingOnly", Heading, {}}, TGatewayCase{"Empty", "", {}}),
    [](const auto& info) { return info.param.Name; });

TEST(DefaultGatewaysFile, UnreadableFileHoldsNone)
{
    // A route table that cannot be opened gives an empty list, the same as one without a default
    // route.
    EXPECT_TRUE(DefaultGateways("/nonexistent/route").empty());
}

}  // namespace
}  // namespace brellion
