/*
 * Reads the central store's sightings and IPv6 addresses as one ordered list and calls back with
 * one export row for each pair. The names heard for devices are loaded first into a map by site,
 * and the loop joins them to the pairs in memory. Both reads share one snapshot, so a sync that
 * commits between them cannot make them disagree.
 */
#include "centralexport.h"

#include "centralstore.h"
#include "datetime.h"
#include "macaddress.h"

namespace brellion {

void ForEachCentralExportRow(pg::TConnection& connection, const std::optional<std::string>& site,
                             const TMakerLookup& maker, const std::function<void(const TExportRow&)>& row)
{
    if (!CentralReadable(connection))
        return;
    pg::TTransaction transaction(connection);
    // PostgreSQL accepts this only before the transaction's first query.
    connection.Execute("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY");
    const std::map<std::string, TAutoNames> autoNames = CentralAutoNames(connection, site);
    // The left join keeps a pair whose device has no row of its own, with an empty name and known
    // false.
    const pg::TResult pairs = connection.Query(
        "SELECT p.site, p.mac, COALESCE(d.name, ''), COALESCE(d.known, false), p.ip, p.first_seen, p.last_seen, "
        "       p.family "
        "FROM (SELECT site, mac, ip, first_seen, last_seen, 4 AS family FROM sightings "
        "      UNION ALL SELECT site, mac, ip, first_seen, last_seen, 6 FROM addresses6) p "
        "LEFT JOIN devices d ON d.site = p.site AND d.mac = p.mac "
        "WHERE $1::text IS NULL OR p.site = $1 ORDER BY p.site, p.family, p.mac, p.first_seen, p.ip",
        {site});
    std::string lastMAC;
    std::string lastSite;
    std::string deviceMaker;
    // Views into autoNames, which therefore must stay unchanged until the last row is handed on.
    std::string_view autoName;
    std::string_view autoNameSource;
    for (int i = 0; i < pairs.Rows(); ++i) {
        const std::string siteName = pairs.Text(i, 0);
        const std::string mac = pairs.Text(i, 1);
        // The maker and the heard name are the same on each of a device's rows.
        if (mac != lastMAC || siteName != lastSite) {
            // Within a site the IPv4 rows come before the IPv6 ones, so a device with both can be
            // looked up twice.
            lastMAC = mac;
            lastSite = siteName;
            deviceMaker = maker ? maker(mac) : std::string();
            autoName = autoNameSource = {};
            const auto names = autoNames.find(siteName);
            if (const std::optional<std::uint64_t> bits = ParseMAC(mac); bits && names != autoNames.end())
                if (const THeardName* best = names->second.Best(*bits); best != nullptr) {
                    autoName = best->Name;
                    autoNameSource = NameSourceText(best->Source);
                }
        }
        const std::string name = pairs.Text(i, 2);
        const std::string ip = pairs.Text(i, 4);
        row({mac, deviceMaker, name, pairs.Text(i, 3) == "t", ip, FromUnixTime(pairs.Integer(i, 5)),
             pairs.Integer(i, 6), static_cast<int>(pairs.Integer(i, 7)), autoName, autoNameSource, siteName});
    }
}

}  // namespace brellion
