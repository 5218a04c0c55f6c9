#include <array>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "openedstore.h"
#include "testkit.h"

namespace brellion {
namespace {

constexpr TUnixTime Base = 1'800'000'000;
constexpr std::array<EPresenceState, 3> States{EPresenceState::Here, EPresenceState::Quiet, EPresenceState::Gone};

// A store read in batches of rows: how many devices and sightings it holds, the batch, and the
// sizes of the batches each read hands over.
struct BatchCase {
    std::string Name;
    std::size_t Devices = 0;
    // Of each device, in the given order; devices past the list have none.
    std::vector<std::size_t> IPsEach;
    std::size_t Batch = 0;
    std::vector<std::size_t> DeviceBatches;
    std::vector<std::size_t> SightingBatches;
};

std::uint64_t MACOf(std::size_t device)
{
    return 0x020000000000 + device;
}

std::uint32_t IPOf(std::size_t ip)
{
    return 0xc6336400 + static_cast<std::uint32_t>(ip);  // 198.51.100.x
}

TUnixTime SeenAt(std::size_t device, std::size_t ip)
{
    return Base + static_cast<TUnixTime>(device * 100 + ip);
}

class StoreBatchTest : public testing::TestWithParam<BatchCase> {
protected:
    void SetUp() override
    {
        TDeviceStore store(path_);
        TStoreBatch batch;
        std::vector<std::pair<std::uint64_t, TDeviceName>> names;
        for (std::size_t device = 0; device < GetParam().Devices; ++device) {
            batch.States.emplace_back(MACOf(device), States[device % States.size()]);
            names.push_back({MACOf(device), {"device " + std::to_string(device), "", device % 2 == 0}});
            const std::size_t ips = device < GetParam().IPsEach.size() ? GetParam().IPsEach[device] : 0;
            for (std::size_t ip = 0; ip < ips; ++ip)
                batch.Sightings.push_back({MACOf(device), IPOf(ip), SeenAt(device, ip), ESightingSource::Kernel});
        }
        store.Write(batch);
        store.SaveNames(names);
        for (std::size_t device = 0; device < GetParam().Devices; ++device)
            store.SavePresenceWish(MACOf(device), static_cast<int>(device) + 1, device % 2 == 1);
    }

    TTempFolder folder_;
    std::filesystem::path path_ = folder_ / "brellion.sqlite";
};

TEST_P(StoreBatchTest, EveryRowArrivesOnceAndADevicesSightingsShareABatch)
{
    const TDeviceStore store(path_, TDeviceStore::EAccess::Read);
    std::vector<std::size_t> deviceBatches;
    std::vector<std::uint64_t> devices;
    store.ReadDevices(GetParam().Batch, [&](std::span<TStoredDevice> batch) {
        deviceBatches.push_back(batch.size());
        for (const TStoredDevice& device : batch)
            devices.push_back(device.MAC);
    });
    EXPECT_EQ(deviceBatches, GetParam().DeviceBatches);
    std::vector<std::uint64_t> expectedDevices;
    for (std::size_t device = 0; device < GetParam().Devices; ++device)
        expectedDevices.push_back(MACOf(device));
    EXPECT_EQ(devices, expectedDevices);

    std::vector<std::size_t> sightingBatches;
    std::vector<TStoredSighting> sightings;
    std::set<std::uint64_t> inEarlierBatches;
    store.ReadSightings(GetParam().Batch, [&](std::span<const TStoredSighting> batch) {
        sightingBatches.push_back(batch.size());
        for (const TStoredSighting& sighting : batch)
            EXPECT_FALSE(inEarlierBatches.contains(sighting.MAC)) << "device " << sighting.MAC << " split";
        for (const TStoredSighting& sighting : batch)
            inEarlierBatches.insert(sighting.MAC);
        sightings.insert(sightings.end(), batch.begin(), batch.end());
    });
    EXPECT_EQ(sightingBatches, GetParam().SightingBatches);
    EXPECT_EQ(sightings, store.Sightings());
}

TEST_P(StoreBatchTest, ContentsReadInBatchesHoldEveryDeviceWithItsSightings)
{
    const TStoreContents contents =
        ReadStoreContents(TDeviceStore(path_, TDeviceStore::EAccess::Read), GetParam().Batch);
    EXPECT_EQ(contents.Presence.States().size(), GetParam().Devices);
    for (std::size_t device = 0; device < GetParam().Devices; ++device) {
        const std::uint64_t mac = MACOf(device);
        SCOPED_TRACE("device " + std::to_string(device));
        EXPECT_EQ(contents.Presence.State(mac), States[device % States.size()]);
        EXPECT_EQ(contents.Presence.AwayMinutes(mac), static_cast<int>(device) + 1);
        EXPECT_EQ(contents.Presence.TellPresence(mac), device % 2 == 1);
        const TDeviceName* name = contents.Names.Find(mac);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->Name, "device " + std::to_string(device));
        EXPECT_EQ(name->Known, device % 2 == 0);
        const std::size_t ips = device < GetParam().IPsEach.size() ? GetParam().IPsEach[device] : 0;
        for (std::size_t ip = 0; ip < ips; ++ip)
            EXPECT_EQ(contents.Presence.LastSeen(mac, IPOf(ip)), SeenAt(device, ip));
        EXPECT_EQ(contents.Presence.LastSeen(mac), ips > 0 ? SeenAt(device, ips - 1) : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Edges, StoreBatchTest,
    testing::Values(BatchCase{"EmptyStore", 0, {}, 4, {}, {}},
                    BatchCase{"ExactlyOneBatch", 4, {1, 1, 1, 1}, 4, {4}, {4}},
                    BatchCase{"OneRowMoreThanABatch", 5, {1, 1, 1, 1, 1}, 4, {4, 1}, {4, 1}},
                    // Three sightings of the second device fill the batch; its last ones come along.
                    BatchCase{"ADevicesSightingsGoPastTheBatch", 3, {3, 3, 3}, 4, {3}, {6, 3}},
                    BatchCase{"ADeviceWithMoreSightingsThanABatch", 2, {1, 7}, 4, {2}, {8}},
                    // The only sightings are of a device that the second batch of devices brings.
                    BatchCase{"ASightingWhoseDeviceIsInTheNextBatch", 3, {0, 0, 2}, 2, {2, 1}, {2}},
                    BatchCase{"DevicesWithoutSightings", 3, {}, 2, {2, 1}, {}}),
    [](const testing::TestParamInfo<BatchCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace brellion
