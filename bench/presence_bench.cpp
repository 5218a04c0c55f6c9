#include <memory>
#include <stdexcept>

#include "addresshistory.h"
#include "largenetwork.h"
#include "openedstore.h"
#include "presencewatch.h"
#include "storewriter.h"

namespace brellion::bench {
namespace {

constexpr std::size_t ListedPairs = 65'536;
constexpr TUnixTime CheckTime = 1'800'000'000;
constexpr std::size_t HeldDevices = 100'000;
constexpr std::size_t HeldIPsEach = 10;
constexpr double TargetBytesPerPair = 32;

TCheckReport KnownCheck(TAddressHistory& history)
{
    TCheckReport report = history.Check();
    if (report.Added())
        throw std::logic_error("a known listing changed the history");
    return report;
}

// A listing the history and the store both know, seen at the very time the clock keeps giving:
// presence finds nothing to change and writes nothing.
class TQuietNetwork final {
public:
    TQuietNetwork()
    {
        WriteFile(Listing(), brellion::bench::Listing(ListedPairs, 0));
        history_.Check();
        // Every listed pair seen at the check's time, so every device is here already.
        TStoreBatch known;
        for (std::size_t i = 0; i < ListedPairs; ++i) {
            const std::uint64_t mac = MACBitsOf(i);
            known.Sightings.push_back({mac, IPBitsOf(i, 0), CheckTime, ESightingSource::Listing});
            known.States.emplace_back(mac, EPresenceState::Here);
            known.Intervals.push_back({mac, CheckTime - 3600, CheckTime});
        }
        store_.Write(known);
        // The writer the program has: presence hands it the check's rows, and its commit writes them.
        writer_.Open(&store_, nullptr);
        presence_.Load(ReadStoreContents(store_).Presence, {});
        sightings_ = store_.Sightings();
        events_ = store_.Events();
        logSize_ = std::filesystem::file_size(Log());
        logTime_ = std::filesystem::last_write_time(Log());
    }

    std::filesystem::path Listing() const { return folder_ / ArpCacheFile.string(); }

    void CheckAlone() { KnownCheck(history_); }

    // The whole check as the program runs it: the listing read and merged (sorted only after a
    // change), then presence and the writer's commit.
    void Check()
    {
        presence_.Checked(KnownCheck(history_), history_.Listed(), {}, CheckTime);
        writer_.Commit();
    }

    // A write of the very rows the store holds would not change them, but it would grow the log.
    void ExpectNothingWritten() const
    {
        if (store_.Sightings() != sightings_ || store_.Events() != events_ ||
            std::filesystem::file_size(Log()) != logSize_ || std::filesystem::last_write_time(Log()) != logTime_)
            throw std::logic_error("a check with nothing new wrote to the device store");
    }

private:
    std::filesystem::path Log() const { return folder_ / (DeviceStoreFileName.string() + "-wal"); }

    TTempFolder folder_;
    TAddressHistory history_{folder_.Path()};
    TDeviceStore store_{folder_ / DeviceStoreFileName.string()};
    TStoreWriter writer_;
    TPresenceWatch presence_{writer_};
    decltype(store_.Sightings()) sightings_;
    decltype(store_.Events()) events_;
    std::uintmax_t logSize_ = 0;
    std::filesystem::file_time_type logTime_;
};

void BM_CheckWithPresence(benchmark::State& state)
{
    TQuietNetwork network;
    TRatio ratio(state);
    for (auto _ : state) {
        ratio.Baseline([&] { network.CheckAlone(); });
        ratio.Work([&] { network.Check(); });
    }
    network.ExpectNothingWritten();
    ratio.Report("check + presence, 65,536 listed pairs, all known, nothing new", "the check alone", 1.5);
}
BENCHMARK(BM_CheckWithPresence)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_QuietCheck(benchmark::State& state)
{
    TQuietNetwork network;
    TRatio ratio(state);
    for (auto _ : state) {
        ratio.Baseline([&] { ReadLinesOnly(network.Listing()); });
        ratio.Work([&] { network.Check(); });
    }
    network.ExpectNothingWritten();
    ratio.Report("whole check with presence, 65,536 listed pairs, nothing new", "getline over the same listing", 4);
}
BENCHMARK(BM_QuietCheck)->UseManualTime()->Unit(benchmark::kMillisecond);

// The heap a loaded presence holds for each (device, IP); the store's records it is loaded from
// are made before the first reading and kept, so only the presence is counted.
void BM_PresenceHeap(benchmark::State& state)
{
    const TLargeStore stored(HeldDevices, HeldIPsEach, CheckTime);
    std::size_t held = 0;
    for (auto _ : state) {
        const std::size_t before = HeapInUse();
        auto presence = std::make_unique<TPresence>();
        presence->Load(stored.Devices, stored.Sightings, stored.Intervals);
        held = HeapInUse() - before;
        if (presence->LastSeen(MACBitsOf(1)) != CheckTime - SilenceOf(1))
            throw std::logic_error("the presence lost a device's last sighting");
        presence.reset();
    }
    const double perPair = static_cast<double>(held) / static_cast<double>(stored.Sightings.size());
    state.counters["held_MB"] = static_cast<double>(held) / 1e6;
    Record(state, {"heap held by presence, 100,000 devices x 10 IPs, per (device, IP)", "the memory target", perPair,
                   TargetBytesPerPair, "B", perPair / TargetBytesPerPair, 1});
}
BENCHMARK(BM_PresenceHeap)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brellion::bench

BRELLION_BENCH_MAIN()
