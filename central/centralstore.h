#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "autonames.h"
#include "devicelisting.h"
#include "outbox.h"
#include "postgres.h"

namespace brellion {

// The central store's schema version, in its table brellion_schema.
inline constexpr int CentralSchemaVersion = 5;

// Brings the central store's schema up to version (the current one unless told), under a lock so
// that sites starting together migrate it once. A store of a newer schema raises a THistoryError
// (ENOTSUP) and is left as it was.
void MigrateCentral(pg::TConnection& connection, int version = CentralSchemaVersion);

// The version brellion_schema holds; 0 for a store without one.
int CentralVersion(pg::TConnection& connection);

// The central PostgreSQL store as one site writes to it: every write is an upsert by the row's key,
// so a batch sent twice changes nothing the second time.
class TCentralStore final {
public:
    // Connects and brings the schema up to date; raises the connection's or the schema's error.
    // Once stop is asked, whatever waits on the database gives up with an error.
    TCentralStore(const std::string& conninfo, std::string site, std::stop_token stop = {});

    // Sends the batch in one transaction; a batch of everything also drops the site's IPv6
    // addresses and links that the store no longer holds.
    void Send(const TCentralBatch& batch);

    pg::TConnection& Connection() { return connection_; }

private:
    pg::TConnection connection_;
    std::string site_;
};

// Whether the central store has a schema to read: false without one; a THistoryError (ENOTSUP) for
// one of another version.
bool CentralReadable(pg::TConnection& connection);

// The names devices gave themselves, by site, of the site or of every site without one.
std::map<std::string, TAutoNames> CentralAutoNames(pg::TConnection& connection, const std::optional<std::string>& site);

// The devices the central store holds of the site, or of every site without one, by site and MAC,
// as `brellion --devices` lists them; only reads. maker may be empty. A store without the schema
// reads as empty; one of another schema raises a THistoryError (ENOTSUP).
std::vector<TDeviceListingRow> CentralDevices(pg::TConnection& connection, const std::optional<std::string>& site,
                                              const std::function<std::string(std::string_view)>& maker);

// The names of the sites that sent to the central store, in order; none from a store without the schema.
std::vector<std::string> CentralSites(pg::TConnection& connection);

}  // namespace brellion
