#pragma once

#include <cstdint>
#include <filesystem>

namespace brellion {

namespace sqlite {
class TDatabase;
}

// What came over from a damaged store.
struct TRecovered {
    std::int64_t Names = 0;
    std::int64_t Notes = 0;
    std::int64_t Sightings = 0;

    bool operator==(const TRecovered&) const = default;
};

// Copies into the new store, in one transaction, every row of the damaged store's tables that can
// still be read, stepping past damaged pages; the damaged file is read as it lies, never changed.
// The outbox and the MQTT brokers' places are left behind, so both start over. Raises only the new
// store's errors.
TRecovered RecoverStore(sqlite::TDatabase& fresh, const std::filesystem::path& damaged);

}  // namespace brellion
