#include <string>

#include "centralrows.h"
#include "centralstore.h"

namespace brellion {
namespace {

TTextRows Read(pg::TConnection& connection, const std::string& sql, const pg::TParams& params = {})
{
    return TextRows(connection.Query(sql.c_str(), params));
}

}  // namespace

bool CentralReadable(pg::TConnection& connection)
{
    const int version = CentralVersion(connection);
    if (version == 0)
        return false;
    if (version != CentralSchemaVersion)
        throw THistoryError(std::make_error_code(std::errc::not_supported),
                            "The central store's schema is version " + std::to_string(version) +
                                ", which this Brellion does not read (it reads " +
                                std::to_string(CentralSchemaVersion) + ")");
    return true;
}

std::map<std::string, TAutoNames> CentralAutoNames(pg::TConnection& connection, const std::optional<std::string>& site)
{
    return ReadCentralAutoNames(Read(connection,
                                     "SELECT " + CutColumn("site") + ", " + CutColumn("mac") + ", source, " +
                                         CutColumn("name") +
                                         ", heard_at FROM auto_names WHERE $1::text IS NULL OR site = $1" + RowBound(),
                                     {site}));
}

std::vector<TDeviceListingRow> CentralDevices(pg::TConnection& connection, const std::optional<std::string>& site,
                                              const std::function<std::string(std::string_view)>& maker)
{
    if (!CentralReadable(connection))
        return {};
    // One read-only snapshot for all the queries.
    pg::TTransaction transaction(connection);
    connection.Execute("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY");
    const pg::TParams params{site};
    const TCentralAddresses6 addresses = ReadCentralAddresses6(
        Read(connection,
             "SELECT " + CutColumn("site") + ", " + CutColumn("mac") + ", " + CutColumn("ip") +
                 ", first_seen, last_seen, router FROM addresses6 WHERE $1::text IS NULL OR site = $1 "
                 "ORDER BY site, mac, last_seen DESC, ip" +
                 RowBound(),
             params));
    const std::map<std::string, TAutoNames> autoNames = CentralAutoNames(connection, site);
    const TTextRows found = Read(
        connection,
        "WITH seen AS (SELECT site, mac FROM sightings WHERE $1::text IS NULL OR site = $1 "
        "              UNION SELECT site, mac FROM addresses6 WHERE $1::text IS NULL OR site = $1) "
        "SELECT " +
            CutColumn("seen.site") + ", " + CutColumn("seen.mac") + ", COALESCE(" + CutColumn("d.name") +
            ", ''), COALESCE(d.state, 0), "
            // The newest of the device's IPv4 and IPv6 sightings and its presence, as the site's own listing gives it.
            "       COALESCE(GREATEST("
            "           (SELECT MAX(end_time) FROM presence p WHERE p.site = seen.site AND p.mac = seen.mac), "
            "           (SELECT MAX(last_seen) FROM sightings s WHERE s.site = seen.site AND s.mac = seen.mac), "
            "           (SELECT MAX(last_seen) FROM addresses6 a WHERE a.site = seen.site AND a.mac = seen.mac)), "
            "0), "
            "       (SELECT " +
            CutColumn("ip") +
            " FROM sightings s WHERE s.site = seen.site AND s.mac = seen.mac "
            "        ORDER BY last_seen DESC, ip LIMIT 1), "
            "       (SELECT MIN(first_seen) FROM sightings s WHERE s.site = seen.site AND s.mac = seen.mac), "
            "       (SELECT last_sync FROM sites WHERE sites.site = seen.site), COALESCE(d.kind, 0), "
            "COALESCE(" +
            CutColumn("d.recognised_kind") + ", 'unknown'), COALESCE(" + CutColumn("d.system") + ", ''), COALESCE(" +
            CutColumn("d.model") +
            ", ''), COALESCE(d.kind_confidence, 0) "
            "FROM seen LEFT JOIN devices d ON d.site = seen.site AND d.mac = seen.mac ORDER BY seen.site, seen.mac" +
            RowBound(),
        params);
    return ReadCentralDevices(found, addresses, autoNames, maker);
}

std::vector<std::string> CentralSites(pg::TConnection& connection)
{
    std::vector<std::string> sites;
    if (CentralVersion(connection) == 0)
        return sites;
    const TTextRows found = Read(connection, "SELECT " + CutColumn("site") + " FROM sites ORDER BY site" + RowBound());
    for (std::size_t row = 0; row < found.Rows(); ++row)
        sites.push_back(CentralText(found.Text(row, 0)));
    return sites;
}

}  // namespace brellion
