#include <stdexcept>
#include <string>
#include <vector>

#include "benchsupport.h"
#include "recognition.h"

namespace brellion::bench {
namespace {

constexpr std::size_t Devices = 100'000;
constexpr double TargetMilliseconds = 50;

// What a network's devices say, each device one of the corpus's systems under a host name of its own.
std::vector<TRecognitionInput> Inputs()
{
    std::vector<TRecognitionInput> kinds;
    const std::string text = ReadFile(BRELLION_CORPUS);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line.starts_with('#'))
            continue;
        TRecognitionInput input;
        std::size_t field = 0;
        for (std::size_t from = 0; from != std::string::npos; ++field) {
            const std::size_t tab = line.find('\t', from);
            const std::string value = line.substr(from, tab == std::string::npos ? tab : tab - from);
            from = tab == std::string::npos ? tab : tab + 1;
            if (field < 5)
                continue;
            const std::size_t equals = value.find('=');
            const std::string name = value.substr(0, equals);
            const std::string said = value.substr(equals + 1);
            if (const auto signal = SignalFromName(name))
                input.Signals.push_back({*signal, said});
            else if (name == "maker")
                input.Maker = said;
            else if (name == "mac-kind")
                input.MacKind = said;
            else if (name == "ipv6-kind")
                input.IPv6Kinds.push_back(said);
            else
                input.HostName = said;
        }
        kinds.push_back(std::move(input));
    }
    std::vector<TRecognitionInput> inputs;
    inputs.reserve(Devices);
    for (std::size_t i = 0; i < Devices; ++i) {
        inputs.push_back(kinds[i % kinds.size()]);
        if (!inputs.back().HostName.empty())
            inputs.back().HostName += "-" + std::to_string(i);
    }
    return inputs;
}

// Every device recognised once, as at the program's start, against the figure a user would notice.
void BM_RecogniseDevices(benchmark::State& state)
{
    TRecognitionRules rules;
    ReadRecognitionRules(BRELLION_RULES, true, rules);
    if (!rules.Problems.empty())
        throw std::runtime_error(rules.Problems.front());
    const TRecognizer recognizer(std::move(rules.Rules));
    const std::vector<TRecognitionInput> inputs = Inputs();
    std::vector<TRecognition> results(inputs.size());
    std::vector<double> times;
    for (auto _ : state) {
        times.push_back(TimeOf([&] {
            for (std::size_t i = 0; i < inputs.size(); ++i)
                results[i] = recognizer.Recognise(inputs[i]);
            benchmark::ClobberMemory();
        }));
        state.SetIterationTime(times.back());
    }
    if (results.front().Kind == EKind::Unknown)
        throw std::logic_error("the first device was not recognised");
    std::size_t reasons = 0;
    for (const TRecognition& result : results)
        reasons += result.Reasons.size();
    state.counters["reasons_per_device"] = static_cast<double>(reasons) / static_cast<double>(results.size());
    std::ranges::nth_element(times, times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2));
    const double median = times[times.size() / 2] * 1e3;
    Record(state, {"TRecognizer::Recognise, 100,000 devices' signals", "the time target", median, TargetMilliseconds,
                   "ms", median / TargetMilliseconds, 1});
}
BENCHMARK(BM_RecogniseDevices)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brellion::bench

BRELLION_BENCH_MAIN()
