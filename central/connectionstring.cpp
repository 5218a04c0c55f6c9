#include "connectionstring.h"

#include <arpa/inet.h>
#include <cstring>
#include <libpq-fe.h>
#include <map>
#include <memory>
#include <strings.h>

#include "historyerror.h"

namespace brellion::pg {
namespace {

// The system's authorities, as libpq before 16 takes only a file of them.
const char* const SystemAuthorities = "/etc/ssl/certs/ca-certificates.crt";
const char* const DefaultSSLMode = "verify-full";
// A server silent for longer while a statement runs is taken for gone.
const char* const StatementTimeout = "-c statement_timeout=10s";
// A path that can never exist, as /dev/null is no folder: libpq then reads no password file.
const char* const NoPasswordFile = "/dev/null/none";

struct TOptionsFree {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

using TOptions = std::map<std::string, std::string>;

TOptions Parse(const std::string& conninfo)
{
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, TOptionsFree> options(PQconninfoParse(conninfo.c_str(), &error));
    if (!options) {
        // libpq's message names the fault, not the value.
        std::string text = error != nullptr ? error : "out of memory";
        PQfreemem(error);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        throw THistoryError(std::make_error_code(std::errc::invalid_argument),
                            "The central store's connection string is invalid: " + text);
    }
    TOptions result;
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option)
        if (option->val != nullptr && *option->val != '\0')
            result[option->keyword] = option->val;
    return result;
}

// The string's options, with the environment's where it gives none.
TOptions Resolved(const std::string& conninfo)
{
    TOptions options = Parse(conninfo);
    const std::unique_ptr<PQconninfoOption, TOptionsFree> defaults(PQconndefaults());
    for (const PQconninfoOption* option = defaults.get(); option != nullptr && option->keyword != nullptr; ++option)
        if (option->val != nullptr && *option->val != '\0' && std::strcmp(option->keyword, "sslmode") != 0)
            options.emplace(option->keyword, option->val);
    options.emplace("sslmode", DefaultSSLMode);
    return options;
}

std::string Value(const TOptions& options, const char* keyword)
{
    const auto found = options.find(keyword);
    return found != options.end() ? found->second : std::string();
}

std::vector<std::string> Split(const std::string& list)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        items.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos)
            return items;
        start = comma + 1;
    }
}

enum class EPlace { Socket, Loopback, Elsewhere };

// Where each host of the lists is, as libpq reads them: an address before a name, no host a socket.
std::vector<EPlace> Places(const std::string& hosts, const std::string& hostaddrs)
{
    const std::vector<std::string> names = Split(hosts);
    const std::vector<std::string> addresses = Split(hostaddrs);
    std::vector<EPlace> places;
    for (std::size_t i = 0; i < std::max(names.size(), addresses.size()); ++i) {
        const std::string name = i < names.size() ? names[i] : "";
        const std::string address = i < addresses.size() ? addresses[i] : "";
        const std::string& host = address.empty() ? name : address;
        in_addr v4{};
        in6_addr v6{};
        if (host.empty() || (address.empty() && (host.front() == '/' || host.front() == '@')))
            places.push_back(EPlace::Socket);
        else if (::strcasecmp(host.c_str(), "localhost") == 0 ||
                 (::inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127) ||
                 (::inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6)))
            places.push_back(EPlace::Loopback);
        else
            places.push_back(EPlace::Elsewhere);
    }
    return places;
}

bool Checked(const std::string& sslmode)
{
    return sslmode == "require" || sslmode == "verify-ca" || sslmode == "verify-full";
}

}  // namespace

void CheckConnectionString(const std::string& conninfo)
{
    if (!Value(Parse(conninfo), "password").empty())
        throw THistoryError(std::make_error_code(std::errc::invalid_argument),
                            "The central store's connection string carries a password; keep it in ~/.pgpass "
                            "or the file PGPASSFILE names instead");
}

std::string DescribeConnection(const std::string& conninfo)
{
    const TOptions options = Parse(conninfo);
    const std::string host = Value(options, "host");
    const std::string port = Value(options, "port");
    const std::string dbname = Value(options, "dbname");
    std::string text = "database " + (dbname.empty() ? std::string("(default)") : dbname);
    if (!host.empty())
        text += " on " + host;
    if (!port.empty())
        text += " port " + port;
    return text;
}

bool CertainTLS(const std::string& sslmode, const std::string& hosts, const std::string& hostaddrs)
{
    for (const EPlace place : Places(hosts, hostaddrs))
        if (place == EPlace::Socket)
            return false;
    return Checked(sslmode);
}

TConnectParameters ConnectParameters(const std::string& conninfo)
{
    const TOptions options = Resolved(conninfo);
    // Before the string, which wins over them.
    TConnectParameters parameters{
        {"sslmode", "sslrootcert", "connect_timeout", "keepalives_idle", "keepalives_interval", "keepalives_count",
         "tcp_user_timeout", "application_name", "dbname"},
        {DefaultSSLMode, SystemAuthorities, "5", "5", "2", "3", "12000", "brellion", conninfo}};
    const auto add = [&](const char* keyword, std::string value) {
        parameters.Keywords.emplace_back(keyword);
        parameters.Values.push_back(std::move(value));
    };
    // The string's own options, which would replace the timeout rather than add to it.
    const std::string own = Value(options, "options");
    if (own.find("statement_timeout") == std::string::npos)
        add("options", own.empty() ? StatementTimeout : own + " " + StatementTimeout);
    if (CertainTLS(Value(options, "sslmode"), Value(options, "host"), Value(options, "hostaddr")))
        return parameters;
    if (PQlibVersion() >= 160000) {
        add("require_auth", "!password,!md5");
        return parameters;
    }
    add("passfile", NoPasswordFile);
    parameters.Withheld = true;
    return parameters;
}

std::string TLSWarning(const std::string& conninfo)
{
    const TOptions options = Resolved(conninfo);
    const std::string sslmode = Value(options, "sslmode");
    if (sslmode == DefaultSSLMode)
        return {};
    for (const EPlace place : Places(Value(options, "host"), Value(options, "hostaddr")))
        if (place == EPlace::Elsewhere) {
            if (sslmode == "verify-ca")
                return "sslmode=verify-ca checks who signed the server's certificate, not that it names the host";
            const std::string text = "sslmode=" + sslmode +
                                     " does not check the server's certificate: whoever "
                                     "answers at the host's address gets what is sent";
            return Checked(sslmode) ? text : text + ", without TLS if it refuses TLS";
        }
    return {};
}

}  // namespace brellion::pg
