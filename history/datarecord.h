#pragma once

#include <array>
#include <cstddef>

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
// A length byte beyond its field's capacity reads as the capacity.
TDataRecord DecodeDataRecord(const char* bytes);

}  // namespace brellion
