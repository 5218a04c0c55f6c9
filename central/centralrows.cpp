#include "centralrows.h"

#include <algorithm>
#include <charconv>

#include "datetime.h"
#include "historyerror.h"
#include "ipv4.h"
#include "ipv6.h"
#include "ipv6kind.h"
#include "macaddress.h"
#include "outsidetext.h"
#include "postgres.h"
#include "recognition.h"

namespace brellion {
namespace {

std::optional<std::string> CentralIPv4(std::string_view text)
{
    const std::optional<std::uint32_t> ip = ParseIPv4(text);
    return ip ? std::optional(FormatIPv4(*ip)) : std::nullopt;
}

std::optional<std::string> CentralIPv6(std::string_view text)
{
    const std::optional<TIPv6> ip = ParseIPv6(text);
    return ip ? std::optional(FormatIPv6(*ip)) : std::nullopt;
}

// The heard name that shows for the device at the site, and its source; empty for none.
std::pair<std::string, std::string> BestHeard(const std::map<std::string, TAutoNames>& autoNames,
                                              const std::string& site, std::uint64_t mac)
{
    const auto names = autoNames.find(site);
    const THeardName* best = names != autoNames.end() ? names->second.Best(mac) : nullptr;
    if (best == nullptr)
        return {};
    return {best->Name, std::string(NameSourceText(best->Source))};
}

// What the site recognised the device as, from columns 8 on (chosen kind, recognised kind, system,
// model, confidence): the kind chosen there wins as it does there; a value of no known kind is none.
TRecognition CentralRecognition(const TTextRows& rows, std::size_t row)
{
    TRecognition recognised;
    recognised.Kind = KindFromName(CentralText(rows.Text(row, 9))).value_or(EKind::Unknown);
    recognised.System = CentralText(rows.Text(row, 10));
    recognised.Model = CentralText(rows.Text(row, 11));
    if (recognised.Kind != EKind::Unknown)
        recognised.Confidence = static_cast<int>(std::clamp<std::int64_t>(rows.Integer(row, 12), 0, MaxRuleWeight));
    const std::int64_t chosen = rows.Integer(row, 8);
    return WithChosenKind(std::move(recognised),
                          chosen > 0 && chosen < KindCount ? static_cast<EKind>(chosen) : EKind::Unknown);
}

}  // namespace

std::string_view TTextRows::Text(std::size_t row, std::size_t column) const
{
    const std::optional<std::string>& value = Values[row * Columns + column];
    // An empty text with somewhere to point: parsers copy from it with memcpy.
    return value ? std::string_view(*value) : std::string_view("");
}

std::int64_t TTextRows::Integer(std::size_t row, std::size_t column) const
{
    const std::string_view text = Text(row, column);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

TTextRows TextRows(const pg::TResult& result)
{
    if (static_cast<std::size_t>(result.Rows()) > MostCentralRows)
        throw THistoryError(std::make_error_code(std::errc::file_too_large),
                            "The central store gave more than " + std::to_string(MostCentralRows) +
                                " rows for one query; nothing of it is read");
    TTextRows rows;
    rows.Columns = static_cast<std::size_t>(result.Columns());
    rows.Values.reserve(static_cast<std::size_t>(result.Rows()) * rows.Columns);
    for (int row = 0; row < result.Rows(); ++row)
        for (int column = 0; column < result.Columns(); ++column)
            rows.Values.push_back(result.Null(row, column) ? std::nullopt : std::optional(result.Text(row, column)));
    return rows;
}

std::string CutColumn(std::string_view column)
{
    return "left(" + std::string(column) + ", " + std::to_string(MostCentralText) + ")";
}

std::string RowBound()
{
    return " LIMIT " + std::to_string(MostCentralRows + 1);
}

std::string CentralText(std::string_view value)
{
    return CleanOutsideText(value, MostCentralText);
}

std::map<std::string, TAutoNames> ReadCentralAutoNames(const TTextRows& rows)
{
    std::map<std::string, TAutoNames> autoNames;
    for (std::size_t row = 0; row < rows.Rows(); ++row) {
        const std::optional<std::uint64_t> mac = ParseMAC(rows.Text(row, 1));
        const std::int64_t source = rows.Integer(row, 2);
        // The name heard at a site, as the listener would have kept it.
        std::string name = listen::CleanName(rows.Text(row, 3));
        if (!mac || source < 1 || source > static_cast<std::int64_t>(NameSources.size()) || name.empty())
            continue;
        autoNames[CentralText(rows.Text(row, 0))].Hear(
            {*mac, static_cast<ENameSource>(source), std::move(name), rows.Integer(row, 4)});
    }
    return autoNames;
}

TCentralAddresses6 ReadCentralAddresses6(const TTextRows& rows)
{
    TCentralAddresses6 addresses;
    for (std::size_t row = 0; row < rows.Rows(); ++row) {
        const std::optional<std::uint64_t> mac = ParseMAC(rows.Text(row, 1));
        const std::optional<TIPv6> ip = ParseIPv6(rows.Text(row, 2));
        const std::optional<EIPv6Scope> scope = ip ? ScopeOf(*ip) : std::nullopt;
        if (!mac || !scope)
            continue;
        TStoredAddress6 address;
        address.MAC = *mac;
        address.IP = *ip;
        address.Scope = *scope;
        address.FirstSeen = rows.Integer(row, 3);
        address.LastSeen = rows.Integer(row, 4);
        address.Router = rows.Text(row, 5) == "t";
        addresses[{CentralText(rows.Text(row, 0)), *mac}].push_back(address);
    }
    return addresses;
}

std::vector<TDeviceListingRow> ReadCentralDevices(const TTextRows& rows, const TCentralAddresses6& addresses,
                                                  const std::map<std::string, TAutoNames>& autoNames,
                                                  const TMakerLookup& maker)
{
    std::vector<TDeviceListingRow> devices;
    devices.reserve(rows.Rows());
    const std::vector<TStoredAddress6> none;
    for (std::size_t i = 0; i < rows.Rows(); ++i) {
        const std::optional<std::uint64_t> mac = ParseMAC(rows.Text(i, 1));
        if (!mac)
            continue;
        TDeviceListingRow& row = devices.emplace_back();
        const std::string site = CentralText(rows.Text(i, 0));
        row.Site = site;
        row.MAC = FormatMAC(*mac);
        row.Name = CentralText(rows.Text(i, 2));
        if (maker)
            row.Maker = maker(row.MAC);
        const std::int64_t state = rows.Integer(i, 3);
        row.State = state >= 0 && state <= static_cast<std::int64_t>(EPresenceState::Gone)
                        ? static_cast<EPresenceState>(state)
                        : EPresenceState::Unknown;
        row.LastSeen = rows.Integer(i, 4);
        row.SiteSynced = rows.Integer(i, 7);
        const auto own = addresses.find({site, *mac});
        const std::vector<TStoredAddress6>& address6 = own != addresses.end() ? own->second : none;
        if (const std::optional<std::string> ip = CentralIPv4(rows.Text(i, 5))) {
            row.IPv4 = *ip;
            row.FirstSeen = FromUnixTime(rows.Integer(i, 6));
        } else {
            row.FirstSeen = FromUnixTime(FirstSeenIPv6(address6));
        }
        for (const TStoredAddress6& address : address6)
            row.IPv6.push_back(FormatIPv6(address.IP));
        if (const auto shown = ShownIPv6(address6))
            row.ShownIPv6 = FormatIPv6(shown->IP);
        std::tie(row.AutoName, row.AutoNameSource) = BestHeard(autoNames, site, *mac);
        const TRecognition shown = CentralRecognition(rows, i);
        row.Kind = KindName(shown.Kind);
        row.System = shown.System;
        row.Model = shown.Model;
        row.KindConfidence = shown.Confidence;
    }
    return devices;
}

void ReadCentralExportRows(const TTextRows& rows, const std::map<std::string, TAutoNames>& autoNames,
                           const TMakerLookup& maker, const std::function<void(const TExportRow&)>& row)
{
    std::optional<std::uint64_t> lastMAC;
    std::string lastSite;
    std::string deviceMaker;
    std::pair<std::string, std::string> heard;
    TRecognition shown;
    for (std::size_t i = 0; i < rows.Rows(); ++i) {
        const std::optional<std::uint64_t> mac = ParseMAC(rows.Text(i, 1));
        const std::int64_t family = rows.Integer(i, 7);
        const std::optional<std::string> ip = family == 4   ? CentralIPv4(rows.Text(i, 4))
                                              : family == 6 ? CentralIPv6(rows.Text(i, 4))
                                                            : std::nullopt;
        if (!mac || !ip)
            continue;
        const std::string site = CentralText(rows.Text(i, 0));
        const std::string macText = FormatMAC(*mac);
        // The maker, the heard name and what the device is are the same on each of its rows.
        if (mac != lastMAC || site != lastSite) {
            lastMAC = mac;
            lastSite = site;
            deviceMaker = maker ? maker(macText) : std::string();
            heard = BestHeard(autoNames, site, *mac);
            shown = CentralRecognition(rows, i);
        }
        const std::string name = CentralText(rows.Text(i, 2));
        row({macText, deviceMaker, name, rows.Text(i, 3) == "t", *ip, FromUnixTime(rows.Integer(i, 5)),
             rows.Integer(i, 6), static_cast<int>(family), heard.first, heard.second, site, KindName(shown.Kind),
             shown.System, shown.Model, shown.Confidence});
    }
}

}  // namespace brellion
