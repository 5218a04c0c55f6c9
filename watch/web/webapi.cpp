#include "webapi.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <nlohmann/json.hpp>

#include "export.h"
#include "macaddress.h"
#include "presence.h"
#include "protocol.h"

namespace brellion {
namespace {

constexpr int MostAwayMinutes = 365 * 24 * 60;

bool Contains(std::string_view text, const std::string& lower)
{
    if (lower.size() > text.size())
        return false;
    // The iterator form: clang-tidy's clang cannot take the subrange that std::ranges::search returns.
    return std::search(text.begin(), text.end(), lower.begin(), lower.end(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }) != text.end();
}

bool Matches(const TWebDevice& device, const TDeviceQuery& query, const std::string& lower)
{
    const TDeviceListingRow& row = device.Row;
    if (query.State && row.State != *query.State)
        return false;
    if (query.Known && device.Known != *query.Known)
        return false;
    if (lower.empty())
        return true;
    return Contains(row.MAC, lower) || Contains(row.Name, lower) || Contains(row.AutoName, lower) ||
           Contains(row.Maker, lower) || Contains(row.IPv4, lower) ||
           std::ranges::any_of(row.IPv6, [&](const std::string& ip) { return Contains(ip, lower); });
}

std::uint64_t IPv4Order(const std::string& ip)
{
    // Devices without IPv4 come last.
    std::uint64_t order = 0;
    std::size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(ip.data() + start, ip.data() + ip.size(), value);
        if (error != std::errc() || value > 255)
            return UINT64_MAX;
        order = order << 8 | value;
        start = static_cast<std::size_t>(end - ip.data()) + 1;
    }
    return order;
}

// The sort key's order of two devices, the address breaking ties; chosen once for a sort.
std::function<bool(const TWebDevice*, const TWebDevice*)> Order(const std::string& column)
{
    const auto by = [](auto key) {
        return [key](const TWebDevice* a, const TWebDevice* b) {
            const auto x = key(*a);
            const auto y = key(*b);
            return x != y ? x < y : a->Bits < b->Bits;
        };
    };
    if (column == "name")
        return by(
            [](const TWebDevice& d) -> std::string_view { return d.Row.Name.empty() ? d.Row.AutoName : d.Row.Name; });
    if (column == "maker")
        return by([](const TWebDevice& d) -> std::string_view { return d.Row.Maker; });
    if (column == "state")
        return by([](const TWebDevice& d) { return static_cast<int>(d.Row.State); });
    if (column == "last_seen")
        return by([](const TWebDevice& d) { return d.Row.LastSeen; });
    if (column == "first_seen")
        return by([](const TWebDevice& d) { return d.Row.FirstSeen; });
    if (column == "ipv4")
        return by([](const TWebDevice& d) { return IPv4Order(d.Row.IPv4); });
    return [](const TWebDevice* a, const TWebDevice* b) { return a->Bits < b->Bits; };
}

std::optional<std::size_t> Count(const std::string& text)
{
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? std::optional(value) : std::nullopt;
}

void AppendMore(std::string& out, const TWebDevice& device)
{
    out += ",\n        \"known\": ";
    out += device.Known ? "true" : "false";
    out += ",\n        \"note\": ";
    AppendJSONUTF8(out, device.Note);
    out += ",\n        \"tell\": ";
    out += device.TellPresence ? "true" : "false";
    out += ",\n        \"away_minutes\": ";
    out += device.AwayMinutes ? std::to_string(*device.AwayMinutes) : "null";
}

}  // namespace

TDeviceQuery DeviceQuery(const std::map<std::string, std::string>& parameters)
{
    TDeviceQuery query;
    for (const auto& [key, value] : parameters) {
        if (key == "q") {
            query.Text = value;
        } else if (key == "site") {
            query.Site = value;
        } else if (key == "state") {
            for (const EPresenceState state :
                 {EPresenceState::Here, EPresenceState::Quiet, EPresenceState::Gone, EPresenceState::Unknown})
                if (value == StateName(state))
                    query.State = state;
            if (!query.State)
                query.Problem = "state is here, quiet, gone or unknown";
        } else if (key == "known") {
            if (value == "true" || value == "false")
                query.Known = value == "true";
            else
                query.Problem = "known is true or false";
        } else if (key == "sort") {
            query.Descending = value.starts_with('-');
            query.Sort = query.Descending ? value.substr(1) : value;
            static const std::vector<std::string> columns{"mac",       "name", "maker",     "state",
                                                          "last_seen", "ipv4", "first_seen"};
            if (std::ranges::find(columns, query.Sort) == columns.end())
                query.Problem =
                    "sort is one of mac, name, maker, state, last_seen, ipv4, first_seen, with - before "
                    "it for descending";
        } else if (key == "offset" || key == "limit") {
            const auto count = Count(value);
            if (!count)
                query.Problem = key + " is a whole number";
            (key == "offset" ? query.Offset : query.Limit) = count.value_or(0);
        } else {
            query.Problem = "unknown parameter " + key;
        }
    }
    return query;
}

std::string DevicesPage(const TWebSnapshot& snapshot, const TDeviceQuery& query)
{
    std::string lower = query.Text;
    std::ranges::transform(lower, lower.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    std::vector<const TWebDevice*> picked;
    picked.reserve(snapshot.Devices.size());
    for (const TWebDevice& device : snapshot.Devices)
        if (Matches(device, query, lower))
            picked.push_back(&device);
    const auto before = Order(query.Sort);
    if (query.Descending)
        std::ranges::sort(picked, [&](const TWebDevice* a, const TWebDevice* b) { return before(b, a); });
    else
        std::ranges::sort(picked, before);
    const std::size_t first = std::min(query.Offset, picked.size());
    const std::size_t last = query.Limit == 0 ? picked.size() : std::min(picked.size(), first + query.Limit);
    std::string out = "{\"total\": " + std::to_string(picked.size()) + ", \"offset\": " + std::to_string(first) +
                      ", \"time\": " + std::to_string(snapshot.Made) + ", \"devices\": [";
    out.reserve(out.size() + (last - first) * 400);
    std::string more;
    for (std::size_t i = first; i < last; ++i) {
        out += i == first ? "\n    " : ",\n    ";
        more.clear();
        AppendMore(more, *picked[i]);
        AppendDeviceJSON(out, picked[i]->Row, more);
    }
    out += "\n]}\n";
    return out;
}

std::string DeviceDetail(const TWebDevice& device, const std::vector<THeardName>& heard,
                         const std::vector<TPresenceInterval>& intervals)
{
    std::string more;
    AppendMore(more, device);
    more += ",\n        \"ipv4_history\": [";
    for (std::size_t i = 0; i < device.IPv4History.size(); ++i) {
        more += i == 0 ? "{\"ip\": " : ", {\"ip\": ";
        AppendJSONUTF8(more, device.IPv4History[i].IP);
        more += ", \"since\": ";
        std::string since;
        AppendISODateTime(since, device.IPv4History[i].Since);
        AppendJSONUTF8(more, since);
        more += "}";
    }
    more += "],\n        \"names_heard\": [";
    for (std::size_t i = 0; i < heard.size(); ++i) {
        more += i == 0 ? "{\"name\": " : ", {\"name\": ";
        AppendJSONUTF8(more, heard[i].Name);
        more += ", \"source\": ";
        AppendJSONUTF8(more, NameSourceText(heard[i].Source));
        more += ", \"heard\": ";
        AppendJSONUTF8(more, ISOUTCTime(heard[i].HeardAt));
        more += "}";
    }
    more += "],\n        \"presence\": [";
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        more += i == 0 ? "{\"start\": " : ", {\"start\": ";
        more += std::to_string(intervals[i].Start) + ", \"end\": " + std::to_string(intervals[i].End) + "}";
    }
    more += "]";
    std::string out;
    AppendDeviceJSON(out, device.Row, more);
    out += "\n";
    return out;
}

std::string EventsPage(const std::vector<TJournalEvent>& events, std::int64_t since)
{
    std::string out = "{\"events\": [";
    std::int64_t last = since;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const TJournalEvent& event = events[i];
        out += i == 0 ? "\n    {\"seq\": " : ",\n    {\"seq\": ";
        out += std::to_string(event.Id) + ", \"time\": ";
        AppendJSONUTF8(out, ISOUTCTime(event.Event.Time));
        out += ", \"kind\": ";
        AppendJSONUTF8(out, EventKindText(event.Event.Kind));
        out += ", \"mac\": ";
        AppendJSONUTF8(out, FormatMAC(event.Event.MAC));
        out += ", \"ip\": ";
        AppendJSONUTF8(out, event.Event.IP);
        out += ", \"detail\": ";
        AppendJSONUTF8(out, event.Event.Detail);
        out += "}";
        last = event.Id;
    }
    out += "\n], \"last\": " + std::to_string(last) + "}\n";
    return out;
}

std::optional<TWebEdit> ParseEdit(std::uint64_t mac, const std::string& body, std::string& problem)
{
    const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object()) {
        problem = "a change is a JSON object";
        return std::nullopt;
    }
    TWebEdit edit;
    edit.MAC = mac;
    for (const auto& [key, value] : json.items()) {
        if ((key == "name" || key == "note") && value.is_string()) {
            (key == "name" ? edit.Name : edit.Note) = value.get<std::string>();
        } else if ((key == "known" || key == "tell") && value.is_boolean()) {
            (key == "known" ? edit.Known : edit.TellPresence) = value.get<bool>();
        } else if (key == "away_minutes" && value.is_null()) {
            edit.AwayMinutes = std::optional<int>();
        } else if (key == "away_minutes" && value.is_number_integer() && value.get<std::int64_t>() >= 0 &&
                   value.get<std::int64_t>() <= MostAwayMinutes) {
            edit.AwayMinutes = std::optional<int>(value.get<int>());
        } else {
            problem = "cannot change " + key +
                      " to that (name and note are texts, known and tell true or false, "
                      "away_minutes null or 0 to 525600)";
            return std::nullopt;
        }
    }
    return edit;
}

}  // namespace brellion
