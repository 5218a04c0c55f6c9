#pragma once

#include <string>
#include <vector>

namespace brellion::pg {

// The connection string the settings give, checked: it must not carry a password, which belongs in
// ~/.pgpass or PGPASSFILE. Raises a THistoryError (EINVAL) that never repeats the string.
void CheckConnectionString(const std::string& conninfo);

// What to show of a connection string: the host, port and database, nothing else.
std::string DescribeConnection(const std::string& conninfo);

// What libpq is given for a connection string: TLS with the server's certificate checked against the
// system's authorities and its name (sslmode=verify-full), timeouts and keepalives, each unless the
// string sets its own; and, where TLS is not certain, no way to send a password in clear or as MD5.
struct TConnectParameters {
    // In order, later ones winning.
    std::vector<std::string> Keywords;
    std::vector<std::string> Values;
    // Whether libpq was kept from every password, as it has no way to refuse only the weak ones.
    bool Withheld = false;
};
TConnectParameters ConnectParameters(const std::string& conninfo);

// Whether libpq's resolved options of a connection guarantee TLS: sslmode of require or stronger and
// no host on a socket, where libpq never uses it.
bool CertainTLS(const std::string& sslmode, const std::string& hosts, const std::string& hostaddrs);

// What the string gives up of the server's check when its host is not this machine; empty otherwise.
std::string TLSWarning(const std::string& conninfo);

}  // namespace brellion::pg
