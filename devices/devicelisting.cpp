#include "devicelisting.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>

#include "datetime.h"
#include "ipv4.h"
#include "ipv6.h"
#include "macaddress.h"
#include "terminaltext.h"

namespace brellion {

namespace {

std::string FirstSeenText(double time)
{
    std::string text;
    AppendISODateTime(text, time);
    return text;
}

// The columns in a row of texts, for both outputs; the JSON lists every IPv6 in place of the last.
std::array<std::string, 11> Fields(const TDeviceListingRow& row)
{
    return {row.MAC,
            row.Name,
            row.Maker,
            StateName(row.State),
            row.LastSeen > 0 ? ISOUTCTime(row.LastSeen) : std::string(),
            row.IPv4,
            FirstSeenText(row.FirstSeen),
            row.ShownIPv6,
            row.AutoName,
            row.AutoNameSource,
            row.Site.value_or("")};
}

// Columns are padded by characters, not bytes, so names beyond ASCII line up too.
std::size_t Characters(std::string_view text)
{
    return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return (c & 0xc0) != 0x80; }));
}

}  // namespace

TLastSeenLookup LastSeenLookup(const TPresence& presence)
{
    return [&presence](std::string_view mac, std::string_view ip) -> std::int64_t {
        const std::optional<std::uint64_t> bits = ParseMAC(mac);
        const std::optional<std::uint32_t> address = ParseIPv4(ip);
        return bits && address ? presence.LastSeen(*bits, *address) : 0;
    };
}

const char* StateName(EPresenceState state)
{
    switch (state) {
    case EPresenceState::Here:
        return "here";
    case EPresenceState::Quiet:
        return "quiet";
    case EPresenceState::Gone:
        return "gone";
    case EPresenceState::Unknown:
        break;
    }
    return "unknown";
}

std::optional<TStoredAddress6> ShownIPv6(const std::vector<TStoredAddress6>& addresses)
{
    const auto global = std::ranges::find(addresses, EIPv6Scope::Global, &TStoredAddress6::Scope);
    if (global != addresses.end())
        return *global;
    return addresses.empty() ? std::nullopt : std::optional(addresses.front());
}

TUnixTime FirstSeenIPv6(const std::vector<TStoredAddress6>& addresses)
{
    const auto first = std::ranges::min_element(addresses, {}, &TStoredAddress6::FirstSeen);
    return first == addresses.end() ? 0 : first->FirstSeen;
}

bool HistoryHolds(const TMACList& history, std::uint64_t mac)
{
    // The forms listings write addresses in: dashes or colons, lower or upper case.
    std::string text = FormatMAC(mac);
    for (const bool colons : {false, true}) {
        std::ranges::replace(text, colons ? '-' : ':', colons ? ':' : '-');
        for (const bool upper : {false, true}) {
            std::ranges::transform(text, text.begin(), [upper](char c) {
                return static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                               : std::tolower(static_cast<unsigned char>(c)));
            });
            if (history.IndexOf(text) >= 0)
                return true;
        }
    }
    return false;
}

std::vector<std::uint64_t> DevicesOnlyByIPv6(const TNeighbours6& neighbours, const TMACList& history)
{
    std::vector<std::uint64_t> held;
    held.reserve(history.Count());
    for (std::size_t i = 0; i < history.Count(); ++i)
        held.push_back(ParseMAC(history[i].MAC().View()).value_or(0));
    std::ranges::sort(held);
    std::vector<std::uint64_t> devices = neighbours.Devices();
    std::erase_if(devices, [&held](std::uint64_t mac) { return std::ranges::binary_search(held, mac); });
    std::ranges::sort(devices);
    return devices;
}

std::vector<TDeviceListingRow> ListDevices(const TMACList& history, const TDeviceNames& names,
                                           const TAutoNames& autoNames, const TPresence& presence,
                                           const TNeighbours6& neighbours, const TMakerLookup& maker, TUnixTime now,
                                           bool statesKept, const TRecognitionLookup& recognition)
{
    const std::vector<std::uint64_t> ipv6Only = DevicesOnlyByIPv6(neighbours, history);
    std::vector<TDeviceListingRow> rows;
    rows.reserve(history.Count() + ipv6Only.size());
    const auto add = [&](std::uint64_t mac, std::string text) {
        TDeviceListingRow& row = rows.emplace_back();
        if (const TDeviceName* device = names.Find(mac); device != nullptr)
            row.Name = device->Name;
        if (const THeardName* heard = autoNames.Best(mac); heard != nullptr) {
            row.AutoName = heard->Name;
            row.AutoNameSource = NameSourceText(heard->Source);
        }
        row.Maker = maker ? maker(text) : std::string();
        row.MAC = std::move(text);
        row.LastSeen = presence.LastSeen(mac);
        row.State = statesKept ? presence.State(mac)
                               : TPresence::StateAt(row.LastSeen, now,
                                                    presence.AwayMinutes(mac).value_or(presence.DefaultAway()));
        const std::vector<TStoredAddress6> addresses = neighbours.Of(mac);
        for (const TStoredAddress6& address : addresses)
            row.IPv6.push_back(FormatIPv6(address.IP));
        if (const auto shown = ShownIPv6(addresses))
            row.ShownIPv6 = FormatIPv6(shown->IP);
        if (recognition) {
            TRecognition recognised = recognition(mac);
            row.Kind = KindName(recognised.Kind);
            row.System = std::move(recognised.System);
            row.Model = std::move(recognised.Model);
            row.KindConfidence = recognised.Confidence;
        }
        return std::ref(row);
    };
    for (std::size_t i = 0; i < history.Count(); ++i) {
        const TMACItem& item = history[i];
        TDeviceListingRow& row = add(ParseMAC(item.MAC().View()).value_or(0), std::string(item.MAC().View()));
        row.IPv4 = std::string(WithoutTrailingBlanks(item.IPs.Entries().back().IP.View()));
        row.FirstSeen = item.IPs.Entries().front().Time;
    }
    for (const std::uint64_t mac : ipv6Only) {
        TDeviceListingRow& row = add(mac, FormatMAC(mac));
        row.FirstSeen = FromUnixTime(FirstSeenIPv6(neighbours.Of(mac)));
    }
    return rows;
}

std::string DevicesText(const std::vector<TDeviceListingRow>& rows)
{
    const std::array<std::string, 11> heading{"MAC",  "NAME",       "MAKER", "STATE",     "LAST SEEN (UTC)",
                                              "IPV4", "FIRST SEEN", "IPV6",  "AUTO NAME", "AUTO NAME SOURCE",
                                              "SITE"};
    const bool sites = std::ranges::any_of(rows, [](const TDeviceListingRow& row) { return row.Site.has_value(); });
    const std::size_t columns = sites ? heading.size() : heading.size() - 1;
    std::array<std::size_t, 11> widths{};
    std::vector<std::array<std::string, 11>> lines{heading};
    for (const TDeviceListingRow& row : rows) {
        std::array<std::string, 11>& line = lines.emplace_back(Fields(row));
        for (std::string& field : line)
            field = TerminalSafe(field);
    }
    for (const auto& line : lines)
        for (std::size_t column = 0; column < columns; ++column)
            widths[column] = std::max(widths[column], Characters(line[column]));
    std::string out;
    for (const auto& line : lines) {
        std::string text;
        for (std::size_t column = 0; column < columns; ++column) {
            text += line[column];
            if (column + 1 < columns)
                text.append(widths[column] - Characters(line[column]) + 2, ' ');
        }
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        out += text + '\n';
    }
    return out;
}

std::string DevicesJSON(const std::vector<TDeviceListingRow>& rows)
{
    std::string out = "[";
    bool first = true;
    for (const TDeviceListingRow& row : rows) {
        const std::array<std::string, 11> fields = Fields(row);
        out += first ? "\n    {" : ",\n    {";
        first = false;
        const std::array<const char*, 7> keys{"mac", "name", "maker", "state", "last_seen", "ipv4", "first_seen"};
        for (std::size_t i = 0; i < keys.size(); ++i) {
            out += i == 0 ? "\n        \"" : ",\n        \"";
            out += keys[i];
            out += "\": ";
            // Times without a value are null, texts without one are empty.
            if ((i == 4 || i == 6) && fields[i].empty())
                out += "null";
            else
                AppendJSONUTF8(out, fields[i]);
        }
        out += ",\n        \"ipv6\": [";
        for (std::size_t i = 0; i < row.IPv6.size(); ++i) {
            out += i == 0 ? "" : ", ";
            AppendJSONUTF8(out, row.IPv6[i]);
        }
        out += "],\n        \"auto_name\": ";
        AppendJSONUTF8(out, row.AutoName);
        out += ",\n        \"auto_name_source\": ";
        AppendJSONUTF8(out, row.AutoNameSource);
        if (row.Site) {
            out += ",\n        \"site\": ";
            AppendJSONUTF8(out, *row.Site);
        }
        out += ",\n        \"kind\": ";
        AppendJSONUTF8(out, row.Kind);
        out += ",\n        \"system\": ";
        AppendJSONUTF8(out, row.System);
        out += ",\n        \"model\": ";
        AppendJSONUTF8(out, row.Model);
        out += ",\n        \"kind_confidence\": " + std::to_string(row.KindConfidence);
        out += "\n    }";
    }
    out += first ? "]\n" : "\n]\n";
    return out;
}

}  // namespace brellion
