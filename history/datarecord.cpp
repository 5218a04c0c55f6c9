#include "datarecord.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace brellion {
namespace {

constexpr std::size_t MACOffset = 0;
constexpr std::size_t IPOffset = 18;
constexpr std::size_t TimeOffset = 40;

template <std::size_t Capacity>
void PutText(char* field, const ShortText<Capacity>& text)
{
    field[0] = static_cast<char>(text.Length);
    std::memcpy(field + 1, text.Chars.data(), Capacity);
}

template <std::size_t Capacity>
void GetText(const char* field, ShortText<Capacity>& text)
{
    // The field is laid out as the text is, so one copy takes it whole; only an odd length needs more.
    static_assert(sizeof text == 1 + Capacity && offsetof(ShortText<Capacity>, Chars) == 1);
    std::memcpy(&text, field, sizeof text);
    if (text.Length > Capacity)
        text.Length = Capacity;
    else if (text.Length < Capacity)
        std::memset(text.Chars.data() + text.Length, 0, Capacity - text.Length);
}

std::uint64_t LittleEndian(std::uint64_t value)
{
    if constexpr (std::endian::native == std::endian::big)
        return __builtin_bswap64(value);
    return value;
}

}  // namespace

DataRecordBytes EncodeDataRecord(const TDataRecord& record)
{
    DataRecordBytes bytes;
    EncodeDataRecord(record.MAC, record.IP, record.Time, bytes.data());
    return bytes;
}

void EncodeDataRecord(const MACText& mac, const IPText& ip, double time, char* bytes)
{
    constexpr std::size_t ipEnd = IPOffset + 1 + std::tuple_size_v<decltype(IPText::Chars)>;
    PutText(bytes + MACOffset, mac);
    PutText(bytes + IPOffset, ip);
    std::memset(bytes + ipEnd, 0, TimeOffset - ipEnd);
    const std::uint64_t littleEndian = LittleEndian(std::bit_cast<std::uint64_t>(time));
    std::memcpy(bytes + TimeOffset, &littleEndian, sizeof littleEndian);
}

TDataRecord DecodeDataRecord(const char* bytes)
{
    TDataRecord record;
    TIPEntry entry;
    DecodeDataRecords(bytes, std::span(&record.MAC, 1), std::span(&entry, 1));
    record.IP = entry.IP;
    record.Time = entry.Time;
    return record;
}

void DecodeDataRecords(const char* bytes, std::span<MACText> macs, std::span<TIPEntry> entries)
{
    for (std::size_t i = 0; i < std::min(macs.size(), entries.size()); ++i) {
        GetText(bytes + MACOffset, macs[i]);
        GetText(bytes + IPOffset, entries[i].IP);
        std::uint64_t time = 0;
        std::memcpy(&time, bytes + TimeOffset, sizeof time);
        entries[i].Time = std::bit_cast<double>(LittleEndian(time));
        bytes += DataRecordSize;
    }
}

}  // namespace brellion
