// The web API's device list and the metrics over 100,000 devices, against writing the same rows as
// `brellion --devices --json` does to memory (the baseline, measured in the same run); the snapshot's
// devices against their listing.
#include <array>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdexcept>

#include "macaddress.h"
#include "recognitioninput.h"
#include "recognitionrules.h"
#include "signalbook.h"
#include "webapi.h"
#include "webmetrics.h"
#include "webserver.h"
#include "websnapshot.h"

namespace {

using namespace brellion;

const TWebSnapshot& Snapshot()
{
    static const TWebSnapshot snapshot = [] {
        TWebSnapshot made;
        made.Made = 1'700'000'000;
        for (std::uint64_t i = 0; i < 100'000; ++i) {
            TWebDevice& device = made.Devices.emplace_back();
            device.Bits = 0x020000000000 + i;
            device.Row.MAC = FormatMAC(device.Bits);
            device.Row.Name = i % 3 == 0 ? "printer " + std::to_string(i) : "";
            device.Row.Maker = "Example Maker GmbH";
            device.Row.State = static_cast<EPresenceState>(i % 4);
            device.Row.LastSeen = 1'700'000'000 - static_cast<std::int64_t>(i);
            device.Row.IPv4 = "198.51." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256);
            device.Row.FirstSeen = 45000.5;
            made.ByMAC[device.Bits] = made.Devices.size() - 1;
        }
        return made;
    }();
    return snapshot;
}

void DevicesJSONBaseline(benchmark::State& state)
{
    std::vector<TDeviceListingRow> rows;
    for (const TWebDevice& device : Snapshot().Devices)
        rows.push_back(device.Row);
    for (auto _ : state)
        benchmark::DoNotOptimize(DevicesJSON(rows));
}
BENCHMARK(DevicesJSONBaseline)->Unit(benchmark::kMillisecond);

void ApiDevices(benchmark::State& state)
{
    const TDeviceQuery query = DeviceQuery({});
    for (auto _ : state)
        benchmark::DoNotOptimize(DevicesPage(Snapshot(), query));
}
BENCHMARK(ApiDevices)->Unit(benchmark::kMillisecond);

void Metrics(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(WebMetrics(Snapshot()));
}
BENCHMARK(Metrics)->Unit(benchmark::kMillisecond);

// What the watch holds of 100,000 devices that each said what they are, recognised as the watch
// recognises them.
struct TWatchedNetwork {
    TMACList History;
    TDeviceNames Names;
    TAutoNames AutoNames;
    TPresence Presence;
    TNeighbours6 Neighbours6;
    TSignalBook Signals;
    TRecognizer Recognizer;

    TWatchedNetwork()
    {
        TRecognitionRules rules;
        ReadRecognitionRules(BRELLION_RULES, true, rules);
        if (!rules.Problems.empty())
            throw std::runtime_error(rules.Problems.front());
        Recognizer = TRecognizer(std::move(rules.Rules));
        const std::array<TSignal, 3> said{TSignal{ESignal::DhcpVendorClass, "MSFT 5.0"},
                                          TSignal{ESignal::DhcpVendorClass, "android-dhcp-13"},
                                          TSignal{ESignal::DhcpVendorClass, "udhcp 1.36.1"}};
        for (std::uint64_t i = 0; i < 100'000; ++i) {
            const std::uint64_t mac = 0x020000000000 + i;
            const std::string ip = "198.51." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256);
            History.Add(FormatMAC(mac), {IPText(ip + std::string(15 - ip.size(), ' ')), 45000.5});
            Signals.Hear(mac, said[i % said.size()]);
        }
    }

    TWebDeviceSources Sources() const
    {
        return {History, Names, AutoNames, Presence, Neighbours6, {}, [this](std::uint64_t mac) {
                    return WithChosenKind(
                        Recognizer.Recognise(RecognitionInputOf(mac, nullptr, Neighbours6, AutoNames, Signals)),
                        EKind::Unknown);
                }};
    }
};

const TWatchedNetwork& Network()
{
    static const TWatchedNetwork network;
    return network;
}

// The listing of the watched network, each device recognised: what the snapshot adds to it is the baseline's measure.
void SnapshotListingBaseline(benchmark::State& state)
{
    const TWatchedNetwork& network = Network();
    const TWebDeviceSources sources = network.Sources();
    for (auto _ : state)
        benchmark::DoNotOptimize(ListDevices(network.History, network.Names, network.AutoNames, network.Presence,
                                             network.Neighbours6, {}, 1'700'000'000, true, sources.Recognition));
}
BENCHMARK(SnapshotListingBaseline)->Unit(benchmark::kMillisecond);

// The snapshot's devices, made at each refresh of the page's data.
void SnapshotDevices(benchmark::State& state)
{
    const TWebDeviceSources sources = Network().Sources();
    for (auto _ : state) {
        TWebSnapshot snapshot;
        snapshot.Made = 1'700'000'000;
        AddWebDevices(snapshot, sources);
        benchmark::DoNotOptimize(snapshot);
        if (snapshot.Devices.front().Row.Kind == "unknown")
            state.SkipWithError("the first device was not recognised");
    }
}
BENCHMARK(SnapshotDevices)->Unit(benchmark::kMillisecond);

std::size_t Keep(char* data, std::size_t size, std::size_t count, void* into)
{
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

// The whole answer through the server on loopback, read by libcurl.
void ApiDevicesOverHTTP(benchmark::State& state)
{
    TWebServerOptions options;
    options.Listen.Port = 0;
    TWebServer server(options, [](const TWebRequest&) {
        TWebResponse response;
        response.Body = DevicesPage(Snapshot(), DeviceQuery({}));
        return response;
    });
    server.Start();
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/api/v1/devices";
    CURL* curl = curl_easy_init();
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Keep);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    for (auto _ : state) {
        body.clear();
        if (curl_easy_perform(curl) != CURLE_OK)
            state.SkipWithError("the request failed");
        benchmark::DoNotOptimize(body);
    }
    curl_easy_cleanup(curl);
}
BENCHMARK(ApiDevicesOverHTTP)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
