#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "centralrows.h"
#include "devicekind.h"
#include "fuzzcheck.h"
#include "ipv4.h"
#include "ipv6.h"
#include "macaddress.h"
#include "outsidetext.h"

namespace brellion {
namespace {

// The query results the input stands for: results parted by 0x1d, rows by line ends, values by
// tabs, "\N" for NULL; each row padded with NULLs or cut to its reader's columns.
std::vector<TTextRows> Results(std::string_view input, const std::vector<std::size_t>& columns)
{
    std::vector<TTextRows> results;
    for (const std::size_t count : columns) {
        const std::size_t end = input.find('\x1d');
        std::string_view part = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        TTextRows& rows = results.emplace_back();
        rows.Columns = count;
        while (!part.empty()) {
            const std::size_t lineEnd = part.find('\n');
            std::string_view line = part.substr(0, lineEnd);
            part = lineEnd == std::string_view::npos ? std::string_view() : part.substr(lineEnd + 1);
            bool more = true;
            for (std::size_t column = 0; column < count; ++column) {
                if (!more) {
                    rows.Values.emplace_back();
                    continue;
                }
                const std::size_t tab = line.find('\t');
                const std::string_view value = line.substr(0, tab);
                more = tab != std::string_view::npos;
                line = more ? line.substr(tab + 1) : std::string_view();
                rows.Values.push_back(value == "\\N" ? std::nullopt : std::optional(std::string(value)));
            }
        }
    }
    return results;
}

void CheckText(std::string_view text, std::size_t most)
{
    Require(text.size() <= most, "bounded");
    Require(CleanOutsideText(text, most) == text, "clean");
}

void CheckMAC(std::string_view mac)
{
    const auto bits = ParseMAC(mac);
    Require(bits && FormatMAC(*bits) == mac, "a MAC in the local store's form");
}

// What the listing and the export write holds nothing hidden but line ends.
void CheckOutput(std::string_view text)
{
    while (!text.empty()) {
        const TDecoded decoded = DecodeUTF8(text);
        Require(decoded.Length > 0, "well-formed UTF-8");
        Require(!IsHidden(decoded.Code) || decoded.Code == '\n' || decoded.Code == '\r', "nothing hidden");
        text.remove_prefix(decoded.Length);
    }
}

}  // namespace
}  // namespace brellion

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace brellion;
    const std::vector<TTextRows> results =
        Results(std::string_view(reinterpret_cast<const char*>(data), size), {5, 6, 13, 13});
    const auto autoNames = ReadCentralAutoNames(results[0]);
    for (const auto& [site, names] : autoNames) {
        CheckText(site, MostCentralText);
        for (const THeardName& name : names.All()) {
            Require(!name.Name.empty(), "a heard name");
            CheckText(name.Name, listen::MaxNameSize);
        }
    }
    const TCentralAddresses6 addresses = ReadCentralAddresses6(results[1]);
    const auto maker = [](std::string_view mac) { return "maker of " + std::string(mac); };
    const std::vector<TDeviceListingRow> devices = ReadCentralDevices(results[2], addresses, autoNames, maker);
    for (const TDeviceListingRow& row : devices) {
        CheckMAC(row.MAC);
        Require(row.Site.has_value(), "a site");
        CheckText(*row.Site, MostCentralText);
        CheckText(row.Name, MostCentralText);
        CheckText(row.AutoName, listen::MaxNameSize);
        Require(row.IPv4.empty() || FormatIPv4(*ParseIPv4(row.IPv4)) == row.IPv4, "an IPv4 address or none");
        for (const std::string& ip : row.IPv6)
            Require(ParseIPv6(ip).has_value(), "IPv6 addresses");
        Require(KindFromName(row.Kind).has_value(), "a kind of the vocabulary");
        CheckText(row.System, MostCentralText);
        CheckText(row.Model, MostCentralText);
        Require(row.KindConfidence >= 0 && row.KindConfidence <= 100, "a confidence from 0 to 100");
        Require(row.Kind != "unknown" || row.KindConfidence == 0, "no confidence without a kind");
    }
    CheckOutput(DevicesText(devices));
    CheckOutput(DevicesJSON(devices));
    const TExportRows rows = [&](const std::function<void(const TExportRow&)>& row) {
        ReadCentralExportRows(results[3], autoNames, maker, row);
    };
    rows([](const TExportRow& row) {
        CheckMAC(row.MAC);
        CheckText(row.Site, MostCentralText);
        CheckText(row.Name, MostCentralText);
        Require(row.Family == 4 ? ParseIPv4(row.IP).has_value() : ParseIPv6(row.IP).has_value(), "an IP");
        Require(KindFromName(row.Kind).has_value(), "a kind of the vocabulary");
        CheckText(row.System, MostCentralText);
        CheckText(row.Model, MostCentralText);
        Require(row.KindConfidence >= 0 && row.KindConfidence <= 100, "a confidence from 0 to 100");
    });
    std::string csv;
    ExportSitesCSV(rows, [&](std::string_view bytes) { csv += bytes; });
    CheckOutput(csv);
    CheckOutput(ExportSitesJSON(rows));
    return 0;
}
