#include "autonames.h"

#include <gtest/gtest.h>

#include "devicelinks.h"
#include "macaddress.h"
#include "makertable.h"
#include "virtualprefixes.h"

namespace brellion {
namespace {

constexpr std::uint64_t Laptop = 0x3c2226000001;

TEST(AutoNamesTest, TheMostTrustedSourceShowsWhateverCameFirst)
{
    struct Step {
        ENameSource source;
        const char* name;
        const char* shown;
    };
    const Step steps[]{
        {ENameSource::DNS, "laptop.lan", "laptop.lan"},       {ENameSource::NetBIOS, "LAPTOP", "LAPTOP"},
        {ENameSource::DNS, "laptop.home.lan", "LAPTOP"},      {ENameSource::DHCP, "annas-laptop", "annas-laptop"},
        {ENameSource::MDNS, "Annas-MacBook", "annas-laptop"},
    };
    TAutoNames names;
    TUnixTime time = 100;
    for (const Step& step : steps) {
        names.Hear({Laptop, step.source, step.name, ++time});
        ASSERT_NE(names.Best(Laptop), nullptr);
        EXPECT_EQ(names.Best(Laptop)->Name, step.shown) << step.name;
    }
    EXPECT_EQ(names.Of(Laptop, ENameSource::DNS)->Name, "laptop.home.lan");
    EXPECT_EQ(names.Best(0x3c2226000002), nullptr);
}

TEST(AutoNamesTest, OnlyANewOrChangedNameIsNews)
{
    TAutoNames names;
    EXPECT_EQ(names.Hear({Laptop, ENameSource::DHCP, "laptop", 100}), TAutoNames::EHeard::New);
    EXPECT_EQ(names.Hear({Laptop, ENameSource::DHCP, "laptop", 160}), TAutoNames::EHeard::Again);
    EXPECT_EQ(names.Of(Laptop, ENameSource::DHCP)->HeardAt, 160);
    EXPECT_EQ(names.Hear({Laptop, ENameSource::MDNS, "laptop", 170}), TAutoNames::EHeard::New);
    EXPECT_EQ(names.Hear({Laptop, ENameSource::DHCP, "laptop-2", 180}), TAutoNames::EHeard::New);
    EXPECT_EQ(names.All().size(), 2u);
}

// A device that renames itself in every frame holds one name a source, the newest: nothing of the
// names before stays to be found.
TEST(AutoNamesTest, ARenamingDeviceHoldsTheNewestNameOfEachSource)
{
    TAutoNames names;
    for (int n = 0; n < 10000; ++n)
        for (const ENameSource source : NameSources)
            names.Hear({Laptop, source, "laptop-" + std::to_string(n), n});
    EXPECT_EQ(names.Devices(), 1u);
    ASSERT_EQ(names.All().size(), NameSources.size());
    for (const THeardName& name : names.All())
        EXPECT_EQ(name, (THeardName{Laptop, name.Source, "laptop-9999", 9999}));
    EXPECT_TRUE(names.OthersCalled("laptop-0", 0x01).empty());
    EXPECT_EQ(names.LastOtherCalled("laptop-9998", 0x01), nullptr);
}

TEST(AutoNamesTest, OthersCalledFindsDHCPAndMDNSNamesLetterCaseAside)
{
    TAutoNames names;
    names.Hear({0x0a, ENameSource::DHCP, "Annas-iPhone", 1});
    names.Hear({0x0b, ENameSource::MDNS, "annas-iphone", 1});
    // The resolver and NetBIOS say what others were told, not what the device calls itself.
    names.Hear({0x0c, ENameSource::DNS, "annas-iphone", 1});
    names.Hear({0x0d, ENameSource::NetBIOS, "ANNAS-IPHONE", 1});
    names.Hear({0x0e, ENameSource::DHCP, "annas-iphone-2", 1});
    EXPECT_EQ(names.OthersCalled("ANNAS-IPHONE", 0x0b), (std::vector<std::uint64_t>{0x0a}));
    EXPECT_EQ(names.OthersCalled("annas-iphone", 0x01), (std::vector<std::uint64_t>{0x0a, 0x0b}));
    EXPECT_TRUE(names.OthersCalled("", 0x01).empty());
}

TEST(AutoNamesTest, LastOtherCalledIsTheNameHeardLast)
{
    TAutoNames names;
    names.Hear({0x0a, ENameSource::DHCP, "Annas-iPhone", 300});
    names.Hear({0x0a, ENameSource::MDNS, "annas-ipad", 900});
    names.Hear({0x0b, ENameSource::MDNS, "annas-iphone", 500});
    names.Hear({0x0c, ENameSource::NetBIOS, "ANNAS-IPHONE", 800});
    names.Hear({0x0d, ENameSource::DHCP, "annas-iphone", 500});
    const THeardName* last = names.LastOtherCalled("ANNAS-IPHONE", 0x01);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(*last, (THeardName{0x0b, ENameSource::MDNS, "annas-iphone", 500}));
    EXPECT_EQ(names.LastOtherCalled("annas-iphone", 0x0b)->MAC, 0x0du);
    EXPECT_EQ(names.LastOtherCalled("annas-ipad", 0x0a), nullptr);
    EXPECT_EQ(names.LastOtherCalled("", 0x01), nullptr);
}

TEST(AutoNamesTest, SourcesReadAsTheyAreWritten)
{
    for (const ENameSource source : NameSources)
        EXPECT_EQ(ParseNameSource(NameSourceText(source)), source);
    EXPECT_EQ(ParseNameSource("DHCP"), std::nullopt);
    EXPECT_EQ(ParseNameSource(""), std::nullopt);
}

TEST(DeviceLinksTest, LinksPointAtOneDeviceAndCanBeUndone)
{
    TDeviceLinks links;
    links.Link(0x02, 0x01);
    // Linking to a linked address links to its device; what was linked to an address follows it.
    links.Link(0x03, 0x02);
    EXPECT_EQ(links.DeviceOf(0x03), 0x01u);
    links.Link(0x01, 0x04);
    EXPECT_EQ(links.LinkedTo(0x04), (std::vector<std::uint64_t>{0x01, 0x02, 0x03}));
    links.Link(0x04, 0x03);
    EXPECT_FALSE(links.Linked(0x04)) << "a device linked to itself";
    EXPECT_TRUE(links.Unlink(0x02));
    EXPECT_FALSE(links.Unlink(0x02));
    EXPECT_EQ(links.DeviceOf(0x02), 0x02u);
    EXPECT_EQ(links.All(), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0x01, 0x04}, {0x03, 0x04}}));
}

struct AddressCase {
    const char* name;
    std::uint64_t mac;
    const char* virtualKind;
    bool isPrivate;
};

class AddressKindTest : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressKindTest, VirtualPrefixesAreNoPrivateAddresses)
{
    EXPECT_EQ(VirtualKind(GetParam().mac), GetParam().virtualKind);
    EXPECT_EQ(IsPrivateAddress(GetParam().mac), GetParam().isPrivate);
    // The maker column says what a virtual machine is, whatever the registry lists.
    if (*GetParam().virtualKind != '\0') {
        EXPECT_EQ(TMakerTable().Lookup(FormatMAC(GetParam().mac)), GetParam().virtualKind);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, AddressKindTest,
    testing::Values(AddressCase{"Phone", 0xda0c1e2f3a4b, "", true}, AddressCase{"Universal", 0x3c2226000001, "", false},
                    AddressCase{"Multicast", 0x333300000001, "", false},
                    AddressCase{"Qemu", 0x525400123456, "QEMU/KVM virtual machine", false},
                    AddressCase{"Docker", 0x0242ac110002, "Docker container", false},
                    AddressCase{"Xen", 0x00163e000001, "Xen virtual machine", false},
                    AddressCase{"VirtualBox", 0x0a0027000000, "VirtualBox host-only adapter", false},
                    AddressCase{"NearlyQemu", 0x525500123456, "", true}),
    [](const testing::TestParamInfo<AddressCase>& info) { return info.param.name; });

}  // namespace
}  // namespace brellion
