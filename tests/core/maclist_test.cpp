#include "maclist.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace brellion {
namespace {

// Gives the addresses in their present order and in the letter case they are stored in, so one
// comparison checks both.
std::vector<std::string> Texts(const TMACList& macList)
{
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < macList.Count(); ++i)
        texts.emplace_back(macList[i].MAC().View());
    return texts;
}

TEST(MACListTest, LookupIgnoresLetterCaseAndKeepsTheFirstForm)
{
    TMACList macList;
    macList.Add("00-0c-29-aa-bb-cc", {IPText("10.0.0.1"), 1});
    macList.Add("00-0c-29-aa-bb-dd", {IPText("10.0.0.2"), 2});
    EXPECT_EQ(macList.IndexOf("00-0C-29-AA-BB-CC"), 0);
    EXPECT_EQ(macList.IndexOf("00-0C-29-AA-BB-DD"), 1);
    EXPECT_EQ(macList.IndexOf("00-0c-29-aa-bb-ee"), -1);
    EXPECT_EQ(macList.Find("00-0C-29-AA-BB-CC")->MAC().View(), "00-0c-29-aa-bb-cc");
}

TEST(MACListTest, LookupFindsTheFirstOfRepeatedAddressesInTheCurrentOrder)
{
    TMACList macList;
    macList.Add("aa", {IPText("10.0.0.1"), 1});
    macList.Add("AA", {IPText("10.0.0.2"), 3});
    EXPECT_EQ(macList.Find("aa")->IPs.LastTime(), 1);
    macList.Sort();
    EXPECT_EQ(Texts(macList), (std::vector<std::string>{"AA", "aa"}));
    // Sorting moves the newer "AA" to the front. A lookup still relying on the order before the
    // sort would return time 1 here.
    EXPECT_EQ(macList.Find("aa")->IPs.LastTime(), 3);
    EXPECT_EQ(macList.IndexOf("aa"), 0);
}

// Items added one by one and in bulk, with an address repeated in another letter case as only a data
// file holds it: removing it takes every item of it, and every other address is still found where it is.
TEST(MACListTest, RemoveTakesEveryItemOfTheAddressAndKeepsTheOthersFound)
{
    TMACList macList;
    macList.Add("aa", {IPText("10.0.0.1"), 1});
    macList.Add("bb", {IPText("10.0.0.2"), 2});
    {
        TMACList::TBulkAdd bulk(macList, 3);
        bulk.Room()[0] = {IPText("10.0.0.3"), 3};
        bulk.Add(MACText("AA"), 1);
        bulk.Room()[0] = {IPText("10.0.0.4"), 4};
        bulk.Room()[1] = {IPText("10.0.0.5"), 5};
        bulk.Add(MACText("cc"), 2);
    }
    for (int i = 0; i < 40; ++i)
        macList.Add("d" + std::to_string(i), {IPText("10.0.1.1"), 10.0 + i});

    EXPECT_EQ(macList.Remove("Aa"), 2U);
    EXPECT_EQ(macList.Remove("aa"), 0U);
    EXPECT_EQ(macList.Find("aa"), nullptr);
    ASSERT_EQ(macList.Count(), 42U);
    EXPECT_EQ(Texts(macList)[0], "bb");
    EXPECT_EQ(Texts(macList)[1], "cc");
    for (std::size_t i = 0; i < macList.Count(); ++i) {
        EXPECT_EQ(macList[i].Position(), i);
        EXPECT_EQ(macList.IndexOf(macList[i].MAC().View()), static_cast<long>(i)) << macList[i].MAC().View();
    }
    EXPECT_EQ(macList.Find("cc")->IPs.Count(), 2U);

    // The address can come back, and a sort still orders what is left.
    macList.Add("aa", {IPText("10.0.0.9"), 100});
    macList.Sort();
    EXPECT_EQ(Texts(macList)[0], "aa");
    EXPECT_EQ(macList.IndexOf("AA"), 0);
    EXPECT_EQ(macList.IndexOf("bb"), static_cast<long>(macList.Count() - 1));
}

// Addresses added one by one share pieces of storage for their first entries; each list still grows,
// is copied and is emptied on its own, across the pieces' edges.
TEST(MACListTest, ListsAddedOneByOneKeepTheirEntriesApart)
{
    constexpr int Count = 2500;
    const auto ipOf = [](int i, int n) {
        return IPText("10." + std::to_string(n) + "." + std::to_string(i / 250) + "." + std::to_string(i % 250));
    };
    TMACList macList;
    for (int i = 0; i < Count; ++i)
        macList.Add("m" + std::to_string(i), {ipOf(i, 0), static_cast<double>(i)});
    for (int i = 0; i < Count; i += 3)
        for (int n = 1; n <= i % 4; ++n)
            macList[i].IPs.AddIP(ipOf(i, n).View(), i + n);
    TIPList copy = macList[1022].IPs;
    copy.AddIP("10.9.9.9", 0);
    macList.Remove("m1024");

    ASSERT_EQ(macList.Count(), static_cast<std::size_t>(Count - 1));
    for (int i = 0; i < Count - 1; ++i) {
        const int added = i < 1024 ? i : i + 1;
        const auto entries = macList[i].IPs.Entries();
        ASSERT_EQ(macList[i].MAC().View(), "m" + std::to_string(added));
        ASSERT_EQ(entries.size(), added % 3 == 0 ? added % 4 + 1u : 1u) << added;
        for (std::size_t n = 0; n < entries.size(); ++n) {
            ASSERT_EQ(entries[n].IP, ipOf(added, static_cast<int>(n))) << added;
            ASSERT_EQ(entries[n].Time, added + static_cast<double>(n)) << added;
        }
    }
    EXPECT_EQ(copy.Count(), 2u) << "a copy grows apart from the list";
    EXPECT_EQ(macList.IndexOf("m2499"), Count - 2);
}

TEST(MACListTest, SortPutsTheNewestLastChangeFirst)
{
    TMACList macList;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<const char*, double>> items{{"old", 100},   {"nan", nan}, {"new", 300},
                                                            {"-inf", -inf}, {"mid", 200}, {"inf", inf}};
    for (auto [mac, time] : items)
        macList.Add(mac, {IPText("10.0.0.1"), time});
    macList.Sort();
    EXPECT_EQ(Texts(macList), (std::vector<std::string>{"inf", "new", "mid", "old", "-inf", "nan"}));
    // An entry knows its own index, so sorting has to renumber the entries it moves.
    for (std::size_t i = 0; i < macList.Count(); ++i)
        EXPECT_EQ(macList[i].Position(), i);
}

TEST(MACListTest, SortSurvivesManyDamagedTimes)
{
    // An inconsistent comparator lets std::sort run off the array; this many NaNs would show it.
    TMACList macList;
    // The fixed seed gives the same sequence in every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int i = 0; i < 5000; ++i) {
        // About a third of the times are NaN; the rest are whole numbers from 0 to 49, so ties are
        // plentiful too.
        const double time = random() % 3 == 0 ? std::numeric_limits<double>::quiet_NaN() : random() % 50;
        macList.Add(std::to_string(i), {IPText("10.0.0.1"), time});
    }
    macList.Sort();
    for (std::size_t i = 1; i < macList.Count(); ++i)
        EXPECT_LE(macList.CompareLastChange(i - 1, i), 0) << i;
}

struct SortCase {
    const char* name;
    // The last change of the item at each place before the sort.
    std::vector<double> times;
};

void PrintTo(const SortCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<double> Descending(int count)
{
    std::vector<double> times;
    for (int i = count; i > 0; --i)
        times.push_back(i);
    return times;
}

// What a check leaves: a sorted history with some items changed now, the newest of all.
std::vector<double> ChangedNow(std::vector<double> times, int every)
{
    for (std::size_t i = 0; i < times.size(); i += static_cast<std::size_t>(every))
        times[i] = 1e6 + static_cast<double>(i % 7);
    return times;
}

class SortTest : public testing::TestWithParam<SortCase> {};

TEST_P(SortTest, OrdersEveryItemOnceAndFindsThemAfter)
{
    TMACList macList;
    const std::vector<double>& times = GetParam().times;
    for (std::size_t i = 0; i < times.size(); ++i)
        macList.Add("m" + std::to_string(i), {IPText("198.51.100.1"), times[i]});
    macList.Sort();
    ASSERT_EQ(macList.Count(), times.size());
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < macList.Count(); ++i) {
        if (i > 0) {
            EXPECT_LE(macList.CompareLastChange(i - 1, i), 0) << i;
        }
        EXPECT_EQ(macList[i].Position(), i);
        const std::string mac(macList[i].MAC().View());
        EXPECT_EQ(macList.IndexOf(mac), static_cast<int>(i)) << mac;
        seen.push_back(mac);
    }
    std::ranges::sort(seen);
    EXPECT_EQ(std::ranges::adjacent_find(seen), seen.end()) << "an item twice";
}

INSTANTIATE_TEST_SUITE_P(Cases, SortTest,
                         testing::Values(SortCase{"AlreadySorted", Descending(1000)},
                                         SortCase{"Reversed", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                                         SortCase{"SomeChangedNow", ChangedNow(Descending(1000), 4)},
                                         SortCase{"FirstChangedNow", ChangedNow(Descending(50), 50)},
                                         SortCase{"OldestFirst",
                                                  [] {
                                                      auto times = Descending(100);
                                                      times.insert(times.begin(), -5);
                                                      return times;
                                                  }()},
                                         SortCase{"Ties", {3, 3, 5, 3, 5, 1, 1, 5}},
                                         SortCase{"DamagedAmongChanged",
                                                  {1e6, std::numeric_limits<double>::quiet_NaN(), 9, 1e6, 8,
                                                   std::numeric_limits<double>::quiet_NaN(), 1e6 + 1, 7}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MACListTest, CompareLastChangeOrdersByTheLastEntry)
{
    // The result is positive when the first time belongs after the second: 1 is older than 2 and
    // so sorts behind it.
    EXPECT_EQ(CompareLastChange(1, 2), 1);
    EXPECT_EQ(CompareLastChange(2, 1), -1);
    EXPECT_EQ(CompareLastChange(2, 2), 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaNs are equal to one another and come after every number. With plain "<", a NaN would seem
    // equal to all numbers while those differ among themselves, which breaks the ordering
    // std::sort requires.
    EXPECT_EQ(CompareLastChange(nan, nan), 0);
    EXPECT_EQ(CompareLastChange(nan, -1e300), 1);

    TMACList macList;
    macList.Add("a", {IPText("10.0.0.1"), 5});
    macList.Add("b", {IPText("10.0.0.2"), 1});
    // Entry "b" started at time 1, but its newly added last IP has time 5, the same as "a".
    macList[1].IPs.AddIP("10.0.0.3", 5);
    EXPECT_EQ(macList.CompareLastChange(0, 1), 0);
}

TEST(MACListTest, SortOfFewerThanTwoChangesNothing)
{
    TMACList macList;
    macList.Sort();
    EXPECT_EQ(macList.Count(), 0u);
    macList.Add("a", {IPText("10.0.0.1"), 5});
    macList.Sort();
    EXPECT_EQ(Texts(macList), std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace brellion
