#include "webhandler.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

#include "testsupport.h"
#include "webapi.h"
#include "weblisten.h"
#include "webmetrics.h"

namespace brellion {
namespace {

constexpr std::int64_t Start = 1'700'000'000;

// A handler over a users file of one person and one token, with a clock the test moves.
class WebHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = std::filesystem::temp_directory_path() / ("webhandler-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        users_ = folder_ / "web-users";
        SetWebPassword(users_, "alice", "secret");
        token_ = NewWebToken(users_, "script");
        auto snapshot = std::make_shared<TWebSnapshot>();
        TWebDevice& device = snapshot->Devices.emplace_back();
        device.Bits = 0x02005e000001;
        device.Row.MAC = "02-00-5e-00-00-01";
        snapshot->ByMAC[device.Bits] = 0;
        snapshot_ = snapshot;
        handler_ = std::make_unique<TWebHandler>(Options());
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    TWebHandlerOptions Options()
    {
        TWebHandlerOptions options;
        options.UsersFile = users_;
        options.StoreFile = folder_ / "devices.sqlite";
        options.SessionSeconds = 600;
        options.Snapshot = [this] { return snapshot_; };
        options.Edit = [this](const TWebEdit& edit) {
            edits_.push_back(edit);
            return std::string();
        };
        options.Clock = [this] { return now_; };
        return options;
    }

    TWebResponse Ask(const std::string& method, const std::string& path,
                     std::map<std::string, std::string> headers = {}, std::string body = {},
                     std::map<std::string, std::string> cookies = {})
    {
        TWebRequest request;
        request.Method = method;
        request.Path = path;
        request.Headers = std::move(headers);
        request.Cookies = std::move(cookies);
        request.Body = std::move(body);
        request.Peer = "127.0.0.1";
        return handler_->Answer(request);
    }
    // Logs alice in: her cookie's value and CSRF token.
    std::pair<std::string, std::string> LogIn()
    {
        const TWebResponse response = Ask("POST", "/api/v1/login", {{"content-type", "application/json"}},
                                          R"({"name":"alice","password":"secret"})");
        EXPECT_EQ(response.Status, 200) << response.Body;
        std::string cookie;
        for (const auto& [name, value] : response.Headers)
            if (name == "Set-Cookie")
                cookie = value.substr(value.find('=') + 1, value.find(';') - value.find('=') - 1);
        const std::size_t csrf = response.Body.find("\"csrf\": \"") + 9;
        return {cookie, response.Body.substr(csrf, response.Body.find('"', csrf) - csrf)};
    }

    std::filesystem::path folder_;
    std::filesystem::path users_;
    std::string token_;
    TWebSnapshotPtr snapshot_;
    std::vector<TWebEdit> edits_;
    std::int64_t now_ = Start;
    std::unique_ptr<TWebHandler> handler_;
};

TEST_F(WebHandlerTest, LoginExpiresAfterItsLifetime)
{
    const auto [cookie, csrf] = LogIn();
    now_ += 599;
    EXPECT_EQ(Ask("GET", "/api/v1/devices", {}, {}, {{"brellion_session", cookie}}).Status, 200);
    now_ += 1;
    EXPECT_EQ(Ask("GET", "/api/v1/devices", {}, {}, {{"brellion_session", cookie}}).Status, 401);
}

TEST_F(WebHandlerTest, ChangesNeedTheSessionsCSRFTokenButNotWithAToken)
{
    const auto [cookie, csrf] = LogIn();
    const std::map<std::string, std::string> cookies{{"brellion_session", cookie}};
    const std::string path = "/api/v1/devices/02-00-5e-00-00-01";
    const std::string body = R"({"name":"printer","away_minutes":null})";
    EXPECT_EQ(Ask("PATCH", path, {{"content-type", "application/json"}}, body, cookies).Status, 403);
    EXPECT_EQ(
        Ask("PATCH", path, {{"content-type", "application/json"}, {"x-csrf-token", csrf + "0"}}, body, cookies).Status,
        403);
    EXPECT_TRUE(edits_.empty());
    EXPECT_EQ(Ask("PATCH", path, {{"content-type", "application/json"}, {"x-csrf-token", csrf}}, body, cookies).Status,
              200);
    EXPECT_EQ(Ask("PATCH", path, {{"content-type", "application/json"}, {"authorization", "Bearer " + token_}},
                  R"({"known":true})")
                  .Status,
              200);
    ASSERT_EQ(edits_.size(), 2u);
    EXPECT_EQ(edits_[0].Name, "printer");
    EXPECT_EQ(edits_[0].AwayMinutes, std::optional<std::optional<int>>(std::optional<int>()));
    EXPECT_EQ(edits_[1].Known, true);
    EXPECT_FALSE(edits_[1].Name);
}

// The list and a device's own page each say the device's kind once, as recognised.
TEST_F(WebHandlerTest, EachDeviceTellsItsKindOnce)
{
    auto snapshot = std::make_shared<TWebSnapshot>(*snapshot_);
    snapshot->Devices[0].Row.Kind = "printer";
    snapshot_ = snapshot;
    for (const std::string path : {"/api/v1/devices", "/api/v1/devices/02-00-5e-00-00-01"}) {
        const TWebResponse response = Ask("GET", path, {{"authorization", "Bearer " + token_}});
        ASSERT_EQ(response.Status, 200) << path;
        const std::size_t kind = response.Body.find("\"kind\": ");
        EXPECT_EQ(response.Body.substr(kind, 17), "\"kind\": \"printer\"") << path << response.Body;
        EXPECT_EQ(response.Body.find("\"kind\": ", kind + 1), std::string::npos) << path << response.Body;
    }
}

TEST_F(WebHandlerTest, OpenMetricsOpenTheMetricsAlone)
{
    EXPECT_EQ(Ask("GET", "/metrics").Status, 401);
    TWebHandlerOptions options = Options();
    options.OpenMetrics = true;
    TWebHandler open(std::move(options));
    TWebRequest request;
    request.Method = "GET";
    request.Path = "/metrics";
    EXPECT_EQ(open.Answer(request).Status, 200);
    request.Path = "/api/v1/devices";
    EXPECT_EQ(open.Answer(request).Status, 401);
    request.Path = "/api/v1/events";
    EXPECT_EQ(open.Answer(request).Status, 401);
}

TEST_F(WebHandlerTest, FailedLoginsBarTheAddressForTheWindow)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Ask("POST", "/api/v1/login", {{"content-type", "application/json"}},
                      R"({"name":"alice","password":"guess"})")
                      .Status,
                  401);
    EXPECT_EQ(
        Ask("POST", "/api/v1/login", {{"content-type", "application/json"}}, R"({"name":"alice","password":"secret"})")
            .Status,
        429);
    now_ += 60;
    LogIn();
}

struct TLoginCase {
    const char* Name;
    const char* Type;
    const char* Body;
    int Status;

    friend void PrintTo(const TLoginCase& row, std::ostream* os) { *os << row.Name; }
};

class WebLoginTest : public WebHandlerTest, public ::testing::WithParamInterface<TLoginCase> {};

TEST_P(WebLoginTest, RefusesWithoutASession)
{
    const TWebResponse response = Ask("POST", "/api/v1/login", {{"content-type", GetParam().Type}}, GetParam().Body);
    EXPECT_EQ(response.Status, GetParam().Status) << response.Body;
    EXPECT_TRUE(std::ranges::none_of(response.Headers, [](const auto& h) { return h.first == "Set-Cookie"; }));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebLoginTest,
    ::testing::Values(TLoginCase{"wrongPassword", "application/json", R"({"name":"alice","password":"Secret"})", 401},
                      TLoginCase{"unknownName", "application/json", R"({"name":"bob","password":"secret"})", 401},
                      TLoginCase{"tokenNameAsUser", "application/json", R"({"name":"script","password":"x"})", 401},
                      TLoginCase{"emptyPassword", "application/json", R"({"name":"alice","password":""})", 401},
                      TLoginCase{"notJSONType", "application/x-www-form-urlencoded", "name=alice&password=secret", 415},
                      TLoginCase{"brokenJSON", "application/json", R"({"name":"alice",)", 400},
                      TLoginCase{"passwordNotText", "application/json", R"({"name":"alice","password":1})", 400},
                      TLoginCase{"notAnObject", "application/json", R"(["alice","secret"])", 400}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(WebHandlerTest, AUsersFileOthersMayReadLetsNobodyInAndIsTold)
{
    TWebHandlerOptions options = Options();
    std::vector<std::string> told;
    options.Told = [&told](const std::string& problem) { told.push_back(problem); };
    TWebHandler handler(std::move(options));
    TWebRequest request;
    request.Method = "GET";
    request.Path = "/api/v1/devices";
    request.Headers["authorization"] = "Bearer " + token_;
    EXPECT_EQ(handler.Answer(request).Status, 200);
    // Only the mode changes, not the file's time of writing.
    ::chmod(users_.c_str(), 0640);
    EXPECT_EQ(handler.Answer(request).Status, 401);
    EXPECT_EQ(handler.Answer(request).Status, 401);
    ::chmod(users_.c_str(), 0600);
    EXPECT_EQ(handler.Answer(request).Status, 200);
    EXPECT_EQ(told, (std::vector<std::string>{"The web users file " + users_.string() +
                                                  " may be read by others (mode 0640); it must be mode 0600",
                                              ""}));
    ::chmod(users_.c_str(), 0640);
    ExpectHistoryError([&] { ReadWebUsers(users_); }, std::errc::invalid_argument,
                       "The web users file " + users_.string() +
                           " may be read by others (mode 0640); it must be mode "
                           "0600");
}

TEST(WebUsers, ALineThatIsNotNameAndHashIsRefused)
{
    const auto file = std::filesystem::temp_directory_path() / ("webusers-" + std::to_string(::getpid()));
    std::ofstream(file) << "alice:$argon2id$v=19$x\nbob:plain\n";
    ::chmod(file.c_str(), 0600);
    ExpectHistoryError([&] { ReadWebUsers(file); }, std::errc::invalid_argument,
                       "The web users file " + file.string() + " line 2 is not name:hash");
    std::filesystem::remove(file);
}

struct TLanguageCase {
    const char* Name;
    const char* Accept;
    const char* Language;

    friend void PrintTo(const TLanguageCase& row, std::ostream* os) { *os << row.Name; }
};

class PageLanguageTest : public ::testing::TestWithParam<TLanguageCase> {};

TEST_P(PageLanguageTest, PicksTheBrowsersFirstChoiceOfThoseSpoken)
{
    EXPECT_EQ(PageLanguage(GetParam().Accept), GetParam().Language);
}

INSTANTIATE_TEST_SUITE_P(Cases, PageLanguageTest,
                         ::testing::Values(TLanguageCase{"none", "", "en"},
                                           TLanguageCase{"german", "de-DE,de;q=0.9,en;q=0.8", "de"},
                                           TLanguageCase{"englishFirst", "en-US,de;q=0.5", "en"},
                                           TLanguageCase{"weightsOutOfOrder", "en;q=0.3, de;q=0.7", "de"},
                                           TLanguageCase{"onlyUnspoken", "fr-FR,fr;q=0.9", "en"},
                                           TLanguageCase{"unspokenFirst", "fr,de;q=0.8", "de"}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TListenCase {
    const char* Name;
    const char* Text;
    std::optional<TWebListen> Listen;
    bool Loopback = false;

    friend void PrintTo(const TListenCase& row, std::ostream* os) { *os << row.Name; }
};

class WebListenTest : public ::testing::TestWithParam<TListenCase> {};

TEST_P(WebListenTest, ParsesTheAddressAndPort)
{
    std::string problem;
    EXPECT_EQ(ParseWebListen(GetParam().Text, problem), GetParam().Listen) << problem;
    if (GetParam().Listen)
        EXPECT_EQ(IsLoopback(*GetParam().Listen), GetParam().Loopback);
    else
        EXPECT_FALSE(problem.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebListenTest,
    ::testing::Values(TListenCase{"on", "true", TWebListen{"127.0.0.1", 8180, false}, true},
                      TListenCase{"addressAlone", "198.51.100.7", TWebListen{"198.51.100.7", 8180, false}},
                      TListenCase{"addressAndPort", "0.0.0.0:9000", TWebListen{"0.0.0.0", 9000, false}},
                      TListenCase{"ipv6Loopback", "[::1]:8443", TWebListen{"::1", 8443, true}, true},
                      TListenCase{"ipv6Alone", "2001:db8::5", TWebListen{"2001:db8::5", 8180, true}},
                      TListenCase{"name", "localhost:8180", std::nullopt},
                      TListenCase{"portTooHigh", "127.0.0.1:70000", std::nullopt},
                      TListenCase{"portMissing", "[::1]:", std::nullopt},
                      TListenCase{"unclosed", "[::1:80", std::nullopt}),
    [](const auto& info) { return std::string(info.param.Name); });

// The lines a small snapshot's metrics must hold: states counted, a device's labels escaped, the
// histogram's buckets cumulative.
TEST(WebMetrics, CountsStatesEscapesLabelsAndSumsBuckets)
{
    TWebSnapshot snapshot;
    for (const auto& [mac, name, state] : {std::tuple{"02-00-5e-00-00-01", "say \"hi\"", EPresenceState::Here},
                                           std::tuple{"02-00-5e-00-00-02", "", EPresenceState::Gone}}) {
        TWebDevice& device = snapshot.Devices.emplace_back();
        device.Row.MAC = mac;
        device.Row.Name = name;
        device.Row.State = state;
        device.Row.IPv4 = "198.51.100.7";
    }
    snapshot.Devices[1].Row.AutoName = "heard";
    snapshot.Devices[1].Row.Kind = "printer";
    snapshot.Counters.CheckBuckets = {1, 0, 2, 0, 0, 0, 0, 0, 0};
    snapshot.Counters.Checks = 4;
    snapshot.Counters.Events["new_device"] = 2;
    const std::string metrics = WebMetrics(snapshot);
    for (const char* line :
         {"brellion_devices{state=\"here\"} 1\n", "brellion_devices{state=\"gone\"} 1\n",
          "brellion_devices{state=\"quiet\"} 0\n",
          "brellion_device_up{mac=\"02-00-5e-00-00-01\",ip=\"198.51.100.7\",name=\"say \\\"hi\\\"\","
          "known=\"false\",kind=\"unknown\"} 1\n",
          "brellion_device_up{mac=\"02-00-5e-00-00-02\",ip=\"198.51.100.7\",name=\"heard\",known=\"false\",kind="
          "\"printer\"} 0\n",
          "brellion_check_duration_seconds_bucket{le=\"0.05\"} 1\n",
          "brellion_check_duration_seconds_bucket{le=\"0.1\"} 1\n",
          "brellion_check_duration_seconds_bucket{le=\"0.25\"} 3\n",
          "brellion_check_duration_seconds_bucket{le=\"30\"} 3\n",
          "brellion_check_duration_seconds_bucket{le=\"+Inf\"} 4\n", "brellion_events_total{kind=\"new_device\"} 2\n"})
        EXPECT_NE(metrics.find(line), std::string::npos) << "no line " << line;
}

TEST(WebMetrics, TellEachAlertChannelByItsNumber)
{
    TWebSnapshot snapshot;
    EXPECT_EQ(WebMetrics(snapshot).find("brellion_alert_"), std::string::npos) << "no channel, no family";
    snapshot.Counters.Alerts = {{.Number = 1, .Backlog = 12, .LastSuccess = 1767225600},
                                {.Number = 3, .Backlog = std::nullopt, .LastSuccess = std::nullopt},
                                {.Number = 4, .Backlog = 0, .LastSuccess = std::nullopt}};
    const std::string metrics = WebMetrics(snapshot);
    for (const char* line :
         {"# TYPE brellion_alert_backlog_events gauge\n", "brellion_alert_backlog_events{channel=\"1\"} 12\n",
          "brellion_alert_backlog_events{channel=\"4\"} 0\n",
          "brellion_alert_last_success_seconds{channel=\"1\"} 1767225600\n"})
        EXPECT_NE(metrics.find(line), std::string::npos) << "no line " << line;
    // A channel whose store is not open, or that delivered nothing since the start, has no sample.
    for (const char* absent : {"{channel=\"3\"}", "brellion_alert_last_success_seconds{channel=\"4\"}"})
        EXPECT_EQ(metrics.find(absent), std::string::npos) << absent;
}

struct TLabelCase {
    const char* Name;
    std::string Raw;
    std::string Label;

    friend void PrintTo(const TLabelCase& row, std::ostream* os) { *os << row.Name; }
};

class MetricLabelTest : public ::testing::TestWithParam<TLabelCase> {};

TEST_P(MetricLabelTest, CleansThenEscapes)
{
    EXPECT_EQ(MetricLabel(GetParam().Raw), GetParam().Label);
}

INSTANTIATE_TEST_SUITE_P(Cases, MetricLabelTest,
                         ::testing::Values(TLabelCase{"plain", "printer", "printer"},
                                           TLabelCase{"quoteAndBackslash", R"(a"b\c)", R"(a\"b\\c)"},
                                           TLabelCase{"lineFeedDropped", "a\nb", "ab"},
                                           TLabelCase{"bidiOverrideDropped", "ab\u202Ecd", "abcd"},
                                           TLabelCase{"brokenUTF8Dropped",
                                                      "a\xff"
                                                      "b",
                                                      "ab"},
                                           TLabelCase{"cutToTheNameSize", std::string(400, 'x'),
                                                      std::string(listen::MaxNameSize, 'x')}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TSearchCase {
    const char* Name;
    const char* Text;
    // The devices listed, by the last digit of their address.
    const char* Listed;

    friend void PrintTo(const TSearchCase& row, std::ostream* os) { *os << row.Name; }
};

class DeviceSearchTest : public ::testing::TestWithParam<TSearchCase> {};

// The text is found in any field whatever its case; a text longer than a field, or found nowhere,
// lists nothing.
TEST_P(DeviceSearchTest, FindsTheTextInAnyFieldWhateverItsCase)
{
    TWebSnapshot snapshot;
    for (const char last : {'1', '2'}) {
        TWebDevice& device = snapshot.Devices.emplace_back();
        device.Row.MAC = std::string("02-00-5e-00-00-0") + last;
        device.Row.IPv4 = std::string("198.51.100.") + last;
    }
    snapshot.Devices[0].Row.Name = "Hall Printer";
    snapshot.Devices[0].Row.Maker = "Acme Corp";
    snapshot.Devices[1].Row.AutoName = "kitchen-TV";
    snapshot.Devices[1].Row.IPv6 = {"fe80::1", "2001:db8::7"};
    TDeviceQuery query;
    query.Text = GetParam().Text;
    const std::string page = DevicesPage(snapshot, query);
    std::string listed;
    for (const char last : {'1', '2'})
        if (page.find(std::string("02-00-5e-00-00-0") + last) != std::string::npos)
            listed += last;
    EXPECT_EQ(listed, GetParam().Listed) << page;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceSearchTest,
    ::testing::Values(TSearchCase{"nothing", "", "12"}, TSearchCase{"macUpperCase", "00-02", "2"},
                      TSearchCase{"nameOtherCase", "PRINTER", "1"}, TSearchCase{"maker", "acme", "1"},
                      TSearchCase{"autoName", "Kitchen-tv", "2"}, TSearchCase{"ipv4", "100.1", "1"},
                      TSearchCase{"laterIPv6", "2001:DB8::7", "2"}, TSearchCase{"everyDevice", "5E-00", "12"},
                      TSearchCase{"nowhere", "zebra", ""},
                      TSearchCase{"longerThanAnyField", "02-00-5e-00-00-01-02-00-5e", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace brellion
