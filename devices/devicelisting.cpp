#include "devicelisting.h"

#include <algorithm>
#include <array>

#include "ipv4.h"
#include "macaddress.h"

namespace brellion {

namespace {

std::string FirstSeenText(double time)
{
    std::string text;
    AppendISODateTime(text, time);
    return text;
}

// The columns in a row of texts, for both outputs.
std::array<std::string, 7> Fields(const TDeviceListingRow& row)
{
    return {row.MAC,
            row.Name,
            row.Maker,
            StateName(row.State),
            row.LastSeen > 0 ? ISOUTCTime(row.LastSeen) : std::string(),
            row.IPv4,
            FirstSeenText(row.FirstSeen)};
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

std::vector<TDeviceListingRow> ListDevices(const TMACList& history, const TDeviceNames& names,
                                           const TPresence& presence, const TMakerLookup& maker, TUnixTime now,
                                           bool statesKept)
{
    std::vector<TDeviceListingRow> rows;
    rows.reserve(history.Count());
    for (std::size_t i = 0; i < history.Count(); ++i) {
        const TMACItem& item = history[i];
        TDeviceListingRow row;
        row.MAC = std::string(item.MAC().View());
        const std::uint64_t mac = ParseMAC(row.MAC).value_or(0);
        if (const TDeviceName* device = names.Find(mac); device != nullptr)
            row.Name = device->Name;
        row.Maker = maker ? maker(item.MAC().View()) : std::string();
        row.LastSeen = presence.LastSeen(mac);
        row.State = statesKept ? presence.State(mac)
                               : TPresence::StateAt(row.LastSeen, now,
                                                    presence.AwayMinutes(mac).value_or(presence.DefaultAway()));
        row.IPv4 = std::string(WithoutTrailingBlanks(item.IPs.Entries().back().IP.View()));
        row.FirstSeen = item.IPs.Entries().front().Time;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string DevicesText(const std::vector<TDeviceListingRow>& rows)
{
    const std::array<std::string, 7> heading{"MAC", "NAME", "MAKER", "STATE", "LAST SEEN (UTC)", "IPV4", "FIRST SEEN"};
    std::array<std::size_t, 7> widths{};
    std::vector<std::array<std::string, 7>> lines{heading};
    for (const TDeviceListingRow& row : rows)
        lines.push_back(Fields(row));
    for (const auto& line : lines)
        for (std::size_t column = 0; column < widths.size(); ++column)
            widths[column] = std::max(widths[column], Characters(line[column]));
    std::string out;
    for (const auto& line : lines) {
        std::string text;
        for (std::size_t column = 0; column < widths.size(); ++column) {
            text += line[column];
            if (column + 1 < widths.size())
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
        const std::array<std::string, 7> fields = Fields(row);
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
        out += "\n    }";
    }
    out += first ? "]\n" : "\n]\n";
    return out;
}

}  // namespace brellion
