#include "alerttarget.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "alertpace.h"
#include "alerttext.h"
#include "historyerror.h"
#include "testkit.h"

namespace brellion {
namespace {

struct TURLCase {
    std::string name;
    std::string url;
    TAlertTarget target;
    // Empty when the URL is taken, else a part of the reason told.
    std::string problem = {};

    friend void PrintTo(const TURLCase& row, std::ostream* os) { *os << row.name; }
};

TAlertTarget Target(EAlertService service, bool tls, std::string host, int port, std::string path,
                    std::string user = {})
{
    TAlertTarget target;
    target.Service = service;
    target.TLS = tls;
    target.Host = std::move(host);
    target.Port = port;
    target.Path = std::move(path);
    target.User = std::move(user);
    return target;
}

TAlertTarget Mail(bool tls, int port, std::string user, std::vector<std::string> to, std::string from)
{
    TAlertTarget target = Target(EAlertService::Mail, tls, "mail.example.org", port, "", std::move(user));
    target.To = std::move(to);
    target.From = std::move(from);
    return target;
}

TAlertTarget Fixed(EAlertService service, std::string path, std::string server = {})
{
    TAlertTarget target = Target(service, true, "", 0, std::move(path));
    target.Server = std::move(server);
    return target;
}

class AlertURLTest : public testing::TestWithParam<TURLCase> {};

TEST_P(AlertURLTest, NamesTheChannelOrSaysWhyNot)
{
    const TURLCase& row = GetParam();
    if (row.problem.empty()) {
        EXPECT_EQ(ParseAlertURL(row.url), row.target);
        return;
    }
    try {
        ParseAlertURL(row.url);
        FAIL() << "taken";
    } catch (const THistoryError& error) {
        EXPECT_EQ(error.Code(), std::make_error_code(std::errc::invalid_argument));
        const std::string text = error.what();
        EXPECT_NE(text.find(row.problem), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, AlertURLTest,
    testing::Values(TURLCase{"ntfy", "ntfy://ntfy.example.org/lan",
                             Target(EAlertService::Ntfy, false, "ntfy.example.org", 80, "lan")},
                    TURLCase{"ntfys_user_port", "ntfys://ha@ntfy.example.org:8443/lan-alerts",
                             Target(EAlertService::Ntfy, true, "ntfy.example.org", 8443, "lan-alerts", "ha")},
                    TURLCase{"gotify_path", "gotify://198.51.100.5/gotify/",
                             Target(EAlertService::Gotify, false, "198.51.100.5", 80, "gotify")},
                    TURLCase{"gotifys_ipv6", "gotifys://[2001:db8::5]:8443",
                             Target(EAlertService::Gotify, true, "2001:db8::5", 8443, "")},
                    TURLCase{"mailto", "mailto://ha@mail.example.org?to=a@example.org,b@example.org",
                             Mail(false, 25, "ha", {"a@example.org", "b@example.org"}, "brellion@mail.example.org")},
                    TURLCase{"mailtos_from",
                             "mailtos://ha%40example.org@mail.example.org:2465?to=a@example.org&from=lan@example.org",
                             Mail(true, 2465, "ha@example.org", {"a@example.org"}, "lan@example.org")},
                    TURLCase{"mail_user_is_sender", "mailto://ha%40example.org@mail.example.org?to=a@example.org",
                             Mail(false, 25, "ha@example.org", {"a@example.org"}, "ha@example.org")},
                    TURLCase{"tgram", "tgram://-1001234567", Fixed(EAlertService::Telegram, "-1001234567")},
                    TURLCase{"tgram_server", "tgram://42?server=http://127.0.0.1:8080/",
                             Fixed(EAlertService::Telegram, "42", "http://127.0.0.1:8080")},
                    TURLCase{"matrix", "matrixs://matrix.example.org/!abc:example.org",
                             Target(EAlertService::Matrix, true, "matrix.example.org", 443, "!abc:example.org")},
                    TURLCase{"discord", "discord://112233", Fixed(EAlertService::Discord, "112233")},
                    TURLCase{"slack", "slack://T0001/B0002", Fixed(EAlertService::Slack, "T0001/B0002")},
                    TURLCase{"json", "json://198.51.100.9:8080/hooks/lan",
                             Target(EAlertService::Json, false, "198.51.100.9", 8080, "hooks/lan")},
                    TURLCase{"jsons_encoded_path", "jsons://hooks.example.org/a%20b",
                             Target(EAlertService::Json, true, "hooks.example.org", 443, "a b")},
                    TURLCase{"form", "form://hooks.example.org/post",
                             Target(EAlertService::Form, false, "hooks.example.org", 80, "post")},
                    TURLCase{"unknown_scheme", "pushover://x", {}, "does not begin with ntfy://"},
                    TURLCase{"password_in_url",
                             "ntfy://ha:s3cret@ntfy.example.org/lan",
                             {},
                             "passwords belong in the credentials file"},
                    TURLCase{"no_topic", "ntfy://ntfy.example.org", {}, "names no topic"},
                    TURLCase{"no_host", "json:///hooks", {}, "names no host"},
                    TURLCase{"bad_port", "gotify://host:0/x", {}, "has no valid port"},
                    TURLCase{"no_recipient", "mailto://mail.example.org", {}, "names no recipient"},
                    TURLCase{"no_room", "matrix://matrix.example.org/general", {}, "names no room id"},
                    TURLCase{"no_chat", "tgram://", {}, "names no chat"},
                    TURLCase{"unknown_parameter", "ntfy://h/t?priority=5", {}, "unknown parameter priority"},
                    TURLCase{"server_not_http", "discord://1?server=ftp://x", {}, "not http:// or https://"},
                    TURLCase{"broken_escape", "json://h/a%2", {}, "two hexadecimal digits"}),
    [](const auto& info) { return info.param.name; });

TEST(NeededSecret, IsTheTokenOfTokenServicesAndThePasswordOfAUser)
{
    EXPECT_EQ(NeededSecret(ParseAlertURL("gotify://h/")), "token");
    EXPECT_EQ(NeededSecret(ParseAlertURL("tgram://1")), "token");
    EXPECT_EQ(NeededSecret(ParseAlertURL("ntfy://h/t")), "");
    EXPECT_EQ(NeededSecret(ParseAlertURL("ntfy://u@h/t")), "password");
    EXPECT_EQ(NeededSecret(ParseAlertURL("mailto://h?to=a@b")), "");
}

struct TCredentialsCase {
    std::string name;
    std::string text;
    mode_t mode;
    std::map<int, TAlertSecrets> secrets;
    std::string problem = {};

    friend void PrintTo(const TCredentialsCase& row, std::ostream* os) { *os << row.name; }
};

class AlertCredentialsTest : public testing::TestWithParam<TCredentialsCase> {
protected:
    TTempFolder folder_;
};

TEST_P(AlertCredentialsTest, AreReadOnlyFromTheOwnersFileAndNeverTold)
{
    const TCredentialsCase& row = GetParam();
    const auto file = folder_ / "alerts.credentials";
    WriteFile(file, row.text);
    ASSERT_EQ(::chmod(file.c_str(), row.mode), 0);
    if (row.problem.empty()) {
        EXPECT_EQ(ReadAlertCredentials(file), row.secrets);
        return;
    }
    try {
        ReadAlertCredentials(file);
        FAIL() << "taken";
    } catch (const THistoryError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find(row.problem), std::string::npos) << text;
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, AlertCredentialsTest,
    testing::Values(
        TCredentialsCase{"tokens_and_passwords",
                         "# lan\n1.token=tk:s3cret=\r\n\n2.password=pw s3cret\n2.token=t2\n",
                         0600,
                         {{1, {"tk:s3cret=", ""}}, {2, {"t2", "pw s3cret"}}},
                         ""},
        TCredentialsCase{"readable_by_others", "1.token=s3cret\n", 0644, {}, "The alerts' credentials file"},
        TCredentialsCase{"group_readable", "1.token=s3cret\n", 0640, {}, "mode 0640); it must be mode 0600"},
        TCredentialsCase{"unknown_name", "1.secret=s3cret\n", 0600, {}, "at line 1 no N.token= or N.password="},
        TCredentialsCase{"no_number", "x.token=s3cret\n", 0600, {}, "at line 1"},
        TCredentialsCase{"no_equals", "1.token s3cret\n", 0600, {}, "at line 1"}),
    [](const auto& info) { return info.param.name; });

struct TTemplateCase {
    std::string name;
    std::string text;
    std::string filled;
    std::vector<std::string> unknown;

    friend void PrintTo(const TTemplateCase& row, std::ostream* os) { *os << row.name; }
};

class AlertTemplateTest : public testing::TestWithParam<TTemplateCase> {};

TEST_P(AlertTemplateTest, FillsTheFieldsAndNamesTheUnknownOnce)
{
    const TTemplateCase& row = GetParam();
    std::vector<std::string> unknown;
    const TAlertTemplate custom(row.text, &unknown);
    const TAlertEvent event{7,
                            {1765770000, EEventKind::IPChange, 0xdca632010203, "198.51.100.7", "198.51.100.6"},
                            "kitchen-pi",
                            "Raspberry Pi"};
    EXPECT_EQ(custom.Fill(event, "home"), row.filled);
    EXPECT_EQ(unknown, row.unknown);
}

INSTANTIATE_TEST_SUITE_P(
    Templates, AlertTemplateTest,
    testing::Values(
        TTemplateCase{"every_field",
                      "{kind} {name} {mac} {ip} {old_ip} {maker} {site} {time}",
                      "ip_change kitchen-pi (dc-a6-32-01-02-03, Raspberry Pi) dc-a6-32-01-02-03 198.51.100.7 "
                      "198.51.100.6 Raspberry Pi home 2025-12-15T03:40:00Z",
                      {}},
        TTemplateCase{"braces_doubled", "{{ip}} is {ip}", "{ip} is 198.51.100.7", {}},
        TTemplateCase{"unknown_named_once",
                      "{host} {ip} {host} {vendor}",
                      "{host} 198.51.100.7 {host} {vendor}",
                      {"host", "vendor"}},
        TTemplateCase{"unclosed", "{ip", "{ip", {}}),
    [](const auto& info) { return info.param.name; });

TAlertEvent NewDevice(std::int64_t id, std::uint64_t mac, std::string name = {})
{
    return {id, {1765770000, EEventKind::NewDevice, mac, "198.51.100." + std::to_string(id), ""}, std::move(name), ""};
}

TEST(MakeAlert, NamesADeviceAsTheNoticesDo)
{
    const TAlert alert = MakeAlert({NewDevice(4, 0xdca632010203, "kitchen-pi")}, "home", {});
    EXPECT_EQ(alert.Title, "New device on the network");
    EXPECT_EQ(alert.Text, "New device kitchen-pi (dc-a6-32-01-02-03), IP 198.51.100.4");
    EXPECT_EQ(alert.Tags, std::vector<std::string>{"new_device"});
    EXPECT_EQ(alert.Urgency, 1);
    EXPECT_EQ(alert.Id, "4-4");
    EXPECT_NE(alert.Json.find(R"("site":"home")"), std::string::npos) << alert.Json;
}

TEST(MakeAlert, GathersManyIntoOneListingTheFirst)
{
    std::vector<TAlertEvent> events;
    for (int i = 1; i <= 5; ++i)
        events.push_back(NewDevice(i, 0x020000000000 + i));
    const TAlert alert = MakeAlert(events, "home", {});
    EXPECT_EQ(alert.Title, "5 new device(s)");
    EXPECT_EQ(alert.Text,
              "New device 02-00-00-00-00-01, IP 198.51.100.1\nNew device 02-00-00-00-00-02, IP "
              "198.51.100.2\nNew device 02-00-00-00-00-03, IP 198.51.100.3\nand 2 more");
    EXPECT_EQ(alert.Json.front(), '[');
    EXPECT_EQ(alert.Events, 5u);
}

TEST(MakeAlert, AFloodStandsForTheNewDevicesBesideIt)
{
    std::vector<TAlertEvent> events{NewDevice(1, 0x020000000001), NewDevice(2, 0x020000000002)};
    events.push_back({3, {1765770000, EEventKind::Flood, 0, "", "9998"}, "", ""});
    const TAlert alert = MakeAlert(events, "home", {});
    EXPECT_EQ(alert.Title, "Flood of new senders");
    EXPECT_EQ(alert.Text, "9998 new senders were ignored\n2 new device(s) came with the flood");
    EXPECT_EQ(alert.Urgency, 1);
}

TEST(AlertPace, LetsThreeGoInTenSecondsAndTheRateInAMinute)
{
    using namespace std::chrono_literals;
    const auto start = TAlertPace::TClock::time_point{} + 1h;
    TAlertPace pace(5);
    EXPECT_TRUE(pace.OneByOne(3, start));
    EXPECT_FALSE(pace.OneByOne(4, start));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(pace.Wait(start + i * 1s)) << i;
        pace.Sent(start + i * 1s);
    }
    EXPECT_FALSE(pace.OneByOne(1, start + 3s));
    EXPECT_EQ(pace.Wait(start + 3s), 7s);
    pace.Sent(start + 10s);
    pace.Sent(start + 20s);
    // Five in the minute: the next waits for the first to be a minute old.
    EXPECT_EQ(pace.Wait(start + 30s), 30s);
    EXPECT_FALSE(pace.Wait(start + 60s));
}

struct TQuietCase {
    std::string name;
    std::string text;
    std::optional<TQuietHours> hours;
    int minute;
    bool quiet;
    int left;

    friend void PrintTo(const TQuietCase& row, std::ostream* os) { *os << row.name; }
};

class QuietHoursTest : public testing::TestWithParam<TQuietCase> {};

TEST_P(QuietHoursTest, RunOverMidnightOrNot)
{
    const TQuietCase& row = GetParam();
    const auto hours = ParseQuietHours(row.text);
    ASSERT_EQ(hours, row.hours);
    if (!hours)
        return;
    EXPECT_EQ(hours->Quiet(row.minute), row.quiet);
    if (row.quiet) {
        EXPECT_EQ(hours->Left(row.minute), row.left);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hours, QuietHoursTest,
    testing::Values(TQuietCase{"night_before_midnight", "22:00-07:00", TQuietHours{1320, 420}, 23 * 60, true, 480},
                    TQuietCase{"night_after_midnight", "22:00-07:00", TQuietHours{1320, 420}, 60, true, 360},
                    TQuietCase{"night_ends", "22:00-07:00", TQuietHours{1320, 420}, 420, false, 0},
                    TQuietCase{"day", "9:30-17:00", TQuietHours{570, 1020}, 600, true, 420},
                    TQuietCase{"day_before", "9:30-17:00", TQuietHours{570, 1020}, 500, false, 0},
                    TQuietCase{"no_dash", "22:00", std::nullopt, 0, false, 0},
                    TQuietCase{"bad_hour", "24:00-07:00", std::nullopt, 0, false, 0},
                    TQuietCase{"empty_span", "07:00-07:00", std::nullopt, 0, false, 0}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace brellion
