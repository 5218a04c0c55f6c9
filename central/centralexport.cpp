#include "centralexport.h"

#include "centralrows.h"
#include "centralstore.h"

namespace brellion {

void ForEachCentralExportRow(pg::TConnection& connection, const std::optional<std::string>& site,
                             const TMakerLookup& maker, const std::function<void(const TExportRow&)>& row)
{
    if (!CentralReadable(connection))
        return;
    pg::TTransaction transaction(connection);
    connection.Execute("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY");
    const std::map<std::string, TAutoNames> autoNames = CentralAutoNames(connection, site);
    const std::string sql =
        "SELECT " + CutColumn("p.site") + ", " + CutColumn("p.mac") + ", COALESCE(" + CutColumn("d.name") +
        ", ''), COALESCE(d.known, false), " + CutColumn("p.ip") +
        ", p.first_seen, p.last_seen, p.family, COALESCE(d.kind, 0), COALESCE(" + CutColumn("d.recognised_kind") +
        ", 'unknown'), COALESCE(" + CutColumn("d.system") + ", ''), COALESCE(" + CutColumn("d.model") +
        ", ''), COALESCE(d.kind_confidence, 0) "
        "FROM (SELECT site, mac, ip, first_seen, last_seen, 4 AS family FROM sightings "
        "      UNION ALL SELECT site, mac, ip, first_seen, last_seen, 6 FROM addresses6) p "
        "LEFT JOIN devices d ON d.site = p.site AND d.mac = p.mac "
        "WHERE $1::text IS NULL OR p.site = $1 ORDER BY p.site, p.family, p.mac, p.first_seen, p.ip" +
        RowBound();
    // The result goes as soon as it is read.
    const TTextRows pairs = TextRows(connection.Query(sql.c_str(), {site}));
    ReadCentralExportRows(pairs, autoNames, maker, row);
}

}  // namespace brellion
