#include "datarecord.h"

#include <bit>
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
ShortText<Capacity> GetText(const char* field)
{
    const auto length = static_cast<std::uint8_t>(field[0]);
    return ShortText<Capacity>(std::string_view(field + 1, std::min<std::size_t>(length, Capacity)));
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
    DataRecordBytes bytes{};
    PutText(bytes.data() + MACOffset, record.MAC);
    PutText(bytes.data() + IPOffset, record.IP);
    const std::uint64_t time = LittleEndian(std::bit_cast<std::uint64_t>(record.Time));
    std::memcpy(bytes.data() + TimeOffset, &time, sizeof time);
    return bytes;
}

TDataRecord DecodeDataRecord(const char* bytes)
{
    std::uint64_t time = 0;
    std::memcpy(&time, bytes + TimeOffset, sizeof time);
    return {GetText<17>(bytes + MACOffset), GetText<15>(bytes + IPOffset),
            std::bit_cast<double>(LittleEndian(time))};
}

}  // namespace brellion
