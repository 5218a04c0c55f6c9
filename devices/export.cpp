#include "export.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "atomicfile.h"
#include "csv.h"
#include "datetime.h"
#include "historyerror.h"
#include "ipv6.h"
#include "kindcolumns.h"
#include "macaddress.h"
#include "outsidetext.h"
#include "terminaltext.h"

namespace brellion {
namespace {

// The size of ExportCSV's buffer, and the fill at which ExportSitesCSV hands its text on.
constexpr std::size_t ChunkSize = 256 * 1024;

// Null both for a MAC text that does not parse and for a device without an entry. The pointer
// leads into names, which must stay unchanged while it is used.
const TDeviceName* DeviceOf(const TDeviceNames& names, const TMACItem& item)
{
    const auto bits = ParseMAC(item.MAC().View());
    return bits ? names.Find(*bits) : nullptr;
}

// Fills exactly digits places from the right, padding with zeros: 7 in two places gives "07".
// Higher digits that do not fit are dropped, and value must not be negative, or the characters
// would fall below '0'.
void PutDigits(char* out, int value, int digits)
{
    for (int i = digits - 1; i >= 0; --i, value /= 10)
        out[i] = static_cast<char>('0' + value % 10);
}

// Without a terminating null; callers reserve or advance by exactly this many bytes.
constexpr std::size_t ISOSize = 19;

// Writes "YYYY-MM-DDTHH:MM:SS" at out; false, writing nothing, for a value that is no date.
bool PutISODateTime(char* out, double value)
{
    const auto parts = DecodeDateTime(value);
    if (!parts)
        return false;
    // The template supplies the separators, and the digits go in at fixed offsets around them. The
    // text is built here and copied without its null, so out needs room for only ISOSize bytes and
    // the byte after them stays untouched.
    char text[ISOSize + 1] = "0000-00-00T00:00:00";
    PutDigits(text, parts->Year, 4);
    PutDigits(text + 5, parts->Month, 2);
    PutDigits(text + 8, parts->Day, 2);
    PutDigits(text + 11, parts->Hour, 2);
    PutDigits(text + 14, parts->Minute, 2);
    PutDigits(text + 17, parts->Second, 2);
    std::memcpy(out, text, ISOSize);
    return true;
}

// Tells ExportCSV whether an address can be copied as it is or has to go through
// AppendExportField.
bool NeedsQuotes(std::string_view field)
{
    for (const char c : field)
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            return true;
    return false;
}

// A CSV field of the export, which spreadsheets open and terminals show.
void AppendExportField(std::string& out, std::string_view field)
{
    // The guard looks at the text as saved, before a tab or carriage return turns into '?'.
    AppendCSVField(out, LooksLikeFormula(field) ? TerminalSafe(std::string("'").append(field)) : TerminalSafe(field));
}

void AppendJSONEscape(std::string& out, unsigned char c)
{
    static constexpr char Hex[] = "0123456789abcdef";
    switch (c) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        out += "\\u00";
        out += Hex[c >> 4];
        out += Hex[c & 15];
    }
}

// A code point as a JSON escape, a surrogate pair past U+FFFF.
void AppendJSONCodePoint(std::string& out, char32_t code)
{
    static constexpr char Hex[] = "0123456789abcdef";
    const auto unit = [&](char32_t value) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += Hex[(value >> shift) & 15];
    };
    if (code < 0x10000) {
        unit(code);
        return;
    }
    unit(0xd800 + ((code - 0x10000) >> 10));
    unit(0xdc00 + ((code - 0x10000) & 0x3ff));
}

bool NeedsEscape(unsigned char c)
{
    return c < 0x20 || c == '"' || c == '\\';
}

// A JSON string of a text in single bytes, each byte the character of that number.
void AppendJSONLatin1(std::string& out, std::string_view text)
{
    out += '"';
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        if (NeedsEscape(c) || IsHidden(c)) {
            AppendJSONEscape(out, c);
        } else if (c < 0x80) {
            out += byte;
        } else {
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    out += '"';
}

}  // namespace

// A JSON string of a UTF-8 text; a byte that is no part of a character becomes U+FFFD.
void AppendJSONUTF8(std::string& out, std::string_view text)
{
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        // A run of printable ASCII that needs no escape goes at once.
        std::size_t plain = i;
        while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7f && text[plain] != '"' &&
               text[plain] != '\\')
            ++plain;
        out.append(text.substr(i, plain - i));
        i = plain;
        if (i == text.size())
            break;
        const auto c = static_cast<unsigned char>(text[i]);
        const TDecoded decoded = DecodeUTF8(text.substr(i));
        if (c < 0x80 && NeedsEscape(c)) {
            AppendJSONEscape(out, c);
        } else if (decoded.Length == 0) {
            out += "\xef\xbf\xbd";
        } else if (IsHidden(decoded.Code)) {
            // Kept, but never raw: a terminal or a viewer would act on it.
            AppendJSONCodePoint(out, decoded.Code);
        } else {
            out.append(text.substr(i, decoded.Length));
        }
        i += std::max<std::size_t>(decoded.Length, 1);
    }
    out += '"';
}

// Only the first character counts, so "+49" is one and "a=b" is not. An empty field is none, which
// also guards front().
bool LooksLikeFormula(std::string_view field)
{
    return !field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos;
}

namespace {

// The name the device gave itself that shows, and its source.
std::pair<std::string_view, std::string_view> AutoNameOf(const TAutoNames* autoNames, std::uint64_t mac)
{
    // Without names, or without one for this device, both views are empty. Otherwise the name is a
    // view of what autoNames holds, which must outlive the row.
    const THeardName* heard = autoNames != nullptr ? autoNames->Best(mac) : nullptr;
    if (heard == nullptr)
        return {};
    return {heard->Name, NameSourceText(heard->Source)};
}

std::pair<std::string_view, std::string_view> AutoNameOf(const TAutoNames* autoNames, std::string_view mac)
{
    // The text is parsed only when there are names to look in; one that is no MAC gives empty
    // views.
    const std::optional<std::uint64_t> bits = autoNames != nullptr ? ParseMAC(mac) : std::nullopt;
    return bits ? AutoNameOf(autoNames, *bits) : std::pair<std::string_view, std::string_view>{};
}

// What the device is, recognised once for all its rows; unknown without a recognition.
TRecognition RecognitionOf(const TRecognitionLookup& recognition, std::optional<std::uint64_t> mac)
{
    return recognition && mac ? recognition(*mac) : TRecognition();
}

// ",kind,system,model,kind_confidence"; the kind is a word of the vocabulary, the rest outside text.
void AppendKindColumns(std::string& out, std::string_view kind, std::string_view system, std::string_view model,
                       int confidence)
{
    out += ',';
    out += kind;
    out += ',';
    AppendExportField(out, system);
    out += ',';
    AppendExportField(out, model);
    out += ',';
    out += std::to_string(confidence);
}

// The kind columns of a recognised device, as AppendKindColumns writes them.
void AppendRecognisedColumns(std::string& out, const TRecognition& recognised)
{
    AppendKindColumns(out, KindName(recognised.Kind), recognised.System, recognised.Model, recognised.Confidence);
}

// A row the plain way: the kind's columns last, then the site's in an export of sites.
void AppendCSVRow(std::string& out, const TExportRow& row, bool sites)
{
    for (const std::string_view field : {row.MAC, row.Maker, row.Name}) {
        AppendExportField(out, field);
        out += ',';
    }
    out += row.Known ? "yes," : "no,";
    AppendExportField(out, row.IP);
    out += ',';
    AppendISODateTime(out, row.FirstSeen);
    out += ',';
    if (row.LastSeen > 0)
        out += ISOUTCTime(row.LastSeen);
    out += ',';
    out += std::to_string(row.Family);
    out += ',';
    AppendExportField(out, row.AutoName);
    out += ',';
    out += row.AutoNameSource;
    AppendKindColumns(out, row.Kind, row.System, row.Model, row.KindConfidence);
    if (sites) {
        out += ',';
        AppendExportField(out, row.Site);
    }
    out += "\r\n";
}

// The rows as a JSON array of objects, fields in name order (site only with sites), then the kind's.
std::string JSONOf(const TExportRows& rows, bool sites)
{
    std::string out = "[\n";
    bool first = true;
    rows([&](const TExportRow& row) {
        out += first ? "    {\n" : ",\n    {\n";
        first = false;
        out += "        \"auto_name\": ";
        AppendJSONUTF8(out, row.AutoName);
        out += ",\n        \"auto_name_source\": ";
        AppendJSONUTF8(out, row.AutoNameSource);
        out += ",\n        \"family\": ";
        out += std::to_string(row.Family);
        // first_seen in UTC like last_seen; first_seen_local is the local time the history holds,
        // as earlier releases wrote first_seen.
        std::string local;
        AppendISODateTime(local, row.FirstSeen);
        const std::optional<long long> first = local.empty() ? std::nullopt : ToUnixTime(row.FirstSeen);
        out += ",\n        \"first_seen\": ";
        out += first ? '"' + ISOUTCTime(*first) + '"' : std::string("null");
        out += ",\n        \"first_seen_local\": ";
        out += local.empty() ? std::string("null") : '"' + local + '"';
        out += ",\n        \"ip\": ";
        AppendJSONLatin1(out, row.IP);
        out += row.Known ? ",\n        \"known\": true" : ",\n        \"known\": false";
        out += ",\n        \"last_seen\": ";
        out += row.LastSeen > 0 ? '"' + ISOUTCTime(row.LastSeen) + '"' : std::string("null");
        out += ",\n        \"mac\": ";
        AppendJSONLatin1(out, row.MAC);
        out += ",\n        \"maker\": ";
        AppendJSONUTF8(out, row.Maker);
        out += ",\n        \"name\": ";
        AppendJSONUTF8(out, row.Name);
        if (sites) {
            out += ",\n        \"site\": ";
            AppendJSONUTF8(out, row.Site);
        }
        out += ",\n        \"kind\": ";
        AppendJSONUTF8(out, row.Kind);
        out += ",\n        \"system\": ";
        AppendJSONUTF8(out, row.System);
        out += ",\n        \"model\": ";
        AppendJSONUTF8(out, row.Model);
        out += ",\n        \"kind_confidence\": ";
        out += std::to_string(row.KindConfidence);
        out += "\n    }";
    });
    out += first ? "]\n" : "\n]\n";
    return out;
}

// Replaces the file with the CSV or JSON its name's ending asks for; a failure leaves the old file.
void WriteExportFile(const std::filesystem::path& file,
                     const std::function<void(const std::function<void(std::string_view)>&)>& csv,
                     const std::function<std::string()>& json)
{
    // Checked before ReplaceFile is called, so a name with another ending raises without touching
    // the disk.
    const auto format = ExportFormatOf(file.native());
    if (!format)
        throw THistoryError(std::make_error_code(std::errc::invalid_argument),
                            "The export file's name must end in .csv or .json: " + file.string());
    try {
        // CSV is written piece by piece as it is made, while JSON is built whole in memory first.
        ReplaceFile(file, [&](TPosixFile& out) {
            if (*format == TExportFormat::CSV)
                csv([&](std::string_view bytes) { out.WriteAll(bytes); });
            else
                out.WriteAll(json());
        });
    } catch (const THistoryError& error) {
        throw NamingTheFile(error, file);
    }
}

// The IPv6 rows, after the history's: by device, each one's addresses oldest first.
void ForEachIPv6Row(const TNeighbours6* addresses6, const TDeviceNames& names, const TMakerLookup& maker,
                    const TAutoNames* autoNames, const TRecognitionLookup& recognition,
                    const std::function<void(const TExportRow&)>& row)
{
    if (addresses6 == nullptr)
        return;
    std::vector<std::uint64_t> devices = addresses6->Devices();
    std::ranges::sort(devices);
    for (const std::uint64_t mac : devices) {
        const std::string text = FormatMAC(mac);
        const std::string deviceMaker = maker ? maker(text) : std::string();
        const TDeviceName* device = names.Find(mac);
        std::vector<TStoredAddress6> addresses = addresses6->Of(mac);
        std::ranges::sort(addresses, {}, &TStoredAddress6::FirstSeen);
        const auto [autoName, autoNameSource] = AutoNameOf(autoNames, mac);
        const TRecognition recognised = RecognitionOf(recognition, mac);
        for (const TStoredAddress6& address : addresses) {
            const std::string ip = FormatIPv6(address.IP);
            TExportRow exported{text,
                                deviceMaker,
                                device != nullptr ? std::string_view(device->Name) : std::string_view(),
                                device != nullptr && device->Known,
                                ip,
                                FromUnixTime(address.FirstSeen),
                                address.LastSeen,
                                6,
                                autoName,
                                autoNameSource,
                                {},
                                KindName(recognised.Kind),
                                recognised.System,
                                recognised.Model,
                                recognised.Confidence};
            row(exported);
        }
    }
}

}  // namespace

void ForEachExportRow(const TMACList& history, const TDeviceNames& names, const TMakerLookup& maker,
                      const TLastSeenLookup& lastSeen, const std::function<void(const TExportRow&)>& row,
                      const TNeighbours6* addresses6, const TAutoNames* autoNames,
                      const TRecognitionLookup& recognition)
{
    for (std::size_t i = 0; i < history.Count(); ++i) {
        const TMACItem& item = history[i];
        const std::string itemMaker = maker ? maker(item.MAC().View()) : std::string();
        const TDeviceName* device = DeviceOf(names, item);
        const auto [autoName, autoNameSource] = AutoNameOf(autoNames, item.MAC().View());
        const TRecognition recognised = RecognitionOf(recognition, ParseMAC(item.MAC().View()));
        for (const TIPEntry& entry : item.IPs.Entries()) {
            const std::string_view ip = WithoutTrailingBlanks(entry.IP.View());
            TExportRow exported{item.MAC().View(),
                                itemMaker,
                                device != nullptr ? std::string_view(device->Name) : std::string_view(),
                                device != nullptr && device->Known,
                                ip,
                                entry.Time,
                                lastSeen ? lastSeen(item.MAC().View(), ip) : 0,
                                4,
                                autoName,
                                autoNameSource,
                                {},
                                KindName(recognised.Kind),
                                recognised.System,
                                recognised.Model,
                                recognised.Confidence};
            row(exported);
        }
    }
    ForEachIPv6Row(addresses6, names, maker, autoNames, recognition, row);
}

// Appends nothing for a value that is no date; the CSV and JSON writers rely on this. The text
// names no time zone, unlike that of ISOUTCTime, which ends in "Z".
void AppendISODateTime(std::string& out, double value)
{
    char text[ISOSize];
    if (PutISODateTime(text, value))
        out.append(text, ISOSize);
}

// Empty when the year cannot be represented. Zero is a valid time here and gives
// "1970-01-01T00:00:00Z", so callers that mean "not seen" by it must test for it first.
std::string ISOUTCTime(std::int64_t time)
{
    const auto seconds = static_cast<std::time_t>(time);
    std::tm parts{};
    if (::gmtime_r(&seconds, &parts) == nullptr)
        return {};
    char text[32];
    return {text, std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts)};
}

void ExportCSV(const TMACList& history, const TDeviceNames& names, const TMakerLookup& maker,
               const std::function<void(std::string_view)>& write, const TLastSeenLookup& lastSeen,
               const TNeighbours6* addresses6, const TAutoNames* autoNames, const TRecognitionLookup& recognition)
{
    std::string header;
    AppendCSVRecord(header, {"mac", "maker", "name", "known", "ip", "first_seen", "last_seen", "family", "auto_name",
                             "auto_name_source", "kind", "system", "model", "kind_confidence"});
    std::string text(ChunkSize, '\0');
    std::size_t used = header.size();
    std::ranges::copy(header, text.begin());
    std::string prefix;
    std::string suffix;
    TKindColumns kinds(history, recognition, AppendRecognisedColumns);
    for (std::size_t i = 0; i < history.Count(); ++i) {
        const TMACItem& item = history[i];
        const TDeviceName* device = DeviceOf(names, item);
        // The columns of the address are the same on each of its rows.
        prefix.clear();
        AppendExportField(prefix, item.MAC().View());
        prefix += ',';
        AppendExportField(prefix, maker ? maker(item.MAC().View()) : std::string());
        prefix += ',';
        if (device != nullptr)
            AppendExportField(prefix, device->Name);
        prefix += device != nullptr && device->Known ? ",yes," : ",no,";
        const auto [autoName, autoNameSource] = AutoNameOf(autoNames, item.MAC().View());
        suffix = ",4,";
        AppendExportField(suffix, autoName);
        suffix += ',';
        suffix += autoNameSource;
        if (!kinds.Append(suffix, i))
            AppendKindColumns(suffix, KindName(EKind::Unknown), {}, {}, 0);
        suffix += "\r\n";
        // Rows go straight into the buffer, which is handed on when the next one might not fit.
        // The IP at worst: a leading quote, every character doubled, and the quotes around.
        const std::size_t rowRoom =
            prefix.size() + 1 + 2 * IPText().Chars.size() + 2 + 1 + ISOSize + 1 + 32 + suffix.size();
        for (const TIPEntry& entry : item.IPs.Entries()) {
            if (used + rowRoom > text.size()) {
                write({text.data(), used});
                used = 0;
                if (rowRoom > text.size())
                    text.resize(rowRoom);
            }
            char* out = text.data() + used;
            out = std::copy(prefix.begin(), prefix.end(), out);
            const std::string_view ip = WithoutTrailingBlanks(entry.IP.View());
            if (NeedsQuotes(ip) || LooksLikeFormula(ip)) {
                std::string quoted;
                AppendExportField(quoted, ip);
                out = std::copy(quoted.begin(), quoted.end(), out);
            } else {
                out = std::copy(ip.begin(), ip.end(), out);
            }
            *out++ = ',';
            if (PutISODateTime(out, entry.Time))
                out += ISOSize;
            *out++ = ',';
            if (const std::int64_t seen = lastSeen ? lastSeen(item.MAC().View(), ip) : 0; seen > 0) {
                const std::string time = ISOUTCTime(seen);
                out = std::copy(time.begin(), time.end(), out);
            }
            out = std::copy(suffix.begin(), suffix.end(), out);
            used = static_cast<std::size_t>(out - text.data());
        }
    }
    if (used > 0)
        write({text.data(), used});
    // Far fewer, so written the plain way.
    std::string rows;
    ForEachIPv6Row(addresses6, names, maker, autoNames, recognition,
                   [&rows](const TExportRow& row) { AppendCSVRow(rows, row, false); });
    if (!rows.empty())
        write(rows);
}

std::string ExportJSON(const TMACList& history, const TDeviceNames& names, const TMakerLookup& maker,
                       const TLastSeenLookup& lastSeen, const TNeighbours6* addresses6, const TAutoNames* autoNames,
                       const TRecognitionLookup& recognition)
{
    return JSONOf(
        [&](const std::function<void(const TExportRow&)>& row) {
            ForEachExportRow(history, names, maker, lastSeen, row, addresses6, autoNames, recognition);
        },
        false);
}

void ExportSitesCSV(const TExportRows& rows, const std::function<void(std::string_view)>& write)
{
    std::string text;
    AppendCSVRecord(text, {"mac", "maker", "name", "known", "ip", "first_seen", "last_seen", "family", "auto_name",
                           "auto_name_source", "kind", "system", "model", "kind_confidence", "site"});
    rows([&](const TExportRow& row) {
        AppendCSVRow(text, row, true);
        if (text.size() >= ChunkSize) {
            write(text);
            text.clear();
        }
    });
    if (!text.empty())
        write(text);
}

std::string ExportSitesJSON(const TExportRows& rows)
{
    return JSONOf(rows, true);
}

void ExportSites(const TExportRows& rows, const std::filesystem::path& file)
{
    WriteExportFile(
        file, [&](const std::function<void(std::string_view)>& write) { ExportSitesCSV(rows, write); },
        [&] { return ExportSitesJSON(rows); });
}

std::optional<TExportFormat> ExportFormatOf(std::string_view file)
{
    // Only the file's side is folded to lower case, and only for ASCII letters, so the endings
    // passed in must be lower case: "List.CSV" matches ".csv".
    const auto endsWith = [&](std::string_view ending) {
        if (file.size() < ending.size())
            return false;
        const std::string_view tail = file.substr(file.size() - ending.size());
        return std::ranges::equal(tail, ending, [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
        });
    };
    if (endsWith(".csv"))
        return TExportFormat::CSV;
    if (endsWith(".json"))
        return TExportFormat::JSON;
    return std::nullopt;
}

void ExportHistory(const TMACList& history, const TDeviceNames& names, const TMakerLookup& maker,
                   const std::filesystem::path& file, const TLastSeenLookup& lastSeen, const TNeighbours6* addresses6,
                   const TAutoNames* autoNames, const TRecognitionLookup& recognition)
{
    WriteExportFile(
        file,
        [&](const std::function<void(std::string_view)>& write) {
            ExportCSV(history, names, maker, write, lastSeen, addresses6, autoNames, recognition);
        },
        [&] { return ExportJSON(history, names, maker, lastSeen, addresses6, autoNames, recognition); });
}

}  // namespace brellion
