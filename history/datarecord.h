#pragma once

#include <array>
#include <cstddef>
#include <span>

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
RecordSpan RecordAt(std::span<char> chunk, std::size_t index);
ConstRecordSpan RecordAt(std::span<const char> chunk, std::size_t index);

// The bytes that carry no meaning are written as zeros.
DataRecordBytes EncodeDataRecord(const TDataRecord& record);
// The same written straight into a record's place, from the parts of a history entry.
void EncodeDataRecord(const MACText& mac, const IPText& ip, double time, RecordSpan bytes);
// A length byte beyond its field's capacity reads as the capacity.
TDataRecord DecodeDataRecord(ConstRecordSpan bytes);
// A chunk of whole records straight into their places: each record's address into macs, its IP
// and date-time into entries. The three must agree in their count of records.
void DecodeDataRecords(std::span<const char> chunk, std::span<MACText> macs, std::span<TIPEntry> entries);

}  // namespace brellion
