/*
 * Measures the CPU time of a check that finds nothing new among 1,000 neighbours, by writing one
 * listing, letting a first untimed check learn it, and then repeating gateway lookup, check and
 * notice planning on that same listing.
 */
#include <ctime>
#include <stdexcept>

#include "addresshistory.h"
#include "benchsupport.h"
#include "capture.h"
#include "gateways.h"
#include "noticeplan.h"

namespace brellion::bench {
namespace {

constexpr std::size_t Neighbours = 1'000;
constexpr double TargetCPUMilliseconds = 2;

// Counts the processor time of all the process's threads, so time spent waiting for the disk or
// another process is left out.
double CPUSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// What the window does for a check besides running the script: the gateways watched, the listing
// merged, and the report planned into notices, of which there are none.
void BM_CheckWithNothingNew(benchmark::State& state)
{
    TTempFolder folder;
    WriteFile(folder / ArpCacheFile.string(), Listing(Neighbours, 0));
    TAddressHistory history(folder.Path());
    TNoticePlan plan;
    plan.SetKnown([](std::string_view) { return false; });
    const auto first = history.Check();
    plan.Plan(first, history.MACList(), Now());
    std::vector<double> cpu;
    for (auto _ : state) {
        const double start = CPUSeconds();
        history.WatchIPs(DefaultGateways());
        const TCheckReport report = history.Check();
        const auto notices = plan.Plan(report, history.MACList(), Now());
        cpu.push_back(CPUSeconds() - start);
        // Tested after the clock is read. Anything added or any notice would mean that the times
        // are not those of an uneventful check.
        if (report.Added() || !notices.empty())
            throw std::logic_error("a known listing brought news");
        benchmark::DoNotOptimize(notices);
    }
    // The upper median for an even count; it needs at least one iteration.
    std::ranges::nth_element(cpu, cpu.begin() + cpu.size() / 2);
    const double median = cpu[cpu.size() / 2] * 1e3;
    state.counters["cpu_ms"] = median;
    Record(state, {"check + notices, 1,000 neighbours, nothing new (CPU)", "the CPU target", median,
                   TargetCPUMilliseconds, "ms", median / TargetCPUMilliseconds, 1});
}
BENCHMARK(BM_CheckWithNothingNew)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brellion::bench

BRELLION_BENCH_MAIN()
