#include <QCoreApplication>
#include <QDir>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <sys/stat.h>

#include "benchsupport.h"
#include "macaddress.h"
#include "mqttbroker.h"
#include "mqttfeed.h"
#include "watch.h"

namespace brellion::bench {
namespace {

constexpr int Rounds = 20;
constexpr double TargetMilliseconds = 100;
using TClock = std::chrono::steady_clock;

// The text is the key in both maps, so it must match what FormatMAC and the payload write. Only
// the low byte of i is used, so addresses repeat after 256; 10 gives 02-00-00-00-02-0a.
std::string NewMAC(int i)
{
    char mac[18];
    std::snprintf(mac, sizeof mac, "02-00-00-00-02-%02x", static_cast<unsigned>(i & 0xff));
    return mac;
}

// False, with the benchmark skipped, when it is not done within 10 s.
bool Wait(benchmark::State& state, const std::function<bool()>& done, const char* what)
{
    const auto deadline = TClock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (TClock::now() > deadline) {
            state.SkipWithError(what);
            return false;
        }
        // Lets this thread's Qt events run between two looks at the condition, or signals queued
        // for it would not arrive during the wait.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// A device new to the network, from the watch telling its event to a subscriber of the broker
// receiving it: the feed's queue, its thread and a real mosquitto on the loopback.
void BM_NewDeviceEventToSubscriber(benchmark::State& state)
{
    TTempFolder folder;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(folder.Path().string()));
    WriteFile(folder / "arp.bat", "#!/bin/sh\ncp listing.txt ArpCache.txt\n");
    ::chmod((folder / "arp.bat").c_str(), 0700);
    std::string listing;
    WriteFile(folder / "listing.txt", listing);

    TMQTTBroker broker;
    std::mutex lock;
    std::map<std::string, TClock::time_point> received;
    TMQTTSubscriber subscriber(broker.Port(), {"brellion/bench/event"});
    subscriber.OnMessage([&](const TMQTTMessage& message) {
        // Taken before the search and the lock, so that neither counts towards the latency.
        const auto now = TClock::now();
        const auto at = message.Payload.find("\"mac\":\"");
        if (at == std::string::npos)
            return;
        const std::lock_guard guard(lock);
        // The prefix searched for has 7 characters and a MAC text 17. emplace keeps the first
        // arrival if an address comes twice.
        received.emplace(message.Payload.substr(at + 7, 17), now);
    });
    if (!Wait(
            state, [&] { return subscriber.Subscribed() == 1; }, "the subscriber has no subscription"))
        return;

    std::vector<double> latencies;
    {
        TWatch watch;
        std::map<std::string, TClock::time_point> told;
        QObject::connect(&watch, &TWatch::Events, [&](const std::vector<TStoreEvent>& events) {
            const auto now = TClock::now();
            for (const TStoreEvent& event : events)
                if (event.Kind == EEventKind::NewDevice)
                    told.emplace(FormatMAC(event.MAC), now);
        });
        // Made after the clock's own slot, so that the time is taken before the feed sees the events.
        TMQTTFeed feed(watch, {broker.URL(), {}, QStringLiteral("bench"), {}});
        bool finished = false;
        QObject::connect(&watch, &TWatch::CheckFinished, [&] { finished = true; });
        watch.Start();
        if (!Wait(
                state, [&] { return finished && feed.Connected(); }, "the first check or the connection never came"))
            return;
        int round = 0;
        for (auto _ : state) {
            const std::string mac = NewMAC(round);
            // Earlier rows stay, so each round brings just one new device: round 0 adds
            // 198.51.100.10.
            listing += ListingRow("198.51.100." + std::to_string(round + 10), mac) + "\n";
            WriteFile(folder / "listing.txt", listing);
            // Cleared before the check is asked for, so the wait below cannot pass on the previous
            // one.
            finished = false;
            watch.CheckNow();
            const bool arrived = Wait(
                state,
                [&] {
                    const std::lock_guard guard(lock);
                    return finished && received.contains(mac);
                },
                "the new device's event never arrived");
            if (!arrived)
                break;
            const std::lock_guard guard(lock);
            if (!told.contains(mac)) {
                state.SkipWithError("the watch told no event for the new device");
                break;
            }
            // The script has run before the watch tells the event, so its time is not part of
            // this.
            const double seconds = Seconds(received.at(mac) - told.at(mac));
            state.SetIterationTime(seconds);
            latencies.push_back(seconds * 1e3);
            ++round;
        }
        watch.Stop();
    }
    QDir::setCurrent(previous);
    // A round that failed leaves fewer than 20 latencies, and then no row is recorded.
    if (latencies.size() != Rounds)
        return;
    // With 20 values this is index 10, the upper of the two in the middle.
    std::ranges::nth_element(latencies, latencies.begin() + static_cast<long>(latencies.size() / 2));
    const double median = latencies[latencies.size() / 2];
    state.counters["median_ms"] = median;
    Record(state, {"new device's event, watch to MQTT subscriber (median of 20)", "the target", median,
                   TargetMilliseconds, "ms", median / TargetMilliseconds, 1});
}
BENCHMARK(BM_NewDeviceEventToSubscriber)->UseManualTime()->Iterations(Rounds)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brellion::bench

int main(int argc, char** argv)
{
    // Off the user's settings and session bus.
    const brellion::TTempFolder config;
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    // Created once the environment is set, and before any benchmark runs the event loop.
    QCoreApplication application(argc, argv);
    return brellion::bench::RunAndSummarise(argc, argv);
}
