/*
 * Translates between history entries and their 48-byte records, with each field at a fixed offset.
 * A text is a length byte followed by its characters; the time is the bits of a double, swapped on
 * big-endian machines. Decoding cuts an overlong length to fit instead of rejecting it. Addresses
 * are decoded apart from IPs and times, so a caller can decode one address for a whole run of
 * records.
 */
#include "datarecord.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace brellion {
namespace {

// The address has bytes 0 to 17, the IP field starts at 18, and the time fills the last 8 bytes,
// 40 to 47.
constexpr std::size_t MACOffset = 0;
constexpr std::size_t IPOffset = 18;
constexpr std::size_t TimeOffset = 40;

// Copies the full capacity whatever the length, so the bytes past the length are zeros in the file
// only if they are zeros in the text.
template <std::size_t Capacity>
void PutText(char* field, const ShortText<Capacity>& text)
{
    field[0] = static_cast<char>(text.Length);
    std::memcpy(field + 1, text.Chars.data(), Capacity);
}

// Per length, how a text's field is read: its characters past the length are cleared, and the
// length byte is replaced by the length cut to the capacity.
template <std::size_t Capacity>
struct TFieldMasks {
    // Keep[0] stays 0, so the stored length byte drops out and Put[0] alone supplies it.
    std::array<unsigned char, 1 + Capacity> Keep{};
    std::array<unsigned char, 1 + Capacity> Put{};
};

template <std::size_t Capacity>
constexpr auto FieldMasks = [] {
    std::array<TFieldMasks<Capacity>, 256> masks{};
    for (std::size_t byte = 0; byte < masks.size(); ++byte) {
        // With a capacity of 15, byte 200 gives length 15 and keeps all 15 characters; byte 3
        // keeps 3 and clears the other 12.
        const std::size_t length = std::min(byte, Capacity);
        for (std::size_t i = 1; i <= length; ++i)
            masks[byte].Keep[i] = 0xFF;
        masks[byte].Put[0] = static_cast<unsigned char>(length);
    }
    return masks;
}();

template <std::size_t Capacity>
void GetText(const char* field, ShortText<Capacity>& text)
{
    // The field is laid out as the text is, so it is taken a word at a time, masked in registers
    // and stored straight into the text: no branch, no call and no reread of a partial store.
    static_assert(sizeof text == 1 + Capacity && offsetof(ShortText<Capacity>, Chars) == 1);
    // Where char is signed, a byte of 200 would be a negative index without the cast.
    const TFieldMasks<Capacity>& masks = FieldMasks<Capacity>[static_cast<unsigned char>(field[0])];
    char* out = reinterpret_cast<char*>(&text);
    std::size_t i = 0;
    for (; i + 8 <= sizeof text; i += 8) {
        std::uint64_t word = 0;
        std::uint64_t keep = 0;
        std::uint64_t put = 0;
        std::memcpy(&word, field + i, 8);
        std::memcpy(&keep, masks.Keep.data() + i, 8);
        std::memcpy(&put, masks.Put.data() + i, 8);
        word = (word & keep) | put;
        std::memcpy(out + i, &word, 8);
    }
    for (; i < sizeof text; ++i)
        out[i] = static_cast<char>((field[i] & masks.Keep[i]) | masks.Put[i]);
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
    EncodeDataRecord(record.MAC, record.IP, record.Time, bytes);
    return bytes;
}

void EncodeDataRecord(const MACText& mac, const IPText& ip, double time, RecordSpan bytes)
{
    constexpr std::size_t ipEnd = IPOffset + 1 + std::tuple_size_v<decltype(IPText::Chars)>;
    PutText(bytes.data() + MACOffset, mac);
    PutText(bytes.data() + IPOffset, ip);
    // Clears the gap before the time, which would otherwise hold leftovers when the record is an
    // uninitialised DataRecordBytes.
    std::memset(bytes.data() + ipEnd, 0, TimeOffset - ipEnd);
    const std::uint64_t littleEndian = LittleEndian(std::bit_cast<std::uint64_t>(time));
    std::memcpy(bytes.data() + TimeOffset, &littleEndian, sizeof littleEndian);
}

TDataRecord DecodeDataRecord(ConstRecordSpan bytes)
{
    TIPEntry entry;
    DecodeRecordEntries(bytes, std::span(&entry, 1));
    return {DecodeRecordMAC(bytes), entry.IP, entry.Time};
}

MACText DecodeRecordMAC(ConstRecordSpan bytes)
{
    MACText mac;
    GetText(bytes.data() + MACOffset, mac);
    return mac;
}

void DecodeRecordEntries(std::span<const char> chunk, std::span<TIPEntry> entries)
{
    // The loop moves a bare pointer on by one record per entry, so too short a chunk would be read
    // past its end.
    if (chunk.size() != entries.size() * DataRecordSize)
        throw std::invalid_argument("a chunk of records and its places differ in count");
    const char* bytes = chunk.data();
    for (TIPEntry& entry : entries) {
        GetText(bytes + IPOffset, entry.IP);
        std::uint64_t time = 0;
        std::memcpy(&time, bytes + TimeOffset, sizeof time);
        entry.Time = std::bit_cast<double>(LittleEndian(time));
        bytes += DataRecordSize;
    }
}

}  // namespace brellion
