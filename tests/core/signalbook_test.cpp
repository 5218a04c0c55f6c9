#include "signalbook.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "devicestore.h"

namespace brellion {

inline void PrintTo(const TSignal& signal, std::ostream* out)
{
    *out << SignalName(signal.Kind) << " " << signal.Value;
}

namespace {

using enum ESignal;
using EHeard = TSignalBook::EHeard;

constexpr std::uint64_t Phone = 0xda'a1'19'00'00'01;
constexpr std::uint64_t Printer = 0x00'80'77'00'00'02;

struct Hearing {
    std::uint64_t mac;
    TSignal signal;
    EHeard heard;
};

struct BookCase {
    const char* name;
    std::vector<Hearing> hearings;
    // What the phone is said to be afterwards.
    TDeviceSignals phone;

    friend void PrintTo(const BookCase& c, std::ostream* out) { *out << c.name; }
};

class SignalBookTest : public testing::TestWithParam<BookCase> {};

TEST_P(SignalBookTest, KeepsTheNewestOfSingleKindsAndASetOfTheOthers)
{
    TSignalBook book;
    for (const Hearing& hearing : GetParam().hearings)
        EXPECT_EQ(book.Hear(hearing.mac, hearing.signal), hearing.heard)
            << SignalName(hearing.signal.Kind) << " " << hearing.signal.Value;
    EXPECT_EQ(book.Of(Phone), GetParam().phone);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignalBookTest,
    testing::Values(BookCase{"InTheOrderOfKinds",
                             {{Phone, {MdnsService, "_companion-link._tcp"}, EHeard::New},
                              {Phone, {DhcpVendorClass, "android-dhcp-14"}, EHeard::New},
                              {Phone, {DhcpRequestList, "1,3,6,15,26,28,51,58,59,43,114,108"}, EHeard::New}},
                             {{DhcpRequestList, "1,3,6,15,26,28,51,58,59,43,114,108"},
                              {DhcpVendorClass, "android-dhcp-14"},
                              {MdnsService, "_companion-link._tcp"}}},
                    BookCase{"NewestOfASingleKind",
                             {{Phone, {DhcpVendorClass, "android-dhcp-13"}, EHeard::New},
                              {Phone, {DhcpVendorClass, "android-dhcp-13"}, EHeard::Again},
                              {Phone, {DhcpVendorClass, "android-dhcp-14"}, EHeard::New},
                              {Phone, {DhcpVendorClass, "android-dhcp-14"}, EHeard::Again}},
                             {{DhcpVendorClass, "android-dhcp-14"}}},
                    BookCase{"SetOfAMultiValuedKind",
                             {{Phone, {MdnsService, "_airplay._tcp"}, EHeard::New},
                              {Phone, {MdnsService, "_raop._tcp"}, EHeard::New},
                              {Phone, {MdnsService, "_airplay._tcp"}, EHeard::Again}},
                             {{MdnsService, "_airplay._tcp"}, {MdnsService, "_raop._tcp"}}},
                    BookCase{"DevicesApart",
                             {{Printer, {DhcpVendorClass, "MSFT 5.0"}, EHeard::New},
                              {Phone, {DhcpVendorClass, "android-dhcp-14"}, EHeard::New}},
                             {{DhcpVendorClass, "android-dhcp-14"}}},
                    BookCase{"EmptyOverlongOrBrokenValues",
                             {{Phone, {DhcpVendorClass, ""}, EHeard::Refused},
                              {Phone, {SsdpServer, std::string(listen::MaxSignalSize + 1, 'x')}, EHeard::Refused},
                              {Phone, {SsdpServer, std::string("a\0b", 3)}, EHeard::Refused}},
                             {}}),
    [](const auto& info) { return info.param.name; });

TEST(SignalBookFullTest, AFullSetTakesNoMore)
{
    TSignalBook book;
    for (std::size_t i = 0; i < listen::MaxSignalValues; ++i)
        EXPECT_EQ(book.Hear(Phone, {SsdpType, "urn:x:" + std::to_string(i)}), EHeard::New);
    EXPECT_EQ(book.Hear(Phone, {SsdpType, "urn:x:more"}), EHeard::Refused);
    EXPECT_EQ(book.Hear(Phone, {SsdpType, "urn:x:3"}), EHeard::Again);
    EXPECT_EQ(book.Hear(Phone, {SsdpServer, "Linux UPnP/1.0"}), EHeard::New);
    EXPECT_EQ(book.Of(Phone).size(), listen::MaxSignalValues + 1);
}

class SignalStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/brellion-signals-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        folder_ = folder;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path Path() const { return folder_ / DeviceStoreFileName; }

    static TStoreBatch Heard(std::vector<THeardSignal> signals)
    {
        TStoreBatch batch;
        batch.Signals = std::move(signals);
        return batch;
    }

    std::filesystem::path folder_;
};

TEST_F(SignalStoreTest, KeepsWhatTheBookKeepsWithTheLatestTimes)
{
    {
        TDeviceStore store(Path());
        store.Write(Heard({{Phone, {DhcpVendorClass, "android-dhcp-13"}, 100},
                           {Phone, {MdnsService, "_googlecast._tcp"}, 100},
                           {Printer, {NetbiosSuffix, "20"}, 100}}));
        // A changed single value replaces the old one; another service joins the first.
        store.Write(Heard({{Phone, {DhcpVendorClass, "android-dhcp-14"}, 200},
                           {Phone, {MdnsService, "_spotify-connect._tcp"}, 200},
                           {Phone, {MdnsService, "_googlecast._tcp"}, 50}}));
    }
    const TDeviceStore store(Path(), TDeviceStore::EAccess::Read);
    EXPECT_EQ(store.HeardSignals(), (std::vector<THeardSignal>{{Printer, {NetbiosSuffix, "20"}, 100},
                                                               {Phone, {DhcpVendorClass, "android-dhcp-14"}, 200},
                                                               {Phone, {MdnsService, "_googlecast._tcp"}, 100},
                                                               {Phone, {MdnsService, "_spotify-connect._tcp"}, 200}}));
    const TDeviceSignals phone{{DhcpVendorClass, "android-dhcp-14"},
                               {MdnsService, "_googlecast._tcp"},
                               {MdnsService, "_spotify-connect._tcp"}};
    EXPECT_EQ(store.Signals(Phone), phone);
    EXPECT_EQ(store.Signals(0x02'00'5e'00'00'99), TDeviceSignals{});
    const TSignalBook all = store.AllSignals();
    EXPECT_EQ(all.Devices(), 2U);
    EXPECT_EQ(all.Of(Phone), phone);
    EXPECT_EQ(all.Of(Printer), (TDeviceSignals{{NetbiosSuffix, "20"}}));
}

TEST_F(SignalStoreTest, RowsOfAKindThisProgramDoesNotKnowAreLeftOut)
{
    TDeviceStore(Path()).Write(Heard({{Phone, {DhcpVendorClass, "MSFT 5.0"}, 100}}));
    const std::string sql = "INSERT INTO signals VALUES (" + std::to_string(Phone) + ", 'zigbee-model', 'x', 1);";
    ASSERT_EQ(std::system(("sqlite3 '" + Path().string() + "' \"" + sql + "\"").c_str()), 0);
    const TDeviceStore store(Path(), TDeviceStore::EAccess::Read);
    EXPECT_EQ(store.Signals(Phone), (TDeviceSignals{{DhcpVendorClass, "MSFT 5.0"}}));
    EXPECT_EQ(store.HeardSignals().size(), 1U);
}

TEST_F(SignalStoreTest, AMissingStoreReadsAsEmpty)
{
    const TDeviceStore store(Path(), TDeviceStore::EAccess::Read);
    EXPECT_EQ(store.Signals(Phone), TDeviceSignals{});
    EXPECT_EQ(store.AllSignals().Devices(), 0U);
}

}  // namespace
}  // namespace brellion
