#include <array>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "arpframe.h"
#include "benchsupport.h"
#include "listing.h"
#include "seenfile.h"
#include "sightings.h"

namespace brellion::bench {
namespace {

using listen::TClock;
using listen::TSightings;

constexpr std::size_t Senders = 5'000;
constexpr std::size_t Frames = 100'000;
// Room and a bucket for every sender at once, so the figures are of the table, not of its rationing.
constexpr listen::TAdmission AllSenders{.MaxPairs = 2 * Senders, .Burst = static_cast<double>(2 * Senders)};
constexpr double FramesPerSecond = 10'000;
constexpr listen::TLinkFacts Link{1, 0x0806, 1, 2};

using TBody = std::array<std::uint8_t, listen::ArpBodySize>;

// A request from sender i, as the socket hands it over.
TBody Request(std::size_t i)
{
    // The factor is odd, so no two values of i below 2^24 share their low 24 bits and each sender
    // has a MAC of its own. Sender 1 gets 0x3779b1, which makes 02-00-5e-37-79-b1.
    const auto scrambled = static_cast<unsigned>((i * 2654435761u) & 0xFFFFFF);
    // Sender IPs take 250 hosts for each third octet, with the last octet kept within 1 to 250.
    // Sender 4,999 has 100 + 19 and 1 + 249, so 198.51.119.250.
    TBody body{0,
               1,
               8,
               0,
               6,
               4,
               0,
               1,
               0x02,
               0x00,
               0x5e,
               static_cast<std::uint8_t>(scrambled >> 16),
               static_cast<std::uint8_t>(scrambled >> 8),
               static_cast<std::uint8_t>(scrambled),
               198,
               51,
               static_cast<std::uint8_t>(100 + i / 250),
               static_cast<std::uint8_t>(1 + i % 250)};
    body[27] = 1;
    return body;
}

// Frames in the order a busy segment sends them: every sender in turn, again and again.
std::vector<TBody> Stream(std::size_t frames)
{
    std::vector<TBody> stream;
    stream.reserve(frames);
    for (std::size_t i = 0; i < frames; ++i)
        stream.push_back(Request(i % Senders));
    return stream;
}

// Feeds count frames from first on and returns how many the table reported as Added. The caller's
// now moves on with each frame, so successive calls continue one timeline. first + count must not
// exceed the stream's size.
std::size_t Merge(TSightings& table, const std::vector<TBody>& stream, std::size_t first, std::size_t count,
                  TClock::time_point& now)
{
    std::size_t added = 0;
    for (std::size_t i = first; i < first + count; ++i) {
        now += std::chrono::microseconds(100);
        if (const auto sighting = listen::ParseArpFrame(stream[i], Link))
            added += table.Merge(*sighting, now).Change == TSightings::EChange::Added;
    }
    return added;
}

// The CPU time a second of frames at 10,000 a second costs, against 1% of one core: the ratio is the share in %.
void ReportShare(benchmark::State& state, std::string work, double secondsPerFrame)
{
    // At 1 µs a frame this is 10 ms in each second, exactly 1% of a core, and the ratio recorded
    // is 1.
    const double msPerSecond = secondsPerFrame * FramesPerSecond * 1e3;
    state.counters["frames_per_s"] = 1 / secondsPerFrame;
    Record(state, {std::move(work), "1% of one core (ms in each second)", msPerSecond, 10, "ms", msPerSecond / 10, 2});
}

void BM_ParseAndMerge(benchmark::State& state)
{
    const auto stream = Stream(Frames);
    TSightings table(AllSenders);
    auto now = TClock::now();
    // One untimed round first, so the timed passes meet senders the table has already taken in.
    Merge(table, stream, 0, Senders, now);
    double seconds = 0;
    std::size_t frames = 0;
    for (auto _ : state) {
        // Each pass is 100,000 x 100 µs = 10 s on the table's clock, which carries on from pass to
        // pass.
        const double time = TimeOf([&] { Merge(table, stream, 0, Frames, now); });
        state.SetIterationTime(time);
        seconds += time;
        frames += Frames;
    }
    ReportShare(state, "parse and merge at 10,000 frames/s, 5,000 senders", seconds / static_cast<double>(frames));
}
BENCHMARK(BM_ParseAndMerge)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same as the program takes frames at that rate: a wake-up every 5 ms finds 50 waiting, takes
// them in one recvmmsg from a datagram socket, and parses and merges them.
void BM_ReceiveParseAndMerge(benchmark::State& state)
{
    // 5 ms at 10,000 frames/s. It must divide Frames, as the send loop reads a full batch from the
    // stream without checking for its end.
    constexpr unsigned Batch = 50;
    const auto stream = Stream(Frames);
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_DGRAM, 0, pair) != 0)
        throw std::runtime_error("socketpair");
    TSightings table(AllSenders);
    auto now = TClock::now();
    Merge(table, stream, 0, Senders, now);
    std::uint8_t frames[Batch][128];
    iovec vectors[Batch];
    mmsghdr headers[Batch];
    double seconds = 0;
    std::size_t frameCount = 0;
    for (auto _ : state) {
        double iteration = 0;
        for (std::size_t first = 0; first < Frames; first += Batch) {
            // Sending takes the network's part and stays outside the timed section.
            for (std::size_t i = first; i < first + Batch; ++i)
                if (::send(pair[0], stream[i].data(), stream[i].size(), 0) < 0)
                    throw std::runtime_error("send");
            iteration += TimeOf([&] {
                pollfd watched{pair[1], POLLIN, 0};
                // A zero timeout: the batch is already queued, so ppoll has to report the socket
                // ready at once.
                const timespec none{};
                if (::ppoll(&watched, 1, &none, nullptr) != 1)
                    throw std::runtime_error("ppoll");
                for (unsigned i = 0; i < Batch; ++i) {
                    vectors[i] = {frames[i], sizeof frames[i]};
                    // recvmmsg writes its results into the headers, so they are cleared and
                    // pointed at their buffers again for each batch.
                    headers[i] = {};
                    headers[i].msg_hdr.msg_iov = &vectors[i];
                    headers[i].msg_hdr.msg_iovlen = 1;
                }
                const int n = ::recvmmsg(pair[1], headers, Batch, MSG_DONTWAIT, nullptr);
                for (int i = 0; i < n; ++i) {
                    now += std::chrono::microseconds(100);
                    // Only msg_len bytes of the 128-byte buffer belong to this frame; the rest may
                    // be left from an earlier batch.
                    if (const auto sighting = listen::ParseArpFrame({frames[i], headers[i].msg_len}, Link))
                        table.Merge(*sighting, now);
                }
            });
        }
        state.SetIterationTime(iteration);
        seconds += iteration;
        frameCount += Frames;
    }
    ::close(pair[0]);
    ::close(pair[1]);
    ReportShare(state, "wake, recvmmsg, parse and merge at 10,000 frames/s", seconds / static_cast<double>(frameCount));
}
BENCHMARK(BM_ReceiveParseAndMerge)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_HeapAfterManyFrames(benchmark::State& state)
{
    const auto stream = Stream(Frames);
    std::size_t first = 0;
    std::size_t all = 0;
    for (auto _ : state) {
        // Read after the stream is built, so that only the table's memory is counted.
        const std::size_t before = HeapInUse();
        auto table = std::make_unique<TSightings>(AllSenders);
        auto now = TClock::now();
        if (Merge(*table, stream, 0, Senders, now) != Senders)
            throw std::logic_error("the first round is not all new");
        first = HeapInUse() - before;
        // Nineteen more rounds, from frame 5,000 to 100,000, each moving the clock by 0.5 s before
        // Expire is called with it.
        for (std::size_t done = Senders; done < Frames; done += Senders) {
            Merge(*table, stream, done, Senders, now);
            table->Expire(now);
        }
        all = HeapInUse() - before;
        table.reset();
    }
    state.counters["held_KB"] = static_cast<double>(all) / 1e3;
    // A ratio near 1 means that repeated frames from known senders leave next to nothing more on
    // the heap.
    Record(state, {"heap held after 100,000 frames from 5,000 senders", "after their first 5,000 frames",
                   static_cast<double>(all) / 1e3, static_cast<double>(first) / 1e3, "KB",
                   static_cast<double>(all) / static_cast<double>(first), 1.1});
}
BENCHMARK(BM_HeapAfterManyFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

// The heap a table of a million pairs holds, against the same pairs as the rows a write hands over
// (16 bytes each), and its peak while those rows are copied out for a write against its steady heap.
void BM_HeapAtAMillionPairs(benchmark::State& state)
{
    constexpr std::size_t Pairs = 1'000'000;
    constexpr listen::TAdmission Room{.MaxPairs = 1 << 20, .Burst = 1 << 20};
    std::size_t held = 0;
    std::size_t peak = 0;
    std::size_t rowsHeld = 0;
    for (auto _ : state) {
        const std::size_t before = HeapInUse();
        auto table = std::make_unique<TSightings>(Room);
        auto now = TClock::now();
        for (std::size_t i = 0; i < Pairs; ++i) {
            const auto n = static_cast<std::uint32_t>(i * 2654435761u);
            const listen::TSighting pair{
                {198, static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
                 static_cast<std::uint8_t>(n)},
                {0x02, 0x5e, static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                 static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)},
                2};
            now += std::chrono::microseconds(1);
            if (table->Merge(pair, now).Change != TSightings::EChange::Added)
                throw std::logic_error("a pair of the million is not new");
        }
        held = HeapInUse() - before;
        const std::size_t beforeRows = HeapInUse();
        const std::vector<listen::TSighting> rows = table->Sorted();
        peak = HeapInUse() - before;
        rowsHeld = HeapInUse() - beforeRows;
        table.reset();
    }
    const double perPair = static_cast<double>(held) / Pairs;
    const double rowPerPair = static_cast<double>(rowsHeld) / Pairs;
    state.counters["B_per_pair"] = perPair;
    state.counters["peak_B_per_pair"] = static_cast<double>(peak) / Pairs;
    Record(state, {"heap per pair, 1,000,000 pairs", "the 16-byte row a write copies", perPair, rowPerPair, "B",
                   perPair / rowPerPair, 9});
    Record(state, {"heap per pair while a write's rows are copied, 1,000,000 pairs", "the steady heap per pair",
                   static_cast<double>(peak) / Pairs, perPair, "B",
                   static_cast<double>(peak) / static_cast<double>(held), 1.2});
}
BENCHMARK(BM_HeapAtAMillionPairs)->Iterations(1)->Unit(benchmark::kMillisecond);

// The listener's write: the rows rendered a chunk at a time into the file that replaces ArpSeen.txt.
void WriteListing(const std::vector<listen::TSighting>& rows, const std::string& file)
{
    const auto describe = [](int) { return listen::TInterface{"eth0", "198.51.100.1"}; };
    const int error = listen::ReplaceSeenFile(
        [&](int fd) {
            return listen::RenderListing(rows, describe,
                                         [fd](std::string_view text) { return listen::WriteAll(fd, text); });
        },
        file.c_str());
    if (error != 0)
        throw std::runtime_error("cannot write the listing");
}

// A rewrite of ArpSeen.txt listing a million pairs, against replacing the file with the same bytes
// already made: what rendering the rows costs on top of the write itself.
void BM_RewriteMillionPairs(benchmark::State& state)
{
    constexpr std::size_t Pairs = 1'000'000;
    std::vector<listen::TSighting> rows;
    rows.reserve(Pairs);
    for (std::size_t i = 0; i < Pairs; ++i)
        rows.push_back(
            {{10, static_cast<std::uint8_t>(i >> 16), static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)},
             {0x02, 0x00, 0x5e, static_cast<std::uint8_t>(i >> 16), static_cast<std::uint8_t>(i >> 8),
              static_cast<std::uint8_t>(i)},
             2});
    TTempFolder folder;
    const std::string file = (folder / "ArpSeen.txt").string();
    const std::string bytes = listen::RenderListing(rows, [](int) {
        return listen::TInterface{"eth0", "198.51.100.1"};
    });
    std::vector<double> written;
    std::vector<double> bare;
    for (auto _ : state) {
        const double time = TimeOf([&] { WriteListing(rows, file); });
        state.SetIterationTime(time);
        written.push_back(time);
        bare.push_back(TimeOf([&] {
            if (listen::ReplaceSeenFile(bytes, file.c_str()) != 0)
                throw std::runtime_error("cannot write the listing");
        }));
    }
    std::ranges::nth_element(written, written.begin() + written.size() / 2);
    std::ranges::nth_element(bare, bare.begin() + bare.size() / 2);
    const double ms = written[written.size() / 2] * 1e3;
    const double bareMs = bare[bare.size() / 2] * 1e3;
    Record(state, {"rewrite of ArpSeen.txt, 1,000,000 pairs", "replacing it with the same bytes made before", ms,
                   bareMs, "ms", ms / bareMs, 2});
}
BENCHMARK(BM_RewriteMillionPairs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One rewrite of ArpSeen.txt with every sender listed: at most 10 a second while new pairs come.
void BM_RewriteListing(benchmark::State& state)
{
    const auto stream = Stream(Senders);
    TSightings table(AllSenders);
    auto now = TClock::now();
    Merge(table, stream, 0, Senders, now);
    TTempFolder folder;
    const std::string file = (folder / "ArpSeen.txt").string();
    std::vector<double> times;
    for (auto _ : state) {
        const double time = TimeOf([&] { WriteListing(table.Sorted(), file); });
        state.SetIterationTime(time);
        times.push_back(time);
    }
    std::ranges::nth_element(times, times.begin() + times.size() / 2);
    const double ms = times[times.size() / 2] * 1e3;
    Record(state, {"rewrite of ArpSeen.txt, 5,000 pairs, 10 a second", "1% of one core (ms in each second)", ms * 10,
                   10, "ms", ms * 10 / 10, 0});
}
BENCHMARK(BM_RewriteListing)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brellion::bench

BRELLION_BENCH_MAIN()
