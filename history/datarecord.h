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

// The bytes that carry no meaning are written as zeros.
DataRecordBytes EncodeDataRecord(const TDataRecord& record);
// The same written straight into a record's place, from the parts of a history entry.
void EncodeDataRecord(const MACText& mac, const IPText& ip, double time, char* bytes);
// A length byte beyond its field's capacity reads as the capacity.
TDataRecord DecodeDataRecord(const char* bytes);
// As many whole records as there are places for, straight into them: each record's address
// into macs, its IP and date-time into entries.
void DecodeDataRecords(const char* bytes, std::span<MACText> macs, std::span<TIPEntry> entries);

}  // namespace brellion
