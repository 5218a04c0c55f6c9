#include "datarecord.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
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

RecordSpan RecordAt(std::span<char> chunk, std::size_t index)
{
    if (index >= chunk.size() / DataRecordSize)
        throw std::out_of_range("record past the chunk's end");
    return chunk.subspan(index * DataRecordSize).first<DataRecordSize>();
}

ConstRecordSpan RecordAt(std::span<const char> chunk, std::size_t index)
{
    if (index >= chunk.size() / DataRecordSize)
        throw std::out_of_range("record past the chunk's end");
    return chunk.subspan(index * DataRecordSize).first<DataRecordSize>();
}

DataRecordBytes EncodeDataRecord(const TDataRecord& record)
{
    DataRecordBytes bytes;
    EncodeDataRecord(record.MAC, record.IP, record.Time, bytes);
    return bytes;
}

void EncodeDataRecord(const MACText& mac, const IPText& ip, double time, RecordSpan bytes)
{
    constexpr std::size_t ipEnd = IPOffset + 1 + std::tuple_size_v<decltype(IPText::Chars)>;
    PutText(bytes.data() + MACOffset, mac);
    PutText(bytes.data() + IPOffset, ip);
    std::memset(bytes.data() + ipEnd, 0, TimeOffset - ipEnd);
    const std::uint64_t littleEndian = LittleEndian(std::bit_cast<std::uint64_t>(time));
    std::memcpy(bytes.data() + TimeOffset, &littleEndian, sizeof littleEndian);
}

TDataRecord DecodeDataRecord(ConstRecordSpan bytes)
{
    TDataRecord record;
    TIPEntry entry;
    DecodeDataRecords(bytes, std::span(&record.MAC, 1), std::span(&entry, 1));
    record.IP = entry.IP;
    record.Time = entry.Time;
    return record;
}

void DecodeDataRecords(std::span<const char> chunk, std::span<MACText> macs, std::span<TIPEntry> entries)
{
    if (chunk.size() != macs.size() * DataRecordSize || entries.size() != macs.size())
        throw std::invalid_argument("a chunk of records and its places differ in count");
    const char* bytes = chunk.data();
    for (std::size_t i = 0; i < macs.size(); ++i) {
        GetText(bytes + MACOffset, macs[i]);
        GetText(bytes + IPOffset, entries[i].IP);
        std::uint64_t time = 0;
        std::memcpy(&time, bytes + TimeOffset, sizeof time);
        entries[i].Time = std::bit_cast<double>(LittleEndian(time));
        bytes += DataRecordSize;
    }
}

}  // namespace brellion
