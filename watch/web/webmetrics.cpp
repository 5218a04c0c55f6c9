#include "webmetrics.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

#include "outsidetext.h"

namespace brellion {
namespace {

std::string Number(double value)
{
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string("NaN");
}

void Family(std::string& out, std::string_view name, std::string_view type, std::string_view help)
{
    out.append("# HELP ").append(name).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

void Sample(std::string& out, std::string_view name, std::string_view labels, double value)
{
    out.append(name);
    if (!labels.empty())
        out.append("{").append(labels).append("}");
    out.append(" ").append(Number(value)).append("\n");
}

void Label(std::string& out, std::string_view name, std::string_view value, bool first = false)
{
    if (!first)
        out += ',';
    out.append(name).append("=\"").append(MetricLabel(value)).append("\"");
}

}  // namespace

std::string MetricLabel(std::string_view value)
{
    const std::string clean = CleanOutsideText(value, listen::MaxNameSize);
    std::string escaped;
    escaped.reserve(clean.size());
    for (const char c : clean) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        if (c == '\n') {
            escaped += "\\n";
            continue;
        }
        escaped += c;
    }
    return escaped;
}

TWebProcess ReadWebProcess()
{
    TWebProcess process;
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) == 0)
        process.CPUSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    if (std::ifstream("/proc/self/statm") >> size >> resident)
        process.ResidentBytes = resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    std::error_code error;
    for (auto file = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && file != std::filesystem::directory_iterator(); file.increment(error))
        ++process.OpenFiles;
    return process;
}

std::string WebMetrics(const TWebSnapshot& snapshot, const TWebProcess& process)
{
    std::string out;
    out.reserve(256 + snapshot.Devices.size() * 160);
    const TWebCounters& counters = snapshot.Counters;

    Family(out, "brellion_devices", "gauge", "Devices by their state.");
    std::array<std::size_t, 4> states{};
    for (const TWebDevice& device : snapshot.Devices)
        ++states[static_cast<std::size_t>(device.Row.State)];
    for (const EPresenceState state :
         {EPresenceState::Here, EPresenceState::Quiet, EPresenceState::Gone, EPresenceState::Unknown}) {
        std::string labels;
        Label(labels, "state", StateName(state), true);
        Sample(out, "brellion_devices", labels, static_cast<double>(states[static_cast<std::size_t>(state)]));
    }

    Family(out, "brellion_device_up", "gauge", "1 for a device that is here, 0 otherwise.");
    std::string labels;
    for (const TWebDevice& device : snapshot.Devices) {
        labels.clear();
        Label(labels, "mac", device.Row.MAC, true);
        Label(labels, "ip", device.Row.IPv4.empty() ? device.Row.ShownIPv6 : device.Row.IPv4);
        Label(labels, "name", device.Row.Name.empty() ? device.Row.AutoName : device.Row.Name);
        Label(labels, "known", device.Known ? "true" : "false");
        Label(labels, "kind", device.Row.Kind);
        Sample(out, "brellion_device_up", labels, device.Row.State == EPresenceState::Here ? 1 : 0);
    }
    Family(out, "brellion_device_last_seen_seconds", "gauge", "When the device was last seen, in Unix seconds.");
    for (const TWebDevice& device : snapshot.Devices) {
        if (device.Row.LastSeen <= 0)
            continue;
        labels.clear();
        Label(labels, "mac", device.Row.MAC, true);
        Sample(out, "brellion_device_last_seen_seconds", labels, static_cast<double>(device.Row.LastSeen));
    }

    Family(out, "brellion_events_total", "counter", "Events committed to the journal since the start, by kind.");
    for (const auto& [kind, count] : counters.Events) {
        labels.clear();
        Label(labels, "kind", kind, true);
        Sample(out, "brellion_events_total", labels, static_cast<double>(count));
    }
    Family(out, "brellion_listener_sightings_total", "counter", "Sightings the passive listener told.");
    Sample(out, "brellion_listener_sightings_total", {}, static_cast<double>(counters.Sightings));
    Family(out, "brellion_listener_ignored_total", "counter",
           "New senders the listener ignored, as under a flood of forged addresses.");
    Sample(out, "brellion_listener_ignored_total", {}, static_cast<double>(counters.IgnoredUnderFlood));

    Family(out, "brellion_check_duration_seconds", "histogram", "How long the checks took.");
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < WebCheckBuckets.size(); ++i) {
        cumulative += i < counters.CheckBuckets.size() ? counters.CheckBuckets[i] : 0;
        labels.clear();
        Label(labels, "le", Number(WebCheckBuckets[i]), true);
        Sample(out, "brellion_check_duration_seconds_bucket", labels, static_cast<double>(cumulative));
    }
    Sample(out, "brellion_check_duration_seconds_bucket", "le=\"+Inf\"", static_cast<double>(counters.Checks));
    Sample(out, "brellion_check_duration_seconds_sum", {}, counters.CheckSeconds);
    Sample(out, "brellion_check_duration_seconds_count", {}, static_cast<double>(counters.Checks));

    Family(out, "brellion_store_flush_seconds", "gauge", "How long the device store's last commit took.");
    Sample(out, "brellion_store_flush_seconds", {}, counters.LastFlushSeconds);
    Family(out, "brellion_store_flushes_total", "counter", "Commits of the device store.");
    Sample(out, "brellion_store_flushes_total", {}, static_cast<double>(counters.Flushes));
    if (counters.MQTTBacklog) {
        Family(out, "brellion_mqtt_backlog_events", "gauge", "Events the MQTT broker has not yet taken.");
        Sample(out, "brellion_mqtt_backlog_events", {}, static_cast<double>(*counters.MQTTBacklog));
        Family(out, "brellion_mqtt_connected", "gauge", "1 while the MQTT broker is connected.");
        Sample(out, "brellion_mqtt_connected", {}, counters.MQTTConnected ? 1 : 0);
    }
    if (counters.CentralLastSuccess) {
        Family(out, "brellion_central_last_success_seconds", "gauge",
               "When the central store last took the devices, in Unix seconds.");
        Sample(out, "brellion_central_last_success_seconds", {}, static_cast<double>(*counters.CentralLastSuccess));
    }

    if (!counters.Alerts.empty()) {
        Family(out, "brellion_alert_backlog_events", "gauge", "Events an alert channel has yet to pass on.");
        for (const TWebAlertChannel& channel : counters.Alerts)
            if (channel.Backlog) {
                labels.clear();
                Label(labels, "channel", std::to_string(channel.Number), true);
                Sample(out, "brellion_alert_backlog_events", labels, static_cast<double>(*channel.Backlog));
            }
        Family(out, "brellion_alert_last_success_seconds", "gauge",
               "When an alert channel's server last took an alert, in Unix seconds.");
        for (const TWebAlertChannel& channel : counters.Alerts)
            if (channel.LastSuccess) {
                labels.clear();
                Label(labels, "channel", std::to_string(channel.Number), true);
                Sample(out, "brellion_alert_last_success_seconds", labels, static_cast<double>(*channel.LastSuccess));
            }
    }

    Family(out, "brellion_info", "gauge", "The program's version and site.");
    labels.clear();
    Label(labels, "version", snapshot.Version, true);
    Label(labels, "site", snapshot.Site);
    Sample(out, "brellion_info", labels, 1);
    Family(out, "process_start_time_seconds", "gauge", "When the program started, in Unix seconds.");
    Sample(out, "process_start_time_seconds", {}, static_cast<double>(snapshot.Started));
    Family(out, "process_cpu_seconds_total", "counter", "The processor time the program took, user and system.");
    Sample(out, "process_cpu_seconds_total", {}, process.CPUSeconds);
    Family(out, "process_resident_memory_bytes", "gauge", "The program's resident memory.");
    Sample(out, "process_resident_memory_bytes", {}, static_cast<double>(process.ResidentBytes));
    Family(out, "process_open_fds", "gauge", "The program's open file descriptors.");
    Sample(out, "process_open_fds", {}, static_cast<double>(process.OpenFiles));
    return out;
}

}  // namespace brellion
