#include "mqttmessages.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "devicestore.h"
#include "historyerror.h"
#include "mqttjournal.h"
#include "mqttqueue.h"
#include "mqtttarget.h"
#include "testkit.h"

namespace brellion {
namespace {

const TMQTTPlace Place{"brellion", "home"};
constexpr std::uint64_t Printer = 0x0011223344aa;

struct TSafeCase {
    std::string name;
    std::string text;
    std::string safe;

    friend void PrintTo(const TSafeCase& row, std::ostream* os) { *os << row.name; }
};

class TopicSafeTest : public testing::TestWithParam<TSafeCase> {};

TEST_P(TopicSafeTest, ReplacesWhatWouldSplitOrMatchTopics)
{
    EXPECT_EQ(TopicSafe(GetParam().text), GetParam().safe);
}

INSTANTIATE_TEST_SUITE_P(Topics, TopicSafeTest,
                         testing::Values(TSafeCase{"plain", "office-2", "office-2"},
                                         TSafeCase{"wildcards", "a+b#c", "a_b_c"},
                                         TSafeCase{"levels", "floor/1", "floor_1"},
                                         TSafeCase{"nul", std::string("a\0b", 3), "a_b"}, TSafeCase{"empty", "", "_"},
                                         TSafeCase{"utf8_kept", "Büro", "Büro"}),
                         [](const auto& info) { return info.param.name; });

TEST(EventMessage, CarriesEveryFieldOnTheEventTopicUnretained)
{
    const TStoreEvent event{1765770000, EEventKind::IPChange, Printer, "198.51.100.7", "198.51.100.6"};
    const TMQTTMessage message = EventMessage(Place, "Home", event, "Printer \"A\"", "Acme");
    EXPECT_EQ(message.Topic, "brellion/home/event");
    EXPECT_FALSE(message.Retained);
    EXPECT_EQ(message.Payload,
              R"({"detail":"198.51.100.6","ip":"198.51.100.7","kind":"ip_change","mac":"00-11-22-33-44-aa",)"
              R"("maker":"Acme","name":"Printer \"A\"","site":"Home","time":"2025-12-15T03:40:00Z"})");
}

struct TDeviceCase {
    std::string name;
    EPresenceState state;
    bool tracked;
    std::vector<std::string> topics;
    std::string tracker;

    friend void PrintTo(const TDeviceCase& row, std::ostream* os) { *os << row.name; }
};

class DeviceMessagesTest : public testing::TestWithParam<TDeviceCase> {};

TEST_P(DeviceMessagesTest, StateAlwaysTrackerAndDiscoveryOnlyWhenTracked)
{
    const TDeviceCase& row = GetParam();
    TFeedDevice device{Printer, row.state, row.tracked, "Printer", "Acme", "", "", "", 0};
    const auto messages = DeviceMessages(Place, device);
    std::vector<std::string> topics;
    for (const TMQTTMessage& message : messages) {
        topics.push_back(message.Topic);
        EXPECT_TRUE(message.Retained) << message.Topic;
    }
    EXPECT_EQ(topics, row.topics);
    if (!row.tracker.empty()) {
        EXPECT_EQ(messages.at(1).Payload, row.tracker);
    }
}

const std::string DeviceTopic = "brellion/home/device/00-11-22-33-44-aa";
const std::string ConfigTopic = "homeassistant/device_tracker/brellion_home_0011223344aa/config";

INSTANTIATE_TEST_SUITE_P(
    States, DeviceMessagesTest,
    testing::Values(TDeviceCase{"never_seen", EPresenceState::Unknown, true, {}, ""},
                    TDeviceCase{"here_untracked", EPresenceState::Here, false, {DeviceTopic + "/state"}, ""},
                    TDeviceCase{"here",
                                EPresenceState::Here,
                                true,
                                {DeviceTopic + "/state", DeviceTopic + "/tracker", ConfigTopic},
                                "home"},
                    TDeviceCase{"quiet_is_home",
                                EPresenceState::Quiet,
                                true,
                                {DeviceTopic + "/state", DeviceTopic + "/tracker", ConfigTopic},
                                "home"},
                    TDeviceCase{"gone",
                                EPresenceState::Gone,
                                true,
                                {DeviceTopic + "/state", DeviceTopic + "/tracker", ConfigTopic},
                                "not_home"}),
    [](const auto& info) { return info.param.name; });

TEST(DeviceMessages, DiscoveryConfigNamesTheDeviceForHomeAssistant)
{
    const auto messages = DeviceMessages(Place, {Printer, EPresenceState::Here, true, "", "Acme", "", "", "", 0});
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].Payload, "here");
    EXPECT_EQ(messages[2].Payload,
              R"({"device":{"connections":[["mac","00:11:22:33:44:aa"]],"identifiers":["brellion_home_0011223344aa"],)"
              R"("manufacturer":"Acme","name":"00-11-22-33-44-aa"},"name":"00-11-22-33-44-aa","payload_home":"home",)"
              R"("payload_not_home":"not_home","source_type":"router","state_topic":")" +
                  DeviceTopic + R"(/tracker","unique_id":"brellion_home_0011223344aa"})");
}

// A recognised device's kind is a retained message of its own; Home Assistant gets its model and
// system, and nothing it would show empty.
TEST(DeviceMessages, KindAndDiscoveryTellWhatTheDeviceIs)
{
    const TFeedDevice device{Printer,        EPresenceState::Here, true, "Printer", "Acme", "printer",
                             "HP Jetdirect", "LaserJet \"M404\"",  85};
    const auto messages = DeviceMessages(Place, device);
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[1].Topic, DeviceTopic + "/kind");
    EXPECT_TRUE(messages[1].Retained);
    EXPECT_EQ(messages[1].Payload,
              R"({"kind":"printer","kind_confidence":85,"model":"LaserJet \"M404\"","system":"HP Jetdirect"})");
    EXPECT_EQ(messages[2].Topic, DeviceTopic + "/tracker");
    EXPECT_NE(messages[3].Payload.find(R"("model":"LaserJet \"M404\"","name":"Printer","sw_version":"HP Jetdirect"})"),
              std::string::npos)
        << messages[3].Payload;
    EXPECT_EQ(messages[3].Payload.find("suggested_area"), std::string::npos);
}

TMQTTMessage State(const std::string& topic, const std::string& payload)
{
    return {topic, payload, true};
}

TMQTTMessage Event(const std::string& payload)
{
    return {"e", payload, false};
}

std::vector<TMQTTMessage> Drained(TMQTTQueue& queue)
{
    std::vector<TMQTTMessage> out;
    for (; !queue.Empty(); queue.Pop())
        out.push_back(*queue.Front());
    return out;
}

struct TQueueCase {
    std::string name;
    std::size_t eventCap;
    std::size_t stateCap;
    std::vector<TMQTTMessage> pushed;
    std::vector<TMQTTMessage> left;
    std::uint64_t dropped;

    friend void PrintTo(const TQueueCase& row, std::ostream* os) { *os << row.name; }
};

class QueueTest : public testing::TestWithParam<TQueueCase> {};

TEST_P(QueueTest, KeepsNewestStatesAndEventsUpToTheCap)
{
    const TQueueCase& row = GetParam();
    TMQTTQueue queue(row.eventCap, row.stateCap);
    for (const TMQTTMessage& message : row.pushed)
        queue.Push(message);
    EXPECT_EQ(queue.DroppedEvents(), row.dropped);
    EXPECT_EQ(Drained(queue), row.left);
}

INSTANTIATE_TEST_SUITE_P(Drops, QueueTest,
                         testing::Values(TQueueCase{"in_order",
                                                    4,
                                                    4,
                                                    {Event("1"), State("a", "here"), Event("2")},
                                                    {Event("1"), State("a", "here"), Event("2")},
                                                    0},
                                         TQueueCase{"newest_state_per_topic_moves_back",
                                                    4,
                                                    4,
                                                    {State("a", "here"), State("b", "here"), State("a", "gone")},
                                                    {State("b", "here"), State("a", "gone")},
                                                    0},
                                         TQueueCase{"oldest_state_dropped_first",
                                                    4,
                                                    2,
                                                    {State("a", "1"), State("b", "1"), Event("1"), State("c", "1")},
                                                    {State("b", "1"), Event("1"), State("c", "1")},
                                                    0},
                                         TQueueCase{"states_never_push_out_events",
                                                    2,
                                                    1,
                                                    {Event("1"), State("a", "1"), State("b", "1"), Event("2")},
                                                    {Event("1"), State("b", "1"), Event("2")},
                                                    0},
                                         TQueueCase{"oldest_events_dropped_and_counted",
                                                    2,
                                                    2,
                                                    {Event("1"), Event("2"), Event("3"), Event("4")},
                                                    {Event("3"), Event("4")},
                                                    2}),
                         [](const auto& info) { return info.param.name; });

struct TURLCase {
    std::string name;
    std::string url;
    TMQTTTarget target;
    std::string problem;  // part of the error's text, else none

    friend void PrintTo(const TURLCase& row, std::ostream* os) { *os << row.name; }
};

class URLTest : public testing::TestWithParam<TURLCase> {};

TEST_P(URLTest, ParsesOrRefusesWithAReason)
{
    const TURLCase& row = GetParam();
    if (row.problem.empty()) {
        EXPECT_EQ(ParseMQTTURL(row.url), row.target);
        return;
    }
    try {
        ParseMQTTURL(row.url);
        FAIL() << "taken: " << row.url;
    } catch (const THistoryError& error) {
        EXPECT_EQ(error.Code(), std::errc::invalid_argument);
        EXPECT_NE(std::string(error.what()).find(row.problem), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    URLs, URLTest,
    testing::Values(TURLCase{"defaults", "mqtt://broker", {"broker", 1883, "brellion", false}, ""},
                    TURLCase{"tls_default_port", "mqtts://broker/", {"broker", 8883, "brellion", true}, ""},
                    TURLCase{
                        "port_and_prefix", "mqtt://127.0.0.1:1884/lan/a/", {"127.0.0.1", 1884, "lan/a", false}, ""},
                    TURLCase{"ipv6", "mqtt://[::1]:1885", {"::1", 1885, "brellion", false}, ""},
                    TURLCase{"other_scheme", "http://broker", {}, "does not begin with mqtt://"},
                    TURLCase{"no_host", "mqtt://:1883", {}, "names no host"},
                    TURLCase{"bad_port", "mqtt://broker:99999", {}, "no valid port"},
                    TURLCase{"wildcard_prefix", "mqtt://broker/a/#", {}, "wildcard"}),
    [](const auto& info) { return info.param.name; });

struct TCredentialsCase {
    std::string name;
    std::string text;
    mode_t mode;
    std::string user;
    std::string password;
    std::string problem;

    friend void PrintTo(const TCredentialsCase& row, std::ostream* os) { *os << row.name; }
};

class CredentialsTest : public testing::TestWithParam<TCredentialsCase> {};

TEST_P(CredentialsTest, ReadsOnlyAFileOfTheOwnersAlone)
{
    const TCredentialsCase& row = GetParam();
    const TTempFolder folder;
    const auto file = folder / "mqtt.credentials";
    std::ofstream(file, std::ios::binary) << row.text;
    ASSERT_EQ(::chmod(file.c_str(), row.mode), 0);
    if (row.problem.empty()) {
        const TMQTTCredentials credentials = ReadMQTTCredentials(file);
        EXPECT_EQ(credentials.User, row.user);
        EXPECT_EQ(credentials.Password, row.password);
        return;
    }
    try {
        ReadMQTTCredentials(file);
        FAIL() << "taken";
    } catch (const THistoryError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find(row.problem), std::string::npos) << text;
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CredentialsTest,
                         testing::Values(TCredentialsCase{"one_line", "ha:s3cret:x\n", 0600, "ha", "s3cret:x", ""},
                                         TCredentialsCase{"two_lines", "ha\r\ns3cret\r\n", 0400, "ha", "s3cret", ""},
                                         TCredentialsCase{"readable_by_all", "ha:s3cret\n", 0644, "", "",
                                                          "mode 0644); it must be mode 0600"},
                                         TCredentialsCase{"group_readable", "ha:s3cret\n", 0640, "", "", "mode 0640"},
                                         TCredentialsCase{"no_user", ":s3cret\n", 0600, "", "", "names no user"}),
                         [](const auto& info) { return info.param.name; });

// A store whose journal holds events numbered 1 to count, with the detail their number.
class MQTTJournalTest : public testing::Test {
protected:
    void Add(int count)
    {
        TStoreBatch batch;
        for (int i = 0; i < count; ++i)
            batch.Events.push_back({1765770000, EEventKind::Flood, 0, "", std::to_string(++events_)});
        store_.Write(batch);
    }
    static std::vector<std::int64_t> Ids(const std::vector<TJournalEvent>& events)
    {
        std::vector<std::int64_t> ids;
        for (const TJournalEvent& event : events) {
            EXPECT_EQ(event.Event.Detail, std::to_string(event.Id));
            ids.push_back(event.Id);
        }
        return ids;
    }
    // Hands out the next events as messages 100 + their number.
    static std::vector<std::int64_t> Send(TMQTTJournal& journal, std::size_t count)
    {
        const std::vector<TJournalEvent> events = journal.Next(count);
        for (const TJournalEvent& event : events)
            journal.Sent(event.Id, static_cast<int>(100 + event.Id));
        return Ids(events);
    }

    TTempFolder folder_;
    TDeviceStore store_{folder_ / "brellion.sqlite"};
    int events_ = 0;
};

TEST_F(MQTTJournalTest, APlaceMovesOnlyPastWhatTheBrokerAcknowledged)
{
    Add(5);
    TMQTTJournal journal(store_, "a");
    EXPECT_TRUE(journal.Next(10).empty()) << "the journal from before the broker was set is not sent";
    Add(4);
    EXPECT_EQ(Send(journal, 10), (std::vector<std::int64_t>{6, 7, 8, 9}));
    // Acknowledged out of order, and one message of no event.
    const int late[] = {107, 108, 3};
    journal.Acknowledged(late);
    EXPECT_EQ(journal.InFlight(), 2u);
    EXPECT_EQ(journal.Waiting(), 2);
    EXPECT_EQ(Ids(TMQTTJournal(store_, "a").Next(10)), (std::vector<std::int64_t>{6, 7, 8, 9}))
        << "a restart sends again from the first not acknowledged";
    const int first[] = {106};
    journal.Acknowledged(first);
    EXPECT_EQ(journal.Waiting(), 1);
    EXPECT_EQ(Ids(TMQTTJournal(store_, "a").Next(10)), std::vector<std::int64_t>{9});
    EXPECT_TRUE(TMQTTJournal(store_, "b").Next(10).empty()) << "each broker has a place of its own";
    EXPECT_EQ(Ids(TMQTTJournal(store_, "c", 2).Next(10)), (std::vector<std::int64_t>{8, 9}))
        << "a new broker still gets the events whose commit brought it";
}

TEST_F(MQTTJournalTest, AfterAnOutageOnlyTheNewestAreSent)
{
    TMQTTJournal journal(store_, "a");
    Add(3);
    EXPECT_EQ(Send(journal, 1), std::vector<std::int64_t>{1});
    Add(5);
    journal.Bound(4);
    EXPECT_EQ(journal.Skipped(), 3u);
    EXPECT_EQ(journal.Waiting(), 5) << "the one in flight and the newest four";
    EXPECT_EQ(Send(journal, 10), (std::vector<std::int64_t>{5, 6, 7, 8}));
    journal.Bound(4);
    EXPECT_EQ(journal.Skipped(), 3u);
    const int all[] = {101, 105, 106, 107, 108};
    journal.Acknowledged(all);
    EXPECT_EQ(journal.Waiting(), 0);
    EXPECT_TRUE(TMQTTJournal(store_, "a").Next(10).empty());
}

TEST_F(MQTTJournalTest, AMessageTheLibraryRefusedHoldsNothingBack)
{
    TMQTTJournal journal(store_, "a");
    Add(2);
    journal.Sent(1, std::nullopt);
    journal.Sent(2, 7);
    EXPECT_EQ(Ids(TMQTTJournal(store_, "a").Next(10)), std::vector<std::int64_t>{2});
}

}  // namespace
}  // namespace brellion
