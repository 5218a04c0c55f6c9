/*
 * Measures sending a site's whole backlog of 100,000 sightings to a PostgreSQL server, against a
 * bare COPY of the same rows into the same table. A device store and a data file are prepared in
 * one folder first, then each iteration empties the table, times the COPY, empties it again and
 * times an outbox batch going through TCentralStore. The sightings are built once, so both sides
 * carry the same devices, addresses and times.
 */
#include "benchsupport.h"
#include "centralsender.h"
#include "centralstore.h"
#include "datafile.h"
#include "datetime.h"
#include "devicestore.h"
#include "ipv4.h"
#include "macaddress.h"
#include "outbox.h"
#include "postgrescluster.h"

namespace brellion::bench {
namespace {

constexpr std::size_t Pairs = 100'000;

// Two addresses for each of half as many devices.
std::vector<TStoredSighting> Sightings()
{
    std::vector<TStoredSighting> sightings;
    sightings.reserve(Pairs);
    const std::uint32_t base = *ParseIPv4("198.51.100.0");
    // Halving the index gives neighbouring entries the same device: entries 0 and 1 are device 0
    // at .0 and .1, entries 256 and 257 are device 128 at .0 and .1 again. The pair of device and
    // IP is therefore distinct in every row.
    for (std::size_t i = 0; i < Pairs; ++i)
        sightings.push_back({0x020000000000 + i / 2, base + static_cast<std::uint32_t>(i % 256),
                             1'700'000'000 + static_cast<TUnixTime>(i), ESightingSource::Listener});
    return sightings;
}

// The rows as COPY's text takes them, made before the clock runs.
std::string CopyText(const std::vector<TStoredSighting>& sightings)
{
    std::string text;
    for (const TStoredSighting& sighting : sightings) {
        // The same time fills both first_seen and last_seen, which is why it is appended twice.
        const std::string last = std::to_string(sighting.LastSeen);
        text += "bench\t" + FormatMAC(sighting.MAC) + "\t" + FormatIPv4(sighting.IP) + "\t" + last + "\t" + last +
                "\t" + std::to_string(static_cast<int>(sighting.Source)) + "\n";
    }
    return text;
}

void BM_CentralFirstSync(benchmark::State& state)
{
    TPostgresCluster cluster;
    TTempFolder folder;
    const std::filesystem::path path = folder / "brellion.sqlite";
    const std::vector<TStoredSighting> sightings = Sightings();
    {
        TDeviceStore store(path);
        TStoreBatch batch;
        batch.Sightings = sightings;
        store.Write(batch);
    }
    {
        // The history beside it, whose first sightings the first sync reads too.
        TMACList history;
        for (const TStoredSighting& sighting : sightings) {
            std::string ip = FormatIPv4(sighting.IP);
            ip.resize(15, ' ');
            const double time = FromUnixTime(sighting.LastSeen - 3600);
            // A device's first sighting creates its item and the second adds an IP to it. The time
            // is an hour before the stored last sighting, and the IP is padded to 15 characters
            // like a captured one.
            if (TMACItem* item = history.Find(FormatMAC(sighting.MAC)); item != nullptr)
                item->IPs.AddIP(ip, time);
            else
                history.Add(FormatMAC(sighting.MAC), {IPText(ip), time});
        }
        TDataFile(folder / "data.qtx").SaveData(history);
    }
    const std::string copy = CopyText(sightings);
    TCentralStore central(cluster.ConnInfo(), "bench");
    pg::TConnection bare(cluster.ConnInfo());
    TRatio ratio(state);
    for (auto _ : state) {
        // Both sides have to start from an empty table, and emptying it is kept out of either
        // time.
        bare.Execute("TRUNCATE sightings");
        ratio.Baseline(
            [&] { bare.Copy("COPY sightings (site, mac, ip, first_seen, last_seen, source) FROM STDIN", copy); });
        bare.Execute("TRUNCATE sightings");
        // The outbox is turned off and on again before every timed send, because the previous
        // iteration has already marked its batch as done.
        TOutbox::Disable(path);
        TOutbox outbox(path);
        outbox.Enable();
        ratio.Work([&] {
            // Done comes after Send, so a send that throws leaves the batch unmarked.
            const TCentralBatch all = outbox.Next(SendBatch);
            central.Send(all);
            outbox.Done(all);
        });
    }
    ratio.Report("first sync of 100,000 (device, IP) rows", "bare COPY of the same rows", 3);
}
// The count is fixed at five, so the reported median is the third of five sorted times.
BENCHMARK(BM_CentralFirstSync)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace brellion::bench

BRELLION_BENCH_MAIN()
