#include "pairstore.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace brellion::listen {
namespace {

struct TEntry {
    THardwareAddress MAC{};
    std::size_t Id = 0;
};

struct StoreCase {
    const char* name;
    std::size_t entries;
    // Entries i and i + senders share a hardware address, as a device's IPv6 addresses do.
    std::size_t senders;
    std::function<bool(std::size_t id)> removed;

    friend void PrintTo(const StoreCase& c, std::ostream* out) { *out << c.name; }
};

THardwareAddress Sender(std::size_t n)
{
    return {0x02,
            0x00,
            0x5e,
            static_cast<std::uint8_t>(n >> 16),
            static_cast<std::uint8_t>(n >> 8),
            static_cast<std::uint8_t>(n)};
}

// The ids the store finds under each hardware address, sorted.
std::map<std::size_t, std::vector<std::size_t>> Found(const TPairStore<TEntry>& store, std::size_t senders)
{
    std::map<std::size_t, std::vector<std::size_t>> found;
    for (std::size_t sender = 0; sender < senders; ++sender) {
        store.ForEachOf(Sender(sender), [&](std::size_t position) {
            EXPECT_EQ(store.At(position).MAC, Sender(sender));
            found[sender].push_back(store.At(position).Id);
        });
        std::ranges::sort(found[sender]);
        if (found[sender].empty())
            found.erase(sender);
    }
    return found;
}

void Remove(TPairStore<TEntry>& store, std::size_t id, std::size_t senders)
{
    std::size_t at = TPairStore<TEntry>::None;
    store.ForEachOf(Sender(id % senders), [&](std::size_t position) {
        if (store.At(position).Id == id)
            at = position;
    });
    ASSERT_NE(at, TPairStore<TEntry>::None) << "entry " << id << " is not found before its removal";
    store.Remove(at);
}

class PairStoreTest : public testing::TestWithParam<StoreCase> {};

TEST_P(PairStoreTest, FindsWhatItHoldsAfterRemovalsAndAddsAgain)
{
    const StoreCase& c = GetParam();
    TPairStore<TEntry> store;
    std::map<std::size_t, std::vector<std::size_t>> all;
    for (std::size_t id = 0; id < c.entries; ++id) {
        store.Add({Sender(id % c.senders), id});
        all[id % c.senders].push_back(id);
    }
    ASSERT_EQ(Found(store, c.senders), all);

    std::map<std::size_t, std::vector<std::size_t>> kept;
    for (std::size_t id = 0; id < c.entries; ++id) {
        if (c.removed(id))
            Remove(store, id, c.senders);
        else
            kept[id % c.senders].push_back(id);
    }
    std::size_t keptCount = 0;
    for (const auto& [sender, ids] : kept)
        keptCount += ids.size();
    EXPECT_EQ(store.Count(), keptCount);
    EXPECT_EQ(Found(store, c.senders), kept);

    for (std::size_t id = 0; id < c.entries; ++id)
        if (c.removed(id))
            store.Add({Sender(id % c.senders), id});
    EXPECT_EQ(store.Count(), c.entries);
    EXPECT_EQ(Found(store, c.senders), all);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PairStoreTest,
    testing::Values(StoreCase{"EveryOther", 5000, 5000, [](std::size_t id) { return id % 2 == 0; }},
                    StoreCase{"AllButOne", 5000, 5000, [](std::size_t id) { return id != 4321; }},
                    StoreCase{"All", 5000, 5000, [](std::size_t) { return true; }},
                    StoreCase{"TheFirstHalf", 5000, 5000, [](std::size_t id) { return id < 2500; }},
                    StoreCase{"TheLastBlockWhole", 4100, 4100, [](std::size_t id) { return id >= 2048; }},
                    StoreCase{"SharedSendersEveryThird", 6400, 100, [](std::size_t id) { return id % 3 == 0; }},
                    StoreCase{"SharedSendersAllOfSome", 6400, 100, [](std::size_t id) { return id % 100 < 50; }}),
    [](const testing::TestParamInfo<StoreCase>& info) { return info.param.name; });

}  // namespace
}  // namespace brellion::listen
