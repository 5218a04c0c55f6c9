#include "devicelisting.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>
#include <functional>

#include "datetime.h"
#include "ipv4.h"
#include "ipv6.h"
#include "macaddress.h"
#include "makertable.h"
#include "terminaltext.h"

namespace brellion {

namespace {

// "YYYY-MM-DD HH:MM+HH" of a UTC time in local time, the offset with its minutes where it has any;
// empty for 0.
std::string LocalText(TUnixTime time)
{
    if (time <= 0)
        return {};
    const auto seconds = static_cast<time_t>(time);
    tm local{};
    localtime_r(&seconds, &local);
    std::array<char, 40> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M%z", &local);
    std::string out(text.data());
    // "+0100" becomes "+01", "+0530" "+05:30".
    if (out.ends_with("00"))
        out.resize(out.size() - 2);
    else
        out.insert(out.size() - 2, 1, ':');
    return out;
}

TUnixTime FirstSeenUnix(const TDeviceListingRow& row)
{
    return row.FirstSeen == 0 ? 0 : ToUnixTime(row.FirstSeen).value_or(0);
}

// Which tables show a column.
enum class EIn { Both, Narrow, Wide };

// One column of the text listing: its heading, the tables that show it, whether the narrow one may
// cut it, and its text.
struct TColumn {
    const char* Heading;
    EIn In = EIn::Both;
    bool Cut = false;
    std::string (*Text)(const TDeviceListingRow&, const TListingWords&) = nullptr;
    bool Site = false;  // shown only for the central store's rows
};

std::string Word(const TListingWords& words, const char* english)
{
    return words ? words(english) : std::string(english);
}

// The wide table's columns in order, with the narrow one's among them; a field more is a line more.
const std::array<TColumn, 14>& Columns()
{
    using R = const TDeviceListingRow&;
    using W = const TListingWords&;
    static const std::array<TColumn, 14> columns{{
        {"MAC", EIn::Both, false, [](R row, W) { return row.MAC; }},
        {"NAME", EIn::Wide, false, [](R row, W) { return row.Name; }},
        // The narrow table has room for one name: the user's, else the one the device gave.
        {"NAME", EIn::Narrow, true, [](R row, W) { return row.Name.empty() ? row.AutoName : row.Name; }},
        // The kind as the JSON and the rules name it; nothing while it is unknown.
        {"KIND", EIn::Both, true, [](R row, W) { return row.Kind == "unknown" ? std::string() : row.Kind; }},
        {"STATE", EIn::Both, false, [](R row, W words) { return Word(words, StateName(row.State)); }},
        {"LAST SEEN", EIn::Both, false, [](R row, W) { return LocalText(row.LastSeen); }},
        {"IPV4", EIn::Both, false, [](R row, W) { return row.IPv4; }},
        // The stand-in for a maker is a word of the listing's, the only one among the makers.
        {"MAKER", EIn::Both, true,
         [](R row, W words) {
             return row.Maker == LocalAddressText ? Word(words, LocalAddressText.data()) : row.Maker;
         }},
        {"FIRST SEEN", EIn::Wide, false, [](R row, W) { return LocalText(FirstSeenUnix(row)); }},
        {"IPV6", EIn::Wide, false, [](R row, W) { return row.ShownIPv6; }},
        {"AUTO NAME", EIn::Wide, false, [](R row, W) { return row.AutoName; }},
        {"AUTO NAME SOURCE", EIn::Wide, false, [](R row, W) { return row.AutoNameSource; }},
        {"SITE", EIn::Both, true, [](R row, W) { return row.Site.value_or(""); }, true},
        {"SITE SYNCED", EIn::Wide, false, [](R row, W) { return LocalText(row.SiteSynced); }, true},
    }};
    return columns;
}

constexpr std::size_t TextColumns = 100;
constexpr std::size_t Gap = 2;
// A cut column keeps at least this much of its text.
constexpr std::size_t FewestCharacters = 6;

// Columns are padded by characters, not bytes, so names beyond ASCII line up too.
std::size_t Characters(std::string_view text)
{
    // Counts the bytes that do not continue a UTF-8 sequence: "é" is C3 A9, and only C3 counts, so
    // it takes one column. The mask also drops the sign bits a negative char brings along.
    return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return (c & 0xc0) != 0x80; }));
}

// The text in at most width characters, its end replaced by "…" when cut.
std::string CutTo(const std::string& text, std::size_t width)
{
    if (Characters(text) <= width || width == 0)
        return text;
    std::size_t kept = 0;
    std::size_t at = 0;
    while (at < text.size() && (kept < width - 1 || (text[at] & 0xc0) == 0x80)) {
        if ((text[at] & 0xc0) != 0x80)
            ++kept;
        ++at;
    }
    return text.substr(0, at) + "\u2026";
}

}  // namespace

TUnixTime DeviceLastSeen(const TPresence& presence, const TNeighbours6& neighbours, std::uint64_t mac)
{
    TUnixTime newest = presence.LastSeen(mac);
    for (const TStoredAddress6& address : neighbours.Of(mac))
        newest = std::max(newest, address.LastSeen);
    return newest;
}

TLastSeenLookup LastSeenLookup(const TPresence& presence)
{
    // The lookup keeps a reference, so presence must outlive it. An address that does not parse
    // gives 0, which stands for no sighting.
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
    // Leaves the switch for the common return, which also covers a value outside the enum.
    case EPresenceState::Unknown:
        break;
    }
    return "unknown";
}

std::optional<TStoredAddress6> ShownIPv6(const std::vector<TStoredAddress6>& addresses)
{
    // The addresses come seen last first, so the first global one found is the latest.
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
    // Tries up to four spellings in turn: dashes in lower then upper case, then colons in lower
    // then upper case. The text is rewritten in place, each pass starting from what the one before
    // left.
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
    std::vector<std::uint64_t> devices = neighbours.Devices();
    // Without IPv6 neighbours no address of the history is parsed, as a large IPv4 network's refills need.
    if (devices.empty())
        return devices;
    std::vector<std::uint64_t> held;
    held.reserve(history.Count());
    for (std::size_t i = 0; i < history.Count(); ++i)
        held.push_back(ParseMAC(history[i].MAC().View()).value_or(0));
    std::ranges::sort(held);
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
        row.LastSeen = DeviceLastSeen(presence, neighbours, mac);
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

std::string DevicesText(const std::vector<TDeviceListingRow>& rows, EListingWidth width, const TListingWords& words)
{
    const bool sites = std::ranges::any_of(rows, [](const TDeviceListingRow& row) { return row.Site.has_value(); });
    const bool narrow = width == EListingWidth::Narrow;
    std::vector<const TColumn*> shown;
    for (const TColumn& column : Columns())
        if (column.In != (narrow ? EIn::Wide : EIn::Narrow) && (sites || !column.Site))
            shown.push_back(&column);
    std::vector<std::vector<std::string>> lines(1);
    for (const TColumn* column : shown)
        lines.front().push_back(Word(words, column->Heading));
    for (const TDeviceListingRow& row : rows) {
        std::vector<std::string>& line = lines.emplace_back();
        for (const TColumn* column : shown)
            line.push_back(TerminalSafe(column->Text(row, words)));
    }
    std::vector<std::size_t> widths(shown.size());
    for (const auto& line : lines)
        for (std::size_t i = 0; i < shown.size(); ++i)
            widths[i] = std::max(widths[i], Characters(line[i]));
    if (narrow) {
        // The widest column that may be cut gives a character until the line fits.
        std::size_t total = Gap * (shown.size() - 1);
        for (const std::size_t each : widths)
            total += each;
        while (total > TextColumns) {
            std::size_t widest = shown.size();
            for (std::size_t i = 0; i < shown.size(); ++i)
                if (shown[i]->Cut && widths[i] > std::max(FewestCharacters, Characters(lines.front()[i])) &&
                    (widest == shown.size() || widths[i] > widths[widest]))
                    widest = i;
            if (widest == shown.size())
                break;  // the columns that are never cut are wider than the line alone
            --widths[widest];
            --total;
        }
    }
    std::string out;
    for (auto& line : lines) {
        std::string text;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const std::string field = CutTo(line[i], widths[i]);
            text += field;
            if (i + 1 < shown.size())
                text.append(widths[i] - Characters(field) + Gap, ' ');
        }
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        out += text + '\n';
    }
    return out;
}

void AppendDeviceJSON(std::string& out, const TDeviceListingRow& row, std::string_view more)
{
    const auto time = [&out](TUnixTime seen) { out += seen > 0 ? '"' + ISOUTCTime(seen) + '"' : std::string("null"); };
    const auto key = [&out](const char* name) {
        out += out.back() == '{' ? "\n        \"" : ",\n        \"";
        out += name;
        out += "\": ";
    };
    out += '{';
    key("mac");
    AppendJSONUTF8(out, row.MAC);
    key("name");
    AppendJSONUTF8(out, row.Name);
    key("maker");
    AppendJSONUTF8(out, row.Maker);
    key("state");
    AppendJSONUTF8(out, StateName(row.State));
    key("last_seen");
    time(row.LastSeen);
    key("ipv4");
    AppendJSONUTF8(out, row.IPv4);
    key("first_seen");
    time(FirstSeenUnix(row));
    key("first_seen_local");
    std::string local;
    AppendISODateTime(local, row.FirstSeen);
    if (local.empty())
        out += "null";
    else
        AppendJSONUTF8(out, local);
    key("ipv6");
    out += '[';
    for (std::size_t i = 0; i < row.IPv6.size(); ++i) {
        out += i == 0 ? "" : ", ";
        AppendJSONUTF8(out, row.IPv6[i]);
    }
    out += ']';
    key("auto_name");
    AppendJSONUTF8(out, row.AutoName);
    key("auto_name_source");
    AppendJSONUTF8(out, row.AutoNameSource);
    if (row.Site) {
        key("site");
        AppendJSONUTF8(out, *row.Site);
        key("site_synced");
        time(row.SiteSynced);
    }
    key("kind");
    AppendJSONUTF8(out, row.Kind);
    key("system");
    AppendJSONUTF8(out, row.System);
    key("model");
    AppendJSONUTF8(out, row.Model);
    key("kind_confidence");
    out += std::to_string(row.KindConfidence);
    out += more;
    out += "\n    }";
}

std::string DevicesJSON(const std::vector<TDeviceListingRow>& rows)
{
    std::string out = "[";
    bool first = true;
    for (const TDeviceListingRow& row : rows) {
        out += first ? "\n    " : ",\n    ";
        first = false;
        AppendDeviceJSON(out, row);
    }
    out += first ? "]\n" : "\n]\n";
    return out;
}

}  // namespace brellion
