#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "fuzzcheck.h"
#include "webapi.h"
#include "weblisten.h"
#include "webmetrics.h"

namespace brellion {
namespace {

// The query's "key=value&..." pairs as the server library hands them over.
std::map<std::string, std::string> Parameters(std::string_view text)
{
    std::map<std::string, std::string> parameters;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('&'), text.size());
        const std::string_view pair = text.substr(0, end);
        const std::size_t equals = std::min(pair.find('='), pair.size());
        parameters[std::string(pair.substr(0, equals))] =
            std::string(equals < pair.size() ? pair.substr(equals + 1) : std::string_view());
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return parameters;
}

// What a request may carry, each to its reader: a PATCH body, the devices' parameters, a browser's
// languages, the listen setting; and outside text as a device's name, whose JSON and metric label
// must stay well-formed.
void Check(std::string_view input)
{
    const std::string text(input);
    std::string problem;
    if (const auto edit = ParseEdit(1, text, problem)) {
        if (edit->AwayMinutes && *edit->AwayMinutes)
            Require(**edit->AwayMinutes >= 0 && **edit->AwayMinutes <= 525600, "an away time in range");
    } else {
        Require(!problem.empty(), "a refused change says why");
    }

    TWebSnapshot snapshot;
    TWebDevice& device = snapshot.Devices.emplace_back();
    device.Bits = 1;
    device.Row.MAC = "00-00-00-00-00-01";
    device.Row.Name = text;
    device.Note = text;
    device.Row.IPv6 = {text};
    device.IPv4History = {{text, 45000}};
    snapshot.ByMAC[1] = 0;
    const TDeviceQuery query = DeviceQuery(Parameters(input));
    if (query.Problem.empty())
        Require(nlohmann::json::accept(DevicesPage(snapshot, query)), "the devices are JSON");
    Require(nlohmann::json::accept(DeviceDetail(device, {{1, ENameSource::DHCP, text, 0}}, {})), "a device is JSON");

    const std::string label = MetricLabel(input);
    Require(label.find('\n') == std::string::npos, "no line feed in a label");
    for (std::size_t i = 0; i < label.size(); ++i)
        if (label[i] == '"' || label[i] == '\\') {
            Require(i + 1 < label.size() || label[i] == '"', "nothing is left half escaped");
            Require(label[i] == '\\' || (i > 0 && label[i - 1] == '\\'), "every quote escaped");
            if (label[i] == '\\')
                ++i;
        }

    const std::string language = PageLanguage(text);
    Require(language == "en" || language == "de", "a language the page speaks");
    if (const auto listen = ParseWebListen(input, problem))
        Require(listen->Port >= 1 && listen->Port <= 65535, "a port in range");
}

}  // namespace
}  // namespace brellion

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    brellion::Check(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
