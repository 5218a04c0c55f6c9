#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <stdexcept>

#include "ipentry.h"
#include "shorttext.h"

namespace brellion {

inline constexpr std::size_t DataRecordSize = 48;
using DataRecordBytes = std::array<char, DataRecordSize>;

// One history entry in the data file: its address, its IP and its date-time, 48 bytes with
// the numbers little-endian.
struct TDataRecord {
    MACText MAC;
    IPText IP;
    double Time = 0;

    bool operator==(const TDataRecord&) const = default;
};

using RecordSpan = std::span<char, DataRecordSize>;
using ConstRecordSpan = std::span<const char, DataRecordSize>;

// Record index of a chunk of whole records; an index past the chunk's end is an error.
inline RecordSpan RecordAt(std::span<char> chunk, std::size_t index)
{
    if (index >= chunk.size() / DataRecordSize)
        throw std::out_of_range("record past the chunk's end");
    return chunk.subspan(index * DataRecordSize).first<DataRecordSize>();
}

inline ConstRecordSpan RecordAt(std::span<const char> chunk, std::size_t index)
{
    if (index >= chunk.size() / DataRecordSize)
        throw std::out_of_range("record past the chunk's end");
    return chunk.subspan(index * DataRecordSize).first<DataRecordSize>();
}

// The bytes that carry no meaning are written as zeros.
DataRecordBytes EncodeDataRecord(const TDataRecord& record);
// The same written straight into a record's place, from the parts of a history entry.
void EncodeDataRecord(const MACText& mac, const IPText& ip, double time, RecordSpan bytes);
// A length byte beyond its field's capacity reads as the capacity.
TDataRecord DecodeDataRecord(ConstRecordSpan bytes);
MACText DecodeRecordMAC(ConstRecordSpan bytes);
// The IP and date-time of a chunk of whole records straight into their places; the two must agree
// in their count of records.
void DecodeRecordEntries(std::span<const char> chunk, std::span<TIPEntry> entries);

// The two records' address fields hold the same bytes, so they read as the same address. Fields
// that differ only in bytes past their length read as one address too, which this does not see.
inline bool SameMACField(ConstRecordSpan a, ConstRecordSpan b)
{
    return SameBytes<sizeof(MACText)>(a.data(), b.data());
}

}  // namespace brellion
