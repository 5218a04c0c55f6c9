/*
 * Flattens the history into one row per IP entry, either as calls to a row function or as CSV
 * text. Both ways walk the addresses in list order and look up the maker and the named device once
 * per address, then go through its entries from first to last. The CSV is gathered in one reused
 * buffer and handed to the caller in consecutive pieces, so a piece has to be used before the
 * write call returns.
 */
#include "export.h"

#include <algorithm>
#include <cstring>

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

// Null both when the address text does not parse and when no device is found for it, so callers
// test the pointer before use.
const TDeviceName* DeviceOf(const TDeviceNames& names, const TMACItem& item)
{
    const auto bits = ParseMAC(item.MAC().View());
    return bits ? names.Find(*bits) : nullptr;
}

// Fills from the right with exactly that many characters, zero-padded and unterminated: 7 in two
// digits is "07". Higher digits that do not fit are dropped.
void PutDigits(char* out, int value, int digits)
{
    for (int i = digits - 1; i >= 0; --i, value /= 10)
        out[i] = static_cast<char>('0' + value % 10);
}

constexpr std::size_t ISOSize = 19;

// Writes "YYYY-MM-DDTHH:MM:SS" at out; false, writing nothing, for a value that is no date.
bool PutISODateTime(char* out, double value)
{
    const auto parts = DecodeDateTime(value);
    if (!parts)
        return false;
    // The separators are already in place and only the digit groups are overwritten. The local
    // text has room for a terminator that out need not have.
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

bool NeedsQuotes(std::string_view field)
{
    for (const char c : field)
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            return true;
    return false;
}

}  // namespace

// An address without entries gives no row. An empty maker function is allowed and leaves the maker
// blank.
void ForEachExportRow(const TMACList& history, const TDeviceNames& names, const TMakerLookup& maker,
                      const std::function<void(const TExportRow&)>& row)
{
    for (std::size_t i = 0; i < history.Count(); ++i) {
        const TMACItem& item = history[i];
        const std::string itemMaker = maker ? maker(item.MAC().View()) : std::string();
        const TDeviceName* device = DeviceOf(names, item);
        for (const TIPEntry& entry : item.IPs.Entries())
            row({item.MAC().View(), itemMaker, device != nullptr ? std::string_view(device->Name) : std::string_view(),
                 device != nullptr && device->Known, WithoutTrailingBlanks(entry.IP.View()), entry.Time});
    }
}

void AppendISODateTime(std::string& out, double value)
{
    char text[ISOSize];
    if (PutISODateTime(text, value))
        out.append(text, ISOSize);
}

void ExportCSV(const TMACList& history, const TDeviceNames& names, const TMakerLookup& maker,
               const std::function<void(std::string_view)>& write)
{
    std::string header;
    AppendCSVRecord(header, {"mac", "maker", "name", "known", "ip", "first_seen"});
    std::string text(ChunkSize, '\0');
    // The header is not written on its own but opens the first piece, so an empty history still
    // yields it.
    std::size_t used = header.size();
    std::ranges::copy(header, text.begin());
    std::string prefix;
    for (std::size_t i = 0; i < history.Count(); ++i) {
        const TMACItem& item = history[i];
        const TDeviceName* device = DeviceOf(names, item);
        // The columns of the address are the same on each of its rows.
        prefix.clear();
        AppendCSVField(prefix, item.MAC().View());
        prefix += ',';
        AppendCSVField(prefix, maker ? maker(item.MAC().View()) : std::string());
        prefix += ',';
        // Without a device the name stays empty and the address counts as not known:
        // "mac,maker,,no,".
        if (device != nullptr)
            AppendCSVField(prefix, device->Name);
        prefix += device != nullptr && device->Known ? ",yes," : ",no,";
        // Rows go straight into the buffer, which is handed on when the next one might not fit.
        const std::size_t rowRoom = prefix.size() + 2 * IPText().Chars.size() + 2 + 1 + ISOSize + 2;
        for (const TIPEntry& entry : item.IPs.Entries()) {
            // The room allows for an IP made up of quotes, each doubled and two more around them,
            // besides the comma, the date and the line end. The copies below check no bounds and
            // rely on this.
            if (used + rowRoom > text.size()) {
                write({text.data(), used});
                used = 0;
                // A very long maker or device name can make one row larger than the whole buffer.
                // Growing may move the storage, so out is worked out only afterwards.
                if (rowRoom > text.size())
                    text.resize(rowRoom);
            }
            char* out = text.data() + used;
            out = std::copy(prefix.begin(), prefix.end(), out);
            const std::string_view ip = WithoutTrailingBlanks(entry.IP.View());
            // A plain IP is copied directly, which spares a temporary string for each row.
            if (NeedsQuotes(ip)) {
                std::string quoted;
                AppendCSVField(quoted, ip);
                out = std::copy(quoted.begin(), quoted.end(), out);
            } else {
                out = std::copy(ip.begin(), ip.end(), out);
            }
            *out++ = ',';
            // A value that is no date leaves the last column empty; the row is still completed.
            if (PutISODateTime(out, entry.Time))
                out += ISOSize;
            *out++ = '\r';
            *out++ = '\n';
            used = static_cast<std::size_t>(out - text.data());
        }
    }
    if (used > 0)
        write({text.data(), used});
}

}  // namespace brellion
