#include "chosenname.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <vector>

namespace brellion {
namespace {

constexpr std::uint64_t Laptop = 0x3c2226000001;
// Named both ways in every case, so that a lookup of the wrong device shows.
constexpr std::uint64_t Printer = 0x3c2226000002;

struct ChosenCase {
    const char* name;
    std::optional<TDeviceName> given;
    std::vector<THeardName> heard;
    const char* chosen;
    // The source of the heard name chosen; none when the user's or no name is.
    std::optional<ENameSource> source;
    bool withNames = true;
    bool withAutoNames = true;

    friend void PrintTo(const ChosenCase& c, std::ostream* out) { *out << c.name; }
};

THeardName Heard(ENameSource source, const char* name, TUnixTime at)
{
    return {Laptop, source, name, at};
}

class ChosenNameTest : public testing::TestWithParam<ChosenCase> {};

TEST_P(ChosenNameTest, IsTheUsersElseTheMostTrustedHeard)
{
    const ChosenCase& c = GetParam();
    TDeviceNames names;
    TAutoNames autoNames;
    names.SetStored(Printer, {"Printer", "", true});
    autoNames.Hear({Printer, ENameSource::DHCP, "hp-printer", 50});
    if (c.given)
        names.SetStored(Laptop, *c.given);
    for (const THeardName& heard : c.heard)
        autoNames.Hear(heard);

    const TChosenName chosen =
        ChosenName(c.withNames ? &names : nullptr, c.withAutoNames ? &autoNames : nullptr, Laptop);
    EXPECT_EQ(chosen.Name, c.chosen);
    if (!c.source) {
        EXPECT_EQ(chosen.Heard, nullptr);
        return;
    }
    ASSERT_NE(chosen.Heard, nullptr);
    EXPECT_EQ(chosen.Heard->Source, *c.source);
    EXPECT_EQ(chosen.Heard->Name, c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChosenNameTest,
    testing::Values(
        ChosenCase{"UsersNameOverHeard",
                   TDeviceName{"Annas laptop", "", false},
                   {Heard(ENameSource::DHCP, "annas-laptop", 100)},
                   "Annas laptop",
                   std::nullopt},
        ChosenCase{"UsersNameAlone", TDeviceName{"Annas laptop", "a note", true}, {}, "Annas laptop", std::nullopt},
        // Trust decides, not the time heard.
        ChosenCase{"DHCPOverTheOthers",
                   std::nullopt,
                   {Heard(ENameSource::DNS, "laptop.lan", 400), Heard(ENameSource::NetBIOS, "LAPTOP", 300),
                    Heard(ENameSource::MDNS, "Annas-MacBook", 200), Heard(ENameSource::DHCP, "annas-laptop", 100)},
                   "annas-laptop",
                   ENameSource::DHCP},
        ChosenCase{"MDNSOverNetBIOSAndDNS",
                   std::nullopt,
                   {Heard(ENameSource::DNS, "laptop.lan", 400), Heard(ENameSource::NetBIOS, "LAPTOP", 300),
                    Heard(ENameSource::MDNS, "Annas-MacBook", 200)},
                   "Annas-MacBook",
                   ENameSource::MDNS},
        ChosenCase{"NetBIOSOverDNS",
                   std::nullopt,
                   {Heard(ENameSource::DNS, "laptop.lan", 400), Heard(ENameSource::NetBIOS, "LAPTOP", 300)},
                   "LAPTOP",
                   ENameSource::NetBIOS},
        ChosenCase{
            "DNSAlone", std::nullopt, {Heard(ENameSource::DNS, "laptop.lan", 400)}, "laptop.lan", ENameSource::DNS},
        // An entry holding only a note or the known flag names nothing.
        ChosenCase{"EntryWithoutANameFallsToHeard",
                   TDeviceName{"", "under the desk", true},
                   {Heard(ENameSource::MDNS, "Annas-MacBook", 200)},
                   "Annas-MacBook",
                   ENameSource::MDNS},
        // Blanks are a name like any other; nothing trims them.
        ChosenCase{"BlankNameIsTheUsers",
                   TDeviceName{"  ", "", false},
                   {Heard(ENameSource::DHCP, "annas-laptop", 100)},
                   "  ",
                   std::nullopt},
        ChosenCase{"NoNames", std::nullopt, {}, "", std::nullopt},
        ChosenCase{"EntryWithoutANameAndNothingHeard", TDeviceName{"", "a note", false}, {}, "", std::nullopt},
        ChosenCase{"WithoutTheUsersNames",
                   TDeviceName{"Annas laptop", "", false},
                   {Heard(ENameSource::DHCP, "annas-laptop", 100)},
                   "annas-laptop",
                   ENameSource::DHCP,
                   false,
                   true},
        ChosenCase{"WithoutHeardNames",
                   TDeviceName{"Annas laptop", "", false},
                   {Heard(ENameSource::DHCP, "annas-laptop", 100)},
                   "Annas laptop",
                   std::nullopt,
                   true,
                   false},
        ChosenCase{"WithoutEither",
                   TDeviceName{"Annas laptop", "", false},
                   {Heard(ENameSource::DHCP, "annas-laptop", 100)},
                   "",
                   std::nullopt,
                   false,
                   false}),
    [](const testing::TestParamInfo<ChosenCase>& info) { return info.param.name; });

}  // namespace
}  // namespace brellion
