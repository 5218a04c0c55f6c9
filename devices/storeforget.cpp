// Forgetting a device: its rows go, and a note of when stays.
#include "devicestore.h"
#include "storeparts.h"

namespace brellion {

using storeparts::Bits;

void TDeviceStore::Forget(std::uint64_t mac, TUnixTime at)
{
    CheckWritable();
    storeparts::TDurable durable(*db_);
    sqlite::TTransaction transaction(*db_);
    for (const char* table : {"devices", "sightings", "presence", "events", "addresses6", "auto_names"})
        sqlite::TStatement(*db_, std::string("DELETE FROM ") + table + " WHERE mac = ?").Run(Bits(mac));
    sqlite::TStatement(*db_, "DELETE FROM links WHERE mac = ?1 OR same_as = ?1").Run(Bits(mac));
    sqlite::TStatement(*db_,
                       "INSERT INTO forgotten (mac, at) VALUES (?, ?) ON CONFLICT (mac) DO UPDATE SET at = excluded.at")
        .Run(Bits(mac), at);
    transaction.Commit();
}

std::vector<std::pair<std::uint64_t, TUnixTime>> TDeviceStore::Forgotten() const
{
    std::vector<std::pair<std::uint64_t, TUnixTime>> forgotten;
    // A store from before devices were forgotten, read as it is, has no such table.
    if (!Readable() || !HasTable("forgotten"))
        return forgotten;
    sqlite::TStatement select(*db_, "SELECT mac, at FROM forgotten ORDER BY mac");
    while (select.Step())
        forgotten.emplace_back(static_cast<std::uint64_t>(select.Integer(0)), select.Integer(1));
    return forgotten;
}

}  // namespace brellion
