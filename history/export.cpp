#include "export.h"

#include "csv.h"
#include "datetime.h"
#include "macaddress.h"

namespace brellion {
namespace {

constexpr std::size_t ChunkSize = 256 * 1024;

std::string_view WithoutTrailingBlanks(std::string_view text)
{
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

const TDeviceName* DeviceOf(const TDeviceNames& names, const TMACItem& item)
{
    const auto bits = ParseMAC(item.MAC.View());
    return bits ? names.Find(*bits) : nullptr;
}

void AppendDigits(std::string& out, int value, int digits)
{
    char text[8];
    for (int i = digits - 1; i >= 0; --i, value /= 10)
        text[i] = static_cast<char>('0' + value % 10);
    out.append(text, static_cast<std::size_t>(digits));
}

}  // namespace

void ForEachExportRow(const TMACList& history, const TDeviceNames& names, const TMakerLookup& maker,
                      const std::function<void(const TExportRow&)>& row)
{
    for (std::size_t i = 0; i < history.Count(); ++i) {
        const TMACItem& item = history[i];
        const std::string itemMaker = maker ? maker(item.MAC.View()) : std::string();
        const TDeviceName* device = DeviceOf(names, item);
        for (const TIPEntry& entry : item.IPs.Entries())
            row({item.MAC.View(), itemMaker, device != nullptr ? std::string_view(device->Name) : std::string_view(),
                 device != nullptr && device->Known, WithoutTrailingBlanks(entry.IP.View()), entry.Time});
    }
}

void AppendISODateTime(std::string& out, double value)
{
    const auto parts = DecodeDateTime(value);
    if (!parts)
        return;
    AppendDigits(out, parts->Year, 4);
    out += '-';
    AppendDigits(out, parts->Month, 2);
    out += '-';
    AppendDigits(out, parts->Day, 2);
    out += 'T';
    AppendDigits(out, parts->Hour, 2);
    out += ':';
    AppendDigits(out, parts->Minute, 2);
    out += ':';
    AppendDigits(out, parts->Second, 2);
}

void ExportCSV(const TMACList& history, const TDeviceNames& names, const TMakerLookup& maker,
               const std::function<void(std::string_view)>& write)
{
    std::string text;
    text.reserve(ChunkSize + 4096);
    AppendCSVRecord(text, {"mac", "maker", "name", "known", "ip", "first_seen"});
    std::string prefix;
    for (std::size_t i = 0; i < history.Count(); ++i) {
        const TMACItem& item = history[i];
        const TDeviceName* device = DeviceOf(names, item);
        // The columns of the address are the same on each of its rows.
        prefix.clear();
        AppendCSVField(prefix, item.MAC.View());
        prefix += ',';
        AppendCSVField(prefix, maker ? maker(item.MAC.View()) : std::string());
        prefix += ',';
        if (device != nullptr)
            AppendCSVField(prefix, device->Name);
        prefix += device != nullptr && device->Known ? ",yes," : ",no,";
        for (const TIPEntry& entry : item.IPs.Entries()) {
            text += prefix;
            AppendCSVField(text, WithoutTrailingBlanks(entry.IP.View()));
            text += ',';
            AppendISODateTime(text, entry.Time);
            text += "\r\n";
            if (text.size() >= ChunkSize) {
                write(text);
                text.clear();
            }
        }
    }
    if (!text.empty())
        write(text);
}

}  // namespace brellion
