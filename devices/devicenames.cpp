/*
 * Holds each device's name, note and known flag in a hash map keyed by the number ParseMAC makes
 * of its address, so two spellings that parse alike share one entry. Two CSV readers fill it. Load
 * goes through ReadNamesFile, which wants a fixed layout and stops at the first problem, while
 * Import takes columns in any order and gathers problems from all rows. Both collect into local
 * containers and touch the map with what they read only once the whole text has passed.
 */
#include "devicenames.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <unistd.h>

#include "csv.h"
#include "export.h"
#include "historyerror.h"
#include "keepaside.h"
#include "macaddress.h"
#include "posixfile.h"

namespace brellion {
namespace {

// ReadNamesFile takes its fields by position, 0 to 3 in this order, and the size is also the field
// count it demands of each row.
constexpr std::array<std::string_view, 4> Header{"mac", "name", "known", "note"};

// The result is a view into the caller's text and must not outlive it. Only spaces and tabs go; a
// line break inside a quoted field stays.
std::string_view Trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Changes ASCII letters only, whatever the locale, so the bytes of other UTF-8 characters pass
// through untouched.
std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; });
    return lower;
}

// A row of bare commas has several fields and is not blank. Both readers need at least two
// columns, so no valid row is mistaken for a blank one.
bool IsBlankLine(const std::vector<std::string>& fields)
{
    return fields.size() == 1 && fields[0].empty();
}

// Quoted for a problem's text, which may be printed on a terminal.
std::string Quoted(std::string_view text)
{
    std::string quoted(1, '"');
    quoted.append(EscapedControls(text));
    quoted += '"';
    return quoted;
}

// The first problem of the names file's text, with its line; the devices are read into devices.
std::optional<TImportProblem> ReadNamesFile(std::string_view text,
                                            std::unordered_map<std::uint64_t, TDeviceName>& devices)
{
    TCSVReader reader(text);
    std::vector<std::string> fields;
    // A text without any row never reaches the header check, so an empty file is no problem and
    // yields no devices.
    bool header = true;
    for (TCSVReader::Result result; (result = reader.Next(fields)) != TCSVReader::Result::End;) {
        if (result == TCSVReader::Result::Malformed)
            return TImportProblem{reader.ProblemLine(), reader.Problem()};
        if (header) {
            // Compared exactly, with no trimming or lowering: "MAC,name,known,note" is refused
            // here, though Import would accept it.
            if (!std::ranges::equal(fields, Header))
                return TImportProblem{reader.Line(), "the header row is not mac,name,known,note"};
            header = false;
            continue;
        }
        // Has to come before the field count, which would report an empty line as "1 fields, not
        // 4".
        if (IsBlankLine(fields))
            continue;
        if (fields.size() != Header.size())
            return TImportProblem{reader.Line(), std::to_string(fields.size()) + " fields, not 4"};
        const auto mac = ParseMAC(fields[0]);
        if (!mac)
            return TImportProblem{reader.Line(), "bad address " + Quoted(fields[0])};
        if (fields[2] != "yes" && fields[2] != "no")
            return TImportProblem{reader.Line(), "bad known value " + Quoted(fields[2]) + ", not yes or no"};
        // Moves only fields 1 and 3 out; field 0 is still needed for the message about a repeated
        // address.
        TDeviceName device{std::move(fields[1]), std::move(fields[3]), fields[2] == "yes"};
        if (const std::string problem = DeviceNameProblem(device); !problem.empty())
            return TImportProblem{reader.Line(), problem};
        // emplace leaves the first entry in place and reports the repeat. Even an identical repeat
        // is refused, unlike in Import.
        if (!devices.emplace(*mac, std::move(device)).second)
            return TImportProblem{reader.Line(), "the address " + Quoted(fields[0]) + " is listed before"};
    }
    return std::nullopt;
}

}  // namespace

std::string TImportProblem::Text() const
{
    return LineProblem(Line, Reason);
}

void TDeviceNames::Load()
{
    // Cleared before anything can throw, so every failure below leaves the map empty.
    devices_.clear();
    // Only a file that does not exist ends quietly. Any other failure of access goes on to
    // ReadWholeFile, whose error then carries the reason.
    if (::access(path_.c_str(), F_OK) != 0 && errno == ENOENT)
        return;
    std::string text;
    try {
        text = ReadWholeFile(path_);
    } catch (const THistoryError& error) {
        throw THistoryError(error.Code(), std::string(error.what()) + ". The names file " + Quoted(path_.string()) +
                                              " could not be read; it stays as it is");
    }
    std::unordered_map<std::uint64_t, TDeviceName> devices;
    const auto problem = ReadNamesFile(text, devices);
    if (!problem) {
        devices_ = std::move(devices);
        return;
    }
    const std::string damaged = "The names file " + Quoted(path_.string()) + " is damaged (" + problem->Text() + ")";
    std::filesystem::path kept;
    try {
        kept = KeepAside(path_, "damaged");
    } catch (const THistoryError& error) {
        // Carries the code of the failed move but the text of both troubles, so that the damage is
        // not lost behind the second error.
        throw THistoryError(error.Code(), damaged + " and could not be kept aside: " + error.what());
    }
    throw FormatError(damaged + "; it was kept as " + Quoted(kept.string()) + " and none of its names were taken");
}

// The pointers lead into the map. Adding other entries leaves them valid, but erasing their entry
// or calling Load does not.
std::vector<std::pair<std::uint64_t, const TDeviceName*>> TDeviceNames::Devices() const
{
    std::vector<std::pair<std::uint64_t, const TDeviceName*>> devices;
    devices.reserve(devices_.size());
    for (const auto& [mac, device] : devices_)
        devices.emplace_back(mac, &device);
    // Pairs compare by address first, and addresses are unique, so the order never depends on the
    // pointers.
    std::ranges::sort(devices);
    return devices;
}

const TDeviceName* TDeviceNames::Find(std::uint64_t mac) const
{
    const auto found = devices_.find(mac);
    return found != devices_.end() ? &found->second : nullptr;
}

// An address that does not parse gives null, just like one without an entry.
const TDeviceName* TDeviceNames::Find(std::string_view mac) const
{
    const auto bits = ParseMAC(mac);
    return bits ? Find(*bits) : nullptr;
}

bool TDeviceNames::IsKnown(std::string_view mac) const
{
    const TDeviceName* device = Find(mac);
    return device != nullptr && device->Known;
}

void TDeviceNames::Set(std::string_view mac, TDeviceName device)
{
    const auto bits = ParseMAC(mac);
    if (!bits)
        throw FormatError(Quoted(mac) + " is no hardware address");
    // Both checks come before the map is touched, so a refused call leaves the old entry as it
    // was.
    if (const std::string problem = DeviceNameProblem(device); !problem.empty())
        throw FormatError("The device " + Quoted(mac) + " cannot be named: " + problem);
    SetStored(*bits, std::move(device));
}

void TDeviceNames::SetGiven(std::string_view mac, TDeviceName device)
{
    // When the address is bad as well, the name's problem is passed over and Set raises the one
    // about the address.
    if (const std::string problem = GivenNameProblem(device); !problem.empty() && ParseMAC(mac))
        throw FormatError("The device " + Quoted(mac) + " cannot be named: " + problem);
    Set(mac, std::move(device));
}

// Checks nothing itself; Set calls it after its own checks.
void TDeviceNames::SetStored(std::uint64_t mac, TDeviceName device)
{
    if (device.Empty())
        devices_.erase(mac);
    else
        devices_[mac] = std::move(device);
}

bool TDeviceNames::Clear(std::string_view mac)
{
    const auto bits = ParseMAC(mac);
    return bits && devices_.erase(*bits) > 0;
}

std::vector<TImportProblem> TDeviceNames::ImportFile(const std::filesystem::path& path)
{
    std::string text;
    try {
        text = ReadWholeFile(path);
    } catch (const THistoryError& error) {
        throw NamingTheFile(error, path);
    }
    return Import(text);
}

std::vector<TImportProblem> TDeviceNames::Import(std::string_view csv)
{
    TCSVReader reader(csv);
    std::vector<std::string> fields;
    const auto result = reader.Next(fields);
    if (result == TCSVReader::Result::End)
        return {{1, "the file is empty; its first row must name the columns mac and name"}};
    if (result == TCSVReader::Result::Malformed)
        return {{reader.ProblemLine(), reader.Problem()}};

    // Kept apart because fields is refilled with each row.
    const std::size_t columns = fields.size();
    // Each holds a position once its heading is found, so column 0 differs from a missing one:
    // "Name,MAC" gives nameColumn 0 and macColumn 1.
    std::optional<std::size_t> macColumn, nameColumn, knownColumn, noteColumn, ipColumn, firstSeenColumn;
    std::vector<TImportProblem> problems;
    for (std::size_t i = 0; i < columns; ++i) {
        const std::string heading = Lower(Trimmed(fields[i]));
        auto* column = heading == "mac"          ? &macColumn
                       : heading == "name"       ? &nameColumn
                       : heading == "known"      ? &knownColumn
                       : heading == "note"       ? &noteColumn
                       : heading == "ip"         ? &ipColumn
                       : heading == "first_seen" ? &firstSeenColumn
                                                 : nullptr;
        if (column == nullptr)
            continue;
        if (*column)
            problems.push_back({1, "the column " + heading + " is named twice"});
        *column = i;
    }
    if (!macColumn || !nameColumn)
        problems.push_back({1, "the header row must name the columns mac and name"});
    // Without a sound header the rows' fields cannot be told apart, so no row is looked at.
    if (!problems.empty())
        return problems;

    struct TRow {
        std::uint64_t MAC;
        std::size_t Line;
        TDeviceName Device;
        // Empty when the column is missing or its cell is blank, which is not the same as "no";
        // Device.Known stays false until the rows are applied.
        std::optional<bool> Known;
    };
    // The program's own export lists an address once per IP, and an address seen empty too.
    const bool exported = ipColumn && firstSeenColumn;
    std::vector<TRow> rows;
    std::unordered_map<std::uint64_t, std::size_t> lineOf;
    // Holds an index into rows, not a pointer, since rows may move its elements as it grows.
    std::unordered_map<std::uint64_t, std::size_t> rowOf;
    for (TCSVReader::Result read; (read = reader.Next(fields)) != TCSVReader::Result::End;) {
        const std::size_t line = reader.Line();
        // Reading goes on after a bad row, so that one run reports the later ones too.
        if (read == TCSVReader::Result::Malformed) {
            problems.push_back({reader.ProblemLine(), reader.Problem()});
            continue;
        }
        if (IsBlankLine(fields))
            continue;
        // Guards the lookups below: every column position is less than columns, so a row of that
        // length has them all.
        if (fields.size() != columns) {
            problems.push_back(
                {line, std::to_string(fields.size()) + " fields where the header row has " + std::to_string(columns)});
            continue;
        }
        if (exported && Trimmed(fields[*macColumn]).empty())
            continue;
        const auto mac = ParseMAC(fields[*macColumn]);
        if (!mac) {
            problems.push_back({line, "bad address " + Quoted(fields[*macColumn])});
            continue;
        }
        std::string name = fields[*nameColumn];
        // The export's quote before a formula-like name is no part of the name.
        if (exported && name.starts_with('\'') && LooksLikeFormula(std::string_view(name).substr(1)))
            name.erase(0, 1);
        TRow row{*mac, line, {std::move(name), noteColumn ? fields[*noteColumn] : "", false}, std::nullopt};
        if (knownColumn) {
            const std::string known = Lower(Trimmed(fields[*knownColumn]));
            if (known == "yes" || known == "no") {
                row.Known = known == "yes";
            } else if (!known.empty()) {
                problems.push_back({line, "bad known value " + Quoted(fields[*knownColumn]) + ", not yes or no"});
                continue;
            }
        }
        // Runs after the export's quote is gone, so it judges the name that would be stored.
        if (const std::string problem = GivenNameProblem(row.Device); !problem.empty()) {
            problems.push_back({line, problem});
            continue;
        }
        if (const auto [first, added] = lineOf.emplace(*mac, line); !added) {
            // A repeat that says the same of the address is no contradiction.
            const auto earlier = rowOf.find(*mac);
            if (earlier != rowOf.end() && rows[earlier->second].Device.Name == row.Device.Name &&
                rows[earlier->second].Device.Note == row.Device.Note && rows[earlier->second].Known == row.Known)
                continue;
            problems.push_back({line, "the address " + Quoted(Trimmed(fields[*macColumn])) + " is on line " +
                                          std::to_string(first->second) + " already, named otherwise"});
            continue;
        }
        rowOf.emplace(*mac, rows.size());
        rows.push_back(std::move(row));
    }
    // Up to here the map is unchanged; past it nothing is refused any more.
    if (!problems.empty())
        return problems;

    for (TRow& row : rows) {
        // Points at the entry about to be replaced or erased, so the note and flag are taken from
        // it first.
        const TDeviceName* old = Find(row.MAC);
        if (!noteColumn && old != nullptr)
            row.Device.Note = old->Note;
        // The file's word wins, then the old flag, then false: a known device with a blank cell
        // stays known, and "no" ends it.
        row.Device.Known = row.Known.value_or(old != nullptr && old->Known);
        // Judged after the old values are merged in. A row with an empty name removes the entry
        // only if no note and no known flag remain.
        if (row.Device.Empty())
            devices_.erase(row.MAC);
        else
            devices_[row.MAC] = std::move(row.Device);
    }
    return {};
}

}  // namespace brellion
