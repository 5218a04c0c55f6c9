#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "autonames.h"
#include "devicenames.h"
#include "maclist.h"
#include "neighbours6.h"
#include "recognition.h"

namespace brellion {

// One entry of the history as it is exported: addresses in history order, each one's entries oldest
// first; then the IPv6 addresses of every device, by device, each one's oldest first. The views
// hold until the next row.
struct TExportRow {
    std::string_view MAC;
    std::string_view Maker;
    std::string_view Name;
    bool Known = false;
    // Without the blanks the capture keeps after it.
    std::string_view IP;
    double FirstSeen = 0;
    std::int64_t LastSeen = 0;
    int Family = 4;
    // The name the device gave itself that shows, and where it was heard ("dhcp"...); empty for none.
    std::string_view AutoName;
    std::string_view AutoNameSource;
    // The site it was seen at, in exports of the central store; empty otherwise.
    std::string_view Site;
    // What the device is (KindName), its system and model, and how sure the kind is.
    std::string_view Kind = "unknown";
    std::string_view System{};
    std::string_view Model{};
    int KindConfidence = 0;
};

// Hands each row of an export to the callback, in order.
using TExportRows = std::function<void(const std::function<void(const TExportRow&)>&)>;

// The maker of an address, such as TMakerTable::Lookup gives it.
using TMakerLookup = std::function<std::string(std::string_view mac)>;

// When the address was last seen at the IP (as the history holds them), UTC seconds, or 0 for never.
using TLastSeenLookup = std::function<std::int64_t(std::string_view mac, std::string_view ip)>;

// "YYYY-MM-DDTHH:MM:SSZ" of a UTC time.
std::string ISOUTCTime(std::int64_t time);

void ForEachExportRow(const TMACList& history, const TDeviceNames& names, const TMakerLookup& maker,
                      const TLastSeenLookup& lastSeen, const std::function<void(const TExportRow&)>& row,
                      const TNeighbours6* addresses6 = nullptr, const TAutoNames* autoNames = nullptr,
                      const TRecognitionLookup& recognition = {});

// "YYYY-MM-DDTHH:MM:SS" of a date-time value, in the local time it holds; nothing for a value that
// is no date.
void AppendISODateTime(std::string& out, double value);

// A JSON string of a UTF-8 text, quotes around; a byte that is no part of a character becomes U+FFFD.
void AppendJSONUTF8(std::string& out, std::string_view text);

// Spreadsheets read a field that starts with = + - @, a tab or a carriage return as a formula; the
// CSV export writes such a field with a leading quote, which makes it text.
bool LooksLikeFormula(std::string_view field);

// The rows as CSV, header "mac,maker,name,known,ip,first_seen,last_seen,family,auto_name,auto_name_source,
// kind,system,model,kind_confidence" first, handed to write in pieces; last_seen is empty when the
// pair was never seen since the device store began, family is 4 or 6, the auto name and its source
// are empty when the device gave none. The kind is the recognition's word ("unknown" without one),
// each device recognised once for all its rows, by a few threads at once: the lookup must only read.
void ExportCSV(const TMACList& history, const TDeviceNames& names, const TMakerLookup& maker,
               const std::function<void(std::string_view)>& write, const TLastSeenLookup& lastSeen = {},
               const TNeighbours6* addresses6 = nullptr, const TAutoNames* autoNames = nullptr,
               const TRecognitionLookup& recognition = {});

// The rows as a JSON array of objects with the CSV's columns as fields (in name order, then kind,
// system, model and kind_confidence last, as the device listing has them; indented by four), known a
// boolean, both times ISO 8601 UTC with their Z, first_seen null for a time that is no date and
// last_seen null when never seen; first_seen_local beside them is the local time the history holds,
// without a zone, as earlier releases wrote first_seen.
std::string ExportJSON(const TMACList& history, const TDeviceNames& names, const TMakerLookup& maker,
                       const TLastSeenLookup& lastSeen = {}, const TNeighbours6* addresses6 = nullptr,
                       const TAutoNames* autoNames = nullptr, const TRecognitionLookup& recognition = {});

// Rows of the central store's sites as the export writes them: the CSV's columns with site last,
// and the JSON's fields with site among those in name order.
void ExportSitesCSV(const TExportRows& rows, const std::function<void(std::string_view)>& write);
std::string ExportSitesJSON(const TExportRows& rows);
// Replaces the file with the sites' rows in the format of its name's ending; a failure leaves the
// old file and raises.
void ExportSites(const TExportRows& rows, const std::filesystem::path& file);

enum class TExportFormat { CSV, JSON };

// By the file name's ending, ".csv" or ".json" letter case aside; nothing for any other.
std::optional<TExportFormat> ExportFormatOf(std::string_view file);

// Replaces the file with the export in the format of its name's ending; a failure leaves the old
// file and raises.
void ExportHistory(const TMACList& history, const TDeviceNames& names, const TMakerLookup& maker,
                   const std::filesystem::path& file, const TLastSeenLookup& lastSeen = {},
                   const TNeighbours6* addresses6 = nullptr, const TAutoNames* autoNames = nullptr,
                   const TRecognitionLookup& recognition = {});

}  // namespace brellion
