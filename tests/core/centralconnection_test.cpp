#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>

#include "postgres.h"
#include "postgrescluster.h"
#include "testsupport.h"

namespace brellion {
namespace {

const std::string Password = "S3cret-from-pgpass";

// What a stranger at the store's address does: refuses TLS, asks for the password in clear (code 3)
// or as MD5 (code 5), and keeps whatever comes back. Listens on 127.0.0.1 and on a socket in its
// folder under the same port.
class TFakeServer final {
public:
    explicit TFakeServer(int authentication)
    {
        tcp_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(tcp_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(tcp_, 4) != 0 ||
            ::getsockname(tcp_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
        local_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un path{};
        path.sun_family = AF_UNIX;
        const std::string name = (folder_ / (".s.PGSQL." + std::to_string(port_))).string();
        std::strncpy(path.sun_path, name.c_str(), sizeof path.sun_path - 1);
        if (::bind(local_, reinterpret_cast<sockaddr*>(&path), sizeof path) != 0 || ::listen(local_, 4) != 0)
            throw std::runtime_error("cannot listen on a socket");
        thread_ = std::thread([this, authentication] { Serve(authentication); });
    }
    ~TFakeServer()
    {
        if (thread_.joinable())
            thread_.join();
        ::close(tcp_);
        ::close(local_);
    }
    TFakeServer(const TFakeServer&) = delete;
    TFakeServer& operator=(const TFakeServer&) = delete;

    int Port() const { return port_; }
    const std::filesystem::path& Folder() const { return folder_.Path(); }
    // What the client sent after its startup message, once it is gone.
    std::string Answer()
    {
        thread_.join();
        return answer_;
    }

private:
    // Every client's first message is its length, then a code: TLS's or GSSAPI's request, or the startup.
    void Serve(int authentication)
    {
        pollfd listening[2] = {{tcp_, POLLIN, 0}, {local_, POLLIN, 0}};
        if (::poll(listening, 2, 10000) <= 0)
            return;
        const int client =
            ::accept4((listening[0].revents & POLLIN) != 0 ? tcp_ : local_, nullptr, nullptr, SOCK_CLOEXEC);
        while (true) {
            std::string head = Read(client, 8);
            if (head.size() < 8)
                break;
            const std::uint32_t length = ntohl(Word(head, 0));
            const std::uint32_t code = ntohl(Word(head, 4));
            Read(client, length - 8);
            if (code == 80877103 || code == 80877104) {
                ::send(client, "N", 1, MSG_NOSIGNAL);
                continue;
            }
            std::string request = {
                'R', 0, 0, 0, authentication == 5 ? '\14' : '\10', 0, 0, 0, static_cast<char>(authentication)};
            if (authentication == 5)
                request += "salt";
            ::send(client, request.data(), request.size(), MSG_NOSIGNAL);
            for (std::string more; !(more = Read(client, 1)).empty();)
                answer_ += more;
            break;
        }
        ::close(client);
    }

    static std::uint32_t Word(const std::string& bytes, std::size_t at)
    {
        std::uint32_t word = 0;
        std::memcpy(&word, bytes.data() + at, 4);
        return word;
    }

    // Up to count bytes, fewer once the client is gone or silent for 5 s.
    static std::string Read(int client, std::size_t count)
    {
        std::string bytes;
        while (bytes.size() < count) {
            pollfd waiting{client, POLLIN, 0};
            char buffer[256];
            if (::poll(&waiting, 1, 5000) <= 0)
                break;
            const ssize_t got = ::recv(client, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
            if (got <= 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return bytes;
    }

    TTempFolder folder_;
    int tcp_ = -1;
    int local_ = -1;
    int port_ = 0;
    std::string answer_;
    std::thread thread_;
};

struct TStrangerCase {
    std::string Name;
    // The connection string after host and port.
    std::string ConnInfo;
    bool Socket = false;
    int Authentication = 3;
    // The password in PGPASSWORD rather than in the password file.
    bool Environment = false;
    std::string Error;

    friend void PrintTo(const TStrangerCase& c, std::ostream* out) { *out << c.Name; }
};

class StrangerTest : public testing::TestWithParam<TStrangerCase> {};

TEST_P(StrangerTest, AServerWithoutTLSGetsNoPassword)
{
    const TStrangerCase& test = GetParam();
    TTempFolder home;
    WriteFile(home / "pgpass", "*:*:*:*:" + Password + "\n");
    std::filesystem::permissions(home / "pgpass", std::filesystem::perms::owner_read);
    ::setenv("PGPASSFILE", (home / "pgpass").c_str(), 1);
    if (test.Environment)
        ::setenv("PGPASSWORD", Password.c_str(), 1);
    TFakeServer server(test.Authentication);
    const std::string host = test.Socket ? server.Folder().string() : "127.0.0.1";
    const std::string conninfo = "host=" + host + " port=" + std::to_string(server.Port()) + " " + test.ConnInfo;
    try {
        pg::TConnection connection(conninfo);
        ADD_FAILURE() << "connected to a stranger";
    } catch (const THistoryError& error) {
        EXPECT_NE(std::string(error.what()).find(test.Error), std::string::npos) << error.what();
    }
    ::unsetenv("PGPASSWORD");
    ::unsetenv("PGPASSFILE");
    const std::string answer = server.Answer();
    EXPECT_EQ(answer.find(Password), std::string::npos) << "the stranger got the password";
    EXPECT_TRUE(answer.empty() || answer.front() != 'p') << "the stranger got a password message";
}

const std::string Refused = "the server asks for a password, which is never sent without TLS";

INSTANTIATE_TEST_SUITE_P(
    Central, StrangerTest,
    testing::ValuesIn(std::vector<TStrangerCase>{
        {"TLSRequiredByDefault", "dbname=central user=brellion", false, 3, false,
         "server does not support SSL, but SSL was required"},
        {"PreferredTLSRefused", "dbname=central user=brellion sslmode=prefer", false, 3, false, Refused},
        {"TLSLoweredToDisable", "dbname=central user=brellion sslmode=disable", false, 3, false, Refused},
        {"MD5WithoutTLS", "dbname=central user=brellion sslmode=disable", false, 5, false, Refused},
        {"Socket", "dbname=central user=brellion", true, 3, false, Refused},
        {"PasswordFromTheEnvironment", "dbname=central user=brellion sslmode=disable", false, 3, true,
         "a password from PGPASSWORD or a service file is never sent without TLS"},
    }),
    [](const testing::TestParamInfo<TStrangerCase>& info) { return info.param.Name; });

struct TWarningCase {
    std::string Name;
    std::string ConnInfo;
    std::string Warning;

    friend void PrintTo(const TWarningCase& c, std::ostream* out) { *out << c.Name; }
};

class TLSWarningTest : public testing::TestWithParam<TWarningCase> {};

TEST_P(TLSWarningTest, OnlyALoweredCheckOfAnotherMachineIsTold)
{
    EXPECT_EQ(pg::TLSWarning(GetParam().ConnInfo), GetParam().Warning);
}

const std::string Unchecked =
    " does not check the server's certificate: whoever answers at the host's address gets what is sent";

INSTANTIATE_TEST_SUITE_P(
    Central, TLSWarningTest,
    testing::ValuesIn(std::vector<TWarningCase>{
        {"Default", "host=db.example dbname=brellion", ""},
        {"DisabledOnASocket", "host=/run/postgresql sslmode=disable", ""},
        {"DisabledOnLoopback", "postgresql://127.0.0.1/brellion?sslmode=disable", ""},
        {"DisabledOnLocalhost", "host=localhost sslmode=disable", ""},
        {"DisabledOnIPv6Loopback", "host=::1 sslmode=disable", ""},
        {"DisabledElsewhere", "host=198.51.100.2 sslmode=disable",
         "sslmode=disable" + Unchecked + ", without TLS if it refuses TLS"},
        {"PreferredElsewhere", "postgresql://db.example/brellion?sslmode=prefer",
         "sslmode=prefer" + Unchecked + ", without TLS if it refuses TLS"},
        {"RequiredElsewhere", "host=db.example sslmode=require", "sslmode=require" + Unchecked},
        {"LoopbackAddressForARemoteName", "host=db.example hostaddr=127.0.0.1 sslmode=require", ""},
        {"OneHostOfSeveralElsewhere", "host=localhost,db.example sslmode=require", "sslmode=require" + Unchecked},
        {"AuthorityOnly", "host=db.example sslmode=verify-ca",
         "sslmode=verify-ca checks who signed the server's certificate, not that it names the host"},
    }),
    [](const testing::TestParamInfo<TWarningCase>& info) { return info.param.Name; });

struct TTimeoutCase {
    std::string Name;
    // Added to the connection string.
    std::string ConnInfo;
    std::string Timeout;
    std::string SearchPath;

    friend void PrintTo(const TTimeoutCase& c, std::ostream* out) { *out << c.Name; }
};

// A cluster on a socket for the tests that need only a server.
TPostgresCluster& Cluster()
{
    static TPostgresCluster cluster;
    return cluster;
}

class StatementTimeoutTest : public testing::TestWithParam<TTimeoutCase> {};

TEST_P(StatementTimeoutTest, TheStringsOwnOptionsAreKept)
{
    pg::TConnection connection(Cluster().ConnInfo() + " " + GetParam().ConnInfo);
    EXPECT_EQ(connection.Query("SHOW statement_timeout").Text(0, 0), GetParam().Timeout);
    EXPECT_EQ(connection.Query("SHOW search_path").Text(0, 0), GetParam().SearchPath);
}

INSTANTIATE_TEST_SUITE_P(Central, StatementTimeoutTest,
                         testing::ValuesIn(std::vector<TTimeoutCase>{
                             {"Default", "", "10s", "\"$user\", public"},
                             {"OtherOptions", "options='-c search_path=public'", "10s", "public"},
                             {"OwnTimeout", "options='-c statement_timeout=1s -c search_path=public'", "1s", "public"},
                         }),
                         [](const testing::TestParamInfo<TTimeoutCase>& info) { return info.param.Name; });

TEST(StatementTimeoutTest, TheServerCancelsALongStatementBeforeTheConnectionGivesUp)
{
    pg::TConnection connection(Cluster().ConnInfo() + " options='-c statement_timeout=1s'");
    ExpectHistoryError([&] { connection.Execute("SELECT pg_sleep(2.5)"); }, std::errc::io_error,
                       "The central store failed a statement: ERROR:  canceling statement due to statement timeout");
    EXPECT_EQ(connection.Query("SELECT 1").Text(0, 0), "1") << "the connection was given up";
}

void Shell(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error(command + " failed");
}

// A server whose certificate, for localhost, an authority of the test's own signed; it takes the
// password over TLS only.
class ServerCertificateTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        certificates_ = new TTempFolder;
        const std::filesystem::path& folder = certificates_->Path();
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                                 std::filesystem::perms::others_exec);
        const std::string cd = "cd '" + folder.string() + "' && ";
        const std::string key = "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
        Shell(cd + key + "-x509 -days 2 -subj /CN=Test-Authority -keyout ca.key -out ca.crt 2>/dev/null");
        Shell(cd + key + "-x509 -days 2 -subj /CN=Other-Authority -keyout other.key -out other.crt 2>/dev/null");
        Shell(cd + key + "-subj /CN=localhost -keyout server.key -out server.csr 2>/dev/null");
        WriteFile(folder / "names", "subjectAltName=DNS:localhost\n");
        Shell(cd +
              "openssl x509 -req -days 2 -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial "
              "-extfile names -out server.crt 2>/dev/null");
        if (::chown((folder / "server.key").c_str(), TPostgresCluster::ServerUid(), TPostgresCluster::ServerGid()) != 0)
            throw std::runtime_error("cannot hand the key to the server");
        std::filesystem::permissions(folder / "server.crt", std::filesystem::perms::owner_read |
                                                                std::filesystem::perms::group_read |
                                                                std::filesystem::perms::others_read);
        cluster_ = new TPostgresCluster({"-c", "listen_addresses=127.0.0.1", "-c", "ssl=on", "-c",
                                         "ssl_cert_file=" + (folder / "server.crt").string(), "-c",
                                         "ssl_key_file=" + (folder / "server.key").string()});
        pg::TConnection(cluster_->ConnInfo()).Execute(("ALTER ROLE brellion PASSWORD '" + Password + "'").c_str());
        WriteFile(cluster_->DataFolder() / "pg_hba.conf",
                  "local all all trust\nhostssl all all 127.0.0.1/32 password\n");
        pg::TConnection(cluster_->ConnInfo()).Execute("SELECT pg_reload_conf()");
        WriteFile(folder / "pgpass", "*:*:*:*:" + Password + "\n");
        std::filesystem::permissions(folder / "pgpass", std::filesystem::perms::owner_read);
    }
    static void TearDownTestSuite()
    {
        delete cluster_;
        delete certificates_;
    }

    static std::string Server()
    {
        return "port=" + cluster_->Port() +
               " dbname=central user=brellion passfile=" + (certificates_->Path() / "pgpass").string();
    }
    static std::string File(const char* name) { return (certificates_->Path() / name).string(); }

    static inline TTempFolder* certificates_ = nullptr;
    static inline TPostgresCluster* cluster_ = nullptr;
};

struct TCertificateCase {
    std::string Name;
    // The connection string before the port, with {} for the folder of the certificates.
    std::string ConnInfo;
    // Part of the error, empty when it connects.
    std::string Error;

    friend void PrintTo(const TCertificateCase& c, std::ostream* out) { *out << c.Name; }
};

class CertificateTest : public ServerCertificateTest, public testing::WithParamInterface<TCertificateCase> {};

TEST_P(CertificateTest, OnlyATrustedServerOfTheRightNameGetsThePassword)
{
    std::string conninfo = GetParam().ConnInfo;
    if (const std::size_t at = conninfo.find("{}"); at != std::string::npos)
        conninfo.replace(at, 2, certificates_->Path().string());
    conninfo += " " + Server();
    try {
        pg::TConnection connection(conninfo);
        EXPECT_EQ(GetParam().Error, "") << "connected";
        EXPECT_EQ(connection.Query("SELECT ssl::text FROM pg_stat_ssl WHERE pid = pg_backend_pid()").Text(0, 0),
                  "true");
    } catch (const THistoryError& error) {
        EXPECT_NE(GetParam().Error, "") << error.what();
        EXPECT_NE(std::string(error.what()).find(GetParam().Error), std::string::npos) << error.what();
    }
}

const std::string Untrusted =
    "certificate verify failed; the server's certificate is signed by no authority "
    "trusted here: the system's, or the one sslrootcert names in central/url";

INSTANTIATE_TEST_SUITE_P(
    Central, CertificateTest,
    testing::ValuesIn(std::vector<TCertificateCase>{
        {"TrustedAuthority", "host=localhost hostaddr=127.0.0.1 sslrootcert={}/ca.crt", ""},
        {"SystemAuthorities", "host=localhost hostaddr=127.0.0.1", Untrusted},
        {"OtherAuthority", "host=localhost hostaddr=127.0.0.1 sslrootcert={}/other.crt", Untrusted},
        {"OtherName", "host=127.0.0.1 sslrootcert={}/ca.crt", "does not match host name \"127.0.0.1\""},
        {"NameLeftUncheckedOnLoopback", "host=127.0.0.1 sslmode=verify-ca sslrootcert={}/ca.crt", ""},
    }),
    [](const testing::TestParamInfo<TCertificateCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace brellion
