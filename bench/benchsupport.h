#pragma once

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <malloc.h>
#include <span>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "testkit.h"

namespace brellion::bench {

// A plain write() of the bytes, the baseline of every writer.
inline void WriteWholeFile(const std::filesystem::path& path, std::span<const char> bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), path.string());
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// Distinct addresses that do not follow one another in hash or text order, as a real network's do not.
inline std::string MACOf(std::size_t index)
{
    const auto scrambled = static_cast<unsigned>((index * 2654435761u) & 0xFFFFFF);
    char text[18];
    std::snprintf(text, sizeof text, "%02x-%02x-%02x-%02x-%02x-%02x", 0x02, static_cast<unsigned>(index >> 24) & 0xFF,
                  0x5e, scrambled >> 16, (scrambled >> 8) & 0xFF, scrambled & 0xFF);
    return text;
}

// The IP of an address in one round of changes, as the capture takes it: columns 3-17, blanks and all.
// Every round gives every address another one.
inline std::string IPOf(std::size_t index, std::size_t round)
{
    std::string ip = "10." + std::to_string(((index >> 16) + round * 4) & 0xFF) + "." +
                     std::to_string((index >> 8) & 0xFF) + "." + std::to_string(index & 0xFF);
    ip.resize(15, ' ');
    return ip;
}

// An "arp -a" listing of the first count addresses, each with its IP of the given round.
inline std::string Listing(std::size_t count, std::size_t round)
{
    std::string text = "\nInterface: 10.0.0.1 --- eth0\n  Internet Address      Physical Address      Type\n";
    for (std::size_t i = 0; i < count; ++i) {
        std::string row = "  " + IPOf(i, round);
        row.resize(24, ' ');
        text += row + MACOf(i) + "     dynamic\n";
    }
    return text;
}

// The plain loop a reading of a listing is held against: every line of the file, and nothing done with it.
inline void ReadLinesOnly(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string line;
    std::size_t bytes = 0;
    while (std::getline(in, line))
        bytes += line.size();
    benchmark::DoNotOptimize(bytes);
}

inline double Seconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

template <class Fn>
double TimeOf(Fn&& fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return Seconds(std::chrono::steady_clock::now() - start);
}

// Heap in use, the large blocks malloc maps on their own included.
inline std::size_t HeapInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// One line of the closing table.
struct TRatioRow {
    std::string Work;
    std::string Baseline;
    double WorkValue = 0;
    double BaselineValue = 0;
    const char* Unit = "ms";
    double Ratio = 0;
    double Target = 0;
};

inline std::vector<TRatioRow>& Rows()
{
    static std::vector<TRatioRow> rows;
    return rows;
}

// Benchmark runs its functions more than once while it picks an iteration count; the last run counts.
inline void Record(benchmark::State& state, TRatioRow row)
{
    state.counters["ratio"] = row.Ratio;
    state.counters["target"] = row.Target;
    auto& rows = Rows();
    const auto same = std::ranges::find(rows, row.Work, &TRatioRow::Work);
    if (same != rows.end())
        *same = std::move(row);
    else
        rows.push_back(std::move(row));
}

// Times of the work and of its baseline, taken in turn in every iteration so that the noise of a shared
// machine falls on both alike; the ratio is of the medians, per unit of work (lines, records) when told.
class TRatio final {
public:
    explicit TRatio(benchmark::State& state) : state_(state) {}

    template <class Fn>
    void Baseline(Fn&& fn)
    {
        baseline_.push_back(TimeOf(fn));
    }

    template <class Fn>
    void Work(Fn&& fn)
    {
        work_.push_back(TimeOf(fn));
        state_.SetIterationTime(work_.back());
    }

    // Times the work measured itself, without what it makes ready or clears away around it.
    void BaselineTime(double seconds) { baseline_.push_back(seconds); }
    void WorkTime(double seconds)
    {
        work_.push_back(seconds);
        state_.SetIterationTime(seconds);
    }

    void Report(std::string work, std::string baseline, double target, double workUnits = 1, double baselineUnits = 1)
    {
        const double workTime = Median(work_);
        const double baselineTime = Median(baseline_);
        state_.counters["baseline_ms"] = baselineTime * 1e3;
        Record(state_, {std::move(work), std::move(baseline), workTime * 1e3, baselineTime * 1e3, "ms",
                        (workTime / workUnits) / (baselineTime / baselineUnits), target});
    }

private:
    static double Median(std::vector<double> times)
    {
        if (times.empty())
            return 0;
        std::ranges::nth_element(times, times.begin() + times.size() / 2);
        return times[times.size() / 2];
    }

    benchmark::State& state_;
    std::vector<double> work_;
    std::vector<double> baseline_;
};

// Runs the benchmarks, then prints every ratio beside its target; fails when one is missed.
inline int RunAndSummarise(int argc, char** argv)
{
    // Freed memory stays with the process, so that what is measured is the code and not the cost of
    // faulting fresh pages in, which on a virtual machine can outweigh it many times over.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    bool met = true;
    std::printf("\n%-62s %12s  %-44s %12s %7s %7s\n", "work", "value", "baseline (same run, same data)", "value",
                "ratio", "target");
    for (const TRatioRow& row : Rows()) {
        // A row without a target is there to be read, not to pass.
        const bool ok = row.Target == 0 || row.Ratio <= row.Target;
        met = met && ok;
        char target[16] = "      -";
        if (row.Target != 0)
            std::snprintf(target, sizeof target, "<= %.1f", row.Target);
        std::printf("%-62s %9.2f %-2s  %-44s %9.2f %-2s %7.2f %8s%s\n", row.Work.c_str(), row.WorkValue, row.Unit,
                    row.Baseline.c_str(), row.BaselineValue, row.Unit, row.Ratio, target, ok ? "" : "  MISSED");
    }
    std::printf("(%ld processors online)\n", ::sysconf(_SC_NPROCESSORS_ONLN));
    return met ? 0 : 1;
}

}  // namespace brellion::bench

#define BRELLION_BENCH_MAIN()                                \
    int main(int argc, char** argv)                          \
    {                                                        \
        return brellion::bench::RunAndSummarise(argc, argv); \
    }
