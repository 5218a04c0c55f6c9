#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "neighbourlines.h"

namespace brellion::listen {
namespace {

using namespace std::chrono_literals;

const TClock::time_point Start = TClock::time_point() + 1000h;

TNeighbourSighting Pair6(std::uint8_t host, std::uint8_t macHost, int interface = 2)
{
    return {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, host},
            {0x02, 0x00, 0x5e, 0x00, 0x00, macHost},
            interface};
}

TNeighbourSighting LinkLocal6(std::uint8_t macHost)
{
    return {{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x00, 0x5e, 0xff, 0xfe, 0x00, 0x00, macHost},
            {0x02, 0x00, 0x5e, 0x00, 0x00, macHost},
            2};
}

TNeighbourFrame Probe(const TNeighbourSighting& pair)
{
    return {ENeighbourMessage::NeighbourSolicitation, pair, true};
}

TNeighbourFrame Advertisement(const TNeighbourSighting& pair)
{
    return {ENeighbourMessage::NeighbourAdvertisement, pair, false, true};
}

TNeighbourFrame Solicitation(const TNeighbourSighting& pair)
{
    return {ENeighbourMessage::NeighbourSolicitation, pair};
}

struct Heard {
    int millisecond;
    TNeighbourFrame frame;
};

struct ProbeCase {
    const char* name;
    std::vector<Heard> heard;
    // "millisecond line" for each line told.
    std::vector<std::string> lines;
    TAdmission admission{};

    friend void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }
};

class NeighbourProbeTest : public testing::TestWithParam<ProbeCase> {};

void Note(std::vector<std::string>& told, TClock::time_point at, std::string text)
{
    const auto millisecond = std::chrono::duration_cast<std::chrono::milliseconds>(at - Start).count();
    for (std::size_t end; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1))
        told.push_back(std::to_string(millisecond) + " " + text.substr(0, end));
}

// Settles each wait when it ends, as the listener's loop wakes for it.
TEST_P(NeighbourProbeTest, AProbedAddressNobodyDefendsWithinASecondIsTheProbers)
{
    TNeighbourLines lines(GetParam().admission);
    std::vector<std::string> told;
    const auto settleUntil = [&](TClock::time_point until) {
        for (auto due = lines.NextSettle(); due && *due <= until; due = lines.NextSettle())
            Note(told, *due, lines.Settle(*due));
    };
    for (const auto& [millisecond, frame] : GetParam().heard) {
        const TClock::time_point now = Start + std::chrono::milliseconds(millisecond);
        settleUntil(now);
        Note(told, now, lines.Take(frame, now));
    }
    settleUntil(Start + 1h);
    EXPECT_EQ(told, GetParam().lines);
    EXPECT_EQ(lines.NextSettle(), std::nullopt);
}

const std::string B = " 2001:db8::b 02-00-5e-00-00-0b";
const std::string BofC = " 2001:db8::b 02-00-5e-00-00-0c";
const std::string C = " 2001:db8::c 02-00-5e-00-00-0c";
const std::string LinkLocalB = " fe80::200:5eff:fe00:b 02-00-5e-00-00-0b";
// One token, none added: only the first new sender comes in.
const TAdmission OneToken{.Burst = 1, .PerSecond = 0};

INSTANTIATE_TEST_SUITE_P(
    Cases, NeighbourProbeTest,
    testing::Values(ProbeCase{"UndefendedIsRecordedAfterTheWait",
                              {{0, Probe(Pair6(11, 11))}},
                              {"0 tentative6" + B, "1000 new6" + B}},
                    ProbeCase{"DefendedByAnAdvertisementWithinTheWait",
                              {{0, Probe(Pair6(11, 11))}, {200, Advertisement(Pair6(11, 12))}},
                              {"0 tentative6" + B, "200 new6" + BofC}},
                    ProbeCase{"DefendedByASolicitationFromTheAddress",
                              {{0, Probe(Pair6(11, 11))}, {999, Solicitation(Pair6(11, 12))}},
                              {"0 tentative6" + B, "999 new6" + BofC}},
                    ProbeCase{"ASecondProber",
                              {{0, Probe(Pair6(11, 11))}, {300, Probe(Pair6(11, 12))}},
                              {"0 tentative6" + B, "300 tentative6" + BofC}},
                    // The one token goes to the first prober; the second, turned away, contests all the same.
                    ProbeCase{"ASecondProberTurnedAwayStillContests",
                              {{0, Probe(Pair6(11, 11))}, {300, Probe(Pair6(11, 12))}},
                              {"0 tentative6" + B},
                              OneToken},
                    // Past the wait the address was the prober's; another device taking it is told as any change.
                    ProbeCase{"AnAdvertisementAfterTheWait",
                              {{0, Probe(Pair6(11, 11))}, {1500, Advertisement(Pair6(11, 12))}},
                              {"0 tentative6" + B, "1000 new6" + B, "1500 new6" + BofC}},
                    ProbeCase{"ItsOwnAdvertisementWithinTheWait",
                              {{0, Probe(Pair6(11, 11))}, {500, Advertisement(Pair6(11, 11))}},
                              {"0 tentative6" + B, "500 new6" + B}},
                    ProbeCase{"ARepeatedProbeKeepsTheFirstWait",
                              {{0, Probe(Pair6(11, 11))}, {800, Probe(Pair6(11, 11))}},
                              {"0 tentative6" + B, "1000 new6" + B}},
                    ProbeCase{"ADeviceOnAnotherLinkDefendsNothing",
                              {{0, Probe(Pair6(11, 11))}, {200, Advertisement(Pair6(11, 12, 3))}},
                              {"0 tentative6" + B, "200 new6" + BofC, "1000 new6" + B}},
                    ProbeCase{"TwoAddressesWaitApart",
                              {{0, Probe(Pair6(11, 11))}, {400, Probe(Pair6(12, 12))}},
                              {"0 tentative6" + B, "400 tentative6" + C, "1000 new6" + B, "1400 new6" + C}},
                    // A known sender takes no token, so it comes in when new ones are turned away.
                    ProbeCase{"AProberKnownByItsLinkLocal",
                              {{0, Solicitation(LinkLocal6(11))}, {100, Probe(Pair6(11, 11))}},
                              {"0 new6" + LinkLocalB, "100 tentative6" + B, "1100 new6" + B},
                              OneToken},
                    ProbeCase{"ANewProberWhenNewSendersAreTurnedAway",
                              {{0, Solicitation(Pair6(12, 12))}, {100, Probe(Pair6(11, 11))}},
                              {"0 new6" + C},
                              OneToken}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace brellion::listen
