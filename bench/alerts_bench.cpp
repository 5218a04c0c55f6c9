#include <QCoreApplication>
#include <QDir>
#include <chrono>
#include <functional>
#include <memory>
#include <sys/stat.h>

#include "alertservice.h"
#include "benchsupport.h"
#include "devicestore.h"
#include "httprecorder.h"
#include "watch.h"

namespace brellion::bench {
namespace {

using TClock = std::chrono::steady_clock;
// Three rounds of three: the channel lets three go within ten seconds.
constexpr int Rounds = 9;
constexpr double TargetMilliseconds = 100;
constexpr std::size_t Queued = 1000;
constexpr double TargetDrainSeconds = 5;
constexpr double TargetBytesPerAlert = 1024;

// False, with the benchmark skipped, when it is not done within the time.
bool Wait(benchmark::State& state, const std::function<bool()>& done, const char* what,
          std::chrono::seconds limit = std::chrono::seconds(10))
{
    const auto deadline = TClock::now() + limit;
    while (!done()) {
        if (TClock::now() > deadline) {
            state.SkipWithError(what);
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// A watch over a folder of its own with its store ready, and an alert channel to a recording
// ntfy-style server on the loopback.
class TBench final {
public:
    explicit TBench(benchmark::State& state) : previous_(QDir::currentPath())
    {
        QDir::setCurrent(QString::fromStdString(folder_.Path().string()));
        WriteFile(folder_ / "arp.bat", "#!/bin/sh\n: >ArpCache.txt\n");
        ::chmod((folder_ / "arp.bat").c_str(), 0700);
        watch_ = std::make_unique<TWatch>();
        watch_->Start();
        ready_ = Wait(
            state, [&] { return watch_->StoreState() == TWatch::EStoreState::Ready; }, "the store is never ready");
    }
    ~TBench()
    {
        service_.reset();
        watch_->Stop();
        watch_.reset();
        QDir::setCurrent(previous_);
    }
    TBench(const TBench&) = delete;
    TBench& operator=(const TBench&) = delete;

    bool Ready() const { return ready_; }
    TWatch& Watch() { return *watch_; }
    THTTPRecorder& Server() { return server_; }

    TAlertService& Start(int rate = DefaultAlertsPerMinute)
    {
        TAlertChannelSettings channel;
        channel.Number = 1;
        channel.URL = "ntfy://" + server_.Address() + "/bench";
        channel.Kinds = QStringList{"new_device", "conflict"};
        channel.Rate = rate;
        TAlertSettings settings;
        settings.Channels = {channel};
        service_ = std::make_unique<TAlertService>(*watch_, settings);
        QObject::connect(service_.get(), &TAlertService::Delivered,
                         [this](int, const TAlert& alert) { delivered_ += alert.Events; });
        return *service_;
    }
    std::size_t Delivered() const { return delivered_; }

    // As the store's writer commits and tells them.
    void Commit(const std::vector<TStoreEvent>& events)
    {
        TStoreBatch batch;
        batch.Events = events;
        watch_->Store()->Write(batch);
        emit watch_->Events(batch.Events);
    }

private:
    TTempFolder folder_;
    QString previous_;
    THTTPRecorder server_;
    std::unique_ptr<TWatch> watch_;
    std::unique_ptr<TAlertService> service_;
    std::size_t delivered_ = 0;
    bool ready_ = false;
};

std::vector<TStoreEvent> NewDevices(std::size_t count, std::size_t first)
{
    std::vector<TStoreEvent> events;
    for (std::size_t i = first; i < first + count; ++i)
        events.push_back({1765770000, EEventKind::NewDevice, 0x020000000000u + i, "198.51.100.7", ""});
    return events;
}

// An event committed to the journal until the server accepted its alert: the journal read, the text,
// the sender's thread and a recording ntfy-style server on the loopback.
void BM_EventToAccepted(benchmark::State& state)
{
    TBench bench(state);
    if (!bench.Ready())
        return;
    bench.Start();
    std::vector<double> latencies;
    std::size_t round = 0;
    for (auto _ : state) {
        // The next three may go one by one once the last three are ten seconds old.
        if (round > 0 && round % AlertBurst == 0)
            Wait(
                state,
                [until = TClock::now() + AlertBurstWindow + std::chrono::milliseconds(100)] {
                    return TClock::now() > until;
                },
                "the clock stopped", std::chrono::seconds(20));
        const auto start = TClock::now();
        bench.Commit(NewDevices(1, round));
        if (!Wait(
                state, [&] { return bench.Delivered() == round + 1; }, "the alert was never accepted"))
            break;
        const double seconds = Seconds(TClock::now() - start);
        state.SetIterationTime(seconds);
        latencies.push_back(seconds * 1e3);
        ++round;
    }
    if (latencies.size() != Rounds)
        return;
    std::ranges::nth_element(latencies, latencies.begin() + static_cast<long>(latencies.size() / 2));
    const double median = latencies[latencies.size() / 2];
    state.counters["median_ms"] = median;
    Record(state, {"event committed to alert accepted by ntfy-style server (median of 9)", "the target", median,
                   TargetMilliseconds, "ms", median / TargetMilliseconds, 1});
}
BENCHMARK(BM_EventToAccepted)->UseManualTime()->Iterations(Rounds)->Unit(benchmark::kMillisecond);

// 1,000 events that came while the server was away wait in the journal; from the channel's start with
// the server back until the last is accepted, the rate raised so that none waits for its minute.
void BM_QueuedDrain(benchmark::State& state)
{
    for (auto _ : state) {
        TBench bench(state);
        if (!bench.Ready())
            return;
        bench.Start(6000);
        bench.Server().Stop();
        for (std::size_t i = 0; i < Queued; i += 100)
            bench.Commit(NewDevices(100, i));
        QCoreApplication::processEvents();
        // The journal is the queue: a channel started anew finds them there, as after a restart.
        bench.Server().Start();
        const auto start = TClock::now();
        TAlertService& service = bench.Start(6000);
        (void)service;
        if (!Wait(
                state, [&] { return bench.Delivered() >= Queued; }, "the queued alerts never drained",
                std::chrono::seconds(30)))
            return;
        const double seconds = Seconds(TClock::now() - start);
        state.SetIterationTime(seconds);
        Record(state, {"1,000 queued events drained after the server's return", "the target", seconds,
                       TargetDrainSeconds, "s", seconds / TargetDrainSeconds, 1});
    }
}
BENCHMARK(BM_QueuedDrain)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The heap a channel holds for the events that wait while its server is away: the journal keeps them.
void BM_MemoryPerQueuedAlert(benchmark::State& state)
{
    constexpr std::size_t Count = 10000;
    for (auto _ : state) {
        TBench bench(state);
        if (!bench.Ready())
            return;
        bench.Server().Stop();
        bench.Start();
        bench.Commit(NewDevices(1, 0));
        QCoreApplication::processEvents();
        const std::size_t before = HeapInUse();
        for (std::size_t i = 1; i < Count; i += 500)
            bench.Commit(NewDevices(500, i));
        QCoreApplication::processEvents();
        const double perAlert = static_cast<double>(HeapInUse() - std::min(before, HeapInUse())) / Count;
        state.counters["bytes_per_alert"] = perAlert;
        Record(state, {"heap per alert waiting for its server (10,000)", "the target", perAlert, TargetBytesPerAlert,
                       "B", perAlert / TargetBytesPerAlert, 1});
    }
}
BENCHMARK(BM_MemoryPerQueuedAlert)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brellion::bench

int main(int argc, char** argv)
{
    // Off the user's settings and session bus.
    const brellion::TTempFolder config;
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    ::unsetenv("http_proxy");
    QCoreApplication application(argc, argv);
    return brellion::bench::RunAndSummarise(argc, argv);
}
